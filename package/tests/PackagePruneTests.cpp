/*
 * Builds a captured package on disk byte by byte and checks what PrunePackage does to it with a
 * fixed set of exclusion rules. The fixture writes a content file in which the noise records sit
 * between the application's records, adds captured files under several folders, and supplies the
 * five rules. The tests check the removal counts and their per-rule breakdown, the exact bytes and
 * folder tree left behind, that a second prune finds nothing, and that a failure at any step
 * leaves the package as it was. They also check that a Unicode content file keeps its form, and
 * that a folder without a package is reported as such.
 */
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
#include "UnicodeText.h"
#include "UniqueHandle.h"
#include "WideText.h"

using namespace std::string_literals;

namespace {

// Every file below folder, relative path to bytes; folders as "path\".
void ListTree(const std::string& folder, const std::string& relative,
              std::map<std::string, std::string>& tree) {
  // FindFirstFileW on "folder\*" lists every entry of the folder, and UniqueFind closes the search
  // handle however the loop ends.
  WIN32_FIND_DATAW entry;
  UniqueFind find(FindFirstFileW(WidePath(AppendPath(folder, "*")).c_str(), &entry));
  // A missing or unreadable folder adds nothing to the tree.
  if (!find) return;
  do {
    const std::string name = Utf8(entry.cFileName, wcslen(entry.cFileName));
    // Skipping the dot entries keeps the recursion from revisiting the same folder or its parent
    // without end.
    if (name == "." || name == "..") continue;
    // Top-level entries get no prefix, so "System32" is followed by "System32\editcore.dll".
    const std::string path = relative.empty() ? name : relative + "\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Folders are recorded with empty bytes and a trailing backslash, so an empty folder still
      // shows in a comparison and cannot collide with a file of the same name.
      tree[path + "\\"] = std::string();
      ListTree(AppendPath(folder, name), path, tree);
    } else {
      // The file's contents are stored with it, so comparing trees checks bytes as well as names.
      tree[path] = ReadWholeFile(AppendPath(folder, name));
    }
  } while (FindNextFileW(find.Get(), &entry));
}

// std::map keeps its keys sorted, so two trees compare equal whatever order the enumeration
// returned.
std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> tree;
  ListTree(folder, std::string(), tree);
  return tree;
}

// Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
std::string Le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// One record as the content file stores it, spelled out byte by byte.
std::string RecordBytes(std::uint32_t root, const std::string& key, const char* value = nullptr,
                        std::uint32_t type = 0, const std::string& data = std::string()) {
  // A key record has no value name: a null value gives an empty name and the kind ContentKindKey.
  const std::string name = value ? value : "";
  // Layout: kind, root, key length and key, name length and name, type, data length and data. Each
  // length counts bytes, so "Software\Vendor" is stored with length 15.
  return Le32(value ? ContentKindValue : ContentKindKey) + Le32(root) +
         Le32(static_cast<std::uint32_t>(key.size())) + key +
         Le32(static_cast<std::uint32_t>(name.size())) + name + Le32(type) +
         Le32(static_cast<std::uint32_t>(data.size())) + data;
}

std::string ContentFile(const std::vector<std::string>& records) {
  // The header is the number of records, not of bytes: the fixture's file starts with 16.
  std::string bytes = Le32(static_cast<std::uint32_t>(records.size()));
  for (const std::string& record : records) bytes += record;
  return bytes;
}

const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

