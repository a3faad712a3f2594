// The content file format. Portable: builds natively as well as for
// Windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CodePageText.h"
#include "ContentReg.h"
#include "ContentRegFile.h"
#include "RegistryStringData.h"
#include "SampleGbk.h"
#include "UnicodeText.h"

using namespace std::string_literals;

namespace {

// Little-endian: 0x80000001 becomes 01 00 00 80.
std::string Le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// One record as the file stores it: kind, root, the subkey's length and bytes, the value name's
// length and bytes, type, and the data's length and bytes, with no terminators added.
std::string RecordBytes(std::uint32_t kind, std::uint32_t root, const std::string& subKey,
                        const std::string& valueName, std::uint32_t type,
                        const std::string& data) {
  return Le32(kind) + Le32(root) + Le32(static_cast<std::uint32_t>(subKey.size())) + subKey +
         Le32(static_cast<std::uint32_t>(valueName.size())) + valueName + Le32(type) +
         Le32(static_cast<std::uint32_t>(data.size())) + data;
}

// DataSize matches the data here; a test that wants an inconsistent record changes it afterwards.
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

// An image is a four-byte count followed by the records back to back; only the count's low byte is
// written, so it holds up to 255 records.
std::string WriteImage(const std::vector<std::unique_ptr<ContentReg>>& records) {
  std::size_t size = 4;
  for (const auto& r : records) size += r->GetWriteSize();
  // Filled with 0x55 so a byte that Write leaves unset shows up in the comparisons.
  std::string image(size, '\x55');
  auto* bytes = reinterpret_cast<unsigned char*>(&image[0]);
  bytes[0] = static_cast<unsigned char>(records.size());
  bytes[1] = bytes[2] = bytes[3] = 0;
  std::size_t offset = 4;
  for (const auto& r : records) {
    // Each Write gets only the room left; offset moves by GetWriteSize whatever Write did.
    EXPECT_TRUE(r->Write(bytes + offset, size - offset));
    offset += r->GetWriteSize();
  }
  return image;
}

const Latin1Text kLatin1;
const SampleGbk kGbk;

// Reads in Latin-1 unless a code page is given.
bool ReadImage(ContentRegFile& file, const std::string& image,
               const CodePageText& codePage = kLatin1) {
  return file.Read(reinterpret_cast<const unsigned char*>(image.data()), image.size(), codePage);
}

std::string WriteFile(const ContentRegFile& file, const CodePageText& codePage,
                      ContentFileForm* form = nullptr) {
  std::vector<unsigned char> out;
  // A failed write fails the test; form, when given, receives the form the file chose.
  EXPECT_TRUE(file.Write(codePage, out, form));
  return std::string(out.begin(), out.end());
}

// The Unicode form's header: mark, version 1, the guard, then the count.
const std::string kUnicodeHeader = "\xFF\xFEQKUfcr"s + Le32(1) + Le32(0xFFFFFFFFu);

// UTF-16 LE bytes of a UTF-8 text.
std::string Utf16(const std::string& utf8) {
  const std::vector<unsigned char> units = text::Utf16LeFromUtf8(utf8);
  return std::string(units.begin(), units.end());
}

std::string DataOf(const ContentReg& record) {
  return std::string(record.Data.begin(), record.Data.end());
}

// Kind 1, root 0x80000001, subkey length 12 and its twelve bytes, then twelve zero bytes for an
// empty value name, type 0 and data length 0: 36 bytes.
const std::string kKeyRecordSoftwareFoo =
    std::string("\x01\x00\x00\x00\x01\x00\x00\x80\x0C\x00\x00\x00", 12) + "Software\\Foo" +
    std::string(12, '\0');

}  // namespace

TEST(ContentRecordFormat, KeyRecordIsTheFortyByteExample) {
  std::vector<std::unique_ptr<ContentReg>> records;
  records.push_back(MakeRecord(ContentKindKey, kRootCurrentUser, "Software\\Foo", "", 0, ""));
  const std::string image = WriteImage(records);
  // Six four-byte fields make 24 bytes, the subkey adds 12 for 36, and the count adds 4: 40.
  ASSERT_EQ(image.size(), 40u);
  EXPECT_EQ(image, Le32(1) + kKeyRecordSoftwareFoo);
}

// Write adds and converts nothing: the DWORD's bytes keep their order and the REG_SZ keeps all
// four zeros.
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
  // 35 bytes for a 36-byte record: the whole buffer still holding 0x55 shows no partial record was
  // written.
  EXPECT_FALSE(record->Write(reinterpret_cast<unsigned char*>(&room[0]), 35));
  EXPECT_EQ(room, std::string(39, '\x55'));
}

