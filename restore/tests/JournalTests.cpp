// The journal's file format: what is written is read back whole, and
// nothing but a whole, undamaged journal is read at all. Portable.
#include "Journal.h"

#include <gtest/gtest.h>

namespace {

RestoreJournal FullJournal() {
  RestoreJournal journal;
  journal.State = JournalState::Restored;
  journal.PackageFolder = "D:\\绿色 软件\\乗\\";
  journal.Machine = "WORKSTATION\\用户";
  journal.CreatedKeys = {{0x80000001u, "Software\\Tool"}, {0x80000002u, "Software\\乗"}};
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
  journal.Files = {{"C:\\windows\\system32\\a.dll", ""}, {"C:\\windows\\system32\\b.dll", "1"}};
  journal.Unwritten = {{2, 0x80000002u, "Software\\Locked", "v"}};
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
  for (const JournalFile& f : j.Files) text += "file " + f.Target + "|" + f.Backup + "\n";
  for (const JournalRecord& r : j.Unwritten) {
    text += "unwritten " + std::to_string(r.Kind) + " " + std::to_string(r.RootKey) + r.SubKey + "|" +
            r.ValueName + "\n";
  }
  return text;
}

bool Parses(const std::vector<unsigned char>& bytes, RestoreJournal& journal) {
  return ParseJournal(bytes.data(), bytes.size(), journal);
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
    EXPECT_FALSE(ParseJournal(bytes.data(), size, read)) << "cut at " << size;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::vector<unsigned char> changed = bytes;
    changed[at] ^= 0x20;
    EXPECT_FALSE(Parses(changed, read)) << "byte " << at;
  }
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
  const std::string base = FolderFingerprint("D:\\Apps\\绿色\\Tool");
  EXPECT_EQ(base.size(), 16u);
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
  for (const char* same : {"d:\\apps\\绿色\\TOOL", "D:\\Apps\\绿色\\Tool\\\\", " D:\\Apps\\绿色\\Tool "}) {
    EXPECT_EQ(FolderFingerprint(same), base) << same;
  }
  for (const char* other : {"D:\\Apps\\绿色\\Tool2", "D:\\Apps\\Tool", "E:\\Apps\\绿色\\Tool"}) {
    EXPECT_NE(FolderFingerprint(other), base) << other;
  }
}
