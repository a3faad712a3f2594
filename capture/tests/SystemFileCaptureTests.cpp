// Captured system files: the builder's copies into the package.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "CaptureFolders.h"
#include "FileSystem.h"
#include "SystemFileCapture.h"
#include "TempFolder.h"
#include "UnicodeNames.h"
#include "WideText.h"

TEST(SystemFileCapture, CopiesNewFilesToTheirRelativePlaces) {
  CaptureFolders f;
  ASSERT_TRUE(WriteWholeFile(f.system + "\\x.dll", "x"));
  ASSERT_TRUE(WriteWholeFile(f.system + "\\drivers\\Y.sys", "y"));
  ASSERT_TRUE(WriteWholeFile(f.temp.Path() + "\\elsewhere.dll", "e"));
  ContentWatchedDir dir;
  dir.SetWatchedFolder(" " + f.system + "\\\\");
  dir.SetDirectory(f.install + "\\ ");
  EXPECT_EQ(dir.WatchedFolder(), f.system);
  EXPECT_EQ(dir.PackageFolder(), f.package);
  // Nothing is made in the install directory before the first file.
  EXPECT_FALSE(PathExists(f.package));

  EXPECT_TRUE(dir.AddFile(f.system + "\\x.dll"));
  std::string upperSystem = f.system;
  upperSystem.replace(upperSystem.size() - 8, 8, "SYSTEM32");
  EXPECT_TRUE(dir.AddFile(upperSystem + "\\drivers\\Y.sys"));
  EXPECT_TRUE(dir.AddFile(f.temp.Path() + "\\elsewhere.dll"));
  // A file that is gone by the time it is copied is reported.
  EXPECT_FALSE(dir.AddFile(f.system + "\\vanished.dll"));
  EXPECT_EQ(ReadWholeFile(f.package + "\\x.dll"), "x");
  EXPECT_EQ(ReadWholeFile(f.package + "\\drivers\\Y.sys"), "y");
  EXPECT_FALSE(PathExists(f.package + "\\elsewhere.dll"));

  // A second report overwrites the earlier copy.
  ASSERT_TRUE(WriteWholeFile(f.system + "\\x.dll", "x2"));
  dir.AddFile(f.system + "\\x.dll");
  EXPECT_EQ(ReadWholeFile(f.package + "\\x.dll"), "x2");
}

TEST(SystemFileCapture, NothingHappensBeforeBothFoldersAreKnown) {
  CaptureFolders f;
  ASSERT_TRUE(WriteWholeFile(f.system + "\\x.dll", "x"));
  ContentWatchedDir noSystem;
  noSystem.SetDirectory(f.install);
  EXPECT_FALSE(noSystem.AddFile(f.system + "\\x.dll"));
  ContentWatchedDir noPackage;
  noPackage.SetWatchedFolder(f.system);
  EXPECT_FALSE(noPackage.AddFile(f.system + "\\x.dll"));
  EXPECT_FALSE(PathExists(f.package + "\\x.dll"));
}


// Names no code page holds, and a place deeper than MAX_PATH: the copy
// lands at the same relative path below the package.
TEST(SystemFileCapture, CopiesUnicodeNamesAndLongPaths) {
  CaptureFolders f;
  ContentWatchedDir dir;
  dir.SetWatchedFolder(f.system);
  dir.SetDirectory(f.install);
  std::vector<std::string> relatives;
  for (const UnicodeName& name : UnicodeNames()) {
    relatives.push_back("\\" + name.Text + "\\" + name.Text + ".dll");
  }
  std::string deep;
  while (Wide(f.package + deep).size() <= MAX_PATH) deep += "\\" + std::string(40, 'd') + "😀";
  relatives.push_back(deep + "\\deep.dll");
  for (const std::string& relative : relatives) {
    CreateDirectoryChain(f.system + relative);
    ASSERT_TRUE(WriteWholeFile(f.system + relative, relative)) << relative;
    EXPECT_TRUE(dir.AddFile(f.system + relative)) << relative;
    EXPECT_EQ(ReadWholeFile(f.package + relative), relative);
  }
}
