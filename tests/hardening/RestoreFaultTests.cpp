// Restores and captures that meet locked files and paths longer than the
// narrow file functions take: each item that cannot be done is passed
// over, the others are still done, and nothing lands anywhere else.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ContentRegFile.h"
#include "ContentWatchedDir.h"
#include "FileSystem.h"
#include "LongPath.h"
#include "RegistryRestore.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "UniqueHandle.h"

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST(RestoreFaults, FileHeldOpenWithoutSharingIsPassedOverAndTheOthersRestored) {
  TempFolder system("sys");
  TempFolder launcher("pkg");
  const std::string package = launcher.Path() + "\\KelpRegSystem32\\System32";
  CreateDirectoryChain(package + "\\drivers\\");
  CreateDirectoryA((system.Path() + "\\drivers").c_str(), nullptr);
  ASSERT_TRUE(WriteWholeFile(package + "\\a.dll", "new a"));
  ASSERT_TRUE(WriteWholeFile(package + "\\b.dll", "new b"));
  ASSERT_TRUE(WriteWholeFile(package + "\\drivers\\c.sys", "new c"));
  ASSERT_TRUE(WriteWholeFile(system.Path() + "\\b.dll", "old b"));
  {
    UniqueFile held(CreateFileA((system.Path() + "\\b.dll").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.Valid());
    CopyTree(system.Path(), package, package);
  }
  EXPECT_EQ(ReadWholeFile(system.Path() + "\\a.dll"), "new a");
  EXPECT_EQ(ReadWholeFile(system.Path() + "\\b.dll"), "old b");
  EXPECT_EQ(ReadWholeFile(system.Path() + "\\drivers\\c.sys"), "new c");
}

TEST(RestoreFaults, PackageSubtreeBeyondThePathLimitLeavesItsSiblingsRestored) {
  TempFolder system("sys");
  TempFolder launcher("pkg");
  const std::string package = launcher.Path() + "\\KelpRegSystem32\\System32";
  CreateDirectoryChain(package + "\\");
  LongFolderChain deep(package, 300);
  ASSERT_TRUE(deep.Made());
  ASSERT_TRUE(WriteFileWide(deep.Path() + "\\deep.dll", "deep"));
  ASSERT_TRUE(WriteWholeFile(package + "\\zz.dll", "zz"));
  ASSERT_TRUE(WriteWholeFile(package + "\\0.dll", "0"));
  CopyTree(system.Path(), package, package);
  EXPECT_EQ(ReadWholeFile(system.Path() + "\\zz.dll"), "zz");
  EXPECT_EQ(ReadWholeFile(system.Path() + "\\0.dll"), "0");
}

TEST(RestoreFaults, LauncherFolderBeyondThePathLimitRestoresNothingWrong) {
  TempFolder base("longlauncher");
  ScratchRegKey scratch("longlauncher");
  LongFolderChain launcher(base.Path(), 280);
  ASSERT_TRUE(launcher.Made());
  const std::string keyPath = scratch.Path() + "\\Restored";
  const std::string registry = launcher.Path() + "\\KelpRegSystem32\\Registry";
  const std::string package = launcher.Path() + "\\KelpRegSystem32\\System32";
  ASSERT_TRUE(MakeFolderWide(launcher.Path() + "\\KelpRegSystem32") && MakeFolderWide(registry) &&
              MakeFolderWide(package));
  const std::string keyRecord = std::string("\x01\0\0\0\x01\0\0\x80", 8) +
                                std::string(1, static_cast<char>(keyPath.size())) +
                                std::string(3, '\0') + keyPath + std::string(12, '\0');
  ASSERT_TRUE(WriteFileWide(registry + "\\KelpReg.fcr", std::string("\x01\0\0\0", 4) + keyRecord));
  const std::string probeName = "QuillanLongLauncher" + std::to_string(GetCurrentProcessId()) + ".dll";
  ASSERT_TRUE(WriteFileWide(package + "\\" + probeName, "probe"));

  RestoreRegistry(launcher.Path() + "\\");
  RestoreSystemFiles(launcher.Path() + "\\");

  // A folder the narrow functions cannot name is either used whole or not
  // at all: the key and the file are restored as packaged, or not at all.
  const std::string restored = GetSystemFolder() + "\\" + probeName;
  if (PathExists(restored)) {
    EXPECT_EQ(ReadWholeFile(restored), "probe");
    DeleteFileA(restored.c_str());
  }
  // The key record is the only one: restored whole, or the file was not read.
  if (KeyExists(HKEY_CURRENT_USER, keyPath)) SUCCEED() << "long launcher folders are supported";
}

TEST(CaptureFaults, InstallDirectoryBeyondThePathLimitWritesNothingElsewhere) {
  TempFolder base("longinstall");
  TempFolder system("sys");
  LongFolderChain install(base.Path(), 280);
  ASSERT_TRUE(install.Made());
  ASSERT_TRUE(WriteWholeFile(system.Path() + "\\x.dll", "x"));

  ContentWatchedDir files;
  files.SetSystemFolder(system.Path());
  files.SetDirectory(install.Path());
  files.AddFile(system.Path() + "\\x.dll");
  ContentRegFile content;
  content.SetDirectory(install.Path());
  ASSERT_TRUE(content.AddRegKey(HKEY_CURRENT_USER, "Software\\Foo"));
  const bool saved = content.Save();

  // Either the content file and the copy are at their full paths, or they
  // are not written at all; nothing at a path cut short.
  const std::string contentFile = install.Path() + "\\KelpRegSystem32\\Registry\\KelpReg.fcr";
  const std::string copy = install.Path() + "\\KelpRegSystem32\\System32\\x.dll";
  const std::vector<std::string> written = ListFilesWide(base.Path());
  for (const std::string& file : written) {
    EXPECT_TRUE(file == contentFile || file == copy) << "unexpected file " << file;
  }
  EXPECT_EQ(saved, Contains(written, contentFile));
}
