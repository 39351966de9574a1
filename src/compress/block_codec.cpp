/*
 * Picks the compressor for a definition's choice and dispatches expansion of a stored block by its
 * method byte. BlockCompressor holds a zstd context only when the choice is zstd; otherwise it
 * calls the LZW routines. ExpandStored sends plain blocks to a copy, LZW blocks to ExpandBlock,
 * and zstd blocks to the expander that BlockBuffers creates on first use.
 */
#include "compress/block_codec.h"

#include <cstring>

namespace qv {

BlockCompressor::BlockCompressor(const CompressionChoice& choice) : choice_(choice) {
  if (StoredMethod(choice) == kMethodZstd)
    zstd_ = std::make_unique<ZstdCompressor>(choice.EffectiveLevel());
}

BlockCompressor::~BlockCompressor() = default;

void BlockCompressor::Compress(std::size_t length, BufferPair& buffers) {
  if (zstd_)
    zstd_->Compress(length, buffers);
  else
    CompressBlock(length, buffers);
}

void BlockCompressor::CompressTwo(std::size_t length_a, BufferPair& a, std::size_t length_b,
                                  BufferPair& b) {
  if (zstd_) {
    // The zstd path has no two-block form, so the pair is compressed one block after the other.
    zstd_->Compress(length_a, a);
    zstd_->Compress(length_b, b);
  } else {
    CompressTwoBlocks(length_a, a, length_b, b);
  }
}

int ExpandStored(int method, const std::uint8_t* data, std::size_t length, BlockBuffers& buffers) {
  // Cleared first, so every early return leaves TargetLength at 0.
  buffers.pair().TargetLength = 0;
  if (method == kMethodPlain) {
    // Plain data is copied straight into the target, so it may not exceed what the target keeps.
    if (length > kExpandLimit) return kExpandBadCode;
    if (length > 0) std::memmove(buffers.target(), data, length);
    buffers.pair().TargetLength = static_cast<std::uint16_t>(length);
    return kExpandDone;
  }
  if (IsLzwMethod(method)) {
    if (length > kCompressSourceSize) return kExpandBadCode;
    // ExpandBlock reads from buffers.Source, so data held elsewhere is moved there first; the move
    // is skipped when it is already in place.
    if (length > 0 && data != buffers.source()) std::memmove(buffers.source(), data, length);
    return ExpandBlock(length, buffers.pair());
  }
  if (method == kMethodZstd) {
    if (length > kCompressSourceSize) return kExpandBadCode;
    // zstd reads the data where it lies, with no move into Source.
    return buffers.zstd_expander().Expand(data, length, buffers.pair());
  }
  return kExpandUnknownMethod;
}

const char* MethodName(int method) {
  if (method == kMethodPlain) return "plain";
  if (IsLzwMethod(method)) return "lzw";
  if (method == kMethodZstd) return "zstd";
  return nullptr;
}

}  // namespace qv
