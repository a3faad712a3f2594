// The registry records of a content file as a registry file, the text that
// "regedit /s" imports and QuillanCli show prints, in either format
// (RegFileFormat.h). Portable: no windows.h. The text is made in UTF-8;
// whoever writes it out puts it in its format's encoding (RegFileBytes).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CodePageText.h"
#include "ContentReg.h"
#include "RegFileFormat.h"

// Whether REGEDIT4 in codePage holds the records' text exactly: every key
// path, value name and string the text would show has an exact spelling
// in it. Records the text leaves out (see FormatRegFile) do not count.
bool RegFileFitsCodePage(const std::vector<std::unique_ptr<ContentReg>>& records,
                         const CodePageText& codePage);
// REGEDIT4 when the records fit codePage (as every earlier build printed
// them), version 5 otherwise.
RegFileFormat RegFileFormatFor(const std::vector<std::unique_ptr<ContentReg>>& records,
                               const CodePageText& codePage);

// The header line ("REGEDIT4" or the version 5 one), then per key a
// "[ROOT\path]" line and its values: "name"="text" (@= for the default
// value) for REG_SZ, dword:xxxxxxxx for a four-byte REG_DWORD,
// hex(N):xx,xx,... for every other type, string types in the format's
// encoding (codePage for REGEDIT4). Texts keep their characters (the
// %CIDir% placeholder included); only \ and " are escaped. A REG_SZ text
// that cannot stand on one line (a line break, an unfinished character)
// is written as hex(1):. A record whose key path or value name cannot is
// left out and counted in a closing comment line. Lines end with \n. The
// text is UTF-8.
std::string FormatRegFile(const std::vector<std::unique_ptr<ContentReg>>& records,
                          RegFileFormat format, const CodePageText& codePage);

// The file's bytes for a text made by FormatRegFile: REGEDIT4 in codePage
// (characters it cannot spell as it allows), version 5 as UTF-16 LE after
// the byte-order mark FF FE.
std::vector<unsigned char> RegFileBytes(const std::string& text, RegFileFormat format,
                                        const CodePageText& codePage);

// A text as it stands between double quotes in a registry file: \ and "
// get a backslash before them; other characters are copied whole.
std::string EscapeRegText(const std::string& text);

// Whether a text fits between quotes or brackets on one line: it holds no
// line break or zero byte and does not end in an unfinished character,
// which would take the closing quote or bracket into it.
bool FitsOnARegFileLine(const std::string& text);
