// The registry records of a content file as a REGEDIT4 registry file, the
// text that "regedit /s" imports. Portable: no windows.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ContentReg.h"

// "REGEDIT4", then per key a "[ROOT\path]" line and its values:
// "name"="text" (@= for the default value) for REG_SZ, dword:xxxxxxxx for a
// four-byte REG_DWORD, hex(N):xx,xx,... for every other type. Texts keep
// their bytes (the %CIDir% placeholder included); only \ and " are escaped.
// A REG_SZ text that cannot stand on one line (a line break, a trailing
// lone lead byte) is written as hex(1):. A record whose key path or value
// name cannot is left out and counted in a closing comment line.
// Lines end with \n.
std::string FormatRegFile(const std::vector<std::unique_ptr<ContentReg>>& records);

// A text as it stands between double quotes in a registry file: \ and "
// get a backslash before them; double-byte characters are copied whole.
std::string EscapeRegText(const std::string& text);

// Whether a text fits between quotes or brackets on one line: it holds no
// line break or zero byte and does not end in a lone lead byte, which
// would take the closing quote or bracket into its character.
bool FitsOnARegFileLine(const std::string& text);
