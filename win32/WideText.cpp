/*
 * Converts between UTF-8 std::string and UTF-16 wchar_t text through the text helpers, relying on
 * wchar_t being 16 bits on Windows. WidePath adds the long-path prefix that Utf8Path removes
 * again. EnvironmentVariable reads variables through the W API. WindowsCodePage converts to and
 * from one code page, and FromUtf8 accepts a conversion only when converting back gives the same
 * text.
 */
#include "WideText.h"

#include "UnicodeText.h"

std::wstring Wide(std::string_view utf8) {
  const std::u16string units = text::Utf16FromUtf8(utf8);
  return std::wstring(reinterpret_cast<const wchar_t*>(units.data()), units.size());
}

std::string Utf8(const wchar_t* text, std::size_t length) {
  return text::Utf8FromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

std::string Utf8(std::wstring_view wide) { return Utf8(wide.data(), wide.size()); }

bool NeedsLongPathForm(std::string_view utf8) {
  // Counted in UTF-16 units, as the limit is: never more than the bytes.
  if (utf8.size() < MAX_PATH - 12) return false;
  return text::Utf16FromUtf8(utf8).size() >= MAX_PATH - 12;
}

std::wstring WidePath(std::string_view utf8) {
  std::wstring path = Wide(utf8);
  if (path.size() < MAX_PATH - 12) return path;
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  // Example: C:\a\b becomes \\?\C:\a\b and \\server\share\x becomes \\?\UNC\server\share\x. Paths
  // starting with \\. and relative paths come back long but without a prefix.
  const bool drivePath = path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  const bool sharePath = path.rfind(L"\\\\", 0) == 0 && path.size() > 2 && path[2] != L'.';
  if (!drivePath && !sharePath) return path;
  // The long form is taken literally: no "/" is turned into "\" for it.
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return drivePath ? L"\\\\?\\" + path : L"\\\\?\\UNC\\" + path.substr(2);
}

std::string Utf8Path(std::wstring_view path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return "\\\\" + Utf8(path.substr(8));
  if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() > 5 && path[5] == L':') {
    return Utf8(path.substr(4));
  }
  return Utf8(path);
}

std::string EnvironmentVariable(std::string_view name) {
  const std::wstring wideName = Wide(name);
  return Utf8(FilledText([&wideName](wchar_t* buffer, DWORD size) {
    return GetEnvironmentVariableW(wideName.c_str(), buffer, size);
  }));
}

std::string WindowsCodePage::ToUtf8(std::string_view bytes) const {
  if (bytes.empty()) return std::string();
  const int size = static_cast<int>(bytes.size());
  // The first call measures and the second fills. Bytes the code page rejects give an empty
  // string.
  const int length = MultiByteToWideChar(number_, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::string();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(number_, 0, bytes.data(), size, wide.data(), length);
  return Utf8(wide);
}

namespace {

// Code pages that refuse WC_NO_BEST_FIT_CHARS and the default-character
// report (the UTF forms and the ISO-2022 family).
bool TakesConversionFlags(unsigned codePage) {
  return codePage != CP_UTF7 && codePage != CP_UTF8 && codePage != 42 &&
         !(codePage >= 50220 && codePage <= 50229) && codePage != 52936 && codePage != 54936 &&
         !(codePage >= 57002 && codePage <= 57011);
}

}  // namespace

bool WindowsCodePage::FromUtf8(std::string_view utf8, std::string& bytes) const {
  bytes.clear();
  if (utf8.empty()) return true;
  // ASCII is copied byte for byte for every code page except 42, without a round trip.
  if (text::IsAscii(utf8) && number_ != 42) {
    bytes.assign(utf8.data(), utf8.size());
    return true;
  }
  const std::wstring wide = Wide(utf8);
  const int size = static_cast<int>(wide.size());
  const bool flags = TakesConversionFlags(number_);
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS and the default-character report are used only where TakesConversionFlags
  // allows them. For the other code pages, the final round trip is the only check.
  const int length = WideCharToMultiByte(number_, flags ? WC_NO_BEST_FIT_CHARS : 0, wide.data(),
                                         size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  bytes.assign(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(number_, flags ? WC_NO_BEST_FIT_CHARS : 0, wide.data(), size, bytes.data(),
                      length, nullptr, flags ? &usedDefault : nullptr);
  if (usedDefault) return false;
  // The way back must give the same text: this also catches a lone
  // surrogate and a code page that maps without saying so.
  return ToUtf8(bytes) == std::string(utf8);
}

const WindowsCodePage& SystemCodePage() {
  // GetACP is read once, on the first call; a later change to the system code page is not seen.
  static const WindowsCodePage codePage(GetACP());
  return codePage;
}
