/*
 * Rewrites the package's own text files so that paths to the folder they last named point at the
 * package's current folder, and adds newly written files that name the folder to the list that
 * drives this. RelocatePackageFiles reads the list, hands each entry not already naming the
 * current folder to one ListedFileRewrite, moves each entry it handled to the current folder, and
 * writes the list back once. ListedFileRewrite keeps the target spellings, the removable-drive
 * letter, the read-only finding and the notes across all entries. ListFilesWrittenSince scans the
 * folder after a tracked launch and appends what it finds. Every failure becomes a note; nothing
 * stops the launch.
 */
#include "FileRelocationRestore.h"

#include <windows.h>

#include "AtomicFile.h"
#include "FileSystem.h"
#include "PathJoin.h"
#include "RegistryAccess.h"
#include "RelocatedFiles.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// The folder's spellings as the list stores them: the 8.3 form only where
// it differs from the folder as named.
RelocatedFile EntryFor(const std::string& path, const std::vector<FolderSpelling>& spellings) {
  // The first spelling is taken as the folder as named and the second as its 8.3 form; when the
  // two are equal, ShortFolder is left empty.
  return {path, spellings[0].Text, spellings[1].Text == spellings[0].Text ? std::string() : spellings[1].Text};
}

// A package on a removable drive gets another letter on the next machine,
// and the application's paths to its other files on that drive with it.
char RemovableDriveLetter(const std::string& folder) {
  const char letter = DriveLetterOf(folder);
  // A folder without a drive letter has nothing that could change, so 0 turns the drive rewrite
  // off.
  if (letter == 0) return 0;
  // GetDriveTypeW takes the drive's root, so a letter such as E becomes "E:\".
  return GetDriveTypeW(Wide(std::string(1, letter) + ":\\").c_str()) == DRIVE_REMOVABLE ? letter : 0;
}

// WriteFileAtomically puts a new file in place, with the normal
// attributes; the old one's come back on it. A read-only file has to lose
// that attribute first, or it could not be replaced.
DWORD WriteKeepingAttributes(const std::string& path, const std::vector<unsigned char>& bytes) {
  const std::wstring wide = WidePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  const DWORD error = WriteFileAtomically(path, bytes.data(), bytes.size());
  // The old attributes come back even when the write failed, so a read-only file that could not be
  // replaced stays read-only.
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(wide.c_str(), attributes);
  return error;
}

