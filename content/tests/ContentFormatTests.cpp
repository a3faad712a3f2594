// The content file format. Portable: builds natively as well as for
// Windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ContentReg.h"
#include "ContentRegFile.h"
#include "RegistryStringData.h"

using namespace std::string_literals;

namespace {

std::string Le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string RecordBytes(std::uint32_t kind, std::uint32_t root, const std::string& subKey,
                        const std::string& valueName, std::uint32_t type,
                        const std::string& data) {
  return Le32(kind) + Le32(root) + Le32(static_cast<std::uint32_t>(subKey.size())) + subKey +
         Le32(static_cast<std::uint32_t>(valueName.size())) + valueName + Le32(type) +
         Le32(static_cast<std::uint32_t>(data.size())) + data;
}

std::unique_ptr<ContentReg> MakeRecord(std::uint32_t kind, std::uint32_t root,
                                       const std::string& subKey, const std::string& valueName,
                                       std::uint32_t type, const std::string& data) {
  auto record = std::make_unique<ContentReg>();
  record->Kind = kind;
  record->RootKey = root;
  record->SubKey = subKey;
  record->ValueName = valueName;
  record->ValueType = type;
  record->Data.assign(data.begin(), data.end());
  record->DataSize = static_cast<std::uint32_t>(data.size());
  return record;
}

std::string WriteImage(const std::vector<std::unique_ptr<ContentReg>>& records) {
  std::size_t size = 4;
  for (const auto& r : records) size += r->GetWriteSize();
  std::string image(size, '\x55');
  auto* bytes = reinterpret_cast<unsigned char*>(&image[0]);
  bytes[0] = static_cast<unsigned char>(records.size());
  bytes[1] = bytes[2] = bytes[3] = 0;
  std::size_t offset = 4;
  for (const auto& r : records) {
    EXPECT_TRUE(r->Write(bytes + offset, size - offset));
    offset += r->GetWriteSize();
  }
  return image;
}

bool ReadImage(ContentRegFile& file, const std::string& image) {
  return file.Read(reinterpret_cast<const unsigned char*>(image.data()), image.size());
}

std::string DataOf(const ContentReg& record) {
  return std::string(record.Data.begin(), record.Data.end());
}

const std::string kKeyRecordSoftwareFoo =
    std::string("\x01\x00\x00\x00\x01\x00\x00\x80\x0C\x00\x00\x00", 12) + "Software\\Foo" +
    std::string(12, '\0');

}  // namespace

TEST(ContentRecordFormat, KeyRecordIsTheFortyByteExample) {
  std::vector<std::unique_ptr<ContentReg>> records;
  records.push_back(MakeRecord(ContentKindKey, kRootCurrentUser, "Software\\Foo", "", 0, ""));
  const std::string image = WriteImage(records);
  ASSERT_EQ(image.size(), 40u);
  EXPECT_EQ(image, Le32(1) + kKeyRecordSoftwareFoo);
}

TEST(ContentRecordFormat, ValueRecordsCarryTypeSizeAndDataAsStored) {
  std::vector<std::unique_ptr<ContentReg>> records;
  records.push_back(
      MakeRecord(ContentKindValue, kRootLocalMachine, "Software\\Foo", "Count", 4,
                 std::string("\x78\x56\x34\x12", 4)));
  records.push_back(MakeRecord(ContentKindValue, kRootCurrentUser, "S", "", 1, std::string("abc\0\0\0\0", 7)));
  EXPECT_EQ(WriteImage(records),
            Le32(2) +
                RecordBytes(2, 0x80000002u, "Software\\Foo", "Count", 4,
                            std::string("\x78\x56\x34\x12", 4)) +
                RecordBytes(2, 0x80000001u, "S", "", 1, std::string("abc\0\0\0\0", 7)));
}

TEST(ContentRecordFormat, WriteRefusesTooSmallRoomAndStoresNothing) {
  auto record = MakeRecord(ContentKindKey, kRootCurrentUser, "Software\\Foo", "", 0, "");
  std::string room(39, '\x55');
  EXPECT_FALSE(record->Write(reinterpret_cast<unsigned char*>(&room[0]), 35));
  EXPECT_EQ(room, std::string(39, '\x55'));
}

TEST(ContentFileFormat, EmptyCaptureIsFourZeroBytesAndReadsBack) {
  ContentRegFile file;
  std::string image(file.GetWriteSize(), '\x55');
  ASSERT_TRUE(file.Write(reinterpret_cast<unsigned char*>(&image[0]), image.size()));
  EXPECT_EQ(image, std::string(4, '\0'));
  ContentRegFile reread;
  EXPECT_TRUE(ReadImage(reread, image));
  EXPECT_TRUE(reread.Records().empty());
}

TEST(ContentFileFormat, WriteFailsWhenTheBufferIsShort) {
  ContentRegFile file;
  EXPECT_FALSE(file.Write(nullptr, 0));
  unsigned char three[3] = {};
  EXPECT_FALSE(file.Write(three, sizeof three));
}

