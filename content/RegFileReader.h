// Registry files as the registry editor imports them: which keys and
// values a .reg file names and what the import does to each. The launcher
// reads the package's .reg files before it has them imported, so that it
// can note what they will change. Portable: no windows.h.
//
// The text is narrow, in the system code page. A file saved as "Windows
// Registry Editor Version 5.00" is UTF-16 on disk; the caller converts it
// to the code page first, as the names are then used with the A functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class RegFileAction {
  CreateKey,    // [ROOT\path]: the key is created when missing
  DeleteKey,    // [-ROOT\path]: the key and everything below it go
  SetValue,     // "name"=data
  DeleteValue,  // "name"=-
};

struct RegFileEntry {
  RegFileAction Action = RegFileAction::CreateKey;
  std::uint32_t RootKey = 0;  // the predefined handle's 32-bit value
  std::string SubKey;         // no backslash at either end; empty: the root itself
  std::string ValueName;      // "" is the key's default value (@)
  std::uint32_t ValueType = 0;
  std::vector<unsigned char> Data;
};

struct RegFileReadResult {
  // The first line names one of the two formats; otherwise the editor
  // refuses the whole file and Entries is empty.
  bool Recognised = false;
  std::vector<RegFileEntry> Entries;  // in file order
  // Lines (1-based) the editor would not import: an unknown root, a value
  // outside a key, data it cannot read.
  std::vector<std::size_t> SkippedLines;
};

// Reads a registry file's text. Lines end with \n or \r\n; hex data may
// continue on the next line after a trailing backslash; ; starts a
// comment line. Values under a [-key] line are ignored, as the editor
// ignores them.
RegFileReadResult ReadRegFileText(const std::string& text);
