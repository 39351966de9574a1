/*
 * Checks the Zstandard block compressor and the stored-block expander together. Blocks that shrink
 * must expand back exactly, and blocks that do not shrink must come back marked with
 * kCompressCutLength. Levels outside the accepted choices must fall back to the default, and
 * malformed frames must be refused without spoiling the expander for the next block. The
 * BlockCodec tests check that the stored method number picks the expander and that CompressTwo
 * matches two single Compress calls. The helpers fill a BlockBuffers source, run one step and copy
 * out TargetLength bytes of the target.
 */
#include "compress/zstd_block.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "compress/block_codec.h"

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the packed bytes, or an empty vector when the compressor left the block plain. Callers
// assert on emptiness before they expand anything.
Bytes Compress(ZstdCompressor& compressor, const Bytes& plain) {
  BlockBuffers buffers;
  // An empty vector's data() may be null, and memcpy with a null pointer is undefined even for
  // zero bytes.
  if (!plain.empty()) std::memcpy(buffers.source(), plain.data(), plain.size());
  compressor.Compress(plain.size(), buffers.pair());
  // The whole input must be consumed, whether or not the block shrank.
  EXPECT_EQ(buffers.pair().SourcePos, plain.size());
  // The cut length is the marker for "kept plain", so no target bytes are meaningful here.
  if (buffers.pair().TargetLength == kCompressCutLength) return {};
  return Bytes(buffers.target(), buffers.target() + buffers.pair().TargetLength);
}

// The text is repetitive, so it compresses well. Each line carries the running length, e.g. the
// first is "A line of a text file, number 0.\n". It is cut to exactly n bytes, so the last line
// may be partial.
Bytes Text(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "A line of a text file, number " + std::to_string(s.size()) + ".\n";
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

// Gives n bytes drawn uniformly from 0 to alphabet-1 with a fixed seed. With 256 symbols the data
// barely compresses; with 4 or 8 it still shrinks.
Bytes Random(std::size_t n, unsigned seed, int alphabet) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(0, alphabet - 1);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(dist(gen));
  return out;
}

// A frame written by the library itself, for inputs the block compressor never makes.
Bytes LibraryFrame(const Bytes& plain, bool content_size) {
  // The context is set only for whether the header records the content size, so frames with and
  // without that field can be made.
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, content_size ? 1 : 0);
  // ZSTD_compressBound is room enough for any input of this size, so ZSTD_compress2 does not fail
  // for lack of space.
  Bytes out(ZSTD_compressBound(plain.size()));
  const std::size_t n = ZSTD_compress2(context, out.data(), out.size(), plain.data(), plain.size());
  ZSTD_freeCCtx(context);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

// The bytes of a frame's header: magic number, descriptor, window, dictionary and size
// fields as the descriptor says.
std::size_t FrameHeaderSize(const Bytes& frame) {
  // Byte 4 follows the 4-byte magic number. Its bits 6-7 give the content-size field code, bit 5
  // marks a single segment (no window byte), and bits 0-1 give the dictionary-ID code. For
  // example, code 1 with a single segment and no dictionary gives 5 + 0 + 0 + 2 = 7 bytes.
  const std::uint8_t descriptor = frame[4];
  const bool single_segment = (descriptor >> 5) & 1;
  const std::size_t dictionary_bytes[] = {0, 1, 2, 4};
  const std::size_t size_bytes[] = {single_segment ? 1u : 0u, 2, 4, 8};
  return 5 + (single_segment ? 0 : 1) + dictionary_bytes[descriptor & 3] +
         size_bytes[descriptor >> 6];
}

// Holds the expander's return code and a copy of the target.
struct Expanded {
  int result;
  Bytes bytes;
};

// The target is copied whatever the result, so failing cases can check that nothing is left in it.
Expanded Expand(BlockBuffers& buffers, const Bytes& packed) {
  const int result = ExpandStored(kMethodZstd, packed.data(), packed.size(), buffers);
  return {result, Bytes(buffers.target(), buffers.target() + buffers.pair().TargetLength)};
}

