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
#include "UnicodeNames.h"
#include "UnicodeText.h"
#include "UniqueHandle.h"
#include "WideText.h"

using namespace std::string_literals;

namespace {

struct RestorePackage {
  TempFolder temp{"restore"};
  std::string launcherFolder = temp.Path() + "\\Pkg Dir\\";
  std::string registryFolder = temp.Path() + "\\Pkg Dir\\KelpRegSystem32\\Registry";
  // The trailing backslash makes Registry itself one of the folders created, so both helpers below
  // can write the content file straight into it.
  RestorePackage() { CreateDirectoryChain(registryFolder + "\\"); }
  // The records in the content file's first form, byte for byte.
  void WriteContentFile(const std::vector<ContentReg>& records) const {
    // A failed ASSERT inside this void helper returns only from the helper, so the calling test
    // goes on and reports its own mismatches afterwards.
    ASSERT_TRUE(WriteWholeFile(registryFolder + "\\KelpReg.fcr", ContentFileImage(records)));
  }
  // The records in the form the package's store chooses for them.
  void SaveContent(const std::vector<ContentReg>& records) const {
    ASSERT_TRUE(SaveRecords(registryFolder + "\\KelpReg.fcr", records));
  }
};

// Returns the stored data, trailing zeros included, or a marker such as "<missing>" or "<type 4>",
// so a failed EXPECT_EQ shows why a value is wrong rather than only that it differs.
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
  // Two more spellings of the folder for the %CIDirSlash% and %CIDirDouble% placeholders: every
  // backslash becomes a slash in one and becomes two backslashes in the other.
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
  // The launcher folder ends in a backslash, yet every expected value below uses the folder
  // without it: the expansion drops that separator before joining "\tool.exe".
  RestoreRegistry(package.launcherFolder);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, k + "\\Empty"));
  // Written with seven zeros after the text, read back with one: the restore keeps nothing after a
  // REG_SZ's first terminator.
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "exe", REG_SZ), folder + "\\tool.exe\0"s);
  // Both placeholders in one value are expanded, each to its own form: the long folder, then the
  // short one.
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "twice", REG_SZ),
            folder + ";" + shortFolder + "\\t.exe\0"s);
  // Matching is case-sensitive: a lower-case %cidir% is written unchanged.
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "lower", REG_SZ), "%cidir%\\x\0"s);
  // Only the package's own placeholder is expanded; %TEMP% stays in the REG_EXPAND_SZ data for
  // whoever reads the value later.
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "expand", REG_EXPAND_SZ), slashFolder + "/%TEMP%\0"s);
  // In REG_MULTI_SZ data every string keeps its own zero and the list its closing zero; only the
  // placeholder text changes.
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "multi", REG_MULTI_SZ), doubledFolder + "\0b\0\0"s);
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "", REG_SZ), "default\0"s);
  // Non-string data is copied byte for byte; these four bytes are 0x12345678 in little-endian
  // order.
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "dword", REG_DWORD), "\x78\x56\x34\x12"s);
  // Empty data stays empty for both types: no terminator is added to an empty REG_SZ.
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "emptySz", REG_SZ), "");
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k, "emptyBinary", REG_BINARY), "");

  // Keys the restore creates are volatile: they refuse a lasting child.
  UniqueRegKey created, child;
  // Opens the restored key itself, since a key's volatility shows only when a child is created
  // under it.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Wide(k).c_str(), 0, KEY_ALL_ACCESS, created.Put()), ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKeyExW(created.Get(), L"Lasting", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, child.Put(), nullptr),
            ERROR_CHILD_MUST_BE_VOLATILE);
}

