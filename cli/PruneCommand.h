// QuillanCli prune: exclusion rules applied to a package that exists
// already (PackagePrune.h), and QuillanCli exclusions: the built-in list.
#pragma once

#include "CliArguments.h"

// Exit code: 0 pruned (or nothing to remove), 1 the package could not be
// pruned (it is left as it was), 2 bad input (rules file, no package).
int RunPrune(const CliArguments& arguments);

// Prints the built-in list on standard output, as it is stored. Exit code 0.
int RunExclusions();
