// A content file is the one input of the launcher that comes from anywhere:
// a package is copied and downloaded. Damaged files must cost only the
// records after the damage, never a crash or an allocation sized by a
// length field.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "ContentFileStore.h"
#include "ContentRegFile.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "ValueCapture.h"

namespace {

// Little-endian, low byte first: Le32(0x12345678) gives the bytes 78 56 34 12, the order every
// count and length in these hand-made files uses.
std::string Le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// One key record in the layout the hand-made files use: two leading words, the path length and the
// path bytes, then three zero words. "Software\\One" is 12 bytes, so its record is 4+4+4+12+12 =
// 36 bytes.
std::string KeyRecord(const std::string& path) {
  return Le32(1) + Le32(0x80000001u) + Le32(static_cast<std::uint32_t>(path.size())) + path +
         Le32(0) + Le32(0) + Le32(0);
}

// A launcher folder with the given content file in its package.
class PackageWithContentFile {
 public:
  // The two CreateDirectoryA results are not checked; if either folder is missing, the write fails
  // and Written() reports false.
  explicit PackageWithContentFile(const std::string& bytes) : folder_("fault") {
    const std::string registry = folder_.Path() + "\\KelpRegSystem32\\Registry";
    CreateDirectoryA((folder_.Path() + "\\KelpRegSystem32").c_str(), nullptr);
    CreateDirectoryA(registry.c_str(), nullptr);
    written_ = WriteWholeFile(registry + "\\KelpReg.fcr", bytes);
  }
  bool Written() const { return written_; }
  const std::string& Folder() const { return folder_.Path(); }
  // Overwrites the same content file so one package serves every cut; written_ holds only the
  // result of the last write.
  void Replace(const std::string& bytes) {
    written_ = WriteWholeFile(folder_.Path() + "\\KelpRegSystem32\\Registry\\KelpReg.fcr", bytes);
  }

 private:
  TempFolder folder_;
  bool written_ = false;
};

struct Loaded {
  bool result = false;
  std::size_t records = 0;
  std::size_t largestRequest = 0;
};

// Counts allocations only around LoadContentFile. The result is true only for
// ContentLoadStatus::Loaded, and records is read from the file afterwards, so a failed load still
// reports the records it kept.
Loaded LoadFrom(const std::string& launcherFolder, ContentRegFile& file) {
  file.SetRestoreDirectory(launcherFolder + "\\");
  Loaded loaded;
  AllocationCounter counter;
  loaded.result = LoadContentFile(ContentFilePath(launcherFolder), file).Status ==
                  ContentLoadStatus::Loaded;
  loaded.largestRequest = counter.LargestRequest();
  loaded.records = file.Records().size();
  return loaded;
}

bool SameRecord(const ContentReg& a, const ContentReg& b) {
  return a.Kind == b.Kind && a.RootKey == b.RootKey && a.SubKey == b.SubKey &&
         a.ValueName == b.ValueName && a.ValueType == b.ValueType && a.Data == b.Data;
}

}  // namespace

// A content file saved by the builder from a real capture, then cut short
// at every byte: each prefix must give exactly the records that lie wholly
// inside it, and false.
TEST(ContentFileDamage, EveryPrefixKeepsTheWholeRecordsBeforeTheCut) {
  ScratchRegKey scratch("cut");
  TempFolder install("cutinstall");
  const std::string path = scratch.Path() + "\\中文";
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, path, "Exe", install.Path() + "\\tool.exe"));
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, path, "Count", 42));
  // Binary data under the empty name, holding a zero byte and a 0xFF byte.
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, path, "", REG_BINARY, std::string("\x00\x5C\xFF", 3)));
  // Five bytes: two one-letter strings, each ended by a zero, then the closing empty string.
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, path, "List", REG_MULTI_SZ, std::string("a\0b\0\0", 5)));

  ContentRegFile capture;
  capture.SetDirectory(install.Path());
  std::unique_ptr<ContentReg> key = capture.MakeRecord();
  key->Kind = ContentKindKey;
  key->RootKey = kRootCurrentUser;
  key->SubKey = path;
  ASSERT_TRUE(capture.AddRecord(std::move(key)));
  for (const char* name : {"Exe", "Count", "@", "List"}) {
    std::unique_ptr<ContentReg> value = capture.MakeRecord();
    ASSERT_TRUE(NewRegValue(*value, HKEY_CURRENT_USER, path, name)) << name;
    ASSERT_TRUE(capture.AddRecord(std::move(value)));
  }
  const std::string contentFile = ContentFilePath(install.Path());
  ASSERT_EQ(SaveContentFile(capture, contentFile), static_cast<DWORD>(ERROR_SUCCESS));
  const std::string whole = ReadWholeFile(contentFile);
  std::vector<unsigned char> image;
  // The saved file must equal the image Write produces with the system code page, so the cuts
  // below fall inside the very bytes the builder writes.
  ASSERT_TRUE(capture.Write(SystemCodePage(), image));
  ASSERT_EQ(whole, std::string(image.begin(), image.end()));

  PackageWithContentFile package(whole);
  ContentRegFile complete;
  ASSERT_TRUE(LoadFrom(package.Folder(), complete).result);
  ASSERT_EQ(complete.Records().size(), capture.Records().size());
  // Where each record ends in the file (its texts as the file's form
  // stores them).
  std::vector<std::size_t> recordEnds;
  // Each end is StoredOffset + StoredSize. A record at offset 4 that is 36 bytes long ends at 40,
  // so a cut at 40 keeps it and a cut at 39 drops it.
  for (const auto& record : complete.Records()) {
    recordEnds.push_back(record->StoredOffset + record->StoredSize);
  }

  // Cuts run from 0 to size-1. The whole file is left out because it must load; cut 0 leaves an
  // empty file that must give no records.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    package.Replace(whole.substr(0, cut));
    ASSERT_TRUE(package.Written());
    ContentRegFile file;
    const Loaded loaded = LoadFrom(package.Folder(), file);
    // Counts the records that end at or before the cut, which relies on recordEnds rising in file
    // order.
    std::size_t wholeRecords = 0;
    while (wholeRecords < recordEnds.size() && recordEnds[wholeRecords] <= cut) ++wholeRecords;
    EXPECT_FALSE(loaded.result) << "cut at " << cut;
    ASSERT_EQ(loaded.records, wholeRecords) << "cut at " << cut;
    for (std::size_t i = 0; i < wholeRecords; ++i) {
      EXPECT_TRUE(SameRecord(*file.Records()[i], *complete.Records()[i]))
          << "record " << i << ", cut at " << cut;
    }
  }
}

