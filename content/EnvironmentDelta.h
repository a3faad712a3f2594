// The environment variables an installation added, as the lines of the
// package's [Environment] section ("NAME=value"). Installers set them in
// the machine's and the user's environment keys; the launcher sets them
// only in its own process, for the program to inherit, so a launch never
// changes the host for good. Portable: no windows.h; texts are UTF-8.
//
// Per key, the second scan's variables against the first scan's:
//   - a new variable is its whole value;
//   - a list variable (PATH, PATHEXT, PSModulePath, or any whose old value
//     holds ';') that gained entries around its old ones is only those
//     entries, around a reference to itself: PATH=%CIDir%\bin;%PATH%;X.
//     The old entries must be one run of the new ones, compared with Latin
//     letter case, spaces around them and trailing backslashes ignored;
//   - any other change to an existing variable is its new value, and is
//     reported (Replaced);
//   - a removed variable is ignored.
// Windows builds a process's Path from the machine's Path, then the
// user's; every other variable of the user overrides the machine's. So a
// Path that is new in a key extends %PATH% too, and the keys' entries for
// one variable merge into one line around one reference.
#pragma once

#include <string>
#include <vector>

#include "InstallDirPlaceholder.h"

struct EnvironmentSetting {
  std::string Name;
  std::string Value;  // as the key holds it: %VAR% references unexpanded
};

// One environment key's string values at the first and the second scan.
struct EnvironmentKeyScans {
  std::vector<EnvironmentSetting> Before;
  std::vector<EnvironmentSetting> After;
};

struct EnvironmentDelta {
  // "NAME=value" per variable, every spelling of the install directory in
  // its placeholder: first those whose captured text refers to no
  // variable, then the others, each group in the order the keys first
  // name them, so a reference finds the variable it names already set.
  std::vector<std::string> Lines;
  // The variables whose existing value was replaced whole, each once.
  std::vector<std::string> Replaced;
};

// keys: the machine's key first, then the user's. A variable whose name
// or value cannot be one line of a settings file (an '=' or a line break
// in the name, a line break in the value, an empty name) is left out.
EnvironmentDelta CompareEnvironmentKeys(const std::vector<EnvironmentKeyScans>& keys,
                                        const std::vector<FolderSpelling>& installDir);

// A line of the section as name and value, split at its first '='. False
// for a line without one or with an empty name: the launch skips it.
bool SplitEnvironmentLine(const std::string& line, std::string& name, std::string& value);
