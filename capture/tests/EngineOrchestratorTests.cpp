/*
 * Tests the capture session end to end. StartFirstScan takes the first snapshot and reports to the
 * owner once. FinishCapture takes the second snapshot, compares the two, saves the content file
 * and copies new files into the install directory's package, then reports done once. The
 * CaptureTest fixture points both registry roots at scratch keys under HKEY_CURRENT_USER and the
 * system folders at a temporary tree. The settings hooks ThreadStarter, SaveContent and
 * BeforeEachReport inject thread-start failures, save failures and pauses between reports.
 * CapturePhases is also tested on its own: each phase completes exactly once, when every watcher
 * has reported or when it ends with an error.
 */
#include "CaptureSession.h"

#include <windows.h>
#include <process.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CapturePhases.h"
#include "CaptureTestOwner.h"
#include "FileSystem.h"
#include "KnownFolderLayout.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "UnicodeNames.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// Turns a record into sortable text: key or value, HKCU or other, the subkey, and for values the
// name after a bar.
std::string Describe(const ContentReg& record) {
  const char* root = record.RootKey == RootKeyValue(HKEY_CURRENT_USER) ? "HKCU" : "other";
  return std::string(record.Kind == ContentKindKey ? "key " : "value ") + root + " " +
         record.SubKey + (record.Kind == ContentKindKey ? "" : "|" + record.ValueName);
}

// Creates threads like the real starter, except the failAt-th (1-based).
struct FailingThreadStarter {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  int failAt;
  std::uintptr_t operator()(unsigned(__stdcall* procedure)(void*), void* argument,
                            unsigned* id) const {
    if (++*calls == failAt) return 0;
    return _beginthreadex(nullptr, 0, procedure, argument, 0, id);
  }
};

class CaptureTest : public ::testing::Test {
 protected:
  // Both roots are scratch keys under HKEY_CURRENT_USER, so every record below reports HKCU. The
  // system folders are fresh folders in the temp tree, and with KnownFolders empty nothing else is
  // watched.
  CaptureTest() {
    system = temp.Path() + "\\System32";
    wow64 = temp.Path() + "\\SysWOW64";
    installDir = temp.Path() + "\\Install";
    // drivers is created in advance so a test can write a file two levels down.
    CreateDirectoryChain(system + "\\drivers\\");
    CreateDirectoryChain(wow64 + "\\");
    CreateDirectoryChain(installDir + "\\");
    settings.Roots.UserRoot = HKEY_CURRENT_USER;
    settings.Roots.UserKey = user.Path();
    settings.Roots.MachineRoot = HKEY_CURRENT_USER;
    settings.Roots.MachineKey = machine.Path();
    settings.Roots.SystemFolder = system;
    settings.Roots.Wow64SystemFolder = wow64;
    settings.Roots.KnownFolders.clear();
  }

  void RunFirstScan(CaptureSession& session) {
    session.StartFirstScan();
    // WaitFor blocks until the owner's first-scan counter moves; an empty firstError means the
    // scan succeeded.
    ASSERT_TRUE(owner.WaitFor(owner.first));
    ASSERT_EQ(owner.firstError, "");
  }

  void RunSecondScanAndCompare(CaptureSession& session) {
    // FinishCapture runs the second scan, the compare, the save and the copies, and done is
    // reported only after all of them.
    session.FinishCapture(installDir);
    ASSERT_TRUE(owner.WaitFor(owner.done));
  }

  static std::vector<std::string> Records(const CaptureSession& session) {
    std::vector<std::string> records;
    for (const auto& record : session.Content().Records()) records.push_back(Describe(*record));
    return records;
  }

  TempFolder temp{"capture"};
  ScratchRegKey user{"user"};
  ScratchRegKey machine{"machine"};
  std::string system;
  std::string wow64;
  std::string installDir;
  CaptureSettings settings;
  CaptureOwner owner;
};

