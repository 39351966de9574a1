// A stored block's compression by method: what the backup compresses with (the definition's
// choice) and what a reader expands by (the record's method byte).
//
//   BlockCompressor compressor(set.compression);   // one per thread, kept for the run
//   compressor.Compress(n, pair);                   // pair.TargetLength < n: keep it packed
//   ExpandStored(record.Header.Method, data, length, buffers);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compress/block_compression.h"
#include "compress/compression_method.h"
#include "compress/zstd_block.h"

namespace qv {

// The method byte of the blocks a definition's choice compresses: kMethodZstd for zstd,
// else kMethodLzw.
inline int StoredMethod(const CompressionChoice& choice) {
  return choice.method == kMethodZstd ? kMethodZstd : kMethodLzw;
}

// Compresses blocks by one method: LZW, or zstd at the choice's level with a context made
// once. A choice of any other method is taken as LZW, the method of every definition that
// names none.
class BlockCompressor {
 public:
  explicit BlockCompressor(const CompressionChoice& choice);
  ~BlockCompressor();
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  // The choice it was made for, and the method byte its blocks carry.
  const CompressionChoice& choice() const { return choice_; }
  int method() const { return StoredMethod(choice_); }
  // As CompressBlock: TargetLength is the compressed length, the block is kept compressed
  // only when that is below `length`.
  void Compress(std::size_t length, BufferPair& buffers);
  // Two blocks at once (the pairs share no buffer), each as Compress would.
  void CompressTwo(std::size_t length_a, BufferPair& a, std::size_t length_b, BufferPair& b);

 private:
  CompressionChoice choice_;
  std::unique_ptr<ZstdCompressor> zstd_;
};

// ExpandStored's result for a method byte this program does not know.
inline constexpr int kExpandUnknownMethod = -4;

// Expands the `length` bytes at `data` stored by `method` (0 plain, copied; 1 to 3 LZW;
// 4 zstd) into buffers.Target; afterwards TargetLength = the expanded length. Returns kExpandDone,
// kExpandEmpty, kExpandBadCode or kExpandUnknownMethod. `length` above
// kCompressSourceSize is kExpandBadCode: no block's compressed form is that long.
int ExpandStored(int method, const std::uint8_t* data, std::size_t length, BlockBuffers& buffers);

// Whether a method byte is one this program reads.
inline bool KnownMethod(int method) {
  return method == kMethodPlain || IsLzwMethod(method) || method == kMethodZstd;
}

// The method's name as the dump shows it: "plain", "lzw", "zstd", or nullptr for a method
// this program does not know.
const char* MethodName(int method);

}  // namespace qv
