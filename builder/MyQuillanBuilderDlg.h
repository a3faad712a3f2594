// The operator's three-step dialog: scan before the installation, name the
// install directory and the program, scan again; OK writes the package's
// settings file and launcher.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "StaticLink.h"
#include "PackageCapture.h"
#include "ui/ModalDialog.h"

class CMyQuillanBuilderDlg : public ModalDialog, public ICaptureSessionSink {
 public:
  CMyQuillanBuilderDlg();
  ~CMyQuillanBuilderDlg() override;

  // The project's page, opened by the link label at the bottom.
  static const char kProjectPage[];

 protected:
  void BindControls() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(int id, int notifyCode, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  // ICaptureSessionSink: called on capture worker threads. Each posts its
  // message to the dialog's thread, where the matching Apply... runs; the
  // message carries its outcome, owned by the receiver.
  void OnFirstScanDone(const std::string& error) override;
  void OnCaptureDone(const CaptureResult& result) override;

 private:
  void OnSysCommand(WPARAM command);
  bool OnPaint();
  void OnTimer(UINT_PTR timerId);
  void OnBrowseInstallDir();
  void OnBrowseProgram();
  void OnStartFirstScan();
  void OnStartSecondScan();
  void ApplyFirstScanDone(const std::string& error);
  void ApplyCaptureDone(const CaptureResult& result);
  void EndScanning(int statusLabel, const char* statusText);

  void StartProgressAnimation(int label);
  // Texts are UTF-8; the dialog's Unicode windows show every character.
  void ShowWarning(const std::string& text);
  std::string ItemText(int id) const;
  void SetItemText(int id, const std::string& text);
  void EnableItem(int id, bool enable);

  HICON Icon;
  std::string InstallDir;
  int Scanning = 0;
  CStaticLink Link;
  int ProgressLabel = 0;
  unsigned ProgressTick = 0;
  // Read by the capture workers to post their notifications.
  std::atomic<HWND> NotifyWindow{nullptr};
  // Declared last: destroyed first, so no worker outlives what it reports to.
  PackageCapture Capture;
};
