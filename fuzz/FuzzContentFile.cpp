// The content file reader on arbitrary bytes: a package folder can come
// from anywhere, and the launcher and QuillanCli show parse its content
// file. Both forms are read: the code-page form in Latin-1 (each byte its
// own character), the Unicode form after its header. Beyond "no crash, no
// read outside the buffer" (the sanitizers):
//   - Read keeps exactly the records that lie wholly inside the input,
//     in order, and returns false exactly when a counted record is cut off
//     or the Unicode form's header or a name's length is wrong (checked
//     against a plain walk of the format below);
//   - no allocation while reading is larger than the input plus a fixed
//     allowance for one record object, and all of them together stay
//     within a small multiple of the input: a length or count field never
//     sizes an allocation by itself;
//   - REG_SZ data comes back as its text up to the first zero, with every
//     placeholder replaced by its spelling of the folder, and exactly one
//     zero; REG_EXPAND_SZ and REG_MULTI_SZ that hold a placeholder come
//     back expanded and terminated (one zero; each string, then two), all
//     other data as stored (checked against a plain model below);
//   - writing what was read and reading it again changes nothing, and a
//     record whose data the reader left alone is written back byte for
//     byte as it came when the writer picks the input's form;
//   - each record knows where its bytes lie in the input, and WriteStored
//     gives the records read exactly as the input stores them, the
//     Unicode form's header included.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "AllocationWatch.h"
#include "CodePageText.h"
#include "ContentReg.h"
#include "ContentRegFile.h"
#include "FuzzCheck.h"
#include "RegistryStringData.h"
#include "UnicodeText.h"

namespace {

const char kLauncherFolder[] = "D:\\Portable\\Tool\\";
const char kLauncherShortFolder[] = "D:\\PORTAB~1\\Tool\\";
const char kDirectory[] = "D:\\Portable\\Tool";

// Each placeholder and what it becomes for the folder above.
const char* const kExpansions[][2] = {
    {"%CIDir%", "D:\\Portable\\Tool"},
    {"%CIDirShort%", "D:\\PORTAB~1\\Tool"},
    {"%CIDirSlash%", "D:/Portable/Tool"},
    {"%CIDirDouble%", "D:\\\\Portable\\\\Tool"},
};

const Latin1Text kLatin1;

// The Unicode form's header, as the format's description gives it.
const unsigned char kUnicodeMark[8] = {0xFF, 0xFE, 'Q', 'K', 'U', 'f', 'c', 'r'};

// One record as the bytes say, before any REG_SZ rule: its texts in UTF-8.
struct RawRecord {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::uint32_t kind = 0;
  std::uint32_t root = 0;
  std::string subKey;
  std::string valueName;
  std::uint32_t type = 0;
  std::string data;
  std::string storedData;  // the data's bytes as stored
};

struct RawFile {
  bool unicode = false;
  bool complete = false;  // what Read must return
  std::vector<RawRecord> records;
};

// Latin-1 bytes in UTF-8: below 0x80 as they are, the rest in two bytes.
std::string Utf8OfLatin1(const std::string& bytes) {
  std::string utf8;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (b >> 6));
      utf8 += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return utf8;
}

