// Bounded access to the content file's bytes: every field is checked
// against what remains before it is read or written, and a length is
// compared with the remaining bytes before anything is allocated for it.
// Numbers are 32-bit little-endian whatever the host. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ContentByteReader {
 public:
  ContentByteReader(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  bool U32(std::uint32_t& value);
  // count bytes into a text or a byte buffer; fails before allocating when
  // fewer than count bytes remain.
  bool Bytes(std::size_t count, std::string& out);
  bool Bytes(std::size_t count, std::vector<unsigned char>& out);

  std::size_t Consumed() const { return position_; }
  std::size_t Remaining() const { return size_ - position_; }

 private:
  const unsigned char* bytes_;
  std::size_t size_;
  std::size_t position_ = 0;
};

class ContentByteWriter {
 public:
  ContentByteWriter(unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  bool U32(std::uint32_t value);
  bool Bytes(const void* data, std::size_t count);

  std::size_t Written() const { return position_; }

 private:
  unsigned char* bytes_;
  std::size_t size_;
  std::size_t position_ = 0;
};
