// The content file KelpReg.fcr on disk: saved whole or not at all, and
// loaded with a clear difference between "no file" (an empty package) and
// "a file that cannot be read" (a failure).
//
// A content file in the code-page form (content/ContentRegFile.h) has the
// code-page record KelpReg.codepage beside it: the number of the code page
// its texts are in, as ASCII digits ("936"). A package made by an earlier
// build has none; its texts are in the code page of the machine that made
// it, which is taken to be the running system's. A file in the Unicode
// form needs no record.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "CodePageText.h"
#include "ContentRegFile.h"
#include "WideText.h"

// The content file's path in the package at folder (the install directory
// or the launcher folder; a trailing backslash is allowed).
std::string ContentFilePath(const std::string& folder);
// The code-page record's path beside the content file at contentFile.
std::string CodePageRecordPath(const std::string& contentFile);

// Creates the registry folder when missing and writes the records
// atomically, in the form that holds them (codePage: the running system's;
// a test names another). A code-page form file gets its record, a Unicode
// one loses a record that was there. The files are written so that no
// moment pairs a content file with a record of another code page: the
// record goes first, and when it changes the code page of a code-page
// file already there, that file is first rewritten in the Unicode form,
// which no record concerns. A file that already holds exactly these bytes,
// read in the same code page, is left as it is (with no record added to a
// package of an earlier build). ERROR_SUCCESS or the failing call's error.
DWORD SaveContentFile(const ContentRegFile& file, const std::string& path,
                      const CodePageText& codePage = SystemCodePage());

enum class ContentLoadStatus {
  Loaded,      // every record read
  Missing,     // no content file: nothing to restore
  Unreadable,  // the file, or its code-page record, exists but could not be read (Error says why)
  Damaged,     // read, but damaged: the records before the damage are kept
               // (none when its code-page record names no code page here)
};

struct ContentLoadResult {
  ContentLoadStatus Status = ContentLoadStatus::Unreadable;
  DWORD Error = ERROR_SUCCESS;
  bool Usable() const {
    return Status == ContentLoadStatus::Loaded || Status == ContentLoadStatus::Missing;
  }
};

// Reads path into file, whose restore directory is set already, in the
// code page its record names; without a record in unrecorded (the running
// system's code page; a test names another). image, when given, receives
// the file's bytes, which ContentRegFile::WriteStored copies the records
// from.
ContentLoadResult LoadContentFile(const std::string& path, ContentRegFile& file,
                                  std::vector<unsigned char>* image = nullptr,
                                  const CodePageText& unrecorded = SystemCodePage());