// A captured package: the application's records and files, and the noise
// a capture without rules keeps. The application's string data holds every
// placeholder spelling and every shape of data a capture stores: REG_SZ
// with one zero, none, or the zeros of its captured size; lists and
// expandable strings as captured; data of other types that merely looks
// like a placeholder.
class PackagePruneTest : public ::testing::Test {
 protected:
  // The records pruning must keep, in the order they must remain. Data built with the s suffix
  // keeps its embedded zeros, while a plain literal such as "Short"'s data ends at its first zero
  // and so is stored with no terminator.
  const std::vector<std::string> kept = {
      RecordBytes(kRootCurrentUser, "Software\\Vendor"),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "Home", kContentRegSz, "%CIDir%\\data\0"s),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "Short", kContentRegSz, "%CIDirShort%\\bin"),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "Slash", kContentRegSz, "%CIDirSlash%/x\0\0\0\0"s),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "Double", kContentRegExpandSz,
                  "%CIDirDouble%\\\\cfg;%CIDir%\0"s),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "Paths", kContentRegMultiSz,
                  "%CIDir%\0%CIDirShort%\\lib\0\0"s),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "Unended", kContentRegMultiSz, "%CIDirSlash%"),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "Plain", kContentRegSz, "no folder"),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "Empty", kContentRegSz, ""),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "", kContentRegSz, "\0\0"s),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "Blob", kRegBinary, "%CIDir%\0\xFF"s),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "Count", kRegDword, "\x05\0\0\0"s),
      // As an earlier build stored 乗 on a GBK machine: trail byte 0x5C.
      RecordBytes(kRootLocalMachine, "Software\\Vendor\\\x81\x5C", "\x81\x5C", kContentRegSz,
                  "%CIDir%\\\x81\x5C\0"s),
  };
  // The Uninstall rule covers the first two records (a key and its value), and the LastFile rule
  // covers the third, which gives 1 key and 2 values removed.
  const std::vector<std::string> noise = {
      RecordBytes(kRootLocalMachine, kUninstall + "\\Editor"),
      RecordBytes(kRootLocalMachine, kUninstall + "\\Editor", "UninstallString", kContentRegSz,
                  "%CIDir%\\uninstall.exe\0"s),
      RecordBytes(kRootCurrentUser, "Software\\Vendor", "LastFile", kContentRegSz, "C:\\a.txt\0"s),
  };

  PackagePruneTest() {
    // The noise among the application's records, as a capture adds them.
    std::vector<std::string> records(kept.begin(), kept.begin() + 3);
    records.insert(records.end(), noise.begin(), noise.begin() + 2);
    records.insert(records.end(), kept.begin() + 3, kept.begin() + 8);
    records.push_back(noise[2]);
    records.insert(records.end(), kept.begin() + 8, kept.end());
    // This is the file ContentFilePath names, as the expected tree below shows.
    Write("KelpRegSystem32\\Registry\\KelpReg.fcr", ContentFile(records));
    // Each file holds its own relative name as bytes, so the tree comparison can tell the files
    // apart.
    for (const char* name : {"editcore.dll", "config\\Editor.dat", "LogFiles\\Editor\\setup.log",
                             "LogFiles\\Editor\\run.log"}) {
      Write("KelpRegSystem32\\System32\\" + std::string(name), name);
    }
    // The %SystemDir% rules also hold in SysWOW64, so the config rule removes two files.
    Write("KelpRegSystem32\\SysWOW64\\config\\Editor32.dat", "config\\Editor32.dat");
    Write("KelpRegSystem32\\AppData\\Vendor\\settings.ini", "settings");
    // Only the AppData cache is covered by "%AppData%\**\Cache". The LocalAppData one is not,
    // which makes five files removed in all.
    Write("KelpRegSystem32\\AppData\\Vendor\\Cache\\blob.bin", "cache");
    Write("KelpRegSystem32\\LocalAppData\\Vendor\\Cache\\local.bin", "local cache");
    // This file lies outside the captured-files folder and is never pruned.
    Write("Navolet.ini", "[ExePro]\r\npath=edit.exe\r\n");
  }

  void Write(const std::string& relative, const std::string& bytes) {
    const std::string path = CombinePath(package.Path(), relative);
    // Makes the folders above path so that nested files can be written.
    CreateDirectoryChain(path);
    // Inside a void helper, a failed ASSERT returns from Write only. The rest of the setup still
    // runs, but the test is already marked failed.
    ASSERT_TRUE(WriteWholeFile(path, bytes));
  }

  std::string At(const std::string& relative) const { return CombinePath(package.Path(), relative); }

  ExclusionRules Rules() const {
    ExclusionRules rules;
    RuleError error;
    // EXPECT is used here because gtest's ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(rules.Parse("HKLM\\" + kUninstall + "\\*\n"
                            "HKCU\\Software\\Vendor = LastFile\n"
                            "%SystemDir%\\config\n"
                            "%SystemDir%\\LogFiles\n"
                            "%AppData%\\**\\Cache\n",
                            "mine.txt", error));
    return rules;
  }

  // Declared after kept and noise, and fully made before the constructor body writes into it.
  TempFolder package{"prune"};
};

