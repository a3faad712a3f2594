// The journal's file format: what is written is read back whole, and
// nothing but a whole, undamaged journal is read at all. Portable.
#include "Journal.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "CodePageText.h"

namespace {

// A few characters of GBK, enough for the journals of an earlier launcher:
// each listed pair of bytes is its character, every other byte Latin-1.
// 運 is DF 5C: its second byte is a backslash's.
class SmallGbk : public CodePageText {
 public:
  unsigned Number() const override { return 936; }
  std::string ToUtf8(std::string_view bytes) const override {
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
      const Pair* pair = Find(bytes.substr(i, 2), &Pair::gbk);
      if (pair != nullptr) {
        text += pair->utf8;
        i += 2;
      } else {
        text += latin1_.ToUtf8(bytes.substr(i++, 1));
      }
    }
    return text;
  }
  bool FromUtf8(std::string_view utf8, std::string& bytes) const override {
    bytes.clear();
    bool exact = true;
    for (std::size_t i = 0; i < utf8.size();) {
      std::size_t length = 1;
      while (i + length < utf8.size() && (utf8[i + length] & 0xC0) == 0x80) ++length;
      const Pair* pair = Find(utf8.substr(i, length), &Pair::utf8);
      std::string one(pair != nullptr ? pair->gbk : std::string_view());
      if (pair == nullptr) {
        exact = latin1_.FromUtf8(utf8.substr(i, length), one) && exact;
      }
      bytes += one;
      i += length;
    }
    return exact;
  }

 private:
  struct Pair {
    std::string_view gbk;
    std::string_view utf8;
  };
  static const Pair* Find(std::string_view text, std::string_view Pair::*side) {
    static const Pair kPairs[] = {{"\xDF\x5C", "運"}, {"\xD3\xC3", "用"}, {"\xBB\xA7", "户"}, {"\xB1\xED", "表"}};
    for (const Pair& pair : kPairs) {
      if (text == pair.*side) return &pair;
    }
    return nullptr;
  }
  Latin1Text latin1_;
};

RestoreJournal FullJournal() {
  RestoreJournal journal;
  journal.State = JournalState::Restored;
  journal.PackageFolder = "D:\\绿色 软件\\乗 한국어 🎵\\";
  journal.Machine = "WORKSTATION\\用户";
  journal.CreatedKeys = {{0x80000001u, "Software\\Tool"}, {0x80000002u, "Software\\乗\\e\u0301\\\U00020000"}};
  journal.RemovedKeys = {{0x80000001u, "Software\\Old"}, {0x80000001u, "Software\\Old\\Sub"}};
  journal.EmptiedKeys = {{0x80000002u, "Software\\Empty"}};
  JournalValue overwritten;
  overwritten.RootKey = 0x80000001u;
  overwritten.SubKey = "Software\\Host";
  overwritten.ValueName = "Shared";
  overwritten.Existed = true;
  overwritten.ValueType = 3;
  overwritten.Data = {0, 0xFF, 0x5C, 0};
  JournalValue added;
  added.RootKey = 0x80000002u;
  added.SubKey = "Software\\Host";
  added.ValueName = "";
  journal.Values = {overwritten, added};
  journal.Files = {{"C:\\windows\\system32\\a.dll", "", ""},
                   {"C:\\windows\\system32\\b.dll", "1", ""},
                   {"C:\\Users\\用户\\AppData\\Roaming\\Tool\\乗.ini", "2",
                    "KelpRegSystem32\\AppData\\Tool\\乗.ini"}};
  journal.CreatedFolders = {{"C:\\ProgramData\\Tool", "KelpRegSystem32\\ProgramData\\Tool", true},
                            {"C:\\Windows\\SysWOW64\\drivers", "", false}};
  journal.Unwritten = {{2, 0x80000002u, "Software\\Locked", "v"}};
  // Both halves of the logon session's LUID travel.
  journal.Fonts = {{"D:\\绿色 软件\\KelpRegSystem32\\Fonts\\한국어.ttf", 0x0000000100ABCDEFull},
                   {"D:\\绿色 软件\\KelpRegSystem32\\Fonts\\b.otf", 0x3E7}};
  return journal;
}