TEST(ContentFileDamage, LengthFieldsBeyondTheFileFailBeforeAllocating) {
  struct Case {
    const char* field;
    std::string bytes;
  };
  // A leading count of 2 and one whole key record, so each case damages only the second record and
  // must keep exactly the first.
  const std::string head = Le32(2) + KeyRecord("Software\\Kept");
  // The start of a second record, with first word 2 and the 3-byte path "Key". Each case then
  // appends a name length, the name, the type, the data length and the data.
  const std::string valueHead = Le32(2) + Le32(0x80000001u) + Le32(3) + "Key";
  // Each case gives a length far past the bytes that follow: 0xFFFFFFF0 with 4 path bytes,
  // 0x7FFFFFFF with a 4-byte name, and data lengths of 0xFFFFFFFF and 0x40000000 with 4 and 3
  // bytes.
  const Case cases[] = {
      {"key path length", head + Le32(1) + Le32(0x80000001u) + Le32(0xFFFFFFF0u) + "Soft"},
      {"value name length", head + valueHead + Le32(0x7FFFFFFFu) + "Name"},
      {"data length", head + valueHead + Le32(4) + "Name" + Le32(REG_BINARY) + Le32(0xFFFFFFFFu) + "abcd"},
      {"data length of a string", head + valueHead + Le32(4) + "Name" + Le32(REG_SZ) + Le32(0x40000000u) + "abc"},
  };
  for (const Case& c : cases) {
    PackageWithContentFile package(c.bytes);
    ASSERT_TRUE(package.Written());
    ContentRegFile file;
    const Loaded loaded = LoadFrom(package.Folder(), file);
    EXPECT_FALSE(loaded.result) << c.field;
    ASSERT_EQ(loaded.records, 1u) << c.field;
    EXPECT_EQ(file.Records()[0]->SubKey, "Software\\Kept") << c.field;
    // The file's own buffer and one record with its texts; nothing sized
    // by the damaged field.
    EXPECT_LT(loaded.largestRequest, c.bytes.size() + 1024) << c.field;
  }
}

TEST(ContentFileDamage, HugeRecordCountEndsAtTheLastWholeRecord) {
  // The count claims 0x7FFFFFFF records, but only two 36-byte records follow, so loading must stop
  // at the end of the file after the second one.
  const std::string bytes = Le32(0x7FFFFFFFu) + KeyRecord("Software\\One") + KeyRecord("Software\\Two");
  PackageWithContentFile package(bytes);
  ASSERT_TRUE(package.Written());
  ContentRegFile file;
  // Unsigned subtraction below stays correct across a tick wraparound. The 5000 ms bound catches a
  // loop that works through the claimed count.
  const DWORD started = GetTickCount();
  const Loaded loaded = LoadFrom(package.Folder(), file);
  EXPECT_FALSE(loaded.result);
  ASSERT_EQ(loaded.records, 2u);
  EXPECT_EQ(file.Records()[1]->SubKey, "Software\\Two");
  EXPECT_LT(loaded.largestRequest, bytes.size() + 1024);
  // Not one pass per counted record.
  EXPECT_LT(GetTickCount() - started, 5000u);
}