// Names and string data hold any character: the records carry UTF-8, and
// the registry gets exactly those characters in UTF-16, zeros in their
// places; a placeholder beside them is expanded as anywhere else.
TEST(RegistryRestore, UnicodeNamesAndStringDataArriveExactly) {
  RestorePackage package;
  ScratchRegKey scratch("unicode");
  std::vector<ContentReg> records;
  for (const UnicodeName& name : UnicodeNames()) {
    const std::string key = scratch.Path() + "\\" + name.Text + "\\" + name.Text;
    records.push_back(MakeKeyRecord(kRootCurrentUser, key));
    // Each name appears as key, value name and data, so a mismatch in any of the three conversions
    // fails the loop for that name.
    records.push_back(MakeValueRecord(kRootCurrentUser, key, name.Text, REG_SZ, name.Text + "\0"s));
    records.push_back(MakeValueRecord(kRootCurrentUser, key, "", REG_EXPAND_SZ, "%CIDir%\\" + name.Text + "\0"s));
    records.push_back(
        MakeValueRecord(kRootCurrentUser, key, "multi", REG_MULTI_SZ, name.Text + "\0\0"s + name.Text + "\0\0"s));
  }
  package.SaveContent(records);
  const RegistryRestoreOutcome outcome = RestoreRegistry(package.launcherFolder);
  EXPECT_TRUE(outcome.RecordsRestored);
  const std::string folder = package.temp.Path() + "\\Pkg Dir";
  // Converts the expected UTF-8 into the UTF-16LE bytes the registry stores, so each zero becomes
  // two zero bytes and the comparison with QueryRawValue is byte for byte.
  auto utf16 = [](const std::string& text) {
    const std::vector<unsigned char> bytes = text::Utf16LeFromUtf8(text);
    return std::string(bytes.begin(), bytes.end());
  };
  for (const UnicodeName& name : UnicodeNames()) {
    const std::string key = scratch.Path() + "\\" + name.Text + "\\" + name.Text;
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(QueryRawValue(HKEY_CURRENT_USER, key, name.Text, type, bytes)) << name.What;
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(bytes, utf16(name.Text + "\0"s)) << name.What;
    ASSERT_TRUE(QueryRawValue(HKEY_CURRENT_USER, key, "", type, bytes)) << name.What;
    // The default value's %CIDir% was expanded before conversion, so the folder and the name
    // arrive together in UTF-16.
    EXPECT_EQ(bytes, utf16(folder + "\\" + name.Text + "\0"s)) << name.What;
    ASSERT_TRUE(QueryRawValue(HKEY_CURRENT_USER, key, "multi", type, bytes)) << name.What;
    EXPECT_EQ(bytes, utf16(name.Text + "\0\0"s + name.Text + "\0\0"s)) << name.What;
  }
}

TEST(RegistryRestore, DriveRootLauncherFolder) {
  ContentRegFile file;
  file.SetRestoreDirectory("D:\\");
  // A drive root's trailing backslash is dropped like any other; otherwise the expansion below
  // would give "D:\\tool.exe" with a doubled separator.
  EXPECT_EQ(file.Directory(), "D:");
  // The length is given because the literal holds a zero: 16 characters of "%CIDir%\tool.exe" plus
  // that zero make 17.
  const std::string image = ContentFileImage(
      {MakeValueRecord(kRootCurrentUser, "S", "v", REG_SZ, std::string("%CIDir%\\tool.exe\0", 17))});
  // This image is the first form, so its text is decoded with the system code page.
  ASSERT_TRUE(file.Read(reinterpret_cast<const unsigned char*>(image.data()), image.size(), SystemCodePage()));
  // 12 bytes: "D:" (2), the backslash (1), "tool.exe" (8) and the zero (1).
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
  // The file itself loaded; only writing one record failed.
  const RegistryRestoreOutcome outcome = RestoreRegistry(package.launcherFolder);
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Loaded);
  // One failed record makes the whole result false, even though the records on either side of it
  // are written.
  EXPECT_FALSE(outcome.RecordsRestored);
  for (const char* name : {"\\One", "\\Two", "\\Four", "\\Five"}) {
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, k + name)) << name;
  }
  // Five is written after the failure, so its data proves the walk carried on past the bad root.
  EXPECT_EQ(Data(HKEY_CURRENT_USER, k + "\\Five", "v", REG_DWORD), std::string("\5\0\0\0", 4));
}

TEST(RegistryRestore, AnUnknownKindStopsTheRestore) {
  RestorePackage package;
  ScratchRegKey scratch("kind");
  ContentReg foreign = MakeKeyRecord(kRootCurrentUser, scratch.Path() + "\\Foreign");
  foreign.Kind = 7;
  package.WriteContentFile({MakeKeyRecord(kRootCurrentUser, scratch.Path() + "\\Before"), foreign,
                            MakeKeyRecord(kRootCurrentUser, scratch.Path() + "\\After")});
  // Unlike an uncreatable key, an unknown kind ends the walk: records before it are written, the
  // unknown one and every later one are not.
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
  // Cutting three bytes leaves the last record incomplete, while the first stays whole.
  image.resize(image.size() - 3);
  ASSERT_TRUE(WriteWholeFile(package.registryFolder + "\\KelpReg.fcr", image));
  const RegistryRestoreOutcome outcome = RestoreRegistry(package.launcherFolder);
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Damaged);
  // A damaged file counts as a failure even though its complete records were applied.
  EXPECT_FALSE(outcome.RecordsRestored);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch.Path() + "\\A"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch.Path() + "\\B"));
}