std::string Describe(const RestoreJournal& j) {
  std::string text =
      std::to_string(static_cast<int>(j.State)) + "|" + j.PackageFolder + "|" + j.Machine + "\n";
  for (const JournalKey& k : j.CreatedKeys) text += "created " + std::to_string(k.RootKey) + k.SubKey + "\n";
  for (const JournalKey& k : j.RemovedKeys) text += "removed " + std::to_string(k.RootKey) + k.SubKey + "\n";
  for (const JournalKey& k : j.EmptiedKeys) text += "emptied " + std::to_string(k.RootKey) + k.SubKey + "\n";
  for (const JournalValue& v : j.Values) {
    text += "value " + std::to_string(v.RootKey) + v.SubKey + "|" + v.ValueName + "|" +
            (v.Existed ? "existed " : "absent ") + std::to_string(v.ValueType) + ":" +
            std::string(v.Data.begin(), v.Data.end()) + "\n";
  }
  for (const JournalFile& f : j.Files) text += "file " + f.Target + "|" + f.Backup + "|" + f.Package + "\n";
  for (const JournalFolder& f : j.CreatedFolders) {
    text += "folder " + f.Target + "|" + f.Package + (f.Created ? "|made" : "|about to be made") + "\n";
  }
  for (const JournalRecord& r : j.Unwritten) {
    text += "unwritten " + std::to_string(r.Kind) + " " + std::to_string(r.RootKey) + r.SubKey + "|" +
            r.ValueName + "\n";
  }
  for (const JournalFont& f : j.Fonts) {
    char session[24];
    std::snprintf(session, sizeof session, "%016llx", static_cast<unsigned long long>(f.LogonSession));
    text += "font " + f.Path + "|" + session + "\n";
  }
  return text;
}

bool Parses(const std::vector<unsigned char>& bytes, RestoreJournal& journal) {
  return ParseJournal(bytes.data(), bytes.size(), journal, Latin1Text());
}

std::uint32_t Checksum(const std::vector<unsigned char>& bytes, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  return hash;
}

void PutU32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A journal without fonts in an earlier layout ('3', '4'): the current one
// less its font count, under that magic, with its own checksum.
std::vector<unsigned char> EarlierLayout(const RestoreJournal& journal, char version) {
  std::vector<unsigned char> bytes = SerializeJournal(journal);
  bytes.erase(bytes.end() - 8, bytes.end() - 4);
  bytes[3] = static_cast<unsigned char>(version);
  PutU32(bytes, bytes.size() - 4, Checksum(bytes, bytes.size() - 4));
  return bytes;
}

}  // namespace

TEST(Journal, ReadsBackEveryField) {
  const RestoreJournal journal = FullJournal();
  RestoreJournal read;
  ASSERT_TRUE(Parses(SerializeJournal(journal), read));
  EXPECT_EQ(Describe(read), Describe(journal));
}

TEST(Journal, ACutOrChangedByteIsNeverRead) {
  const std::vector<unsigned char> bytes = SerializeJournal(FullJournal());
  RestoreJournal read;
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(ParseJournal(bytes.data(), size, read, Latin1Text())) << "cut at " << size;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::vector<unsigned char> changed = bytes;
    changed[at] ^= 0x20;
    EXPECT_FALSE(Parses(changed, read)) << "byte " << at;
  }
}

