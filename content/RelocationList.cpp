/*
 * Reads and writes the relocation list, a text of folder=, short= and file= lines that names
 * package files holding a folder path. ParseRelocationList keeps the last folder= and short=
 * values as state, so each file= entry takes the folder above it. A bad line becomes a problem
 * carrying its number and text. FormatRelocationList writes the files back, starting a new folder=
 * group whenever the folder or its short form changes, and appends set-aside problems as comment
 * lines. AddRelocatedFiles merges lists without repeating a path.
 */
#include "RelocationList.h"

#include <algorithm>

#include "MbcsText.h"
#include "UnicodeText.h"

namespace {

const char kFolderKey[] = "folder=";
const char kShortKey[] = "short=";
const char kFileKey[] = "file=";

// Every header line starts with ;, so the parser skips it, and each ends with \r\n like the rest
// of the written list.
const char kHeader[] =
    "; Quillan：程序包中写有其文件夹路径的文件。每次启动时，Navolet 把这些文件中\r\n"
    "; 上次的文件夹（原样、8.3、正斜杠、双反斜杠四种写法）改为程序包现在的文件夹，\r\n"
    "; 并在此记下新的文件夹。\r\n"
    ";   folder=<以下文件中写的文件夹>\r\n"
    ";   short=<其 8.3 写法>（可省略）\r\n"
    ";   file=<文件，相对于程序包文件夹>\r\n"
    "; 要加入一个文件，在相应的 folder= 之后加一行 file=。以 ; 或 # 开头的行为注释。\r\n";

// Comment lines never go back into use: the operator decides.
const char kSetAside[] = "未使用（";

// The key must open the trimmed line in exact case, and the rest is trimmed. For example, "file=
// a\b.dll" gives "a\b.dll".
bool StartsWithKey(const std::string& line, const char* key, std::string& value) {
  const std::size_t length = std::char_traits<char>::length(key);
  if (line.compare(0, length, key) != 0) return false;
  value = line.substr(length);
  mbcs::TrimWhiteSpace(value);
  return true;
}

// Why a path may not be an entry; nullptr when it may.
const char* PathProblem(std::string& path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  if (path.empty()) return "文件路径为空";
  if (path[0] == '\\') return "不是相对于程序包文件夹的路径";
  if (path.find(':') != std::string::npos) return "路径中不能有驱动器或冒号";
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = mbcs::FindNextBackslash(path, start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    mbcs::TrimWhiteSpace(part);
    if (part == "..") return "路径不能离开程序包文件夹（..）";
    if (part.empty() && end != path.size()) return "路径中有空的部分";
    start = end + 1;
  }
  if (path.back() == '\\') return "路径以反斜杠结尾";
  return nullptr;
}

}  // namespace

RelocationList ParseRelocationList(const std::string& utf8) {
  RelocationList list;
  std::string folder, shortFolder;
  std::size_t number = 0;
  // number counts every line from 1, including blank and comment lines.
  for (std::size_t start = 0; start < utf8.size();) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(start, end - start);
    start = end + 1;
    ++number;
    mbcs::TrimWhiteSpace(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    std::string value;
    if (StartsWithKey(line, kFolderKey, value)) {
      // A new folder= line resets short=. An empty folder is reported, and every file= line after
      // it fails until the next folder= line.
      folder = value;
      shortFolder.clear();
      if (folder.empty()) list.Problems.push_back({number, line, "文件夹为空"});
    } else if (StartsWithKey(line, kShortKey, value)) {
      shortFolder = value;
    } else if (StartsWithKey(line, kFileKey, value)) {
      // A path problem is reported before a missing folder.
      if (const char* problem = PathProblem(value)) {
        list.Problems.push_back({number, line, problem});
      } else if (folder.empty()) {
        list.Problems.push_back({number, line, "之前没有 folder= 行"});
      } else {
        list.Files.push_back({value, folder, shortFolder});
      }
    } else {
      list.Problems.push_back({number, line, "无法识别的行"});
    }
  }
  return list;
}

std::vector<unsigned char> FormatRelocationList(const std::vector<RelocatedFile>& files,
                                                const std::vector<RelocationListProblem>& setAside) {
  // The text begins with the UTF-8 byte-order mark.
  std::string text = "\xEF\xBB\xBF";
  text += kHeader;
  const RelocatedFile* previous = nullptr;
  for (const RelocatedFile& file : files) {
    // Only neighbours are grouped, so files of one folder separated by another folder get a second
    // folder= line.
    if (previous == nullptr || previous->Folder != file.Folder || previous->ShortFolder != file.ShortFolder) {
      text += std::string("\r\n") + kFolderKey + file.Folder + "\r\n";
      if (!file.ShortFolder.empty()) text += kShortKey + file.ShortFolder + "\r\n";
    }
    text += kFileKey + file.Path + "\r\n";
    previous = &file;
  }
  if (!setAside.empty()) text += "\r\n";
  for (const RelocationListProblem& problem : setAside) {
    // Set-aside problems are written as ; comments with their reason and text, so a later parse
    // skips them.
    text += "; " + std::string(kSetAside) + problem.Reason + "）：" + problem.Text + "\r\n";
  }
  return std::vector<unsigned char>(text.begin(), text.end());
}

std::string RelocationListText(const std::vector<unsigned char>& bytes, const CodePageText& codePage) {
  return EditableFileText(bytes.data(), bytes.size(), codePage);
}

// Paths are matched without regard to case, and the first entry wins with its folder. Each
// accepted file joins files, so repeats within more are dropped too.
void AddRelocatedFiles(std::vector<RelocatedFile>& files, const std::vector<RelocatedFile>& more) {
  for (const RelocatedFile& file : more) {
    const bool listed = std::any_of(files.begin(), files.end(), [&](const RelocatedFile& other) {
      return mbcs::CompareNoCase(other.Path, file.Path) == 0;
    });
    if (!listed) files.push_back(file);
  }
}