// Even asked for the Unicode form, an empty capture is written as a zero count in the code-page
// form, since nothing needs Unicode.
TEST(ContentFileFormat, EmptyCaptureIsFourZeroBytesAndReadsBack) {
  ContentRegFile file;
  ContentFileForm form = ContentFileForm::Unicode;
  const std::string image = WriteFile(file, kLatin1, &form);
  EXPECT_EQ(image, std::string(4, '\0'));
  EXPECT_EQ(form, ContentFileForm::CodePage);
  ContentRegFile reread;
  EXPECT_TRUE(ReadImage(reread, image));
  EXPECT_TRUE(reread.Records().empty());
}

TEST(ContentFileFormat, WriteRefusesAnInconsistentRecord) {
  ContentRegFile file;
  auto record = MakeRecord(ContentKindValue, kRootCurrentUser, "S", "v", 3, "abc");
  record->DataSize = 2;
  file.AddRecord(std::move(record));
  std::vector<unsigned char> out = {1, 2};
  // DataSize 2 against three bytes of data: Write fails and empties out, which held {1, 2} before.
  EXPECT_FALSE(file.Write(kLatin1, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(file.WriteUnicodeForm(out));
}

// On failure the records read before the damage stay. In the code-page form a count of zero or
// less, read as signed, is an empty file and what follows is ignored. "L3 beyond the end" keeps
// the first 21 bytes of a record (kind, root, subkey length, "K", name length, type) and gives
// 0x7FFFFFFF as the data's length.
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
  // No bytes at all is a failure, not an empty file.
  EXPECT_FALSE(file.Read(nullptr, 0, kLatin1));
}

TEST(ContentFileFormat, ReadKeepsFieldsAndExpandsStringData) {
  ContentRegFile file;
  // Trailing backslashes are dropped from both folders, however many there are.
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
  // With a restore folder set, REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ data get placeholders
  // expanded and endings normalized: extra trailing zeros become one, a missing zero is added
  // ("twice"), bytes after the first zero go ("expand"), a list gains its double zero ("multi").
  // Empty data stays empty and REG_BINARY (type 3) keeps its placeholder.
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
    // DataSize follows the normalized data, not the size stored in the file.
    EXPECT_EQ(records[i]->DataSize, records[i]->Data.size()) << records[i]->ValueName;
    EXPECT_EQ(records[i]->Directory, "D:\\Portable\\Tool");
  }

  // Without a restore folder (QuillanCli show) the data stays as stored.
  ContentRegFile asStored;
  // Without a restore folder the data, junk after the zero included, is what the file holds.
  ASSERT_TRUE(ReadImage(asStored, image));
  EXPECT_EQ(DataOf(*asStored.Records()[3]), "%CIDir%;%CIDirShort%");
  EXPECT_EQ(DataOf(*asStored.Records()[4]), "%CIDirSlash%/x\0junk"s);
}

