// Replays every file of a seed corpus through a fuzz target, so the ordinary test suite
// runs the same inputs that the fuzzer starts from. A corpus folder that is missing, or one
// that holds no input, fails the replay: a renamed target must not pass on nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER...\n", argv[0]);
    return 2;
  }
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path dir(argv[i]);
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
      std::fprintf(stderr, "no corpus folder %s\n", argv[i]);
      return 1;
    }
    int in_folder = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++in_folder;
    }
    if (in_folder == 0) {
      std::fprintf(stderr, "corpus folder %s holds no input\n", argv[i]);
      return 1;
    }
    count += in_folder;
  }
  std::printf("replayed %d inputs\n", count);
  return 0;
}