TEST_F(CaptureTest, CaptureStoresNewKeysValuesAndFilesBeforeItsEnd) {
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\Old", "v", "1"));
  ASSERT_TRUE(WriteWholeFile(system + "\\kernel.dll", "old"));
  CaptureSession session(owner, settings);
  RunFirstScan(session);

  // Old and kernel.dll existed before the first scan and must not be captured; only what is
  // written from here on is new.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\App", "Path", "x"));
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, machine.Path() + "\\Old2", "n", 7));
  ASSERT_TRUE(WriteWholeFile(system + "\\new.dll", "new"));
  ASSERT_TRUE(WriteWholeFile(system + "\\drivers\\example.sys", "driver"));
  ASSERT_TRUE(WriteWholeFile(wow64 + "\\new32.dll", "new 32"));
  const std::string package = installDir + "\\KelpRegSystem32\\System32";
  const std::string package32 = installDir + "\\KelpRegSystem32\\SysWOW64";
  // The owner reads these files while it handles done, which shows the copies already existed by
  // then.
  owner.filesToRead = {package + "\\new.dll", package + "\\drivers\\example.sys",
                       package32 + "\\new32.dll"};
  RunSecondScanAndCompare(session);

  EXPECT_EQ(owner.first.load(), 1);
  EXPECT_EQ(owner.done.load(), 1);
  EXPECT_FALSE(owner.result.Failed()) << owner.result.Error;
  EXPECT_TRUE(owner.result.Saved);
  EXPECT_EQ(owner.result.ContentFile, installDir + "\\KelpRegSystem32\\Registry\\KelpReg.fcr");
  // Two new keys, App and Old2, and one new value in each; Old is unchanged.
  EXPECT_EQ(owner.result.Keys, 2u);
  EXPECT_EQ(owner.result.Values, 2u);
  EXPECT_EQ(owner.result.Files, 3u);
  // Both registry watchers add at once, so only each one's own order holds.
  std::vector<std::string> records = Records(session);
  std::sort(records.begin(), records.end());
  const std::vector<std::string> expected = {
      "key HKCU " + machine.Path() + "\\Old2", "key HKCU " + user.Path() + "\\App",
      "value HKCU " + machine.Path() + "\\Old2|n", "value HKCU " + user.Path() + "\\App|Path"};
  EXPECT_EQ(records, expected);
  // Saved before OnCaptureDone: count 4 at the start of the file.
  ASSERT_GE(owner.contentFileAtDone.size(), 4u);
  EXPECT_EQ(owner.contentFileAtDone.substr(0, 4), std::string("\x04\0\0\0", 4));
  // Copied before OnCaptureDone, each into its own package folder.
  EXPECT_EQ(owner.filesAtDone, (std::vector<std::string>{"new", "driver", "new 32"}));
  // A file is copied only into the package folder of the system folder it appeared in, and files
  // that already existed are not copied at all.
  EXPECT_FALSE(PathExists(package + "\\kernel.dll"));
  EXPECT_FALSE(PathExists(package + "\\new32.dll"));
  EXPECT_FALSE(PathExists(package32 + "\\new.dll"));
}

TEST_F(CaptureTest, TheInstallDirectorysShortFormIsTheSystemsAndGetsItsPlaceholder) {
  installDir = temp.Path() + "\\Long Install Folder 運";
  CreateDirectoryChain(installDir + "\\");
  const std::string shortForm = GetShortPath(installDir);
  // The test needs a real short form that differs from the long name, and stops here if the volume
  // gives none.
  ASSERT_NE(shortForm, installDir);
  CaptureSession session(owner, settings);
  RunFirstScan(session);
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\App", "Short", shortForm + "\\a.exe"));
  RunSecondScanAndCompare(session);
  EXPECT_EQ(session.Content().ShortDirectory(), shortForm);
  const auto& records = session.Content().Records();
  const auto value = std::find_if(records.begin(), records.end(),
                                  [](const auto& r) { return r->ValueName == "Short"; });
  ASSERT_NE(value, records.end());
  const std::string data((*value)->Data.begin(), (*value)->Data.end());
  // REG_SZ data is padded to its original size, so only the text before the first NUL is compared.
  EXPECT_EQ(data.substr(0, data.find('\0')), "%CIDirShort%\\a.exe");
}

