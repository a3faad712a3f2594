#include "CaptureRoots.h"

#include <utility>

#include "FileSystem.h"
#include "KnownFolders.h"

CaptureRoots ProductionCaptureRoots() {
  CaptureRoots roots;
  roots.UserRoot = HKEY_CURRENT_USER;
  roots.UserKey = "Software";
  roots.MachineRoot = HKEY_LOCAL_MACHINE;
  roots.MachineKey = "Software";
  roots.SystemFolder = GetNativeSystemFolder();
  roots.Wow64SystemFolder = GetWow64SystemFolder();
  for (KnownFolder& folder : KnownFolders()) {
    roots.KnownFolders.push_back(CaptureFolder{folder.Token, std::move(folder.Path)});
  }
  roots.EnvironmentKeys = {
      {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"},
      {HKEY_CURRENT_USER, "Environment"},
  };
  // An operator who keeps the capture programs in Program Files would
  // otherwise find their log in every package.
  roots.LoggingPrograms.push_back(GetModulePath());
  return roots;
}
