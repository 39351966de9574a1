/*
 * Checks the block compressor and expander against fixed byte images, round trips and hand-built
 * code streams. Compress and Expand copy bytes into a BlockBuffers source, run one call, and cut
 * the target to the pair's TargetLength. StreamBuilder packs codes with the same width rule as the
 * expander, so tests can feed it streams the compressor would never write. In these streams 256 is
 * the clear code and 257 the end code. Each stream ends with padding to a whole byte and one extra
 * zero byte.
 */
#include "compress/block_compression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the block into the source buffer, compresses it, checks that the whole input was
// consumed, and returns the target up to TargetLength. The memcpy is skipped for empty input,
// because data() of an empty vector may be null.
Bytes Compress(const Bytes& plain) {
  BlockBuffers buffers;
  if (!plain.empty()) std::memcpy(buffers.source(), plain.data(), plain.size());
  CompressBlock(plain.size(), buffers.pair());
  EXPECT_EQ(buffers.pair().SourcePos, plain.size());
  return Bytes(buffers.target(), buffers.target() + buffers.pair().TargetLength);
}

struct Expanded {
  int result;
  Bytes bytes;
};

// Copies at most kCompressSourceSize bytes so a long stream cannot overrun the buffer. It still
// passes the full length, so ExpandBlock does its own clamping (see the last test). It returns the
// status together with whatever output was produced, even when expansion fails.
Expanded Expand(const Bytes& packed) {
  BlockBuffers buffers;
  if (!packed.empty()) {
    std::memcpy(buffers.source(), packed.data(), std::min(packed.size(), kCompressSourceSize));
  }
  const int result = ExpandBlock(packed.size(), buffers.pair());
  return {result, Bytes(buffers.target(), buffers.target() + buffers.pair().TargetLength)};
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The fixed seed makes every run give the same bytes. Values fall in 0..alphabet-1, so a small
// alphabet gives repetitive data that fills the table at a different point from plain random
// bytes.
Bytes Random(std::size_t n, unsigned seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng() % alphabet);
  return out;
}

// Packs codes LSB first, one bit at a time, keeping the expander's width rule: the width
// grows when the entry count reaches 512, 1024 and 2048, and the first code after a clear
// code adds no entry.
class StreamBuilder {
 public:
  // Writes the clear code at the current width, then resets to entry 258 at 9 bits. The first code
  // after a clear adds no entry.
  StreamBuilder& Clear() {
    Put(256);
    next_ = 258;
    width_ = 9;
    first_ = true;
    return *this;
  }
  // After Clear, 'A' adds nothing and 'B' raises next_ to 259. The width becomes 10 when next_
  // reaches 512. Once next_ is 4096, no further entries are counted and the width stays at 12.
  StreamBuilder& Code(std::uint32_t code) {
    Put(code);
    if (first_) {
      first_ = false;
    } else if (next_ < 4096) {
      ++next_;
      if (next_ == (1u << width_) && width_ < 12) ++width_;
    }
    return *this;
  }
  // Writes the end code, pads the last partial byte with zero bits, and then appends one whole
  // zero byte. That byte is the trailing 0 several tests check.
  StreamBuilder& End() {
    Put(257);
    while (bits_ % 8) Bit(0);
    for (int i = 0; i < 8; ++i) Bit(0);
    return *this;
  }
  std::uint32_t next() const { return next_; }
  const Bytes& bytes() const { return bytes_; }

 private:
  void Put(std::uint32_t code) {
    for (int i = 0; i < width_; ++i) Bit((code >> i) & 1);
  }
  // Bits fill each byte from its low end. A new zero byte is started whenever the bit count is a
  // multiple of 8.
  void Bit(unsigned b) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<std::uint8_t>(b << (bits_ % 8));
    ++bits_;
  }
  Bytes bytes_;
  std::size_t bits_ = 0;
  std::uint32_t next_ = 258;
  int width_ = 9;
  bool first_ = true;
};

