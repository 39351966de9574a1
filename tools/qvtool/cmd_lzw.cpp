// qvtool lzw: the block compressor from standard input to standard output, one block or a
// stream of blocks.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "compress/block_codec.h"
#include "compress/block_compression.h"
#include "compress/zstd_block.h"
#include "host/little_endian.h"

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

// The --blocks forms move many blocks per system call: the compressor reads its blocks
// where they were read in, and writes its code streams (and the expander its blocks) into
// the output buffer in place.
constexpr std::size_t kBatchBytes = 1 << 20;

// Standard input through a large buffer, handed out in spans that lie whole in it.
class Input {
 public:
  // The span is followed by at least kSlack readable bytes, so that a block's span is a
  // whole source buffer of the compressor (kCompressSourceSize bytes).
  static constexpr std::size_t kSlack = qv::kCompressSourceSize;

  Input() : buffer_(kBatchBytes + kSlack) {}

  // Makes `want` (at most kBatchBytes) bytes available at data(), or all that is left of
  // the input. False on a read error (reported).
  bool Fill(std::size_t want) {
    if (end_ - begin_ >= want || ended_) return true;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < want && !ended_) {
      const ssize_t got = ::read(STDIN_FILENO, buffer_.data() + end_, kBatchBytes - end_);
      if (got < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "qvtool lzw: cannot read standard input: %s\n", std::strerror(errno));
        return false;
      }
      if (got == 0) ended_ = true;
      end_ += static_cast<std::size_t>(got);
    }
    return true;
  }
  std::uint8_t* data() { return buffer_.data() + begin_; }
  std::size_t size() const { return end_ - begin_; }
  void Consume(std::size_t count) { begin_ += count; }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

// Standard output through a large buffer that callers write into in place.
class Output {
 public:
  Output() : buffer_(kBatchBytes + 2 * (2 + qv::kCompressTargetSize)) {}

  // Room for `count` bytes (at most two records) at the end of what is pending. Null on a
  // write error (reported).
  std::uint8_t* Reserve(std::size_t count) {
    if (pending_ + count > buffer_.size() && !Flush()) return nullptr;
    return buffer_.data() + pending_;
  }
  void Commit(std::size_t count) { pending_ += count; }

