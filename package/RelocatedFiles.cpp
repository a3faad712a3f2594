#include "RelocatedFiles.h"

#include <algorithm>

#include "KnownFolderTokens.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// The folders of KelpRegSystem32 that hold no settings of the application:
// the content file and .reg files, and system files and fonts, which are
// copied as they are.
const std::string kUnscannedFolders[] = {
    package::kRegistryFolder,
    package::kSystemFilesFolder,
    package::kWow64SystemFilesFolder,
    package::KnownFolderFilesFolder(kFontsToken),
};

bool IsLauncherFile(const std::string& relativePath) {
  std::size_t end = mbcs::FindNextBackslash(relativePath);
  if (end == std::string::npos) end = relativePath.size();
  return mbcs::StartsWithNoCase(relativePath.substr(0, end), "Navolet.");
}

bool ReadExactly(HANDLE file, unsigned char* into, std::size_t size, DWORD& error) {
  DWORD read = 0;
  if (size != 0 && !ReadFile(file, into, static_cast<DWORD>(size), &read, nullptr)) {
    error = GetLastError();
    return false;
  }
  if (read != size) {
    error = ERROR_HANDLE_EOF;
    return false;
  }
  return true;
}

std::string RelativeTo(const std::string& folder, const std::string& path) {
  return path.size() > folder.size() ? path.substr(folder.size() + 1) : std::string();
}

}  // namespace

std::string RelocationListPath(const std::string& packageFolder) {
  return CombinePath(packageFolder, package::kRelocatedFilesList);
}

PackageRelocationList ReadRelocationList(const std::string& packageFolder) {
  PackageRelocationList read;
  std::vector<unsigned char> bytes;
  const FileReadResult result = ReadWholeFile(RelocationListPath(packageFolder), bytes, kMaxRelocatedFileSize);
  read.Status = result.Status;
  read.Error = result.Error;
  if (result.Status == FileReadStatus::Read) {
    read.List = ParseRelocationList(RelocationListText(bytes, SystemCodePage()));
  }
  return read;
}

DWORD WriteRelocationList(const std::string& packageFolder, const std::vector<RelocatedFile>& files,
                          const std::vector<RelocationListProblem>& setAside) {
  const std::vector<unsigned char> bytes = FormatRelocationList(files, setAside);
  return WriteFileAtomically(RelocationListPath(packageFolder), bytes.data(), bytes.size());
}

TextFileRead ReadTextFile(const std::string& path) {
  TextFileRead read;
  // Sharing as wide as the system allows: the scan must not disturb a
  // program that has the file open, nor fail where it merely reads.
  UniqueFile file(CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr));
  if (!file) {
    read.Error = GetLastError();
    if (read.Error == ERROR_FILE_NOT_FOUND || read.Error == ERROR_PATH_NOT_FOUND) {
      read.Status = TextFileStatus::Missing;
    }
    return read;
  }
  // A scan meets mostly binary files: the head alone, in a buffer of its
  // own, settles those with one read and no allocation.
  unsigned char head[kTextProbeSize];
  DWORD headSize = 0;
  if (!ReadFile(file.Get(), head, sizeof head, &headSize, nullptr)) {
    read.Error = GetLastError();
    return read;
  }
  if (!MayBeText(head, headSize)) {
    read.Status = TextFileStatus::NotText;
    return read;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) {
    read.Error = GetLastError();
    return read;
  }
  if (size.QuadPart < headSize || static_cast<unsigned long long>(size.QuadPart) > kMaxRelocatedFileSize) {
    read.Status = TextFileStatus::NotText;
    return read;
  }
  read.Bytes.assign(head, head + headSize);
  read.Bytes.resize(static_cast<std::size_t>(size.QuadPart));
  if (!ReadExactly(file.Get(), read.Bytes.data() + headSize, read.Bytes.size() - headSize, read.Error)) return read;
  read.Status = DecodeTextFile(read.Bytes, SystemCodePage(), read.Text, AsciiEncodingOf(path)) ? TextFileStatus::Text
                                                                          : TextFileStatus::NotText;
  return read;
}

bool IsLeftOutOfFileScan(const std::string& relativePath) {
  if (IsLauncherFile(relativePath)) return true;
  // The list names the folder itself, and so would its temporary copy
  // a write cut short left beside it.
  if (mbcs::StartsWithNoCase(relativePath, package::kRelocatedFilesList)) return true;
  return std::any_of(std::begin(kUnscannedFolders), std::end(kUnscannedFolders),
                     [&](const std::string& folder) { return IsSameOrInsideFolder(relativePath, folder); });
}

std::vector<std::string> FindTextFilesNaming(const std::string& folder,
                                             const std::vector<FolderSpelling>& spellings,
                                             const FileScanSkip& skip) {
  const std::string root = TrimmedFolder(folder);
  std::vector<std::string> found;
  ForEachFileBelow(
      root, [&](const std::string& path) { return !skip(RelativeTo(root, path), nullptr); },
      [&](const FoundFile& file) {
        // The listing's size and the name spare opening what is too large
        // to be read or binary by its format.
        if (file.Size > kMaxRelocatedFileSize || IsBinaryFormatName(file.Path)) return;
        const std::string relative = RelativeTo(root, file.Path);
        if (skip(relative, &file)) return;
        const TextFileRead read = ReadTextFile(file.Path);
        if (read.Status == TextFileStatus::Text && !SpellingsNamed(read.Text.Utf8, spellings).empty()) {
          found.push_back(relative);
        }
      });
  return found;
}

RelocationListUpdate ListFilesNamingPackage(const std::string& installDir, const std::string& shortForm) {
  RelocationListUpdate update;
  const std::vector<FolderSpelling> spellings = SpellingsOf(installDir, shortForm);
  const PackageRelocationList earlier = ReadRelocationList(installDir);
  if (earlier.Status == FileReadStatus::Failed) {
    // Written over, the operator's entries would be lost.
    update.Error = earlier.Error;
    return update;
  }
  std::vector<RelocatedFile> files;
  const std::string& named = spellings[0].Text;
  const std::string shortName = spellings[1].Text == named ? std::string() : spellings[1].Text;
  for (const std::string& path : FindTextFilesNaming(
           installDir, spellings, [](const std::string& relative, const FoundFile*) {
             return IsLeftOutOfFileScan(relative);
           })) {
    files.push_back({path, named, shortName});
  }
  std::vector<RelocatedFile> stillThere;
  for (const RelocatedFile& file : earlier.List.Files) {
    if (PathExists(CombinePath(installDir, file.Path))) stillThere.push_back(file);
  }
  // What this capture found names the install directory now, whatever an
  // earlier list said of the same file.
  AddRelocatedFiles(files, stillThere);
  update.Listed = files.size();
  if (files.empty() && earlier.Status == FileReadStatus::Missing) return update;
  update.Error = WriteRelocationList(installDir, files, earlier.List.Problems);
  return update;
}

RelocationListUpdate AddToRelocationList(const std::string& packageFolder, const std::vector<RelocatedFile>& files) {
  RelocationListUpdate update;
  PackageRelocationList list = ReadRelocationList(packageFolder);
  if (list.Status == FileReadStatus::Failed) {
    update.Error = list.Error;
    return update;
  }
  const std::size_t before = list.List.Files.size();
  AddRelocatedFiles(list.List.Files, files);
  update.Listed = list.List.Files.size();
  if (update.Listed != before) {
    update.Error = WriteRelocationList(packageFolder, list.List.Files, list.List.Problems);
  }
  return update;
}