// Each case must come out smaller than its input and expand to exactly the input, including a full
// kExpandLimit block and short final blocks.
TEST(ZstdBlock, BlocksThatShrinkComeBackWhole) {
  struct Case {
    const char* what;
    Bytes plain;
  };
  const Case cases[] = {
      {"a text block", Text(kExpandLimit)},
      {"a short text", Text(300)},
      {"zeros", Bytes(kExpandLimit, 0)},
      {"few symbols", Random(20000, 7, 4)},
      {"the last, short block of a file", Text(1234)},
  };
  ZstdCompressor compressor(kZstdDefaultLevel);
  BlockBuffers buffers;  // one expander for every block, as in a job
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes packed = Compress(compressor, c.plain);
    // ASSERT stops the case here, so an empty, plain-kept result is never handed to the expander.
    ASSERT_FALSE(packed.empty());
    EXPECT_LT(packed.size(), c.plain.size());
    const Expanded e = Expand(buffers, packed);
    EXPECT_EQ(e.result, kExpandDone);
    EXPECT_EQ(e.bytes, c.plain);
  }
}

// Covers an incompressible full block, a single byte and an empty block. None can shrink, since a
// frame's magic number alone is four bytes. Fresh buffers are used for each.
TEST(ZstdBlock, ABlockThatDoesNotShrinkIsLeftPlain) {
  ZstdCompressor compressor(kZstdDefaultLevel);
  for (const Bytes& plain : {Random(kExpandLimit, 3, 256), Bytes{0x41}, Bytes{}}) {
    BlockBuffers buffers;
    if (!plain.empty()) std::memcpy(buffers.source(), plain.data(), plain.size());
    compressor.Compress(plain.size(), buffers.pair());
    EXPECT_EQ(buffers.pair().TargetLength, kCompressCutLength) << plain.size();
  }
}

// Level 19 must pack the same text smaller than level 1, and both frames must expand correctly.
TEST(ZstdBlock, TheLevelIsTheChoiceAndAHigherOneSavesMore) {
  const Bytes plain = Text(kExpandLimit);
  ZstdCompressor compressor(1);
  EXPECT_EQ(compressor.level(), 1);
  const Bytes fast = Compress(compressor, plain);
  compressor.set_level(19);
  EXPECT_EQ(compressor.level(), 19);
  const Bytes small = Compress(compressor, plain);
  EXPECT_LT(small.size(), fast.size());
  BlockBuffers buffers;
  EXPECT_EQ(Expand(buffers, fast).bytes, plain);
  EXPECT_EQ(Expand(buffers, small).bytes, plain);
  // A level outside the choices is the default one.
  EXPECT_EQ(ZstdCompressor(0).level(), kZstdDefaultLevel);
  EXPECT_EQ(ZstdCompressor(22).level(), kZstdDefaultLevel);
  compressor.set_level(-5);
  EXPECT_EQ(compressor.level(), kZstdDefaultLevel);
}

