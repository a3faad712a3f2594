// The registry and file half of ContentRegFile: collecting records in the
// builder, saving and loading the content file, applying it in the launcher.
#include <windows.h>

#include <limits>
#include <new>

#include "ContentRegFile.h"
#include "ContentRestoreKeys.h"
#include "DailyLog.h"
#include "FileSystem.h"
#include "MbcsText.h"
#include "RegistryRestore.h"
#include "UniqueHandle.h"

namespace {

// Paths go to the narrow file functions, which take at most MAX_PATH - 1
// bytes; a longer one is refused here rather than cut or overrun.
bool FitsWindowsPath(const std::string& path) { return path.size() < MAX_PATH; }

bool WriteWholeFileTo(const std::string& path, const unsigned char* bytes, DWORD size) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  if (!WriteFile(file.Get(), bytes, size, &written, nullptr) || written != size) return false;
  return FlushFileBuffers(file.Get()) != FALSE;
}

}  // namespace

void ContentRegFile::SetDirectory(const std::string& installDir) {
  directory_ = installDir;
  mbcs::TrimWhiteSpace(directory_);
  mbcs::TrimTrailingBackslashes(directory_);
  filePath_ = directory_ + kContentFileSuffix;
  CreateDirectoryChain(filePath_);
}

bool ContentRegFile::AddRegKey(HKEY root, const std::string& keyPath) {
  std::lock_guard<std::mutex> hold(lock_);
  std::unique_ptr<ContentReg> record = MakeRecord();
  if (!record) return false;
  record->Kind = ContentKindKey;
  record->RootKey = RootKeyValue(root);
  record->SubKey = keyPath;
  return AppendRecord(std::move(record));
}

bool ContentRegFile::AddRegValue(HKEY root, const std::string& keyPath,
                                 const std::string& valueName) {
  std::lock_guard<std::mutex> hold(lock_);
  std::unique_ptr<ContentReg> record = MakeRecord();
  if (!record) return false;
  // The value is read from the registry under the lock, so the two
  // registry watchers' records are appended whole and in lock order.
  if (!record->NewRegValue(root, keyPath, valueName)) return false;
  return AppendRecord(std::move(record));
}

bool ContentRegFile::Save() {
  const std::size_t size = GetWriteSize();
  if (size > std::numeric_limits<DWORD>::max()) return false;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
  if (!buffer) return false;
  QUILLAN_LOG(LogDebug, "ContentRegFile::Write, Total:%d", static_cast<int>(records_.size()));
  if (!Write(buffer.get(), size)) return false;

  // A crash or a full disk while writing leaves only the temporary file;
  // the move replaces the old content file in one step.
  const std::string temporaryPath = filePath_ + ".tmp";
  if (!FitsWindowsPath(temporaryPath)) return false;
  if (!WriteWholeFileTo(temporaryPath, buffer.get(), static_cast<DWORD>(size)) ||
      !MoveFileExA(temporaryPath.c_str(), filePath_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temporaryPath.c_str());
    return false;
  }
  return true;
}

bool ContentRegFile::Load() {
  // No content file, or one that cannot be buffered, means nothing to
  // restore: success, and the registry files are still imported.
  if (!FitsWindowsPath(filePath_)) return true;
  UniqueFile file(CreateFileA(filePath_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return true;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > std::numeric_limits<DWORD>::max()) {
    return true;
  }
  const auto byteCount = static_cast<DWORD>(size.QuadPart);
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[byteCount + 1]);
  if (!buffer) return true;
  DWORD bytesRead = 0;
  if (!ReadFile(file.Get(), buffer.get(), byteCount, &bytesRead, nullptr)) bytesRead = 0;
  return Read(buffer.get(), bytesRead);
}

bool ContentRegFile::RestoreRecords() const {
  bool allRestored = true;
  ContentRestoreKeys keys;
  for (const auto& record : records_) {
    if (record->Kind != ContentKindKey && record->Kind != ContentKindValue) {
      return false;  // a damaged or foreign file: trust nothing after it
    }
    // One key the user may not create (say under HKEY_LOCAL_MACHINE) must
    // not cost the records after it, which may be per-user settings.
    if (!record->Restore(keys)) allRestored = false;
  }
  return allRestored;
}

bool ContentRegFile::Apply() {
  const bool result = RestoreRecords();
  ImportRegistryFiles(registryFolder_);
  return result;
}
