#include "compress/block_compression.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "compress/zstd_block.h"

namespace qv {
namespace {

constexpr std::uint32_t kClearCode = 256;
constexpr std::uint32_t kEndCode = 257;
constexpr std::uint32_t kFirstEntry = 258;
constexpr std::uint32_t kTableSize = 4096;  // codes 0-4095
constexpr std::uint32_t kMinLimit = 512;    // 2^9: first code that needs 10 bits
constexpr std::uint32_t kMaxLimit = 4096;   // 2^12

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline void Store64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// ---- Compressor ----------------------------------------------------------------------
//
// The string table is open addressing over keys (prefix code << 8 | byte). A slot holds an
// entry code, or kEmpty; the key of each entry is kept by entry code (`keys`), and its
// prefix code is the code that was written when the entry was made. The first slot of a
// key is its prefix code plus a scattered row of its byte: the row does not depend on the
// previous lookup, so between one lookup and the next there is no arithmetic but the
// load's own address. The next string is taken from the slot at once; the key of what the
// slot holds is checked beside it, and a slot taken by another key (rare: at most 3,838
// entries live at once in 36,864 slots) goes back to probing.
constexpr std::uint32_t kRowBits = 15;
constexpr std::uint32_t kSlotCount = (1u << kRowBits) + kTableSize;
// An empty slot: above every entry code, and the same in both its bytes, so that a table
// is emptied by memset. keys[kEmpty] is set to the key being looked up, so that an empty
// slot reads as that key's and the check is one comparison.
constexpr std::uint32_t kEmptyByte = 0x10;
constexpr std::uint32_t kEmpty = kEmptyByte << 8 | kEmptyByte;
static_assert(kEmpty > kTableSize);

struct ByteRows {
  std::uint16_t row[256];
  constexpr ByteRows() : row() {
    for (std::uint32_t c = 0; c < 256; ++c) {
      row[c] = static_cast<std::uint16_t>((c * 0x9E3779B1u) >> (32 - kRowBits));
    }
  }
};
constexpr ByteRows kByteRows;

// After a lookup `found` is the key's entry code, or kEmpty when the key is missing.
// Without a branch (none could be predicted; compilers make the plain form a branch as
// they see fit): when missing, `code` becomes `c`, `value` becomes `next` and `next` grows
// by one; when found, `code` and `value` become `found`.
inline void Settle(std::uint32_t found, std::uint32_t c, std::uint32_t& code, std::uint32_t& value,
                   std::uint32_t& next) {
  code = found;
  value = found;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The carry is set when found is below kEmpty, that is, found.
  asm("cmpl %[empty], %[found]\n\t"
      "cmovael %[c], %[code]\n\t"
      "cmovael %[next], %[value]\n\t"
      "sbbl $-1, %[next]"
      : [code] "+&r"(code), [value] "+&r"(value), [next] "+&r"(next)
      : [found] "r"(found), [c] "r"(c), [empty] "i"(kEmpty)
      : "cc");
#else
  const std::uint32_t missing = -static_cast<std::uint32_t>(found == kEmpty);  // all ones or 0
  code = (c & missing) | (found & ~missing);
  value = (next & missing) | (found & ~missing);
  next -= missing;
#endif
}

// `if_missing` when `found` is kEmpty, else `if_found`, without a branch.
inline std::uint32_t Pick(std::uint32_t found, std::uint32_t if_found, std::uint32_t if_missing) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  asm("cmpl %[empty], %[found]\n\t"
      "cmovael %[if_missing], %[result]"
      : [result] "+r"(if_found)
      : [found] "r"(found), [if_missing] "r"(if_missing), [empty] "i"(kEmpty)
      : "cc");
  return if_found;
#else
  return found == kEmpty ? if_missing : if_found;
#endif
}

// The width a code is written with while `next` is the next entry to make: 9 bits up to
// entry 512 (the code that makes entry 512 still goes out at 9 bits), 10 up to 1024, 11 up
// to 2048, 12 up to 4096.
inline unsigned WidthAt(std::uint32_t next) {
  return next <= 512 ? 9 : next <= 1024 ? 10 : next <= 2048 ? 11 : 12;
}

// Packs codes LSB first into the target. `pos` counts every completed byte, also those
// dropped: a byte that would make the length reach the target size is dropped.
class CodeWriter {
 public:
  explicit CodeWriter(std::uint8_t* out) : out_(out) {}

  void Put(std::uint32_t code, unsigned width) {
    acc_ |= std::uint64_t{code} << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      if (pos_ < kCompressCutLength) out_[pos_] = static_cast<std::uint8_t>(acc_);
      ++pos_;
      acc_ >>= 8;
      bits_ -= 8;
    }
  }

