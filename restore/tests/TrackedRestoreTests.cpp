// The tracked launch's restore, in process, on the real registry and the
// real system folder: the machine after Finish is the machine before
// Restore, byte for byte, and the program's changes are in the package.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ContentFileStore.h"
#include "FileSystem.h"
#include "KnownFolders.h"
#include "LauncherTestSupport.h"
#include "ScratchRegKey.h"
#include "SessionFonts.h"
#include "TempFolder.h"
#include "TrackedRestore.h"
#include "UnicodeNames.h"
#include "UnicodeText.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// A package folder whose name has a space, 乗 (GBK 81 5C) and Hangul,
// which no Chinese code page has, and system files with names of this
// test's own in the real system folder.
struct TrackedPackage {
  TempFolder temp{"tracked"};
  std::string folder = temp.Path() + "\\Pkg 乗 한";
  std::string launcherFolder = folder + "\\";
  std::string registryFolder = folder + "\\KelpRegSystem32\\Registry";
  std::string systemPackage = folder + "\\KelpRegSystem32\\System32";
  std::string systemFolder = GetSystemFolder();
  std::string marker;
  std::vector<std::string> systemFiles;

  explicit TrackedPackage(const std::string& hint) {
    static int counter = 0;
    marker = "quillan-" + hint + "-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(counter++);
    CreateDirectoryChain(registryFolder + "\\");
    CreateDirectoryChain(systemPackage + "\\");
  }
  ~TrackedPackage() {
    for (const std::string& path : systemFiles) DeleteFileW(WidePath(path).c_str());
  }
  void WriteContent(const std::vector<ContentReg>& records) const {
    ASSERT_TRUE(WriteWholeFile(registryFolder + "\\KelpReg.fcr", ContentFileImage(records)));
  }
  // A packaged system file; hostCopy, when given, is already on the machine.
  std::string AddSystemFile(const std::string& name, const std::string& packaged,
                            const char* hostCopy = nullptr) {
    const std::string target = systemFolder + "\\" + marker + "-" + name;
    systemFiles.push_back(target);
    EXPECT_TRUE(WriteWholeFile(systemPackage + "\\" + marker + "-" + name, packaged));
    if (hostCopy) {
      EXPECT_TRUE(WriteWholeFile(target, hostCopy));
    }
    return target;
  }
  // The saved content file as stored, placeholders and all. A REG_SZ shows
  // its text and one zero: the restore writes nothing after the text.
  std::vector<std::string> SavedRecords() const {
    ContentRegFile file;
    EXPECT_EQ(LoadContentFile(ContentFilePath(launcherFolder), file).Status, ContentLoadStatus::Loaded);
    std::vector<std::string> lines;
    for (const auto& r : file.Records()) {
      std::string line = (r->Kind == ContentKindKey ? "key " : "value ") + r->SubKey;
      if (r->Kind == ContentKindValue) {
        const std::string data = r->ValueType == REG_SZ ? Sz(TextBeforeFirstZero(r->Data))
                                                        : std::string(r->Data.begin(), r->Data.end());
        line += "|" + r->ValueName + "=" + std::to_string(r->ValueType) + ":" + data;
      }
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  // The records in the form the package's store chooses for them.
  void SaveContent(const std::vector<ContentReg>& records) const {
    ASSERT_TRUE(SaveRecords(registryFolder + "\\KelpReg.fcr", records));
  }
  std::string Log() const { return ReadJournalLog(JournalPlace{folder}); }
};

TrackedRestoreOptions Both() { return TrackedRestoreOptions{true, true}; }

bool CanCreateLastingSubkey(const std::string& path) {
  UniqueRegKey parent, child;
  return RegOpenKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, KEY_ALL_ACCESS, parent.Put()) == ERROR_SUCCESS &&
         RegCreateKeyExW(parent.Get(), L"Lasting", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, child.Put(), nullptr) == ERROR_SUCCESS;
}

}  // namespace

TEST(TrackedRestore, TheMachineIsPutBackAndTheProgramsChangesAreSaved) {
  TrackedPackage package("roundtrip");
  ScratchRegKey scratch("tracked");
  const std::string app = scratch.Path() + "\\App";
  const std::string host = scratch.Path() + "\\Host";
  // The machine already has one of the package's keys, with a value the
  // package overwrites and one of its own.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host, "Shared", "host value"));
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, host, "HostOnly", 7));
  std::string big(4000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, host, "Big", REG_BINARY, big));
  // And one left empty, say by an uninstaller.
  const std::string empty = scratch.Path() + "\\Empty";
  ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, empty));
  package.WriteContent({
      MakeKeyRecord(kRootCurrentUser, app),
      MakeValueRecord(kRootCurrentUser, app, "exe", REG_SZ, Sz("%CIDir%\\bin\\app.exe")),
      MakeValueRecord(kRootCurrentUser, app + "\\Deep\\Er", "n", REG_DWORD, Dword(1)),
      MakeKeyRecord(kRootCurrentUser, host),
      MakeValueRecord(kRootCurrentUser, host, "Shared", REG_SZ, Sz("package value")),
      MakeValueRecord(kRootCurrentUser, host, "Added", REG_DWORD, Dword(5)),
      MakeValueRecord(kRootCurrentUser, host, "Big", REG_BINARY, "small now"),
      MakeValueRecord(kRootCurrentUser, empty, "a", REG_DWORD, Dword(1)),
      MakeValueRecord(kRootCurrentUser, empty, "b", REG_DWORD, Dword(2)),
  });
  const std::string added = package.AddSystemFile("added.dll", "packaged");
  const std::string replaced = package.AddSystemFile("replaced.dll", "packaged", "host copy");
  const std::string before = DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path());

  TrackedRestore restore(package.launcherFolder, Both());
  JournalState state;
  EXPECT_FALSE(restore.FindUnfinished(state));
  restore.Restore();
  EXPECT_TRUE(restore.RestoreComplete());
  EXPECT_TRUE(PathExists(package.folder + "\\Navolet.journal"));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, app, "exe", type, data));
  EXPECT_EQ(data, Sz(package.folder + "\\bin\\app.exe"));
  ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, host, "Shared", type, data));
  EXPECT_EQ(data, Sz("package value"));
  EXPECT_EQ(ReadWholeFile(added), "packaged");
  EXPECT_EQ(ReadWholeFile(replaced), "packaged");
  // Lasting keys: the program may make lasting keys of its own below them.
  EXPECT_TRUE(CanCreateLastingSubkey(app));

  // What the program does while it runs.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, app, "theme", package.folder + "\\skins\\dark"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, app + "\\Recent", "1", "file.txt"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host, "Shared", "changed by the program"));
  UniqueRegKey hostKey;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Wide(host).c_str(), 0, KEY_SET_VALUE, hostKey.Put()), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(hostKey.Get(), L"Added"), ERROR_SUCCESS);
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, empty, "c", 3));

  restore.Finish();
  EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), before);
  EXPECT_FALSE(PathExists(added));
  EXPECT_EQ(ReadWholeFile(replaced), "host copy");
  EXPECT_FALSE(PathExists(package.folder + "\\Navolet.journal"));
  EXPECT_FALSE(PathExists(package.folder + "\\Navolet.backup"));
  EXPECT_FALSE(PathExists(package.folder + "\\Navolet.log")) << package.Log();

  // The created key is saved whole, the host's key only for the package's
  // own values; the program's deletion is kept, the folder is a
  // placeholder again.
  const std::vector<std::string> expected = {
      "key " + app,
      "key " + app + "\\Deep",
      "key " + app + "\\Deep\\Er",
      "key " + app + "\\Lasting",
      "key " + app + "\\Recent",
      "key " + host,
      "value " + app + "\\Deep\\Er|n=4:" + Dword(1),
      "value " + app + "\\Recent|1=1:" + Sz("file.txt"),
      "value " + app + "|exe=1:" + Sz("%CIDir%\\bin\\app.exe"),
      "value " + app + "|theme=1:" + Sz("%CIDir%\\skins\\dark"),
      "value " + empty + "|a=4:" + Dword(1),
      "value " + empty + "|b=4:" + Dword(2),
      "value " + host + "|Big=3:small now",
      "value " + host + "|Shared=1:" + Sz("changed by the program"),
  };
  EXPECT_EQ(package.SavedRecords(), expected);

  // The next launch restores the user's settings, not the captured ones.
  TrackedRestore next(package.launcherFolder, Both());
  next.Restore();
  ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, app, "theme", type, data));
  EXPECT_EQ(data, Sz(package.folder + "\\skins\\dark"));
  next.Finish();
  EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), before);
}