TEST_F(PackagePruneTest, RemovesCoveredRecordsAndFilesAndKeepsTheRestAsCaptured) {
  const PruneResult result = PrunePackage(package.Path(), Rules());
  ASSERT_EQ(result.Status, PruneStatus::Pruned) << result.FailedPath << " " << result.Error;
  EXPECT_EQ(result.Removed.Keys, 1u);
  EXPECT_EQ(result.Removed.Values, 2u);
  EXPECT_EQ(result.Removed.Files, 5u);
  // 13 records: the 16 written less the three covered.
  EXPECT_EQ(result.RecordsKept, kept.size());
  // Most first; equal counts in the file's order.
  ASSERT_EQ(result.ByRule.size(), 5u);
  // Rules 1, 3 and 4 each remove two items, and rules 2 and 5 one each. Ties keep their line
  // order, so the Uninstall rule comes first, then config, then LogFiles.
  EXPECT_EQ(result.ByRule[0].Rule, "HKLM\\" + kUninstall + "\\*");
  EXPECT_EQ(result.ByRule[0].Counts.Keys, 1u);
  EXPECT_EQ(result.ByRule[0].Counts.Values, 1u);
  // System-folder rules hold in both captured system folders.
  EXPECT_EQ(result.ByRule[1].Rule, "%SystemDir%\\config");
  EXPECT_EQ(result.ByRule[1].Counts.Files, 2u);
  EXPECT_EQ(result.ByRule[2].Rule, "%SystemDir%\\LogFiles");
  EXPECT_EQ(result.ByRule[2].Line, 4u);
  EXPECT_TRUE(result.Leftovers.empty());

  // Every record it keeps is the bytes it was stored as, in its place.
  EXPECT_EQ(ReadWholeFile(ContentFilePath(package.Path())), ContentFile(kept));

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
  // The second prune must also leave the content file byte for byte as the first one wrote it.
  EXPECT_EQ(PrunePackage(package.Path(), Rules()).Status, PruneStatus::NothingToRemove);
  EXPECT_EQ(ReadWholeFile(ContentFilePath(package.Path())), bytes);
}

