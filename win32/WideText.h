// The programs' inner text (UTF-8, common/UnicodeText.h) at the Win32
// boundary: every call takes and gives UTF-16 through the W functions, and
// the code pages appear only for the stored formats that keep one.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "CodePageText.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

// UTF-8 to UTF-16 for a W function, and back.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
std::string Utf8(const wchar_t* text, std::size_t length);

// A path for the W file functions. An absolute path too long for the
// classic limit gets the "\\?\" form ("\\?\UNC\" for a share), which takes
// about 32,000 characters; shorter paths and relative ones stay as they
// are, so the system still resolves "." and "/" in them.
std::wstring WidePath(std::string_view utf8);
// True when path (UTF-8) is too long for the classic limit, MAX_PATH less
// room for an 8.3 file name, which is where folders stop working without
// the long form.
bool NeedsLongPathForm(std::string_view utf8);
// A path a W function gave back, in UTF-8, without the "\\?\" form
// WidePath may have put on it ("\\?\UNC\server" becomes "\\server"):
// the path as the programs show and store it.
std::string Utf8Path(std::wstring_view path);

// The text a W function writes into a buffer, for the many that return
// the length written, or, when the buffer is too small, the size they need
// with the terminator (GetSystemDirectoryW, GetLongPathNameW,
// GetEnvironmentVariableW, ...): fill(buffer, size) is called again with
// the size asked for. Empty when the function fails.
template <typename Fill>
std::wstring FilledText(Fill fill) {
  std::wstring text(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD length = fill(text.data(), static_cast<DWORD>(text.size()));
    if (length == 0) break;
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.assign(length, L'\0');  // the text grew meanwhile: ask again
  }
  return std::wstring();
}

// The value of an environment variable; empty when it is not set.
std::string EnvironmentVariable(std::string_view name);

// A Windows code page (MultiByteToWideChar / WideCharToMultiByte).
class WindowsCodePage : public CodePageText {
 public:
  explicit WindowsCodePage(unsigned number) : number_(number) {}
  unsigned Number() const override { return number_; }
  std::string ToUtf8(std::string_view bytes) const override;
  bool FromUtf8(std::string_view utf8, std::string& bytes) const override;

 private:
  unsigned number_;
};

// The running system's ANSI code page (GetACP): what the earlier builds
// wrote their text in, and what the formats that keep a code page use.
const WindowsCodePage& SystemCodePage();