  // Puts the prefix codes of keys[0, count), each `width` bits wide.
  void PutAll(const std::uint32_t* keys, std::size_t count, unsigned width) {
    // While the whole accumulator can be stored the bytes go 8 at a time; the bytes past
    // the complete ones are rewritten by the next store.
    const std::size_t fast = pos_ + 8 + (count * width + 7) / 8 <= kCompressCutLength ? count : 0;
    std::uint8_t* const out = out_;
    std::uint64_t acc = acc_;
    unsigned bits = bits_;
    std::size_t pos = pos_;
    for (std::size_t i = 0; i < fast; ++i) {
      acc |= std::uint64_t{keys[i] >> 8} << bits;
      bits += width;
      Store64(out + pos, acc);
      pos += bits >> 3;
      acc >>= bits & ~7u;
      bits &= 7;
    }
    acc_ = acc;
    bits_ = bits;
    pos_ = pos;
    for (std::size_t i = fast; i < count; ++i) Put(keys[i] >> 8, width);
  }

  // Pads the last byte with 0 bits and appends one 0 byte.
  void Finish() {
    if (bits_ > 0) Put(0, 8 - bits_);
    Put(0, 8);
  }

  bool cut() const { return pos_ >= kCompressCutLength; }
  std::size_t length() const { return std::min(pos_, kCompressCutLength); }

 private:
  std::uint8_t* out_;
  std::size_t pos_ = 0;
  std::uint64_t acc_ = 0;  // pending bits, fewer than 8 between codes
  unsigned bits_ = 0;
};

// One block being compressed. The codes of a table are written out when the table is
// full or the input ends (the width of a code follows from the entry it made): they are
// the prefix codes of the entries' keys.
struct Lane {
  Lane(std::size_t length, BufferPair& pair)
      : buffers(pair),
        length(std::min(length, kCompressSourceSize)),
        p(pair.Source),
        end(pair.Source + this->length),
        writer(pair.Target) {
    writer.Put(kClearCode, 9);
    if (p != end) code = *p++;
    StartTable();
  }

  std::size_t left() const { return static_cast<std::size_t>(end - p); }

  // Bytes that can be taken before the table could be full: each makes at most one entry.
  std::size_t room() const { return std::min(left(), std::size_t{kTableSize + 1 - next}); }

  void StartTable() {
    // The lookup of the string after a missing one also reads the row of its byte at
    // kEmpty: the slots past the table are read, never written.
    std::memset(slots, kEmptyByte, sizeof slots);
    next = kFirstEntry;
  }

  // The table is full (entry 4096 would be next): its codes and a clear code, and a new
  // table. Once the stream is cut, everything that follows would be dropped: the lane
  // skips the rest of its input.
  [[gnu::noinline]] void EndTable() {
    PutTable(kTableSize + 1);
    writer.Put(kClearCode, 12);
    StartTable();
    if (writer.cut()) p = end;
  }

  // Writes the codes that made entries [kFirstEntry, end_entry).
  void PutTable(std::uint32_t end_entry) {
    for (std::uint32_t from = kFirstEntry, limit = kMinLimit, width = 9; from < end_entry;
         limit <<= 1, ++width) {
      const std::uint32_t to = std::min(end_entry, limit + 1);
      writer.PutAll(keys + from, to - from, width);
      from = to;
    }
  }

  // The codes of the current table, the string left over, the end code.
  void Finish() {
    PutTable(next);
    if (length > 0) writer.Put(code, WidthAt(next));
    writer.Put(kEndCode, WidthAt(next));
    writer.Finish();
    buffers.SourcePos = static_cast<std::uint16_t>(length);
    buffers.TargetLength = static_cast<std::uint16_t>(writer.length());
  }

  BufferPair& buffers;
  const std::size_t length;
  const std::uint8_t* p;
  const std::uint8_t* end;
  CodeWriter writer;
  std::uint32_t code = 0;
  std::uint32_t next = kFirstEntry;
  // Past the table, up to the row of the last byte at kEmpty: see StartTable.
  std::uint16_t slots[(1u << kRowBits) + kEmpty];
  // Read only where written: entries made in this table, and kEmpty.
  std::uint32_t keys[kEmpty + 1];
};

// The search state of a lane while it takes a run of bytes, in locals so that the
// compiler holds it in registers (the table's stores could otherwise alias it).
struct Search {
  // Starts at the lane's next byte.
  explicit Search(Lane& lane)
      : code(lane.code),
        next(lane.next),
        row(kByteRows.row[*lane.p]),
        slots(lane.slots),
        keys(lane.keys) {
    entry = slots[row + code];
  }
  void Save(Lane& lane) const {
    lane.code = code;
    lane.next = next;
  }

