/*
 * Tests OutputText on a pipe and on a disk file: the bytes each one receives for code-page, UTF-8
 * and UTF-16 text.
 */
#include "ConsoleText.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "PathJoin.h"
#include "TempFolder.h"
#include "WideText.h"

namespace {

using namespace std::string_literals;

// A pipe's two ends; what was written is read back whole.
class Pipe {
 public:
  Pipe() { CreatePipe(&read_, &write_, nullptr, 1 << 16); }
  ~Pipe() {
    CloseHandle(read_);
    if (write_ != nullptr) CloseHandle(write_);
  }
  HANDLE Writer() const { return write_; }
  // The write end is closed first, so ReadFile stops at the pipe's end instead of waiting for
  // more.
  std::string Drain() {
    CloseHandle(write_);
    write_ = nullptr;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

TEST(OutputText, APipeGetsTheCodePageOrWithUtf8TheUtf8Bytes) {
  // The expected bytes below depend on the code page, so a different one fails here with a clear
  // message.
  ASSERT_EQ(936u, SystemCodePage().Number()) << "the tests run with code page 936";
  Pipe pipe;
  {
    // The enclosing block ends the writer before Drain reads.
    OutputText out(pipe.Writer());
    EXPECT_EQ(OutputPlace::Other, out.Place());
    EXPECT_EQ(TextForm::CodePage, out.Form());
    EXPECT_TRUE(out.Write("中文\n"));
    // A character the code page lacks is its default character, and the
    // writer says so; the line still goes out.
    EXPECT_FALSE(out.Write("a한b\r\n"));
    out.UseUtf8();
    EXPECT_TRUE(out.Write("한국어 😀\n"));
  }
  // Every \n went out as \r\n, and the character the code page lacks went out as ?.
  EXPECT_EQ("\xD6\xD0\xCE\xC4\r\na?b\r\n"s + "한국어 😀\r\n", pipe.Drain());
}

TEST(OutputText, AFileTakesUtf16WithOneByteOrderMark) {
  TempFolder folder("console");
  const std::string path = CombinePath(folder.Path(), "show.reg");
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  {
    // Two UTF-16 writes, yet the file starts with a single byte-order mark, and each newline is
    // written as \r\n.
    OutputText out(file);
    EXPECT_EQ(OutputPlace::DiskFile, out.Place());
    EXPECT_TRUE(out.Write("a®\n", TextForm::Utf16));
    EXPECT_TRUE(out.Write("😀\n", TextForm::Utf16));
  }
  CloseHandle(file);
  EXPECT_EQ("\xFF\xFE" "a\0\xAE\0\r\0\n\0" "\x3D\xD8\x00\xDE\r\0\n\0"s, ReadWholeFile(path));
}

}  // namespace
