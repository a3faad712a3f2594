// Captured system files: the launcher's walk back into a system folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "CaptureFolders.h"
#include "FileSystem.h"
#include "FilePlan.h"
#include "SystemFileRestore.h"
#include "TempFolder.h"
#include "UnicodeNames.h"
#include "UniqueHandle.h"
#include "WideText.h"

// A subfolder the system folder lacks (a 32-bit package's SysWOW64\drivers
// on a machine without one) is made, instead of its files being dropped.
TEST(SystemFileRestore, CopyPackageFolderOverwritesAndMakesMissingSubfolders) {
  CaptureFolders f;
  CreateDirectoryChain(f.package + "\\drivers\\");
  CreateDirectoryChain(f.package + "\\wbem\\");
  ASSERT_TRUE(WriteWholeFile(f.package + "\\a.dll", "new a"));
  ASSERT_TRUE(WriteWholeFile(f.package + "\\drivers\\b.sys", "new b"));
  ASSERT_TRUE(WriteWholeFile(f.package + "\\wbem\\c.mof", "c"));
  ASSERT_TRUE(WriteWholeFile(f.system + "\\a.dll", "old a"));
  // The target's copy is newer; it is overwritten all the same.
  FILETIME future{0xFFFFFFFF, 0x7FFFFFFF};
  {
    UniqueFile file(CreateFileW(Wide(f.system + "\\a.dll").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.Valid());
    SetFileTime(file.Get(), nullptr, nullptr, &future);
  }
  CopyPackageFolder(f.package, f.system);
  EXPECT_EQ(ReadWholeFile(f.system + "\\a.dll"), "new a");
  EXPECT_EQ(ReadWholeFile(f.system + "\\drivers\\b.sys"), "new b");
  EXPECT_EQ(ReadWholeFile(f.system + "\\wbem\\c.mof"), "c");
}

// Old copies an earlier clean-up could not put back wait in the backup
// folder for a later try: a new copy never takes their names.
TEST(SystemFileRestore, AnOldCopyAlreadyInTheBackupFolderIsNeverOverwritten) {
  CaptureFolders f;
  const std::string backups = f.install + "\\Navolet.backup";
  CreateDirectoryChain(backups + "\\");
  ASSERT_TRUE(WriteWholeFile(backups + "\\1", "kept for a later try"));
  ASSERT_TRUE(WriteWholeFile(f.system + "\\a.dll", "the machine's a"));
  RestorePlan plan;
  PlanSystemFiles({{f.package + "\\a.dll", f.system + "\\a.dll", f.system}}, backups, plan);
  ASSERT_EQ(plan.Journal.Files.size(), 1u);
  EXPECT_EQ(plan.Journal.Files[0].Backup, "2");
  EXPECT_EQ(ReadWholeFile(backups + "\\1"), "kept for a later try");
  EXPECT_EQ(ReadWholeFile(backups + "\\2"), "the machine's a");
}

// Paths beyond the classic limit, in the package and on the machine, and
// names of every kind are copied like any other.
TEST(SystemFileRestore, LongPathsAndUnicodeNamesAreCopiedLikeAnyOther) {
  CaptureFolders f;
  std::string deep;
  for (const UnicodeName& name : UnicodeNames()) deep += "\\" + name.Text + " " + std::string(40, 'd');
  ASSERT_GT((f.system + deep).size(), static_cast<std::size_t>(MAX_PATH));
  CreateDirectoryChain(f.package + deep + "\\");
  ASSERT_TRUE(WriteWholeFile(f.package + "\\near.dll", "near"));
  ASSERT_TRUE(WriteWholeFile(f.package + deep + "\\far.dll", "far"));
  for (const UnicodeName& name : UnicodeNames()) {
    ASSERT_TRUE(WriteWholeFile(f.package + "\\" + name.Text + ".dll", name.What)) << name.What;
  }
  CopyPackageFolder(f.package, f.system);
  EXPECT_EQ(ReadWholeFile(f.system + "\\near.dll"), "near");
  EXPECT_EQ(ReadWholeFile(f.system + deep + "\\far.dll"), "far");
  for (const UnicodeName& name : UnicodeNames()) {
    EXPECT_EQ(ReadWholeFile(f.system + "\\" + name.Text + ".dll"), name.What) << name.What;
  }
}

TEST(SystemFileRestore, EachPackageFolderGoesBackToItsOwnSystemFolder) {
  TempFolder launcher("targets");
  CreateDirectoryChain(launcher.Path() + "\\KelpRegSystem32\\System32\\");
  const std::string system32 = launcher.Path() + "\\KelpRegSystem32\\System32";
  const std::string sysWow64 = launcher.Path() + "\\KelpRegSystem32\\SysWOW64";

  // An older package, or one made on 32-bit Windows: System32 only, to the
  // folder GetSystemDirectory names, as always.
  std::vector<SystemFileTarget> targets = SystemFileTargets(launcher.Path() + "\\");
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].PackageFolder, system32);
  EXPECT_EQ(targets[0].SystemFolder, GetSystemFolder());

  // Made on 64-bit Windows: both folders, each to its own; 32-bit Windows
  // has no second one and skips it.
  ASSERT_TRUE(CreateDirectoryW(Wide(sysWow64).c_str(), nullptr));
  targets = SystemFileTargets(launcher.Path() + "\\");
  ASSERT_GE(targets.size(), 1u);
  EXPECT_EQ(targets[0].PackageFolder, system32);
  EXPECT_EQ(targets[0].SystemFolder, GetNativeSystemFolder());
  wchar_t wow64[MAX_PATH] = {};
  if (GetSystemWow64DirectoryW(wow64, MAX_PATH) > 0) {
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1].PackageFolder, sysWow64);
    EXPECT_EQ(targets[1].SystemFolder, Utf8(wow64));
  } else {
    EXPECT_EQ(targets.size(), 1u);
  }
}
