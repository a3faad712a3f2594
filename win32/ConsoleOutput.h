// A program's standard output and standard error. Text (UTF-8) written
// here goes where the stream goes in the form that place takes:
//   - a console: WriteConsoleW, every character as it is;
//   - anything else (a file, a pipe, NUL): the system code page, as the
//     earlier builds wrote, a character it lacks becoming the code page's
//     default character; or UTF-8 bytes after UseUtf8Output (--utf8).
// Outside a console lines end in "\r\n", as the C runtime's text mode
// wrote them. A caller may choose UTF-16 for a file (QuillanCli show does).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Where a handle's output lands.
enum class OutputPlace {
  Console,
  DiskFile,  // GetFileType says FILE_TYPE_DISK: a redirection into a file
  Other,     // a pipe, NUL, a serial port...
};
OutputPlace PlaceOf(HANDLE handle);

enum class TextForm {
  CodePage,
  Utf8,
  Utf16,  // little-endian, after a byte-order mark at the start of the stream
};

class OutputText {
 public:
  explicit OutputText(HANDLE handle);
  OutputText(const OutputText&) = delete;
  OutputText& operator=(const OutputText&) = delete;

  OutputPlace Place() const { return place_; }
  // The form outside a console: the code page unless UseUtf8 was called.
  TextForm Form() const { return form_; }
  void UseUtf8() { form_ = TextForm::Utf8; }

  // Writes utf8 in Form() (on a console, as it is). False when a
  // character had no spelling in the code page, or when the write failed.
  bool Write(std::string_view utf8) { return Write(utf8, form_); }
  // The same in the given form; a console takes every form as it is.
  bool Write(std::string_view utf8, TextForm form);

 private:
  bool WriteBytes(const void* data, std::size_t size);
  bool WriteToConsole(const std::wstring& wide);

  HANDLE handle_;
  OutputPlace place_;
  TextForm form_ = TextForm::CodePage;
  bool markWritten_ = false;
};

OutputText& StandardOutput();
OutputText& StandardError();
// --utf8: both streams write UTF-8 wherever they are not a console.
void UseUtf8Output();
