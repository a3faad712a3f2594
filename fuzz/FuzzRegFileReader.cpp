// The registry file reader (content/RegFileReader.h) on any bytes: the
// launcher reads the package's .reg files before the registry editor
// imports them, to note what they will change, so the reader must say
// exactly what each file holds, whatever an operator put there: REGEDIT4
// in the code page (Latin-1 here) or version 5 in UTF-16 after its mark.
// Checked: a file without a known first line gives nothing; every entry
// has a known root and a key path without a backslash at either end; a
// value belongs to the key line before it; skipped lines are real lines,
// in order; and the values read, written out again by the project's own
// registry file writer (the show text, in the format that holds them, as
// the file's bytes), are read back exactly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CodePageText.h"
#include "ContentReg.h"
#include "FuzzCheck.h"
#include "MbcsText.h"
#include "RegFileReader.h"
#include "RegFileText.h"
#include "UnicodeText.h"

namespace {

const Latin1Text kLatin1;

// The file's text as the reader takes it: UTF-16 after FF FE, UTF-8 after
// EF BB BF, each byte a character otherwise.
std::string TextOf(const std::uint8_t* data, std::size_t size) {
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return text::Utf8FromUtf16Le(data + 2, size - 2);
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    return std::string(reinterpret_cast<const char*>(data + 3), size - 3);
  }
  return kLatin1.ToUtf8(std::string(reinterpret_cast<const char*>(data), size));
}

bool IsKnownRoot(std::uint32_t root) {
  return root == kRootClassesRoot || root == kRootCurrentUser || root == kRootLocalMachine ||
         root == kRootUsers || root == kRootCurrentConfig;
}

bool HasEdgeBackslash(const std::string& path) {
  if (path.empty()) return false;
  return path[0] == '\\' || mbcs::FindLastBackslash(path) == path.size() - 1;
}

// A REG_SZ comes back as its text and one zero.
std::vector<unsigned char> ShownData(const RegFileEntry& value) {
  if (value.ValueType != kContentRegSz) return value.Data;
  std::vector<unsigned char> data;
  for (unsigned char c : value.Data) {
    if (c == 0) break;
    data.push_back(c);
  }
  data.push_back(0);
  return data;
}

void CheckEntries(const RegFileReadResult& result, std::size_t lineCount) {
  if (!result.Recognised) {
    Require(result.Entries.empty() && result.SkippedLines.empty(), "an unknown file gives nothing");
    return;
  }
  std::size_t previous = 1;
  for (std::size_t line : result.SkippedLines) {
    Require(line > previous && line <= lineCount, "skipped lines are real lines after the first, in order");
    previous = line;
  }
  const RegFileEntry* key = nullptr;
  for (const RegFileEntry& entry : result.Entries) {
    Require(IsKnownRoot(entry.RootKey), "every entry has a known root");
    Require(!HasEdgeBackslash(entry.SubKey), "a key path has no backslash at either end");
    if (entry.Action == RegFileAction::CreateKey || entry.Action == RegFileAction::DeleteKey) {
      key = &entry;
      continue;
    }
    Require(key != nullptr && key->Action == RegFileAction::CreateKey && key->RootKey == entry.RootKey &&
                key->SubKey == entry.SubKey,
            "a value belongs to the key line before it");
  }
}

void CheckValuesSurviveTheShowText(const RegFileReadResult& result) {
  std::vector<std::unique_ptr<ContentReg>> records;
  std::vector<const RegFileEntry*> written;
  for (const RegFileEntry& entry : result.Entries) {
    if (entry.Action != RegFileAction::SetValue || !FitsOnARegFileLine(entry.SubKey) ||
        !FitsOnARegFileLine(entry.ValueName)) {
      continue;
    }
    auto record = std::make_unique<ContentReg>();
    record->Kind = ContentKindValue;
    record->RootKey = entry.RootKey;
    record->SubKey = entry.SubKey;
    record->ValueName = entry.ValueName;
    record->ValueType = entry.ValueType;
    record->Data = entry.Data;
    record->DataSize = static_cast<std::uint32_t>(entry.Data.size());
    records.push_back(std::move(record));
    written.push_back(&entry);
  }
  const RegFileFormat format = RegFileFormatFor(records, kLatin1);
  const std::vector<unsigned char> bytes =
      RegFileBytes(FormatRegFile(records, format, kLatin1), format, kLatin1);
  const RegFileReadResult again = ReadRegFile(bytes.data(), bytes.size(), kLatin1);
  Require(again.Recognised && again.SkippedLines.empty() && again.Format == format,
          "the show text reads cleanly, in its format");
  std::size_t index = 0;
  for (const RegFileEntry& entry : again.Entries) {
    if (entry.Action != RegFileAction::SetValue) continue;
    Require(index < written.size(), "the show text holds no value that was not read");
    const RegFileEntry& original = *written[index++];
    Require(entry.RootKey == original.RootKey && entry.SubKey == original.SubKey &&
                entry.ValueName == original.ValueName && entry.ValueType == original.ValueType &&
                entry.Data == ShownData(original),
            "a value comes back from the show text as it was read");
  }
  Require(index == written.size(), "every value comes back from the show text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t lineCount = 1;
  for (char c : TextOf(data, size)) lineCount += c == '\n';
  const RegFileReadResult result = ReadRegFile(data, size, kLatin1);
  CheckEntries(result, lineCount);
  CheckValuesSurviveTheShowText(result);
  return 0;
}