TEST(TrackedRestore, WhatTheRegistryFilesChangeIsPutBackToo) {
  TrackedPackage package("regfiles");
  ScratchRegKey scratch("regfiles");
  const std::string host = scratch.Path() + "\\Host";
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host, "Keep", "host"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host, "Dropped", "host"));
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, host + "\\Gone", "v", 3));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host + "\\Gone\\Sub", "w", "x"));
  const std::string root = "HKEY_CURRENT_USER\\" + scratch.Path();
  ASSERT_TRUE(WriteWholeFile(package.registryFolder + "\\a settings.reg",
                             "REGEDIT4\r\n\r\n[" + root + "\\Host]\r\n\"Keep\"=\"from reg\"\r\n"
                             "\"New\"=hex:01,02\r\n\"Dropped\"=-\r\n\r\n[-" + root + "\\Host\\Gone]\r\n\r\n[" +
                                 root + "\\RegOnly\\Child]\r\n\"x\"=dword:00000001\r\n"));
  // The version 5 format is UTF-16 on disk, and its names may hold any
  // character: each of the table makes a key, sets a value in a key that
  // was there, deletes one and deletes a key of its name.
  std::string unicodeText = "Windows Registry Editor Version 5.00\r\n\r\n[" + root + "\\Host]\r\n\"Wide\"=\"宽\"\r\n";
  for (const UnicodeName& name : UnicodeNames()) {
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host, name.Text + " dropped", name.Text));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host + "\\" + name.Text + " gone", name.Text, name.Text));
    unicodeText += "\r\n[" + root + "\\Host]\r\n\"" + name.Text + "\"=\"" + name.Text + "\"\r\n\"" + name.Text +
                   " dropped\"=-\r\n\r\n[-" + root + "\\Host\\" + name.Text + " gone]\r\n\r\n[" + root +
                   "\\New " + name.Text + "\\" + name.Text + "]\r\n\"" + name.Text + "\"=\"" + name.Text + "\"\r\n";
  }
  const std::vector<unsigned char> units = text::Utf16LeFromUtf8(unicodeText);
  ASSERT_TRUE(WriteWholeFile(package.registryFolder + "\\b wide.reg", "\xFF\xFE" + std::string(units.begin(), units.end())));
  package.WriteContent({});
  const std::string before = DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path());

  TrackedRestore restore(package.launcherFolder, Both());
  restore.Restore();
  EXPECT_TRUE(restore.RestoreComplete());
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, host, "Keep", type, data));
  EXPECT_EQ(data, Sz("from reg"));
  EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, host, "Dropped", type, data));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, host + "\\Gone"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch.Path() + "\\RegOnly\\Child"));
  ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, host, "Wide", type, data));
  EXPECT_EQ(data, Sz("宽"));
  for (const UnicodeName& name : UnicodeNames()) {
    ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, host, name.Text, type, data)) << name.What;
    EXPECT_EQ(data, Sz(name.Text)) << name.What;
    EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, host, name.Text + " dropped", type, data)) << name.What;
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, host + "\\" + name.Text + " gone")) << name.What;
    ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, scratch.Path() + "\\New " + name.Text + "\\" + name.Text, name.Text,
                           type, data))
        << name.What;
    EXPECT_EQ(data, Sz(name.Text)) << name.What;
  }

  restore.Finish();
  EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), before);
  EXPECT_FALSE(PathExists(package.folder + "\\Navolet.log")) << package.Log();
}

// A launch that never reached its Finish: the next one finds the journal,
// saves what the program left when the restore had finished (not when it
// was cut short: a half restore saved back would lose records), cleans up
// and then works normally.
TEST(TrackedRestore, ALaunchThatDidNotFinishIsCleanedUpByTheNext) {
  for (const JournalState cutAt : {JournalState::Restored, JournalState::Planned}) {
    TrackedPackage package("unfinished");
    ScratchRegKey scratch("unfinished");
    const std::string app = scratch.Path() + "\\App";
    package.WriteContent({MakeValueRecord(kRootCurrentUser, app, "v", REG_SZ, Sz("captured"))});
    const std::string added = package.AddSystemFile("added.dll", "packaged");
    const std::string captured = ReadWholeFile(package.registryFolder + "\\KelpReg.fcr");
    const std::string before = DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path());
    {
      TrackedRestore killed(package.launcherFolder, Both());
      killed.Restore();
      ASSERT_TRUE(SetString(HKEY_CURRENT_USER, app, "v", "changed"));
      if (cutAt == JournalState::Planned) {
        JournalPlace place{package.folder};
        RestoreJournal journal;
        ASSERT_EQ(ReadJournal(place, journal), JournalReadStatus::Read);
        journal.State = JournalState::Planned;
        ASSERT_EQ(WriteJournal(place, journal), static_cast<DWORD>(ERROR_SUCCESS));
      }
    }  // no Finish: the launcher was killed

    TrackedRestore next(package.launcherFolder, Both());
    JournalState found = JournalState::Cleaning;
    ASSERT_TRUE(next.FindUnfinished(found));
    EXPECT_EQ(found, cutAt);
    next.FinishUnfinished();
    EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), before);
    EXPECT_FALSE(PathExists(added));
    EXPECT_FALSE(PathExists(package.folder + "\\Navolet.journal"));
    const std::vector<std::string> log = LogLines(package.Log());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "上次启动未正常结束，按记录恢复：" + package.folder + "\\Navolet.journal");
    if (cutAt == JournalState::Restored) {
      EXPECT_EQ(package.SavedRecords(), (std::vector<std::string>{"value " + app + "|v=1:" + Sz("changed")}));
    } else {
      EXPECT_EQ(ReadWholeFile(package.registryFolder + "\\KelpReg.fcr"), captured);
    }

    next.Restore();
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, app));
    next.Finish();
    EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), before);
  }
}

namespace {

// The journal folder of the user's own for a package: removed, with what a
// test left there, when the test ends.
struct PerUserPlace {
  std::string folder;
  explicit PerUserPlace(const std::string& launcherFolder) : folder(PerUserJournalFolder(launcherFolder)) {}
  ~PerUserPlace() { DeleteTree(folder); }
};

}  // namespace