TEST(ContentFileFormat, ReaderOnDamagedImages) {
  const std::string key = kKeyRecordSoftwareFoo;
  const std::string dword = RecordBytes(2, 0x80000001u, "K", "v", 4, std::string("\1\0\0\0", 4));
  struct Case {
    const char* what;
    std::string image;
    bool result;
    std::size_t records;
  };
  const Case kCases[] = {
      {"shorter than the count", std::string("\1\0\0", 3), false, 0},
      {"count 3, two complete records", Le32(3) + key + dword, false, 2},
      {"last record cut inside its data", Le32(2) + key + dword.substr(0, dword.size() - 1), false, 1},
      {"L1 beyond the end", Le32(1) + Le32(1) + Le32(0x80000001u) + Le32(0xFFFFFFF0u) + "ab", false, 0},
      {"L3 beyond the end", Le32(1) + RecordBytes(2, 0x80000001u, "K", "", 3, "").substr(0, 21) + Le32(0x7FFFFFFF) + "xy", false, 0},
      {"huge count, tiny file", Le32(0x7FFFFFFF) + key, false, 1},
      {"count 0", Le32(0) + key, true, 0},
      {"negative count", Le32(0x80000001u) + key, true, 0},
      {"count -1", Le32(0xFFFFFFFFu) + key, true, 0},
      {"bytes after the last record", Le32(1) + key + "trailing junk", true, 1},
      {"zero data size is valid", Le32(1) + RecordBytes(2, 0x80000001u, "K", "v", 3, ""), true, 1},
  };
  for (const Case& c : kCases) {
    ContentRegFile file;
    EXPECT_EQ(ReadImage(file, c.image), c.result) << c.what;
    EXPECT_EQ(file.Records().size(), c.records) << c.what;
  }
  ContentRegFile file;
  EXPECT_FALSE(file.Read(nullptr, 0));
}

TEST(ContentFileFormat, ReadKeepsFieldsAndExpandsStringData) {
  ContentRegFile file;
  file.SetRestoreDirectory("D:\\Portable\\Tool\\\\", "D:\\PORTAB~1\\Tool\\");
  EXPECT_EQ(file.Directory(), "D:\\Portable\\Tool");
  EXPECT_EQ(file.ShortDirectory(), "D:\\PORTAB~1\\Tool");

  const std::string blob("%CIDir%\0\1", 9);
  const std::string image =
      Le32(8) + kKeyRecordSoftwareFoo +
      RecordBytes(2, 0x80000001u, "S\\K", "abc", 1, "abc\0\0\0\0"s) +
      RecordBytes(2, 0x80000001u, "S\\K", "exe", 1,
                  "%CIDir%\\tool.exe\0\0\0\0\0\0"s) +
      RecordBytes(2, 0x80000001u, "S\\K", "twice", 1, "%CIDir%;%CIDirShort%") +  // no zero
      RecordBytes(2, 0x80000001u, "S\\K", "expand", 2, "%CIDirSlash%/x\0junk"s) +
      RecordBytes(2, 0x80000001u, "S\\K", "multi", 7, "%CIDir%\\a\0b\0%CIDirDouble%"s) +
      RecordBytes(2, 0x80000001u, "S\\K", "empty", 1, "") +
      RecordBytes(2, 0x80000001u, "S\\K", "blob", 3, blob);
  ASSERT_TRUE(ReadImage(file, image));
  const auto& records = file.Records();
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(records[0]->Kind, 1u);
  EXPECT_EQ(records[0]->RootKey, kRootCurrentUser);
  EXPECT_EQ(records[0]->SubKey, "Software\\Foo");
  EXPECT_EQ(records[0]->DataSize, 0u);
  EXPECT_EQ(records[1]->ValueName, "abc");
  const std::string expected[] = {
      "",
      "abc\0"s,
      "D:\\Portable\\Tool\\tool.exe\0"s,
      "D:\\Portable\\Tool;D:\\PORTAB~1\\Tool\0"s,
      "D:/Portable/Tool/x\0"s,
      "D:\\Portable\\Tool\\a\0b\0D:\\\\Portable\\\\Tool\0\0"s,
      "",  // an empty value stays empty
      blob,
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(DataOf(*records[i]), expected[i]) << records[i]->ValueName;
    EXPECT_EQ(records[i]->DataSize, records[i]->Data.size()) << records[i]->ValueName;
    EXPECT_EQ(records[i]->Directory, "D:\\Portable\\Tool");
  }

  // Without a restore folder (QuillanCli show) the data stays as stored.
  ContentRegFile asStored;
  ASSERT_TRUE(ReadImage(asStored, image));
  EXPECT_EQ(DataOf(*asStored.Records()[3]), "%CIDir%;%CIDirShort%");
  EXPECT_EQ(DataOf(*asStored.Records()[4]), "%CIDirSlash%/x\0junk"s);
}

