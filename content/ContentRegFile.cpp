#include "ContentRegFile.h"

#include <cstdint>
#include <limits>
#include <new>

#include "ContentByteReader.h"
#include "MbcsText.h"

namespace {

bool FitsU32(std::size_t size) { return size <= std::numeric_limits<std::uint32_t>::max(); }

}  // namespace

std::size_t ContentRegFile::GetWriteSize() const {
  std::size_t size = 4;
  for (const auto& record : records_) size += record->GetWriteSize();
  return size;
}

bool ContentRegFile::Write(unsigned char* buffer, std::size_t size) const {
  if (buffer == nullptr || size < 4) return false;
  if (records_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return false;  // the reader takes the count as a signed number
  }
  ContentByteWriter count(buffer, size);
  count.U32(static_cast<std::uint32_t>(records_.size()));
  unsigned char* position = buffer + 4;
  std::size_t remaining = size - 4;
  for (const auto& record : records_) {
    if (!record->Write(position, remaining)) return false;
    const std::size_t recordSize = record->GetWriteSize();
    position += recordSize;
    remaining -= recordSize;
  }
  return true;
}

bool ContentRegFile::Read(const unsigned char* buffer, std::size_t size) {
  if (buffer == nullptr || size < 4) return false;
  ContentByteReader header(buffer, size);
  std::uint32_t storedCount = 0;
  header.U32(storedCount);
  const auto count = static_cast<std::int32_t>(storedCount);
  if (count <= 0) return true;

  const unsigned char* position = buffer + 4;
  std::size_t remaining = size - 4;
  for (std::int32_t index = 0; index < count; ++index) {
    // Every record takes at least 24 bytes, so a huge count in a small
    // file ends here instead of allocating record after record.
    if (remaining < ContentReg::kFixedWriteSize) return false;
    std::unique_ptr<ContentReg> record = MakeRecord();
    std::size_t consumed = 0;
    if (!record || !record->Read(position, remaining, consumed)) return false;
    record->StoredOffset = static_cast<std::size_t>(position - buffer);
    record->StoredSize = consumed;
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
  if (image == nullptr) return false;
  if (records_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return false;  // the reader takes the count as a signed number
  }
  std::size_t total = 4;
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
