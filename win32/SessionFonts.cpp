#include "SessionFonts.h"

#include <windows.h>

#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// Long enough for a responsive window to answer, short enough that a
// broadcast past hung ones does not delay the program's start noticeably.
constexpr UINT kBroadcastTimeoutMilliseconds = 500;

}  // namespace

std::uint64_t CurrentLogonSession() {
  UniqueKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put())) return 0;
  TOKEN_STATISTICS statistics = {};
  DWORD size = 0;
  if (!GetTokenInformation(token.Get(), TokenStatistics, &statistics, sizeof statistics, &size)) return 0;
  return (static_cast<std::uint64_t>(static_cast<DWORD>(statistics.AuthenticationId.HighPart)) << 32) |
         statistics.AuthenticationId.LowPart;
}

bool AddSessionFont(const std::string& path) {
  return AddFontResourceExW(WidePath(path).c_str(), 0, nullptr) > 0;
}

bool RemoveSessionFont(const std::string& path) {
  return RemoveFontResourceExW(WidePath(path).c_str(), 0, nullptr) != FALSE;
}

void BroadcastFontChange() {
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, kBroadcastTimeoutMilliseconds,
                      &answer);
}
