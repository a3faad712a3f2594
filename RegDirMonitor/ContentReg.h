// One captured registry item: a key to create or a value to set. The
// builder fills records from the live registry, the content file carries
// them, the launcher writes them back.
//
// This header and ContentReg.cpp (the record's file format, the root names
// and the install-directory placeholder) are portable; the registry work
// (NewRegValue, Restore) lives in ContentRegWin32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ContentRootKey.h"

class ContentRestoreKeys;  // ContentRestoreKeys.h (Win32)

enum ContentKind : std::uint32_t {
  ContentKindUnset = 0,
  ContentKindKey = 1,
  ContentKindValue = 2,
};

constexpr std::uint32_t kContentRegSz = 1;  // REG_SZ

// Stands for the install directory in captured REG_SZ text.
extern const char kCIDirPlaceholder[];  // "%CIDir%"

class ContentReg {
 public:
  // Kind, RootKey, L1, L2, ValueType and DataSize: six 32-bit numbers.
  static constexpr std::size_t kFixedWriteSize = 24;

  ContentReg() = default;
  virtual ~ContentReg() = default;

  // Builder: makes this a value record holding the value's current data,
  // with the install directory (Directory) in REG_SZ text replaced by the
  // placeholder. False, with the cause logged, when it cannot be captured.
  bool NewRegValue(HKEY root, const std::string& keyPath, const std::string& valueName);

  // Launcher: creates the key (volatile when new) and sets the value of a
  // value record. False when the key cannot be created or opened, or the
  // record is not one the launcher knows how to write.
  bool Restore() const;
  // The same, reusing the key the previous record of a run opened when it
  // names the same key: the launcher's restore creates each key once.
  bool Restore(ContentRestoreKeys& keys) const;

  // Bytes the record takes in the content file: 24 + L1 + L2 + L3.
  std::size_t GetWriteSize() const;
  // Serialises into position; false, with nothing stored, when fewer than
  // GetWriteSize() bytes remain or the record is inconsistent.
  bool Write(unsigned char* position, std::size_t remaining) const;
  // Parses one record; consumed receives its byte count. REG_SZ text has
  // its first placeholder replaced by Directory and ends with one zero.
  bool Read(const unsigned char* position, std::size_t remaining, std::size_t& consumed);

  std::uint32_t Kind = ContentKindUnset;
  std::uint32_t RootKey = 0;  // the predefined handle's 32-bit value
  std::string SubKey;
  std::string ValueName;
  std::uint32_t ValueType = 0;
  std::uint32_t DataSize = 0;  // always Data.size()
  std::vector<unsigned char> Data;
  // Builder: the install directory. Launcher: the launcher folder without
  // trailing backslash.
  std::string Directory;

 private:
  bool ReadFields(const unsigned char* position, std::size_t remaining, std::size_t& consumed);
  bool CaptureOpenValue(HKEY key);
  bool CaptureRegSzText();
  void ReplaceData(const std::string& text, std::size_t minimumSize);
  void LogCaptureFailure() const;
};

// The root's name ("HKEY_CURRENT_USER", ...) for the four roots that have
// one; false, with name untouched, for any other.
bool GetRootKetString(std::uint32_t rootKey, std::string& name);

// Capture: replaces the first occurrence of installDir in text, letter case
// ignored, by the placeholder. True when it replaced something. An empty
// installDir matches nothing.
bool PutCIDir(std::string& text, const std::string& installDir);

// Restore: replaces the first exact "%CIDir%" in text by folder. Always true.
bool ExpandCIDir(std::string& text, const std::string& folder);

// First occurrence of needle in text with Latin letter case ignored, on a
// character boundary of text; npos when there is none. Lower-casing keeps
// byte positions, so the offset holds in the original text.
std::size_t FindTextNoCase(const std::string& text, const std::string& needle);

// The bytes of a REG_SZ buffer up to its first zero (all of them without one).
std::string TextBeforeFirstZero(const std::vector<unsigned char>& data);
