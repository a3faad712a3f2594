// The known folders' files, launcher side: copied in, noted, saved back
// and taken away again. The known folders are scratch folders (the
// resolver maps each token to one), so the machine's own are never
// touched; the tests compare them before and after byte for byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "KnownFolderFileRestore.h"
#include "LauncherTestSupport.h"
#include "TempFolder.h"
#include "TrackedRestore.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// A machine whose known folders live in a scratch folder: AppData,
// LocalAppData and ProgramData exist, ProgramFiles and CommonFiles do not
// (a copy-in makes them), and the X86 folders are missing from the machine
// altogether, as on 32-bit Windows. Beside it a package whose name holds
// 乗 (GBK 81 5C) and Hangul, which no Chinese code page has.
struct KnownFolderMachine {
  TempFolder temp{"known"};
  std::string machine = temp.Path() + "\\machine";
  std::string folder = temp.Path() + "\\Pkg 乗 한";
  std::string launcherFolder = folder + "\\";

  KnownFolderMachine() {
    for (const char* token : {"AppData", "LocalAppData", "ProgramData"}) {
      CreateDirectoryChain(machine + "\\" + token + "\\");
    }
    CreateDirectoryChain(folder + "\\KelpRegSystem32\\Registry\\");
    WriteWholeFile(folder + "\\KelpRegSystem32\\Registry\\KelpReg.fcr", ContentFileImage({}));
  }
  KnownFolderResolver Resolver() const {
    const std::string root = machine;
    return [root](const std::string& token) {
      return token.find("X86") != std::string::npos ? std::string() : root + "\\" + token;
    };
  }
  TrackedRestoreOptions Options() const {
    TrackedRestoreOptions options;
    options.KnownFolderPaths = Resolver();
    return options;
  }
  std::string Known(const std::string& relative) const { return machine + "\\" + relative; }
  std::string Packaged(const std::string& relative) const {
    return folder + "\\KelpRegSystem32\\" + relative;
  }
  void Package(const std::string& relative, const std::string& bytes) const {
    CreateDirectoryChain(Packaged(relative));
    ASSERT_TRUE(WriteWholeFile(Packaged(relative), bytes));
  }
  void Put(const std::string& relative, const std::string& bytes) const {
    CreateDirectoryChain(Known(relative));
    ASSERT_TRUE(WriteWholeFile(Known(relative), bytes));
  }
  // Every folder and file below the machine's known folders, with the
  // files' bytes: what "as it was" is compared by.
  std::vector<std::string> MachineTree() const { return DescribeFolderTree(machine); }
  std::vector<std::string> PackageTree() const { return DescribeFolderTree(folder + "\\KelpRegSystem32"); }
  std::string Log() const { return ReadJournalLog(JournalPlace{folder}); }
};

FILETIME LastWrite(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

void SetLastWrite(const std::string& path, const FILETIME& time) {
  UniqueFile file(CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file.Valid());
  SetFileTime(file.Get(), nullptr, nullptr, &time);
}

}  // namespace

// The plain launch: missing folders are made (a missing known folder
// too), what is there is overwritten, a token the machine lacks is
// skipped, and the fonts never reach the machine's Fonts folder.
TEST(KnownFolderFiles, CopyInCreatesFoldersOverwritesAndSkipsWhatTheMachineLacks) {
  KnownFolderMachine m;
  m.Put("AppData\\Vendor\\settings.ini", "host");
  m.Put("AppData\\Vendor\\host only.txt", "host");
  m.Package("AppData\\Vendor\\settings.ini", "packaged");
  m.Package("AppData\\Vendor\\Tool\\乗\\deep.dat", "deep");
  m.Package("AppData\\Vendor\\Tool\\second.dat", "second");
  m.Package("ProgramData\\Tool\\shared.dat", "shared");
  m.Package("CommonFiles\\Tool\\common.dll", "common");
  m.Package("ProgramFilesX86\\Tool\\x86.exe", "x86");
  m.Package("Fonts\\Tool Sans.ttf", "font");

  const KnownFolderCopies copies = ListKnownFolderCopies(m.launcherFolder, m.Resolver());
  EXPECT_EQ(copies.Skipped, std::vector<std::string>{"KelpRegSystem32\\ProgramFilesX86"});

  RestoreKnownFolderFiles(m.launcherFolder, m.Resolver());
  EXPECT_EQ(m.MachineTree(), (std::vector<std::string>{
                                 "AppData\\",
                                 "AppData\\Vendor\\",
                                 "AppData\\Vendor\\Tool\\",
                                 "AppData\\Vendor\\Tool\\second.dat=second",
                                 "AppData\\Vendor\\Tool\\乗\\",
                                 "AppData\\Vendor\\Tool\\乗\\deep.dat=deep",
                                 "AppData\\Vendor\\host only.txt=host",
                                 "AppData\\Vendor\\settings.ini=packaged",
                                 "CommonFiles\\",
                                 "CommonFiles\\Tool\\",
                                 "CommonFiles\\Tool\\common.dll=common",
                                 "LocalAppData\\",
                                 "ProgramData\\",
                                 "ProgramData\\Tool\\",
                                 "ProgramData\\Tool\\shared.dat=shared",
                             }));
}

