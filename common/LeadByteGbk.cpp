// GBK's lead-byte rule, for builds without a Windows code page (native
// tests and fuzzing): lead bytes are 0x81 to 0xFE.
#include "MbcsText.h"

namespace mbcs {

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

}  // namespace mbcs
