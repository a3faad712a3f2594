// Reading the environment keys a capture compares (CaptureRoots'
// EnvironmentKeys): their values as variables, once per scan.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "EnvironmentDelta.h"

struct EnvironmentKeyRead {
  LONG Error = ERROR_SUCCESS;  // the open or a read that failed
  std::vector<EnvironmentSetting> Variables;
};

// The REG_SZ and REG_EXPAND_SZ values of root\path (64-bit view), in the
// key's order, each the text before its first zero; an expandable value
// keeps its %VAR% references, which the launch expands. A key that is not
// there holds no variables and is no error: a user's first variable makes
// it.
EnvironmentKeyRead ReadEnvironmentKey(HKEY root, const std::string& path);
