// What a package folder holds, for the capture summary and for show.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PackageLayout.h"

// The install directory as the package output wants it: full path, white
// space and trailing backslashes off, except that a drive root keeps its
// one backslash (D:\). Empty when the path cannot be resolved.
std::string FullInstallDir(const std::string& path);
// A full path; empty when it cannot be resolved.
std::string FullPath(const std::string& path);

// Files below install directory\<packageSubfolder> (one of the package
// layout's captured-file folders), as paths relative to that folder, sorted.
std::vector<std::string> ListCapturedFiles(
    const std::string& installDir, const std::string& packageSubfolder = package::kSystemFilesFolder);

// A package made on 64-bit Windows says so by its SysWOW64 folder, even an
// empty one: its System32 files are then the native folder's. Without it
// the launcher keeps the older packages' rule. Makes that folder in the
// install directory.
void MarkMadeOn64BitWindows(const std::string& installDir);
// Whether the package in installDir bears that mark.
bool PackageMadeOn64BitWindows(const std::string& installDir);

// The walk below every copy of package files onto a machine (the plain
// launch's and the tracked one's, system files and known folders' files
// alike): each file below packageFolder (depth first) with its place behind
// packageFolder below targetFolder. Paths are UTF-8, of any length (the
// file functions take them through WidePath).
using PackageFileVisit = std::function<void(const std::string& source, const std::string& target)>;
void ForEachPackageFile(const std::string& packageFolder, const std::string& targetFolder,
                        const PackageFileVisit& visit);

// The value of key path in section ExePro of settingsFile (at most 259
// characters), whether the file is in the code page or in UTF-16; empty
// when the file, section or key is missing.
std::string ReadProgramPath(const std::string& settingsFile);
// ReadProgramPath of the install directory's Navolet.ini; false when there
// is no settings file.
bool ReadProgramSetting(const std::string& installDir, std::string& value);
