// The list of a package's files that name its folder
// (KelpRegSystem32\RelocatedFiles.txt): the capture writes it, the
// operator may edit it, each launch rewrites the files it lists and notes
// the folder they now name. Portable: no windows.h.
//
//   ; comment lines (';' or '#')
//   folder=C:\Program Files\App       the folder the following files name
//   short=C:\PROGRA~1\App             its 8.3 form (optional)
//   file=data\settings.ini            a file, relative to the package folder
//   file=KelpRegSystem32\AppData\Vendor\App\prefs.js
//
// folder= and short= hold for the file= lines after them, until the next
// folder= (which clears short=). UTF-8 with a byte-order mark, CRLF.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "CodePageText.h"

struct RelocatedFile {
  std::string Path;         // relative to the package folder, backslashes
  std::string Folder;       // the folder the file names
  std::string ShortFolder;  // its 8.3 form; empty: none known
};

// A line that was not acted on, and why (in the programs' Chinese).
struct RelocationListProblem {
  std::size_t Line = 0;  // from 1
  std::string Text;
  std::string Reason;
};

struct RelocationList {
  std::vector<RelocatedFile> Files;
  std::vector<RelocationListProblem> Problems;
};

// The list's text (UTF-8) as entries. A file= line that is empty,
// absolute, on a drive, holds a ':' or a ".." part, or comes before any
// folder=, and a line of no known kind, are problems: never entries, so
// every entry stays inside the package folder. Slashes in a path become
// backslashes.
RelocationList ParseRelocationList(const std::string& utf8);

// The list file's bytes (byte-order mark, the comment header, CRLF),
// folder= and short= written where they change. The lines of setAside
// (problems of the list read before) end it as comments with their
// reason, so that a list written again keeps what the operator typed.
std::vector<unsigned char> FormatRelocationList(const std::vector<RelocatedFile>& files,
                                                const std::vector<RelocationListProblem>& setAside =
                                                    std::vector<RelocationListProblem>());

// The list file's bytes as UTF-8, read as EditableFileText reads them: an
// operator's editor may have saved it in UTF-8 without a mark, or in the
// code page.
std::string RelocationListText(const std::vector<unsigned char>& bytes, const CodePageText& codePage);

// files with more added: an entry whose path (Latin letter case ignored)
// is there already is left out.
void AddRelocatedFiles(std::vector<RelocatedFile>& files, const std::vector<RelocatedFile>& more);
