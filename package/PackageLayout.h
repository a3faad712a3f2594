// The names of a package's layout, shared by everything that writes or
// reads a package: the capture, the package output, the launcher and
// QuillanCli. Portable.
//
//   <install directory>             the package
//     Navolet.exe                   the launcher
//     Navolet.ini                   [ExePro] path=<program, relative>
//     KelpRegSystem32               captured state:
//       Registry\KelpReg.fcr        the captured keys and values
//       Registry\*.reg              the operator's own registry files
//       System32\...                the captured files of the system folder
//       SysWOW64\...                those of the 32-bit system folder of 64-bit
//                                   Windows (the folder is made by every capture
//                                   on 64-bit Windows, even when empty)
#pragma once

namespace package {

constexpr char kPackageFolder[] = "KelpRegSystem32";
constexpr char kRegistryFolder[] = "KelpRegSystem32\\Registry";
constexpr char kSystemFilesFolder[] = "KelpRegSystem32\\System32";
constexpr char kWow64SystemFilesFolder[] = "KelpRegSystem32\\SysWOW64";
constexpr char kContentFile[] = "KelpRegSystem32\\Registry\\KelpReg.fcr";
constexpr char kContentFileName[] = "KelpReg.fcr";
constexpr char kSettingsFileName[] = "Navolet.ini";
constexpr char kLauncherFileName[] = "Navolet.exe";
constexpr char kSettingsSection[] = "ExePro";
constexpr char kProgramKey[] = "path";

}  // namespace package
