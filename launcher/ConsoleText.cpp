#include "ConsoleText.h"

#include "WideText.h"

void WriteConsoleText(DWORD standardHandle, const std::string& text) {
  const HANDLE output = GetStdHandle(standardHandle);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(output, &mode)) {
    const std::wstring wide = Wide(text);
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // A character the code page cannot hold comes out as it allows ('?'):
  // the message is written all the same.
  std::string bytes;
  SystemCodePage().FromUtf8(text, bytes);
  WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
