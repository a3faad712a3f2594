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

namespace {

// Removes a tree through the long-path prefix, which the narrow functions
// of TempFolder cannot reach below 260 bytes.
void DeleteTreeWide(const std::wstring& path) {
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteTreeWide(path + L"\\" + name);
      } else {
        DeleteFileW((path + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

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
    HANDLE h = CreateFileA((f.system + "\\a.dll").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, nullptr, nullptr, &future);
    CloseHandle(h);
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

TEST(SystemFileRestore, PathsTooLongForTheNarrowFunctionsAreSkipped) {
  CaptureFolders f;
  // A package tree deeper than MAX_PATH, made through the wide functions'
  // long-path prefix, beside an ordinary file.
  std::string deep = f.package;
  CreateDirectoryChain(deep + "\\");
  ASSERT_TRUE(WriteWholeFile(f.package + "\\near.dll", "near"));
  std::wstring wide = L"\\\\?\\";
  for (char c : deep) wide += static_cast<wchar_t>(c);
  const std::wstring deepTop = wide + L"\\" + std::wstring(40, L'd');
  while (deep.size() < 400) {
    deep += "\\" + std::string(40, 'd');
    wide += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  HANDLE h = CreateFileW((wide + L"\\far.dll").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  CopyPackageFolder(f.package, f.system);
  EXPECT_EQ(ReadWholeFile(f.system + "\\near.dll"), "near");
  DeleteTreeWide(deepTop);
}

TEST(SystemFileRestore, EachPackageFolderGoesBackToItsOwnSystemFolder) {
  TempFolder launcher("targets");
  CreateDirectoryChain(launcher.Path() + "\\KelpRegSystem32\\System32\\");
  const std::string system32 = launcher.Path() + "\\KelpRegSystem32\\System32";
  const std::string sysWow64 = launcher.Path() + "\\KelpRegSystem32\\SysWOW64";

  // An older package, or one made on 32-bit Windows: System32 only, to the
  // folder GetSystemDirectoryA names, as always.
  std::vector<SystemFileTarget> targets = SystemFileTargets(launcher.Path() + "\\");
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].PackageFolder, system32);
  EXPECT_EQ(targets[0].SystemFolder, GetSystemFolder());

  // Made on 64-bit Windows: both folders, each to its own; 32-bit Windows
  // has no second one and skips it.
  ASSERT_TRUE(CreateDirectoryA(sysWow64.c_str(), nullptr));
  targets = SystemFileTargets(launcher.Path() + "\\");
  ASSERT_GE(targets.size(), 1u);
  EXPECT_EQ(targets[0].PackageFolder, system32);
  EXPECT_EQ(targets[0].SystemFolder, GetNativeSystemFolder());
  char wow64[MAX_PATH] = {};
  if (GetSystemWow64DirectoryA(wow64, MAX_PATH) > 0) {
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1].PackageFolder, sysWow64);
    EXPECT_EQ(targets[1].SystemFolder, wow64);
  } else {
    EXPECT_EQ(targets.size(), 1u);
  }
}
