// A code page, for the stored formats that keep their text in one (the
// content file's first form, REGEDIT4 files, Navolet.ini, the daily log).
// Portable: the Windows code pages are in win32/WideText.h; Latin1Text
// below serves the native build and its tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CodePageText {
 public:
  virtual ~CodePageText() = default;
  // The code page's number (936 for GBK, 1252, 28591 for Latin-1...).
  virtual unsigned Number() const = 0;
  // The UTF-8 of bytes in this code page.
  virtual std::string ToUtf8(std::string_view bytes) const = 0;
  // utf8 in this code page. False when a character has no exact spelling
  // in it: bytes then hold the nearest the code page allows (its default
  // character for the rest), which only a log may keep.
  virtual bool FromUtf8(std::string_view utf8, std::string& bytes) const = 0;
};

// ISO 8859-1: each byte is the character of the same number.
class Latin1Text : public CodePageText {
 public:
  unsigned Number() const override { return 28591; }
  std::string ToUtf8(std::string_view bytes) const override;
  bool FromUtf8(std::string_view utf8, std::string& bytes) const override;
};

// A text file an operator writes with any editor (a rules file, the list
// of files to relocate), as UTF-8: a byte-order mark decides (UTF-8 or
// UTF-16); without one, bytes that are valid UTF-8 are UTF-8, others are
// in codePage (an ANSI file).
std::string EditableFileText(const unsigned char* bytes, std::size_t size, const CodePageText& codePage);
