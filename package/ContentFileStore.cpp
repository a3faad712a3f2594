#include "ContentFileStore.h"

#include <new>
#include <vector>

#include "AtomicFile.h"
#include "DailyLog.h"
#include "FileSystem.h"
#include "PackageLayout.h"
#include "PathJoin.h"

std::string ContentFilePath(const std::string& folder) {
  return CombinePath(folder, package::kContentFile);
}

DWORD SaveContentFile(const ContentRegFile& file, const std::string& path) {
  std::vector<unsigned char> bytes;
  try {
    bytes.resize(file.GetWriteSize());
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  QUILLAN_LOG(LogDebug, "ContentRegFile::Write, Total:%d", static_cast<int>(file.Records().size()));
  if (!file.Write(bytes.data(), bytes.size())) return ERROR_INVALID_DATA;
  CreateDirectoryChain(path);
  return WriteFileAtomically(path, bytes.data(), bytes.size());
}

ContentLoadResult LoadContentFile(const std::string& path, ContentRegFile& file,
                                  std::vector<unsigned char>* image) {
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
  result.Status = file.Read(bytes.data(), bytes.size()) ? ContentLoadStatus::Loaded
                                                        : ContentLoadStatus::Damaged;
  return result;
}