// Every name and every string goes through the capture exactly: key and
// value names, the data of the three string types, file and folder names.
TEST_F(CaptureTest, UnicodeNamesAndStringsAreCapturedExactly) {
  CaptureSession session(owner, settings);
  RunFirstScan(session);
  // zero is a single NUL byte, used to build the string and multi-string data.
  const std::string zero(1, '\0');
  std::vector<std::string> expected;
  std::vector<std::string> copies;
  // For each name the test makes a key and an inner key. It writes two values in the key, a
  // default value and an empty value in the inner key, and a file in a folder of the same name.
  for (const UnicodeName& name : UnicodeNames()) {
    const std::string key = user.Path() + "\\" + name.Text;
    const std::string inner = key + "\\" + name.Text;
    struct Value {
      std::string key, name;
      DWORD type;
      std::string data;
    };
    const Value values[] = {
        {key, name.Text, REG_SZ, name.Text + zero},
        {key, name.Text + " list", REG_MULTI_SZ, name.Text + zero + "x" + name.Text + zero + zero},
        // The default value, and a value without data.
        {inner, "", REG_EXPAND_SZ, "%TEMP%\\" + name.Text + zero},
        {inner, "empty " + name.Text, REG_SZ, ""},
    };
    expected.push_back("key HKCU " + key);
    expected.push_back("key HKCU " + inner);
    for (const Value& value : values) {
      ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, value.key, value.name, value.type, value.data));
      // The expected text adds type and data to Describe's form, matching how the records are
      // rendered below.
      expected.push_back("value HKCU " + value.key + "|" + value.name + " " +
                         std::to_string(value.type) + ":" + value.data);
    }
    const std::string file = "\\" + name.Text + "\\" + name.Text + ".dll";
    CreateDirectoryChain(system + file);
    ASSERT_TRUE(WriteWholeFile(system + file, name.Text));
    copies.push_back(installDir + "\\KelpRegSystem32\\System32" + file);
  }
  RunSecondScanAndCompare(session);
  EXPECT_FALSE(owner.result.Failed()) << owner.result.Error;
  EXPECT_EQ(owner.result.Files, copies.size());

  std::vector<std::string> records;
  for (const auto& record : session.Content().Records()) {
    std::string text = Describe(*record);
    if (record->Kind != ContentKindKey) {
      text += " " + std::to_string(record->ValueType) + ":" +
              std::string(record->Data.begin(), record->Data.end());
    }
    records.push_back(text);
  }
  std::sort(records.begin(), records.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(records, expected);
  // copies follows the order of UnicodeNames(), so each copy must hold its own name.
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(ReadWholeFile(copies[i]), UnicodeNames()[i].Text) << copies[i];
  }
}

