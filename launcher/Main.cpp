// Navolet's entry point. A plain launch ignores its command-line arguments;
// a tracked launch hands them to the program as given (GetCommandLineW).
#include <windows.h>
#include <objbase.h>

#include "ConsoleOutput.h"
#include "Launcher.h"

namespace {

// COM for the shell's "open": ShellExecuteW may hand the start to shell
// extensions, which need it on the calling thread.
class ComApartment {
 public:
  ComApartment()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool Ready() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

}  // namespace

int main() {
  ComApartment com;
  if (!com.Ready()) {
    // The text is kept on purpose, word for word: scripts that start the
    // launcher look for it, though no MFC is involved.
    StandardOutput().Write("错误: MFC 初始化失败\n");
    return 1;
  }
  return RunLauncher();
}
