// Runs a fuzz target over saved inputs without libFuzzer, so the seed
// corpus and every past finding are replayed by the sanitized test build
// (gcc, which has no libFuzzer). Arguments: files or folders of inputs;
// missing ones are passed over.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool Replay(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
    return false;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of exactly the input's size, so that a read past the end lands
  // outside the allocation and the address sanitizer sees it.
  std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
  static const std::uint8_t kNoBytes = 0;
  LLVMFuzzerTestOneInput(exact.empty() ? &kNoBytes : exact.data(), exact.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  bool allRead = true;
  for (int i = 1; i < argc; ++i) {
    const fs::path root(argv[i]);
    std::error_code error;
    if (!fs::exists(root, error)) continue;  // a target with no findings yet
    if (fs::is_directory(root, error)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const fs::path& file : files) {
        allRead = Replay(file) && allRead;
        ++replayed;
      }
    } else {
      allRead = Replay(root) && allRead;
      ++replayed;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  return allRead && replayed > 0 ? 0 : 1;
}
