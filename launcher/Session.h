// Navolet's tracked launch, chosen by a [Session] section in Navolet.ini:
//
//   [Session]
//   CleanUp=1        note what the restore changes first, put it all back
//                    when the program has ended (and after a launch that
//                    never finished)
//   SaveSettings=1   store the program's keys back into the package when it
//                    has ended, so its settings travel with the folder
//
// With the section the launcher restores with lasting keys, starts the
// program with its own command-line arguments in the program's folder,
// waits for it and every process it starts (a job object), then saves and
// cleans up. A second start from the same folder while the first runs only
// starts the program, into the first one's job. Without the section the
// launcher restores, starts the program and exits, as it always did.
#pragma once

#include <string>

struct SessionSettings {
  bool Present = false;  // the section has at least one key
  bool CleanUp = true;   // a missing key counts as 1
  bool SaveSettings = true;
};

SessionSettings ReadSessionSettings(const std::string& settingsFile);

// The tracked launch from launcherFolder (with its trailing backslash) of
// the program named in settingsFile; returns the exit code: 0, 1 when the
// restore could not write everything (Navolet.log says what), or 2 when
// the journal could not be written anywhere, so that nothing was changed
// and the program was not started (a warning box says why).
int RunSession(const std::string& launcherFolder, const std::string& settingsFile,
               const SessionSettings& settings);

// The names of the objects the launches of one package folder share.
struct SessionObjectNames {
  std::string Mutex;  // held by the launch that restores and cleans up
  std::string Job;    // every program process of the package
  std::string Ready;  // set while programs may join the job
};
SessionObjectNames SessionNamesFor(const std::string& launcherFolder);