// A package's file rewritten with fewer records (QuillanCli prune) keeps
// each remaining record as stored, whatever reading made of its data.
TEST(ContentFileFormat, WriteStoredCopiesEachRecordsBytesFromTheImageItWasReadFrom) {
  // "a" keeps %CIDirShort% in the output although reading expanded it: WriteStored copies each
  // record's stored bytes.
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
  // The count becomes 2, the key record goes, and the trailing "junk" is not carried over.
  EXPECT_EQ(std::string(out.begin(), out.end()), Le32(2) + shortForm + list);

  // Bytes that cannot be the image the records came from give nothing.
  EXPECT_FALSE(file.WriteStored(bytes, image.size() - 5, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(file.WriteStored(nullptr, image.size(), out));
  // Nor does a record that was never read.
  file.AddRecord(file.MakeRecord());
  // A record made by MakeRecord has no stored bytes to copy, so the whole write fails.
  EXPECT_FALSE(file.WriteStored(bytes, image.size(), out));
  EXPECT_TRUE(out.empty());
}

// A subkey's trailing backslash and binary data with zero and 0xFF bytes survive a write and a
// read unchanged.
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

namespace {

// Texts outside the code page: Latin-1 signs (™ is not one), Hangul, an
// emoji (a surrogate pair), a character beyond the first plane, a
// combining mark, a GBK character whose trail byte is a backslash, none.
const char* const kTexts[] = {"®™©", "®©", "한국어", "😀", "\U00020000", "e\u0301", "運", "", "Plain"};

// A key and one value of each string type, each text in every field.
std::vector<std::unique_ptr<ContentReg>> RecordsHolding(const std::string& text) {
  // The text lands in the subkey, both value names, a REG_SZ, a REG_EXPAND_SZ behind %CIDir%, a
  // two-item REG_MULTI_SZ and a REG_BINARY.
  std::vector<std::unique_ptr<ContentReg>> records;
  const std::string key = "Software\\" + text + "\\Vendor";
  records.push_back(MakeRecord(ContentKindKey, kRootCurrentUser, key, "", 0, ""));
  records.push_back(MakeRecord(ContentKindValue, kRootCurrentUser, key, text, kContentRegSz,
                               text + "\0\0"s));
  records.push_back(MakeRecord(ContentKindValue, kRootCurrentUser, key, text + "x",
                               kContentRegExpandSz, "%CIDir%\\" + text + "\0"s));
  records.push_back(MakeRecord(ContentKindValue, kRootCurrentUser, key, "", kContentRegMultiSz,
                               text + "\0"s + text + "\0\0"s));
  records.push_back(MakeRecord(ContentKindValue, kRootCurrentUser, key, "blob", 3, text));
  return records;
}

}  // namespace

// Write chooses the code-page form only when the text fits the code page: "®©" in Latin-1 stays
// CodePage, "®™©" goes Unicode. Both the chosen image and the Unicode form must read back equal,
// field by field. No restore folder is set, so %CIDir% stays in the data and the byte comparison
// holds.
TEST(ContentFileFormat, EveryTextComesBackThroughTheFormThatHoldsIt) {
  const CodePageText* const kCodePages[] = {&kLatin1, &kGbk};
  for (const char* text : kTexts) {
    for (const CodePageText* codePage : kCodePages) {
      ContentRegFile file;
      for (auto& record : RecordsHolding(text)) file.AddRecord(std::move(record));
      std::string inCodePage;
      const bool fits = codePage->FromUtf8(text, inCodePage);
      ContentFileForm form = ContentFileForm::CodePage;
      const std::string image = WriteFile(file, *codePage, &form);
      EXPECT_EQ(form, fits ? ContentFileForm::CodePage : ContentFileForm::Unicode)
          << text << " " << codePage->Number();
      std::vector<unsigned char> unicode;
      ASSERT_TRUE(file.WriteUnicodeForm(unicode));

      for (const std::string& stored : {image, std::string(unicode.begin(), unicode.end())}) {
        ContentRegFile reread;
        ASSERT_TRUE(ReadImage(reread, stored, *codePage)) << text;
        ASSERT_EQ(reread.Records().size(), file.Records().size()) << text;
        for (std::size_t i = 0; i < file.Records().size(); ++i) {
          const ContentReg& a = *file.Records()[i];
          const ContentReg& b = *reread.Records()[i];
          EXPECT_EQ(b.SubKey, a.SubKey) << text;
          EXPECT_EQ(b.ValueName, a.ValueName) << text;
          EXPECT_EQ(b.ValueType, a.ValueType) << text;
          EXPECT_EQ(DataOf(b), DataOf(a)) << text << " " << i;
          EXPECT_EQ(b.DataSize, b.Data.size()) << text;
        }
      }
    }
  }
}

TEST(ContentFileFormat, UnicodeFormHoldsNamesAndStringsAsUtf16) {
  ContentRegFile file;
  file.AddRecord(MakeRecord(ContentKindKey, kRootCurrentUser, "S\\한", "", 0, ""));
  file.AddRecord(MakeRecord(ContentKindValue, kRootLocalMachine, "S", "😀", kContentRegSz, "a\0"s));
  file.AddRecord(MakeRecord(ContentKindValue, kRootLocalMachine, "S", "n", 4, "\x01\x02\x03\x04"));
  ContentFileForm form = ContentFileForm::CodePage;
  // Names and string data are UTF-16 LE, each length counts bytes, a REG_SZ's one-byte zero
  // becomes a two-byte one, and the DWORD's bytes are copied as they are.
  EXPECT_EQ(WriteFile(file, kLatin1, &form),
            kUnicodeHeader + Le32(3) +
                RecordBytes(1, kRootCurrentUser, "S\0\\\0\x5C\xD5"s, "", 0, "") +
                RecordBytes(2, kRootLocalMachine, "S\0"s, "\x3D\xD8\x00\xDE"s, 1, "a\0\0\0"s) +
                RecordBytes(2, kRootLocalMachine, "S\0"s, "n\0"s, 4, "\x01\x02\x03\x04"));
  EXPECT_EQ(form, ContentFileForm::Unicode);
}

// A content file as the earlier builds wrote it on a GBK machine: names and
// strings in GBK, with 運 (DF 5C) and 乗 (81 5C), whose trail byte is a
// backslash. It reads into UTF-8 and is written back byte for byte, still
// without a header.
TEST(ContentFileFormat, TheEarlierBuildsFilesReadAndWriteBackUnchanged) {
  // Several trail bytes here are 0x5C; reading in GBK keeps them inside their characters, so the
  // subkey splits only at real backslashes.
  const std::string earlier =
      Le32(3) + RecordBytes(1, kRootCurrentUser, "Software\\\xDF\x5C\\\x81\x5C", "", 0, "") +
      RecordBytes(2, kRootCurrentUser, "Software\\\xDF\x5C\\\x81\x5C", "\xC2\xB7\xBE\xB6", 1,
                  "%CIDir%\\\xDF\x5C\\\xD6\xD0\xCE\xC4.exe\0\0\0"s) +
      RecordBytes(2, kRootCurrentUser, "Software\\\xDF\x5C", "\xB1\xED", 7,
                  "\xDF\x5C\0\xB1\xED\0\0"s);
  ContentRegFile file;
  ASSERT_TRUE(ReadImage(file, earlier, kGbk));
  ASSERT_EQ(file.Records().size(), 3u);
  EXPECT_EQ(file.Records()[0]->SubKey, "Software\\運\\乗");
  EXPECT_EQ(file.Records()[1]->ValueName, "路径");
  EXPECT_EQ(DataOf(*file.Records()[1]), "%CIDir%\\運\\中文.exe\0\0\0"s);
  EXPECT_EQ(DataOf(*file.Records()[2]), "運\0表\0\0"s);
  ContentFileForm form = ContentFileForm::Unicode;
  // Writing in GBK gives the same bytes back, with no header, since every text fits.
  EXPECT_EQ(WriteFile(file, kGbk, &form), earlier);
  EXPECT_EQ(form, ContentFileForm::CodePage);
}

namespace {

// How the earlier builds read a content file: a signed count, then record
// after record until one does not fit.
std::size_t RecordsAnEarlierBuildReads(const std::string& image, bool& whole) {
  // The count is read little-endian and cast to signed, so a count with its top bit set is
  // negative and no record is read.
  const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
  const auto count = static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                               (static_cast<std::uint32_t>(bytes[3]) << 24));
  std::size_t offset = 4;
  std::size_t records = 0;
  whole = true;
  for (std::int32_t i = 0; i < count; ++i) {
    ContentReg record;
    std::size_t consumed = 0;
    // Reading stops at the first record that does not fit: fewer than kFixedWriteSize bytes left,
    // or a Read that fails.
    if (image.size() - offset < ContentReg::kFixedWriteSize ||
        !record.Read(bytes + offset, image.size() - offset, consumed)) {
      whole = false;
      break;
    }
    offset += consumed;
    ++records;
  }
  return records;
}

}  // namespace

// The Unicode form's first four bytes (the mark and "QK") read as a positive count. The first
// record would then start at "Ufcr", with version 1 as its root and the guard 0xFFFFFFFF as its
// subkey length, which no file can satisfy, so an earlier build reads no record at all.
TEST(ContentFileFormat, AnEarlierBuildRefusesTheUnicodeFormBeforeItsFirstRecord) {
  for (const char* text : {"한", "😀", "®™©"}) {
    ContentRegFile file;
    for (auto& record : RecordsHolding(text)) file.AddRecord(std::move(record));
    std::vector<unsigned char> out;
    ASSERT_TRUE(file.WriteUnicodeForm(out));
    const std::string image(out.begin(), out.end());
    bool whole = true;
    EXPECT_EQ(RecordsAnEarlierBuildReads(image, whole), 0u) << text;
    EXPECT_FALSE(whole) << text;
    // Its count is more records than a file of any size can hold.
    const std::uint32_t count = out[0] | (out[1] << 8) | (out[2] << 16) |
                                (static_cast<std::uint32_t>(out[3]) << 24);
    EXPECT_GT(static_cast<std::int32_t>(count), 0);
    // Even a count that fit would ask for more bytes than any signed 32-bit size allows.
    EXPECT_GT(std::uint64_t{count} * ContentReg::kFixedWriteSize, std::uint64_t{0x7FFFFFFF});
  }
}

// Unlike the code-page form, a negative count is refused here, as are a short or unknown header, a
// missing guard and a name of odd byte length, which cannot be UTF-16.
TEST(ContentFileFormat, DamagedUnicodeFilesAreRefusedLikeDamagedOnes) {
  const std::string key = RecordBytes(1, kRootCurrentUser, "S\0"s, "", 0, "");
  const std::string value = RecordBytes(2, kRootCurrentUser, "S\0"s, "v\0"s, 1, "x\0\0\0"s);
  struct Case {
    const char* what;
    std::string image;
    bool result;
    std::size_t records;
  };
  const Case kCases[] = {
      {"the whole file", kUnicodeHeader + Le32(2) + key + value, true, 2},
      {"the mark alone", kUnicodeHeader.substr(0, 8), false, 0},
      {"no count", kUnicodeHeader, false, 0},
      {"another version", "\xFF\xFEQKUfcr"s + Le32(2) + Le32(0xFFFFFFFFu) + Le32(1) + key, false, 0},
      {"no guard", "\xFF\xFEQKUfcr"s + Le32(1) + Le32(1) + Le32(1) + key, false, 0},
      {"a negative count", kUnicodeHeader + Le32(0x80000001u) + key, false, 0},
      {"count 3, two records", kUnicodeHeader + Le32(3) + key + value, false, 2},
      {"cut in the last record", kUnicodeHeader + Le32(2) + key + value.substr(0, 30), false, 1},
      {"huge count, tiny file", kUnicodeHeader + Le32(0x7FFFFFFF) + key, false, 1},
      {"a name of an odd length", kUnicodeHeader + Le32(2) + key +
                                      RecordBytes(2, kRootCurrentUser, "S\0"s, "v", 1, ""), false, 1},
      {"count 0", kUnicodeHeader + Le32(0), true, 0},
  };
  for (const Case& c : kCases) {
    ContentRegFile file;
    EXPECT_EQ(ReadImage(file, c.image), c.result) << c.what;
    EXPECT_EQ(file.Records().size(), c.records) << c.what;
  }
}

TEST(ContentFileFormat, PlaceholdersExpandAndStoredCopiesKeepTheUnicodeForm) {
  const std::string list = RecordBytes(2, kRootCurrentUser, "S\0"s, "L\0"s, kContentRegMultiSz,
                                       Utf16("%CIDir%\\한") + "\0\0"s + Utf16("😀") + "\0\0\0\0"s);
  const std::string key = RecordBytes(1, kRootCurrentUser, Utf16("Software\\Foo"), "", 0, "");
  const std::string sz = RecordBytes(2, kRootCurrentUser, "S\0"s, "P\0"s, kContentRegSz,
                                     Utf16("%CIDirSlash%/運") + "\0\0"s);
  const std::string image = kUnicodeHeader + Le32(3) + list + key + sz + "junk";
  ContentRegFile file;
  // A restore folder outside every code page still expands into the Unicode form's strings.
  file.SetRestoreDirectory("E:\\포터블\\運");
  ASSERT_TRUE(ReadImage(file, image));
  ASSERT_EQ(file.Records().size(), 3u);
  // The list's two-byte UTF-16 zeros come back as one-byte zeros, placeholders expanded.
  EXPECT_EQ(DataOf(*file.Records()[0]), "E:\\포터블\\運\\한\0😀\0\0"s);
  EXPECT_EQ(file.Records()[1]->SubKey, "Software\\Foo");
  EXPECT_EQ(DataOf(*file.Records()[2]), "E:/포터블/運/運\0"s);

  // Pruned, the file keeps its header and each record's bytes.
  file.MutableRecords().erase(file.MutableRecords().begin() + 1);
  std::vector<unsigned char> out;
  ASSERT_TRUE(file.WriteStored(reinterpret_cast<const unsigned char*>(image.data()), image.size(), out));
  // WriteStored keeps the Unicode header and each remaining record's UTF-16 bytes, dropping the
  // key record and "junk".
  EXPECT_EQ(std::string(out.begin(), out.end()), kUnicodeHeader + Le32(2) + list + sz);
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
  // Failures leave the output string as it was.
  EXPECT_FALSE(GetRootKetString(0x80000003u, untouched));  // HKEY_USERS
  EXPECT_FALSE(GetRootKetString(0x12345678u, untouched));
  EXPECT_EQ(untouched, "before");
}

TEST(RootKeyNames, TextsNameHkeyUsersWhereACaptureDoesNot) {
  // .reg files and the launcher's messages name it; the content file's
  // names (above) and the watchers do not.
  EXPECT_STREQ(RootKeyName(kRootUsers, RootKeys::All), "HKEY_USERS");
  // RootKeys::Captured leaves HKEY_USERS out, both for naming and for parsing.
  EXPECT_EQ(RootKeyName(kRootUsers, RootKeys::Captured), nullptr);
  EXPECT_EQ(RootKeyName(0x80000004u, RootKeys::All), nullptr);  // HKEY_PERFORMANCE_DATA
  std::uint32_t value = 0;
  // Names are matched without letter case; an abbreviation such as "HKCU" is not one.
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
