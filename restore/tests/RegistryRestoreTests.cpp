// The launcher's registry restore, in process: the content file's records
// and the registry-file import.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ContentRegFile.h"
#include "FileSystem.h"
#include "LauncherTestSupport.h"
#include "RegistryRestore.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "UniqueHandle.h"
#include "WideText.h"

using namespace std::string_literals;

namespace {

struct RestorePackage {
  TempFolder temp{"restore"};
  std::string launcherFolder = temp.Path() + "\\Pkg Dir\\";
  std::string registryFolder = temp.Path() + "\\Pkg Dir\\KelpRegSystem32\\Registry";
  RestorePackage() { CreateDirectoryChain(registryFolder + "\\"); }
  void WriteContentFile(const std::vector<ContentReg>& records) const {
    ASSERT_TRUE(WriteWholeFile(registryFolder + "\\KelpReg.fcr", ContentFileImage(records)));
  }
};

std::string Data(HKEY root, const std::string& path, const std::string& name, DWORD expectedType) {
  DWORD type = 0;
  std::string data;
  if (!QueryValue(root, path, name, type, data)) return "<missing>";
  if (type != expectedType) return "<type " + std::to_string(type) + ">";
  return data;
}

}  // namespace

TEST(RegistryRestore, WritesRecordsWithEveryPlaceholderExpanded) {
  RestorePackage package;
  ScratchRegKey scratch("restore");
  const std::string k = scratch.Path() + "\\Tool";
  const std::string folder = package.temp.Path() + "\\Pkg Dir";
  // The launcher's folder as the system shortens it: no space in it.
  const std::string shortFolder = GetShortPath(folder);
  ASSERT_FALSE(shortFolder.empty());
  ASSERT_EQ(shortFolder.find(' '), std::string::npos) << shortFolder;
  std::string slashFolder = folder, doubledFolder;
  for (char& c : slashFolder) c = c == '\\' ? '/' : c;
  for (char c : folder) doubledFolder += c == '\\' ? "\\\\" : std::string(1, c);
  package.WriteContentFile({
      MakeKeyRecord(kRootCurrentUser, k + "\\Empty"),
      MakeValueRecord(kRootCurrentUser, k, "exe", REG_SZ, "%CIDir%\\tool.exe\0\0\0\0\0\0"s),
      MakeValueRecord(kRootCurrentUser, k, "twice", REG_SZ, "%CIDir%;%CIDirShort%\\t.exe\0"s),
      MakeValueRecord(kRootCurrentUser, k, "lower", REG_SZ, "%cidir%\\x\0"s),
      MakeValueRecord(kRootCurrentUser, k, "expand", REG_EXPAND_SZ, "%CIDirSlash%/%TEMP%\0"s),
      MakeValueRecord(kRootCurrentUser, k, "multi", REG_MULTI_SZ, "%CIDirDouble%\0b\0\0"s),
      MakeValueRecord(kRootCurrentUser, k, "", REG_SZ, "default\0"s),
      MakeValueRecord(kRootCurrentUser, k, "dword", REG_DWORD, "\x78\x56\x34\x12"s),
      MakeValueRecord(kRootCurrentUser, k, "emptySz", REG_SZ, ""),
      MakeValueRecord(kRootCurrentUser, k, "emptyBinary", REG_BINARY, ""),
  });
  RestoreRegistry(package.launcherFolder);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, k + "\\Empty"));
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "exe", REG_SZ), folder + "\\tool.exe\0"s);
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "twice", REG_SZ),
            folder + ";" + shortFolder + "\\t.exe\0"s);
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "lower", REG_SZ), "%cidir%\\x\0"s);
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "expand", REG_EXPAND_SZ), slashFolder + "/%TEMP%\0"s);
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "multi", REG_MULTI_SZ), doubledFolder + "\0b\0\0"s);
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "", REG_SZ), "default\0"s);
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "dword", REG_DWORD), "\x78\x56\x34\x12"s);
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "emptySz", REG_SZ), "");
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "emptyBinary", REG_BINARY), "");

  // Keys the restore creates are volatile: they refuse a lasting child.
  HKEY created = nullptr;
  HKEY child = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, k.c_str(), 0, KEY_ALL_ACCESS, &created), ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKeyExA(created, "Lasting", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_CHILD_MUST_BE_VOLATILE);
  if (child != nullptr) RegCloseKey(child);
  RegCloseKey(created);
}

TEST(RegistryRestore, DriveRootLauncherFolder) {
  ContentRegFile file;
  file.SetRestoreDirectory("D:\\");
  EXPECT_EQ(file.Directory(), "D:");
  const std::string image = ContentFileImage(
      {MakeValueRecord(kRootCurrentUser, "S", "v", REG_SZ, std::string("%CIDir%\\tool.exe\0", 17))});
  ASSERT_TRUE(file.Read(reinterpret_cast<const unsigned char*>(image.data()), image.size(), SystemCodePage()));
  EXPECT_EQ(std::string(file.Records()[0]->Data.begin(), file.Records()[0]->Data.end()),
            std::string("D:\\tool.exe\0", 12));
}