// A package carried on a USB stick from computer A, where its launch was
// cut short, to computer B: B leaves A's journal and old copies exactly as
// they are, keeps its own in the user's folder, and A's next launch still
// puts A back. (One machine plays both: the journal's computer is changed
// to another one's and back.)
TEST(TrackedRestore, AJournalOfAnotherComputerIsLeftWithItsCopiesForThatComputer) {
  TrackedPackage package("foreign");
  ScratchRegKey scratch("foreign");
  const std::string app = scratch.Path() + "\\App";
  package.WriteContent({MakeValueRecord(kRootCurrentUser, app, "v", REG_SZ, Sz("captured"))});
  const std::string replaced = package.AddSystemFile("replaced.dll", "packaged", "host copy");
  const std::string before = DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path());
  const JournalPlace onTheStick{package.folder};
  PerUserPlace perUser(package.launcherFolder);
  {
    TrackedRestore cutShort(package.launcherFolder, Both());
    ASSERT_TRUE(cutShort.Restore());
  }
  RestoreJournal journalOfA;
  ASSERT_EQ(ReadJournal(onTheStick, journalOfA), JournalReadStatus::Read);
  const std::string computerA = journalOfA.Machine;
  journalOfA.Machine = "ELSEWHERE\\someone";
  ASSERT_EQ(WriteJournal(onTheStick, journalOfA), static_cast<DWORD>(ERROR_SUCCESS));
  const std::string journalBytes = ReadWholeFile(onTheStick.JournalPath());
  ASSERT_EQ(ReadWholeFile(onTheStick.BackupFolder() + "\\1"), "host copy");

  {
    TrackedRestore onB(package.launcherFolder, Both());
    JournalState state;
    EXPECT_FALSE(onB.FindUnfinished(state));
    ASSERT_TRUE(onB.Restore());
    EXPECT_EQ(onB.Place().Folder, perUser.folder);
    EXPECT_TRUE(PathExists(perUser.folder + "\\Navolet.journal"));
    onB.Finish();
  }
  EXPECT_EQ(LogLines(ReadJournalLog(JournalPlace{perUser.folder})),
            std::vector<std::string>{"上次启动的记录属于另一台计算机或用户（ELSEWHERE\\someone），未作改动：" +
                                     onTheStick.JournalPath()});
  EXPECT_FALSE(PathExists(perUser.folder + "\\Navolet.journal"));
  EXPECT_EQ(ReadWholeFile(onTheStick.JournalPath()), journalBytes);
  EXPECT_EQ(ReadWholeFile(onTheStick.BackupFolder() + "\\1"), "host copy");
  EXPECT_FALSE(PathExists(package.folder + "\\Navolet.log"));

  journalOfA.Machine = computerA;
  ASSERT_EQ(WriteJournal(onTheStick, journalOfA), static_cast<DWORD>(ERROR_SUCCESS));
  TrackedRestore backOnA(package.launcherFolder, Both());
  JournalState state;
  ASSERT_TRUE(backOnA.FindUnfinished(state));
  backOnA.FinishUnfinished();
  EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), before);
  EXPECT_EQ(ReadWholeFile(replaced), "host copy");
  EXPECT_FALSE(PathExists(onTheStick.JournalPath()));
  EXPECT_FALSE(PathExists(onTheStick.BackupFolder()));
}

// A journal that cannot be read goes aside with its old copies, which may
// be all that is left of what its launch overwrote; one set aside earlier
// is never replaced.
TEST(TrackedRestore, ADamagedJournalIsSetAsideWithItsOldCopies) {
  TrackedPackage package("damaged");
  package.WriteContent({});
  const JournalPlace place{package.folder};
  for (const std::string suffix : {".bad", ".bad2"}) {
    ASSERT_TRUE(WriteWholeFile(place.JournalPath(), "QNJ3 cut short " + suffix));
    CreateDirectoryChain(place.BackupFolder() + "\\");
    ASSERT_TRUE(WriteWholeFile(place.BackupFolder() + "\\1", "the only original " + suffix));

    TrackedRestore restore(package.launcherFolder, Both());
    JournalState state;
    EXPECT_FALSE(restore.FindUnfinished(state));
    EXPECT_EQ(LogLines(package.Log()),
              std::vector<std::string>{"上次启动的记录已损坏，已移到一旁：" + place.JournalPath() + suffix});
    ASSERT_TRUE(restore.Restore());
    restore.Finish();
    EXPECT_FALSE(PathExists(place.JournalPath()));
  }
  for (const std::string suffix : {".bad", ".bad2"}) {
    EXPECT_EQ(ReadWholeFile(place.JournalPath() + suffix), "QNJ3 cut short " + suffix);
    EXPECT_EQ(ReadWholeFile(place.BackupFolder() + suffix + "\\1"), "the only original " + suffix);
  }
}

// A tracked launch that cannot write its journal changes nothing: no key,
// value, file or folder, and no old copy is left behind. Either the journal
// cannot be written where it was to go (a folder stands where the write
// puts its temporary file), or no place takes one (the package folder holds
// another computer's journal, and a file stands where the user's folder
// would be made).
TEST(TrackedRestore, WithoutItsJournalALaunchChangesNothing) {
  for (const bool noPlace : {false, true}) {
    TrackedPackage package("nojournal");
    ScratchRegKey scratch("nojournal");
    const std::string app = scratch.Path() + "\\App";
    const std::string host = scratch.Path() + "\\Host";
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host, "Shared", "host value"));
    package.WriteContent({MakeValueRecord(kRootCurrentUser, app, "v", REG_SZ, Sz("captured")),
                          MakeValueRecord(kRootCurrentUser, host, "Shared", REG_SZ, Sz("package value"))});
    const std::string added = package.AddSystemFile("added.dll", "packaged");
    const std::string replaced = package.AddSystemFile("replaced.dll", "packaged", "host copy");
    TempFolder appData("nojournal-known");
    CreateDirectoryChain(package.folder + "\\KelpRegSystem32\\AppData\\Tool\\");
    ASSERT_TRUE(WriteWholeFile(package.folder + "\\KelpRegSystem32\\AppData\\Tool\\a.ini", "a"));
    TrackedRestoreOptions options = Both();
    options.KnownFolderPaths = [&](const std::string& token) {
      return token == "AppData" ? appData.Path() : std::string();
    };
    PerUserPlace perUser(package.launcherFolder);
    std::string blocked = package.folder + "\\Navolet.journal";
    if (noPlace) {
      RestoreJournal foreign;
      foreign.Machine = "ELSEWHERE\\someone";
      ASSERT_EQ(WriteJournal(JournalPlace{package.folder}, foreign), static_cast<DWORD>(ERROR_SUCCESS));
      CreateDirectoryChain(perUser.folder);
      ASSERT_TRUE(WriteWholeFile(perUser.folder, "in the way"));
      blocked = perUser.folder + "\\Navolet.journal";
    } else {
      CreateDirectoryChain(package.folder + "\\Navolet.journal.tmp\\");
    }
    const std::string before = DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path());

    TrackedRestore restore(package.launcherFolder, options);
    JournalState state;
    EXPECT_FALSE(restore.FindUnfinished(state));
    EXPECT_FALSE(restore.Restore());
    EXPECT_EQ(restore.Refusal(), "无法写入记录：" + blocked + (noPlace ? "（错误 3）" : "（错误 5）"));
    EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), before);
    EXPECT_FALSE(PathExists(added));
    EXPECT_EQ(ReadWholeFile(replaced), "host copy");
    EXPECT_FALSE(PathExists(appData.Path() + "\\Tool"));
    EXPECT_FALSE(PathExists(package.folder + "\\Navolet.backup"));
    if (!noPlace) {
      EXPECT_EQ(LogLines(package.Log()).back(), restore.Refusal());
    }
    DeleteFileW(Wide(perUser.folder).c_str());
  }
}

