// QuillanCli capture: one whole capture without a window, ending with the
// same package the dialog builder writes on OK.
#pragma once

#include "CliArguments.h"

// Exit code: 0 package written, 1 capture or package output failed,
// 2 bad input (paths, installer that cannot be started).
int RunCapture(const CliArguments& arguments);
