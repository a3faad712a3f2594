// Paths inside the package's own files, launcher side: the listed files
// rewritten for the package's new folder in each encoding, the list
// following them, and the capture's scan of a small tree. Runs in the
// tests' code page, 936 (GBK).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileRelocationRestore.h"
#include "FileSystem.h"
#include "RelocatedFiles.h"
#include "TempFolder.h"
#include "UnicodeText.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

const char kOld[] = "C:\\Program Files\\App";
const char kOldShort[] = "C:\\PROGRA~1\\App";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string InCodePage(const std::string& utf8) {
  std::string bytes;
  EXPECT_TRUE(SystemCodePage().FromUtf8(utf8, bytes));
  return bytes;
}

std::string Utf16(const std::string& utf8) {
  const std::vector<unsigned char> bytes = text::Utf16LeWithByteOrderMark(utf8);
  return std::string(bytes.begin(), bytes.end());
}

FILETIME LastWrite(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

void SetLastWrite(const std::string& path, const FILETIME& time) {
  UniqueFile file(CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file.Valid());
  SetFileTime(file.Get(), nullptr, nullptr, &time);
}

unsigned long long Number(const FILETIME& time) {
  return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A package folder whose name the code page spells (新 位置) and whose
// files last named kOld.
struct MovedPackage {
  TempFolder temp{"reloc"};
  std::string folder = temp.Path() + "\\新 位置\\App";

  MovedPackage() { CreateDirectoryChain(folder + "\\KelpRegSystem32\\"); }
  std::string At(const std::string& relative) const { return folder + "\\" + relative; }
  void Put(const std::string& relative, const std::string& bytes) const {
    CreateDirectoryChain(At(relative));
    ASSERT_TRUE(WriteWholeFile(At(relative), bytes));
  }
  RelocationList List() const {
    const PackageRelocationList read = ReadRelocationList(folder);
    EXPECT_EQ(read.Status, FileReadStatus::Read);
    return read.List;
  }
  const RelocatedFile* Entry(const std::string& path) const {
    static RelocationList list;
    list = List();
    for (const RelocatedFile& file : list.Files) {
      if (file.Path == path) return &file;
    }
    return nullptr;
  }
};

TEST(FileRelocation, ListedFilesGetTheNewFolderInTheirOwnEncoding) {
  MovedPackage p;
  const std::string named = p.folder;
  const std::string shortName = GetShortPath(p.folder).empty() ? named : GetShortPath(p.folder);
  const std::string slashes = Replaced(named, "\\", "/");
  const std::string doubled = Replaced(named, "\\", "\\\\");
  struct Case {
    std::string path;
    std::string before;
    std::string after;  // empty: left as it was
  };
  const std::vector<Case> kCases = {
      {"app.ini", "DataDir=C:\\Program Files\\App\\data\r\nShort=C:\\PROGRA~1\\App\\x\r\n",
       InCodePage("DataDir=" + named + "\\data\r\nShort=" + shortName + "\\x\r\n")},
      {"data\\cfg.json", "\xEF\xBB\xBF{\"root\": \"C:\\\\Program Files\\\\App\\\\bin\", \"名\": 1}",
       "\xEF\xBB\xBF{\"root\": \"" + doubled + "\\\\bin\", \"名\": 1}"},
      {"KelpRegSystem32\\AppData\\Vendor\\App\\prefs.js",
       Utf16("pref(\"dir\", \"c:/program files/app/cache\");"),
       Utf16("pref(\"dir\", \"" + slashes + "/cache\");")},
      // 運 (DF 5C) beside and after the folder: a character, never a backslash.
      {"gbk.ini", InCodePage("路径=C:\\Program Files\\App\\運\r\n運C:\\Program Files\\App\r\n"),
       InCodePage("路径=" + named + "\\運\r\n運C:\\Program Files\\App\r\n")},
      {"readonly.ini", "x=C:\\Program Files\\App", InCodePage("x=" + named)},
  };
  std::vector<RelocatedFile> listed;
  for (const Case& c : kCases) {
    p.Put(c.path, c.before);
    listed.push_back({c.path, kOld, kOldShort});
  }
  ASSERT_TRUE(SetFileAttributesW(WidePath(p.At("readonly.ini")).c_str(),
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // Names nothing of the old folder: not written, its time stays.
  p.Put("unchanged.ini", "x=D:\\Elsewhere");
  const FILETIME old{0, 0x01C07385};  // early in 2001
  SetLastWrite(p.At("unchanged.ini"), old);
  p.Put("binary.dat", std::string("MZ\0\0C:\\Program Files\\App", 24));
  p.Put("locked.ini", "x=C:\\Program Files\\App");
  for (const char* path : {"unchanged.ini", "binary.dat", "locked.ini", "missing.ini"}) {
    listed.push_back({path, kOld, kOldShort});
  }
  ASSERT_EQ(WriteRelocationList(p.folder, listed, {}), static_cast<DWORD>(ERROR_SUCCESS));

  FileRelocationResult result;
  {
    UniqueFile locked(CreateFileW(WidePath(p.At("locked.ini")).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locked.Valid());
    result = RelocatePackageFiles(p.folder + "\\");
  }
  EXPECT_EQ(result.Rewritten, kCases.size());
  for (const Case& c : kCases) {
    EXPECT_EQ(ReadWholeFile(p.At(c.path)), c.after) << c.path;
    ASSERT_NE(p.Entry(c.path), nullptr);
    EXPECT_EQ(p.Entry(c.path)->Folder, named) << c.path;
  }
  EXPECT_EQ(GetFileAttributesW(WidePath(p.At("readonly.ini")).c_str()) &
                (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(Number(LastWrite(p.At("unchanged.ini"))), Number(old));
  EXPECT_EQ(p.Entry("unchanged.ini")->Folder, named);
  EXPECT_EQ(ReadWholeFile(p.At("locked.ini")), "x=C:\\Program Files\\App");
  // What could not be rewritten keeps its old folder for the next launch.
  for (const char* path : {"binary.dat", "locked.ini", "missing.ini"}) {
    ASSERT_NE(p.Entry(path), nullptr);
    EXPECT_EQ(p.Entry(path)->Folder, kOld) << path;
    EXPECT_EQ(p.Entry(path)->ShortFolder, kOldShort) << path;
  }
  ASSERT_EQ(result.Notes.size(), 3u);
  EXPECT_EQ(result.Notes[0], "已不是文本文件，未改写其中的路径：" + p.At("binary.dat"));
  EXPECT_EQ(result.Notes[1].rfind("无法读取，未改写其中的路径：" + p.At("locked.ini"), 0), 0u) << result.Notes[1];
  EXPECT_EQ(result.Notes[2], "列出的文件不存在，未改写其中的路径：" + p.At("missing.ini"));

  // A second launch from the same place writes only the file that was
  // locked before.
  const FILETIME appTime = LastWrite(p.At("app.ini"));
  const FileRelocationResult again = RelocatePackageFiles(p.folder);
  EXPECT_EQ(again.Rewritten, 1u);
  EXPECT_EQ(Number(LastWrite(p.At("app.ini"))), Number(appTime));
  EXPECT_EQ(ReadWholeFile(p.At("locked.ini")), InCodePage("x=" + named));
}

TEST(FileRelocation, BadLinesOfTheListAreNotedAndNeverActedOn) {
  MovedPackage p;
  p.Put("outside.ini", "x=C:\\Program Files\\App");
  p.Put("KelpRegSystem32\\RelocatedFiles.txt",
        "folder=C:\\Program Files\\App\r\nfile=..\\outside.ini\r\nfile=" + p.At("outside.ini") + "\r\nbogus\r\n");
  const FileRelocationResult result = RelocatePackageFiles(p.folder);
  EXPECT_EQ(result.Rewritten, 0u);
  EXPECT_EQ(result.Notes.size(), 3u);
  EXPECT_EQ(ReadWholeFile(p.At("outside.ini")), "x=C:\\Program Files\\App");
}

// The capture's scan: text naming the install directory, known folders'
// files included; the launcher's files, the registry and system folders,
// binary files and a sibling folder's name are not.
TEST(FileRelocation, CaptureListsTheFilesNamingTheInstallDirectory) {
  MovedPackage p;
  const std::string& dir = p.folder;
  p.Put("app.ini", "DataDir=" + InCodePage(dir) + "\\data\r\n");
  p.Put("KelpRegSystem32\\AppData\\Vendor\\App\\prefs.js", "user_pref(\"d\", \"" + Replaced(dir, "\\", "/") + "\");");
  p.Put("plain.txt", "nothing here");
  p.Put("sibling.ini", InCodePage("x=" + dir + "s\\y"));
  p.Put("bin\\tool.dll", std::string("MZ\0\0", 4) + dir);
  p.Put("Navolet.ini", "[ExePro]\r\npath=" + InCodePage(dir) + "\\app.exe\r\n");
  p.Put("KelpRegSystem32\\Registry\\own.reg", "@=\"" + InCodePage(dir) + "\"");
  p.Put("KelpRegSystem32\\System32\\sys.ini", InCodePage(dir));
  // An earlier list: an operator's entry for a file still there stays, one
  // for a file gone does not.
  ASSERT_EQ(WriteRelocationList(dir, {{"plain.txt", "D:\\Old", ""}, {"gone.ini", "D:\\Old", ""}}, {}),
            static_cast<DWORD>(ERROR_SUCCESS));

  const RelocationListUpdate update = ListFilesNamingPackage(dir + "\\", std::string());
  EXPECT_EQ(update.Error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(update.Listed, 3u);
  std::vector<std::string> paths;
  for (const RelocatedFile& file : p.List().Files) paths.push_back(file.Path + "=" + file.Folder);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"KelpRegSystem32\\AppData\\Vendor\\App\\prefs.js=" + dir,
                                             "app.ini=" + dir, "plain.txt=D:\\Old"}));
}

// After a tracked launch: what the program wrote since the launch began
// and names the folder joins the list; older files do not.
TEST(FileRelocation, FilesWrittenDuringTheLaunchJoinTheList) {
  MovedPackage p;
  p.Put("old.ini", InCodePage("x=" + p.folder));
  const FILETIME old{0, 0x01C07385};
  SetLastWrite(p.At("old.ini"), old);
  p.Put("new.ini", InCodePage("x=" + p.folder + "\\y"));
  std::vector<std::string> notes;
  ListFilesWrittenSince(p.folder, Number(old) + 1, notes);
  EXPECT_TRUE(notes.empty());
  const RelocationList list = p.List();
  ASSERT_EQ(list.Files.size(), 1u);
  EXPECT_EQ(list.Files[0].Path, "new.ini");
  EXPECT_EQ(list.Files[0].Folder, p.folder);
}

}  // namespace
