// The process-wide diagnostics log: one dated file per day in a LOG folder
// beside the executable, plus a copy of every line on standard output.
// Lines pass only when their level shares a bit with LevelMask. Lines are
// formatted in UTF-8 and written in the system code page, as the log has
// always been (a character it cannot hold comes out as '?'); a console
// gets the text itself.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "UniqueHandle.h"

enum LogLevel : std::uint32_t {
  LogInfo = 0x01,
  LogWarn = 0x02,
  LogDebug = 0x04,
  LogDetail = 0x08,
  LogTrace = 0x10,
  LogError = 0x20,
  LogFatal = 0x40,
};

class DailyLog {
 public:
  static constexpr std::uint32_t kDefaultLevelMask = 0x63;
  static constexpr std::uint32_t kAllLevels = 0x7F;
  static constexpr std::size_t kLineBufferSize = 32768;

  // Reads the local time; tests put a fake clock in its place.
  using Clock = void(WINAPI*)(SYSTEMTIME*);

  // The one log of the process, created on first use.
  static DailyLog& Instance();

  // A log for an executable at modulePath (its folder holds LOG, its name
  // names the files). Instance() uses the running executable and the real
  // clock.
  DailyLog(const std::string& modulePath, Clock clock);
  ~DailyLog();
  DailyLog(const DailyLog&) = delete;
  DailyLog& operator=(const DailyLog&) = delete;

  void WriteLine(std::uint32_t level, const char* sourceFile, int line, const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 5, 6)))
#endif
      ;

  // True when CurrentFile is open for today's date.
  bool EnsureOpen();

  // Name written for a level value ("ERROR ", "UNKNOWN", ...).
  static const char* LevelName(std::uint32_t level);

  std::atomic<std::uint32_t> LevelMask{kDefaultLevelMask};

  const std::string& ModuleName() const { return moduleName_; }
  const std::string& ModuleFolder() const { return moduleFolder_; }

 private:
  static std::uint32_t PackDate(const SYSTEMTIME& time);

  // Written under lock_, read by writers without it.
  std::atomic<std::FILE*> currentFile_{nullptr};
  std::FILE* previousFile_ = nullptr;  // under lock_
  std::string moduleName_;
  std::string moduleFolder_;
  // Year, month and day of the last opening, packed; 0 before any.
  std::atomic<std::uint32_t> openDate_{0};
  Clock clock_;
  CriticalSection lock_;
};

// Creates path and every folder above it. True when it exists afterwards.
bool CreateFolderPath(const std::string& path);

// The folder that holds the daily files of the executable at modulePath
// (no trailing backslash).
std::string DailyLogFolder(const std::string& modulePath);
// True when path is one of the daily files the log of the executable at
// modulePath writes: "<folder>\LOG\<name>YYYYMMDD.log", any letter case.
bool IsDailyLogFile(const std::string& modulePath, const std::string& path);

#define QUILLAN_LOG(level, ...) DailyLog::Instance().WriteLine((level), __FILE__, __LINE__, __VA_ARGS__)
