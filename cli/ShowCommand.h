// QuillanCli show: what a package holds, as a registry file that
// "regedit /s" can import, followed by the captured system files and the
// program the launcher starts (as comment lines).
#pragma once

#include <string>

// Exit code: 0 shown, 1 the content file is damaged (the records before
// the damage are shown), 2 no package at that path.
int RunShow(const std::string& package);
