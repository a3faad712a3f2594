// The spellings of a folder the probes write and expect: forward slashes
// and doubled backslashes, as settings files and JSON spell a path.
#pragma once

#include <string>

inline std::wstring Replaced(const std::wstring& text, wchar_t from, const std::wstring& to) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}
