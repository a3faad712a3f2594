/*
 * Stands between the owner and its CaptureSession: it forwards the steps, keeps accepted paths for
 * FinishCapture and WriteOutput, and intercepts OnCaptureDone to record the environment lines and
 * success before passing the result on.
 */
#include "PackageCapture.h"

#include <utility>

#include "PackageLayout.h"
#include "PathJoin.h"

// The lists point into result, so they are valid only while that result lives.
std::vector<LeftOutList> LeftOutLists(const CaptureResult& result) {
  const LeftOutList all[] = {
      {LeftOutKind::RefusedValues, &result.RefusedValues},
      {LeftOutKind::UncopiedFiles, &result.UncopiedFiles},
      {LeftOutKind::UnreadableKeys, &result.UnreadableKeys},
      {LeftOutKind::UnreadableFolders, &result.UnreadableFolders},
  };
  std::vector<LeftOutList> lists;
  for (const LeftOutList& list : all) {
    if (!list.Items->empty()) lists.push_back(list);
  }
  return lists;
}

PackageCapture::PackageCapture(ICaptureSessionSink& sink, CaptureSettings settings)
    : sink_(sink), session_(*this, std::move(settings)) {}

void PackageCapture::StartFirstScan() { session_.StartFirstScan(); }

PackagePathCheck PackageCapture::AcceptPaths(const std::string& installDir,
                                             const std::string& programPath) {
  const PackagePathCheck check = CheckPackagePaths(installDir, programPath);
  // A refused check returns before assigning, so paths accepted earlier stay.
  if (check != PackagePathCheck::Accepted) return check;
  installDir_ = installDir;
  programPath_ = programPath;
  relativeProgram_ = RelativeProgramPath(installDir, programPath);
  return check;
}

bool PackageCapture::FinishCapture() {
  // An empty installDir_ means no paths were accepted yet.
  if (installDir_.empty()) return false;
  session_.FinishCapture(installDir_);
  return true;
}

PackageOutputResult PackageCapture::WriteOutput() const {
  // No content file, no package: a launcher and settings file without the
  // capture would look like a finished one.
  if (!captured_) {
    PackageOutputResult nothing;
    // Reports the settings file under the install directory as missing, writing nothing.
    nothing.MissingFile = CombinePath(installDir_, package::kSettingsFileName);
    return nothing;
  }
  return WritePackageOutput(installDir_, programPath_, environmentLines_);
}

void PackageCapture::StopAndWait() { session_.StopAndWait(); }

CaptureProgress PackageCapture::Progress() const { return session_.Progress(); }

void PackageCapture::OnFirstScanDone(const std::string& error) { sink_.OnFirstScanDone(error); }

void PackageCapture::OnCaptureDone(const CaptureResult& result) {
  // Stored before captured_, so a WriteOutput that reads captured_ as true also sees these lines;
  // a failed result leaves captured_ false and blocks output.
  environmentLines_ = result.EnvironmentLines;
  captured_ = !result.Failed();
  sink_.OnCaptureDone(result);
}
