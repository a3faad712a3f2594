#include "FileSystem.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "MbcsText.h"
#include "TempFolder.h"
#include "UnicodeNames.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// The names directly in folder, as the file system lists them.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  UniqueFind find(FindFirstFileW(WidePath(folder + "\\*").c_str(), &entry));
  if (!find) return names;
  do {
    const std::string name = Utf8(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find.Get(), &entry));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileSystem, CreateDirectoryChainMakesEveryFolderBeforeTheLastBackslash) {
  for (const UnicodeName& name : UnicodeNames()) {
    TempFolder temp;
    const std::string target = temp.Path() + "\\a\\" + name.Text + "\\c\\file.txt";
    CreateDirectoryChain(target);
    EXPECT_TRUE(IsDirectory(temp.Path() + "\\a\\" + name.Text + "\\c")) << name.What;
    // One folder of exactly that name.
    EXPECT_EQ(NamesIn(temp.Path() + "\\a"), std::vector<std::string>{name.Text}) << name.What;
    EXPECT_FALSE(PathExists(target)) << name.What;
  }
  CreateDirectoryChain("");  // does nothing
}

// A tree deeper than MAX_PATH, with names no code page holds, is made,
// found, read, written, listed, spelled and removed like any other.
TEST(FileSystem, PathsLongerThanMaxPathWorkEverywhere) {
  TempFolder temp("long");
  std::string names;
  for (const UnicodeName& name : UnicodeNames()) names += name.Text;
  std::string folder = temp.Path();
  while (folder.size() < 400) folder += "\\" + names + std::string(40, 'd');
  const std::string file = folder + "\\" + names + ".bin";
  ASSERT_TRUE(NeedsLongPathForm(file));
  CreateDirectoryChain(file);
  ASSERT_TRUE(IsDirectory(folder));
  const std::string bytes = "long path \xE9\x81\x8B";
  ASSERT_EQ(WriteFileAtomically(file, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(PathExists(file));
  EXPECT_FALSE(IsDirectory(file));
  std::vector<unsigned char> read;
  EXPECT_EQ(ReadWholeFile(file, read).Status, FileReadStatus::Read);
  EXPECT_EQ(std::string(read.begin(), read.end()), bytes);

  // The spellings come back without the long form's prefix.
  EXPECT_EQ(GetLongPath(file), file);
  const std::string shortPath = GetShortPath(file);
  ASSERT_FALSE(shortPath.empty());
  EXPECT_NE(shortPath.substr(0, 4), "\\\\?\\");
  EXPECT_LT(shortPath.size(), file.size());
  EXPECT_TRUE(PathExists(shortPath)) << shortPath;

  std::vector<std::string> files;
  ForEachFileBelow(temp.Path(), [&files](const std::string& path) { files.push_back(path); });
  EXPECT_EQ(files, std::vector<std::string>{file});
  const std::string top = temp.Path() + "\\" + names + std::string(40, 'd');
  EXPECT_TRUE(DeleteFolderTree(top));
  EXPECT_FALSE(PathExists(top));
}

// The machine a program or library is built for (the PE header's
// Machine); 0 when the file is no PE image.
WORD MachineOf(const std::string& path) {
  const std::string image = ReadWholeFile(path);
  auto at = [&](std::size_t offset, std::size_t bytes) {
    unsigned long value = 0;
    for (std::size_t i = bytes; i-- > 0;) value = value << 8 | static_cast<unsigned char>(image[offset + i]);
    return value;
  };
  if (image.size() < 0x40 || image.compare(0, 2, "MZ") != 0) return 0;
  const std::size_t header = at(0x3C, 4);
  if (header > image.size() - 6 || image.compare(header, 4, std::string("PE\0\0", 4)) != 0) return 0;
  return static_cast<WORD>(at(header + 4, 2));
}

std::string WindowsFolder() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
  return Utf8(folder, length < MAX_PATH ? length : 0);
}

// Each folder is the one its name promises: told apart by the machine the
// programs and libraries in it are built for, which no other folder of
// the system matches by chance.
TEST(FileSystem, ModuleAndSystemFoldersHoldTheProgramsTheirNamesPromise) {
  const WORD thisBuild = sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
  const WORD native = IsWindows64Bit() ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
  const std::string module = GetModulePath();
  EXPECT_EQ(module.substr(module.size() - std::string("\\Win32Tests.exe").size()), "\\Win32Tests.exe");
  EXPECT_EQ(MachineOf(module), thisBuild) << module;

  // System32 by name; for a 32-bit build on 64-bit Windows the file
  // system shows the 32-bit libraries there.
  const std::string system = GetSystemFolder();
  EXPECT_EQ(mbcs::CompareNoCase(system, WindowsFolder() + "\\system32"), 0) << system;
  EXPECT_EQ(MachineOf(system + "\\kernel32.dll"), thisBuild) << system;
  // The native folder holds the running Windows' own libraries, whatever
  // this build is (for a 32-bit build on 64-bit Windows: Sysnative).
  const std::string nativeSystem = GetNativeSystemFolder();
  EXPECT_EQ(MachineOf(nativeSystem + "\\kernel32.dll"), native) << nativeSystem;
  const std::string wow64 = GetWow64SystemFolder();
  if (IsWindows64Bit()) {
    EXPECT_TRUE(IsDirectory(wow64)) << wow64;
    EXPECT_EQ(mbcs::CompareNoCase(wow64, WindowsFolder() + "\\syswow64"), 0) << wow64;
  } else {
    EXPECT_EQ(wow64, "");
  }
}

TEST(FileSystem, ShortPathNamesTheSameFolderWithoutLongNames) {
  TempFolder temp;
  const std::string folder = temp.Path() + "\\Long Folder 運 한국어 Name";
  CreateDirectoryChain(folder + "\\inner\\");
  ASSERT_TRUE(IsDirectory(folder + "\\inner"));
  const std::string shortPath = GetShortPath(folder);
  ASSERT_FALSE(shortPath.empty());
  EXPECT_EQ(shortPath.find(' '), std::string::npos) << shortPath;
  EXPECT_NE(shortPath, folder);
  EXPECT_TRUE(IsDirectory(shortPath + "\\inner")) << shortPath;
  EXPECT_EQ(GetLongPath(shortPath), folder);
  EXPECT_EQ(GetShortPath(folder + "\\missing"), "");
  EXPECT_EQ(GetShortPath(""), "");
}

}  // namespace
