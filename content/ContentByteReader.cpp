/*
 * Bounded reads and writes: each member checks the room left before touching memory, fails without
 * moving position_, and otherwise advances it by exactly what it read or wrote.
 */
#include "ContentByteReader.h"

#include <cstring>

// Assembled byte by byte, so the value is little-endian whatever the host order.
bool ContentByteReader::U32(std::uint32_t& value) {
  if (Remaining() < 4) return false;
  const unsigned char* p = bytes_ + position_;
  value = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
          (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  position_ += 4;
  return true;
}

bool ContentByteReader::Bytes(std::size_t count, std::string& out) {
  // Comparing with Remaining() rather than adding count to position_ cannot overflow for a huge
  // count.
  if (count > Remaining()) return false;
  out.assign(reinterpret_cast<const char*>(bytes_ + position_), count);
  position_ += count;
  return true;
}

bool ContentByteReader::Bytes(std::size_t count, std::vector<unsigned char>& out) {
  if (count > Remaining()) return false;
  out.assign(bytes_ + position_, bytes_ + position_ + count);
  position_ += count;
  return true;
}

bool ContentByteWriter::U32(std::uint32_t value) {
  if (size_ - position_ < 4) return false;
  unsigned char* p = bytes_ + position_;
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
  p[2] = static_cast<unsigned char>(value >> 16);
  p[3] = static_cast<unsigned char>(value >> 24);
  position_ += 4;
  return true;
}

bool ContentByteWriter::Bytes(const void* data, std::size_t count) {
  if (size_ - position_ < count) return false;
  // memcpy is skipped for an empty field, whose data pointer may be null.
  if (count != 0) std::memcpy(bytes_ + position_, data, count);
  position_ += count;
  return true;
}