  // Takes byte c, and looks up the string that the byte after it, `c_next` (any byte for
  // the last one), would extend. Every byte takes the same path: a string that is missing
  // makes its entry without a branch (the slot is written either way, with its own value
  // or the new entry, and the key past the last entry is overwritten); only a probe past
  // a taken slot branches.
  void Take(std::uint32_t c, std::uint32_t c_next) {
    const std::uint32_t key = code << 8 | c;
    std::uint32_t h = row + code;
    std::uint32_t found = entry;
    keys[kEmpty] = key;
    if (keys[found] != key) [[unlikely]] {
      do {
        if (++h == kSlotCount) h = 0;
        found = slots[h];
      } while (keys[found] != key);
    }
    keys[next] = key;
    std::uint32_t value;
    Settle(found, c, code, value, next);
    slots[h] = static_cast<std::uint16_t>(value);
    // The next string's slot for either outcome, read after the store above: the one if
    // found waits for this lookup, the one if missing does not, and the choice between
    // them waits for nothing more.
    row = kByteRows.row[c_next];
    const std::uint16_t* next_row = slots + row;
    asm("" : "+r"(next_row));  // a pointer of its own: the code is not added to the row first
    entry = Pick(found, next_row[found], next_row[c]);
  }

  std::uint32_t code;
  std::uint32_t next;
  std::uint32_t row;    // the row of the byte to take next
  std::uint32_t entry;  // what the first slot of the next key holds
  std::uint16_t* const slots;
  std::uint32_t* const keys;
};

// Codes the rest of a lane's bytes.
[[gnu::always_inline]] inline void Run(Lane& lane) {
  while (lane.left() > 0) {
    Search search(lane);
    const std::uint8_t* p = lane.p;
    const std::uint8_t* const stop = p + lane.room();
    for (; p + 1 != stop; ++p) search.Take(p[0], p[1]);
    search.Take(p[0], p[0]);
    search.Save(lane);
    lane.p = stop;
    if (lane.next > kTableSize) [[unlikely]]
      lane.EndTable();
  }
}

}  // namespace

void CompressBlock(std::size_t length, BufferPair& buffers) {
  Lane lane(length, buffers);
  Run(lane);
  lane.Finish();
}

void CompressTwoBlocks(std::size_t length_a, BufferPair& a, std::size_t length_b, BufferPair& b) {
  Lane lane_a(length_a, a);
  Lane lane_b(length_b, b);
  // Both lanes in turn while both have bytes left, then the longer one alone.
  while (lane_a.left() > 0 && lane_b.left() > 0) {
    Search search_a(lane_a);
    Search search_b(lane_b);
    const std::size_t count = std::min(lane_a.room(), lane_b.room());
    const std::uint8_t* const pa = lane_a.p;
    const std::uint8_t* const pb = lane_b.p;
    std::size_t i = 0;
    for (; i + 1 != count; ++i) {
      search_a.Take(pa[i], pa[i + 1]);
      search_b.Take(pb[i], pb[i + 1]);
    }
    search_a.Take(pa[i], pa[i]);
    search_b.Take(pb[i], pb[i]);
    search_a.Save(lane_a);
    search_b.Save(lane_b);
    lane_a.p += count;
    lane_b.p += count;
    if (lane_a.next > kTableSize) lane_a.EndTable();
    if (lane_b.next > kTableSize) lane_b.EndTable();
  }
  Run(lane_a);
  Run(lane_b);
  lane_a.Finish();
  lane_b.Finish();
}

// ---- Expander ------------------------------------------------------------------------

