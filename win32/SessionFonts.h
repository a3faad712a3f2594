// Fonts loaded for the logon session from their own files, without
// installing them: nothing is copied into the Fonts folder and no
// registration is written. Every program of the session can use such a
// font until it is removed or the session ends.
#pragma once

#include <cstdint>
#include <string>

// The logon session this process runs in: its token's AuthenticationId
// (a LUID, high part in the upper half). 0 when the token cannot be read.
std::uint64_t CurrentLogonSession();

// AddFontResourceExW(path, 0, nullptr): true when the file gave at least
// one font. Each successful call counts: RemoveSessionFont once for each.
bool AddSessionFont(const std::string& path);
// RemoveFontResourceExW with the same flags; false when path was not loaded.
bool RemoveSessionFont(const std::string& path);

// Tells every top-level window that the session's fonts changed
// (WM_FONTCHANGE). A window that does not answer within a short time is
// passed over, so a hung program cannot hold the caller.
void BroadcastFontChange();
