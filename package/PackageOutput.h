// The package output: what completes a portable package in the install
// directory once a capture has finished. Shared by the dialog builder (its
// OK button) and the command-line program, so both write the same package.
//
//   PackagePathCheck check = CheckPackagePaths(installDir, programPath);
//   if (check != PackagePathCheck::Accepted) ... the front end words it ...
//   ... capture ...
//   WritePackageOutput(installDir, programPath, environmentLines);
//
// PackageCapture (capture/) runs this sequence for both front ends.
// Paths are UTF-8 (the programs' inner text); the launcher
// image is the running module's resource "FILE" 129, so every program that
// calls ExtractLauncher or WritePackageOutput must link the LauncherResource
// object library (see LauncherResource.cmake). The names are PackageLayout.h's.
#pragma once

#include <string>
#include <vector>

// Outcome of the step-3 path checks, in the order they are made.
enum class PackagePathCheck {
  Accepted,
  InstallDirMissing,        // nothing exists at the install directory
  InstallDirNotFolder,      // it exists but is a file
  ProgramMissing,           // nothing exists at the program path
  ProgramIsFolder,          // the program path names a folder
  ProgramOutsideInstallDir, // not below the install directory at a folder boundary
};

// The checks the operator's paths must pass before the second scan. Both
// texts are taken as given: callers trim white space first
// (mbcs::TrimWhiteSpace), as the dialog does with its two fields.
// The program must lie inside the install directory at a folder boundary:
// after the case-insensitive prefix match comes a backslash, or the install
// directory itself ends with one (a drive root such as D:\). D:\Game with
// D:\Games\x.exe is refused.
PackagePathCheck CheckPackagePaths(const std::string& installDir, const std::string& programPath);

// The program path relative to the install directory, in the program
// path's letter case: D:\Apps\Editor + d:\apps\editor\bin\Edit.EXE gives
// bin\Edit.EXE, D:\ + D:\edit.exe gives edit.exe. Expects paths that passed
// CheckPackagePaths; otherwise returns an empty text.
std::string RelativeProgramPath(const std::string& installDir, const std::string& programPath);

// Writes key "path" of section "ExePro" in the settings file Navolet.ini of
// the install directory, and section "Session" with CleanUp=1 and
// SaveSettings=1 when the file has no such section yet (a new package is a
// tracked one; an operator's own choice stays), and section "Environment"
// with environmentLines ("NAME=value", content/EnvironmentDelta.h), which
// replace the lines of an earlier capture; without lines the section goes.
// Other sections and keys of an existing file stay. The file is in the
// system code page, byte for byte as the earlier builds wrote it, while the
// program path and every environment line are ASCII; otherwise it becomes
// UTF-16 LE with a byte-order mark, its other lines kept (the launcher
// reads both). True when the profile functions report success.
bool WriteSettingsFile(const std::string& installDir, const std::string& relativeProgram,
                       const std::vector<std::string>& environmentLines = {});

// Writes the launcher image (resource "FILE" 129 of the running module)
// to path atomically (WriteFileAtomically), replacing any file there.
// Nonzero only when the whole image is in place; otherwise the file that
// was there stays as it was.
int ExtractLauncher(const std::string& path);

struct PackageOutputResult {
  bool SettingsWritten = false;
  bool LauncherWritten = false;
  // The first file of the two that is not in place (full path); empty
  // when both are.
  std::string MissingFile;
  bool Complete() const { return SettingsWritten && LauncherWritten; }
};

// What OK does: Navolet.ini first (with the capture's environment lines,
// as WriteSettingsFile writes them), then Navolet.exe, both in the install
// directory. When the first fails the second is not written: a launcher
// already there (from an earlier capture) stays, none is added.
PackageOutputResult WritePackageOutput(const std::string& installDir, const std::string& programPath,
                                       const std::vector<std::string>& environmentLines = {});
