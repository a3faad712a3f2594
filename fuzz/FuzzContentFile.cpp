// The content file reader on arbitrary bytes: a package folder can come
// from anywhere, and the launcher and QuillanCli show parse its content
// file. Beyond "no crash, no read outside the buffer" (the sanitizers):
//   - Read keeps exactly the records that lie wholly inside the input,
//     in order, and returns false exactly when a counted record is cut off
//     (checked against a plain walk of the format below);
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
//     byte as it came;
//   - each record knows where its bytes lie in the input, and WriteStored
//     gives the records read exactly as the input stores them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "AllocationWatch.h"
#include "ContentReg.h"
#include "ContentRegFile.h"
#include "FuzzCheck.h"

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

// One record as the bytes say, before any REG_SZ rule.
struct RawRecord {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::uint32_t kind = 0;
  std::uint32_t root = 0;
  std::string subKey;
  std::string valueName;
  std::uint32_t type = 0;
  std::string data;
};

struct RawFile {
  bool complete = false;  // what Read must return
  std::vector<RawRecord> records;
};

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
  std::uint32_t count = 0;
  if (!walk.Number(count)) return file;
  if (count == 0 || count >= 0x80000000u) {
    file.complete = true;
    return file;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    RawRecord r;
    r.offset = walk.At();
    std::uint32_t length = 0;
    if (!walk.Number(r.kind) || !walk.Number(r.root) || !walk.Number(length) ||
        !walk.Text(length, r.subKey) || !walk.Number(length) || !walk.Text(length, r.valueName) ||
        !walk.Number(r.type) || !walk.Number(length) || !walk.Text(length, r.data)) {
      return file;
    }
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
  Require(file.WriteStored(input, size, stored), "the records read can be copied as stored");
  std::vector<unsigned char> expected = {static_cast<unsigned char>(raw.records.size()),
                                         static_cast<unsigned char>(raw.records.size() >> 8),
                                         static_cast<unsigned char>(raw.records.size() >> 16),
                                         static_cast<unsigned char>(raw.records.size() >> 24)};
  for (const RawRecord& record : raw.records) {
    expected.insert(expected.end(), input + record.offset, input + record.offset + record.size);
  }
  Require(stored == expected, "WriteStored gives each record's bytes as the input holds them");
}

std::vector<unsigned char> WriteAll(const ContentRegFile& file) {
  std::vector<unsigned char> image(file.GetWriteSize());
  Require(file.Write(image.data(), image.size()), "what was read can be written");
  Require(!file.Write(image.data(), image.size() - 1), "Write refuses a buffer one byte short");
  return image;
}

void CheckRoundTrip(const ContentRegFile& file, const RawFile& raw, const std::uint8_t* input) {
  const std::vector<unsigned char> image = WriteAll(file);
  // A reader without a restore folder leaves data alone, so reading the
  // written image must give the same records again.
  ContentRegFile again;
  Require(again.Read(image.data(), image.size()), "a written image reads back whole");
  Require(again.Records().size() == file.Records().size(), "the written image holds every record");
  for (std::size_t i = 0; i < file.Records().size(); ++i) {
    const ContentReg& a = *file.Records()[i];
    const ContentReg& b = *again.Records()[i];
    Require(a.Kind == b.Kind && a.RootKey == b.RootKey && a.SubKey == b.SubKey &&
                a.ValueName == b.ValueName && a.ValueType == b.ValueType && a.Data == b.Data,
            "a record survives writing and reading");
  }
  std::size_t offset = 4;
  for (std::size_t i = 0; i < raw.records.size(); ++i) {
    const RawRecord& r = raw.records[i];
    const std::size_t written = file.Records()[i]->GetWriteSize();
    if (DataOf(*file.Records()[i]) == r.data) {
      Require(written == r.size && std::memcmp(image.data() + offset, input + r.offset, r.size) == 0,
              "a record whose data was left alone is written back byte for byte");
    }
    offset += written;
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
    complete = file.Read(data, size);
    largestBlock = watch.LargestBlock();
    totalBytes = watch.TotalBytes();
  }
  // One record object with its texts, and the folder's spellings, besides
  // the input's own bytes. Expanding makes a text at most 16/7 as long (the
  // folder for "%CIDir%"), so no block needs more than three times the
  // input.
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
