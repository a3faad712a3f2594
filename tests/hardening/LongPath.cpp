#include "LongPath.h"

#include <windows.h>

#include "UniqueHandle.h"

namespace {

std::wstring Extended(const std::string& path) {
  return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
  WIN32_FIND_DATAW entry;
  UniqueFind find(FindFirstFileW(Extended(folder + "\\*").c_str(), &entry));
  if (!find) return;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    visit(folder + "\\" + Narrow(name), (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFileW(find.Get(), &entry));
}

}  // namespace

bool MakeFolderWide(const std::string& path) {
  // A folder that already exists counts as success.
  return CreateDirectoryW(Extended(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteFileWide(const std::string& path, const std::string& bytes) {
  UniqueFile file(CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                           nullptr) &&
         written == bytes.size();
}

void DeleteTreeWide(const std::string& path) {
  ForEachEntry(path, [](const std::string& entry, bool isFolder) {
    if (isFolder) {
      DeleteTreeWide(entry);
    } else {
      DeleteFileW(Extended(entry).c_str());
    }
  });
  RemoveDirectoryW(Extended(path).c_str());
}

std::vector<std::string> ListFilesWide(const std::string& folder) {
  std::vector<std::string> files;
  ForEachEntry(folder, [&files](const std::string& entry, bool isFolder) {
    if (isFolder) {
      for (const std::string& inner : ListFilesWide(entry)) files.push_back(inner);
    } else {
      files.push_back(entry);
    }
  });
  return files;
}

LongFolderChain::LongFolderChain(const std::string& base, std::size_t minimumLength) : path_(base) {
  char letter = 'b';
  while (path_.size() < minimumLength) {
    // Each level adds 61 bytes. From a 100-byte base with minimum 300, the path grows to 161, 222,
    // 283 and 344 bytes, stopping after four levels.
    path_ += "\\" + std::string(60, letter++);
    if (top_.empty()) top_ = path_;
    // MakeFolderWide is evaluated first, so every level is attempted; one failure keeps made_
    // false.
    made_ = MakeFolderWide(path_) && made_;
  }
}

LongFolderChain::~LongFolderChain() {
  if (!top_.empty()) DeleteTreeWide(top_);
}