// A journal an earlier launcher wrote, byte for byte: a launch it left
// unfinished is put back by this one, so the first format is still read.
TEST(Journal, AJournalOfTheFirstFormatIsStillRead) {
  const std::vector<unsigned char> first = {
      0x51, 0x4e, 0x4a, 0x31, 0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
      0x44, 0x3a, 0x5c, 0x50, 0x6b, 0x67, 0x5c, 0x07, 0x00, 0x00, 0x00, 0x50,
      0x43, 0x5c, 0x75, 0x73, 0x65, 0x72, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
      0x00, 0x80, 0x0d, 0x00, 0x00, 0x00, 0x53, 0x6f, 0x66, 0x74, 0x77, 0x61,
      0x72, 0x65, 0x5c, 0x54, 0x6f, 0x6f, 0x6c, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x0d,
      0x00, 0x00, 0x00, 0x53, 0x6f, 0x66, 0x74, 0x77, 0x61, 0x72, 0x65, 0x5c,
      0x48, 0x6f, 0x73, 0x74, 0x01, 0x00, 0x00, 0x00, 0x76, 0x01, 0x00, 0x00,
      0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
      0x00, 0x02, 0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x43, 0x3a, 0x5c,
      0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x73, 0x5c, 0x73, 0x79, 0x73, 0x74,
      0x65, 0x6d, 0x33, 0x32, 0x5c, 0x61, 0x2e, 0x64, 0x6c, 0x6c, 0x00, 0x00,
      0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x43, 0x3a, 0x5c, 0x57, 0x69, 0x6e,
      0x64, 0x6f, 0x77, 0x73, 0x5c, 0x73, 0x79, 0x73, 0x74, 0x65, 0x6d, 0x33,
      0x32, 0x5c, 0x62, 0x2e, 0x64, 0x6c, 0x6c, 0x01, 0x00, 0x00, 0x00, 0x31,
      0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x80,
      0x0f, 0x00, 0x00, 0x00, 0x53, 0x6f, 0x66, 0x74, 0x77, 0x61, 0x72, 0x65,
      0x5c, 0x4c, 0x6f, 0x63, 0x6b, 0x65, 0x64, 0x01, 0x00, 0x00, 0x00, 0x78,
      0x6b, 0xf8, 0x41, 0x82,
  };
  RestoreJournal read;
  ASSERT_TRUE(Parses(first, read));
  EXPECT_EQ(Describe(read),
            "2|D:\\Pkg\\|PC\\user\n"
            "created 2147483649Software\\Tool\n"
            "value 2147483649Software\\Host|v|existed 4:" + std::string("\x01\0\0\0", 4) + "\n"
            "file C:\\Windows\\system32\\a.dll||\n"
            "file C:\\Windows\\system32\\b.dll|1|\n"
            "unwritten 2 2147483650Software\\Locked|x\n");
  // Cut or changed, it is refused like any journal.
  std::vector<unsigned char> changed = first;
  changed[40] ^= 0x20;
  EXPECT_FALSE(Parses(changed, read));
  EXPECT_FALSE(ParseJournal(first.data(), first.size() - 1, read, Latin1Text()));
}

// The second format, byte for byte as the previous launcher wrote it: its
// created folders have no flag, and were all meant to go (they were noted
// before they were made, and the program's files went into them).
TEST(Journal, AJournalOfTheSecondFormatIsStillReadWithItsFoldersAsMade) {
  const std::vector<unsigned char> second = {
      0x51, 0x4e, 0x4a, 0x32, 0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
      0x44, 0x3a, 0x5c, 0x50, 0x6b, 0x67, 0x5c, 0x07, 0x00, 0x00, 0x00, 0x50,
      0x43, 0x5c, 0x75, 0x73, 0x65, 0x72, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x43, 0x3a, 0x5c, 0x41, 0x70, 0x70,
      0x44, 0x61, 0x74, 0x61, 0x5c, 0x54, 0x6f, 0x6f, 0x6c, 0x5c, 0x61, 0x2e,
      0x69, 0x6e, 0x69, 0x01, 0x00, 0x00, 0x00, 0x31, 0x22, 0x00, 0x00, 0x00,
      0x4b, 0x65, 0x6c, 0x70, 0x52, 0x65, 0x67, 0x53, 0x79, 0x73, 0x74, 0x65,
      0x6d, 0x33, 0x32, 0x5c, 0x41, 0x70, 0x70, 0x44, 0x61, 0x74, 0x61, 0x5c,
      0x54, 0x6f, 0x6f, 0x6c, 0x5c, 0x61, 0x2e, 0x69, 0x6e, 0x69, 0x01, 0x00,
      0x00, 0x00, 0x13, 0x00, 0x00, 0x00, 0x43, 0x3a, 0x5c, 0x50, 0x72, 0x6f,
      0x67, 0x72, 0x61, 0x6d, 0x44, 0x61, 0x74, 0x61, 0x5c, 0x54, 0x6f, 0x6f,
      0x6c, 0x20, 0x00, 0x00, 0x00, 0x4b, 0x65, 0x6c, 0x70, 0x52, 0x65, 0x67,
      0x53, 0x79, 0x73, 0x74, 0x65, 0x6d, 0x33, 0x32, 0x5c, 0x50, 0x72, 0x6f,
      0x67, 0x72, 0x61, 0x6d, 0x44, 0x61, 0x74, 0x61, 0x5c, 0x54, 0x6f, 0x6f,
      0x6c, 0x00, 0x00, 0x00, 0x00, 0x16, 0x4c, 0x11, 0x2b,
  };
  RestoreJournal read;
  ASSERT_TRUE(Parses(second, read));
  EXPECT_EQ(Describe(read),
            "2|D:\\Pkg\\|PC\\user\n"
            "file C:\\AppData\\Tool\\a.ini|1|KelpRegSystem32\\AppData\\Tool\\a.ini\n"
            "folder C:\\ProgramData\\Tool|KelpRegSystem32\\ProgramData\\Tool|made\n");
  std::vector<unsigned char> changed = second;
  changed[100] ^= 0x20;
  EXPECT_FALSE(Parses(changed, read));
}