namespace {

// A key whose DACL lets everyone read it and nobody write it (the
// HKEY_LOCAL_MACHINE of a user without administrator rights), or lets
// nobody do anything. The owner can always give the rights back.
class GuardedKey {
 public:
  GuardedKey(const std::string& path, bool readable) : path_(path) {
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, WRITE_DAC, key.Put()) != ERROR_SUCCESS) return;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    std::vector<unsigned char> aclBytes(256);
    auto* acl = reinterpret_cast<ACL*>(aclBytes.data());
    InitializeAcl(acl, static_cast<DWORD>(aclBytes.size()), ACL_REVISION);
    if (readable) AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ, everyone);
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    guarded_ = RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
    FreeSid(everyone);
  }
  ~GuardedKey() {
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(path_).c_str(), 0, WRITE_DAC, key.Put()) != ERROR_SUCCESS) return;
    SECURITY_DESCRIPTOR open;
    InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
    RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &open);
  }
  bool Guarded() const { return guarded_; }

 private:
  std::string path_;
  bool guarded_ = false;
};

// The system's list of files to delete or replace at the next restart.
struct PendingRenames {
  static constexpr const char* kKey = "System\\CurrentControlSet\\Control\\Session Manager";
  DWORD type = 0;
  std::string saved;
  bool had = QueryRawValue(HKEY_LOCAL_MACHINE, kKey, "PendingFileRenameOperations", type, saved);
  ~PendingRenames() {
    if (had) {
      SetRawValue(HKEY_LOCAL_MACHINE, kKey, "PendingFileRenameOperations", type, saved);
      return;
    }
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(kKey).c_str(), 0, KEY_SET_VALUE, key.Put()) == ERROR_SUCCESS) {
      RegDeleteValueW(key.Get(), L"PendingFileRenameOperations");
    }
  }
  // The list in UTF-8, zeros in their places.
  std::string Now() const {
    DWORD t = 0;
    std::string data;
    QueryValue(HKEY_LOCAL_MACHINE, kKey, "PendingFileRenameOperations", t, data);
    return data;
  }
};

}  // namespace

// Without the rights to write a key the per-user part still works, and
// what could not be written, or not be noted first, is in the log; a
// system file still in use at the end is removed at the next restart, and
// so is a folder the restore created for a known folder's file in use
// (after the file: the system works through the list in order).
TEST(TrackedRestore, WhatCannotBeWrittenIsLoggedAndTheRestStillWorks) {
  TrackedPackage package("rights");
  ScratchRegKey scratch("rights");
  const std::string readOnly = scratch.Path() + "\\ReadOnly";
  const std::string locked = scratch.Path() + "\\Locked";
  const std::string app = scratch.Path() + "\\App";
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, readOnly, "v", 1));
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, locked, "v", 1));
  package.WriteContent({
      MakeValueRecord(kRootCurrentUser, readOnly, "v", REG_DWORD, Dword(2)),
      MakeValueRecord(kRootCurrentUser, locked, "v", REG_DWORD, Dword(2)),
      MakeValueRecord(kRootCurrentUser, app, "ok", REG_DWORD, Dword(3)),
  });
  const std::string inUse = package.AddSystemFile("in use.dll", "packaged");
  const std::string replacedInUse = package.AddSystemFile("replaced in use.dll", "packaged", "host copy");
  package.systemFiles.push_back(replacedInUse + ".navolet");
  TempFolder programData("rights-known");
  const std::string createdFolder = programData.Path() + "\\Tool";
  const std::string knownInUse = createdFolder + "\\in use.dat";
  CreateDirectoryChain(package.folder + "\\KelpRegSystem32\\ProgramData\\Tool\\");
  ASSERT_TRUE(
      WriteWholeFile(package.folder + "\\KelpRegSystem32\\ProgramData\\Tool\\in use.dat", "packaged"));
  TrackedRestoreOptions options = Both();
  options.KnownFolderPaths = [&](const std::string& token) {
    return token == "ProgramData" ? programData.Path() : std::string();
  };
  PendingRenames pending;
  std::string before;
  {
    GuardedKey readOnlyGuard(readOnly, true);
    GuardedKey lockedGuard(locked, false);
    ASSERT_TRUE(readOnlyGuard.Guarded() && lockedGuard.Guarded());
    before = DescribeKeyTree(HKEY_CURRENT_USER, readOnly);

    TrackedRestore restore(package.launcherFolder, options);
    restore.Restore();
    EXPECT_FALSE(restore.RestoreComplete());
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, app));
    const std::vector<std::string> restoreLog = {
        "无法备份，未写入：HKEY_CURRENT_USER\\" + locked + "\\v",
        "未能写入：HKEY_CURRENT_USER\\" + readOnly + "\\v（错误 5）",
    };
    EXPECT_EQ(LogLines(package.Log()), restoreLog);

    UniqueFile held(CreateFileW(Wide(inUse).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    UniqueFile heldReplaced(
        CreateFileW(Wide(replacedInUse).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // Readable, so its settings are saved, but not deletable.
    UniqueFile heldKnown(
        CreateFileW(Wide(knownInUse).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.Valid() && heldReplaced.Valid() && heldKnown.Valid());
    restore.Finish();
    std::vector<std::string> finishLog = restoreLog;
    finishLog.push_back("文件正在使用，重启后删除：" + inUse);
    finishLog.push_back("文件正在使用，重启后恢复：" + replacedInUse);
    finishLog.push_back("文件正在使用，重启后删除：" + knownInUse);
    finishLog.push_back("文件夹正在使用，重启后删除：" + createdFolder);
    EXPECT_EQ(LogLines(package.Log()), finishLog);
    EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, readOnly), before);
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, app));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, locked, "v", type, data));
  EXPECT_EQ(data, Dword(1));
  // Deleted, and replaced by the old copy waiting beside it, at restart.
  const std::string renames = pending.Now();
  EXPECT_NE(renames.find(package.marker + "-in use.dll"), std::string::npos);
  EXPECT_NE(renames.find(package.marker + "-replaced in use.dll.navolet"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(replacedInUse + ".navolet"), "host copy");
  const std::size_t fileEntry = renames.find(knownInUse + std::string(1, '\0'));
  const std::size_t folderEntry = renames.find(createdFolder + std::string(1, '\0'));
  ASSERT_NE(fileEntry, std::string::npos);
  ASSERT_NE(folderEntry, std::string::npos);
  EXPECT_LT(fileEntry, folderEntry);
  // The records that were never written stay in the package as captured.
  EXPECT_EQ(package.SavedRecords(),
            (std::vector<std::string>{"value " + app + "|ok=4:" + Dword(3),
                                      "value " + locked + "|v=4:" + Dword(2),
                                      "value " + readOnly + "|v=4:" + Dword(2)}));
}

