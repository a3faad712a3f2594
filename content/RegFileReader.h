// Registry files as the registry editor imports them: which keys and
// values a .reg file names and what the import does to each. The launcher
// reads the package's .reg files before it has them imported, so that it
// can note what they will change. Portable: no windows.h.
//
// Both formats are read (RegFileFormat.h). Entries hold the programs'
// inner text: names in UTF-8, the string types' data in UTF-8 with one
// zero byte for each zero unit, as a capture's records hold them
// (RegistryStringData.h); other data as the file gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CodePageText.h"
#include "RegFileFormat.h"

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
  RegFileFormat Format = RegFileFormat::Regedit4;  // the one it names
  std::vector<RegFileEntry> Entries;  // in file order
  // Lines (1-based) the editor would not import: an unknown root, a value
  // outside a key, data it cannot read.
  std::vector<std::size_t> SkippedLines;
};

// Reads a registry file's bytes: UTF-16 LE after the byte-order mark
// FF FE, UTF-8 after EF BB BF, text in codePage otherwise (a REGEDIT4
// file as the registry editor writes it). The first line then says how
// the string types' hex data are stored: in codePage under REGEDIT4, in
// UTF-16 LE under version 5.
RegFileReadResult ReadRegFile(const unsigned char* bytes, std::size_t size,
                              const CodePageText& codePage);

// The same on the file's text already in UTF-8. Lines end with \n or
// \r\n; hex data may continue on the next line after a trailing
// backslash; ; starts a comment line. Values under a [-key] line are
// ignored, as the editor ignores them.
RegFileReadResult ReadRegFileText(const std::string& text, const CodePageText& codePage);
