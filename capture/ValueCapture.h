// Reading one added value from the live registry into a record.
#pragma once

#include <windows.h>

#include <string>

#include "ContentReg.h"

// Builder: makes record a value record holding the value's current data,
// with the install directory (record.Directory) in REG_SZ text replaced by
// the placeholder. The registry compare names a key's default value "@".
// False, with the cause logged, when it cannot be captured.
bool NewRegValue(ContentReg& record, HKEY root, const std::string& keyPath,
                 const std::string& valueName);
