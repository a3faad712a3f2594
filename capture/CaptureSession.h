// One capture, from the first scan to the saved content file. The owner
// (PackageCapture for both front ends, or a test) calls it twice:
//
//   CaptureSession session(sink);
//   session.StartFirstScan();             // -> sink.OnFirstScanDone(error)
//   ... the application is installed ...
//   session.FinishCapture(installDir);    // second scan, compare, save,
//                                         // list the files naming installDir
//                                         // -> sink.OnCaptureDone(result)
//
// Inside, two registry watchers (HKEY_CURRENT_USER\Software and
// HKEY_LOCAL_MACHINE\Software, in the 64-bit view on 64-bit Windows, which
// holds the 32-bit one as its Wow6432Node keys) and a directory watcher per
// folder (the system folder, the 32-bit system folder of 64-bit Windows,
// and each known folder: application data, program data, Program Files
// and their Common Files) list their trees on worker threads; every added
// key and value becomes a record of the content file, every added file is
// copied into the package, except what the exclusion rules cover (the built-in list by
// default: Windows Installer's registration, uninstall entries, the
// shell's history and the like, which would harm another machine). The
// environment keys are read whole with each scan and compared into
// Navolet.ini's lines, never into the content file. The watchers are this
// module's own.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CaptureRoots.h"
#include "ContentRegFile.h"
#include "ExclusionRules.h"
#include "ExclusionTally.h"

// What one capture ended with. Failed() tells whether the package can be
// completed: a content file that was not saved, or a scan that could not
// run, could not list a watched key or folder or ran out of memory, makes
// the capture worthless; the lists are what it left out.
struct CaptureResult {
  std::string Error;            // first failure, as text for the owner to show; empty on success
  bool Saved = false;           // the content file was written whole
  std::string ContentFile;      // where it was (to be) written
  DWORD SaveError = ERROR_SUCCESS;
  std::size_t Keys = 0;
  std::size_t Values = 0;
  std::size_t Files = 0;        // system files copied into the package (both folders)
  std::size_t FolderFiles = 0;  // known-folder files copied into the package
  // Files of the package that name the install directory, in its list
  // (KelpRegSystem32\RelocatedFiles.txt) for the launcher to rewrite, and
  // why that list could not be written (ERROR_SUCCESS when it was, or
  // when there was nothing to list).
  std::size_t RelocatedFiles = 0;
  DWORD RelocationListError = ERROR_SUCCESS;
  std::vector<std::string> RefusedValues;  // "ROOT\key\name" that could not be read
  std::vector<std::string> UncopiedFiles;  // files that could not be copied
  // Keys ("ROOT\key") and folders (full paths) below the watched ones that
  // the first or the second scan could not list, each once: what the
  // installation added in them is not in the package.
  std::vector<std::string> UnreadableKeys;
  std::vector<std::string> UnreadableFolders;
  // What the exclusion rules left out of the package: new keys (each with
  // everything below it), values and system files or folders; per rule,
  // most first.
  ExclusionCounts Excluded;
  std::vector<RuleExclusions> ExcludedByRule;
  // Keys whose values and folders whose files the second scan took over
  // from the first, unlisted, because their last-write times had not
  // changed (none with FullRescan).
  std::size_t SkippedKeys = 0;
  std::size_t SkippedFolders = 0;
  // The environment the installation added, as Navolet.ini's
  // [Environment] lines (content/EnvironmentDelta.h), and the variables
  // among them whose existing value is replaced whole at launch (not only
  // extended): the operator may want to look at those.
  std::vector<std::string> EnvironmentLines;
  std::vector<std::string> ReplacedVariables;
  bool Failed() const { return !Error.empty(); }
};

// Implemented by the capture's owner. Each call comes once per phase, on
// the worker thread whose report completed it, or on the caller's thread
// when the phase could not start at all.
class ICaptureSessionSink {
 public:
  // error is empty when the first scan finished, otherwise why it could not
  // run or could not list a watched key or folder: the capture is then over
  // (FinishCapture would only report that error again).
  virtual void OnFirstScanDone(const std::string& error) = 0;
  virtual void OnCaptureDone(const CaptureResult& result) = 0;

 protected:
  ~ICaptureSessionSink() = default;
};

// What a capture watches and leaves out, and seams for tests.
struct CaptureSettings {
  CaptureRoots Roots = ProductionCaptureRoots();
  // Keys and folders these rules cover are not even listed; keys, values
  // and files they cover are left out of the package, and so are new keys
  // that hold nothing else. The built-in list unless the owner says
  // otherwise.
  ExclusionRules Exclusions = DefaultExclusionRules();
  // True: the second scan lists every key and folder again, whatever their
  // last-write times say (for a machine whose times are not to be trusted).
  bool FullRescan = false;
  // Creates the watchers' worker threads (like _beginthreadex); empty: the
  // real one.
  std::function<std::uintptr_t(unsigned(__stdcall*)(void*), void*, unsigned*)> ThreadStarter;
  // Writes the content file; empty: SaveContentFile.
  std::function<DWORD(const ContentRegFile& file, const std::string& path)> SaveContent;
  // Runs on the worker thread before each watcher report is handled
  // (stress tests pause there so the workers finish in every order).
  std::function<void()> BeforeEachReport;
};

// Entries listed so far by the running or last scan, per watcher; safe to
// read from any thread while the workers run.
struct CaptureProgress {
  std::size_t UserEntries = 0;
  std::size_t MachineEntries = 0;
  std::size_t SystemFiles = 0;  // both system folders
  std::size_t FolderFiles = 0;  // the known folders
};

class CaptureSession {
 public:
  explicit CaptureSession(ICaptureSessionSink& sink, CaptureSettings settings = CaptureSettings());
  // Stops every worker and waits for it: no report outlives the session.
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Starts the first scan of every watcher.
  void StartFirstScan();
  // After OnFirstScanDone: the install directory (placeholders in string
  // data, the package's place), then the second scan, the compare and the
  // save of the content file.
  void FinishCapture(const std::string& installDir);
  // Stops the workers and waits for them; no further report comes, not
  // even one a worker had begun.
  void StopAndWait();

  CaptureProgress Progress() const;
  // The records, once OnCaptureDone has come.
  const ContentRegFile& Content() const;

 private:
  class Engine;
  std::unique_ptr<Engine> engine_;
};
