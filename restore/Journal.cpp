/*
 * Turns a restore journal into bytes and back, and answers small questions about a parsed journal.
 * SerializeJournal always writes the current format: a four-byte tag, then little-endian counts
 * and length-prefixed texts in a fixed order, then a 32-bit FNV-1a checksum of everything before
 * it. ParseJournal recognises five tags, checks the checksum before reading any field, and lets
 * ParseFields read the fields in the same order the writer wrote them. The older formats lack some
 * fields, and the three oldest have their texts converted from the code page. NotesNoChange,
 * IsInCreatedFolder and FolderFingerprint work on the parsed journal or on a folder name.
 */
#include "Journal.h"

#include <cstdio>
#include <new>

#include "ContentByteReader.h"
#include "MbcsText.h"
#include "RegistryStringData.h"

namespace {

// Only this tag is ever written; the others are recognised on reading alone.
constexpr char kMagic[] = "QNJ5";
constexpr char kFourthMagic[] = "QNJ4";  // no fonts
// The earlier launchers' journals, texts in the system code page.
constexpr char kThirdMagic[] = "QNJ3";   // this layout
constexpr char kSecondMagic[] = "QNJ2";  // created folders without the created flag
constexpr char kFirstMagic[] = "QNJ1";   // no package copies, no created folders

// The order is relied on: ParseJournal converts code-page texts for every format that compares
// below Fourth. A new format must therefore go after the older ones.
enum class JournalFormat { First, Second, Third, Fourth, Current };

// Standard 32-bit FNV-1a, with its offset basis and prime.
std::uint32_t Fnv1a32(const unsigned char* bytes, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  return hash;
}

class JournalWriter {
 public:
  void U32(std::uint32_t value) {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
  void Text(const std::string& text) {
    // A text is its byte count followed by its bytes, with no terminator, so it may hold zeros.
    U32(static_cast<std::uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }
  void Data(const std::vector<unsigned char>& data) {
    U32(static_cast<std::uint32_t>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  std::vector<unsigned char>& Bytes() { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

// Every length is checked against what remains before anything is taken.
class JournalReader {
 public:
  JournalReader(const unsigned char* bytes, std::size_t size) : in_(bytes, size) {}
  bool U32(std::uint32_t& value) { return in_.U32(value); }
  bool Text(std::string& text) {
    std::uint32_t size = 0;
    return in_.U32(size) && in_.Bytes(size, text);
  }
  bool Data(std::vector<unsigned char>& data) {
    std::uint32_t size = 0;
    return in_.U32(size) && in_.Bytes(size, data);
  }
  bool Flag(bool& flag) {
    std::uint32_t value = 0;
    // Only 0 and 1 are flags. Any other value marks the journal as damaged rather than being read
    // as true.
    if (!in_.U32(value) || value > 1) return false;
    flag = value == 1;
    return true;
  }
  // A count of entries of at least minimumSize bytes each that the
  // remaining bytes can hold.
  bool Count(std::uint32_t& count, std::size_t minimumSize) {
    // Resizing by count before reading the entries can allocate no more than the bytes could
    // describe. For example, 100 bytes left with an 8-byte minimum allows at most 12 entries. Each
    // minimum is the entry's fixed numbers plus one 4-byte length per text.
    return in_.U32(count) && count <= in_.Remaining() / minimumSize;
  }
  std::size_t Remaining() const { return in_.Remaining(); }

 private:
  ContentByteReader in_;
};

void WriteKeys(JournalWriter& out, const std::vector<JournalKey>& keys) {
  out.U32(static_cast<std::uint32_t>(keys.size()));
  for (const JournalKey& key : keys) {
    out.U32(key.RootKey);
    out.Text(key.SubKey);
  }
}

bool ReadKeys(JournalReader& in, std::vector<JournalKey>& keys) {
  std::uint32_t count = 0;
  // A key is at least a root and a path length: 8 bytes.
  if (!in.Count(count, 8)) return false;
  keys.resize(count);
  for (JournalKey& key : keys) {
    if (!in.U32(key.RootKey) || !in.Text(key.SubKey)) return false;
  }
  return true;
}

// Must read the fields in exactly the order SerializeJournal writes them; a change to one needs
// the same change to the other.
bool ParseFields(JournalReader& in, JournalFormat format, RestoreJournal& journal) {
  const bool first = format == JournalFormat::First;
  std::uint32_t state = 0;
  if (!in.U32(state)) return false;
  // Only states 1 to 3 exist. A 0 or a 4 rejects the journal.
  if (state < static_cast<std::uint32_t>(JournalState::Planned) ||
      state > static_cast<std::uint32_t>(JournalState::Cleaning)) {
    return false;
  }
  journal.State = static_cast<JournalState>(state);
  if (!in.Text(journal.PackageFolder) || !in.Text(journal.Machine) || !ReadKeys(in, journal.CreatedKeys) ||
      !ReadKeys(in, journal.RemovedKeys) || !ReadKeys(in, journal.EmptiedKeys)) {
    return false;
  }
  std::uint32_t count = 0;
  // The minimum of 24 bytes is root, path length, name length, flag, type and data length, each 4
  // bytes.
  if (!in.Count(count, 24)) return false;
  journal.Values.resize(count);
  for (JournalValue& value : journal.Values) {
    if (!in.U32(value.RootKey) || !in.Text(value.SubKey) || !in.Text(value.ValueName) ||
        !in.Flag(value.Existed) || !in.U32(value.ValueType) || !in.Data(value.Data)) {
      return false;
    }
  }
  // A file holds three texts, so 12 bytes, or two texts and 8 bytes in the first format, which has
  // no package copy.
  if (!in.Count(count, first ? 8 : 12)) return false;
  journal.Files.resize(count);
  for (JournalFile& file : journal.Files) {
    if (!in.Text(file.Target) || !in.Text(file.Backup)) return false;
    if (!first && !in.Text(file.Package)) return false;
  }
  if (!first) {
    const bool flagged = format != JournalFormat::Second;
    if (!in.Count(count, flagged ? 12 : 8)) return false;
    journal.CreatedFolders.resize(count);
    for (JournalFolder& folder : journal.CreatedFolders) {
      if (!in.Text(folder.Target) || !in.Text(folder.Package)) return false;
      // The second format's launcher meant every folder it noted to go.
      folder.Created = true;
      if (flagged && !in.Flag(folder.Created)) return false;
    }
  }
  // The minimum of 16 bytes is kind, root and two text lengths.
  if (!in.Count(count, 16)) return false;
  journal.Unwritten.resize(count);
  for (JournalRecord& record : journal.Unwritten) {
    if (!in.U32(record.Kind) || !in.U32(record.RootKey) || !in.Text(record.SubKey) ||
        !in.Text(record.ValueName)) {
      return false;
    }
  }
  // Only the current format has fonts; the fourth ends after the unwritten records. A font's
  // minimum of 12 bytes is the path length plus the two halves.
  if (format == JournalFormat::Current) {
    if (!in.Count(count, 12)) return false;
    journal.Fonts.resize(count);
    for (JournalFont& font : journal.Fonts) {
      std::uint32_t low = 0, high = 0;
      if (!in.Text(font.Path) || !in.U32(low) || !in.U32(high)) return false;
      font.LogonSession = (static_cast<std::uint64_t>(high) << 32) | low;
    }
  }
  // Leftover bytes reject the journal. The caller has already cut off the checksum, so a whole
  // journal ends exactly here.
  return in.Remaining() == 0;
}

// An earlier launcher's journal in the inner form: its texts, and the data
// of its string values (the narrow registry functions gave them in the
// code page, zeros in their places), become UTF-8.
void ConvertFromCodePage(RestoreJournal& journal, const CodePageText& codePage) {
  auto convert = [&codePage](std::string& text) {
    // An empty text stays empty without calling the converter.
    if (!text.empty()) text = codePage.ToUtf8(text);
  };
  convert(journal.PackageFolder);
  convert(journal.Machine);
  for (auto* keys : {&journal.CreatedKeys, &journal.RemovedKeys, &journal.EmptiedKeys}) {
    for (JournalKey& key : *keys) convert(key.SubKey);
  }
  for (JournalValue& value : journal.Values) {
    convert(value.SubKey);
    convert(value.ValueName);
    // Only data of values that existed and are of a string type is converted; the clean-up deletes
    // the other values, and their data is not text.
    if (value.Existed && IsStringType(value.ValueType) && !value.Data.empty()) {
      const std::string text = codePage.ToUtf8(std::string(value.Data.begin(), value.Data.end()));
      value.Data.assign(text.begin(), text.end());
    }
  }
  for (JournalFile& file : journal.Files) {
    convert(file.Target);
    convert(file.Backup);
    convert(file.Package);
  }
  for (JournalFolder& folder : journal.CreatedFolders) {
    convert(folder.Target);
    convert(folder.Package);
  }
  for (JournalRecord& record : journal.Unwritten) {
    convert(record.SubKey);
    convert(record.ValueName);
  }
}

}  // namespace

std::vector<unsigned char> SerializeJournal(const RestoreJournal& journal) {
  JournalWriter out;
  // The tag goes in raw, without a length, as the first four bytes.
  out.Bytes().insert(out.Bytes().end(), kMagic, kMagic + 4);
  out.U32(static_cast<std::uint32_t>(journal.State));
  out.Text(journal.PackageFolder);
  out.Text(journal.Machine);
  WriteKeys(out, journal.CreatedKeys);
  WriteKeys(out, journal.RemovedKeys);
  WriteKeys(out, journal.EmptiedKeys);
  out.U32(static_cast<std::uint32_t>(journal.Values.size()));
  for (const JournalValue& value : journal.Values) {
    out.U32(value.RootKey);
    out.Text(value.SubKey);
    out.Text(value.ValueName);
    out.U32(value.Existed ? 1 : 0);
    out.U32(value.ValueType);
    out.Data(value.Data);
  }
  out.U32(static_cast<std::uint32_t>(journal.Files.size()));
  for (const JournalFile& file : journal.Files) {
    out.Text(file.Target);
    out.Text(file.Backup);
    out.Text(file.Package);
  }
  out.U32(static_cast<std::uint32_t>(journal.CreatedFolders.size()));
  for (const JournalFolder& folder : journal.CreatedFolders) {
    out.Text(folder.Target);
    out.Text(folder.Package);
    out.U32(folder.Created ? 1 : 0);
  }
  out.U32(static_cast<std::uint32_t>(journal.Unwritten.size()));
  for (const JournalRecord& record : journal.Unwritten) {
    out.U32(record.Kind);
    out.U32(record.RootKey);
    out.Text(record.SubKey);
    out.Text(record.ValueName);
  }
  out.U32(static_cast<std::uint32_t>(journal.Fonts.size()));
  for (const JournalFont& font : journal.Fonts) {
    out.Text(font.Path);
    // Low half first, as ParseFields puts it back together.
    out.U32(static_cast<std::uint32_t>(font.LogonSession));
    out.U32(static_cast<std::uint32_t>(font.LogonSession >> 32));
  }
  std::vector<unsigned char>& bytes = out.Bytes();
  // The checksum covers the tag and every field, and is appended after being computed over them.
  out.U32(Fnv1a32(bytes.data(), bytes.size()));
  return std::move(bytes);
}

bool ParseJournal(const unsigned char* bytes, std::size_t size, RestoreJournal& journal,
                  const CodePageText& legacyCodePage) {
  // Anything shorter than 8 bytes cannot hold both a tag and a checksum.
  if (bytes == nullptr || size < 8) return false;
  const std::string magic(reinterpret_cast<const char*>(bytes), 4);
  JournalFormat format = JournalFormat::Current;
  if (magic == kFirstMagic) {
    format = JournalFormat::First;
  } else if (magic == kSecondMagic) {
    format = JournalFormat::Second;
  } else if (magic == kThirdMagic) {
    format = JournalFormat::Third;
  } else if (magic == kFourthMagic) {
    format = JournalFormat::Fourth;
  } else if (magic != kMagic) {
    return false;
  }
  // body is everything before the checksum, tag included; the fields start after the tag, so they
  // are body - 4 bytes long.
  const std::size_t body = size - 4;
  JournalReader checksumReader(bytes + body, 4);
  std::uint32_t checksum = 0;
  // The checksum is checked before any field is read, so a single changed byte rejects the
  // journal.
  if (!checksumReader.U32(checksum) || checksum != Fnv1a32(bytes, body)) return false;
  JournalReader in(bytes + 4, body - 4);
  // Cleared so that nothing from the caller's journal survives; a failure further on leaves it
  // partly filled.
  journal = RestoreJournal();
  // Counts are bounded by the remaining bytes, but resizing or copying can still run out of
  // memory; that is treated as an unreadable journal.
  try {
    if (!ParseFields(in, format, journal)) return false;
    // The first three formats are converted; the fourth and the current one already hold UTF-8.
    if (format < JournalFormat::Fourth) ConvertFromCodePage(journal, legacyCodePage);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool NotesNoChange(const RestoreJournal& journal) {
  // Unwritten is left out: records that could not be written are not changes to undo.
  return journal.CreatedKeys.empty() && journal.RemovedKeys.empty() && journal.EmptiedKeys.empty() &&
         journal.Values.empty() && journal.Files.empty() && journal.CreatedFolders.empty() &&
         journal.Fonts.empty();
}

bool IsInCreatedFolder(const RestoreJournal& journal, const std::string& path) {
  for (const JournalFolder& folder : journal.CreatedFolders) {
    // The added backslash keeps C:\App from claiming C:\Apps\x. Folders not marked as made never
    // count.
    if (folder.Created && mbcs::StartsWithNoCase(path, folder.Target + "\\")) return true;
  }
  return false;
}

std::string FolderFingerprint(const std::string& folder, const CodePageText& codePage) {
  std::string normal = folder;
  mbcs::TrimWhiteSpace(normal);
  mbcs::TrimTrailingBackslashes(normal);
  normal = mbcs::ToLowerLatin(normal);
  // Only Latin letters were lowered, by characters, so the code page's
  // bytes of this text are those the earlier launchers hashed.
  std::string bytes;
  // A folder the code page cannot spell stays in UTF-8 and is hashed that way.
  if (codePage.FromUtf8(normal, bytes)) normal = std::move(bytes);
  // 64-bit FNV-1a: collisions between two package folders of one user are
  // not a practical concern.
  std::uint64_t hash = 14695981039346656037ull;
  // 64-bit FNV-1a, with its standard offset basis and prime.
  for (unsigned char c : normal) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  // Sixteen zero-padded lowercase hex digits, plus the terminator, fill the 17 chars.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}