// A clean-up that cannot put everything back (a key it may not write, a
// file whose folder someone replaced) keeps those entries and their old
// copies in the journal, and the log names them. The next launch tries
// again; when that fails too, its own journal carries them on, and its
// clean-up undoes its own restore first and then puts back what was there
// before either launch.
TEST(TrackedRestore, WhatTheCleanUpCannotPutBackStaysInTheJournalUntilALaterLaunchCan) {
  TrackedPackage package("leftover");
  ScratchRegKey scratch("leftover");
  const std::string app = scratch.Path() + "\\App";
  const std::string host = scratch.Path() + "\\Host";
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host, "Shared", "host value"));
  package.WriteContent({MakeValueRecord(kRootCurrentUser, app, "v", REG_SZ, Sz("captured")),
                        MakeValueRecord(kRootCurrentUser, host, "Shared", REG_SZ, Sz("package value"))});
  TempFolder appData("leftover-known");
  const std::string vendor = appData.Path() + "\\Vendor";
  const std::string settings = vendor + "\\settings.ini";
  CreateDirectoryChain(settings);
  ASSERT_TRUE(WriteWholeFile(settings, "host settings"));
  CreateDirectoryChain(package.folder + "\\KelpRegSystem32\\AppData\\Vendor\\");
  ASSERT_TRUE(WriteWholeFile(package.folder + "\\KelpRegSystem32\\AppData\\Vendor\\settings.ini", "captured"));
  TrackedRestoreOptions options = Both();
  options.KnownFolderPaths = [&](const std::string& token) {
    return token == "AppData" ? appData.Path() : std::string();
  };
  const std::string before = DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path());
  const JournalPlace place{package.folder};
  // While the program runs, the key becomes read-only and a file takes the
  // place of the settings' folder.
  auto blockCleanUp = [&] {
    ASSERT_TRUE(DeleteTree(vendor));
    ASSERT_TRUE(WriteWholeFile(vendor, "a file where the folder was"));
  };
  auto unblock = [&] {
    ASSERT_TRUE(DeleteFileW(Wide(vendor).c_str()));
    ASSERT_TRUE(CreateDirectoryW(Wide(vendor).c_str(), nullptr));
  };
  {
    TrackedRestore first(package.launcherFolder, options);
    ASSERT_TRUE(first.Restore());
    blockCleanUp();
    auto guard = std::make_unique<GuardedKey>(host, true);
    ASSERT_TRUE(guard->Guarded());
    first.Finish();
    const std::vector<std::string> log = LogLines(package.Log());
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{
                  "未能恢复：HKEY_CURRENT_USER\\" + host + "\\Shared（错误 5）",
                  "未能恢复：" + settings + "（错误 3）",
                  "未能恢复的项目仍在记录中，下次启动时重试：" + place.JournalPath(),
              }));
    RestoreJournal left;
    ASSERT_EQ(ReadJournal(place, left), JournalReadStatus::Read);
    EXPECT_EQ(left.State, JournalState::Cleaning);
    EXPECT_TRUE(left.CreatedKeys.empty());
    ASSERT_EQ(left.Values.size(), 1u);
    EXPECT_EQ(left.Values[0].ValueName, "Shared");
    const std::string hostValue = Sz("host value");
    EXPECT_EQ(left.Values[0].Data, std::vector<unsigned char>(hostValue.begin(), hostValue.end()));
    ASSERT_EQ(left.Files.size(), 1u);
    EXPECT_EQ(left.Files[0].Target, settings);
    EXPECT_EQ(ReadWholeFile(place.BackupFolder() + "\\" + left.Files[0].Backup), "host settings");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, app));

    // The next launch: its retry fails again, its restore goes ahead, and
    // while its program runs the obstacles go.
    TrackedRestore second(package.launcherFolder, options);
    JournalState state;
    ASSERT_TRUE(second.FindUnfinished(state));
    EXPECT_EQ(state, JournalState::Cleaning);
    second.FinishUnfinished();
    EXPECT_TRUE(PathExists(place.JournalPath()));
    ASSERT_TRUE(second.Restore());
    guard.reset();
    unblock();
    second.Finish();
  }
  EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), before);
  EXPECT_EQ(ReadWholeFile(settings), "host settings");
  EXPECT_FALSE(PathExists(place.JournalPath()));
  EXPECT_FALSE(PathExists(place.BackupFolder()));
}

// A system file whose folder the machine lacks (a 32-bit package's
// SysWOW64\drivers\x.sys on a machine without that folder) gets it. The
// journal holds the folder as made before anything goes into it, and the
// clean-up takes it away with whatever the program put there, none of
// which goes into the package: system files are not saved.
TEST(TrackedRestore, ASystemFileGetsTheFoldersItLacksAndTheCleanUpTakesThemAway) {
  TrackedPackage package("sysfolder");
  package.WriteContent({});
  const std::string folderName = package.marker + "-drivers";
  CreateDirectoryChain(package.systemPackage + "\\" + folderName + "\\sub\\");
  ASSERT_TRUE(WriteWholeFile(package.systemPackage + "\\" + folderName + "\\sub\\x.sys", "driver"));
  const std::string created = package.systemFolder + "\\" + folderName;
  struct Leftover {
    std::string path;
    ~Leftover() { DeleteTree(path); }
  } leftover{created};

  TrackedRestore restore(package.launcherFolder, Both());
  ASSERT_TRUE(restore.Restore());
  EXPECT_EQ(ReadWholeFile(created + "\\sub\\x.sys"), "driver");
  RestoreJournal journal;
  ASSERT_EQ(ReadJournal(JournalPlace{package.folder}, journal), JournalReadStatus::Read);
  ASSERT_EQ(journal.CreatedFolders.size(), 1u);
  EXPECT_EQ(journal.CreatedFolders[0].Target, created);
  EXPECT_TRUE(journal.CreatedFolders[0].Created);
  EXPECT_EQ(journal.CreatedFolders[0].Package, "");

  ASSERT_TRUE(WriteWholeFile(created + "\\made by the program.dat", "program"));
  restore.Finish();
  EXPECT_FALSE(PathExists(created));
  EXPECT_FALSE(PathExists(package.folder + "\\made by the program.dat"));
  EXPECT_FALSE(PathExists(package.folder + "\\Navolet.log")) << package.Log();
}

