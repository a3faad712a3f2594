// One capture from the first scan to a written package, for both front
// ends (QuillanBuilder's dialog and QuillanCli): they start its steps and
// word its results, and so check the same paths, write the same package,
// clean up after a failed output the same way and report the same lists.
//
//   PackageCapture capture(sink);
//   capture.StartFirstScan();            // -> sink.OnFirstScanDone(error)
//   ... the application is installed ...
//   PackagePathCheck check = capture.AcceptPaths(installDir, program);
//   // refused: the owner words it and may correct the paths
//   capture.FinishCapture();             // second scan, compare, save
//                                        // -> sink.OnCaptureDone(result)
//   ... show LeftOutLists(result), worded by CaptureTexts.h ...
//   PackageOutputResult output = capture.WriteOutput();  // Navolet.ini, Navolet.exe
//
// The package output is PackageOutput.h's: a program that calls
// WriteOutput links the LauncherResource object library.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "CaptureSession.h"
#include "PackageOutput.h"

// What a finished capture could not take into the package, one list per
// kind; the front ends name each kind.
enum class LeftOutKind {
  RefusedValues,      // "ROOT\key\name" that could not be read
  UncopiedFiles,      // files that could not be copied
  UnreadableKeys,     // keys whose new content is missing
  UnreadableFolders,  // folders whose new content is missing
};

struct LeftOutList {
  LeftOutKind Kind;
  const std::vector<std::string>* Items;  // in the result it was taken from
};

// The lists of result that are not empty, in the order both front ends
// show them (the order of LeftOutKind); empty when nothing was left out.
std::vector<LeftOutList> LeftOutLists(const CaptureResult& result);

class PackageCapture : private ICaptureSessionSink {
 public:
  // sink gets the session's reports, on the threads CaptureSession.h names.
  explicit PackageCapture(ICaptureSessionSink& sink, CaptureSettings settings = CaptureSettings());
  PackageCapture(const PackageCapture&) = delete;
  PackageCapture& operator=(const PackageCapture&) = delete;

  void StartFirstScan();
  // Checks the paths (CheckPackagePaths; texts trimmed by the caller) and
  // keeps them when they pass; a refused check keeps the paths accepted
  // before, if any.
  PackagePathCheck AcceptPaths(const std::string& installDir, const std::string& programPath);
  // After OnFirstScanDone without error and AcceptPaths: the second scan,
  // compare and save for the accepted install directory. False, and
  // nothing started, when no paths were accepted.
  bool FinishCapture();
  // After OnCaptureDone with a result that did not fail: the package
  // output for the accepted paths and the capture's environment lines
  // (WritePackageOutput; when Navolet.ini cannot be written no launcher is
  // added). Before that, writes nothing
  // and reports Navolet.ini missing. May be called again after a failure.
  PackageOutputResult WriteOutput() const;
  void StopAndWait();

  CaptureProgress Progress() const;
  // The accepted install directory and the program relative to it; empty
  // before AcceptPaths accepted them.
  const std::string& InstallDir() const { return installDir_; }
  const std::string& RelativeProgram() const { return relativeProgram_; }

 private:
  void OnFirstScanDone(const std::string& error) override;
  void OnCaptureDone(const CaptureResult& result) override;

  ICaptureSessionSink& sink_;
  std::string installDir_;
  std::string programPath_;
  std::string relativeProgram_;
  // Set on the worker thread before the owner hears of the result; the
  // lines before captured_, which WriteOutput reads first.
  std::vector<std::string> environmentLines_;
  std::atomic<bool> captured_{false};
  // Declared last: destroyed first, so no worker outlives what it reports to.
  CaptureSession session_;
};
