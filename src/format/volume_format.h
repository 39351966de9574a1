// The byte layout of a volume file: an array of 512-byte pages. Page 0 starts with the
// 18-byte FreeHeader; every later page ("data page") belongs to a block record, to a free
// extent (whose first page starts with a 10-byte ExtentHead; its other pages hold
// leftovers), or is a page that a failed write left behind. All numbers are little-endian.
//
// Everything here is pure format: no file, no catalog, no error log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/little_endian.h"

namespace qv::volume {

inline constexpr int kPageSize = 512;
inline constexpr int kBlockSize = 32768;

// The block arithmetic of a file of `size` bytes (a negative size counts as 0). Sizes are
// 64-bit here so that a larger file needs no change of these; callers narrow the results.
//
// The blocks it is cut into: 0 for an empty file.
constexpr int64_t BlockCount(int64_t size) { return size <= 0 ? 0 : (size - 1) / kBlockSize + 1; }
// The records it is stored in: one per block, and one without data for an empty file.
constexpr int64_t RecordCount(int64_t size) { return size <= 0 ? 1 : BlockCount(size); }
// The bytes of block `block` (1 for the first) of it; 0 for a block past its end.
constexpr int64_t BlockLength(int64_t size, int64_t block) {
  const int64_t rest = (size <= 0 ? 0 : size) - (block - 1) * kBlockSize;
  return rest <= 0 ? 0 : rest < kBlockSize ? rest : kBlockSize;
}

// Page signatures: the first two bytes of a page, read as a little-endian word whose low
// byte is the first character.
inline constexpr uint16_t kFreeHeaderSignature = 0x6421;  // "!d", page 0
inline constexpr uint16_t kExtentSignature = 0x6121;      // "!a", first page of a free run
inline constexpr uint16_t kBlockSignature = 0x7321;       // "!s", first page of a record

// ---------------------------------------------------------------------------------------
// Page 0: the free header (also the volume's whole image in the definition file).
//
//   offset 0  2  signature 0x6421
//   offset 2  4  DataPages      pages after page 0
//   offset 6  4  FreePages      total length of the free extents
//   offset 10 4  LargestExtent  length of the longest free extent
//   offset 14 4  FirstFreePage  first extent of the chain, 0 when none
inline constexpr int kFreeHeaderSize = 18;

struct FreeHeader {
  uint16_t Signature = kFreeHeaderSignature;
  int32_t DataPages = 0;
  int32_t FreePages = 0;
  int32_t LargestExtent = 0;
  int32_t FirstFreePage = 0;

  bool operator==(const FreeHeader&) const = default;
};

void EncodeFreeHeader(const FreeHeader& header, std::span<uint8_t, kFreeHeaderSize> out);
FreeHeader DecodeFreeHeader(std::span<const uint8_t, kFreeHeaderSize> in);

// ---------------------------------------------------------------------------------------
// The head of a free extent, at the start of the extent's first page.
//
//   offset 0 2  signature 0x6121
//   offset 2 4  Length  pages of the extent
//   offset 6 4  Next    first page of the next extent of the chain, 0 after the last
inline constexpr int kExtentHeadSize = 10;

struct ExtentHead {
  uint16_t Signature = kExtentSignature;
  int32_t Length = 0;
  int32_t Next = 0;

  bool operator==(const ExtentHead&) const = default;
};

void EncodeExtentHead(const ExtentHead& head, std::span<uint8_t, kExtentHeadSize> out);
ExtentHead DecodeExtentHead(std::span<const uint8_t, kExtentHeadSize> in);

// ---------------------------------------------------------------------------------------
// Volume file names.
//
// The extension of volume N:
//   1 to 999       three decimal digits with leading zeros ("001" ... "999");
//   1000 to 3599   a letter for N div 100 ("A" for 10 ... "Z" for 35) followed by N mod 100
//                  as two digits ("A00" is 1000, "Z99" is 3599): a letter followed by two
//                  digits never collides with the other two forms;
//   3600 to 21175  three letters, base 26 with "A" for 0, most significant first.
// Past 21175 the three letters would repeat the extension of N - 17576, so those numbers
// (and numbers below 1) have no name: an empty result.
inline constexpr int kLastNamedVolume = 3600 + 26 * 26 * 26 - 1;  // 21175

std::optional<std::string> VolumeExtension(int volumeNumber);

// "A:\QVDATA.001": the drive letter, ":\", the base name, ".", the extension. The base name
// is kept whole. Empty when the number has no extension.
std::optional<std::string> VolumeFileName(char drive, std::string_view baseName, int volumeNumber);

// The inverse of VolumeExtension, case-insensitive (a volume file on a medium is found
// whatever the case of its name): the number, or nothing for an extension no volume has.
std::optional<int> VolumeNumberOfExtension(std::string_view extension);

}  // namespace qv::volume
