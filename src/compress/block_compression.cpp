#include "compress/block_compression.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qv {
namespace {

constexpr std::uint32_t kClearCode = 256;
constexpr std::uint32_t kEndCode = 257;
constexpr std::uint32_t kFirstEntry = 258;
constexpr std::uint32_t kTableSize = 4096;  // codes 0-4095
constexpr std::uint32_t kMinLimit = 512;    // 2^9: first code that needs 10 bits
constexpr std::uint32_t kMaxLimit = 4096;   // 2^12

inline std::uint32_t Load32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

inline void Store32(std::uint8_t* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 4);
  } else {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
  }
}

// Packs codes LSB first into the target. Whole bytes go to the target as soon as they are
// complete; the partial byte stays in `acc_`. While there is room for a 4-byte store the
// whole accumulator is stored (the bytes past the complete ones are rewritten later);
// near the end bytes are stored one by one and those that would make the length reach
// the target size are dropped.
class CodeWriter {
 public:
  explicit CodeWriter(std::uint8_t* out) : out_(out) {}

  void Put(std::uint32_t code, int width) {
    acc_ |= code << bits_;
    bits_ += width;
    if (pos_ + 4 <= kCompressTargetSize) [[likely]] {
      Store32(out_ + pos_, acc_);
    } else {
      StoreTail();
    }
    const int bytes = bits_ >> 3;
    pos_ += static_cast<std::size_t>(bytes);
    acc_ >>= bytes * 8;
    bits_ &= 7;
  }

  // Pads the last byte with 0 bits and appends one 0 byte.
  void Finish() {
    if (bits_ > 0) Put(0, 8 - bits_);
    Put(0, 8);
  }

  std::size_t length() const { return std::min(pos_, kCompressCutLength); }

 private:
  void StoreTail() {
    const int bytes = bits_ >> 3;
    for (int i = 0; i < bytes; ++i) {
      const std::size_t at = pos_ + static_cast<std::size_t>(i);
      if (at < kCompressCutLength) out_[at] = static_cast<std::uint8_t>(acc_ >> (8 * i));
    }
  }

  std::uint8_t* out_;
  std::size_t pos_ = 0;    // bytes completed, including dropped ones
  std::uint32_t acc_ = 0;  // pending bits, never more than 7 + 12
  int bits_ = 0;
};

// The compressor's string table: open addressing over (prefix code, byte) keys. A slot
// holds key << 12 | code; 0 is empty (entry codes are never 0). At most 3,838 entries
// live at once in 32,768 slots: probes rarely go past the first slot, and a mispredicted
// probe costs more than the larger table.
constexpr std::uint32_t kSlotBits = 15;
constexpr std::uint32_t kSlotCount = 1u << kSlotBits;
constexpr std::uint32_t kSlotMask = kSlotCount - 1;

// The slot of (code, byte) is code xor a scattered value of the byte: the multiply does not
// depend on the previous lookup, so only the xor lies on the chain from one byte to the
// next.
inline std::uint32_t ByteScatter(std::uint32_t c) { return (c * 0x9E3779B1u) >> (32 - kSlotBits); }

}  // namespace

void CompressBlock(std::size_t length, BufferPair& buffers) {
  length = std::min(length, kCompressSourceSize);
  const std::uint8_t* in = buffers.Source;
  CodeWriter writer(buffers.Target);
  std::uint32_t slots[kSlotCount];

  std::uint32_t next = kFirstEntry;
  std::uint32_t limit = kMinLimit;
  int width = 9;
  auto start_table = [&] {
    std::memset(slots, 0, sizeof slots);  // 128 KB: faster than emptying slot by slot
    next = kFirstEntry;
    limit = kMinLimit;
    width = 9;
  };
  start_table();
  writer.Put(kClearCode, 9);

  if (length > 0) {
    std::uint32_t code = in[0];
    for (const std::uint8_t *p = in + 1, *end = in + length; p != end; ++p) {
      const std::uint32_t c = *p;
      const std::uint32_t expected = (code << 8 | c) << 12;
      std::uint32_t h = code ^ ByteScatter(c);
      std::uint32_t v = slots[h];
      // v - expected is the entry code (258-4095) exactly when the slot holds this key.
      while (v - expected - kFirstEntry >= kTableSize - kFirstEntry) {
        if (v == 0) break;
        h = (h + 1) & kSlotMask;
        v = slots[h];
      }
      if (v != 0) {
        code = v - expected;
        continue;
      }
      writer.Put(code, width);
      code = c;
      const std::uint32_t k = next;
      if (k != limit) [[likely]] {
        slots[h] = expected | k;
        next = k + 1;
      } else if (width < 12) {
        slots[h] = expected | k;
        next = k + 1;
        ++width;
        limit <<= 1;
      } else {
        // k is 4096: the table is full.
        writer.Put(kClearCode, 12);
        start_table();
      }
    }
    writer.Put(code, width);
  }
  writer.Put(kEndCode, width);
  writer.Finish();

  buffers.SourcePos = static_cast<std::uint16_t>(length);
  buffers.TargetLength = static_cast<std::uint16_t>(writer.length());
}

