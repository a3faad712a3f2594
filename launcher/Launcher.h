// Navolet's start-up: restore the package's registry and system files from
// the launcher's own folder, then start the program named in Navolet.ini.
// A tracked launch (launcher/Session.h) also waits for the program and puts
// the machine back afterwards.
#pragma once

// The whole pass after the framework start; returns the exit code. A
// Navolet.ini with a [Session] section makes it a tracked launch
// (Session.h); without one the launcher restores, starts the program
// through the shell and exits.
int RunLauncher();
