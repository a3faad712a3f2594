#include "DailyLog.h"

#include <share.h>

#include <cstdarg>

#include "FileSystem.h"
#include "MbcsText.h"
#include "PathJoin.h"
#include "WideText.h"

namespace {

const char* const kLevelNames[] = {"INFO  ", "WARN  ", "DEBUG ", "DETAIL", "TRACE ", "ERROR ", "FATAL "};

std::string FolderOf(const std::string& path) {
  std::size_t last = mbcs::FindLastBackslash(path);
  return last == std::string::npos ? path : path.substr(0, last);
}

std::string BaseNameWithoutExtension(const std::string& path) {
  std::size_t last = mbcs::FindLastBackslash(path);
  std::string name = last == std::string::npos ? path : path.substr(last + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

const char kLogFolderName[] = "LOG";
const char kLogFileExtension[] = ".log";

// The length of text[0, size) without a character cut at its end (a
// message cut short by the buffer loses whole characters only).
std::size_t WholeCharacters(const char* text, std::size_t size) {
  std::size_t start = size;
  for (int back = 0; back < 3 && start > 0; ++back) {
    if ((static_cast<unsigned char>(text[start - 1]) & 0xC0) != 0x80) break;
    --start;
  }
  if (start == 0) return size;
  const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
  if (lead < 0xC0) return size;
  const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return size - (start - 1) < needed ? start - 1 : size;
}

// The log's files keep the system code page (GBK on the machines it was
// made for), as every earlier build wrote them: a character the code page
// has no place for comes out as it allows ('?'), and the line is written
// all the same.
std::string CodePageLine(const std::string& utf8) {
  std::string bytes;
  SystemCodePage().FromUtf8(utf8, bytes);
  return bytes;
}

// Standard output gets the same bytes as the file, unless it is a console,
// which is given the text itself.
void WriteStandardOutput(const std::string& utf8) {
  std::fflush(stdout);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode)) {
    const std::wstring wide = Wide(utf8);
    DWORD written = 0;
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  const std::string bytes = CodePageLine(utf8);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::string DailyLogFolder(const std::string& modulePath) {
  return AppendPath(FolderOf(modulePath), kLogFolderName);
}

bool IsDailyLogFile(const std::string& modulePath, const std::string& path) {
  const std::size_t slash = mbcs::FindLastBackslash(path);
  if (slash == std::string::npos ||
      mbcs::CompareNoCase(path.substr(0, slash), DailyLogFolder(modulePath)) != 0) {
    return false;
  }
  const std::string module = BaseNameWithoutExtension(modulePath);
  const std::string name = path.substr(slash + 1);
  const std::size_t dateLength = 8;
  const std::size_t extensionLength = sizeof kLogFileExtension - 1;
  if (name.size() != module.size() + dateLength + extensionLength ||
      mbcs::CompareNoCase(name.substr(0, module.size()), module) != 0 ||
      mbcs::CompareNoCase(name.substr(name.size() - extensionLength), kLogFileExtension) != 0) {
    return false;
  }
  for (std::size_t i = module.size(); i < module.size() + dateLength; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

DailyLog& DailyLog::Instance() {
  // Destroyed at exit, which closes both files.
  static DailyLog log(GetModulePath(), GetLocalTime);
  return log;
}

DailyLog::DailyLog(const std::string& modulePath, Clock clock) : clock_(clock) {
  if (!modulePath.empty()) {
    moduleName_ = BaseNameWithoutExtension(modulePath);
    moduleFolder_ = FolderOf(modulePath);
  }
}

DailyLog::~DailyLog() {
  if (std::FILE* file = currentFile_.exchange(nullptr)) std::fclose(file);
  if (previousFile_) std::fclose(previousFile_);
}

const char* DailyLog::LevelName(std::uint32_t level) {
  // The name of the highest set bit among bits 0-6; any higher bit is
  // UNKNOWN.
  std::int32_t value = static_cast<std::int32_t>(level);
  for (int shift = 0; shift < 7; ++shift) {
    value >>= 1;
    if (value == 0) return kLevelNames[shift];
  }
  return "UNKNOWN";
}

std::uint32_t DailyLog::PackDate(const SYSTEMTIME& time) {
  return static_cast<std::uint32_t>(time.wYear) * 10000u + time.wMonth * 100u + time.wDay;
}

void DailyLog::WriteLine(std::uint32_t level, const char* sourceFile, int line, const char* format,
                         ...) {
  if ((level & LevelMask.load(std::memory_order_relaxed)) == 0) return;

  char buffer[kLineBufferSize] = {};
  SYSTEMTIME now;
  clock_(&now);
  int header = std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%03u %s TID=%08X %s(%d): ",
                             now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                             LevelName(level), static_cast<unsigned>(GetCurrentThreadId()),
                             sourceFile, line);
  // Room is kept for the line feed and the terminating zero, so a message
  // that is cut still ends its line.
  std::size_t used = header < 0 ? 0 : static_cast<std::size_t>(header);
  if (used > sizeof buffer - 2) used = sizeof buffer - 2;
  va_list args;
  va_start(args, format);
  int message = std::vsnprintf(buffer + used, sizeof buffer - 1 - used, format, args);
  va_end(args);
  if (message > 0) {
    used += static_cast<std::size_t>(message);
    if (used > sizeof buffer - 2) used = WholeCharacters(buffer, sizeof buffer - 2);
  }
  buffer[used] = '\n';
  buffer[used + 1] = '\0';
  const std::string text(buffer, used + 1);

  if (EnsureOpen()) {
    std::FILE* file = currentFile_.load();
    const std::string bytes = CodePageLine(text);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
  }
  WriteStandardOutput(text);
}

bool DailyLog::EnsureOpen() {
  SYSTEMTIME now;
  clock_(&now);
  const std::uint32_t today = PackDate(now);
  if (openDate_.load() == today && currentFile_.load() != nullptr) return true;

  CriticalSectionLock hold(lock_);
  if (openDate_.load() == today && currentFile_.load() != nullptr) return true;
  openDate_.store(today);

  const std::string folder = AppendPath(moduleFolder_, std::string(kLogFolderName) + "\\");
  if (!CreateFolderPath(folder)) return false;
  char date[16];
  std::snprintf(date, sizeof date, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  const std::string path = AppendPath(folder, moduleName_ + date + kLogFileExtension);

  const DWORD errorBefore = GetLastError();
  std::FILE* opened = _wfsopen(WidePath(path).c_str(), L"a+", _SH_DENYWR);
  if (!opened) {
    WriteStandardOutput("_tfopen_s " + path + " failed\n");
    return false;
  }
  const std::string openedLine = CodePageLine("Open " + path + " successful!\n");
  std::fwrite(openedLine.data(), 1, openedLine.size(), opened);
  // Opening an existing file leaves ERROR_ALREADY_EXISTS behind; callers
  // that look at the last error afterwards must not see it.
  if (GetLastError() == ERROR_ALREADY_EXISTS && errorBefore != ERROR_ALREADY_EXISTS) {
    SetLastError(0);
  }
  // The replaced file stays open until the next reopen: a writer that read
  // CurrentFile just before the swap may still be writing to it.
  if (std::FILE* replaced = currentFile_.load()) {
    if (previousFile_) std::fclose(previousFile_);
    previousFile_ = replaced;
  }
  currentFile_.store(opened);
  return true;
}

bool CreateFolderPath(const std::string& path) {
  auto exists = [](const std::string& folder) {
    return GetFileAttributesW(WidePath(folder).c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  if (exists(path)) return true;
  if (!path.empty()) {
    for (std::size_t pos = mbcs::FindNextBackslash(path, mbcs::CharLength(path, 0));
         pos != std::string::npos; pos = mbcs::FindNextBackslash(path, pos + 1)) {
      CreateDirectoryW(WidePath(path.substr(0, pos)).c_str(), nullptr);
    }
  }
  CreateDirectoryW(WidePath(path).c_str(), nullptr);
  return exists(path);
}
