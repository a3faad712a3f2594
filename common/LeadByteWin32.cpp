// The running system's ANSI code page decides what a lead byte is.
#include <windows.h>

#include <array>

#include "MbcsText.h"

namespace mbcs {
namespace {

std::array<bool, 256> BuildLeadByteTable() {
  std::array<bool, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    table[value] = IsDBCSLeadByte(static_cast<BYTE>(value)) != FALSE;
  }
  return table;
}

}  // namespace

bool IsLeadByte(unsigned char c) {
  static const std::array<bool, 256> table = BuildLeadByteTable();
  return table[c];
}

}  // namespace mbcs
