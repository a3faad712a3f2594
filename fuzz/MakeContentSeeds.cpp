// Writes the seed corpus of FuzzContentFile: content files made by the
// project's own writers (ContentReg::Write for the code-page form's
// records, ContentRegFile::WriteUnicodeForm for the Unicode form),
// covering every record shape a capture produces. Run from the native
// builds:
//   build/native/fuzz/MakeContentSeeds fuzz/corpus/FuzzContentFile
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ContentReg.h"
#include "ContentRegFile.h"

using namespace std::string_literals;

namespace {

// Fills every field of one record from the arguments; DataSize is taken from the copied Data, so
// the two always agree, and an empty data string gives a record with no data and a size of zero.
ContentReg Record(std::uint32_t kind, std::uint32_t root, const std::string& subKey,
                  const std::string& valueName, std::uint32_t type, const std::string& data) {
  ContentReg record;
  record.Kind = kind;
  record.RootKey = root;
  record.SubKey = subKey;
  record.ValueName = valueName;
  record.ValueType = type;
  record.Data.assign(data.begin(), data.end());
  record.DataSize = static_cast<std::uint32_t>(record.Data.size());
  return record;
}

// Lays the value out in four bytes, lowest first: 0x80000000 becomes 00 00 00 80, and 42 becomes
// 2A 00 00 00.
std::string Le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The count, then each record through the project's writer.
std::string ContentFile(const std::vector<ContentReg>& records) {
  // The image opens with the number of records as four little-endian bytes, so an empty list gives
  // just 00 00 00 00.
  std::string image = Le32(static_cast<std::uint32_t>(records.size()));
  for (const ContentReg& record : records) {
    // Each record is written into a buffer of exactly the size it reports for itself, and the
    // buffers follow one another in list order.
    std::vector<unsigned char> bytes(record.GetWriteSize());
    // A record that cannot be written makes the whole file empty, which main takes as a failed
    // seed.
    if (!record.Write(bytes.data(), bytes.size())) return std::string();
    image.append(bytes.begin(), bytes.end());
  }
  return image;
}

// The same records in the Unicode form; their texts are UTF-8.
std::string UnicodeContentFile(const std::vector<ContentReg>& records) {
  ContentRegFile file;
  for (const ContentReg& record : records) {
    // A record that cannot be made also gives an empty image, and so a failed seed.
    auto copy = file.MakeRecord();
    if (!copy) return std::string();
    *copy = record;
    // The file takes ownership of the copy; the caller's records stay untouched.
    file.AddRecord(std::move(copy));
  }
  std::vector<unsigned char> image;
  // The image is only returned when the file writes it in the Unicode form.
  if (!file.WriteUnicodeForm(image)) return std::string();
  return std::string(image.begin(), image.end());
}

bool Save(const std::string& folder, const std::string& name, const std::string& bytes) {
  // Binary mode keeps every byte as given, with no line-end translation of the zeros and control
  // bytes the seeds hold.
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream's state after the write, so a file that could not be opened or written reports
  // false.
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 marks a wrong call; code 1 below marks a seed that could not be made or saved.
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeContentSeeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  // The registry's own type numbers for REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD and
  // REG_MULTI_SZ.
  const std::uint32_t kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kMultiSz = 7;
  // The code-page form as a GBK machine wrote it: "\xD6\xD0\xCE\xC4" is
  // 中文, "\x81\x5C" a character whose trail byte is a backslash.
  const std::vector<ContentReg> capture = {
      Record(1, kRootCurrentUser, "Software\\Foo", "", 0, ""),
      Record(2, kRootCurrentUser, "Software\\Foo", "Path", kSz, std::string("%CIDir%\\tool.exe\0\0\0\0\0\0", 23)),
      Record(2, kRootCurrentUser, "Software\\Foo", "", kSz, std::string("default\0", 8)),
      Record(2, kRootLocalMachine, "Software\\Foo\\\xD6\xD0\xCE\xC4", "Count", kDword, std::string("\x2A\0\0\0", 4)),
      Record(2, kRootLocalMachine, "Software\\\x81\x5C", "Env", kExpandSz, std::string("%CIDir%\\%PATH%\0", 15)),
      Record(2, kRootLocalMachine, "Software\\Foo", "List", kMultiSz, std::string("a\0%CIDir%\0\0", 11)),
      Record(2, kRootCurrentUser, "Software\\Foo", "Blob", kBinary, std::string("\x00\xFF\x10\x5C", 4)),
  };
  // The Unicode form: texts no code page holds, surrogate pairs, a lone
  // surrogate (WTF-8), placeholders.
  const std::vector<ContentReg> unicode = {
      Record(1, kRootCurrentUser, "Software\\한국어", "", 0, ""),
      Record(2, kRootCurrentUser, "Software\\한국어", "😀", kSz, "%CIDir%\\運.exe\0\0"s),
      Record(2, kRootCurrentUser, "Software\\한국어", "", kExpandSz, "%CIDirSlash%/\xF0\xA0\x80\x80\0"s),
      Record(2, kRootLocalMachine, "Software\\®™", "e\xCC\x81", kMultiSz,
             "%CIDirDouble%\0\xED\xA0\x80\0\0"s),
      Record(2, kRootLocalMachine, "Software\\®™", "Count", kDword, std::string("\x2A\0\0\0", 4)),
  };
  // A seed's file name in the corpus folder and the bytes that go into it.
  struct Seed {
    const char* name;
    std::string bytes;
  };
  // count-negative keeps the one record of one-key.fcr but swaps its four count bytes for
  // 0x80000000, whose top bit is set, so the count is negative when read as signed.
  const std::vector<Seed> seeds = {
      {"empty-capture.fcr", ContentFile({})},
      {"one-key.fcr", ContentFile({capture[0]})},
      {"capture.fcr", ContentFile(capture)},
      {"sz-twice.fcr", ContentFile({Record(2, kRootCurrentUser, "Software\\Foo", "Twice", kSz,
                                           std::string("%CIDir%;%CIDir%\0", 16))})},
      {"count-negative.fcr", Le32(0x80000000u) + ContentFile({capture[0]}).substr(4)},
      {"every-spelling.fcr",
       ContentFile({Record(2, kRootCurrentUser, "Software\\Foo", "Sz", kSz,
                           std::string("%CIDirShort%\\a.exe;%CIDirSlash%/b\0\0", 35)),
                    Record(2, kRootCurrentUser, "Software\\Foo", "Env", kExpandSz,
                           std::string("%CIDirDouble%\\\\%TEMP%\0junk", 26)),
                    Record(2, kRootCurrentUser, "Software\\Foo", "List", kMultiSz,
                           std::string("%CIDir%\0\0x\0%CIDirSlash%", 23)),
                    Record(2, kRootCurrentUser, "Software\\Foo", "Flag", kSz, "")})},
      {"unicode-capture.fcr", UnicodeContentFile(unicode)},
      {"unicode-one-key.fcr", UnicodeContentFile({unicode[0]})},
      {"unicode-empty.fcr", UnicodeContentFile({})},
      // Expanding makes the text longer than the whole file.
      {"placeholders-only.fcr",
       ContentFile({Record(2, kRootCurrentUser, "S", "P", kSz, [] {
         std::string text;
         // 200 copies of the 7-character placeholder give 1400 bytes of data, with no terminating
         // zero.
         for (int i = 0; i < 200; ++i) text += "%CIDir%";
         return text;
       }())})},
  };
  for (const Seed& seed : seeds) {
    // Stops at the first seed that is empty or cannot be saved, so earlier seeds may already be
    // written when the program fails.
    if (seed.bytes.empty() || !Save(folder, seed.name, seed.bytes)) {
      std::fprintf(stderr, "cannot write %s\n", seed.name);
      return 1;
    }
  }
  // Reports how many seeds were written and to which folder; this is only reached when every one
  // of them was saved.
  std::printf("%zu seeds written to %s\n", seeds.size(), folder.c_str());
  return 0;
}