// A package's file rewritten with fewer records (QuillanCli prune) keeps
// each remaining record as stored, whatever reading made of its data.
TEST(ContentFileFormat, WriteStoredCopiesEachRecordsBytesFromTheImageItWasReadFrom) {
  const std::string shortForm = RecordBytes(2, 0x80000001u, "S\\K", "a", 1, "%CIDirShort%\\x");
  const std::string list = RecordBytes(2, 0x80000001u, "S\\K", "b", 7, "%CIDirSlash%\0\0\0"s);
  const std::string image = Le32(3) + shortForm + kKeyRecordSoftwareFoo + list + "junk";
  const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
  ContentRegFile file;
  file.SetRestoreDirectory("D:\\Portable");
  ASSERT_TRUE(ReadImage(file, image));
  file.MutableRecords().erase(file.MutableRecords().begin() + 1);
  std::vector<unsigned char> out;
  ASSERT_TRUE(file.WriteStored(bytes, image.size(), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), Le32(2) + shortForm + list);

  // Bytes that cannot be the image the records came from give nothing.
  EXPECT_FALSE(file.WriteStored(bytes, image.size() - 5, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(file.WriteStored(nullptr, image.size(), out));
  // Nor does a record that was never read.
  file.AddRecord(file.MakeRecord());
  EXPECT_FALSE(file.WriteStored(bytes, image.size(), out));
  EXPECT_TRUE(out.empty());
}

TEST(ContentFileFormat, WriteThenReadRoundTrips) {
  std::vector<std::unique_ptr<ContentReg>> records;
  records.push_back(MakeRecord(ContentKindKey, kRootLocalMachine, "Software\\Vendor\\", "", 0, ""));
  records.push_back(MakeRecord(ContentKindValue, kRootCurrentUser, "Software\\Vendor", "Blob", 3,
                               std::string("\0\1\2\xFF", 4)));
  ContentRegFile file;
  ASSERT_TRUE(ReadImage(file, WriteImage(records)));
  ASSERT_EQ(file.Records().size(), 2u);
  EXPECT_EQ(file.Records()[0]->SubKey, "Software\\Vendor\\");
  EXPECT_EQ(file.Records()[1]->RootKey, kRootCurrentUser);
  EXPECT_EQ(file.Records()[1]->ValueType, 3u);
  EXPECT_EQ(DataOf(*file.Records()[1]), std::string("\0\1\2\xFF", 4));
}

TEST(ContentRecordFormat, RootNamesForTheFourNamedRoots) {
  struct Case {
    std::uint32_t root;
    const char* name;
  };
  const Case kCases[] = {{0x80000000u, "HKEY_CLASSES_ROOT"},
                         {0x80000001u, "HKEY_CURRENT_USER"},
                         {0x80000002u, "HKEY_LOCAL_MACHINE"},
                         {0x80000005u, "HKEY_CURRENT_CONFIG"}};
  for (const Case& c : kCases) {
    std::string name;
    EXPECT_TRUE(GetRootKetString(c.root, name));
    EXPECT_EQ(name, c.name);
  }
  std::string untouched = "before";
  EXPECT_FALSE(GetRootKetString(0x80000003u, untouched));  // HKEY_USERS
  EXPECT_FALSE(GetRootKetString(0x12345678u, untouched));
  EXPECT_EQ(untouched, "before");
}

TEST(RootKeyNames, TextsNameHkeyUsersWhereACaptureDoesNot) {
  // .reg files and the launcher's messages name it; the content file's
  // names (above) and the watchers do not.
  EXPECT_STREQ(RootKeyName(kRootUsers, RootKeys::All), "HKEY_USERS");
  EXPECT_EQ(RootKeyName(kRootUsers, RootKeys::Captured), nullptr);
  EXPECT_EQ(RootKeyName(0x80000004u, RootKeys::All), nullptr);  // HKEY_PERFORMANCE_DATA
  std::uint32_t value = 0;
  EXPECT_TRUE(RootKeyFromName("hkey_Users", RootKeys::All, value));
  EXPECT_EQ(value, kRootUsers);
  EXPECT_FALSE(RootKeyFromName("HKEY_USERS", RootKeys::Captured, value));
  EXPECT_FALSE(RootKeyFromName("HKCU", RootKeys::All, value));
}

namespace {

TEST(RegistryStringData, StringTypesBecomeUtf8AndBack) {
  // "A®\0" followed by a second string and the list's end: zeros keep
  // their places, one byte each.
  const std::vector<unsigned char> utf16 = {'A', 0, 0xAE, 0, 0, 0, 'b', 0, 0, 0, 0, 0};
  const std::vector<unsigned char> utf8 = {'A', 0xC2, 0xAE, 0, 'b', 0, 0};
  for (const std::uint32_t type : {kContentRegSz, kContentRegExpandSz, kContentRegMultiSz}) {
    EXPECT_EQ(DataFromRegistry(type, utf16.data(), utf16.size()), utf8);
    EXPECT_EQ(DataForRegistry(type, utf8), utf16);
  }
  // Other types keep their bytes both ways.
  EXPECT_EQ(DataFromRegistry(3, utf16.data(), utf16.size()), utf16);
  EXPECT_EQ(DataForRegistry(4, utf8), utf8);
}

}  // namespace