// A REGEDIT4 file is in the code page, a version 5 file in UTF-16: the
// registry editor imports both, and a version 5 file carries names no code
// page has. No content file: the import still runs. The folder has spaces,
// and one file's path is longer than the classic limit.
TEST(RegistryRestore, ImportsRegistryFilesAndWaitsForEach) {
  RestorePackage package;
  ScratchRegKey scratch("import");
  std::string regText;
  // The test needs a system code page that holds 運 and 表; without one the conversion fails and the
  // test stops here.
  ASSERT_TRUE(SystemCodePage().FromUtf8("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + scratch.Path() +
                                            "\\Imported 運]\r\n\"name\"=\"from reg file 表\"\r\n",
                                        regText));
  ASSERT_TRUE(WriteWholeFile(package.registryFolder + "\\my settings.reg", regText));
  std::string unicodeText = "Windows Registry Editor Version 5.00\r\n\r\n";
  for (const UnicodeName& name : UnicodeNames()) {
    unicodeText += "[HKEY_CURRENT_USER\\" + scratch.Path() + "\\" + name.Text + "]\r\n\"" + name.Text + "\"=\"" +
                   name.Text + "\"\r\n\r\n";
  }
  const std::vector<unsigned char> units = text::Utf16LeFromUtf8(unicodeText);
  // Together with the temporary folder, 240 characters put this file's path past MAX_PATH.
  const std::string longName = package.registryFolder + "\\" + std::string(240, 'r') + ".reg";
  // FF FE is the UTF-16LE byte-order mark that opens a version 5 file.
  ASSERT_TRUE(WriteWholeFile(longName, "\xFF\xFE" + std::string(units.begin(), units.end())));

  const RegistryRestoreOutcome outcome = RestoreRegistry(package.launcherFolder);
  // Without a content file no record can fail, so RecordsRestored is true and the imports still
  // run.
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Missing);
  EXPECT_TRUE(outcome.RecordsRestored);
  // Both files are counted: the code-page file with a space in its name and the long UTF-16 one.
  EXPECT_EQ(outcome.FilesImported, 2);
  // RestoreRegistry returned only after the editor finished.
  EXPECT_EQ(Data(HKEY_CURRENT_USER, scratch.Path() + "\\Imported 運", "name", REG_SZ), "from reg file 表\0"s);
  for (const UnicodeName& name : UnicodeNames()) {
    EXPECT_EQ(Data(HKEY_CURRENT_USER, scratch.Path() + "\\" + name.Text, name.Text, REG_SZ), name.Text + "\0"s)
        << name.What;
  }
}

// A launcher folder longer than the classic path limit finds its content
// file and restores it.
TEST(RegistryRestore, ALauncherFolderBeyondThePathLimitRestoresItsRecords) {
  TempFolder temp("longrestore");
  ScratchRegKey scratch("longrestore");
  const std::string folder = temp.Path() + "\\" + std::string(120, 'l') + "\\한국어 " + std::string(120, 'l');
  // Checked here so the test cannot pass merely because the temporary folder happened to be short.
  ASSERT_GT(folder.size(), static_cast<std::size_t>(MAX_PATH));
  CreateDirectoryChain(folder + "\\KelpRegSystem32\\Registry\\");
  ASSERT_TRUE(SaveRecords(folder + "\\KelpRegSystem32\\Registry\\KelpReg.fcr",
                          {MakeValueRecord(kRootCurrentUser, scratch.Path(), "exe", REG_SZ, "%CIDir%\\tool.exe\0"s)}));
  const RegistryRestoreOutcome outcome = RestoreRegistry(folder + "\\");
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Loaded);
  EXPECT_TRUE(outcome.RecordsRestored);
  // Expanded to the full long folder, without its trailing backslash.
  EXPECT_EQ(Data(HKEY_CURRENT_USER, scratch.Path(), "exe", REG_SZ), folder + "\\tool.exe\0"s);
}

TEST(RegistryRestore, AContentFileThatCannotBeReadIsAFailureNotAnEmptyPackage) {
  RestorePackage package;
  ASSERT_TRUE(WriteWholeFile(package.registryFolder + "\\KelpReg.fcr", ContentFileImage({})));
  // Share mode 0 keeps every other open out while the handle lives, so the restore cannot read a
  // file that does exist.
  UniqueFile lock(CreateFileW(Wide(package.registryFolder + "\\KelpReg.fcr").c_str(), GENERIC_READ, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock);
  const RegistryRestoreOutcome outcome = RestoreRegistry(package.launcherFolder);
  EXPECT_EQ(outcome.Load.Status, ContentLoadStatus::Unreadable);
  // An empty but readable file would restore nothing and succeed; a file that cannot be read must
  // not look like that.
  EXPECT_FALSE(outcome.RecordsRestored);
}

TEST(RegistryRestore, TheRegistryEditorIsTheWindowsFoldersOwn) {
  wchar_t windows[MAX_PATH] = {};
  // GetWindowsDirectoryW returns 0 on failure, and the comparison below would then mean nothing.
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  // The editor's path is the Windows folder with regedit.exe appended.
  EXPECT_EQ(RegistryEditorPath(), Utf8(windows) + "\\regedit.exe");
}
