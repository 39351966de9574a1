/*
 * Computes, checks and stores the 32-bit wrapping checksum of a block record. BlockDataSum sums
 * the data as signed 16-bit words, using SSE2 for 32-byte chunks where it is available and a
 * scalar loop for the rest. ComputeBlockChecksum adds the header fields by their offsets and the
 * path bytes to that sum. Verify compares the stored sum and complement with it, and Set writes
 * both.
 */
#include "format/block_checksum.h"

#include "host/little_endian.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {
namespace {

// Sign-extends the low `bits` bits of v to 32 bits (two's complement, modulo 2^32).
inline std::uint32_t Signed(std::uint32_t v, int bits) {
  // For bits 16, v 0xFFFF gives 0x7FFF - 0x8000, which wraps to 0xFFFFFFFF (-1), while v 5 gives
  // 0x8005 - 0x8000 = 5.
  const std::uint32_t sign = 1u << (bits - 1);
  v &= (sign << 1) - 1;
  return (v ^ sign) - sign;
}

}  // namespace

std::uint32_t BlockDataSum(std::span<const std::uint8_t> data) {
  const std::uint8_t* p = data.data();
  const std::size_t words = data.size() / 2;
  std::size_t i = 0;
  std::uint32_t sum = 0;
#if defined(__SSE2__)
  // madd against 1 adds neighbouring signed words into 32-bit lanes; lanes wrap modulo 2^32
  // like the scalar sum. Two accumulators keep the adds independent.
  const __m128i ones = _mm_set1_epi16(1);
  __m128i acc0 = _mm_setzero_si128();
  __m128i acc1 = _mm_setzero_si128();
  // Each round takes 16 words, 32 bytes, in two unaligned loads; each 32-bit lane gains two
  // sign-extended words, the same as two scalar steps.
  for (; i + 16 <= words; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i + 16));
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(a, ones));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(b, ones));
  }
  const __m128i acc = _mm_add_epi32(acc0, acc1);
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
  // Words that the vector loop did not take, or all of them without SSE2, are summed one at a
  // time.
  for (; i < words; ++i) sum += Signed(LoadU16(p + 2 * i), 16);
  if (data.size() & 1) sum += p[data.size() - 1];
  return sum;
}

std::uint32_t ComputeBlockChecksum(std::span<const std::uint8_t, kBlockHeaderSize> header,
                                   std::span<const std::uint8_t> path,
                                   std::span<const std::uint8_t> data) {
  const std::uint8_t* h = header.data();
  std::uint32_t sum = LoadU16(h + 3);                      // generation
  // Signature and version are added before the sign extension, so a carry past bit 15 is dropped.
  sum += Signed(LoadU16(h + 0) + h[2], 16);                // signature + version, in 16 bits
  sum += LoadU32(h + 5);                                   // block number
  sum += Signed(h[9], 8);                                  // method
  sum += h[10] + LoadU16(h + 11) + h[25] + h[30] + h[31];  // page count, data length,
                                                           // attributes, drive, path length
  sum += LoadU32(h + 21) + LoadU32(h + 26);                // file time, file size
  for (std::uint8_t c : path) sum += c;
  return sum + BlockDataSum(data);
}

bool VerifyBlockChecksum(std::span<const std::uint8_t, kBlockHeaderSize> header,
                         std::span<const std::uint8_t> path, std::span<const std::uint8_t> data) {
  const std::uint8_t* h = header.data();
  // Lengths are checked first so the sum is never taken over a path or data of the wrong size.
  if (path.size() != h[31] || data.size() != LoadU16(h + 11)) return false;
  const std::uint32_t checksum = LoadU32(h + kBlockChecksumOffset);
  // The complement must be the checksum's negation modulo 2^32, a cheap test before the full sum.
  if (checksum + LoadU32(h + kBlockComplementOffset) != 0) return false;
  return checksum == ComputeBlockChecksum(header, path, data);
}

void SetBlockChecksum(std::span<std::uint8_t, kBlockHeaderSize> header,
                      std::span<const std::uint8_t> path, std::span<const std::uint8_t> data) {
  const std::uint32_t sum = ComputeBlockChecksum(header, path, data);
  StoreU32(header.data() + kBlockChecksumOffset, sum);
  // A sum of 5 stores 5 and 0xFFFFFFFB, which add to 0 modulo 2^32.
  StoreU32(header.data() + kBlockComplementOffset, 0u - sum);
}

}  // namespace qv
