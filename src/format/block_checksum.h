// The checksum of a block record: a 32-bit sum (wrapping) over the fields of its 32-byte
// header, its path characters and its data. The header keeps the sum at offset 13 and its
// two's complement at offset 17; those 8 bytes are not summed.
//
// Header bytes (little-endian): 0 signature (16, signed), 2 version number (8), 3
// generation (16), 5 block number (32, signed), 9 method (8, signed), 10 page count (8),
// 11 data length (16), 13 checksum (32), 17 complement (32), 21 file time (32), 25 file
// attributes (8), 26 file size (32, signed), 30 drive letter (8), 31 path length (8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv {

inline constexpr std::size_t kBlockHeaderSize = 32;
inline constexpr std::size_t kBlockChecksumOffset = 13;
inline constexpr std::size_t kBlockComplementOffset = 17;

// Sum of the data part alone: its bytes taken as consecutive little-endian 16-bit words,
// each signed, plus the last byte (unsigned) when the length is odd. Runs at memory speed.
std::uint32_t BlockDataSum(std::span<const std::uint8_t> data);

// The checksum of a record: the header's fields, every byte of `path` and BlockDataSum of
// `data`. The caller passes the path and data that the header's path length (byte 31) and
// data length (bytes 11-12) name.
std::uint32_t ComputeBlockChecksum(std::span<const std::uint8_t, kBlockHeaderSize> header,
                                   std::span<const std::uint8_t> path,
                                   std::span<const std::uint8_t> data);

// True when checksum + complement is 0 and the checksum equals the computed sum. False as
// well when `path` or `data` is not as long as the header says, so that a record whose
// lengths were damaged (and read short) never passes.
bool VerifyBlockChecksum(std::span<const std::uint8_t, kBlockHeaderSize> header,
                         std::span<const std::uint8_t> path, std::span<const std::uint8_t> data);

// Stores the computed checksum at offset 13 and its negation at offset 17.
void SetBlockChecksum(std::span<std::uint8_t, kBlockHeaderSize> header,
                      std::span<const std::uint8_t> path, std::span<const std::uint8_t> data);

}  // namespace qv
