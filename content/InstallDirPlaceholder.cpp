#include "InstallDirPlaceholder.h"

#include "MbcsText.h"

const char kCIDirPlaceholder[] = "%CIDir%";

namespace {

constexpr std::size_t kPlaceholderLength = sizeof(kCIDirPlaceholder) - 1;

}  // namespace

bool PutCIDir(std::string& text, const std::string& installDir) {
  if (installDir.empty()) return false;
  // The parts around the match keep their letter case.
  const std::size_t match = FindTextNoCase(text, installDir);
  if (match == std::string::npos) return false;
  text.replace(match, installDir.size(), kCIDirPlaceholder);
  return true;
}

bool ExpandCIDir(std::string& text, const std::string& folder) {
  const std::size_t match = text.find(kCIDirPlaceholder);
  if (match != std::string::npos) text.replace(match, kPlaceholderLength, folder);
  return true;
}

std::size_t FindTextNoCase(const std::string& text, const std::string& needle) {
  return mbcs::FindText(mbcs::ToLowerLatin(text), mbcs::ToLowerLatin(needle));
}

std::string TextBeforeFirstZero(const std::vector<unsigned char>& data) {
  std::size_t length = 0;
  while (length < data.size() && data[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(data.data()), length);
}
