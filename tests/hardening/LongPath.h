// Folder trees whose paths are longer than the 260 bytes of the narrow
// file functions, made and removed through the wide functions with the
// \\?\ prefix (names are ASCII here, so widening is a plain copy).
#pragma once

#include <string>
#include <vector>

bool MakeFolderWide(const std::string& path);
bool WriteFileWide(const std::string& path, const std::string& bytes);
// Removes a folder with everything below it, whatever the paths' lengths.
void DeleteTreeWide(const std::string& path);
// Every file below folder, as full paths; long ones included.
std::vector<std::string> ListFilesWide(const std::string& folder);

// base\bbbb...\cccc... with folder names of 60 bytes, until the path is
// at least minimumLength bytes long; removed with everything below it.
class LongFolderChain {
 public:
  LongFolderChain(const std::string& base, std::size_t minimumLength);
  ~LongFolderChain();
  LongFolderChain(const LongFolderChain&) = delete;
  LongFolderChain& operator=(const LongFolderChain&) = delete;

  bool Made() const { return made_; }
  const std::string& Path() const { return path_; }

 private:
  std::string top_;  // the first folder made
  std::string path_;
  bool made_ = true;
};
