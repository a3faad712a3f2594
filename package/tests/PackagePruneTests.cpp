#include "PackagePrune.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ContentFileStore.h"
#include "ContentRootKey.h"
#include "FileSystem.h"
#include "PackageFiles.h"
#include "PathJoin.h"
#include "TempFolder.h"
#include "UniqueHandle.h"

namespace {

// Every file below folder, relative path to bytes; folders as "path\".
void ListTree(const std::string& folder, const std::string& relative,
              std::map<std::string, std::string>& tree) {
  WIN32_FIND_DATAA entry;
  UniqueFind find(FindFirstFileA(AppendPath(folder, "*").c_str(), &entry));
  if (!find) return;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = relative.empty() ? name : relative + "\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      tree[path + "\\"] = std::string();
      ListTree(AppendPath(folder, name), path, tree);
    } else {
      tree[path] = ReadWholeFile(AppendPath(folder, name));
    }
  } while (FindNextFileA(find.Get(), &entry));
}

std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> tree;
  ListTree(folder, std::string(), tree);
  return tree;
}

std::unique_ptr<ContentReg> Record(std::uint32_t root, const std::string& key, const char* value,
                                   const std::string& text = std::string()) {
  auto record = std::make_unique<ContentReg>();
  record->Kind = value ? ContentKindValue : ContentKindKey;
  record->RootKey = root;
  record->SubKey = key;
  if (value) {
    record->ValueName = value;
    record->ValueType = kContentRegSz;
    record->Data.assign(text.begin(), text.end());
    record->Data.push_back(0);
    record->DataSize = static_cast<std::uint32_t>(record->Data.size());
  }
  return record;
}

std::vector<std::string> Describe(const ContentRegFile& file) {
  std::vector<std::string> texts;
  for (const auto& record : file.Records()) {
    std::string text = (record->RootKey == kRootCurrentUser ? "HKCU\\" : "HKLM\\") + record->SubKey;
    if (record->Kind == ContentKindValue) {
      text += " = " + record->ValueName + " : " +
              std::string(record->Data.begin(), record->Data.end() - 1);
    }
    texts.push_back(text);
  }
  return texts;
}

const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A captured package: the application's records and files, and the noise
// a capture without rules keeps.
class PackagePruneTest : public ::testing::Test {
 protected:
  PackagePruneTest() {
    ContentRegFile file;
    file.AddRecord(Record(kRootCurrentUser, "Software\\Vendor", nullptr));
    file.AddRecord(Record(kRootCurrentUser, "Software\\Vendor", "Home", "%CIDir%\\data"));
    file.AddRecord(Record(kRootLocalMachine, kUninstall + "\\Editor", nullptr));
    file.AddRecord(Record(kRootLocalMachine, kUninstall + "\\Editor", "UninstallString", "x"));
    file.AddRecord(Record(kRootCurrentUser, "Software\\Vendor", "LastFile", "C:\\a.txt"));
    EXPECT_EQ(SaveContentFile(file, ContentFilePath(package.Path())), ERROR_SUCCESS);
    for (const char* name : {"editcore.dll", "config\\Editor.dat", "LogFiles\\Editor\\setup.log",
                             "LogFiles\\Editor\\run.log"}) {
      Write("KelpRegSystem32\\System32\\" + std::string(name), name);
    }
    Write("KelpRegSystem32\\SysWOW64\\config\\Editor32.dat", "config\\Editor32.dat");
    Write("KelpRegSystem32\\AppData\\Vendor\\settings.ini", "settings");
    Write("KelpRegSystem32\\AppData\\Vendor\\Cache\\blob.bin", "cache");
    Write("KelpRegSystem32\\LocalAppData\\Vendor\\Cache\\local.bin", "local cache");
    Write("Navolet.ini", "[ExePro]\r\npath=edit.exe\r\n");
  }

