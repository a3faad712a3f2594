/*
 * Keeps the token list in one function-local static and finds a token by name regardless of Latin
 * letter case, returning the list's own pointer.
 */
#include "KnownFolderTokens.h"

#include "MbcsText.h"

const std::vector<const char*>& KnownFolderTokens() {
  static const std::vector<const char*> tokens = {
      "AppData",        "LocalAppData", "ProgramData",    "CommonFiles",
      "CommonFilesX86", "ProgramFiles", "ProgramFilesX86", kFontsToken,
  };
  return tokens;
}

const char* FindKnownFolderToken(std::string_view name) {
  for (const char* token : KnownFolderTokens()) {
    if (mbcs::CompareNoCase(std::string(name), token) == 0) return token;
  }
  return nullptr;
}

// The string_view comparison is by content and case-sensitive, so only the exact spelling Fonts
// gives false.
bool IsCopiedOntoMachine(std::string_view token) { return token != kFontsToken; }