// The third format is this one's layout with the texts in the code page:
// a journal an earlier launcher wrote on a Chinese machine has its names,
// paths and the data of its string values in GBK. They are read as the
// text they were, and nothing else changes.
TEST(Journal, AJournalOfTheThirdFormatHasItsCodePageTextsConverted) {
  RestoreJournal gbk;
  gbk.State = JournalState::Cleaning;
  gbk.PackageFolder = "D:\\\xDF\x5C\\";
  gbk.Machine = "PC\\\xD3\xC3\xBB\xA7";
  gbk.CreatedKeys = {{0x80000001u, "Software\\\xB1\xED"}};
  gbk.RemovedKeys = {{0x80000001u, "Software\\\xDF\x5C\\Old"}};
  gbk.EmptiedKeys = {{0x80000001u, "Software\\\xDF\x5C\\Empty"}};
  auto value = [](std::uint32_t type, const std::string& data) {
    JournalValue v;
    v.RootKey = 0x80000001u;
    v.SubKey = "Software\\\xDF\x5C";
    v.ValueName = "\xB1\xED" + std::to_string(type);
    v.Existed = true;
    v.ValueType = type;
    v.Data.assign(data.begin(), data.end());
    return v;
  };
  using namespace std::string_literals;
  gbk.Values = {value(1, "C:\\\xDF\x5C\0"s), value(2, "%TEMP%\\\xB1\xED\0"s),
                value(7, "\xDF\x5C\0\xB1\xED\0\0"s), value(3, "\xDF\x5C\0"s), value(4, "\xB1\xED\0\0"s)};
  JournalValue absent;
  absent.SubKey = "Software\\\xDF\x5C";
  absent.ValueName = "\xD3\xC3";
  gbk.Values.push_back(absent);
  gbk.Files = {{"C:\\Windows\\\xDF\x5C.dll", "1", ""},
               {"C:\\AppData\\\xB1\xED\\a.ini", "", "KelpRegSystem32\\AppData\\\xB1\xED\\a.ini"}};
  gbk.CreatedFolders = {{"C:\\AppData\\\xB1\xED", "KelpRegSystem32\\AppData\\\xB1\xED", true}};
  gbk.Unwritten = {{2, 0x80000001u, "Software\\\xDF\x5C", "\xD3\xC3"}};
  const std::vector<unsigned char> bytes = EarlierLayout(gbk, '3');

  RestoreJournal read;
  ASSERT_TRUE(ParseJournal(bytes.data(), bytes.size(), read, SmallGbk()));
  EXPECT_EQ(Describe(read),
            "3|D:\\運\\|PC\\用户\n"
            "created 2147483649Software\\表\n"
            "removed 2147483649Software\\運\\Old\n"
            "emptied 2147483649Software\\運\\Empty\n"
            "value 2147483649Software\\運|表1|existed 1:C:\\運\0\n"s
            "value 2147483649Software\\運|表2|existed 2:%TEMP%\\表\0\n"s
            "value 2147483649Software\\運|表7|existed 7:運\0表\0\0\n"s
            "value 2147483649Software\\運|表3|existed 3:\xDF\x5C\0\n"s
            "value 2147483649Software\\運|表4|existed 4:\xB1\xED\0\0\n"s
            "value 0Software\\運|用|absent 0:\n"
            "file C:\\Windows\\運.dll|1|\n"
            "file C:\\AppData\\表\\a.ini||KelpRegSystem32\\AppData\\表\\a.ini\n"
            "folder C:\\AppData\\表|KelpRegSystem32\\AppData\\表|made\n"
            "unwritten 2 2147483649Software\\運|用\n");
  // The journal this launcher writes keeps its UTF-8 as it is, whatever
  // the code page.
  RestoreJournal again;
  const std::vector<unsigned char> current = SerializeJournal(read);
  ASSERT_TRUE(ParseJournal(current.data(), current.size(), again, SmallGbk()));
  EXPECT_EQ(Describe(again), Describe(read));
}