// A file below the watched folder deeper than MAX_PATH is found and copied
// to the same depth below the package.
// The environment keys (here scratch keys inside the watched roots, the
// machine's first) are compared whole at each scan into [Environment]
// lines, and none of their keys or values reaches the content file. A
// key the scans cannot read is named, and nothing is taken from it.
TEST_F(CaptureTest, TheEnvironmentKeysBecomeLinesAndNeverRecords) {
  // Three environment keys: the machine's, the user's, and one outside both watched roots that is
  // locked, so no scan can read it.
  const std::string machineEnvironment = machine.Path() + "\\Environment";
  const std::string userEnvironment = user.Path() + "\\Environment";  // made by the installation
  ScratchRegKey outsideTheRoots("lockedenv");  // its listing is the environment read's alone
  const std::string lockedEnvironment = outsideTheRoots.Path();
  settings.Roots.EnvironmentKeys = {{HKEY_CURRENT_USER, machineEnvironment},
                                    {HKEY_CURRENT_USER, userEnvironment},
                                    {HKEY_CURRENT_USER, lockedEnvironment}};
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, machineEnvironment, "Path", REG_EXPAND_SZ,
                       "%SystemRoot%\\system32;%SystemRoot%"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, machineEnvironment, "MODE", "old"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, machineEnvironment, "GONE", "x"));
  ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, lockedEnvironment));
  LockedKey locked(lockedEnvironment);
  ASSERT_TRUE(locked.Locked());
  CaptureSession session(owner, settings);
  RunFirstScan(session);

  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, machineEnvironment, "Path", REG_EXPAND_SZ,
                       installDir + "\\bin;%SystemRoot%\\system32;%SystemRoot%"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, machineEnvironment, "MODE", "new"));
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, machineEnvironment, "NUMBER", 7));
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, userEnvironment, "PATH", REG_EXPAND_SZ,
                       "%USERPROFILE%\\tools;" + installDir + "\\lib"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, userEnvironment, "APP_HOME", installDir));
  // GONE is deleted here; neither the deletion nor the DWORD NUMBER yields a line below.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, Wide(machineEnvironment).c_str(), L"GONE");
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\App", "home", installDir));
  RunSecondScanAndCompare(session);

  ASSERT_FALSE(owner.result.Failed()) << owner.result.Error;
  // The expected lines are the changed MODE, the new APP_HOME with the directory replaced, and a
  // single Path line. That line holds the machine Path's new prefix, then %Path% standing for its
  // old value, then the user's PATH appended.
  EXPECT_EQ(owner.result.EnvironmentLines,
            (std::vector<std::string>{"MODE=new", "APP_HOME=%CIDir%",
                                      "Path=%CIDir%\\bin;%Path%;%USERPROFILE%\\tools;%CIDir%\\lib"}));
  // MODE held a value before the installation, so its line replaces that value.
  EXPECT_EQ(owner.result.ReplacedVariables, std::vector<std::string>{"MODE"});
  EXPECT_EQ(owner.result.UnreadableKeys, std::vector<std::string>{"HKEY_CURRENT_USER\\" + lockedEnvironment});
  // Only the App key and its value become records; nothing from the environment keys does.
  EXPECT_EQ(Records(session), (std::vector<std::string>{"key HKCU " + user.Path() + "\\App",
                                                        "value HKCU " + user.Path() + "\\App|home"}));
}

TEST_F(CaptureTest, AFileDeeperThanMaxPathIsCaptured) {
  std::string deep;
  while (Wide(system + deep).size() <= MAX_PATH) deep += "\\" + std::string(50, 'd') + "運";
  CreateDirectoryChain(system + deep + "\\");
  ASSERT_TRUE(WriteWholeFile(system + deep + "\\old.dll", "old"));
  CaptureSession session(owner, settings);
  RunFirstScan(session);
  ASSERT_TRUE(WriteWholeFile(system + deep + "\\new.dll", "new"));
  RunSecondScanAndCompare(session);
  EXPECT_FALSE(owner.result.Failed()) << owner.result.Error;
  EXPECT_TRUE(owner.result.UnreadableFolders.empty());
  EXPECT_TRUE(owner.result.UncopiedFiles.empty());
  EXPECT_EQ(owner.result.Files, 1u);
  const std::string package = installDir + "\\KelpRegSystem32\\System32";
  // The copy sits at the same depth below the package, and the file that already existed is not
  // copied.
  EXPECT_EQ(ReadWholeFile(package + deep + "\\new.dll"), "new");
  EXPECT_FALSE(PathExists(package + deep + "\\old.dll"));
}

TEST_F(CaptureTest, InstallationThatAddsNothingStillEndsOnceWithAnEmptyContentFile) {
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\Old", "v", "1"));
  CaptureSession session(owner, settings);
  RunFirstScan(session);
  RunSecondScanAndCompare(session);
  EXPECT_EQ(owner.done.load(), 1);
  EXPECT_TRUE(owner.result.Saved);
  // Four zero bytes, which is a record count of zero.
  EXPECT_EQ(owner.contentFileAtDone, std::string(4, '\0'));
  // A capture with a 32-bit system folder marks its package so, even empty.
  EXPECT_TRUE(IsDirectory(installDir + "\\KelpRegSystem32\\SysWOW64"));
  EXPECT_FALSE(PathExists(installDir + "\\KelpRegSystem32\\System32"));
}

TEST_F(CaptureTest, ACaptureWithoutA32BitSystemFolderMakesNoSysWow64Folder) {
  settings.Roots.Wow64SystemFolder.clear();
  CaptureSession session(owner, settings);
  RunFirstScan(session);
  RunSecondScanAndCompare(session);
  EXPECT_TRUE(owner.result.Saved);
  EXPECT_FALSE(PathExists(installDir + "\\KelpRegSystem32\\SysWOW64"));
}