// Every name of the table as a key name, a value name, string data of each
// type, a file name and a folder name, in a created key and in one the
// machine had, in a folder the launch makes and in one it had: the
// registry and the files hold exactly the package's text, the program's
// changes come back into the package exactly, and the clean-up leaves the
// machine as it was.
TEST(TrackedRestore, UnicodeNamesTravelThroughTheRestoreTheSaveAndTheCleanUp) {
  TrackedPackage package("unicode");
  ScratchRegKey scratch("unicode");
  TempFolder appData("unicode-known");
  const std::string app = scratch.Path() + "\\App";
  const std::string host = scratch.Path() + "\\Host";
  std::vector<ContentReg> records = {MakeKeyRecord(kRootCurrentUser, app),
                                     MakeValueRecord(kRootCurrentUser, app, "", REG_SZ, Sz("")),
                                     MakeValueRecord(kRootCurrentUser, app, "no data", REG_SZ, "")};
  CreateDirectoryChain(appData.Path() + "\\Shared\\");
  for (const UnicodeName& name : UnicodeNames()) {
    const std::string key = app + "\\" + name.Text;
    records.push_back(MakeKeyRecord(kRootCurrentUser, key));
    records.push_back(MakeValueRecord(kRootCurrentUser, key, name.Text, REG_SZ, Sz(name.Text)));
    records.push_back(MakeValueRecord(kRootCurrentUser, key, "expand", REG_EXPAND_SZ, Sz("%CIDir%\\" + name.Text)));
    records.push_back(MakeValueRecord(kRootCurrentUser, key, "multi", REG_MULTI_SZ,
                                      Sz(name.Text) + Sz("") + Sz(name.Text) + Sz("")));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host + "\\" + name.Text, name.Text, "host " + name.Text));
    records.push_back(MakeValueRecord(kRootCurrentUser, host + "\\" + name.Text, name.Text, REG_SZ,
                                      Sz("package " + name.Text)));
    records.push_back(MakeValueRecord(kRootCurrentUser, host + "\\" + name.Text, "added " + name.Text,
                                      REG_MULTI_SZ, Sz(name.Text) + Sz("")));
    const std::string packaged = package.folder + "\\KelpRegSystem32\\AppData\\";
    CreateDirectoryChain(packaged + name.Text + "\\" + name.Text + "\\");
    ASSERT_TRUE(WriteWholeFile(packaged + name.Text + "\\" + name.Text + "\\" + name.Text + ".ini", name.What));
    CreateDirectoryChain(packaged + "Shared\\");
    ASSERT_TRUE(WriteWholeFile(packaged + "Shared\\" + name.Text + ".txt", "package " + name.Text));
    ASSERT_TRUE(WriteWholeFile(appData.Path() + "\\Shared\\" + name.Text + ".txt", "host " + name.Text));
  }
  package.SaveContent(records);
  TrackedRestoreOptions options = Both();
  options.KnownFolderPaths = [&](const std::string& token) {
    return token == "AppData" ? appData.Path() : std::string();
  };
  const std::string registryBefore = DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path());
  const std::vector<std::string> filesBefore = DescribeFolderTree(appData.Path());

  TrackedRestore restore(package.launcherFolder, options);
  ASSERT_TRUE(restore.Restore());
  EXPECT_TRUE(restore.RestoreComplete());
  DWORD type = 0;
  std::string data;
  for (const UnicodeName& name : UnicodeNames()) {
    const std::string key = app + "\\" + name.Text;
    ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, key, name.Text, type, data)) << name.What;
    EXPECT_EQ(data, Sz(name.Text)) << name.What;
    ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, key, "expand", type, data)) << name.What;
    EXPECT_EQ(data, Sz(package.folder + "\\" + name.Text)) << name.What;
    ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, key, "multi", type, data)) << name.What;
    EXPECT_EQ(data, Sz(name.Text) + Sz("") + Sz(name.Text) + Sz("")) << name.What;
    ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, host + "\\" + name.Text, name.Text, type, data)) << name.What;
    EXPECT_EQ(data, Sz("package " + name.Text)) << name.What;
    EXPECT_EQ(ReadWholeFile(appData.Path() + "\\" + name.Text + "\\" + name.Text + "\\" + name.Text + ".ini"),
              name.What);
    EXPECT_EQ(ReadWholeFile(appData.Path() + "\\Shared\\" + name.Text + ".txt"), "package " + name.Text);
  }

  // What the program does while it runs.
  for (const UnicodeName& name : UnicodeNames()) {
    const std::string key = app + "\\" + name.Text;
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, key, name.Text, "changed " + name.Text));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, key + "\\" + name.Text, "new " + name.Text, name.Text));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host + "\\" + name.Text, name.Text, "changed " + name.Text));
    ASSERT_TRUE(
        WriteWholeFile(appData.Path() + "\\" + name.Text + "\\" + name.Text + "\\new " + name.Text + ".dat", "new"));
    ASSERT_TRUE(WriteWholeFile(appData.Path() + "\\Shared\\" + name.Text + ".txt", "changed " + name.Text));
  }

  restore.Finish();
  EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), registryBefore);
  EXPECT_EQ(DescribeFolderTree(appData.Path()), filesBefore);
  EXPECT_FALSE(PathExists(package.folder + "\\Navolet.journal"));
  EXPECT_FALSE(PathExists(package.folder + "\\Navolet.log")) << package.Log();

  std::vector<std::string> expected = {"key " + app, "value " + app + "|=1:" + Sz(""),
                                       "value " + app + "|no data=1:" + Sz("")};
  std::vector<std::string> expectedFiles;
  for (const UnicodeName& name : UnicodeNames()) {
    const std::string key = app + "\\" + name.Text;
    expected.push_back("key " + key);
    expected.push_back("key " + key + "\\" + name.Text);
    expected.push_back("value " + key + "\\" + name.Text + "|new " + name.Text + "=1:" + Sz(name.Text));
    expected.push_back("value " + key + "|" + name.Text + "=1:" + Sz("changed " + name.Text));
    expected.push_back("value " + key + "|expand=2:" + Sz("%CIDir%\\" + name.Text));
    expected.push_back("value " + key + "|multi=7:" + Sz(name.Text) + Sz("") + Sz(name.Text) + Sz(""));
    expected.push_back("value " + host + "\\" + name.Text + "|" + name.Text + "=1:" + Sz("changed " + name.Text));
    expected.push_back("value " + host + "\\" + name.Text + "|added " + name.Text + "=7:" + Sz(name.Text) + Sz(""));
    expectedFiles.push_back(name.Text + "\\");
    expectedFiles.push_back(name.Text + "\\" + name.Text + "\\");
    expectedFiles.push_back(name.Text + "\\" + name.Text + "\\" + name.Text + ".ini=" + name.What);
    expectedFiles.push_back(name.Text + "\\" + name.Text + "\\new " + name.Text + ".dat=new");
    expectedFiles.push_back("Shared\\" + name.Text + ".txt=changed " + name.Text);
  }
  expectedFiles.push_back("Shared\\");
  std::sort(expected.begin(), expected.end());
  std::sort(expectedFiles.begin(), expectedFiles.end());
  EXPECT_EQ(package.SavedRecords(), expected);
  EXPECT_EQ(DescribeFolderTree(package.folder + "\\KelpRegSystem32\\AppData"), expectedFiles);

  // The next launch restores the program's text, and puts the machine back.
  TrackedRestore next(package.launcherFolder, options);
  ASSERT_TRUE(next.Restore());
  for (const UnicodeName& name : UnicodeNames()) {
    ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, app + "\\" + name.Text, name.Text, type, data)) << name.What;
    EXPECT_EQ(data, Sz("changed " + name.Text)) << name.What;
  }
  next.Finish();
  EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), registryBefore);
  EXPECT_EQ(DescribeFolderTree(appData.Path()), filesBefore);
}

namespace {

// A journal in the third format, as the earlier launchers wrote it: this
// layout without the fonts, texts in the system code page.
std::vector<unsigned char> ThirdFormatJournal(const RestoreJournal& codePageTexts) {
  std::vector<unsigned char> bytes = SerializeJournal(codePageTexts);
  // The third layout ends before the fonts' count (no fonts here).
  bytes.erase(bytes.end() - 8, bytes.end() - 4);
  bytes[3] = '3';
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<unsigned char>(hash >> (8 * i));
  return bytes;
}

std::string InCodePage(const std::string& utf8) {
  std::string bytes;
  EXPECT_TRUE(SystemCodePage().FromUtf8(utf8, bytes)) << utf8;
  return bytes;
}

}  // namespace