// The fourth format is this one without the fonts: its texts are UTF-8
// already (the code page is not applied), and a font list after them is
// not its layout.
TEST(Journal, AJournalOfTheFourthFormatIsReadAsItIsWithoutFonts) {
  RestoreJournal journal = FullJournal();
  journal.Fonts.clear();
  const std::vector<unsigned char> fourth = EarlierLayout(journal, '4');
  RestoreJournal read;
  ASSERT_TRUE(ParseJournal(fourth.data(), fourth.size(), read, SmallGbk()));
  EXPECT_EQ(Describe(read), Describe(journal));

  std::vector<unsigned char> withFonts = SerializeJournal(FullJournal());
  withFonts[3] = '4';
  PutU32(withFonts, withFonts.size() - 4, Checksum(withFonts, withFonts.size() - 4));
  EXPECT_FALSE(Parses(withFonts, read));
}

// A journal that notes only fonts still has work for the clean-up.
TEST(Journal, LoadedFontsAreAChangeToPutBack) {
  RestoreJournal journal;
  EXPECT_TRUE(NotesNoChange(journal));
  journal.Fonts = {{"D:\\Pkg\\KelpRegSystem32\\Fonts\\a.ttf", 7}};
  EXPECT_FALSE(NotesNoChange(journal));
}

TEST(Journal, CountsBeyondTheFileAreRefusedEvenWithAMatchingChecksum) {
  // Magic, state, empty folder and machine texts, then the created-key count.
  const std::size_t countOffset = 4 + 4 + 4 + 4;
  for (std::uint32_t count : {0xFFFFFFFFu, 0x10000000u, 1u}) {
    std::vector<unsigned char> bytes = SerializeJournal(RestoreJournal());
    PutU32(bytes, countOffset, count);
    PutU32(bytes, bytes.size() - 4, Checksum(bytes, bytes.size() - 4));
    RestoreJournal read;
    EXPECT_FALSE(Parses(bytes, read)) << count;
  }
  // An unknown state is not a journal this launcher can act on.
  std::vector<unsigned char> bytes = SerializeJournal(RestoreJournal());
  PutU32(bytes, 4, 9);
  PutU32(bytes, bytes.size() - 4, Checksum(bytes, bytes.size() - 4));
  RestoreJournal read;
  EXPECT_FALSE(Parses(bytes, read));
}

TEST(Journal, FolderFingerprintIgnoresLetterCaseAndTrailingBackslashes) {
  const SmallGbk gbk;
  for (const char* name : {"運", "운 🎵"}) {
    const std::string folder = std::string("D:\\Apps\\") + name + "\\Tool";
    const std::string base = FolderFingerprint(folder, gbk);
    EXPECT_EQ(base.size(), 16u);
    EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
    for (const std::string& same : {std::string("d:\\apps\\") + name + "\\TOOL", folder + "\\\\", " " + folder + " "}) {
      EXPECT_EQ(FolderFingerprint(same, gbk), base) << same;
    }
    for (const std::string& other : {folder + "2", std::string("D:\\Apps\\Tool"), "E" + folder.substr(1)}) {
      EXPECT_NE(FolderFingerprint(other, gbk), base) << other;
    }
  }
}

// The per-user journal folder and the launch's named objects of a folder
// the code page can spell keep the names the earlier launchers gave them
// (the hash of its GBK bytes), so that a journal one of them left there is
// found.
TEST(Journal, FolderFingerprintOfACodePageFolderIsTheEarlierLaunchersOne) {
  EXPECT_EQ(FolderFingerprint("D:\\Apps\\運\\Tool", SmallGbk()), "2ac36499c0fe3c26");
  // Beyond the code page: the hash of the UTF-8.
  EXPECT_EQ(FolderFingerprint("D:\\Apps\\운\\Tool", SmallGbk()), "7832e22cc8e991af");
}