TEST_F(CaptureTest, AFailedSaveIsAFailedCaptureWithItsCause) {
  // The save hook replaces the file write and always returns an error, so nothing reaches disk.
  settings.SaveContent = [](const ContentRegFile&, const std::string&) -> DWORD {
    return ERROR_DISK_FULL;
  };
  CaptureSession session(owner, settings);
  RunFirstScan(session);
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\App", "Path", "x"));
  RunSecondScanAndCompare(session);
  EXPECT_TRUE(owner.result.Failed());
  EXPECT_FALSE(owner.result.Saved);
  EXPECT_EQ(owner.result.SaveError, static_cast<DWORD>(ERROR_DISK_FULL));
  // The error text names both the content file and the error code.
  EXPECT_NE(owner.result.Error.find(owner.result.ContentFile), std::string::npos);
  EXPECT_NE(owner.result.Error.find(std::to_string(ERROR_DISK_FULL)), std::string::npos);
  // The failed save does not clear the value already counted.
  EXPECT_EQ(owner.result.Values, 1u);
}

TEST_F(CaptureTest, AWorkerThatCannotStartEndsThePhaseWithAnErrorTheOwnerSees) {
  // Threads 1-4 are the first scan, 5-8 the second, 9-12 the compare.
  for (int failAt : {2, 4}) {
    CaptureOwner firstOwner;
    CaptureSettings failing = settings;
    // A new counter for each session, so failAt counts from that session's first thread start.
    failing.ThreadStarter = FailingThreadStarter{std::make_shared<std::atomic<int>>(0), failAt};
    CaptureSession session(firstOwner, failing);
    session.StartFirstScan();
    ASSERT_TRUE(firstOwner.WaitFor(firstOwner.first)) << failAt;
    // A failure in the first scan reaches the owner through firstError.
    EXPECT_NE(firstOwner.firstError, "") << failAt;
    // StopAndWait joins the remaining workers, and first must still have been reported just once.
    session.StopAndWait();
    EXPECT_EQ(firstOwner.first.load(), 1) << failAt;
  }
  for (int failAt : {6, 12}) {
    CaptureOwner laterOwner;
    CaptureSettings failing = settings;
    failing.ThreadStarter = FailingThreadStarter{std::make_shared<std::atomic<int>>(0), failAt};
    CaptureSession session(laterOwner, failing);
    session.StartFirstScan();
    ASSERT_TRUE(laterOwner.WaitFor(laterOwner.first)) << failAt;
    // A failure in the second scan or the compare leaves the first scan clean but fails the
    // capture, with no save.
    EXPECT_EQ(laterOwner.firstError, "") << failAt;
    session.FinishCapture(installDir);
    ASSERT_TRUE(laterOwner.WaitFor(laterOwner.done)) << failAt;
    EXPECT_TRUE(laterOwner.result.Failed()) << failAt;
    EXPECT_FALSE(laterOwner.result.Saved) << failAt;
    session.StopAndWait();
    EXPECT_EQ(laterOwner.done.load(), 1) << failAt;
  }
}