// A tracked launch: the files are copied in, the program changes some,
// deletes one and makes new ones; afterwards the package holds the
// program's files and the machine is as it was.
TEST(KnownFolderFiles, ATrackedLaunchSavesTheProgramsFilesAndLeavesTheMachineAsItWas) {
  KnownFolderMachine m;
  m.Put("AppData\\Vendor\\settings.ini", "host settings");
  m.Put("AppData\\Vendor\\host only.txt", "host");
  m.Package("AppData\\Vendor\\settings.ini", "captured settings");
  m.Package("AppData\\Vendor\\added.ini", "added");
  m.Package("ProgramData\\Tool\\unchanged.dat", "unchanged");
  m.Package("ProgramData\\Tool\\deleted.dat", "deleted");
  m.Package("ProgramFilesX86\\Tool\\x86.exe", "x86");
  const std::vector<std::string> machineBefore = m.MachineTree();
  // A rewrite, even of the same bytes, would give the file today's time.
  const FILETIME old{0, 0x01C07385};  // early in 2001
  SetLastWrite(m.Packaged("ProgramData\\Tool\\unchanged.dat"), old);
  ASSERT_TRUE(SameTime(LastWrite(m.Packaged("ProgramData\\Tool\\unchanged.dat")), old));

  TrackedRestore restore(m.launcherFolder, m.Options());
  restore.Restore();
  EXPECT_EQ(ReadWholeFile(m.Known("AppData\\Vendor\\settings.ini")), "captured settings");
  EXPECT_EQ(ReadWholeFile(m.Known("ProgramData\\Tool\\deleted.dat")), "deleted");
  EXPECT_TRUE(PathExists(m.folder + "\\Navolet.journal"));

  // What the program does while it runs.
  m.Put("AppData\\Vendor\\settings.ini", "user settings");
  ASSERT_TRUE(DeleteFileW(Wide(m.Known("ProgramData\\Tool\\deleted.dat")).c_str()));
  m.Put("ProgramData\\Tool\\new.dat", "new");
  m.Put("ProgramData\\Tool\\Cache\\乗.bin", "cache");

  restore.Finish();
  EXPECT_EQ(m.MachineTree(), machineBefore);
  EXPECT_FALSE(PathExists(m.folder + "\\Navolet.journal"));
  EXPECT_FALSE(PathExists(m.folder + "\\Navolet.backup"));
  EXPECT_EQ(m.PackageTree(), (std::vector<std::string>{
                                 "AppData\\",
                                 "AppData\\Vendor\\",
                                 "AppData\\Vendor\\added.ini=added",
                                 "AppData\\Vendor\\settings.ini=user settings",
                                 "ProgramData\\",
                                 "ProgramData\\Tool\\",
                                 "ProgramData\\Tool\\Cache\\",
                                 "ProgramData\\Tool\\Cache\\乗.bin=cache",
                                 "ProgramData\\Tool\\new.dat=new",
                                 "ProgramData\\Tool\\unchanged.dat=unchanged",
                                 "ProgramFilesX86\\",
                                 "ProgramFilesX86\\Tool\\",
                                 "ProgramFilesX86\\Tool\\x86.exe=x86",
                                 "Registry\\",
                                 "Registry\\KelpReg.fcr=" + ContentFileImage({}),
                             }));
  EXPECT_TRUE(SameTime(LastWrite(m.Packaged("ProgramData\\Tool\\unchanged.dat")), old));
  // The token the machine lacks is the log's only line.
  const std::string log = m.Log();
  EXPECT_EQ(log.substr(log.find("\r\n") + 2),
            "本机没有对应的文件夹，未复制：KelpRegSystem32\\ProgramFilesX86\r\n");
}