// An earlier launcher, killed while its program ran, left its journal in
// the code page (GBK names, with 運's trail byte 0x5C): this launcher reads
// it and puts the machine back, keys, values and files alike.
TEST(TrackedRestore, AnEarlierLaunchersCodePageJournalIsStillPutBack) {
  TrackedPackage package("earlier");
  ScratchRegKey scratch("earlier");
  TempFolder files("earlier-files");
  package.WriteContent({});
  const std::string host = scratch.Path() + "\\運 表";
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host, "表", "旧值 運"));
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, host, "列表", REG_MULTI_SZ, Sz("運") + Sz("表") + Sz("")));
  ASSERT_TRUE(WriteWholeFile(files.Path() + "\\運.dll", "the machine's"));
  const std::string registryBefore = DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path());
  const std::vector<std::string> filesBefore = DescribeFolderTree(files.Path());

  // What that launch had done.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, scratch.Path() + "\\新 運", "表", "程序"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host, "表", "新值"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host, "列表", "新值"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, host, "添加", "新值"));
  const JournalPlace place{package.folder};
  CreateDirectoryChain(place.BackupFolder() + "\\");
  ASSERT_TRUE(WriteWholeFile(place.BackupFolder() + "\\1", "the machine's"));
  ASSERT_TRUE(WriteWholeFile(files.Path() + "\\運.dll", "packaged"));
  ASSERT_TRUE(WriteWholeFile(files.Path() + "\\添加.dll", "packaged"));

  RestoreJournal journal;
  journal.State = JournalState::Restored;
  journal.PackageFolder = "D:\\绿色软件\\運";  // the folder it was launched from then
  journal.Machine = InCodePage(CurrentMachineName());
  journal.CreatedKeys = {{kRootCurrentUser, InCodePage(scratch.Path() + "\\新 運")}};
  JournalValue changed;
  changed.RootKey = kRootCurrentUser;
  changed.SubKey = InCodePage(host);
  changed.ValueName = InCodePage("表");
  changed.Existed = true;
  changed.ValueType = REG_SZ;
  const std::string oldText = InCodePage("旧值 運") + std::string(1, '\0');
  changed.Data.assign(oldText.begin(), oldText.end());
  JournalValue list = changed;
  list.ValueName = InCodePage("列表");
  list.ValueType = REG_MULTI_SZ;
  const std::string oldList = Sz(InCodePage("運")) + Sz(InCodePage("表")) + Sz("");
  list.Data.assign(oldList.begin(), oldList.end());
  JournalValue added;
  added.RootKey = kRootCurrentUser;
  added.SubKey = InCodePage(host);
  added.ValueName = InCodePage("添加");
  journal.Values = {changed, list, added};
  journal.Files = {{InCodePage(files.Path() + "\\運.dll"), "1", ""},
                   {InCodePage(files.Path() + "\\添加.dll"), "", ""}};
  journal.PackageFolder = InCodePage(journal.PackageFolder);
  const std::vector<unsigned char> bytes = ThirdFormatJournal(journal);
  ASSERT_TRUE(WriteWholeFile(place.JournalPath(), std::string(bytes.begin(), bytes.end())));

  TrackedRestoreOptions options = Both();
  options.SaveSettings = false;
  TrackedRestore next(package.launcherFolder, options);
  JournalState state = JournalState::Planned;
  ASSERT_TRUE(next.FindUnfinished(state));
  EXPECT_EQ(state, JournalState::Restored);
  next.FinishUnfinished();
  EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), registryBefore);
  EXPECT_EQ(DescribeFolderTree(files.Path()), filesBefore);
  EXPECT_FALSE(PathExists(place.JournalPath()));
  EXPECT_FALSE(PathExists(place.BackupFolder()));
  EXPECT_EQ(LogLines(package.Log()),
            std::vector<std::string>{"上次启动未正常结束，按记录恢复：" + place.JournalPath()});
}

// A package folder and a known folder deeper than the classic path limit:
// the journal, the old copies and the folders the launch makes live there,
// and a launch cut short is put back by the next from its journal.
TEST(TrackedRestore, PathsBeyondTheClassicLimitAreNotedAndPutBack) {
  TempFolder temp("longtracked");
  ScratchRegKey scratch("longtracked");
  const std::string folder = temp.Path() + "\\" + std::string(150, 'p') + "\\Pkg 한";
  const std::string appData = temp.Path() + "\\" + std::string(150, 'a') + "\\AppData";
  const std::string deep = "\\" + std::string(60, 'v') + "\\" + std::string(60, 'w');
  CreateDirectoryChain(folder + "\\KelpRegSystem32\\Registry\\");
  CreateDirectoryChain(appData + "\\Shared\\");
  ASSERT_TRUE(SaveRecords(folder + "\\KelpRegSystem32\\Registry\\KelpReg.fcr",
                          {MakeValueRecord(kRootCurrentUser, scratch.Path() + "\\App", "exe", REG_SZ,
                                           Sz("%CIDir%\\app.exe"))}));
  CreateDirectoryChain(folder + "\\KelpRegSystem32\\AppData" + deep + "\\");
  ASSERT_TRUE(WriteWholeFile(folder + "\\KelpRegSystem32\\AppData" + deep + "\\한.ini", "packaged"));
  CreateDirectoryChain(folder + "\\KelpRegSystem32\\AppData\\Shared\\");
  ASSERT_TRUE(WriteWholeFile(folder + "\\KelpRegSystem32\\AppData\\Shared\\운.ini", "packaged"));
  ASSERT_TRUE(WriteWholeFile(appData + "\\Shared\\운.ini", "the machine's"));
  ASSERT_GT((appData + deep + "\\한.ini").size(), static_cast<std::size_t>(MAX_PATH));
  const std::string registryBefore = DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path());
  const std::vector<std::string> filesBefore = DescribeFolderTree(appData);
  TrackedRestoreOptions options = Both();
  options.KnownFolderPaths = [&](const std::string& token) {
    return token == "AppData" ? appData : std::string();
  };
  {
    TrackedRestore killed(folder + "\\", options);
    ASSERT_TRUE(killed.Restore());
    EXPECT_TRUE(killed.RestoreComplete());
    EXPECT_EQ(ReadWholeFile(appData + deep + "\\한.ini"), "packaged");
    EXPECT_EQ(ReadWholeFile(appData + "\\Shared\\운.ini"), "packaged");
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, scratch.Path() + "\\App", "exe", type, data));
    EXPECT_EQ(data, Sz(folder + "\\app.exe"));
    ASSERT_TRUE(WriteWholeFile(appData + deep + "\\made by the program.dat", "program"));
  }  // no Finish: the launcher was killed
  EXPECT_TRUE(PathExists(folder + "\\Navolet.journal"));

  TrackedRestore next(folder + "\\", options);
  JournalState state = JournalState::Planned;
  ASSERT_TRUE(next.FindUnfinished(state));
  next.FinishUnfinished();
  EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, scratch.Path()), registryBefore);
  EXPECT_EQ(DescribeFolderTree(appData), filesBefore);
  EXPECT_FALSE(PathExists(folder + "\\Navolet.journal"));
  EXPECT_FALSE(PathExists(folder + "\\Navolet.backup"));
  // Its settings were saved: the program's file joined the package.
  EXPECT_EQ(ReadWholeFile(folder + "\\KelpRegSystem32\\AppData" + deep + "\\made by the program.dat"), "program");
}

