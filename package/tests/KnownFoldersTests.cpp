/*
 * Tests check the known folders against this machine's environment. KnownFolders() must return, in
 * KnownFolderTokens() order, one folder for each token this Windows has. Each path must be
 * non-empty, have no trailing backslash and differ from every other path. KnownFolderPath must
 * agree with the matching environment variables. FindKnownFolderToken matches a token in any
 * letter case and gives back its own spelling. KnownFolderRestorePath decides where a package's
 * Program Files go, depending on whether the package came from 32-bit Windows.
 */
#include "KnownFolders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileSystem.h"

namespace {

TEST(KnownFolders, EveryTokenOfThisMachineNamesAFolderOfItsOwn) {
  // 64-bit Windows has every token; 32-bit Windows all but the x86 ones.
  std::vector<std::string> expected;
  // The expected list keeps the token order, so the vector comparison below also checks that
  // KnownFolders keeps that order and drops only the tokens containing "X86".
  for (const char* token : KnownFolderTokens()) {
    if (IsWindows64Bit() || std::string(token).find("X86") == std::string::npos) {
      expected.push_back(token);
    }
  }
  const std::vector<KnownFolder> folders = KnownFolders();
  std::vector<std::string> tokens;
  for (const KnownFolder& folder : folders) tokens.push_back(folder.Token);
  EXPECT_EQ(tokens, expected);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    SCOPED_TRACE(folders[i].Token);
    EXPECT_NE(folders[i].Path, "");
    EXPECT_NE(folders[i].Path.back(), '\\');
    // Each path is compared with every earlier one, so any two folders that share a path fail the
    // test.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(folders[i].Path, folders[j].Path);
  }
  const auto pathOf = [](const char* variable) {
    // The buffer starts zeroed, so when nothing is written into it the lambda returns an empty
    // string.
    char value[MAX_PATH] = {};
    GetEnvironmentVariableA(variable, value, MAX_PATH);
    return std::string(value);
  };
  EXPECT_EQ(KnownFolderPath("AppData"), pathOf("APPDATA"));
  EXPECT_EQ(KnownFolderPath("LocalAppData"), pathOf("LOCALAPPDATA"));
  EXPECT_EQ(KnownFolderPath("ProgramData"), pathOf("ProgramData"));
  if (IsWindows64Bit()) {
    // On 64-bit Windows the ProgramW6432 variables name the native folders whatever the process's
    // bitness, and the (x86) variables name the 32-bit ones.
    EXPECT_EQ(KnownFolderPath("ProgramFiles"), pathOf("ProgramW6432"));
    EXPECT_EQ(KnownFolderPath("ProgramFilesX86"), pathOf("ProgramFiles(x86)"));
    EXPECT_EQ(KnownFolderPath("CommonFiles"), pathOf("CommonProgramW6432"));
    EXPECT_EQ(KnownFolderPath("CommonFilesX86"), pathOf("CommonProgramFiles(x86)"));
  } else {
    EXPECT_EQ(KnownFolderPath("ProgramFiles"), pathOf("ProgramFiles"));
    EXPECT_EQ(KnownFolderPath("CommonFiles"), pathOf("CommonProgramFiles"));
  }
  // An unknown token gives an empty path rather than an error.
  EXPECT_EQ(KnownFolderPath("NoSuchToken"), "");
}

}  // namespace

namespace {

TEST(KnownFolderTokens, AreFoundWhateverTheirLetterCase) {
  EXPECT_STREQ(FindKnownFolderToken("appdata"), "AppData");
  EXPECT_STREQ(FindKnownFolderToken("PROGRAMFILESX86"), "ProgramFilesX86");
  // Only token names match, so the environment variable's spelling is not found.
  EXPECT_EQ(FindKnownFolderToken("ProgramFiles(x86)"), nullptr);
  EXPECT_EQ(FindKnownFolderToken(""), nullptr);
}

// A package made on 32-bit Windows knew one Program Files: its files go to
// this program's own, like its System32 files.
TEST(KnownFolders, APackageFrom32BitWindowsPutsProgramFilesWhereThisProgramHasThem) {
  const auto pathOf = [](const char* variable) {
    char value[MAX_PATH] = {};
    GetEnvironmentVariableA(variable, value, MAX_PATH);
    return std::string(value);
  };
  // With false, Program Files and Common Files follow this process's own variables. With true, or
  // for any other token, the result is the plain known folder path.
  EXPECT_EQ(KnownFolderRestorePath("ProgramFiles", false), pathOf("ProgramFiles"));
  EXPECT_EQ(KnownFolderRestorePath("CommonFiles", false), pathOf("CommonProgramFiles"));
  EXPECT_EQ(KnownFolderRestorePath("ProgramFiles", true), KnownFolderPath("ProgramFiles"));
  EXPECT_EQ(KnownFolderRestorePath("AppData", false), KnownFolderPath("AppData"));
  EXPECT_EQ(KnownFolderRestorePath("ProgramFilesX86", false), KnownFolderPath("ProgramFilesX86"));
}

}  // namespace
