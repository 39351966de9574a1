// Throughput of the block compressor, the expander and the block checksum, in bytes of
// plain data per second. The input is a mix of text and binary, built once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "compress/block_compression.h"
#include "format/block_checksum.h"

namespace {

// One 32,768-byte block: 0 text, 1 this program's own binary (code and data), 2 random
// bytes (like already-compressed files).
std::vector<std::uint8_t> SampleBlock(int kind) {
  // Every kind ends at exactly 32,768 bytes, the count the benchmarks pass to SetBytesProcessed.
  std::vector<std::uint8_t> block;
  if (kind == 0) {
    std::string text;
    // Fixed seeds make the same block on every run, so packed sizes can be compared between runs.
    std::mt19937 rng(7);
    const char* words[] = {"volume", "block ",   "catalog", "the ", "of ",     "record",
                           "\n",     "compress", "1995 ",   "and ", "restore", "page "};
    while (text.size() < 32768) text += words[rng() % 12];
    // The loop can overshoot by up to one word; assign keeps only the first 32,768 characters.
    block.assign(text.begin(), text.begin() + 32768);
  } else if (kind == 2) {
    std::mt19937 rng(8);
    block.resize(32768);
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
  } else {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    block.assign(std::istreambuf_iterator<char>(self), {});
    // For a binary over 200,000 bytes, the first 100,000 are skipped, so the block comes from
    // further into the file. A file shorter than 32,768 bytes is padded with zeros by resize.
    if (block.size() > 200000) block.erase(block.begin(), block.begin() + 100000);
    block.resize(32768);
  }
  return block;
}

void BM_CompressBlock(benchmark::State& state) {
  qv::BlockBuffers buffers;
  const auto block = SampleBlock(static_cast<int>(state.range(0)));
  // The source is filled once before the loop, and every iteration compresses the same 32,768
  // bytes.
  std::memcpy(buffers.source(), block.data(), block.size());
  for (auto _ : state) {
    qv::CompressBlock(block.size(), buffers.pair());
    benchmark::DoNotOptimize(buffers.pair().TargetLength);
  }
  // Counts the plain input bytes, not the packed output.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 32768);
  // The compressed length from the last iteration shows how well each kind packs.
  state.counters["packed"] = buffers.pair().TargetLength;
}
// The argument selects the kind: 0 text, 1 binary, 2 random.
BENCHMARK(BM_CompressBlock)->Arg(0)->Arg(1)->Arg(2);

// Two blocks of the same kind at once (qvtool lzw compress --blocks), bytes of both.
void BM_CompressTwoBlocks(benchmark::State& state) {
  qv::BlockBuffers first;
  qv::BlockBuffers second;
  const auto block = SampleBlock(static_cast<int>(state.range(0)));
  std::memcpy(first.source(), block.data(), block.size());
  std::memcpy(second.source(), block.data(), block.size());
  for (auto _ : state) {
    qv::CompressTwoBlocks(block.size(), first.pair(), block.size(), second.pair());
    benchmark::DoNotOptimize(second.pair().TargetLength);
  }
  // Two blocks go through each iteration, so the bytes are counted twice.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * 32768);
}
BENCHMARK(BM_CompressTwoBlocks)->Arg(0)->Arg(1)->Arg(2);

void BM_ExpandBlock(benchmark::State& state) {
  qv::BlockBuffers buffers;
  const auto block = SampleBlock(static_cast<int>(state.range(0)));
  std::memcpy(buffers.source(), block.data(), block.size());
  // Compressed once as setup. The packed bytes are then copied into the source, so ExpandBlock
  // reads them from the same buffer pair.
  qv::CompressBlock(block.size(), buffers.pair());
  const std::size_t packed = buffers.pair().TargetLength;
  std::memcpy(buffers.source(), buffers.target(), packed);
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::ExpandBlock(packed, buffers.pair()));
  }
  // The expanded length must come back to the original 32,768 bytes; otherwise the run is reported
  // as an error.
  if (buffers.pair().TargetLength != 32768) state.SkipWithError("round trip failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 32768);
}
BENCHMARK(BM_ExpandBlock)->Arg(0)->Arg(1);

void BM_BlockChecksum(benchmark::State& state) {
  std::vector<std::uint8_t> data(32784);
  std::mt19937 rng(9);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  std::uint8_t header[qv::kBlockHeaderSize] = {0x21, 0x73};
  // Sixteen characters, passed with length 16 so the trailing NUL is left out. The header has its
  // first two bytes set and the rest zero.
  const std::uint8_t path[] = "\\DOCS\\REPORT.TXT";
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::ComputeBlockChecksum(header, {path, 16}, data));
  }
  // Counts only the data bytes, not the header or the path.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_BlockChecksum);

}  // namespace
