// QuillanCli show as scripts and the registry editor receive it: the real
// program, its standard output redirected into a file or a pipe.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ContentFileStore.h"
#include "ContentRegFile.h"
#include "PathJoin.h"
#include "ProcessRunner.h"
#include "TempFolder.h"
#include "UniqueHandle.h"
#include "UnicodeText.h"
#include "WideText.h"

namespace {

using namespace std::string_literals;

constexpr std::uint32_t kRegSz = 1;

// A package holding one REG_SZ value.
void MakePackage(const std::string& installDir, const std::string& text) {
  ContentRegFile content;
  auto record = std::make_unique<ContentReg>();
  record->Kind = ContentKindValue;
  record->RootKey = kRootCurrentUser;
  record->SubKey = "Software\\QuillanShow";
  record->ValueName = "Title";
  record->ValueType = kRegSz;
  record->Data.assign(text.begin(), text.end());
  record->Data.push_back(0);
  record->DataSize = static_cast<std::uint32_t>(record->Data.size());
  ASSERT_TRUE(content.AddRecord(std::move(record)));
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SaveContentFile(content, ContentFilePath(installDir)));
}

// A Linux path as the Wine programs see it (Z: is the Linux root).
std::string WindowsPathOf(std::string unixPath) {
  for (char& c : unixPath) {
    if (c == '/') c = '\\';
  }
  return "Z:" + unixPath;
}

enum class Into { File, Pipe };

struct CliRun {
  std::string out;  // standard output's bytes
  std::string err;  // standard error's bytes
};

// QuillanCli with the given words, standard output into a file or a pipe,
// standard error into a file.
CliRun RunCli(const std::vector<std::string>& words, Into into) {
  TempFolder folder("showrun");
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const auto createFile = [&](const std::string& name) {
    return UniqueFile(CreateFileW(WidePath(CombinePath(folder.Path(), name)).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  UniqueFile err = createFile("err");
  UniqueFile outFile;
  HANDLE pipeRead = nullptr, pipeWrite = nullptr;
  if (into == Into::File) {
    outFile = createFile("out");
  } else {
    // Big enough for the whole text: it is read after the program ends.
    EXPECT_TRUE(CreatePipe(&pipeRead, &pipeWrite, &inheritable, 1 << 20));
  }
  UniqueKernelHandle reader(pipeRead), writer(pipeWrite);

  std::vector<std::string> command = {WindowsPathOf(QUILLAN_CLI)};
  command.insert(command.end(), words.begin(), words.end());
  std::wstring line = Wide(QuoteCommandLine(command));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = into == Into::File ? outFile.Get() : writer.Get();
  startup.hStdError = err.Get();
  PROCESS_INFORMATION process{};
  CliRun run;
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    ADD_FAILURE() << "QuillanCli does not start";
    return run;
  }
  UniqueKernelHandle processHandle(process.hProcess), threadHandle(process.hThread);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 120000));
  outFile.Reset();
  err.Reset();
  writer.Reset();
  if (into == Into::File) {
    run.out = ReadWholeFile(CombinePath(folder.Path(), "out"));
  } else {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(reader.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
      run.out.append(buffer, got);
    }
  }
  run.err = ReadWholeFile(CombinePath(folder.Path(), "err"));
  return run;
}

std::string FromUtf16File(const std::string& bytes) {
  if (bytes.compare(0, 2, "\xFF\xFE") != 0) return "(no UTF-16 mark) " + bytes;
  return text::Utf8FromUtf16Le(reinterpret_cast<const unsigned char*>(bytes.data()) + 2,
                               bytes.size() - 2);
}

TEST(ShowOutput, RegistryFileFormAndEncodingFollowTheTextAndWhereItGoes) {
  TempFolder folder("show");
  const std::string chinese = CombinePath(folder.Path(), "chinese");
  const std::string unicode = CombinePath(folder.Path(), "unicode");
  MakePackage(chinese, "简体中文 運");
  MakePackage(unicode, "Acc® Viewer™ 한국어 😀");
  const std::string chineseLine = "\"Title\"=\"简体中文 運\"\r\n";
  const std::string unicodeLine = "\"Title\"=\"Acc® Viewer™ 한국어 😀\"\r\n";

  struct Case {
    const char* what;
    std::vector<std::string> words;
    Into into;
    std::string header;  // the first line, as UTF-8
    std::string line;    // a line of the text, as UTF-8
    bool utf16;          // the bytes are UTF-16 with a mark, else see codePage
    bool codePage;       // the bytes are in the code page (GBK), else UTF-8
    bool note;           // standard error says the text is UTF-8
  };
  const Case cases[] = {
      {"code page text into a file", {"show", chinese}, Into::File, "REGEDIT4", chineseLine,
       false, true, false},
      {"code page text into a pipe", {"show", chinese}, Into::Pipe, "REGEDIT4", chineseLine,
       false, true, false},
      {"code page text, --utf8", {"--utf8", "show", chinese}, Into::File, "REGEDIT4", chineseLine,
       false, false, false},
      {"Unicode text into a file", {"show", unicode}, Into::File,
       "Windows Registry Editor Version 5.00", unicodeLine, true, false, false},
      {"Unicode text into a pipe", {"show", unicode}, Into::Pipe,
       "Windows Registry Editor Version 5.00", unicodeLine, false, false, true},
      {"Unicode text into a file, --utf8", {"show", unicode, "--utf8"}, Into::File,
       "Windows Registry Editor Version 5.00", unicodeLine, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun run = RunCli(c.words, c.into);
    const std::string text = c.utf16      ? FromUtf16File(run.out)
                             : c.codePage ? SystemCodePage().ToUtf8(run.out)
                                          : run.out;
    EXPECT_EQ(0u, text.find(c.header + "\r\n\r\n[HKEY_CURRENT_USER\\Software\\QuillanShow]\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find(c.line)) << text;
    EXPECT_NE(std::string::npos, text.find("; 启动程序：没有 Navolet.ini\r\n")) << text;
    if (c.codePage) {
      EXPECT_FALSE(text::IsUtf8(run.out)) << "GBK bytes";
    }
    const std::string err = SystemCodePage().ToUtf8(run.err);
    EXPECT_EQ(c.note, err.find("UTF-8") != std::string::npos) << err;
  }
}

}  // namespace
