/*
 * Serialises and parses one ContentReg in the layout of six 32-bit numbers and three
 * length-prefixed fields, through ContentByteWriter and ContentByteReader. Write checks
 * consistency and room before storing anything; Read turns an allocation failure during the parse
 * into false.
 */
#include "ContentReg.h"

#include <limits>
#include <new>

#include "ContentByteReader.h"

namespace {

bool FitsU32(std::size_t size) { return size <= std::numeric_limits<std::uint32_t>::max(); }

}  // namespace

// A root outside the captured table returns false with name unchanged.
bool GetRootKetString(std::uint32_t rootKey, std::string& name) {
  const char* known = RootKeyName(rootKey, RootKeys::Captured);
  if (known == nullptr) return false;
  name = known;
  return true;
}

std::size_t ContentReg::GetWriteSize() const {
  // For example, SubKey of 8 bytes, ValueName of 4 and Data of 4 give 24 + 16 = 40.
  return kFixedWriteSize + SubKey.size() + ValueName.size() + Data.size();
}

bool ContentReg::Write(unsigned char* position, std::size_t remaining) const {
  // The stored L3 is DataSize, so it must equal Data.size(); the name lengths must fit before the
  // casts below.
  if (DataSize != Data.size() || !FitsU32(SubKey.size()) || !FitsU32(ValueName.size())) {
    return false;
  }
  // With the whole size checked up front, the && chain below cannot stop partway with half a
  // record written.
  if (position == nullptr || remaining < GetWriteSize()) return false;
  ContentByteWriter out(position, remaining);
  return out.U32(Kind) && out.U32(RootKey) &&
         out.U32(static_cast<std::uint32_t>(SubKey.size())) &&
         out.Bytes(SubKey.data(), SubKey.size()) &&
         out.U32(static_cast<std::uint32_t>(ValueName.size())) &&
         out.Bytes(ValueName.data(), ValueName.size()) && out.U32(ValueType) &&
         out.U32(DataSize) && out.Bytes(Data.data(), Data.size());
}

bool ContentReg::Read(const unsigned char* position, std::size_t remaining, std::size_t& consumed) {
  if (position == nullptr) return false;
  // The assigns into SubKey, ValueName and Data may throw bad_alloc.
  try {
    return ReadFields(position, remaining, consumed);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ContentReg::ReadFields(const unsigned char* position, std::size_t remaining,
                            std::size_t& consumed) {
  ContentByteReader in(position, remaining);
  std::uint32_t subKeyLength = 0;
  std::uint32_t valueNameLength = 0;
  std::uint32_t dataSize = 0;
  // Each length is checked against the remaining bytes by Bytes before anything is allocated, so a
  // damaged length such as 0xFFFFFFFF fails at once. On failure the fields read so far keep their
  // new values.
  if (!in.U32(Kind) || !in.U32(RootKey) || !in.U32(subKeyLength) ||
      !in.Bytes(subKeyLength, SubKey) || !in.U32(valueNameLength) ||
      !in.Bytes(valueNameLength, ValueName) || !in.U32(ValueType) || !in.U32(dataSize) ||
      !in.Bytes(dataSize, Data)) {
    return false;
  }
  // consumed and DataSize change only on success.
  consumed = in.Consumed();
  DataSize = dataSize;
  return true;
}