TEST(RegistryRestore, AKeyThatCannotBeCreatedDoesNotStopTheOthers) {
  RestorePackage package;
  ScratchRegKey scratch("failkey");
  const std::string k = scratch.Path();
  // 0x80000009 is no root key: the record cannot be created anywhere.
  package.WriteContentFile({
      MakeKeyRecord(kRootCurrentUser, k + "\\One"),
      MakeValueRecord(kRootCurrentUser, k + "\\Two", "v", REG_DWORD, std::string("\2\0\0\0", 4)),
      MakeKeyRecord(0x80000009u, k + "\\Three"),
      MakeKeyRecord(kRootCurrentUser, k + "\\Four"),
      MakeValueRecord(kRootCurrentUser, k + "\\Five", "v", REG_DWORD, std::string("\5\0\0\0", 4)),
  });
  const RegistryRestoreOutcome outcome = RestoreRegistry(package.launcherFolder);
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Loaded);
  EXPECT_FALSE(outcome.RecordsRestored);
  for (const char* name : {"\\One", "\\Two", "\\Four", "\\Five"}) {
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, k + name)) << name;
  }
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k + "\\Five", "v", REG_DWORD), std::string("\5\0\0\0", 4));
}

TEST(RegistryRestore, AnUnknownKindStopsTheRestore) {
  RestorePackage package;
  ScratchRegKey scratch("kind");
  ContentReg foreign = MakeKeyRecord(kRootCurrentUser, scratch.Path() + "\\Foreign");
  foreign.Kind = 7;
  package.WriteContentFile({MakeKeyRecord(kRootCurrentUser, scratch.Path() + "\\Before"), foreign,
                            MakeKeyRecord(kRootCurrentUser, scratch.Path() + "\\After")});
  const RegistryRestoreOutcome outcome = RestoreRegistry(package.launcherFolder);
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Loaded);
  EXPECT_FALSE(outcome.RecordsRestored);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch.Path() + "\\Before"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch.Path() + "\\Foreign"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch.Path() + "\\After"));
}

TEST(RegistryRestore, DamagedFileAppliesTheCompleteRecords) {
  RestorePackage package;
  ScratchRegKey scratch("damaged");
  std::string image = ContentFileImage({MakeKeyRecord(kRootCurrentUser, scratch.Path() + "\\A"),
                                        MakeKeyRecord(kRootCurrentUser, scratch.Path() + "\\B")});
  image.resize(image.size() - 3);
  ASSERT_TRUE(WriteWholeFile(package.registryFolder + "\\KelpReg.fcr", image));
  const RegistryRestoreOutcome outcome = RestoreRegistry(package.launcherFolder);
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Damaged);
  EXPECT_FALSE(outcome.RecordsRestored);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch.Path() + "\\A"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch.Path() + "\\B"));
}

TEST(RegistryRestore, ImportsRegistryFilesAndWaitsForEach) {
  // No content file: the import still runs. The folder has spaces, and a
  // second file's path is too long for the narrow functions: skipped.
  RestorePackage package;
  ScratchRegKey scratch("import");
  const std::string regText = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + scratch.Path() +
                              "\\Imported]\r\n\"name\"=\"from reg file\"\r\n";
  ASSERT_TRUE(WriteWholeFile(package.registryFolder + "\\my settings.reg", regText));
  std::wstring wideFolder = L"\\\\?\\";
  for (char c : package.registryFolder) wideFolder += static_cast<wchar_t>(c);
  const std::wstring longName = wideFolder + L"\\" + std::wstring(240, L'r') + L".reg";
  HANDLE longFile = CreateFileW(longName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(longFile, INVALID_HANDLE_VALUE);
  CloseHandle(longFile);

  const RegistryRestoreOutcome outcome = RestoreRegistry(package.launcherFolder);
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Missing);
  EXPECT_TRUE(outcome.RecordsRestored);
  EXPECT_EQ(outcome.FilesImported, 1);
  // RestoreRegistry returned only after the editor finished.
  EXPECT_EQ(Data(HKEY_CURRENT_USER, scratch.Path() + "\\Imported", "name", REG_SZ),
            std::string("from reg file\0", 14));
  DeleteFileW(longName.c_str());
}

TEST(RegistryRestore, TooLongLauncherFolderIsAFailureAndRestoresNothing) {
  const RegistryRestoreOutcome outcome = RestoreRegistry("C:\\" + std::string(300, 'x') + "\\");
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Unreadable);
  EXPECT_EQ(outcome.Load.Error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_FALSE(outcome.RecordsRestored);
}

TEST(RegistryRestore, AContentFileThatCannotBeReadIsAFailureNotAnEmptyPackage) {
  RestorePackage package;
  ASSERT_TRUE(WriteWholeFile(package.registryFolder + "\\KelpReg.fcr", ContentFileImage({})));
  UniqueFile lock(CreateFileA((package.registryFolder + "\\KelpReg.fcr").c_str(), GENERIC_READ, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock);
  const RegistryRestoreOutcome outcome = RestoreRegistry(package.launcherFolder);
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Unreadable);
  EXPECT_FALSE(outcome.RecordsRestored);
}

TEST(RegistryRestore, TheRegistryEditorIsTheWindowsFoldersOwn) {
  char windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  EXPECT_EQ(RegistryEditorPath(), std::string(windows) + "\\regedit.exe");
}