// The same twelve-byte image is checked in both directions: it is what the text compresses to, and
// it expands back to the text with kExpandDone.
TEST(BlockCompressionTest, ShortRepeatedTextGivesTheKnownBytes) {
  const Bytes expected = {0x00, 0x83, 0x08, 0x19, 0x22, 0x90, 0xE0, 0xC0, 0x82, 0x01, 0x01, 0x00};
  EXPECT_EQ(Compress(Text("ABCABCABCABC")), expected);
  const Expanded back = Expand(expected);
  EXPECT_EQ(back.result, kExpandDone);
  EXPECT_EQ(back.bytes, Text("ABCABCABCABC"));
}

// Block-sized runs of one value shrink to 292 bytes. The first byte holds the low 8 bits of clear
// code 256, and the last byte is the extra zero byte.
TEST(BlockCompressionTest, FullBlockOfEqualBytesGives292Bytes) {
  const Bytes plain(32768, 0x55);
  const Bytes packed = Compress(plain);
  ASSERT_EQ(packed.size(), 292u);
  EXPECT_EQ(packed[0], 0x00);      // clear code, low 8 bits
  EXPECT_EQ(packed.back(), 0x00);  // the extra 0 byte
  const Expanded back = Expand(packed);
  EXPECT_EQ(back.result, kExpandDone);
  EXPECT_EQ(back.bytes, plain);
}

TEST(BlockCompressionTest, EmptyBlockIsClearAndEndCodes) {
  // 256 and 257 in 9 bits each, padded, then the 0 byte.
  const Bytes expected = {0x00, 0x03, 0x02, 0x00};
  // Two 9-bit codes take 18 bits, which round up to 3 bytes; the extra zero byte makes 4.
  EXPECT_EQ(Compress({}), expected);
  const Expanded back = Expand(expected);
  EXPECT_EQ(back.result, kExpandDone);
  EXPECT_TRUE(back.bytes.empty());
}