// Navolet.log is in the system code page, as it always was, while every
// line fits there; a line that does not turns it into UTF-16 with a
// byte-order mark, the earlier lines kept.
TEST(JournalLog, IsInTheCodePageWhileItFitsAndInUtf16Otherwise) {
  TempFolder folder("journallog");
  const JournalPlace place{folder.Path()};
  ASSERT_EQ(WriteJournalLog(place, {"未能写入：HKEY_CURRENT_USER\\Software\\運（错误 5）"}),
            static_cast<DWORD>(ERROR_SUCCESS));
  const std::string codePage = ReadWholeFile(place.LogPath());
  const std::string text = SystemCodePage().ToUtf8(codePage);
  EXPECT_EQ(text.substr(text.find("\r\n") + 2), "未能写入：HKEY_CURRENT_USER\\Software\\運（错误 5）\r\n");

  ASSERT_EQ(WriteJournalLog(place, {"未能恢复：C:\\한국어\\😀.ini"}, true), static_cast<DWORD>(ERROR_SUCCESS));
  const std::string unicode = ReadWholeFile(place.LogPath());
  ASSERT_EQ(unicode.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(text::Utf8FromUtf16Le(reinterpret_cast<const unsigned char*>(unicode.data()) + 2, unicode.size() - 2),
            text + "未能恢复：C:\\한국어\\😀.ini\r\n");
  EXPECT_EQ(LogLines(ReadJournalLog(place)),
            (std::vector<std::string>{"未能写入：HKEY_CURRENT_USER\\Software\\運（错误 5）",
                                      "未能恢复：C:\\한국어\\😀.ini"}));

  ASSERT_EQ(WriteJournalLog(place, {}), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(PathExists(place.LogPath()));
}

namespace {

constexpr char kTestFontFamily[] = "Quillan Test Sans";

int CALLBACK CountFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return 1;
}

// Whether this process's GDI lists the family: the session's font table,
// which is all Wine can show (it has no second logon session).
bool FamilyIsListed(const std::string& family) {
  HDC screen = GetDC(nullptr);
  LOGFONTW font = {};
  font.lfCharSet = DEFAULT_CHARSET;
  const std::wstring name = Wide(family);
  name.copy(font.lfFaceName, LF_FACESIZE - 1);
  int count = 0;
  EnumFontFamiliesExW(screen, &font, CountFace, reinterpret_cast<LPARAM>(&count), 0);
  ReleaseDC(nullptr, screen);
  return count > 0;
}

// The names in the machine's Fonts folder and the fonts' registration
// values (per machine, both views, and per user): what a launch must
// leave alone.
std::vector<std::string> HostFontState() {
  std::vector<std::string> state;
  const std::string fonts = KnownFolderPath(kFontsToken);
  WIN32_FIND_DATAW found;
  UniqueFind find(FindFirstFileW(WidePath(fonts + "\\*").c_str(), &found));
  while (find.Valid()) {
    state.push_back(Utf8(found.cFileName));
    if (!FindNextFileW(find.Get(), &found)) break;
  }
  std::sort(state.begin(), state.end());
  const std::string key = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  state.push_back(DescribeKeyTree(HKEY_LOCAL_MACHINE, key));
  state.push_back(DescribeKeyTree(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"));
  state.push_back(DescribeKeyTree(HKEY_CURRENT_USER, key));
  return state;
}

// A package with the test font, a damaged font and a file that is no font
// in its Fonts folder. Whatever a test leaves loaded is unloaded with it.
struct FontPackage {
  TrackedPackage package{"fonts"};
  std::string fonts = package.folder + "\\KelpRegSystem32\\Fonts";
  std::string font = fonts + "\\Quillan Test 한.ttf";
  std::string damaged = fonts + "\\cut short.ttf";

  FontPackage() {
    package.WriteContent({});
    CreateDirectoryChain(fonts + "\\");
    const std::string fixture = ReadWholeFile(WindowsPathOfLinuxPath(QUILLAN_TEST_FONT));
    EXPECT_FALSE(fixture.empty());
    EXPECT_TRUE(WriteWholeFile(font, fixture));
    // Cut short, as a broken copy would be. (A header that claims more
    // tables than the file holds makes Wine's font loader fault and then
    // hang this process: not a case these tests can show.)
    EXPECT_TRUE(WriteWholeFile(damaged, fixture.substr(0, 300)));
    EXPECT_TRUE(WriteWholeFile(fonts + "\\readme.txt", "not a font either"));
  }
  ~FontPackage() {
    while (RemoveSessionFont(font)) {
    }
  }
  RestoreJournal Journal() const {
    RestoreJournal journal;
    EXPECT_EQ(ReadJournal(JournalPlace{package.folder}, journal), JournalReadStatus::Read);
    return journal;
  }
};

}  // namespace

// The package's fonts are usable while the program runs, from the package's
// own files: noted first, never copied or registered, gone after the run.
// A font that does not load is a line of the log, and the launch goes on.
TEST(TrackedRestore, ThePackagesFontsAreLoadedForTheRunFromThePackageAndUnloadedAfter) {
  ASSERT_FALSE(FamilyIsListed(kTestFontFamily)) << "a font of this name is already loaded";
  FontPackage p;
  const std::vector<std::string> hostBefore = HostFontState();

  TrackedRestore restore(p.package.launcherFolder, Both());
  ASSERT_TRUE(restore.Restore());
  EXPECT_TRUE(FamilyIsListed(kTestFontFamily));
  const RestoreJournal journal = p.Journal();
  ASSERT_EQ(journal.Fonts.size(), 1u);
  EXPECT_EQ(journal.Fonts[0].Path, p.font);
  EXPECT_EQ(journal.Fonts[0].LogonSession, CurrentLogonSession());
  EXPECT_EQ(LogLines(p.package.Log()), std::vector<std::string>{"未能加载字体：" + p.damaged});
  EXPECT_EQ(HostFontState(), hostBefore);

  restore.Finish();
  EXPECT_FALSE(FamilyIsListed(kTestFontFamily));
  EXPECT_FALSE(RemoveSessionFont(p.font)) << "loaded more often than unloaded";
  EXPECT_FALSE(PathExists(p.package.folder + "\\Navolet.journal"));
  EXPECT_EQ(HostFontState(), hostBefore);
}

// A launch that was killed leaves its fonts loaded; the next launch
// unloads those of this logon session. One noted in another session is
// that session's: the entry goes, the font is not touched.
TEST(TrackedRestore, ALaunchThatDidNotFinishHasItsFontsUnloadedInItsOwnLogonSessionOnly) {
  for (const bool sameSession : {true, false}) {
    FontPackage p;
    {
      TrackedRestore killed(p.package.launcherFolder, Both());
      ASSERT_TRUE(killed.Restore());
    }  // no Finish: the launcher was killed
    ASSERT_TRUE(FamilyIsListed(kTestFontFamily));
    if (!sameSession) {
      RestoreJournal journal = p.Journal();
      ASSERT_EQ(journal.Fonts.size(), 1u);
      journal.Fonts[0].LogonSession = CurrentLogonSession() ^ 0x100000000ull;
      ASSERT_EQ(WriteJournal(JournalPlace{p.package.folder}, journal), static_cast<DWORD>(ERROR_SUCCESS));
    }

    TrackedRestore next(p.package.launcherFolder, Both());
    JournalState state = JournalState::Planned;
    ASSERT_TRUE(next.FindUnfinished(state));
    next.FinishUnfinished();
    EXPECT_EQ(FamilyIsListed(kTestFontFamily), !sameSession) << sameSession;
    EXPECT_FALSE(PathExists(p.package.folder + "\\Navolet.journal")) << sameSession;
  }
  EXPECT_FALSE(FamilyIsListed(kTestFontFamily));
}