// A launcher killed while its program ran: the next launch saves the
// program's files when the restore had finished, not when it was cut
// short (what the machine holds then is not the program's), and in both
// cases puts the machine back.
TEST(KnownFolderFiles, ALaunchThatDidNotFinishIsSavedAndCleanedUpByTheNext) {
  for (const JournalState cutAt : {JournalState::Restored, JournalState::Planned}) {
    KnownFolderMachine m;
    m.Put("AppData\\Vendor\\settings.ini", "host settings");
    m.Package("AppData\\Vendor\\settings.ini", "captured");
    m.Package("LocalAppData\\Tool\\state.dat", "captured");
    const std::vector<std::string> machineBefore = m.MachineTree();
    const std::vector<std::string> packageBefore = m.PackageTree();
    {
      TrackedRestore killed(m.launcherFolder, m.Options());
      killed.Restore();
      m.Put("AppData\\Vendor\\settings.ini", "changed");
      m.Put("LocalAppData\\Tool\\more.dat", "more");
      if (cutAt == JournalState::Planned) {
        JournalPlace place{m.folder};
        RestoreJournal journal;
        ASSERT_EQ(ReadJournal(place, journal), JournalReadStatus::Read);
        journal.State = JournalState::Planned;
        ASSERT_EQ(WriteJournal(place, journal), static_cast<DWORD>(ERROR_SUCCESS));
      }
    }  // no Finish

    TrackedRestore next(m.launcherFolder, m.Options());
    JournalState found = JournalState::Cleaning;
    ASSERT_TRUE(next.FindUnfinished(found));
    next.FinishUnfinished();
    EXPECT_EQ(m.MachineTree(), machineBefore);
    EXPECT_FALSE(PathExists(m.folder + "\\Navolet.journal"));
    if (cutAt == JournalState::Restored) {
      EXPECT_EQ(ReadWholeFile(m.Packaged("AppData\\Vendor\\settings.ini")), "changed");
      EXPECT_EQ(ReadWholeFile(m.Packaged("LocalAppData\\Tool\\more.dat")), "more");
    } else {
      EXPECT_EQ(m.PackageTree(), packageBefore);
    }
  }
}

// A known folder out of reach while the launch copies in (a redirected
// AppData whose network is down: here a file stands where its parent
// should be) comes back while the program runs, with the user's files in
// it. The restore made no folder there, so the clean-up takes none away.
TEST(KnownFolderFiles, AFolderMissingWhenPlannedIsNotTakenForTheRestoresOwn) {
  KnownFolderMachine m;
  const std::string offline = m.temp.Path() + "\\offline";
  ASSERT_TRUE(WriteWholeFile(offline, "not a folder"));
  m.Package("AppData\\Vendor\\settings.ini", "captured");
  TrackedRestoreOptions options;
  options.KnownFolderPaths = [&](const std::string& token) {
    return token == "AppData" ? offline + "\\AppData" : std::string();
  };
  TrackedRestore restore(m.launcherFolder, options);
  ASSERT_TRUE(restore.Restore());
  RestoreJournal journal;
  ASSERT_EQ(ReadJournal(JournalPlace{m.folder}, journal), JournalReadStatus::Read);
  EXPECT_TRUE(journal.CreatedFolders.empty());

  ASSERT_TRUE(DeleteFileW(Wide(offline).c_str()));
  CreateDirectoryChain(offline + "\\AppData\\Vendor\\");
  ASSERT_TRUE(WriteWholeFile(offline + "\\AppData\\Vendor\\user.dat", "the user's"));
  restore.Finish();
  EXPECT_EQ(ReadWholeFile(offline + "\\AppData\\Vendor\\user.dat"), "the user's");
  EXPECT_EQ(ReadWholeFile(m.Packaged("AppData\\Vendor\\settings.ini")), "captured");
}