// Every input must compress below kCompressCutLength and expand with kExpandDone. An input longer
// than kExpandLimit comes back as only its first kExpandLimit bytes, since the expander drops
// output past the block.
TEST(BlockCompressionTest, RoundTrips) {
  std::string prose;
  while (prose.size() < 20000) {
    prose += "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs. ";
    prose += std::to_string(prose.size()) + "\n";
  }
  Bytes all_values(256);
  for (int i = 0; i < 256; ++i) all_values[i] = static_cast<std::uint8_t>(i);
  Bytes full_text = Text(prose + prose);
  full_text.resize(32768);
  const struct {
    const char* name;
    Bytes plain;
  } cases[] = {
      {"one byte", {0x41}},
      {"two equal bytes", {0, 0}},
      {"all 256 values", all_values},
      {"text", Text(prose)},
      {"exactly one block of text", full_text},
      {"random, fills the table twice", Random(8000, 1)},
      {"small alphabet, fills the table", Random(32768, 2, 4)},
      {"largest source", Random(kCompressSourceSize, 3, 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = Compress(c.plain);
    ASSERT_LT(packed.size(), kCompressCutLength);
    const Expanded back = Expand(packed);
    EXPECT_EQ(back.result, kExpandDone);
    if (c.plain.size() <= kExpandLimit) {
      EXPECT_EQ(back.bytes, c.plain);
    } else {
      EXPECT_EQ(back.bytes, Bytes(c.plain.begin(), c.plain.begin() + kExpandLimit));
    }
  }
}

TEST(BlockCompressionTest, TableFillWritesClearCodeAtWidth12) {
  // Decode the code widths of the compressor's output independently: after the 3,838th
  // entry the next code goes out at 12 bits, followed by a clear code at 12 bits.
  const Bytes packed = Compress(Random(8000, 4));
  std::size_t bit = 0;
  auto read = [&](int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i, ++bit) v |= ((packed[bit / 8] >> (bit % 8)) & 1u) << i;
    return v;
  };
  // The read lambda takes codes LSB first at the given width. The loop follows StreamBuilder's
  // width rule, so each clear code must arrive at 12 bits with next at 4096.
  ASSERT_EQ(read(9), 256u);
  int codes = 0;
  int clears = 0;
  std::uint32_t next = 258;
  int width = 9;
  bool first = true;
  for (;;) {
    const std::uint32_t code = read(width);
    ++codes;
    if (code == 257) break;
    if (code == 256) {
      EXPECT_EQ(width, 12);
      EXPECT_EQ(next, 4096u);
      ++clears;
      next = 258, width = 9, first = true;
      continue;
    }
    if (!first && next < 4096 && ++next == (1u << width) && width < 12) ++width;
    first = false;
  }
  EXPECT_EQ(clears, 2);
  // Bits read, rounded up to whole bytes, plus the one extra zero byte must equal the stream
  // length.
  EXPECT_EQ((bit + 7) / 8 + 1, packed.size());
}

// Random bytes grow under compression. The output is cut at kCompressCutLength, which is larger
// than the 32,768-byte block.
TEST(BlockCompressionTest, RandomFullBlockOverflowsAndIsCut) {
  const Bytes packed = Compress(Random(32768, 5));
  EXPECT_EQ(packed.size(), kCompressCutLength);
  EXPECT_GT(packed.size(), 32768u);
}

// Compressing two blocks in one call must give each block exactly the stream it gets alone. The
// cases cover a cut stream, an empty block, and tables filling at different bytes.
TEST(BlockCompressionTest, TwoBlocksAtOnceGiveTheStreamsOfOneAtATime) {
  std::string prose;
  while (prose.size() < 40000)
    prose += "pack my box with " + std::to_string(prose.size()) + " jugs; ";
  const Bytes text = Text(prose.substr(0, 32768));
  const Bytes short_text = Text(prose.substr(1000, 5000));
  const struct {
    const char* name;
    Bytes a;
    Bytes b;
  } cases[] = {
      {"text and random (cut)", text, Random(32768, 6)},
      {"empty and text", {}, text},
      {"one byte and equal bytes", {0x41}, Bytes(32768, 0x55)},
      {"small alphabet (tables fill at different bytes) and shorter text", Random(32768, 7, 4),
       short_text},
      {"largest sources", Random(kCompressSourceSize, 8, 16), Random(kCompressSourceSize, 9, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlockBuffers a;
    BlockBuffers b;
    if (!c.a.empty()) std::memcpy(a.source(), c.a.data(), c.a.size());
    if (!c.b.empty()) std::memcpy(b.source(), c.b.data(), c.b.size());
    CompressTwoBlocks(c.a.size(), a.pair(), c.b.size(), b.pair());
    EXPECT_EQ(a.pair().SourcePos, c.a.size());
    EXPECT_EQ(b.pair().SourcePos, c.b.size());
    EXPECT_EQ(Bytes(a.target(), a.target() + a.pair().TargetLength), Compress(c.a));
    EXPECT_EQ(Bytes(b.target(), b.target() + b.pair().TargetLength), Compress(c.b));
  }
}

TEST(BlockCompressionTest, KnownStreamsOfTheExpander) {
  const Bytes abc = {0x00, 0x83, 0x08, 0x19, 0x22, 0x90, 0xE0, 0xC0, 0x82, 0x01, 0x01, 0x00};
  const Bytes cut_abc(abc.begin(), abc.begin() + 6);
  // Code 258 names the entry being made at that moment. 'x' gives "x", 258 gives "xx" (x plus its
  // own first byte), and 259 gives "xxx", for six bytes in all.
  const Bytes x300 = StreamBuilder().Clear().Code('x').Code(258).Code(259).End().bytes();
  const struct {
    const char* name;
    Bytes stream;
    int result;
    Bytes output;
  } cases[] = {
      {"empty input", {}, kExpandEmpty, {}},
      {"cut before its end code", cut_abc, kExpandBadCode, Text("ABCAB")},
      {"only a clear code", StreamBuilder().Clear().bytes(), kExpandBadCode, {}},
      {"code two above the next entry",
       StreamBuilder().Clear().Code('A').Code('B').Code(261).End().bytes(), kExpandBadCode,
       Text("AB")},
      {"code one above the next entry",
       StreamBuilder().Clear().Code('A').Code('B').Code(260).End().bytes(), kExpandBadCode,
       Text("AB")},
      {"entry code right after a clear code",
       StreamBuilder().Clear().Code(300).End().bytes(),
       kExpandBadCode,
       {}},
      {"end code right after a clear code", StreamBuilder().Clear().End().bytes(), kExpandDone, {}},
      {"no clear code at the start", StreamBuilder().Code('A').Code('A').End().bytes(), kExpandDone,
       Text("AA")},
      {"two clear codes in a row", StreamBuilder().Clear().Clear().Code('A').End().bytes(),
       kExpandDone, Text("A")},
      {"codes of the entry being made", x300, kExpandDone, Text("xxxxxx")},
      {"zeros only", Bytes(100, 0), kExpandBadCode, Bytes(88, 0)},
  };
  // A failing stream still yields the output decoded before the bad code. For example, the abc
  // image cut to 6 bytes gives "ABCAB".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Expanded got = Expand(c.stream);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.bytes, c.output);
  }
}

TEST(BlockCompressionTest, OutputPastTheBlockIsDropped) {
  // Strings of 1, 2, 3, ... 300 bytes: 45,150 bytes, of which the first 32,768 are kept.
  StreamBuilder s;
  s.Clear().Code('x');
  // After 'x', codes 258 through 556 each spell one byte more than the code before, giving lengths
  // 1 to 300.
  for (std::uint32_t code = 258; code < 258 + 299; ++code) s.Code(code);
  s.End();
  const Expanded got = Expand(s.bytes());
  EXPECT_EQ(got.result, kExpandDone);
  // The expander still reports kExpandDone, keeping exactly kExpandLimit bytes and discarding the
  // rest.
  EXPECT_EQ(got.bytes, Bytes(kExpandLimit, 'x'));
}

TEST(BlockCompressionTest, FullTableWithoutClearCodeStaysInBounds) {
  // A hostile stream fills the table and keeps sending codes at 12 bits: no entry is made
  // past 4095 and the latest entries stay usable.
  StreamBuilder s;
  s.Clear().Code('a');
  // The first 'a' adds no entry. Each later code adds one until next_ reaches 4096, which takes
  // 3,838 codes; the remaining 1,162 add none.
  for (int i = 0; i < 5000; ++i) s.Code('a' + i % 3);
  EXPECT_EQ(s.next(), 4096u);
  s.Code(4095).Code(258).End();
  const Expanded got = Expand(s.bytes());
  EXPECT_EQ(got.result, kExpandDone);
  // 5,001 single bytes, then entries 4095 and 258 of two bytes each.
  ASSERT_EQ(got.bytes.size(), 5005u);
  // Entry k is the two bytes output from position k - 258: entry 4095 is "ca", 258 "aa".
  EXPECT_EQ(Bytes(got.bytes.end() - 4, got.bytes.end()), Text("caaa"));
}

// A length of 70000 is beyond the source buffer. The expander fails on the all-zero source with
// kExpandBadCode, and the compressor stops at kCompressSourceSize, as SourcePos shows.
TEST(BlockCompressionTest, LengthBeyondTheSourceBufferIsClamped) {
  BlockBuffers buffers;
  std::memset(buffers.source(), 0, kCompressSourceSize);
  EXPECT_EQ(ExpandBlock(70000, buffers.pair()), kExpandBadCode);
  CompressBlock(70000, buffers.pair());
  EXPECT_EQ(buffers.pair().SourcePos, kCompressSourceSize);
}

}  // namespace
}  // namespace qv