  bool Flush() {
    for (std::size_t done = 0; done < pending_;) {
      const ssize_t put = ::write(STDOUT_FILENO, buffer_.data() + done, pending_ - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "qvtool lzw: cannot write standard output: %s\n",
                     std::strerror(errno));
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    pending_ = 0;
    return true;
  }
  bool FlushIfFull() { return pending_ < kBatchBytes || Flush(); }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t pending_ = 0;
};

// Writes one block's record at `record`, the end of the pending output: its length word
// and code stream, or the block plain when the stream is not shorter.
void PutRecord(Output& output, const std::uint8_t* block, std::size_t got,
               const qv::BufferPair& pair, std::uint8_t* record) {
  std::uint32_t word;
  std::size_t count;
  const std::uint8_t* bytes;
  if (pair.TargetLength < got) {
    word = pair.TargetLength;
    count = pair.TargetLength;
    bytes = pair.Target;
  } else {
    word = kPlainFlag | static_cast<std::uint32_t>(got - 1);
    count = got;
    bytes = block;
  }
  record[0] = static_cast<std::uint8_t>(word);
  record[1] = static_cast<std::uint8_t>(word >> 8);
  if (bytes != record + 2) std::memmove(record + 2, bytes, count);
  output.Commit(2 + count);
}

// --blocks compresses with `choice` (LZW, or zstd with --zstd) and expands by its method.
int CompressBlocks(const qv::CompressionChoice& choice) {
  qv::BlockCompressor compressor(choice);
  Input input;
  Output output;
  qv::BufferPair first;
  qv::BufferPair second;
  // The second block's code stream is made beside the output and moved behind the first
  // block's record.
  std::vector<std::uint8_t> second_stream(qv::kCompressTargetSize);
  for (;;) {
    if (!input.Fill(2 * kBlockBytes)) {
      output.Flush();  // the blocks read before the failure
      return 1;
    }
    const std::size_t got_first = std::min(input.size(), kBlockBytes);
    if (got_first == 0) break;
    const std::size_t got_second = std::min(input.size() - got_first, kBlockBytes);
    std::uint8_t* record = output.Reserve(2 * (2 + qv::kCompressTargetSize));
    if (record == nullptr) return 1;
    first.Source = input.data();
    first.Target = record + 2;
    second.Source = input.data() + got_first;
    second.Target = second_stream.data();
    if (got_second > 0) {
      compressor.CompressTwo(got_first, first, got_second, second);
    } else {
      compressor.Compress(got_first, first);
    }
    PutRecord(output, first.Source, got_first, first, record);
    if (got_second > 0) {
      // Inside the room reserved above: no flush comes between.
      PutRecord(output, second.Source, got_second, second,
                output.Reserve(2 + qv::kCompressTargetSize));
    }
    input.Consume(got_first + got_second);
    if (!output.FlushIfFull()) return 1;
    if (got_first + got_second < 2 * kBlockBytes) break;
  }
  return output.Flush() ? 0 : 1;
}

int ExpandBlocks(const qv::CompressionChoice& choice) {
  const bool zstd = choice.method == qv::kMethodZstd;
  qv::ZstdExpander expander;
  Input input;
  Output output;
  qv::BufferPair pair;
  // Blocks expanded before a damaged one are written out before the failure is reported.
  auto fail = [&output] {
    output.Flush();
    return 1;
  };
  for (long block = 1;; ++block) {
    if (!input.Fill(2)) return fail();
    if (input.size() == 0) break;
    if (input.size() < 2) {
      std::fprintf(stderr, "qvtool lzw expand: block %ld: the input ends inside its length\n",
                   block);
      return fail();
    }
    const std::uint32_t value = qv::LoadU16(input.data());
    input.Consume(2);
    const bool plain = (value & kPlainFlag) != 0;
    const std::size_t count = plain ? (value & ~kPlainFlag) + 1 : value;
    if (!input.Fill(count)) return fail();
    if (input.size() < count) {
      std::fprintf(stderr,
                   "qvtool lzw expand: block %ld: the input ends after %zu of its %zu bytes\n",
                   block, input.size(), count);
      return fail();
    }
    std::uint8_t* into = output.Reserve(qv::kCompressTargetSize);
    if (into == nullptr) return 1;
    if (plain) {
      std::memcpy(into, input.data(), count);
      output.Commit(count);
    } else {
      pair.Source = input.data();
      pair.Target = into;
      const int result =
          zstd ? expander.Expand(input.data(), count, pair) : qv::ExpandBlock(count, pair);
      if (result != qv::kExpandDone) {
        std::fprintf(stderr, "qvtool lzw expand: block %ld: %s\n", block,
                     zstd && result == qv::kExpandBadCode ? "the zstd frame is damaged (result -3)"
                                                          : ResultText(result));
        return fail();
      }
      output.Commit(pair.TargetLength);
    }
    input.Consume(count);
    if (!output.FlushIfFull()) return 1;
  }
  return output.Flush() ? 0 : 1;
}

int Run(const std::vector<std::string>& args) {
  bool blocks = false;
  bool bad_level = false;
  qv::CompressionChoice choice;
  std::string verb;
  for (const std::string& arg : args) {
    if (arg == "--blocks") {
      blocks = true;
    } else if (arg == "--zstd" || arg.starts_with("--zstd=")) {
      choice = {static_cast<std::uint8_t>(qv::kMethodZstd),
                static_cast<std::uint8_t>(qv::kZstdDefaultLevel)};
      if (arg.size() > 7) {
        const std::string level = arg.substr(7);
        const bool digits =
            !level.empty() && level.size() <= 2 &&
            std::all_of(level.begin(), level.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int n = digits ? std::stoi(level) : 0;
        bad_level = n < qv::kZstdMinLevel || n > qv::kZstdMaxLevel;
        if (!bad_level) choice.level = static_cast<std::uint8_t>(n);
      }
    } else if (verb.empty() && (arg == "compress" || arg == "expand")) {
      verb = arg;
    } else {
      std::fprintf(stderr, "qvtool lzw: unexpected argument '%s'\n", arg.c_str());
      verb.clear();
      break;
    }
  }
  if (bad_level) {
    std::fprintf(stderr, "qvtool lzw: the zstd level is a number from %d to %d\n",
                 qv::kZstdMinLevel, qv::kZstdMaxLevel);
    verb.clear();
  } else if (choice.method == qv::kMethodZstd && !blocks) {
    std::fprintf(stderr, "qvtool lzw: --zstd needs --blocks\n");
    verb.clear();
  }
  if (verb.empty()) {
    std::fprintf(stderr,
                 "usage: qvtool lzw compress|expand [--blocks [--zstd[=LEVEL]]] <INPUT >OUTPUT\n");
    return 2;
  }
  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  if (verb == "compress") return blocks ? CompressBlocks(choice) : CompressOne();
  return blocks ? ExpandBlocks(choice) : ExpandOne();
}

const CommandRegistrar registrar({
    "lzw",
    "compress|expand [--blocks [--zstd[=LEVEL]]] <INPUT >OUTPUT",
    "The block compressor (LZW, 9-12 bit codes) from standard input to standard output.\n"
    "compress: one block of at most 32,768 bytes into its code stream; exit 2 if the\n"
    "  input is longer, exit 1 if the stream would not fit the 33,024-byte target.\n"
    "expand: one code stream (at most 32,784 bytes) back into its block; exit 1 on\n"
    "  result -2 (empty input) or -3 (damaged stream), exit 2 if the input is longer.\n"
    "--blocks: input of any length, cut into 32,768-byte blocks; each block is written\n"
    "  as a 16-bit little-endian length and its code stream. A block that does not\n"
    "  get shorter is stored plain, as it is the backup: its length word has bit 15 set\n"
    "  and holds the block length minus 1 in bits 0-14. expand --blocks reverses it.\n"
    "--zstd[=LEVEL]: with --blocks, each block is compressed as a zstd frame instead (as\n"
    "  a definition that chose zstd stores it; LEVEL 1 to 19, default 3), for timing the\n"
    "  two methods on the same data.",
    Run,
});

}  // namespace
}  // namespace qvtool
