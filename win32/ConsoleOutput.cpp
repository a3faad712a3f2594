/*
 * Sends UTF-8 text to a standard handle in the form its place takes: a console gets UTF-16 through
 * WriteConsoleW in bounded chunks, anything else gets bytes with \r\n line ends in the code page,
 * UTF-8 or UTF-16. The place is read once when an OutputText is built, and a UTF-16 stream writes
 * its byte-order mark only before its first text.
 */
#include "ConsoleOutput.h"

#include <algorithm>

#include "WideText.h"

namespace {

// Older consoles refuse very long WriteConsoleW calls: a few thousand
// characters at a time.
constexpr std::size_t kConsoleChunk = 8192;

// "\n" as "\r\n", unless the "\r" is there already.
std::string WithCarriageReturns(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Example: "a\nb\r\nc" becomes "a\r\nb\r\nc".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

OutputPlace PlaceOf(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, which tells a console from a redirected
  // stream.
  if (GetConsoleMode(handle, &mode)) return OutputPlace::Console;
  return GetFileType(handle) == FILE_TYPE_DISK ? OutputPlace::DiskFile : OutputPlace::Other;
}

OutputText::OutputText(HANDLE handle) : handle_(handle), place_(PlaceOf(handle)) {}

bool OutputText::Write(std::string_view utf8, TextForm form) {
  if (place_ == OutputPlace::Console) return WriteToConsole(Wide(utf8));
  const std::string text = WithCarriageReturns(utf8);
  switch (form) {
    case TextForm::Utf8:
      return WriteBytes(text.data(), text.size());
    case TextForm::Utf16: {
      std::wstring wide = Wide(text);
      if (!markWritten_) {
        wide.insert(wide.begin(), L'\xFEFF');
        markWritten_ = true;
      }
      return WriteBytes(wide.data(), wide.size() * sizeof(wchar_t));
    }
    case TextForm::CodePage:
      break;
  }
  std::string bytes;
  // The bytes are written even when a character was replaced; exact only decides the result.
  const bool exact = SystemCodePage().FromUtf8(text, bytes);
  return WriteBytes(bytes.data(), bytes.size()) && exact;
}

bool OutputText::WriteBytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    // At most 1 MiB per call; a zero-byte write ends the loop with false instead of spinning.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    if (!WriteFile(handle_, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

bool OutputText::WriteToConsole(const std::wstring& wide) {
  for (std::size_t start = 0; start < wide.size();) {
    std::size_t length = std::min(kConsoleChunk, wide.size() - start);
    // A surrogate pair stays in one call.
    if (start + length < wide.size() && length > 1 && IsHighSurrogate(wide[start + length - 1])) {
      --length;
    }
    DWORD written = 0;
    if (!WriteConsoleW(handle_, wide.data() + start, static_cast<DWORD>(length), &written,
                       nullptr) ||
        written == 0) {
      return false;
    }
    // Advancing by written resends whatever the console did not take.
    start += written;
  }
  return true;
}

OutputText& StandardOutput() {
  static OutputText stream(GetStdHandle(STD_OUTPUT_HANDLE));
  return stream;
}

OutputText& StandardError() {
  static OutputText stream(GetStdHandle(STD_ERROR_HANDLE));
  return stream;
}

void UseUtf8Output() {
  StandardOutput().UseUtf8();
  StandardError().UseUtf8();
}
