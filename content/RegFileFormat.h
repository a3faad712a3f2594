// The two formats of a registry file, as the registry editor reads them.
// Portable.
//   REGEDIT4: the file is in the code page; hex(1), hex(2) and hex(7) data
//     are the code-page bytes of the string.
//   "Windows Registry Editor Version 5.00": the file is UTF-16 LE with a
//     byte-order mark; those hex data are the string's UTF-16 LE bytes.
#pragma once

enum class RegFileFormat {
  Regedit4,
  Version5,
};
