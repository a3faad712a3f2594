#include "KnownFolders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KnownFolderLayout.h"

namespace {

TEST(KnownFolders, EveryTokenNamesTheFolderThisMachineHasForIt) {
  // 64-bit Windows has every token; 32-bit Windows all but the x86 ones.
  const std::vector<KnownFolderPlace> expected = StandardKnownFolders();
  const std::vector<KnownFolder> folders = KnownFolders();
  ASSERT_EQ(folders.size(), expected.size());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    EXPECT_STREQ(folders[i].Token, expected[i].Token);
    EXPECT_STRCASEEQ(folders[i].Path.c_str(), expected[i].Path.c_str()) << folders[i].Token;
  }
  // On 32-bit Windows the x86 tokens name the one Program Files.
  for (const char* token : KnownFolderTokens()) {
    EXPECT_STRCASEEQ(KnownFolderPath(token).c_str(), StandardKnownFolder(token).c_str()) << token;
  }
  EXPECT_EQ(KnownFolderPath("NoSuchToken"), "");
}

}  // namespace

namespace {

TEST(KnownFolderTokens, AreFoundWhateverTheirLetterCase) {
  EXPECT_STREQ(FindKnownFolderToken("appdata"), "AppData");
  EXPECT_STREQ(FindKnownFolderToken("PROGRAMFILESX86"), "ProgramFilesX86");
  EXPECT_EQ(FindKnownFolderToken("ProgramFiles(x86)"), nullptr);
  EXPECT_EQ(FindKnownFolderToken(""), nullptr);
}

// A package made on 32-bit Windows knew one Program Files: its files go to
// this program's own, like its System32 files.
TEST(KnownFolders, APackageFrom32BitWindowsPutsProgramFilesWhereThisProgramHasThem) {
  // A 32-bit program's own Program Files is the x86 one (on 32-bit Windows
  // that is the one there is).
  const bool program32 = sizeof(void*) == 4;
  struct Case {
    const char* token;
    bool madeOn64BitWindows;
    const char* expectedToken;
  };
  const Case cases[] = {
      {"ProgramFiles", false, program32 ? "ProgramFilesX86" : "ProgramFiles"},
      {"CommonFiles", false, program32 ? "CommonFilesX86" : "CommonFiles"},
      {"ProgramFiles", true, "ProgramFiles"},
      {"CommonFiles", true, "CommonFiles"},
      {"AppData", false, "AppData"},
      {"ProgramFilesX86", false, "ProgramFilesX86"},
  };
  for (const Case& c : cases) {
    EXPECT_STRCASEEQ(KnownFolderRestorePath(c.token, c.madeOn64BitWindows).c_str(),
                     StandardKnownFolder(c.expectedToken).c_str())
        << c.token << (c.madeOn64BitWindows ? ", made on 64-bit Windows" : "");
  }
}

}  // namespace