namespace {

// Strings are copied in pieces of this many bytes; a copy may write up to kCopyPiece - 1
// bytes past its end, which later output replaces. The target holds 256 bytes past the
// kept output, so that room is always there.
constexpr std::size_t kCopyPiece = 16;
static_assert(kExpandLimit + kCopyPiece <= kCompressTargetSize);

// Single-byte strings for codes 0-255, padded so that a piece loaded from any of them
// stays inside the array.
struct ByteStrings {
  std::uint8_t bytes[256 + kCopyPiece];
  constexpr ByteStrings() : bytes() {
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  }
};
constexpr ByteStrings kByteStrings;

inline void CopyPiece(std::uint8_t* dst, const std::uint8_t* src) {
  std::uint8_t piece[kCopyPiece];
  std::memcpy(piece, src, kCopyPiece);
  std::memcpy(dst, piece, kCopyPiece);
}

// Copies a string that ends at or before `dst` (its source never overlaps the bytes it
// is to write), piece by piece.
inline void CopyString(std::uint8_t* dst, const std::uint8_t* src, std::size_t len) {
  CopyPiece(dst, src);
  for (std::size_t i = kCopyPiece; i < len; i += kCopyPiece) CopyPiece(dst + i, src + i);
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
  // entry is a place and a length, and expanding a code is one forward copy. Codes that
  // stand for no string (the clear and end codes, entries not made yet) have the length
  // kNoString, which no output has room for: the one room check sends them aside.
  constexpr std::uint16_t kNoString = 0xFFFF;
  const std::uint8_t* where[kTableSize + 1];
  std::uint16_t size[kTableSize + 1];
  for (std::uint32_t i = 0; i < 256; ++i) {
    where[i] = kByteStrings.bytes + i;
    size[i] = 1;
  }
  std::fill(size + 256, size + kTableSize, kNoString);

  std::size_t bitpos = 0;
  std::size_t produced = 0;  // bytes kept in the target; output past kExpandLimit is dropped
  std::uint32_t next = kFirstEntry;
  // Entries made per code: 1, or 0 once the table is full (the entry after 4095 is then
  // kept in a spare place no code can name).
  std::uint32_t step = 1;
  std::uint32_t limit = kMinLimit;  // the entry count at which the width grows
  std::uint32_t mask = kMinLimit - 1;
  unsigned width = 9;
  const std::uint8_t* old_string = out;  // the previous code's string
  std::size_t old_size = 0;
  // Strings are copied on the common path while they end by `room`: kExpandLimit, or 0
  // while the next code starts a table (it stands for itself and makes no entry).
  std::size_t room = 0;
  // The input can be read 8 bytes at a time while the byte of the bit position is below.
  const std::size_t wide_reads_below = n >= 8 ? n - 7 : 0;
  int result = kExpandBadCode;

  for (;;) {
    // Read one code of the current width.
    const std::size_t byte = bitpos >> 3;
    std::uint64_t word;
    if (byte < wide_reads_below) [[likely]] {
      word = Load64(in + byte);
    } else {
      if (bitpos + width > n * 8) break;  // the stream ends before its end code
      word = 0;
      for (std::size_t i = 0; byte + i < n; ++i) word |= std::uint64_t{in[byte + i]} << (8 * i);
    }
    const std::uint32_t code = static_cast<std::uint32_t>(word >> (bitpos & 7)) & mask;
    bitpos += width;

    std::uint8_t* const start = out + produced;
    std::size_t len = size[code];
    if (produced + len <= room) [[likely]] {
      CopyString(start, where[code], len);
      produced += len;
    } else if (code - kClearCode <= 1) {
      if (code == kEndCode) {
        result = kExpandDone;
        break;
      }
      std::fill(size + 256, size + next, kNoString);
      next = kFirstEntry;
      step = 1;
      limit = kMinLimit;
      mask = kMinLimit - 1;
      width = 9;
      room = 0;
      continue;
    } else if (room == 0) {
      // The first code of a table stands for itself and makes no entry.
      if (code > 255) break;
      if (produced < kExpandLimit) out[produced++] = static_cast<std::uint8_t>(code);
      old_string = start;
      old_size = 1;
      room = kExpandLimit;
      continue;
    } else if (code < next) {
      // Output reaches the end of the block: keep what fits.
      const std::size_t keep = std::min(len, kExpandLimit - produced);
      std::memmove(start, where[code], keep);
      produced += keep;
    } else if (code == next) {
      // The entry being made: the previous string followed by its own first byte. The
      // copy overlaps its source by one byte, so it goes byte by byte.
      len = old_size + 1;
      const std::size_t keep = std::min(len, kExpandLimit - produced);
      for (std::size_t i = 0; i < keep; ++i) start[i] = old_string[i];
      produced += keep;
    } else {
      break;
    }

    where[next] = old_string;
    size[next] = static_cast<std::uint16_t>(old_size + 1);
    next += step;
    if (next == limit) [[unlikely]] {
      if (limit < kMaxLimit) {
        limit <<= 1;
        mask = limit - 1;
        ++width;
      } else {
        step = 0;  // the table is full
        limit = 0;
      }
    }
    old_string = start;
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

BlockBuffers::~BlockBuffers() = default;

ZstdExpander& BlockBuffers::zstd_expander() {
  if (!zstd_expander_) zstd_expander_ = std::make_unique<ZstdExpander>();
  return *zstd_expander_;
}

}  // namespace qv
