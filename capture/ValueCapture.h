// Reading one added value from the live registry into a record.
#pragma once

#include <windows.h>

#include <string>

#include "ContentReg.h"

// Builder: makes record a value record holding the value's current data,
// of any type and size (none included), in the inner form (the string
// types as UTF-8: RegistryKey::QueryValue), with every spelling of the install
// directory (record.Directory, record.ShortDirectory) in its string data
// replaced by its placeholder (PutCIDirInData). The registry compare names
// a key's default value "@". False, with the cause logged, when the key or
// the value cannot be read.
bool NewRegValue(ContentReg& record, HKEY root, const std::string& keyPath,
                 const std::string& valueName);
