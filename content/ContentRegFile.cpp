#include "ContentRegFile.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "ContentByteReader.h"
#include "MbcsText.h"
#include "RegistryStringData.h"
#include "UnicodeText.h"

namespace {

// The Unicode form's header: a mark, its version, and a length no file can
// hold where a reader of the code-page form looks for the first key's
// length (see the header file).
constexpr unsigned char kUnicodeMark[8] = {0xFF, 0xFE, 'Q', 'K', 'U', 'f', 'c', 'r'};
constexpr std::uint32_t kUnicodeVersion = 1;
constexpr std::uint32_t kUnicodeGuard = 0xFFFFFFFFu;
constexpr std::size_t kUnicodeHeaderSize = 16;

bool FitsU32(std::size_t size) { return size <= std::numeric_limits<std::uint32_t>::max(); }

bool FitsCount(std::size_t count) {
  // The code-page form's reader takes the count as a signed number.
  return count <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

std::string_view View(const std::vector<unsigned char>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void AppendU32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void AppendBytes(std::vector<unsigned char>& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// A text field (a name, or a string type's data) in a form's encoding.
// False when the code page has no exact spelling for it.
bool EncodeText(ContentFileForm form, const CodePageText& codePage, std::string_view text,
                std::string& stored) {
  if (form == ContentFileForm::CodePage) return codePage.FromUtf8(text, stored);
  const std::vector<unsigned char> units = text::Utf16LeFromUtf8(text);
  stored.assign(units.begin(), units.end());
  return true;
}

// A stored text field back in the inner form. False for a Unicode name of
// an odd length: no UTF-16 text has one, so the record is damaged.
bool DecodeText(ContentFileForm form, const CodePageText& codePage, std::string& text) {
  if (text.empty()) return true;
  if (form == ContentFileForm::CodePage) {
    text = codePage.ToUtf8(text);
    return true;
  }
  if (text.size() % 2 != 0) return false;
  text = text::Utf8FromUtf16Le(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return true;
}

bool DecodeData(ContentFileForm form, const CodePageText& codePage, ContentReg& record) {
  if (!IsStringType(record.ValueType) || record.Data.empty()) return true;
  std::string text;
  if (form == ContentFileForm::CodePage) {
    text = codePage.ToUtf8(View(record.Data));
  } else {
    // An odd last byte, which no UTF-16 text has, is left out as the
    // registry's own data would lose it (RegistryStringData.h).
    text = text::Utf8FromUtf16Le(record.Data.data(), record.Data.size());
  }
  record.Data.assign(text.begin(), text.end());
  if (!FitsU32(record.Data.size())) return false;
  record.DataSize = static_cast<std::uint32_t>(record.Data.size());
  return true;
}

}  // namespace

ContentFileForm ContentFileFormOf(const unsigned char* image, std::size_t size) {
  if (image != nullptr && size >= sizeof kUnicodeMark &&
      std::memcmp(image, kUnicodeMark, sizeof kUnicodeMark) == 0) {
    return ContentFileForm::Unicode;
  }
  return ContentFileForm::CodePage;
}

bool ContentRegFile::Write(const CodePageText& codePage, std::vector<unsigned char>& out,
                           ContentFileForm* form) const {
  out.clear();
  // The code-page form first, as every earlier build wrote it; the first
  // text it cannot spell starts the file over in the Unicode form.
  Encoded result = WriteForm(ContentFileForm::CodePage, codePage, out);
  ContentFileForm written = ContentFileForm::CodePage;
  if (result == Encoded::NotExact) {
    written = ContentFileForm::Unicode;
    result = WriteForm(ContentFileForm::Unicode, codePage, out);
  }
  if (result != Encoded::Done) {
    out.clear();
    return false;
  }
  if (form != nullptr) *form = written;
  return true;
}

bool ContentRegFile::WriteUnicodeForm(std::vector<unsigned char>& out) const {
  // The Unicode form spells every text, whatever the code page.
  if (WriteForm(ContentFileForm::Unicode, Latin1Text(), out) == Encoded::Done) return true;
  out.clear();
  return false;
}

ContentRegFile::Encoded ContentRegFile::WriteForm(ContentFileForm form,
                                                  const CodePageText& codePage,
                                                  std::vector<unsigned char>& out) const {
  out.clear();
  if (!FitsCount(records_.size())) return Encoded::Failed;
  try {
    // The inner form's size: the code-page form's, give or take the
    // characters that take another number of bytes there.
    std::size_t estimate = kUnicodeHeaderSize + 4;
    for (const auto& record : records_) estimate += record->GetWriteSize();
    out.reserve(form == ContentFileForm::Unicode ? estimate * 2 : estimate);
    if (form == ContentFileForm::Unicode) {
      out.insert(out.end(), std::begin(kUnicodeMark), std::end(kUnicodeMark));
      AppendU32(out, kUnicodeVersion);
      AppendU32(out, kUnicodeGuard);
    }
    AppendU32(out, static_cast<std::uint32_t>(records_.size()));
    std::string subKey, valueName, data;
    for (const auto& record : records_) {
      if (record->DataSize != record->Data.size()) return Encoded::Failed;
      if (!EncodeText(form, codePage, record->SubKey, subKey) ||
          !EncodeText(form, codePage, record->ValueName, valueName)) {
        return Encoded::NotExact;
      }
      std::string_view stored = View(record->Data);
      if (IsStringType(record->ValueType)) {
        if (!EncodeText(form, codePage, stored, data)) return Encoded::NotExact;
        stored = data;
      }
      if (!FitsU32(subKey.size()) || !FitsU32(valueName.size()) || !FitsU32(stored.size())) {
        return Encoded::Failed;
      }
      AppendU32(out, record->Kind);
      AppendU32(out, record->RootKey);
      AppendU32(out, static_cast<std::uint32_t>(subKey.size()));
      AppendBytes(out, subKey);
      AppendU32(out, static_cast<std::uint32_t>(valueName.size()));
      AppendBytes(out, valueName);
      AppendU32(out, record->ValueType);
      AppendU32(out, static_cast<std::uint32_t>(stored.size()));
      AppendBytes(out, stored);
    }
  } catch (const std::bad_alloc&) {
    return Encoded::Failed;
  } catch (const std::length_error&) {
    return Encoded::Failed;
  }
  return Encoded::Done;
}

bool ContentRegFile::Read(const unsigned char* buffer, std::size_t size,
                          const CodePageText& codePage) {
  if (buffer == nullptr || size < 4) return false;
  const ContentFileForm form = ContentFileFormOf(buffer, size);
  std::size_t start = 0;
  ContentByteReader header(buffer, size);
  std::uint32_t storedCount = 0;
  if (form == ContentFileForm::Unicode) {
    std::uint32_t version = 0;
    std::uint32_t guard = 0;
    std::string mark;
    if (!header.Bytes(sizeof kUnicodeMark, mark) || !header.U32(version) || !header.U32(guard) ||
        version != kUnicodeVersion || guard != kUnicodeGuard || !header.U32(storedCount) ||
        !FitsCount(storedCount)) {
      return false;  // a later version, or damage: nothing is taken from it
    }
    start = kUnicodeHeaderSize + 4;
  } else {
    header.U32(storedCount);
    // The earlier builds' rule: a count that is not positive is an empty file.
    if (static_cast<std::int32_t>(storedCount) <= 0) return true;
    start = 4;
  }
  const std::size_t count = storedCount;

  const unsigned char* position = buffer + start;
  std::size_t remaining = size - start;
  for (std::size_t index = 0; index < count; ++index) {
    // Every record takes at least 24 bytes, so a huge count in a small
    // file ends here instead of allocating record after record.
    if (remaining < ContentReg::kFixedWriteSize) return false;
    std::unique_ptr<ContentReg> record = MakeRecord();
    std::size_t consumed = 0;
    if (!record || !record->Read(position, remaining, consumed)) return false;
    record->StoredOffset = static_cast<std::size_t>(position - buffer);
    record->StoredSize = consumed;
    try {
      if (!DecodeText(form, codePage, record->SubKey) ||
          !DecodeText(form, codePage, record->ValueName) || !DecodeData(form, codePage, *record)) {
        return false;
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (expandPlaceholders_ && !ExpandRecordData(*record)) return false;
    if (!AddRecord(std::move(record))) return false;
    position += consumed;
    remaining -= consumed;
  }
  return true;
}

bool ContentRegFile::WriteStored(const unsigned char* image, std::size_t size,
                                 std::vector<unsigned char>& out) const {
  out.clear();
  if (image == nullptr || !FitsCount(records_.size())) return false;
  const std::size_t headerSize =
      ContentFileFormOf(image, size) == ContentFileForm::Unicode ? kUnicodeHeaderSize : 0;
  if (headerSize > size) return false;  // a header cut short: no image Read took records from
  std::size_t total = headerSize + 4;
  for (const auto& record : records_) {
    // Every record read takes at least 24 bytes.
    if (record->StoredSize == 0 || record->StoredOffset > size ||
        record->StoredSize > size - record->StoredOffset) {
      return false;
    }
    total += record->StoredSize;
  }
  try {
    out.resize(total);
  } catch (const std::bad_alloc&) {
    return false;
  }
  ContentByteWriter writer(out.data(), out.size());
  writer.Bytes(image, headerSize);
  writer.U32(static_cast<std::uint32_t>(records_.size()));
  for (const auto& record : records_) {
    writer.Bytes(image + record->StoredOffset, record->StoredSize);
  }
  return true;
}

void ContentRegFile::SetDirectory(const std::string& installDir, const std::string& shortForm) {
  directory_ = installDir;
  mbcs::TrimWhiteSpace(directory_);
  mbcs::TrimTrailingBackslashes(directory_);
  shortDirectory_ = shortForm;
  mbcs::TrimTrailingBackslashes(shortDirectory_);
}

void ContentRegFile::SetRestoreDirectory(const std::string& launcherFolder,
                                         const std::string& shortForm) {
  directory_ = launcherFolder;
  mbcs::TrimTrailingBackslashes(directory_);
  shortDirectory_ = shortForm;
  mbcs::TrimTrailingBackslashes(shortDirectory_);
  restoreSpellings_ = SpellingsOf(directory_, shortDirectory_);
  expandPlaceholders_ = true;
}

bool ContentRegFile::ExpandRecordData(ContentReg& record) const {
  try {
    ExpandCIDirInData(record.ValueType, record.Data, restoreSpellings_);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!FitsU32(record.Data.size())) return false;
  record.DataSize = static_cast<std::uint32_t>(record.Data.size());
  return true;
}

std::unique_ptr<ContentReg> ContentRegFile::MakeRecord() const {
  std::unique_ptr<ContentReg> record(new (std::nothrow) ContentReg);
  // directory_ is trimmed already by SetDirectory or SetRestoreDirectory.
  if (record) {
    record->Directory = directory_;
    record->ShortDirectory = shortDirectory_;
  }
  return record;
}

bool ContentRegFile::AddRecord(std::unique_ptr<ContentReg> record) {
  if (!record) return false;
  std::lock_guard<std::mutex> hold(lock_);
  try {
    records_.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