  void Write(const std::string& relative, const std::string& bytes) {
    const std::string path = CombinePath(package.Path(), relative);
    CreateDirectoryChain(path);
    ASSERT_TRUE(WriteWholeFile(path, bytes));
  }

  std::string At(const std::string& relative) const { return CombinePath(package.Path(), relative); }

  ExclusionRules Rules() const {
    ExclusionRules rules;
    RuleError error;
    EXPECT_TRUE(rules.Parse("HKLM\\" + kUninstall + "\\*\n"
                            "HKCU\\Software\\Vendor = LastFile\n"
                            "%SystemDir%\\config\n"
                            "%SystemDir%\\LogFiles\n"
                            "%AppData%\\**\\Cache\n",
                            "mine.txt", error));
    return rules;
  }

  TempFolder package{"prune"};
};

TEST_F(PackagePruneTest, RemovesCoveredRecordsAndFilesAndKeepsTheRestAsCaptured) {
  const PruneResult result = PrunePackage(package.Path(), Rules());
  ASSERT_EQ(result.Status, PruneStatus::Pruned) << result.FailedPath << " " << result.Error;
  EXPECT_EQ(result.Removed.Keys, 1u);
  EXPECT_EQ(result.Removed.Values, 2u);
  EXPECT_EQ(result.Removed.Files, 5u);
  EXPECT_EQ(result.RecordsKept, 2u);
  // Most first; equal counts in the file's order.
  ASSERT_EQ(result.ByRule.size(), 5u);
  EXPECT_EQ(result.ByRule[0].Rule, "HKLM\\" + kUninstall + "\\*");
  EXPECT_EQ(result.ByRule[0].Counts.Keys, 1u);
  EXPECT_EQ(result.ByRule[0].Counts.Values, 1u);
  // System-folder rules hold in both captured system folders.
  EXPECT_EQ(result.ByRule[1].Rule, "%SystemDir%\\config");
  EXPECT_EQ(result.ByRule[1].Counts.Files, 2u);
  EXPECT_EQ(result.ByRule[2].Rule, "%SystemDir%\\LogFiles");
  EXPECT_EQ(result.ByRule[2].Line, 4u);
  EXPECT_TRUE(result.Leftovers.empty());

  ContentRegFile pruned;
  pruned.SetRestoreDirectory("D:\\Portable");
  ASSERT_EQ(LoadContentFile(ContentFilePath(package.Path()), pruned).Status, ContentLoadStatus::Loaded);
  const std::vector<std::string> kept = {"HKCU\\Software\\Vendor",
                                         "HKCU\\Software\\Vendor = Home : D:\\Portable\\data"};
  EXPECT_EQ(Describe(pruned), kept);

  // The files and the folders they left empty are gone, but not the
  // captured-files folders themselves; no staging folder is left behind.
  const std::map<std::string, std::string> expected = {
      {"KelpRegSystem32\\", ""},
      {"KelpRegSystem32\\Registry\\", ""},
      {"KelpRegSystem32\\Registry\\KelpReg.fcr", ReadWholeFile(ContentFilePath(package.Path()))},
      {"KelpRegSystem32\\System32\\", ""},
      {"KelpRegSystem32\\System32\\editcore.dll", "editcore.dll"},
      {"KelpRegSystem32\\SysWOW64\\", ""},
      // A known folder's rule holds in its own token's folder only.
      {"KelpRegSystem32\\AppData\\", ""},
      {"KelpRegSystem32\\AppData\\Vendor\\", ""},
      {"KelpRegSystem32\\AppData\\Vendor\\settings.ini", "settings"},
      {"KelpRegSystem32\\LocalAppData\\", ""},
      {"KelpRegSystem32\\LocalAppData\\Vendor\\", ""},
      {"KelpRegSystem32\\LocalAppData\\Vendor\\Cache\\", ""},
      {"KelpRegSystem32\\LocalAppData\\Vendor\\Cache\\local.bin", "local cache"},
      {"Navolet.ini", "[ExePro]\r\npath=edit.exe\r\n"},
  };
  EXPECT_EQ(Tree(package.Path()), expected);

  // Pruning again finds nothing and writes nothing.
  const std::string bytes = ReadWholeFile(ContentFilePath(package.Path()));
  EXPECT_EQ(PrunePackage(package.Path(), Rules()).Status, PruneStatus::NothingToRemove);
  EXPECT_EQ(ReadWholeFile(ContentFilePath(package.Path())), bytes);
}