TEST_F(CaptureTest, WhatTheScansCouldNotReadIsNamedAndNothingInItIsCaptured) {
  // A key the first scan cannot list, with values and a subkey it already
  // held; a folder neither scan can list (another program keeps it busy).
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\FirstOnly", "old", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\FirstOnly\\Sub", "deep", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\Open", "a", "1"));
  CreateDirectoryChain(system + "\\busy\\");
  HeldFolder busy(system + "\\busy");
  ASSERT_TRUE(busy.Held());
  LockedKey firstOnly(user.Path() + "\\FirstOnly");
  ASSERT_TRUE(firstOnly.Locked());
  // The value of Refused is listed by the second scan, then locked away
  // before the compare reads it: the first report after the four watchers'
  // second-scan reports is a compare's.
  LockedKey refused(user.Path() + "\\Refused", false);
  // counting stays off through the first scan. From the second scan on, the fifth report locks
  // Refused after its value was listed and before the compare reads it.
  std::atomic<bool> counting{false};
  std::atomic<int> reports{0};
  settings.BeforeEachReport = [&] {
    if (counting.load() && ++reports == 5) refused.Lock();
  };
  CaptureSession session(owner, settings);
  RunFirstScan(session);

  // FirstOnly becomes readable again for the second scan. It has no first-scan listing, so its new
  // value and subkey must not be captured.
  ASSERT_TRUE(firstOnly.Unlock());
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\FirstOnly", "new", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\FirstOnly\\New", "v", "1"));
  // A new key the second scan cannot list: its key is captured, what it holds is not known.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\Hidden", "v", "1"));
  LockedKey hidden(user.Path() + "\\Hidden");
  ASSERT_TRUE(hidden.Locked());
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\Refused", "v", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\Open", "new", "1"));
  counting = true;
  RunSecondScanAndCompare(session);
  // Refused was locked during the compare.
  ASSERT_TRUE(refused.Locked());

  EXPECT_FALSE(owner.result.Failed()) << owner.result.Error;
  // The compare could not read Refused's value, so the value is named as refused and only its key
  // is captured.
  EXPECT_EQ(owner.result.RefusedValues,
            std::vector<std::string>{"HKEY_CURRENT_USER\\" + user.Path() + "\\Refused\\v"});
  // The first scan's, then those only the second met.
  EXPECT_EQ(owner.result.UnreadableKeys,
            (std::vector<std::string>{"HKEY_CURRENT_USER\\" + user.Path() + "\\FirstOnly",
                                      "HKEY_CURRENT_USER\\" + user.Path() + "\\Hidden"}));
  EXPECT_EQ(owner.result.UnreadableFolders, std::vector<std::string>{system + "\\busy"});
  std::vector<std::string> records = Records(session);
  std::sort(records.begin(), records.end());
  const std::vector<std::string> expected = {"key HKCU " + user.Path() + "\\Hidden",
                                             "key HKCU " + user.Path() + "\\Refused",
                                             "value HKCU " + user.Path() + "\\Open|new"};
  EXPECT_EQ(records, expected);
  // Hidden and Refused are captured as keys, and Open|new is the only captured value.
  EXPECT_EQ(owner.result.Keys, 2u);
  EXPECT_EQ(owner.result.Values, 1u);
}

TEST_F(CaptureTest, AWatchedKeyOrFolderThatCannotBeListedFailsTheCapture) {
  // A file where the system folder should be: ERROR_DIRECTORY.
  const std::string systemFile = temp.Path() + "\\system.file";
  ASSERT_TRUE(WriteWholeFile(systemFile, "not a folder"));
  const std::string userKey = "HKEY_CURRENT_USER\\" + user.Path();
  struct Case {
    const char* what;
    bool inSecondScan;
    bool lockUserKey;
    std::string systemFolder;
    std::string error;  // of the scan that failed
  };
  const Case cases[] = {
      {"the user key, first scan", false, true, system, "无法读取 " + userKey + "（错误 5）"},
      {"the system folder, first scan", false, false, systemFile,
       "无法读取 " + systemFile + "（错误 267）"},
      {"the user key, second scan", true, true, system,
       "第二次扫描失败：无法读取 " + userKey + "（错误 5）"},
  };
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\Old", "v", "1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureOwner caseOwner;
    CaptureSettings failing = settings;
    failing.Roots.SystemFolder = c.systemFolder;
    CaptureSession session(caseOwner, failing);
    // Created unlocked. First-scan cases lock it before the scan starts; second-scan cases lock it
    // after the first scan has reported.
    LockedKey locked(user.Path(), false);
    if (c.lockUserKey && !c.inSecondScan) {
      ASSERT_TRUE(locked.Lock());
    }
    session.StartFirstScan();
    ASSERT_TRUE(caseOwner.WaitFor(caseOwner.first));
    // The first scan's error names the unreadable key or folder and its error code.
    EXPECT_EQ(caseOwner.firstError, c.inSecondScan ? "" : c.error);
    if (c.lockUserKey && c.inSecondScan) {
      ASSERT_TRUE(locked.Lock());
    }
    // After a failed first scan the capture only reports that failure again.
    session.FinishCapture(installDir);
    ASSERT_TRUE(caseOwner.WaitFor(caseOwner.done));
    // After a failed first scan, done carries that scan's error behind a fixed prefix. A
    // second-scan failure already carries its own prefix.
    EXPECT_EQ(caseOwner.result.Error, c.inSecondScan ? c.error : "第一次扫描失败：" + c.error);
    EXPECT_FALSE(caseOwner.result.Saved);
    // No content file was written in any of the cases.
    EXPECT_FALSE(PathExists(caseOwner.result.ContentFile));
    session.StopAndWait();
    EXPECT_EQ(caseOwner.first.load(), 1);
    EXPECT_EQ(caseOwner.done.load(), 1);
  }
}

