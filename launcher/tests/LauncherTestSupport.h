// Shared by the launcher tests: content files written with the project's
// own record writer, package folders and the launcher's log.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ContentFileStore.h"
#include "ContentReg.h"
#include "TempFolder.h"
#include "UniqueHandle.h"
#include "WideText.h"

inline ContentReg MakeKeyRecord(std::uint32_t root, const std::string& subKey) {
  ContentReg record;
  record.Kind = ContentKindKey;
  record.RootKey = root;
  record.SubKey = subKey;
  return record;
}

inline ContentReg MakeValueRecord(std::uint32_t root, const std::string& subKey,
                                  const std::string& name, std::uint32_t type,
                                  const std::string& data) {
  ContentReg record = MakeKeyRecord(root, subKey);
  record.Kind = ContentKindValue;
  record.ValueName = name;
  record.ValueType = type;
  record.Data.assign(data.begin(), data.end());
  record.DataSize = static_cast<std::uint32_t>(data.size());
  return record;
}

// The content file image of records, in order.
inline std::string ContentFileImage(const std::vector<ContentReg>& records) {
  std::size_t size = 4;
  for (const ContentReg& r : records) size += r.GetWriteSize();
  std::string image(size, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(&image[0]);
  const auto count = static_cast<std::uint32_t>(records.size());
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(count >> (8 * i));
  std::size_t offset = 4;
  for (const ContentReg& r : records) {
    r.Write(bytes + offset, size - offset);
    offset += r.GetWriteSize();
  }
  return image;
}

// The content file at path holding records, in the form the package's
// store chooses for them (the first form, byte for byte ContentFileImage,
// when every text fits the code page).
inline bool SaveRecords(const std::string& path, const std::vector<ContentReg>& records) {
  ContentRegFile file;
  for (const ContentReg& record : records) file.AddRecord(std::make_unique<ContentReg>(record));
  return SaveContentFile(file, path) == ERROR_SUCCESS;
}

// Every folder ("name\\") and file ("name=bytes") below root, by paths
// relative to it, sorted: what "as it was" is compared by.
inline void DescribeFolderTreeInto(const std::string& root, const std::string& relative,
                                   std::vector<std::string>& lines) {
  WIN32_FIND_DATAW entry{};
  const std::string here = relative.empty() ? root : root + "\\" + relative;
  UniqueFind search(FindFirstFileExW(WidePath(here + "\\*").c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0));
  if (!search) return;
  do {
    const std::string name = Utf8(entry.cFileName);
    if (name == "." || name == "..") continue;
    const std::string path = relative.empty() ? name : relative + "\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      lines.push_back(path + "\\");
      DescribeFolderTreeInto(root, path, lines);
    } else {
      lines.push_back(path + "=" + ReadWholeFile(root + "\\" + path));
    }
  } while (FindNextFileW(search.Get(), &entry));
}

inline std::vector<std::string> DescribeFolderTree(const std::string& root) {
  std::vector<std::string> lines;
  DescribeFolderTreeInto(root, std::string(), lines);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The lines of Navolet.log (its text, in UTF-8) without its dated first
// line.
inline std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = log.find("\r\n");
  if (start == std::string::npos) return lines;
  for (start += 2; start < log.size();) {
    const std::size_t end = log.find("\r\n", start);
    lines.push_back(log.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

// A Linux path of a build output as Wine sees it (Z: is the Linux root).
inline std::string WindowsPathOfLinuxPath(const std::string& linuxPath) {
  std::string path = "Z:" + linuxPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}