// The known folder goes out of reach while the program runs (a redirected
// AppData whose network drops). Its files cannot be read: the package
// keeps its copies, as nothing says the program deleted them. The original
// the clean-up cannot put back stays with the journal, and the launch that
// finds the folder back puts it back.
TEST(KnownFolderFiles, AFolderOutOfReachKeepsThePackagesCopyAndTheOriginalForLater) {
  KnownFolderMachine m;
  m.Put("AppData\\Vendor\\settings.ini", "host settings");
  m.Package("AppData\\Vendor\\settings.ini", "captured");
  const std::vector<std::string> machineBefore = m.MachineTree();
  const std::string appData = m.Known("AppData");
  const std::string away = appData + " offline";
  const std::string target = appData + "\\Vendor\\settings.ini";
  {
    TrackedRestore restore(m.launcherFolder, m.Options());
    ASSERT_TRUE(restore.Restore());
    m.Put("AppData\\Vendor\\settings.ini", "user settings");
    ASSERT_TRUE(MoveFileW(Wide(appData).c_str(), Wide(away).c_str()));
    restore.Finish();
  }
  EXPECT_EQ(ReadWholeFile(m.Packaged("AppData\\Vendor\\settings.ini")), "captured");
  EXPECT_EQ(LogLines(m.Log()), (std::vector<std::string>{
                                   "未能读取，未保存：" + target + "（错误 3）",
                                   "未能恢复：" + target + "（错误 3）",
                                   "未能恢复的项目仍在记录中，下次启动时重试：" + m.folder + "\\Navolet.journal",
                               }));
  RestoreJournal left;
  ASSERT_EQ(ReadJournal(JournalPlace{m.folder}, left), JournalReadStatus::Read);
  ASSERT_EQ(left.Files.size(), 1u);
  EXPECT_EQ(left.Files[0].Target, target);
  EXPECT_EQ(ReadWholeFile(m.folder + "\\Navolet.backup\\" + left.Files[0].Backup), "host settings");

  ASSERT_TRUE(MoveFileW(Wide(away).c_str(), Wide(appData).c_str()));
  TrackedRestore next(m.launcherFolder, m.Options());
  JournalState state = JournalState::Planned;
  ASSERT_TRUE(next.FindUnfinished(state));
  EXPECT_EQ(state, JournalState::Cleaning);
  next.FinishUnfinished();
  EXPECT_EQ(m.MachineTree(), machineBefore);
  EXPECT_FALSE(PathExists(m.folder + "\\Navolet.journal"));
  EXPECT_FALSE(PathExists(m.folder + "\\Navolet.backup"));
}

// A launch cut short between noting a folder as about to be made and
// noting it made: if it made the folder, nothing is in it yet, so only an
// empty one is removed; one with something in it is someone else's. A
// folder noted as made goes with everything in it.
TEST(KnownFolderFiles, AFolderOnlyAboutToBeMadeIsRemovedOnlyWhenEmpty) {
  KnownFolderMachine m;
  m.Put("ProgramData\\Theirs\\theirs.dat", "someone else's");
  m.Put("ProgramData\\Made\\program.dat", "the program's");
  CreateDirectoryChain(m.Known("ProgramData\\Empty\\"));
  RestoreJournal journal;
  journal.Machine = CurrentMachineName();
  journal.CreatedFolders = {
      {m.Known("ProgramData\\Theirs"), "KelpRegSystem32\\ProgramData\\Theirs", false},
      {m.Known("ProgramData\\Empty"), "KelpRegSystem32\\ProgramData\\Empty", false},
      {m.Known("ProgramData\\Made"), "KelpRegSystem32\\ProgramData\\Made", true},
  };
  ASSERT_EQ(WriteJournal(JournalPlace{m.folder}, journal), static_cast<DWORD>(ERROR_SUCCESS));

  TrackedRestore next(m.launcherFolder, m.Options());
  JournalState state = JournalState::Cleaning;
  ASSERT_TRUE(next.FindUnfinished(state));
  next.FinishUnfinished();
  EXPECT_EQ(m.MachineTree(), (std::vector<std::string>{
                                 "AppData\\",
                                 "LocalAppData\\",
                                 "ProgramData\\",
                                 "ProgramData\\Theirs\\",
                                 "ProgramData\\Theirs\\theirs.dat=someone else's",
                             }));
  EXPECT_FALSE(PathExists(m.folder + "\\Navolet.journal"));
}