TEST(CapturePhases, EachPhaseCompletesOnceWhateverOrderTheWatchersFinishIn) {
  // Every one of the 24 orders of the four watchers.
  std::vector<int> watchers = {0, 1, 2, 3};
  int order = 0;
  do {
    ++order;
    CapturePhases phases(4);
    for (int phase = 0; phase < CapturePhases::PhaseCount; ++phase) {
      const auto p = static_cast<CapturePhases::Phase>(phase);
      // A repeated report and a watcher that is not ours complete nothing.
      EXPECT_FALSE(phases.Complete(watchers[0], p));
      EXPECT_FALSE(phases.Complete(watchers[0], p));
      EXPECT_FALSE(phases.Complete(CapturePhases::kNotOurs, p));
      EXPECT_FALSE(phases.Complete(4, p));
      EXPECT_FALSE(phases.Complete(watchers[1], p));
      EXPECT_FALSE(phases.Complete(watchers[2], p));
      EXPECT_TRUE(phases.Complete(watchers[3], p)) << "order " << order;
      EXPECT_FALSE(phases.Complete(watchers[3], p));
    }
  } while (std::next_permutation(watchers.begin(), watchers.end()));
  EXPECT_EQ(order, 24);
}

TEST(CapturePhases, AFailedPhaseEndsOnceAndLateReportsCompleteNothing) {
  CapturePhases phases(4);
  EXPECT_FALSE(phases.Complete(0, CapturePhases::Second));
  // EndWithError ends a phase once; a second call and any later reports for that phase return
  // false.
  EXPECT_TRUE(phases.EndWithError(CapturePhases::Second));
  EXPECT_FALSE(phases.EndWithError(CapturePhases::Second));
  EXPECT_FALSE(phases.Complete(1, CapturePhases::Second));
  EXPECT_FALSE(phases.Complete(2, CapturePhases::Second));
  EXPECT_FALSE(phases.Complete(3, CapturePhases::Second));
  // No compare follows a failed second scan.
  EXPECT_FALSE(phases.EndWithError(CapturePhases::Compare));
  // Reset re-arms the phases for four watchers, so Compare can now end with an error.
  phases.Reset(4);
  EXPECT_TRUE(phases.EndWithError(CapturePhases::Compare));
}

TEST(CapturePhases, ReportsArrivingTogetherCompleteThePhaseOnce) {
  // Fifty rounds of eleven threads that spin until all are ready and then report at once; exactly
  // one report must complete the phase.
  for (int round = 0; round < 50; ++round) {
    constexpr int kWatchers = 11;
    CapturePhases phases(kWatchers);
    std::atomic<int> ready{0};
    std::atomic<int> completed{0};
    auto report = [&](int watcher) {
      ++ready;
      while (ready.load() < kWatchers) std::this_thread::yield();
      if (phases.Complete(watcher, CapturePhases::First)) ++completed;
    };
    std::vector<std::thread> reporters;
    for (int watcher = 0; watcher < kWatchers; ++watcher) {
      reporters.emplace_back(report, watcher);
    }
    for (std::thread& reporter : reporters) reporter.join();
    ASSERT_EQ(completed.load(), 1) << "round " << round;
  }
}