// Whether anything can be written into folder (a CD, a share without
// write rights, a locked USB stick cannot).
bool CanWriteIn(const std::string& folder) {
  // CREATE_NEW with delete-on-close leaves nothing behind once the handle closes. A probe file
  // already in the folder makes this answer false.
  UniqueFile probe(CreateFileW(WidePath(CombinePath(folder, "Navolet.write-test.tmp")).c_str(), GENERIC_WRITE, 0,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return static_cast<bool>(probe);
}

class ListedFileRewrite {
 public:
  explicit ListedFileRewrite(const std::string& packageFolder)
      : folder_(TrimmedFolder(packageFolder)),
        to_(SpellingsOf(folder_, GetShortPath(folder_))),
        driveLetter_(RemovableDriveLetter(folder_)) {}

  // True when the file now names the package's folder (the list's entry
  // may say so).
  bool Rewrite(const RelocatedFile& entry) {
    // Once the folder is known to be unwritable, the remaining entries are skipped without a note
    // each, so the whole folder costs one line.
    if (folderReadOnly_) return false;
    FolderMove move;
    move.From = SpellingsOf(entry.Folder, entry.ShortFolder);
    move.To = to_;
    const char oldLetter = DriveLetterOf(entry.Folder);
    // Drive letters are swapped only when the package now sits on a removable drive and the
    // entry's folder has a different letter. For example, an entry under E: with the package now
    // on removable F: gives Drive {E, F}.
    if (driveLetter_ != 0 && oldLetter != 0 && oldLetter != driveLetter_) move.Drive = {oldLetter, driveLetter_};
    const std::string path = CombinePath(folder_, entry.Path);
    const TextFileRead read = ReadTextFile(path);
    switch (read.Status) {
      case TextFileStatus::Missing:
        Note("列出的文件不存在，未改写其中的路径：" + path);
        return false;
      case TextFileStatus::Failed:
        Note("无法读取，未改写其中的路径：" + path + ErrorCodeText(read.Error));
        return false;
      case TextFileStatus::NotText:
        Note("已不是文本文件，未改写其中的路径：" + path);
        return false;
      case TextFileStatus::Text:
        break;
    }
    std::vector<unsigned char> relocated;
    switch (RelocateTextFile(read.Bytes, SystemCodePage(), move, relocated, AsciiEncodingOf(path))) {
      case RelocationOutcome::Unchanged:
        // An unchanged file counts as dealt with, so its entry moves to the new folder. It is not
        // counted in Rewritten.
        return true;
      case RelocationOutcome::NotText:
        Note("已不是文本文件，未改写其中的路径：" + path);
        return false;
      case RelocationOutcome::NotSpellable:
        Note("文件的代码页无法表示新的文件夹，未改写其中的路径：" + path);
        return false;
      case RelocationOutcome::Rewritten:
        break;
    }
    const DWORD written = WriteKeepingAttributes(path, relocated);
    if (written == ERROR_SUCCESS) {
      ++result_.Rewritten;
      return true;
    }
    // Access denied can come from a single locked file. Only the probe decides that the whole
    // folder is unwritable.
    if ((written == ERROR_ACCESS_DENIED || written == ERROR_WRITE_PROTECT) && !CanWriteIn(folder_)) {
      folderReadOnly_ = true;
      Note("程序包文件夹无法写入，其中文件里的路径未改写：" + folder_ + ErrorCodeText(written));
      return false;
    }
    Note("未能改写文件：" + path + ErrorCodeText(written));
    return false;
  }

  void Note(const std::string& line) { result_.Notes.push_back(line); }
  const std::string& Folder() const { return folder_; }
  const std::vector<FolderSpelling>& Spellings() const { return to_; }
  bool FolderReadOnly() const { return folderReadOnly_; }
  FileRelocationResult& Result() { return result_; }

 private:
  std::string folder_;
  std::vector<FolderSpelling> to_;
  char driveLetter_;
  bool folderReadOnly_ = false;
  FileRelocationResult result_;
};

// Both spellings must match. An entry that agrees on the long form but carries another 8.3 form is
// still rewritten.
bool NamesSameFolder(const RelocatedFile& entry, const RelocatedFile& current) {
  return entry.Folder == current.Folder && entry.ShortFolder == current.ShortFolder;
}

}  // namespace

FileRelocationResult RelocatePackageFiles(const std::string& packageFolder) {
  ListedFileRewrite rewrite(packageFolder);
  PackageRelocationList list = ReadRelocationList(rewrite.Folder());
  // A package without a list is the normal case, so it adds no note.
  if (list.Status == FileReadStatus::Missing) return rewrite.Result();
  if (list.Status == FileReadStatus::Failed) {
    rewrite.Note("无法读取路径改写清单：" + RelocationListPath(rewrite.Folder()) + ErrorCodeText(list.Error));
    return rewrite.Result();
  }
  for (const RelocationListProblem& problem : list.List.Problems) {
    rewrite.Note("路径改写清单第 " + std::to_string(problem.Line) + " 行未使用（" + problem.Reason + "）：" +
                 problem.Text);
  }
  // The entry's path is left empty: it only carries the current spellings, for comparing and
  // copying into the entries.
  const RelocatedFile current = EntryFor(std::string(), rewrite.Spellings());
  bool listChanged = false;
  for (RelocatedFile& entry : list.List.Files) {
    // An entry whose rewrite failed keeps its old folder, so a later launch tries it again.
    if (NamesSameFolder(entry, current) || !rewrite.Rewrite(entry)) continue;
    entry.Folder = current.Folder;
    entry.ShortFolder = current.ShortFolder;
    listChanged = true;
  }
  // In a folder that cannot be written, the list could not be written either, and the folder's
  // note already says so.
  if (listChanged && !rewrite.FolderReadOnly()) {
    const DWORD written = WriteRelocationList(rewrite.Folder(), list.List.Files, list.List.Problems);
    if (written != ERROR_SUCCESS) {
      rewrite.Note("未能写入路径改写清单：" + RelocationListPath(rewrite.Folder()) + ErrorCodeText(written));
    }
  }
  return rewrite.Result();
}

void ListFilesWrittenSince(const std::string& packageFolder, unsigned long long since,
                           std::vector<std::string>& notes) {
  const std::string folder = TrimmedFolder(packageFolder);
  const std::vector<FolderSpelling> spellings = SpellingsOf(folder, GetShortPath(folder));
  const std::vector<std::string> written =
      FindTextFilesNaming(folder, spellings, [&](const std::string& relative, const FoundFile* file) {
        // A file is skipped when its path is left out of scans, or when it was last written before
        // since.
        return IsLeftOutOfFileScan(relative) || (file != nullptr && file->LastWriteTime < since);
      });
  // With nothing found, the list is not touched.
  if (written.empty()) return;
  std::vector<RelocatedFile> entries;
  for (const std::string& path : written) entries.push_back(EntryFor(path, spellings));
  const RelocationListUpdate update = AddToRelocationList(folder, entries);
  if (update.Error != ERROR_SUCCESS) {
    notes.push_back("未能写入路径改写清单：" + RelocationListPath(folder) + ErrorCodeText(update.Error));
  }
}
