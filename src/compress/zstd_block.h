// zstd block compression: the method-4 form of a stored block.
//
// A compressed block is one zstd frame as the library's single-shot compressor writes it:
// the frame header names the content size, no checksum is written (the record carries its
// own). Both directions work on the caller's fixed buffers and keep one library context
// for the whole job, made once: nothing is allocated per block.
//
//   ZstdCompressor compressor(set.compression.EffectiveLevel());   // one per thread
//   compressor.Compress(n, pair);        // pair.TargetLength < n: keep the packed form
//   ZstdExpander expander;                // one per job
//   expander.Expand(data, length, pair);  // kExpandDone and pair.TargetLength
#pragma once

#include <cstddef>
#include <cstdint>

#include "compress/block_compression.h"

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

namespace qv {

// Compresses blocks at one level with a context of its own. Not shared between threads.
class ZstdCompressor {
 public:
  // `level` outside the levels a definition may choose is taken as the default level.
  explicit ZstdCompressor(int level);
  ~ZstdCompressor();
  ZstdCompressor(const ZstdCompressor&) = delete;
  ZstdCompressor& operator=(const ZstdCompressor&) = delete;

  int level() const { return level_; }
  void set_level(int level);

  // Compresses Source[0, length) into Target; afterwards SourcePos = length and
  // TargetLength = the compressed length when the frame is shorter than the plain block,
  // else kCompressCutLength (the block is stored plain). An empty block, a length above
  // kExpandLimit, or a context the library could not make also give kCompressCutLength.
  void Compress(std::size_t length, BufferPair& buffers);

 private:
  ZSTD_CCtx_s* context_ = nullptr;
  int level_;
};

// Expands blocks with a context of its own. Not shared between threads.
class ZstdExpander {
 public:
  ZstdExpander();
  ~ZstdExpander();
  ZstdExpander(const ZstdExpander&) = delete;
  ZstdExpander& operator=(const ZstdExpander&) = delete;

  // Expands the `length` bytes at `data` (one frame) into buffers.Target; afterwards
  // TargetLength = the expanded length. Returns kExpandDone, kExpandEmpty (length 0) or
  // kExpandBadCode: a damaged frame, one whose header does not state its size, one that
  // states more than kExpandLimit bytes or expands to another length than it states, or
  // bytes after it. Safe on any bytes: writes at most kExpandLimit bytes into Target and
  // allocates nothing (the library's context was made with the expander).
  int Expand(const std::uint8_t* data, std::size_t length, BufferPair& buffers);

 private:
  ZSTD_DCtx_s* context_ = nullptr;
};

}  // namespace qv
