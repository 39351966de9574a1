// A block record as it lies in a volume file: the 32-byte header, the path's bytes and the
// data bytes, back to back from the first byte of a page, the unused tail of the last page
// after them. The record occupies the smallest number of pages that hold all three.
//
// BlockHeader, little-endian:
//   offset  0  2  Signature    0x7321 ("!s")
//   offset  2  1  Version      catalog version number of the block
//   offset  3  2  Generation   the set's generation when the block was written
//   offset  5  4  BlockNumber  1 for the file's first 32768 bytes, 2 for the next, ...
//   offset  9  1  Method       0 plain, 1 to 3 LZW, 4 zstd (signed)
//   offset 10  1  PageCount    pages the whole record occupies
//   offset 11  2  DataLength   bytes of data
//   offset 13  4  Checksum
//   offset 17  4  Complement   the checksum's two's complement: the two add up to 0
//   offset 21  4  FileTime     DOS packed date and time
//   offset 25  1  Attributes   DOS attribute byte
//   offset 26  4  FileSize     the whole file's size (signed)
//   offset 30  1  DriveLetter  the source drive's letter
//   offset 31  1  PathLength   path bytes that follow the header
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compress/block_compression.h"
#include "format/volume_format.h"

namespace qv::volume {

inline constexpr int kBlockHeaderSize = 32;
// The data never exceeds the plain buffer of the set's buffer pair.
inline constexpr int kMaxDataLength = static_cast<int>(kCompressSourceSize);
inline constexpr int kMaxPathLength = 255;
// 32 + 255 + 32784 bytes need 65 pages: a record's page count always fits in its byte.
inline constexpr int kMaxRecordPages =
    (kBlockHeaderSize + kMaxPathLength + kMaxDataLength + kPageSize - 1) / kPageSize;

struct BlockHeader {
  uint16_t Signature = kBlockSignature;
  uint8_t Version = 0;
  uint16_t Generation = 0;
  int32_t BlockNumber = 0;
  int8_t Method = 0;
  uint8_t PageCount = 0;
  uint16_t DataLength = 0;
  uint32_t Checksum = 0;
  uint32_t Complement = 0;
  uint32_t FileTime = 0;
  uint8_t Attributes = 0;
  int32_t FileSize = 0;
  uint8_t DriveLetter = 'C';
  uint8_t PathLength = 0;

  bool operator==(const BlockHeader&) const = default;
};

void EncodeBlockHeader(const BlockHeader& header, std::span<uint8_t, kBlockHeaderSize> out);
BlockHeader DecodeBlockHeader(std::span<const uint8_t, kBlockHeaderSize> in);

// Pages that a record with these lengths occupies.
constexpr int RecordPageCount(int pathLength, int dataLength) {
  return (kBlockHeaderSize + pathLength + dataLength + kPageSize - 1) / kPageSize;
}

// A record in memory. Path holds the path's bytes without drive and colon ("\DOCS\A.TXT");
// they are whatever bytes the medium holds, not necessarily valid UTF-8.
struct BlockRecord {
  BlockHeader Header;
  std::string Path;
  std::vector<uint8_t> Data;
};

// Why a record could not be read. Every check is on the header's own numbers, so a
// hostile header can neither make a reader run past its buffer nor stall a page scan.
enum class RecordStatus {
  kOk,
  kShortHeader,        // fewer than 32 bytes available
  kBadSignature,       // the first two bytes are not "!s"
  kPageCountZero,      // a record takes at least one page
  kDataTooLong,        // data length past the 32784-byte data buffer
  kPageCountMismatch,  // page count differs from what the path and data lengths need
  kPastEnd,            // the record's pages run past the bytes available (end of file)
  kUnreadable,         // the record's later pages could not be read from the file
};

const char* RecordStatusText(RecordStatus status);

// Checks the header's numbers against each other (not against any buffer).
RecordStatus CheckBlockHeader(const BlockHeader& header);

// Reads a record from `bytes`, which start at the record's first byte and hold what is
// available of it (a page buffer, or the file from that page to its end). On success the
// record's pages lie wholly inside `bytes`. On failure `out.Header` holds the decoded
// header when 32 bytes were there, `out.Path` the path bytes that lie inside `bytes`
// (at most PathLength of them) and `out.Data` is empty.
RecordStatus ParseBlockRecord(std::span<const uint8_t> bytes, BlockRecord& out);

// Sets the signature, PathLength, DataLength and PageCount from the record's path and
// data. False (and nothing changed) when the path is longer than 255 bytes or the data
// longer than the data buffer.
bool FinishBlockHeader(BlockRecord& record);

// Writes the record into `out` (its first PageCount pages), the tail of the last page
// zeroed. False, with `out` untouched, when the header's lengths and page count do not
// match the path and data or `out` is shorter than the record's pages.
bool EncodeBlockRecord(const BlockRecord& record, std::span<uint8_t> out);

// ---------------------------------------------------------------------------------------
// The checksum: the 32-bit sum over the header's fields (all but Checksum and Complement),
// the path and the data (block_checksum.h), the one the media carry.
uint32_t StandardBlockChecksum(const BlockHeader& header, std::string_view path,
                               std::span<const uint8_t> data);

// kUnchecked: a record that could not be read, so nothing was summed.
enum class ChecksumState { kUnchecked, kOk, kBad };

// kOk when Checksum + Complement is 0 (mod 2^32) and Checksum equals the computed sum.
ChecksumState VerifyBlockChecksum(const BlockRecord& record);

// Checksum := the computed sum, Complement := its negation.
void SetBlockChecksum(BlockRecord& record);

}  // namespace qv::volume