TEST_F(PackagePruneTest, AFailureAtAnyStepLeavesThePackageAsItWas) {
  struct Case {
    const char* name;
    // Runs before the snapshot, so its change is part of what must survive the failed prune.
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
  // The cases cover each failure point in turn: read-only files before anything moves, a file that
  // cannot be moved after run.log has moved, a failed content write after staging, and unparseable
  // content.
  const Case cases[] = {
      {"a read-only excluded file is refused before anything moves",
       [&] { ASSERT_TRUE(SetFileAttributesW(WidePath(runLog).c_str(), FILE_ATTRIBUTE_READONLY)); }, "",
       PruneSettings(), PruneStatus::ReadOnlyFile, runLog},
      {"a read-only content file is refused before anything moves",
       [&] { ASSERT_TRUE(SetFileAttributesW(WidePath(content).c_str(), FILE_ATTRIBUTE_READONLY)); }, "",
       PruneSettings(), PruneStatus::ReadOnlyFile, content},
      {"a file that cannot be moved undoes the ones moved before it", [] {}, setupLog,
       PruneSettings(), PruneStatus::Failed, setupLog},
      {"a content file that cannot be written puts the staged files back", [] {}, "",
       PruneSettings{[](const std::string&, const std::vector<unsigned char>&) -> DWORD {
         // The content writer supplied through the settings reports a full disk on every call.
         return ERROR_DISK_FULL;
       }},
       PruneStatus::Failed, content},
      {"a damaged content file is not pruned at all",
       [&] {
         const std::string bytes = ReadWholeFile(content);
         // Dropping the last three bytes leaves the final record's data shorter than its stored
         // length.
         ASSERT_TRUE(WriteWholeFile(content, bytes.substr(0, bytes.size() - 3)));
       },
       "", PruneSettings(), PruneStatus::ContentUnusable, content},
  };
  // The cases share the package and put it back after each.
  const std::map<std::string, std::string> original = Tree(package.Path());
  const std::string contentBytes = ReadWholeFile(content);
  for (const Case& c : cases) {
    c.arrange();
    // Taken after arrange, so the expected tree includes the truncated content or the changed
    // attributes.
    const std::map<std::string, std::string> before = Tree(package.Path());
    UniqueFile held;
    if (!c.heldOpen.empty()) {
      // A share mode of 0 refuses every other open of setup.log, so moving it fails.
      held.Reset(CreateFileW(WidePath(c.heldOpen).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                             nullptr));
      ASSERT_TRUE(held) << c.name;
    }
    const PruneResult result = PrunePackage(package.Path(), Rules(), c.settings);
    // Closing the handle before Tree runs lets Tree read setup.log again.
    held.Reset();
    EXPECT_EQ(result.Status, c.status) << c.name;
    EXPECT_EQ(result.FailedPath, c.failedPath) << c.name;
    EXPECT_TRUE(result.NotRestored.empty()) << c.name;
    EXPECT_EQ(Tree(package.Path()), before) << c.name;

    // Clearing the read-only flags and rewriting the content bytes undoes every kind of arrange,
    // including the truncation.
    SetFileAttributesW(WidePath(runLog).c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(WidePath(content).c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteWholeFile(content, contentBytes));
    // Each case must start from the same package, or one case's leftovers would hide another's
    // failure.
    ASSERT_EQ(Tree(package.Path()), original) << c.name;
  }
}

// Returns the UTF-16 LE code units as raw bytes: "A" becomes 'A', 0.
std::string Utf16(const std::string& utf8) {
  const std::vector<unsigned char> units = text::Utf16LeFromUtf8(utf8);
  return std::string(units.begin(), units.end());
}

// A record of the Unicode form: names and string data in UTF-16 LE.
std::string UnicodeRecordBytes(std::uint32_t root, const std::string& key, const char* value = nullptr,
                               std::uint32_t type = 0, const std::string& data = std::string()) {
  const std::string name = Utf16(value ? value : "");
  // Only string types are stored as UTF-16. A DWORD's four bytes stay as given.
  const bool isText = type == kContentRegSz || type == kContentRegExpandSz || type == kContentRegMultiSz;
  const std::string stored = isText ? Utf16(data) : data;
  // Length fields count UTF-16 bytes: "Software\한국어" is 12 units, so it is stored with length 24.
  return Le32(value ? ContentKindValue : ContentKindKey) + Le32(root) +
         Le32(static_cast<std::uint32_t>(Utf16(key).size())) + Utf16(key) +
         Le32(static_cast<std::uint32_t>(name.size())) + name + Le32(type) +
         Le32(static_cast<std::uint32_t>(stored.size())) + stored;
}

// A content file in the Unicode form stays in it: its header, then the
// records kept, each as stored.
TEST(PackagePrune, AUnicodeContentFileKeepsItsFormAndEachRecordsBytes) {
  TempFolder package("pruneu");
  // The header bytes are written as given and must come back unchanged, ahead of the record count.
  const std::string header = "\xFF\xFEQKUfcr"s + Le32(1) + Le32(0xFFFFFFFFu);
  const std::vector<std::string> kept = {
      UnicodeRecordBytes(kRootCurrentUser, "Software\\한국어"),
      UnicodeRecordBytes(kRootCurrentUser, "Software\\한국어", "😀", kContentRegSz, "%CIDir%\\運\0\0\0"s),
      UnicodeRecordBytes(kRootCurrentUser, "Software\\한국어", "Count", kRegDword, "\x05\0\0\0"s),
  };
  const std::string noise =
      UnicodeRecordBytes(kRootCurrentUser, "Software\\한국어", "LastFile", kContentRegSz, "C:\\®.txt\0"s);
  const std::string content = ContentFilePath(package.Path());
  CreateDirectoryChain(content);
  // The count 4 follows the header, and the noise record sits second.
  ASSERT_TRUE(WriteWholeFile(content, header + Le32(4) + kept[0] + noise + kept[1] + kept[2]));
  ExclusionRules rules;
  RuleError error;
  ASSERT_TRUE(rules.Parse("HKCU\\Software\\한국어 = LastFile\n", "mine.txt", error));
  const PruneResult result = PrunePackage(package.Path(), rules);
  ASSERT_EQ(result.Status, PruneStatus::Pruned) << result.FailedPath << " " << result.Error;
  EXPECT_EQ(result.Removed.Values, 1u);
  // Only the count changes, to 3. Every kept record keeps its bytes and its order.
  EXPECT_EQ(ReadWholeFile(content), header + Le32(3) + kept[0] + kept[1] + kept[2]);
}

TEST(PackagePrune, AFolderWithoutPackageIsNoPackage) {
  TempFolder folder("noprune");
  // An empty folder is reported as no package even with empty rules.
  const PruneResult result = PrunePackage(folder.Path(), ExclusionRules());
  EXPECT_EQ(result.Status, PruneStatus::NotAPackage);
}

}  // namespace