TEST(CaptureSession, ProductionCaptureWatchesExactlyTheSoftwareKeysAndBothSystemFolders) {
  const CaptureRoots roots = ProductionCaptureRoots();
  EXPECT_EQ(roots.UserRoot, HKEY_CURRENT_USER);
  EXPECT_EQ(roots.UserKey, "Software");
  EXPECT_EQ(roots.MachineRoot, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(roots.MachineKey, "Software");
  // The native system folder: the program's own, except for a 32-bit
  // program on 64-bit Windows, which reaches it through Sysnative.
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  BOOL wow64Process = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64Process);
  // A 32-bit process on 64-bit Windows is redirected, so it reaches the native folder through
  // Sysnative under the Windows folder.
  EXPECT_EQ(roots.SystemFolder, wow64Process ? Utf8(windows) + "\\Sysnative" : Utf8(system));
  wchar_t wow64[MAX_PATH] = {};
  // GetSystemWow64DirectoryW returns 0 where the system has no 32-bit system folder.
  if (GetSystemWow64DirectoryW(wow64, MAX_PATH) > 0) {
    EXPECT_EQ(roots.Wow64SystemFolder, Utf8(wow64));
    EXPECT_NE(roots.Wow64SystemFolder, roots.SystemFolder);
  } else {
    EXPECT_EQ(roots.Wow64SystemFolder, "") << "32-bit Windows has one system folder";
  }
  // Every known folder of this machine, under its own token.
  const std::vector<KnownFolderPlace> known = StandardKnownFolders();
  // The known folders must match StandardKnownFolders in count and order, with paths compared
  // without regard to case.
  ASSERT_EQ(roots.KnownFolders.size(), known.size());
  for (std::size_t i = 0; i < known.size(); ++i) {
    EXPECT_EQ(roots.KnownFolders[i].Token, known[i].Token);
    EXPECT_STRCASEEQ(roots.KnownFolders[i].Path.c_str(), known[i].Path.c_str());
  }
  // This program, whose log stays out of the package.
  EXPECT_EQ(roots.LoggingPrograms, std::vector<std::string>{GetModulePath()});
  // The environment: the machine's first, then the user's.
  ASSERT_EQ(roots.EnvironmentKeys.size(), 2u);
  EXPECT_EQ(roots.EnvironmentKeys[0].Root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(roots.EnvironmentKeys[0].Path, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
  EXPECT_EQ(roots.EnvironmentKeys[1].Root, HKEY_CURRENT_USER);
  EXPECT_EQ(roots.EnvironmentKeys[1].Path, "Environment");
}

TEST_F(CaptureTest, DestroyedDuringAReportJoinsItsWorkersAndReportsNothingMore) {
  // The last of the four watchers' first-scan reports, the one that ends
  // the phase, is held in the per-report hook while the session is
  // destroyed on another thread.
  UniqueKernelHandle entered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  UniqueKernelHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  UniqueKernelHandle heldWorker;
  std::atomic<int> reports{0};
  settings.BeforeEachReport = [&] {
    // The fourth report is the last first-scan report, the one that would end the phase.
    if (++reports != 4) return;
    // Gets a real handle to the worker thread with SYNCHRONIZE, so the test can later check
    // whether that thread has ended.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), heldWorker.Put(),
                    SYNCHRONIZE, FALSE, 0);
    SetEvent(entered.Get());
    // Holds the worker for up to 30 seconds, until release is set.
    WaitForSingleObject(release.Get(), 30000);
  };
  auto session = std::make_unique<CaptureSession>(owner, settings);
  session->StartFirstScan();
  ASSERT_EQ(WaitForSingleObject(entered.Get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));

  UniqueKernelHandle destroyed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<bool> workerEndedFirst{false};
  std::thread destroyer([&] {
    session.reset();
    // Checked right after destruction returns: a signaled handle means the worker had ended, so
    // the destructor joined it.
    workerEndedFirst = WaitForSingleObject(heldWorker.Get(), 0) == WAIT_OBJECT_0;
    SetEvent(destroyed.Get());
  });
  // The destruction waits for the held worker.
  EXPECT_EQ(WaitForSingleObject(destroyed.Get(), 500), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(release.Get());
  destroyer.join();
  EXPECT_TRUE(workerEndedFirst.load());
  // The held report, let go after the stop, reached nobody.
  EXPECT_EQ(owner.first.load() + owner.done.load(), 0);
}

}  // namespace
