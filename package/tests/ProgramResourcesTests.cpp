// The shipped programs' version resource and manifest, read from the
// built files as Explorer's Properties and the loader read them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WideText.h"

namespace {

// The build gives "/"-separated absolute paths, which are reached as drive Z: with backslashes, so
// "/out/a.exe" becomes "Z:\out\a.exe".
std::string WindowsPath(std::string linuxPath) {
  for (char& c : linuxPath) {
    if (c == '/') c = '\\';
  }
  return "Z:" + linuxPath;
}

std::string VersionString(const std::vector<char>& info, const std::string& name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring path = Wide("\\StringFileInfo\\080403a8\\" + name);
  if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
      length == 0) {
    return "<none>";
  }
  // The value points into info, so it is copied out before info goes.
  return Utf8(value, wcslen(value));
}

std::string Manifest(const std::string& program) {
  // Loading as a data file maps the resources without running the program.
  HMODULE module = LoadLibraryExW(WidePath(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return "<not loaded>";
  std::string text = "<none>";
  // Resource ID 1 is the manifest the loader applies to an executable.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  if (found != nullptr) {
    HGLOBAL loaded = LoadResource(module, found);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    // The manifest is not zero-terminated, so its resource size bounds the copy.
    if (bytes != nullptr) text.assign(bytes, SizeofResource(module, found));
  }
  FreeLibrary(module);
  return text;
}

TEST(ProgramResources, EveryProgramNamesTheProductItsVersionAndCarriesTheManifest) {
  const struct {
    const char* name;
    std::string path;
  } programs[] = {
      {"QuillanBuilder", WindowsPath(QUILLAN_BUILDER_EXE)},
      {"QuillanCli", WindowsPath(QUILLAN_CLI_EXE)},
      {"Navolet", WindowsPath(QUILLAN_LAUNCHER_IMAGE)},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.name);
    DWORD ignored = 0;
    const std::wstring path = WidePath(program.path);
    // Zero means the file has no version resource, so the assertion stops this program's checks.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    EXPECT_EQ(VersionString(info, "ProductName"), "Quillan");
    EXPECT_EQ(VersionString(info, "FileVersion"), QUILLAN_VERSION);
    EXPECT_EQ(VersionString(info, "OriginalFilename"), std::string(program.name) + ".exe");
    EXPECT_NE(VersionString(info, "FileDescription").find("Quillan"), std::string::npos);

    const std::string manifest = Manifest(program.path);
    // Each program's manifest must carry its own identity name, for example "Quillan.QuillanCli".
    EXPECT_NE(manifest.find("name=\"Quillan." + std::string(program.name) + "\""), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("supportedOS"), std::string::npos) << manifest;
  }
}

}  // namespace
