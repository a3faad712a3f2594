// The install-directory placeholder: the builder stores the install
// directory in captured string data as "%CIDir%", the launcher puts its own
// folder in its place. Portable: no windows.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Stands for the install directory in captured REG_SZ text.
extern const char kCIDirPlaceholder[];  // "%CIDir%"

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
