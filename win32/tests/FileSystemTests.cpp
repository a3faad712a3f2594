#include "FileSystem.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "MbcsText.h"
#include "TempFolder.h"

namespace {

const std::string kJou = "\x81\x5C";  // 乗: trail byte 0x5C

TEST(FileSystem, CreateDirectoryChainMakesEveryFolderBeforeTheLastBackslash) {
  TempFolder temp;
  const std::string target = temp.Path() + "\\a\\" + kJou + "\\c\\file.txt";
  CreateDirectoryChain(target);
  EXPECT_TRUE(IsDirectory(temp.Path() + "\\a\\" + kJou + "\\c"));
  // 乗 is one folder name, never cut at its trail byte.
  EXPECT_TRUE(IsDirectory(temp.Path() + "\\a\\" + kJou));
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((temp.Path() + "\\a\\*").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  int children = 0;
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") {
      ++children;
      EXPECT_EQ(name, kJou);
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  EXPECT_EQ(children, 1);
  EXPECT_FALSE(PathExists(target));
  CreateDirectoryChain("");  // does nothing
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
  char folder[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
  return std::string(folder, length < MAX_PATH ? length : 0);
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
  const std::string folder = temp.Path() + "\\Long Folder " + kJou + " Name";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((folder + "\\inner").c_str(), nullptr));
  const std::string shortPath = GetShortPath(folder);
  ASSERT_FALSE(shortPath.empty());
  EXPECT_EQ(shortPath.find(' '), std::string::npos) << shortPath;
  EXPECT_NE(shortPath, folder);
  EXPECT_TRUE(IsDirectory(shortPath + "\\inner")) << shortPath;
  EXPECT_EQ(GetShortPath(folder + "\\missing"), "");
  EXPECT_EQ(GetShortPath(""), "");
}

}  // namespace
