// A package's text files that name its folder, on disk: the list file
// (KelpRegSystem32\RelocatedFiles.txt, RelocationList.h), reading a file
// as text, and the scan that finds such files. The capture lists the
// install directory's files, the launch rewrites them and lists those its
// program wrote (restore/FileRelocationRestore.h).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "FileSystem.h"
#include "InstallDirPlaceholder.h"
#include "RelocationList.h"
#include "TextFileRelocation.h"

std::string RelocationListPath(const std::string& packageFolder);

// The list of the package at packageFolder: Status Missing when it has
// none, Failed (Error) when it cannot be read.
struct PackageRelocationList {
  FileReadStatus Status = FileReadStatus::Failed;
  DWORD Error = ERROR_SUCCESS;
  RelocationList List;
};
PackageRelocationList ReadRelocationList(const std::string& packageFolder);
// Writes the list whole or not at all (WriteFileAtomically); the lines an
// earlier list could not use stay in it as comments.
DWORD WriteRelocationList(const std::string& packageFolder, const std::vector<RelocatedFile>& files,
                          const std::vector<RelocationListProblem>& setAside);

enum class TextFileStatus {
  Text,     // bytes hold the whole file, text holds it decoded
  NotText,  // binary (seen in its first bytes), too large or not in a known encoding
  Missing,
  Failed,   // could not be opened or read (locked, no right); error says why
};
struct TextFileRead {
  TextFileStatus Status = TextFileStatus::Failed;
  DWORD Error = ERROR_SUCCESS;
  std::vector<unsigned char> Bytes;
  DecodedText Text;
};
// Reads a file as text in the system's code page where it has no mark:
// its first kTextProbeSize bytes first, so that a binary file costs one
// small read, then the rest.
TextFileRead ReadTextFile(const std::string& path);

// Whether a scan leaves out a path below the package folder (relative,
// backslashes): the launcher's files (Navolet.*, the journal and its old
// copies), the list itself, and the folders of KelpRegSystem32 that hold
// the registry, system files and fonts. The known folders' files
// (KelpRegSystem32\AppData\...) are scanned: they are the application's
// settings too.
bool IsLeftOutOfFileScan(const std::string& relativePath);

// The files below folder (recursively) that are text naming one of
// spellings at folder boundaries, as paths relative to folder. skip is
// asked for each folder (file null: left out, it is not walked) and each
// file (as its folder's listing gives it) by its relative path; a file
// whose text cannot be read is passed over.
using FileScanSkip = std::function<bool(const std::string& relativePath, const FoundFile* file)>;
std::vector<std::string> FindTextFilesNaming(const std::string& folder,
                                             const std::vector<FolderSpelling>& spellings,
                                             const FileScanSkip& skip);

// The capture's part: lists the install directory's files that name it
// (named, or its 8.3 form shortForm) in its list file, keeping the entries
// an earlier list had for files that are still there. The list is written
// only when it lists something or was there before.
struct RelocationListUpdate {
  std::size_t Listed = 0;  // files in the list written
  DWORD Error = ERROR_SUCCESS;
};
RelocationListUpdate ListFilesNamingPackage(const std::string& installDir, const std::string& shortForm);

// Adds files to the package's list (those listed already keep their
// entries) and writes it when something was added.
RelocationListUpdate AddToRelocationList(const std::string& packageFolder, const std::vector<RelocatedFile>& files);
