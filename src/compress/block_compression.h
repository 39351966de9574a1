// LZW block compression: the method-1 form of a stored block.
//
// The code stream is a stored format. Codes of 9 to 12 bits are packed least significant bit
// first; 0-255 are single bytes, 256 is the clear code, 257 the end code, 258-4095 are
// table entries. A stream starts with a clear code, ends with an end code whose last byte
// is padded with 0 bits, and one further 0 byte. The width starts at 9 and grows to 12;
// when the table is full the compressor writes a clear code at width 12 and starts again
// at 9.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

class ZstdExpander;

// Sizes of the two buffers a BufferPair refers to.
inline constexpr std::size_t kCompressSourceSize = 32784;
inline constexpr std::size_t kCompressTargetSize = 33024;

// CompressBlock never lets TargetLength reach the target size: a byte that would is
// dropped, so a TargetLength of kCompressCutLength means the code stream was cut (it was
// longer than any block, and the block is stored plain).
inline constexpr std::size_t kCompressCutLength = kCompressTargetSize - 1;

// ExpandBlock keeps at most this many bytes of output and drops the rest.
inline constexpr std::size_t kExpandLimit = 32768;

// Results of ExpandBlock.
inline constexpr int kExpandDone = 0;
inline constexpr int kExpandEmpty = -2;    // the compressed length was 0
inline constexpr int kExpandBadCode = -3;  // a code no table entry explains, or the stream
                                           // ends before its end code

// The two buffers both operations work on. The buffers belong to someone else (the backup
// set, or a BlockBuffers below); Source must hold kCompressSourceSize bytes and Target
// kCompressTargetSize bytes.
struct BufferPair {
  std::uint8_t* Source = nullptr;
  std::uint8_t* Target = nullptr;
  std::uint16_t SourcePos = 0;     // bytes of Source consumed by the last operation
  std::uint16_t TargetLength = 0;  // bytes of Target written by the last operation
};

// Compresses Source[0, length) into Target; afterwards SourcePos = length and
// TargetLength = the compressed length (kCompressCutLength if the stream was cut). A
// length above kCompressSourceSize is taken as kCompressSourceSize. Uses no heap memory;
// its string table takes 90 KB of stack.
void CompressBlock(std::size_t length, BufferPair& buffers);

// Compresses two blocks at once, each exactly as CompressBlock would (the two pairs share
// no buffer). The searches of the two blocks take turns, so that each runs while the
// other waits for memory: about a sixth faster than one block after the other, for a
// caller that has two blocks at hand. 180 KB of stack.
void CompressTwoBlocks(std::size_t length_a, BufferPair& a, std::size_t length_b, BufferPair& b);

// Expands the `length` compressed bytes at the start of Source into Target; afterwards
// TargetLength = the expanded length (at most kExpandLimit). Returns kExpandDone,
// kExpandEmpty or kExpandBadCode. Safe on any bytes: it reads nothing past Source[length]
// (nor past the Source buffer), writes nothing past the Target buffer, and ends after at
// most one code per 9 bits of input. Uses no heap memory (40 KB of stack).
int ExpandBlock(std::size_t length, BufferPair& buffers);

// Owns a Source and a Target buffer of the required sizes and a BufferPair over them, for
// callers that have no buffers of their own (a job's run, tools, tests), and the zstd
// expander that expands into them: made on the first zstd block and kept, so that a job
// makes one and a job without zstd blocks none.
class BlockBuffers {
 public:
  BlockBuffers();
  ~BlockBuffers();
  BlockBuffers(const BlockBuffers&) = delete;
  BlockBuffers& operator=(const BlockBuffers&) = delete;

  BufferPair& pair() { return pair_; }
  std::uint8_t* source() { return source_.get(); }
  std::uint8_t* target() { return target_.get(); }
  ZstdExpander& zstd_expander();

 private:
  std::unique_ptr<std::uint8_t[]> source_;
  std::unique_ptr<std::uint8_t[]> target_;
  BufferPair pair_;
  std::unique_ptr<ZstdExpander> zstd_expander_;
};

}  // namespace qv
