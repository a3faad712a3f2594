#include "ContentFileStore.h"

#include <optional>
#include <vector>

#include "AtomicFile.h"
#include "DailyLog.h"
#include "FileSystem.h"
#include "PackageLayout.h"
#include "PathJoin.h"

namespace {

// More than any code page's number with white space around it.
constexpr std::size_t kRecordMaxBytes = 64;

struct CodePageRecord {
  enum class State { Missing, Read, Unreadable, Invalid } Status = State::Missing;
  unsigned Number = 0;
  DWORD Error = ERROR_SUCCESS;
};

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

CodePageRecord ReadCodePageRecord(const std::string& path) {
  CodePageRecord record;
  std::vector<unsigned char> bytes;
  const FileReadResult read = ReadWholeFile(path, bytes, kRecordMaxBytes);
  if (read.Status == FileReadStatus::Missing) return record;
  if (read.Status != FileReadStatus::Read) {
    record.Status = read.Error == ERROR_FILE_TOO_LARGE ? CodePageRecord::State::Invalid
                                                       : CodePageRecord::State::Unreadable;
    record.Error = read.Error;
    return record;
  }
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && IsAsciiSpace(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && IsAsciiSpace(text[start])) ++start;
  text.erase(0, start);
  record.Status = CodePageRecord::State::Invalid;
  if (text.empty() || text.size() > 5) return record;
  unsigned number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return record;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  // 0 to 3 stand for "this machine's" code pages, not for one.
  if (number < 4 || number > 0xFFFF || !IsValidCodePage(number)) return record;
  record.Status = CodePageRecord::State::Read;
  record.Number = number;
  return record;
}

// What a code-page form file beside this record would be read in.
unsigned RecordedCodePage(const CodePageRecord& record) {
  if (record.Status == CodePageRecord::State::Read) return record.Number;
  if (record.Status == CodePageRecord::State::Missing) return SystemCodePage().Number();
  return 0;  // none: no code page matches it
}

DWORD WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  return WriteFileAtomically(path, bytes.data(), bytes.size());
}

bool RecordsAreConsistent(const ContentRegFile& file) {
  for (const auto& record : file.Records()) {
    if (record->DataSize != record->Data.size()) return false;
  }
  return true;
}

}  // namespace

std::string ContentFilePath(const std::string& folder) {
  return CombinePath(folder, package::kContentFile);
}

std::string CodePageRecordPath(const std::string& contentFile) {
  // The content file's folder as it is spelled (none for a bare name):
  // UTF-8 never puts a separator's byte inside a character.
  const std::size_t slash = contentFile.find_last_of("\\/");
  const std::size_t folderLength = slash == std::string::npos ? 0 : slash + 1;
  return contentFile.substr(0, folderLength) + package::kCodePageRecordName;
}

DWORD SaveContentFile(const ContentRegFile& file, const std::string& path,
                      const CodePageText& codePage) {
  std::vector<unsigned char> bytes;
  ContentFileForm form = ContentFileForm::CodePage;
  QUILLAN_LOG(LogDebug, "ContentRegFile::Write, Total:%d", static_cast<int>(file.Records().size()));
  if (!file.Write(codePage, bytes, &form)) {
    return RecordsAreConsistent(file) ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_DATA;
  }
  const std::string recordPath = CodePageRecordPath(path);
  const CodePageRecord record = ReadCodePageRecord(recordPath);
  std::vector<unsigned char> current;
  const FileReadStatus there = ReadWholeFile(path, current).Status;
  // Something is there, even a file that cannot be read now.
  const bool exists = there != FileReadStatus::Missing;
  const bool same = there == FileReadStatus::Read && current == bytes;

  if (form == ContentFileForm::Unicode) {
    if (!same) {
      CreateDirectoryChain(path);
      const DWORD error = WriteBytes(path, bytes);
      if (error != ERROR_SUCCESS) return error;
    }
    // No longer about this file; one that cannot be deleted is harmless.
    if (record.Status != CodePageRecord::State::Missing) DeleteFileW(WidePath(recordPath).c_str());
    return ERROR_SUCCESS;
  }

  const bool recordIsRight =
      record.Status == CodePageRecord::State::Read && record.Number == codePage.Number();
  // The same bytes, read the same way: a package of an earlier build saved
  // back unchanged on a machine of its code page stays as it is (it may be
  // on a medium that cannot be written).
  if (same && RecordedCodePage(record) == codePage.Number()) return ERROR_SUCCESS;
  CreateDirectoryChain(path);
  if (!recordIsRight) {
    // A code-page file there now is read in the code page its record
    // names: when that changes, the file first goes over to the Unicode
    // form, which no record concerns, so that whatever moment a crash
    // picks, the record and the file beside it agree.
    if (exists && RecordedCodePage(record) != codePage.Number()) {
      std::vector<unsigned char> unicode;
      if (!file.WriteUnicodeForm(unicode)) return ERROR_NOT_ENOUGH_MEMORY;
      const DWORD error = WriteBytes(path, unicode);
      if (error != ERROR_SUCCESS) return error;
    }
    const std::string number = std::to_string(codePage.Number());
    const DWORD error =
        WriteBytes(recordPath, std::vector<unsigned char>(number.begin(), number.end()));
    if (error != ERROR_SUCCESS) return error;
  }
  return WriteBytes(path, bytes);
}

ContentLoadResult LoadContentFile(const std::string& path, ContentRegFile& file,
                                  std::vector<unsigned char>* image,
                                  const CodePageText& unrecorded) {
  ContentLoadResult result;
  std::vector<unsigned char> ownBytes;
  std::vector<unsigned char>& bytes = image ? *image : ownBytes;
  const FileReadResult read = ReadWholeFile(path, bytes);
  result.Error = read.Error;
  if (read.Status == FileReadStatus::Missing) {
    result.Status = ContentLoadStatus::Missing;
    return result;
  }
  if (read.Status != FileReadStatus::Read) {
    result.Status = ContentLoadStatus::Unreadable;
    return result;
  }
  // A package of an earlier build has no record: its texts are in the
  // code page of the machine that made it, as far as anyone can tell this
  // one's. The Unicode form needs none.
  std::optional<WindowsCodePage> recorded;
  if (ContentFileFormOf(bytes.data(), bytes.size()) == ContentFileForm::CodePage) {
    const CodePageRecord record = ReadCodePageRecord(CodePageRecordPath(path));
    if (record.Status == CodePageRecord::State::Unreadable) {
      result.Status = ContentLoadStatus::Unreadable;
      result.Error = record.Error;
      return result;
    }
    if (record.Status == CodePageRecord::State::Invalid) {
      // Texts in an unknown code page: none of them can be told right.
      result.Status = ContentLoadStatus::Damaged;
      return result;
    }
    if (record.Status == CodePageRecord::State::Read) recorded.emplace(record.Number);
  }
  const CodePageText& codePage =
      recorded ? static_cast<const CodePageText&>(*recorded) : unrecorded;
  result.Status = file.Read(bytes.data(), bytes.size(), codePage) ? ContentLoadStatus::Loaded
                                                                  : ContentLoadStatus::Damaged;
  return result;
}