std::string Utf8OfUtf16(const std::string& bytes) {
  return text::Utf8FromUtf16Le(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

class Walker {
 public:
  Walker(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Number(std::uint32_t& value) {
    if (size_ - at_ < 4) return false;
    value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | data_[at_ + i];
    at_ += 4;
    return true;
  }
  bool Text(std::uint32_t length, std::string& text) {
    if (size_ - at_ < length) return false;
    text.assign(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return true;
  }
  std::size_t At() const { return at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

RawFile WalkFormat(const std::uint8_t* data, std::size_t size) {
  RawFile file;
  Walker walk(data, size);
  file.unicode = size >= 8 && std::memcmp(data, kUnicodeMark, 8) == 0;
  std::uint32_t count = 0;
  if (file.unicode) {
    std::string mark;
    std::uint32_t version = 0;
    std::uint32_t guard = 0;
    if (!walk.Text(8, mark) || !walk.Number(version) || !walk.Number(guard) || version != 1 ||
        guard != 0xFFFFFFFFu || !walk.Number(count) || count >= 0x80000000u) {
      return file;
    }
  } else {
    if (!walk.Number(count)) return file;
    if (count == 0 || count >= 0x80000000u) {
      file.complete = true;
      return file;
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    RawRecord r;
    r.offset = walk.At();
    std::uint32_t keyLength = 0;
    std::uint32_t nameLength = 0;
    std::uint32_t dataLength = 0;
    if (!walk.Number(r.kind) || !walk.Number(r.root) || !walk.Number(keyLength) ||
        !walk.Text(keyLength, r.subKey) || !walk.Number(nameLength) ||
        !walk.Text(nameLength, r.valueName) || !walk.Number(r.type) || !walk.Number(dataLength) ||
        !walk.Text(dataLength, r.storedData)) {
      return file;
    }
    // No UTF-16 name has an odd number of bytes.
    if (file.unicode && (keyLength % 2 != 0 || nameLength % 2 != 0)) return file;
    const auto decode = file.unicode ? Utf8OfUtf16 : Utf8OfLatin1;
    r.subKey = decode(r.subKey);
    r.valueName = decode(r.valueName);
    r.data = IsStringType(r.type) ? decode(r.storedData) : r.storedData;
    r.size = walk.At() - r.offset;
    file.records.push_back(r);
  }
  file.complete = true;
  return file;
}

bool HoldsPlaceholder(const std::string& text) {
  for (const auto& expansion : kExpansions) {
    if (text.find(expansion[0]) != std::string::npos) return true;
  }
  return false;
}

// Left to right: the earliest placeholder, replaced, then on after it.
std::string Expanded(const std::string& text) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    std::size_t earliest = std::string::npos;
    const char* const* chosen = nullptr;
    for (const auto& expansion : kExpansions) {
      const std::size_t at = text.find(expansion[0], from);
      if (at < earliest) {
        earliest = at;
        chosen = expansion;
      }
    }
    if (chosen == nullptr) return out + text.substr(from);
    out += text.substr(from, earliest - from) + chosen[1];
    from = earliest + std::strlen(chosen[0]);
  }
}

std::string ExpectedData(std::uint32_t type, const std::string& raw) {
  const std::string text = raw.substr(0, raw.find('\0'));
  if (type == kContentRegSz) return raw.empty() ? raw : Expanded(text) + '\0';
  if (type == kContentRegExpandSz) return HoldsPlaceholder(text) ? Expanded(text) + '\0' : raw;
  if (type != kContentRegMultiSz || !HoldsPlaceholder(raw)) return raw;
  // Each string between zeros expanded, the zeros kept, two at the end.
  std::string list;
  std::size_t start = 0;
  for (std::size_t zero = raw.find('\0'); zero != std::string::npos; zero = raw.find('\0', start)) {
    list += Expanded(raw.substr(start, zero - start)) + '\0';
    start = zero + 1;
  }
  list += Expanded(raw.substr(start));
  while (list.size() < 2 || list.compare(list.size() - 2, 2, std::string(2, '\0')) != 0) {
    list += '\0';
  }
  return list;
}

std::string DataOf(const ContentReg& record) {
  return std::string(record.Data.begin(), record.Data.end());
}

void CheckRecordsMatchTheBytes(const ContentRegFile& file, const RawFile& raw) {
  Require(file.Records().size() == raw.records.size(),
          "Read keeps exactly the records that lie wholly inside the input");
  for (std::size_t i = 0; i < raw.records.size(); ++i) {
    const ContentReg& got = *file.Records()[i];
    const RawRecord& want = raw.records[i];
    Require(got.Kind == want.kind && got.RootKey == want.root && got.SubKey == want.subKey &&
                got.ValueName == want.valueName && got.ValueType == want.type,
            "a record's fields are the bytes of the file");
    Require(got.DataSize == got.Data.size(), "DataSize is the size of Data");
    Require(DataOf(got) == ExpectedData(want.type, want.data),
            "string data is expanded and terminated by its type; other data as stored");
    Require(got.Directory == kDirectory, "a record read gets the file's directory");
    Require(got.StoredOffset == want.offset && got.StoredSize == want.size,
            "a record knows where its bytes lie in the file");
  }
}

void CheckStoredCopy(const ContentRegFile& file, const RawFile& raw, const std::uint8_t* input,
                     std::size_t size) {
  if (input == nullptr) return;  // an empty input may come without a buffer
  std::vector<unsigned char> stored;
  if (raw.unicode && size < 16) {
    Require(!file.WriteStored(input, size, stored) && stored.empty(),
            "no copy is made of a Unicode header cut short");
    return;
  }
  Require(file.WriteStored(input, size, stored), "the records read can be copied as stored");
  std::vector<unsigned char> expected;
  if (raw.unicode) expected.assign(input, input + 16);
  const unsigned char count[] = {static_cast<unsigned char>(raw.records.size()),
                                         static_cast<unsigned char>(raw.records.size() >> 8),
                                         static_cast<unsigned char>(raw.records.size() >> 16),
                                 static_cast<unsigned char>(raw.records.size() >> 24)};
  expected.insert(expected.end(), std::begin(count), std::end(count));
  for (const RawRecord& record : raw.records) {
    expected.insert(expected.end(), input + record.offset, input + record.offset + record.size);
  }
  Require(stored == expected, "WriteStored gives each record's bytes as the input holds them");
}

void CheckRoundTrip(const ContentRegFile& file, const RawFile& raw, const std::uint8_t* input) {
  std::vector<unsigned char> image;
  ContentFileForm form = ContentFileForm::CodePage;
  Require(file.Write(kLatin1, image, &form), "what was read can be written");
  // A reader without a restore folder leaves data alone, so reading the
  // written image must give the same records again.
  ContentRegFile again;
  Require(again.Read(image.data(), image.size(), kLatin1), "a written image reads back whole");
  Require(again.Records().size() == file.Records().size(), "the written image holds every record");
  for (std::size_t i = 0; i < file.Records().size(); ++i) {
    const ContentReg& a = *file.Records()[i];
    const ContentReg& b = *again.Records()[i];
    Require(a.Kind == b.Kind && a.RootKey == b.RootKey && a.SubKey == b.SubKey &&
                a.ValueName == b.ValueName && a.ValueType == b.ValueType && a.Data == b.Data,
            "a record survives writing and reading");
  }
  Require((form == ContentFileForm::Unicode) == (ContentFileFormOf(image.data(), image.size()) ==
                                                  ContentFileForm::Unicode),
          "the form written is the form the image says");
  // Every text read in Latin-1 has a Latin-1 spelling again.
  Require(raw.unicode || form == ContentFileForm::CodePage,
          "what came in the code-page form goes out in it");
  if (raw.unicode != (form == ContentFileForm::Unicode)) return;
  const RawFile written = WalkFormat(image.data(), image.size());
  Require(written.complete && written.records.size() == raw.records.size(),
          "the writer's image walks whole");
  for (std::size_t i = 0; i < raw.records.size(); ++i) {
    const RawRecord& r = raw.records[i];
    const RawRecord& w = written.records[i];
    // Unicode string data of an odd size loses its last byte on reading.
    const bool whole = !raw.unicode || !IsStringType(r.type) || r.storedData.size() % 2 == 0;
    if (DataOf(*file.Records()[i]) == r.data && whole) {
      Require(w.size == r.size && std::memcmp(image.data() + w.offset, input + r.offset, r.size) == 0,
              "a record whose data was left alone is written back byte for byte");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const RawFile raw = WalkFormat(data, size);

  ContentRegFile file;
  file.SetRestoreDirectory(kLauncherFolder, kLauncherShortFolder);
  bool complete = false;
  std::size_t largestBlock = 0;
  std::size_t totalBytes = 0;
  {
    AllocationWatch watch;
    complete = file.Read(data, size, kLatin1);
    largestBlock = watch.LargestBlock();
    totalBytes = watch.TotalBytes();
  }
  // One record object with its texts, and the folder's spellings, besides
  // the input's own bytes. Latin-1 takes at most two bytes of UTF-8 (and
  // two of UTF-16 on the way) per byte, UTF-16 at most three per two, and
  // expanding makes ASCII at most 16/7 as long (the folder for "%CIDir%"),
  // so no block needs more than three times the input.
  constexpr std::size_t kRecordAllowance = 512;
  constexpr std::size_t kExpansionGrowth = 3;
  Require(largestBlock <= kExpansionGrowth * size + kRecordAllowance,
          "no allocation while reading is larger than the input, expanded");
  Require(totalBytes <= 16 * size + kRecordAllowance,
          "everything allocated while reading stays within a small multiple of the input");
  Require(complete == raw.complete, "Read returns false exactly when a counted record is cut off");
  CheckRecordsMatchTheBytes(file, raw);
  CheckRoundTrip(file, raw, data);
  CheckStoredCopy(file, raw, data, size);
  return 0;
}
