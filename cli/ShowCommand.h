// QuillanCli show: what a package holds, as a registry file that
// "regedit /s" can import, followed by the captured system files and the
// program the launcher starts (as comment lines).
//
// When every character of that text fits the system code page it is a
// REGEDIT4 file in the code page, as earlier builds printed. Otherwise it
// is a "Windows Registry Editor Version 5.00" file: on a console as it
// is, redirected into a file as UTF-16 with its byte-order mark (the form
// the registry editor writes and imports), into a pipe as UTF-8 (with a
// note on standard error). --utf8 makes every redirected form UTF-8.
#pragma once

#include <string>

// Exit code: 0 shown, 1 the content file is damaged (the records before
// the damage are shown), 2 no package at that path.
int RunShow(const std::string& package);
