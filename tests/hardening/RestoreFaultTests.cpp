// Restores and captures that meet locked files and paths longer than
// MAX_PATH: each item that cannot be done is passed over, the others are
// still done, and nothing lands anywhere else.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ContentRegFile.h"
#include "ContentFileStore.h"
#include "FileSystem.h"
#include "LongPath.h"
#include "RegistryRestore.h"
#include "SystemFileCapture.h"
#include "SystemFileRestore.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "UniqueHandle.h"

// b.dll is opened with share mode 0, so no other open of it can succeed while the handle lives.
// CopyPackageFolder runs inside that scope and must pass over b.dll yet still copy a.dll and
// drivers\c.sys. Leaving the scope closes the handle so the reads below can open the file.
TEST(RestoreFaults, FileHeldOpenWithoutSharingIsPassedOverAndTheOthersRestored) {
  TempFolder system("sys");
  TempFolder launcher("pkg");
  const std::string package = launcher.Path() + "\\KelpRegSystem32\\System32";
  CreateDirectoryChain(package + "\\drivers\\");
  // The drivers folder already exists on the system side, so c.sys checks a nested file copied
  // into an existing folder.
  CreateDirectoryA((system.Path() + "\\drivers").c_str(), nullptr);
  ASSERT_TRUE(WriteWholeFile(package + "\\a.dll", "new a"));
  ASSERT_TRUE(WriteWholeFile(package + "\\b.dll", "new b"));
  ASSERT_TRUE(WriteWholeFile(package + "\\drivers\\c.sys", "new c"));
  ASSERT_TRUE(WriteWholeFile(system.Path() + "\\b.dll", "old b"));
  {
    UniqueFile held(CreateFileA((system.Path() + "\\b.dll").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.Valid());
    CopyPackageFolder(package, system.Path());
  }
  EXPECT_EQ(ReadWholeFile(system.Path() + "\\a.dll"), "new a");
  // Still "old b": the held file was not overwritten.
  EXPECT_EQ(ReadWholeFile(system.Path() + "\\b.dll"), "old b");
  EXPECT_EQ(ReadWholeFile(system.Path() + "\\drivers\\c.sys"), "new c");
}

TEST(RestoreFaults, PackageSubtreeBeyondThePathLimitLeavesItsSiblingsRestored) {
  TempFolder system("sys");
  TempFolder launcher("pkg");
  const std::string package = launcher.Path() + "\\KelpRegSystem32\\System32";
  CreateDirectoryChain(package + "\\");
  // Adds 60-byte folders named bbbb..., cccc... under the package until the path is at least 300
  // bytes, past MAX_PATH (260).
  LongFolderChain deep(package, 300);
  ASSERT_TRUE(deep.Made());
  ASSERT_TRUE(WriteFileWide(deep.Path() + "\\deep.dll", "deep"));
  // "0.dll" sorts before and "zz.dll" after the long "bbbb..." folder by byte order, so siblings
  // on both sides of the subtree are checked.
  ASSERT_TRUE(WriteWholeFile(package + "\\zz.dll", "zz"));
  ASSERT_TRUE(WriteWholeFile(package + "\\0.dll", "0"));
  CopyPackageFolder(package, system.Path());
  EXPECT_EQ(ReadWholeFile(system.Path() + "\\zz.dll"), "zz");
  EXPECT_EQ(ReadWholeFile(system.Path() + "\\0.dll"), "0");
}

TEST(RestoreFaults, LauncherFolderBeyondThePathLimitRestoresItsRecords) {
  TempFolder base("longlauncher");
  ScratchRegKey scratch("longlauncher");
  LongFolderChain launcher(base.Path(), 280);
  ASSERT_TRUE(launcher.Made());
  const std::string keyPath = scratch.Path() + "\\Restored";
  const std::string registry = launcher.Path() + "\\KelpRegSystem32\\Registry";
  ASSERT_TRUE(MakeFolderWide(launcher.Path() + "\\KelpRegSystem32") && MakeFolderWide(registry));
  // A hand-built key record whose path length is stored as one byte followed by three zero bytes,
  // so keyPath must stay below 256 bytes to read back whole.
  const std::string keyRecord = std::string("\x01\0\0\0\x01\0\0\x80", 8) +
                                std::string(1, static_cast<char>(keyPath.size())) +
                                std::string(3, '\0') + keyPath + std::string(12, '\0');
  // Prefixed with a count of one record. It is written through the long path form because the
  // folder lies past MAX_PATH.
  ASSERT_TRUE(WriteFileWide(registry + "\\KelpReg.fcr", std::string("\x01\0\0\0", 4) + keyRecord));

  const RegistryRestoreOutcome outcome = RestoreRegistry(launcher.Path() + "\\");

  // The content file is read through the long form of its path.
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Loaded);
  EXPECT_TRUE(outcome.RecordsRestored);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, keyPath));
}

TEST(CaptureFaults, InstallDirectoryBeyondThePathLimitGetsThePackageAndNothingElse) {
  TempFolder base("longinstall");
  TempFolder system("sys");
  // The install directory is at least 280 bytes long, past MAX_PATH.
  LongFolderChain install(base.Path(), 280);
  ASSERT_TRUE(install.Made());
  ASSERT_TRUE(WriteWholeFile(system.Path() + "\\x.dll", "x"));

  // Copies x.dll from the fake system folder into the install directory's package.
  ContentWatchedDir files;
  files.SetWatchedFolder(system.Path());
  files.SetDirectory(install.Path());
  EXPECT_TRUE(files.AddFile(system.Path() + "\\x.dll"));
  ContentRegFile content;
  content.SetDirectory(install.Path());
  const std::string contentFile = ContentFilePath(install.Path());
  EXPECT_EQ(SaveContentFile(content, contentFile), static_cast<DWORD>(ERROR_SUCCESS));

  // Both land at their whole paths (the content file with its code-page
  // record), and nothing anywhere else, least of all at a path cut short.
  std::vector<std::string> written = ListFilesWide(base.Path());
  // Every file below base is listed through the wide walker, so a file written at a truncated path
  // inside base would show up as an extra entry.
  std::sort(written.begin(), written.end());
  // Exactly three files: the copied DLL under KelpRegSystem32\System32, the content file, and its
  // code-page record.
  std::vector<std::string> expected = {install.Path() + "\\KelpRegSystem32\\System32\\x.dll",
                                       contentFile, CodePageRecordPath(contentFile)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);
}