TEST_F(PackagePruneTest, AFailureAtAnyStepLeavesThePackageAsItWas) {
  struct Case {
    const char* name;
    std::function<void()> arrange;  // changes the package before the prune
    std::string heldOpen;           // a file held open without sharing meanwhile
    PruneSettings settings;
    PruneStatus status;
    std::string failedPath;
  };
  const std::string content = ContentFilePath(package.Path());
  // The first and second of the three excluded files in the order they are
  // staged (sorted bytewise: LogFiles before config).
  const std::string runLog = At("KelpRegSystem32\\System32\\LogFiles\\Editor\\run.log");
  const std::string setupLog = At("KelpRegSystem32\\System32\\LogFiles\\Editor\\setup.log");
  const Case cases[] = {
      {"a read-only excluded file is refused before anything moves",
       [&] { ASSERT_TRUE(SetFileAttributesA(runLog.c_str(), FILE_ATTRIBUTE_READONLY)); }, "",
       PruneSettings(), PruneStatus::ReadOnlyFile, runLog},
      {"a read-only content file is refused before anything moves",
       [&] { ASSERT_TRUE(SetFileAttributesA(content.c_str(), FILE_ATTRIBUTE_READONLY)); }, "",
       PruneSettings(), PruneStatus::ReadOnlyFile, content},
      {"a file that cannot be moved undoes the ones moved before it", [] {}, setupLog,
       PruneSettings(), PruneStatus::Failed, setupLog},
      {"a content file that cannot be written puts the staged files back", [] {}, "",
       PruneSettings{[](const ContentRegFile&, const std::string&) -> DWORD {
         return ERROR_DISK_FULL;
       }},
       PruneStatus::Failed, content},
      {"a damaged content file is not pruned at all",
       [&] {
         const std::string bytes = ReadWholeFile(content);
         ASSERT_TRUE(WriteWholeFile(content, bytes.substr(0, bytes.size() - 3)));
       },
       "", PruneSettings(), PruneStatus::ContentUnusable, content},
  };
  // The cases share the package and put it back after each.
  const std::map<std::string, std::string> original = Tree(package.Path());
  const std::string contentBytes = ReadWholeFile(content);
  for (const Case& c : cases) {
    c.arrange();
    const std::map<std::string, std::string> before = Tree(package.Path());
    UniqueFile held;
    if (!c.heldOpen.empty()) {
      held.Reset(CreateFileA(c.heldOpen.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(held) << c.name;
    }
    const PruneResult result = PrunePackage(package.Path(), Rules(), c.settings);
    held.Reset();
    EXPECT_EQ(result.Status, c.status) << c.name;
    EXPECT_EQ(result.FailedPath, c.failedPath) << c.name;
    EXPECT_TRUE(result.NotRestored.empty()) << c.name;
    EXPECT_EQ(Tree(package.Path()), before) << c.name;

    SetFileAttributesA(runLog.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(content.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteWholeFile(content, contentBytes));
    ASSERT_EQ(Tree(package.Path()), original) << c.name;
  }
}

TEST(PackagePrune, AFolderWithoutPackageIsNoPackage) {
  TempFolder folder("noprune");
  const PruneResult result = PrunePackage(folder.Path(), ExclusionRules());
  EXPECT_EQ(result.Status, PruneStatus::NotAPackage);
}

}  // namespace