namespace {

// Single-byte strings for codes 0-255, padded so that an 8-byte load from any of them
// stays inside the array.
struct ByteStrings {
  std::uint8_t bytes[256 + 8];
  constexpr ByteStrings() : bytes() {
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  }
};
constexpr ByteStrings kByteStrings;

// Copies a string that ends at or before `dst` (so source and destination do not overlap
// within `len`) 8 bytes at a time; up to 7 bytes past dst + len are overwritten with
// garbage that later output replaces.
inline void CopyAhead(std::uint8_t* dst, const std::uint8_t* src, std::size_t len) {
  for (std::size_t i = 0; i < len; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, src + i, 8);
    std::memcpy(dst + i, &v, 8);
  }
}

}  // namespace

int ExpandBlock(std::size_t length, BufferPair& buffers) {
  buffers.SourcePos = 0;
  buffers.TargetLength = 0;
  if (length == 0) return kExpandEmpty;
  const std::size_t n = std::min(length, kCompressSourceSize);
  const std::uint8_t* in = buffers.Source;
  std::uint8_t* const out = buffers.Target;

  // Entry k's string lies in the output already: it is the string of the code read before
  // the one that made the entry, followed by the first byte of the next output. So an
  // entry is a place and a length, and expanding a code is one forward copy.
  const std::uint8_t* where[kTableSize];
  std::uint16_t size[kTableSize];
  for (std::uint32_t i = 0; i < 256; ++i) {
    where[i] = kByteStrings.bytes + i;
    size[i] = 1;
  }

  std::size_t bitpos = 0;
  std::size_t produced = 0;  // bytes kept in the target, at most kExpandLimit
  std::uint32_t next = kFirstEntry;
  std::uint32_t limit = kMinLimit;  // 2^width
  int width = 9;
  std::size_t old_start = 0;  // output position and length of the previous code's string
  std::size_t old_size = 0;
  bool have_old = false;  // false at the start and after a clear code
  int result = kExpandBadCode;

  for (;;) {
    // Read one code of the current width.
    const std::size_t byte = bitpos >> 3;
    std::uint32_t word;
    if (byte + 4 <= n) [[likely]] {
      word = Load32(in + byte);
    } else {
      if (bitpos + static_cast<std::size_t>(width) > n * 8) break;  // stream cut short
      word = 0;
      for (std::size_t i = 0; byte + i < n; ++i) word |= std::uint32_t{in[byte + i]} << (8 * i);
    }
    const std::uint32_t code = (word >> (bitpos & 7)) & (limit - 1);
    bitpos += static_cast<std::size_t>(width);

    if (code - kClearCode <= 1) [[unlikely]] {
      if (code == kEndCode) {
        result = kExpandDone;
        break;
      }
      next = kFirstEntry;
      limit = kMinLimit;
      width = 9;
      have_old = false;
      continue;
    }

    const std::size_t start = produced;
    std::size_t len;
    if (!have_old) [[unlikely]] {
      // The first code after a clear code stands for itself and makes no entry.
      if (code > 255) break;
      if (produced < kExpandLimit) out[produced++] = static_cast<std::uint8_t>(code);
      old_start = start;
      old_size = 1;
      have_old = true;
      continue;
    }
    if (code < next) {
      len = size[code];
      if (produced + len <= kExpandLimit) [[likely]] {
        CopyAhead(out + produced, where[code], len);
        produced += len;
      } else {
        const std::size_t keep = kExpandLimit - produced;
        std::memmove(out + produced, where[code], keep);
        produced = kExpandLimit;
      }
    } else if (code == next) {
      // The entry being made: the previous string followed by its own first byte. The
      // copy overlaps its source by one byte, so it goes byte by byte.
      len = old_size + 1;
      const std::size_t keep = std::min(len, kExpandLimit - produced);
      for (std::size_t i = 0; i < keep; ++i) out[produced + i] = out[old_start + i];
      produced += keep;
    } else {
      break;
    }

    if (next < kTableSize) {
      where[next] = out + old_start;
      size[next] = static_cast<std::uint16_t>(old_size + 1);
      ++next;
      if (next == limit && limit < kMaxLimit) {
        limit <<= 1;
        ++width;
      }
    }
    old_start = start;
    old_size = len;
  }

  buffers.SourcePos = static_cast<std::uint16_t>(std::min(n, (bitpos + 7) >> 3));
  buffers.TargetLength = static_cast<std::uint16_t>(produced);
  return result;
}

BlockBuffers::BlockBuffers()
    : source_(std::make_unique<std::uint8_t[]>(kCompressSourceSize)),
      target_(std::make_unique<std::uint8_t[]>(kCompressTargetSize)) {
  pair_.Source = source_.get();
  pair_.Target = target_.get();
}

}  // namespace qv