// Every malformed input must be refused and leave an empty target. The same buffers must then
// still expand a good frame, so a failure carries nothing into the next block.
TEST(ZstdBlock, BadFramesAreRefusedWithinOneBlock) {
  ZstdCompressor compressor(kZstdDefaultLevel);
  const Bytes text = Text(20000);
  const Bytes good = Compress(compressor, text);
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    int result;
  };
  const Case cases[] = {
      {"no bytes", [] { return Bytes{}; }, kExpandEmpty},
      {"a frame whose magic number is damaged",
       [&] {
         Bytes b = good;
         // Flips one bit of the second magic byte.
         b[1] ^= 0x10;
         return b;
       },
       kExpandBadCode},
      {"a block of the reserved type",
       [&] {
         Bytes b = good;
         // The byte after the frame header is the low byte of the first block header, whose bits
         // 1-2 hold the block type. Setting both gives type 3, the reserved one.
         b[FrameHeaderSize(b)] |= 0x06;
         return b;
       },
       kExpandBadCode},
      {"a block that claims more bytes than the frame has",
       [&] {
         Bytes b = good;
         // The third block-header byte holds the top bits of the 21-bit block size. 0xFF there
         // claims at least 0xFF << 13 bytes, far beyond this frame.
         b[FrameHeaderSize(b) + 2] = 0xFF;
         return b;
       },
       kExpandBadCode},
      {"a frame cut short", [&] { return Bytes(good.begin(), good.end() - 3); }, kExpandBadCode},
      {"no frame at all", [] { return Random(500, 11, 256); }, kExpandBadCode},
      {"a frame that claims more than a block",
       [] { return LibraryFrame(Bytes(kExpandLimit + 1, 0), true); }, kExpandBadCode},
      {"a frame that claims far more than a block",
       [] { return LibraryFrame(Bytes(1 << 20, 'x'), true); }, kExpandBadCode},
      {"a frame that does not state its size", [&] { return LibraryFrame(text, false); },
       kExpandBadCode},
      {"two frames",
       [&] {
         Bytes b = good;
         // Two good frames back to back are refused: a stored block must be exactly one frame.
         b.insert(b.end(), good.begin(), good.end());
         return b;
       },
       kExpandBadCode},
      {"a frame followed by a byte",
       [&] {
         Bytes b = good;
         // A single trailing byte after a complete frame is also refused.
         b.push_back(0);
         return b;
       },
       kExpandBadCode},
      {"a frame whose stated size is not what it holds",
       [&] {
         // The content size is the frame header's last field; for sizes from 256 to 65791
         // it takes 2 bytes and holds the size less 256. Made one more than the frame holds.
         Bytes b = LibraryFrame(Text(1000), true);
         EXPECT_EQ(b[4] >> 6, 1);  // a 2-byte size
         const std::size_t header = FrameHeaderSize(b);
         // 744 is stored as low byte 0xE8 and high byte 2.
         EXPECT_EQ(b[header - 2] | b[header - 1] << 8, 1000 - 256);
         // 745 cast to a byte is 233 (0xE9). Only the low byte changes, with no carry, so the
         // header now claims 2 * 256 + 233 + 256 = 1001 bytes.
         b[header - 2] = static_cast<std::uint8_t>(1001 - 256);
         return b;
       },
       kExpandBadCode},
  };
  // One BlockBuffers serves every case, which is what the after-check below relies on.
  BlockBuffers buffers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Expanded e = Expand(buffers, c.make());
    EXPECT_EQ(e.result, c.result);
    EXPECT_EQ(e.bytes.size(), 0u);
    // The expander stays good for the next block.
    const Expanded after = Expand(buffers, good);
    EXPECT_EQ(after.result, kExpandDone);
    EXPECT_EQ(after.bytes, text);
  }
}

