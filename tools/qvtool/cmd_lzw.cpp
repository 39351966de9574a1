// qvtool lzw: the block compressor from standard input to standard output, one block or a
// stream of blocks.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "compress/block_compression.h"

namespace qvtool {
namespace {

constexpr std::size_t kBlockBytes = 32768;
// In --blocks form a length word with this bit set announces a block stored plain; its low
// 15 bits are the block's length minus 1. Compressed blocks are kept only when shorter
// than the block, so their length never has this bit.
constexpr std::uint32_t kPlainFlag = 0x8000;

// Reads up to `want` bytes; fewer only at the end of the input. Returns false on a read
// error (reported).
bool ReadFully(std::uint8_t* into, std::size_t want, std::size_t& got) {
  got = std::fread(into, 1, want, stdin);
  if (got < want && std::ferror(stdin)) {
    std::fprintf(stderr, "qvtool lzw: cannot read standard input: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

bool Write(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0 || std::fwrite(bytes, 1, count, stdout) == count) return true;
  std::fprintf(stderr, "qvtool lzw: cannot write standard output: %s\n", std::strerror(errno));
  return false;
}

bool Flush() {
  if (std::fflush(stdout) == 0) return true;
  std::fprintf(stderr, "qvtool lzw: cannot write standard output: %s\n", std::strerror(errno));
  return false;
}

const char* ResultText(int result) {
  return result == qv::kExpandEmpty ? "the compressed input is empty (result -2)"
                                    : "the code stream is damaged (result -3)";
}

int CompressOne() {
  qv::BlockBuffers buffers;
  std::size_t got = 0;
  // One byte more than a block, to tell an over-long input from a full block.
  std::vector<std::uint8_t> input(kBlockBytes + 1);
  if (!ReadFully(input.data(), input.size(), got)) return 1;
  if (got > kBlockBytes) {
    std::fprintf(stderr,
                 "qvtool lzw compress: the input is over 32,768 bytes, more than one block "
                 "(use --blocks)\n");
    return 2;
  }
  std::memcpy(buffers.source(), input.data(), got);
  qv::BufferPair& pair = buffers.pair();
  qv::CompressBlock(got, pair);
  if (pair.TargetLength >= qv::kCompressCutLength) {
    std::fprintf(stderr,
                 "qvtool lzw compress: the code stream does not fit the 33,024-byte target "
                 "and was cut; this block can only be stored plain\n");
    return 1;
  }
  return Write(pair.Target, pair.TargetLength) && Flush() ? 0 : 1;
}

int ExpandOne() {
  qv::BlockBuffers buffers;
  std::size_t got = 0;
  std::vector<std::uint8_t> input(qv::kCompressSourceSize + 1);
  if (!ReadFully(input.data(), input.size(), got)) return 1;
  if (got > qv::kCompressSourceSize) {
    std::fprintf(stderr,
                 "qvtool lzw expand: the input is over 32,784 bytes, more than one block's "
                 "compressed form (use --blocks for a stream of blocks)\n");
    return 2;
  }
  std::memcpy(buffers.source(), input.data(), got);
  qv::BufferPair& pair = buffers.pair();
  const int result = qv::ExpandBlock(got, pair);
  if (result != qv::kExpandDone) {
    std::fprintf(stderr, "qvtool lzw expand: %s\n", ResultText(result));
    return 1;
  }
  return Write(pair.Target, pair.TargetLength) && Flush() ? 0 : 1;
}

int CompressBlocks() {
  qv::BlockBuffers buffers;
  qv::BufferPair& pair = buffers.pair();
  for (;;) {
    std::size_t got = 0;
    if (!ReadFully(buffers.source(), kBlockBytes, got)) return 1;
    if (got == 0) break;
    qv::CompressBlock(got, pair);
    std::uint8_t word[2];
    const std::uint8_t* bytes;
    std::size_t count;
    if (pair.TargetLength < got) {
      word[0] = static_cast<std::uint8_t>(pair.TargetLength);
      word[1] = static_cast<std::uint8_t>(pair.TargetLength >> 8);
      bytes = pair.Target;
      count = pair.TargetLength;
    } else {
      const std::uint32_t flagged = kPlainFlag | static_cast<std::uint32_t>(got - 1);
      word[0] = static_cast<std::uint8_t>(flagged);
      word[1] = static_cast<std::uint8_t>(flagged >> 8);
      bytes = buffers.source();
      count = got;
    }
    if (!Write(word, 2) || !Write(bytes, count)) return 1;
    if (got < kBlockBytes) break;
  }
  return Flush() ? 0 : 1;
}

int ExpandBlocks() {
  qv::BlockBuffers buffers;
  qv::BufferPair& pair = buffers.pair();
  for (long block = 1;; ++block) {
    std::uint8_t word[2];
    std::size_t got = 0;
    if (!ReadFully(word, 2, got)) return 1;
    if (got == 0) break;
    if (got < 2) {
      std::fprintf(stderr, "qvtool lzw expand: block %ld: the input ends inside its length\n",
                   block);
      return 1;
    }
    const std::uint32_t value = word[0] | static_cast<std::uint32_t>(word[1]) << 8;
    const bool plain = (value & kPlainFlag) != 0;
    const std::size_t count = plain ? (value & ~kPlainFlag) + 1 : value;
    if (!ReadFully(buffers.source(), count, got)) return 1;
    if (got < count) {
      std::fprintf(stderr,
                   "qvtool lzw expand: block %ld: the input ends after %zu of its %zu bytes\n",
                   block, got, count);
      return 1;
    }
    if (plain) {
      if (!Write(buffers.source(), count)) return 1;
      continue;
    }
    const int result = qv::ExpandBlock(count, pair);
    if (result != qv::kExpandDone) {
      std::fprintf(stderr, "qvtool lzw expand: block %ld: %s\n", block, ResultText(result));
      return 1;
    }
    if (!Write(pair.Target, pair.TargetLength)) return 1;
  }
  return Flush() ? 0 : 1;
}

int Run(const std::vector<std::string>& args) {
  bool blocks = false;
  std::string verb;
  for (const std::string& arg : args) {
    if (arg == "--blocks") {
      blocks = true;
    } else if (verb.empty() && (arg == "compress" || arg == "expand")) {
      verb = arg;
    } else {
      std::fprintf(stderr, "qvtool lzw: unexpected argument '%s'\n", arg.c_str());
      verb.clear();
      break;
    }
  }
  if (verb.empty()) {
    std::fprintf(stderr, "usage: qvtool lzw compress|expand [--blocks] <INPUT >OUTPUT\n");
    return 2;
  }
  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  if (verb == "compress") return blocks ? CompressBlocks() : CompressOne();
  return blocks ? ExpandBlocks() : ExpandOne();
}

const CommandRegistrar registrar({
    "lzw",
    "compress|expand [--blocks] <INPUT >OUTPUT",
    "The block compressor (LZW, 9-12 bit codes) from standard input to standard output.\n"
    "compress: one block of at most 32,768 bytes into its code stream; exit 2 if the\n"
    "  input is longer, exit 1 if the stream would not fit the 33,024-byte target.\n"
    "expand: one code stream (at most 32,784 bytes) back into its block; exit 1 on\n"
    "  result -2 (empty input) or -3 (damaged stream), exit 2 if the input is longer.\n"
    "--blocks: input of any length, cut into 32,768-byte blocks; each block is written\n"
    "  as a 16-bit little-endian length and its code stream. A block that does not\n"
    "  get shorter is stored plain, as it is the backup: its length word has bit 15 set\n"
    "  and holds the block length minus 1 in bits 0-14. expand --blocks reverses it.",
    Run,
});

}  // namespace
}  // namespace qvtool
