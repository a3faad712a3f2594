// Paths inside the package's own files at launch: the files its list
// (KelpRegSystem32\RelocatedFiles.txt) names get the package's current
// folder in place of the one they last named, before the registry restore
// and the copies (so the known folders' files go out rewritten); after a
// tracked launch, files its program wrote that name the folder join the
// list. Both launches call it; neither ever stops for it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct FileRelocationResult {
  std::size_t Rewritten = 0;
  // What was not done, one line each (for Navolet.log or standard error):
  // a bad line of the list, a listed file missing, locked, no longer text
  // or whose new folder its code page cannot spell, a file or the list
  // that could not be written (a package folder that cannot be written is
  // one line).
  std::vector<std::string> Notes;
};

// Rewrites each listed file of the package at packageFolder in place:
// every spelling of the folder its entry names becomes the same spelling
// of packageFolder (the 8.3 form from the system, the folder as named
// where it gives none); on a removable drive whose letter changed, paths
// on the old letter get the new one. A file keeps its encoding and its
// attributes, is written whole or not at all, and only when it changed.
// The list then names the new folder for each file dealt with; a file that
// could not be rewritten keeps its old folder, so a later launch still
// rewrites it.
FileRelocationResult RelocatePackageFiles(const std::string& packageFolder);

// The files below packageFolder last written at or after since (FILETIME
// as one number) that are text naming packageFolder join its list, the
// launcher's own files and the package's registry and system folders left
// out. What could not be done is added to notes.
void ListFilesWrittenSince(const std::string& packageFolder, unsigned long long since,
                           std::vector<std::string>& notes);