// The method number stored with a record chooses the expander. Method 0 copies plain text,
// kMethodLzw and also 2 and 3 expand LZW, and kMethodZstd expands Zstandard. Mismatched pairs give
// kExpandBadCode, and numbers such as 5, -1 and 127 give kExpandUnknownMethod.
TEST(BlockCodec, ExpandsByTheRecordsMethod) {
  const Bytes text = Text(5000);
  BlockBuffers lzw_buffers;
  std::memcpy(lzw_buffers.source(), text.data(), text.size());
  CompressBlock(text.size(), lzw_buffers.pair());
  const Bytes lzw(lzw_buffers.target(), lzw_buffers.target() + lzw_buffers.pair().TargetLength);
  BlockCompressor zstd_compressor({kMethodZstd, 5});
  EXPECT_EQ(zstd_compressor.method(), kMethodZstd);
  BlockBuffers zstd_buffers;
  std::memcpy(zstd_buffers.source(), text.data(), text.size());
  zstd_compressor.Compress(text.size(), zstd_buffers.pair());
  const Bytes zstd(zstd_buffers.target(), zstd_buffers.target() + zstd_buffers.pair().TargetLength);
  ASSERT_LT(zstd.size(), text.size());
  // If both methods produced the same bytes, the mismatched cases would prove nothing.
  ASSERT_NE(zstd, lzw);

  struct Case {
    int method;
    const Bytes* data;
    int result;
  };
  const Case cases[] = {
      {kMethodPlain, &text, kExpandDone},
      {kMethodLzw, &lzw, kExpandDone},
      {2, &lzw, kExpandDone},
      {3, &lzw, kExpandDone},
      {kMethodZstd, &zstd, kExpandDone},
      {kMethodLzw, &zstd, kExpandBadCode},
      {kMethodZstd, &lzw, kExpandBadCode},
      {5, &zstd, kExpandUnknownMethod},
      {-1, &zstd, kExpandUnknownMethod},
      {127, &text, kExpandUnknownMethod},
  };
  BlockBuffers buffers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const int result = ExpandStored(c.method, c.data->data(), c.data->size(), buffers);
    EXPECT_EQ(result, c.result);
    // KnownMethod must agree with the expander on which numbers are methods.
    EXPECT_EQ(KnownMethod(c.method), result != kExpandUnknownMethod);
    if (result == kExpandDone) {
      EXPECT_EQ(Bytes(buffers.target(), buffers.target() + buffers.pair().TargetLength), text);
    }
  }
  EXPECT_STREQ(MethodName(0), "plain");
  EXPECT_STREQ(MethodName(1), "lzw");
  EXPECT_STREQ(MethodName(3), "lzw");
  EXPECT_STREQ(MethodName(4), "zstd");
  EXPECT_EQ(MethodName(5), nullptr);
  EXPECT_EQ(MethodName(-1), nullptr);
}

// A default choice compresses with LZW, and a plain choice also yields LZW. So plain is not a
// method the compressor uses.
TEST(BlockCodec, TheCompressorFollowsTheChoice) {
  EXPECT_EQ(BlockCompressor(CompressionChoice{}).method(), kMethodLzw);
  EXPECT_EQ(BlockCompressor({kMethodZstd, 0}).method(), kMethodZstd);
  EXPECT_EQ(BlockCompressor({kMethodPlain, 0}).method(), kMethodLzw);
  // Two blocks at once give what one at a time gives, for each method.
  const Bytes a = Text(30000), b = Random(9000, 5, 8);
  for (const CompressionChoice choice : {CompressionChoice{}, CompressionChoice{kMethodZstd, 3}}) {
    BlockCompressor compressor(choice);
    BlockBuffers one_a, one_b, two_a, two_b;
    // Both buffers of a pair get identical input, so their outputs can be compared byte for byte.
    for (BlockBuffers* x : {&one_a, &two_a}) std::memcpy(x->source(), a.data(), a.size());
    for (BlockBuffers* x : {&one_b, &two_b}) std::memcpy(x->source(), b.data(), b.size());
    compressor.Compress(a.size(), one_a.pair());
    compressor.Compress(b.size(), one_b.pair());
    compressor.CompressTwo(a.size(), two_a.pair(), b.size(), two_b.pair());
    // Lengths are asserted first so the memcmp below reads only within both targets.
    ASSERT_EQ(one_a.pair().TargetLength, two_a.pair().TargetLength);
    ASSERT_EQ(one_b.pair().TargetLength, two_b.pair().TargetLength);
    EXPECT_EQ(std::memcmp(one_a.target(), two_a.target(), one_a.pair().TargetLength), 0);
    EXPECT_EQ(std::memcmp(one_b.target(), two_b.target(), one_b.pair().TargetLength), 0);
  }
}

}  // namespace
}  // namespace qv
