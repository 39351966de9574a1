#include "compress/zstd_block.h"

#include <zstd.h>

#include "compress/compression_method.h"

namespace qv {

namespace {

int ChosenLevel(int level) {
  return level >= kZstdMinLevel && level <= kZstdMaxLevel ? level : kZstdDefaultLevel;
}

}  // namespace

ZstdCompressor::ZstdCompressor(int level)
    : context_(ZSTD_createCCtx()), level_(ChosenLevel(level)) {}

ZstdCompressor::~ZstdCompressor() { ZSTD_freeCCtx(context_); }

void ZstdCompressor::set_level(int level) { level_ = ChosenLevel(level); }

void ZstdCompressor::Compress(std::size_t length, BufferPair& buffers) {
  buffers.SourcePos =
      static_cast<std::uint16_t>(length > kCompressSourceSize ? kCompressSourceSize : length);
  buffers.TargetLength = static_cast<std::uint16_t>(kCompressCutLength);
  if (context_ == nullptr || length == 0 || length > kExpandLimit) return;
  // Room for one byte less than the block: a frame that would not save anything fails
  // early instead of being written out whole.
  const std::size_t written =
      ZSTD_compressCCtx(context_, buffers.Target, length - 1, buffers.Source, length, level_);
  if (ZSTD_isError(written) || written == 0 || written >= length) return;
  buffers.TargetLength = static_cast<std::uint16_t>(written);
}

ZstdExpander::ZstdExpander() : context_(ZSTD_createDCtx()) {}

ZstdExpander::~ZstdExpander() { ZSTD_freeDCtx(context_); }

int ZstdExpander::Expand(const std::uint8_t* data, std::size_t length, BufferPair& buffers) {
  buffers.TargetLength = 0;
  if (length == 0) return kExpandEmpty;
  if (context_ == nullptr) return kExpandBadCode;
  // The frame must state its size, and one block's at most: the output is never allowed
  // to go past one block, whatever the frame claims.
  const unsigned long long stated = ZSTD_getFrameContentSize(data, length);
  if (stated == ZSTD_CONTENTSIZE_UNKNOWN || stated == ZSTD_CONTENTSIZE_ERROR ||
      stated > kExpandLimit)
    return kExpandBadCode;
  // The frame is the whole record: trailing bytes (a second frame) are damage.
  const std::size_t frame = ZSTD_findFrameCompressedSize(data, length);
  if (ZSTD_isError(frame) || frame != length) return kExpandBadCode;
  const std::size_t got = ZSTD_decompressDCtx(context_, buffers.Target, kExpandLimit, data, length);
  if (ZSTD_isError(got) || got != stated) return kExpandBadCode;
  buffers.TargetLength = static_cast<std::uint16_t>(got);
  return kExpandDone;
}

}  // namespace qv
