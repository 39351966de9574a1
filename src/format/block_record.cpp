/*
 * Converts block records between the 32-byte little-endian header and the BlockHeader struct,
 * checks headers, parses a record from its page bytes and lays it out again, and sums or checks
 * the checksum by re-encoding the header and using the byte-level sum. SetBlockChecksum sums
 * PathLength, DataLength and PageCount, so it must follow FinishBlockHeader, and EncodeBlockRecord
 * writes whatever Checksum holds, so it comes last. Reading goes through ParseBlockRecord and then
 * VerifyBlockChecksum.
 */
#include "format/block_record.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "format/block_checksum.h"

namespace qv::volume {

uint32_t StandardBlockChecksum(const BlockHeader& header, std::string_view path,
                               std::span<const uint8_t> data) {
  std::array<uint8_t, kBlockHeaderSize> bytes{};
  // Checksum and Complement are encoded too, but the sum skips offsets 13 to 20, so their values
  // do not change the result.
  EncodeBlockHeader(header, bytes);
  return ComputeBlockChecksum(
      bytes, std::span(reinterpret_cast<const uint8_t*>(path.data()), path.size()), data);
}

// The offsets are those of the layout in format/block_checksum.h, and DecodeBlockHeader reads the
// same ones.
void EncodeBlockHeader(const BlockHeader& h, std::span<uint8_t, kBlockHeaderSize> out) {
  uint8_t* p = out.data();
  StoreU16(p + 0, h.Signature);
  p[2] = h.Version;
  StoreU16(p + 3, h.Generation);
  StoreI32(p + 5, h.BlockNumber);
  p[9] = static_cast<uint8_t>(h.Method);
  p[10] = h.PageCount;
  StoreU16(p + 11, h.DataLength);
  StoreU32(p + 13, h.Checksum);
  StoreU32(p + 17, h.Complement);
  StoreU32(p + 21, h.FileTime);
  p[25] = h.Attributes;
  StoreI32(p + 26, h.FileSize);
  p[30] = h.DriveLetter;
  p[31] = h.PathLength;
}

BlockHeader DecodeBlockHeader(std::span<const uint8_t, kBlockHeaderSize> in) {
  const uint8_t* p = in.data();
  BlockHeader h;
  h.Signature = LoadU16(p + 0);
  h.Version = p[2];
  h.Generation = LoadU16(p + 3);
  h.BlockNumber = LoadI32(p + 5);
  h.Method = static_cast<int8_t>(p[9]);
  h.PageCount = p[10];
  h.DataLength = LoadU16(p + 11);
  h.Checksum = LoadU32(p + 13);
  h.Complement = LoadU32(p + 17);
  h.FileTime = LoadU32(p + 21);
  h.Attributes = p[25];
  h.FileSize = LoadI32(p + 26);
  h.DriveLetter = p[30];
  h.PathLength = p[31];
  return h;
}

const char* RecordStatusText(RecordStatus status) {
  switch (status) {
    case RecordStatus::kOk:
      return "ok";
    case RecordStatus::kShortHeader:
      return "header cut short";
    case RecordStatus::kBadSignature:
      return "no block signature";
    case RecordStatus::kPageCountZero:
      return "page count 0";
    case RecordStatus::kDataTooLong:
      return "data length past the data buffer";
    case RecordStatus::kPageCountMismatch:
      return "page count does not match the lengths";
    case RecordStatus::kPastEnd:
      return "record runs past the end of the file";
    case RecordStatus::kUnreadable:
      return "record pages cannot be read";
  }
  return "?";
}

// The first failed test decides the status: a header with a wrong signature and page count 0 is
// reported as kBadSignature.
RecordStatus CheckBlockHeader(const BlockHeader& h) {
  if (h.Signature != kBlockSignature) return RecordStatus::kBadSignature;
  if (h.PageCount == 0) return RecordStatus::kPageCountZero;
  if (h.DataLength > kMaxDataLength) return RecordStatus::kDataTooLong;
  if (h.PageCount != RecordPageCount(h.PathLength, h.DataLength)) {
    return RecordStatus::kPageCountMismatch;
  }
  return RecordStatus::kOk;
}

RecordStatus ParseBlockRecord(std::span<const uint8_t> bytes, BlockRecord& out) {
  out.Path.clear();
  out.Data.clear();
  if (bytes.size() < kBlockHeaderSize) {
    // A cleared header leaves no fields from an earlier parse in out.
    out.Header = BlockHeader{};
    return RecordStatus::kShortHeader;
  }
  out.Header = DecodeBlockHeader(bytes.first<kBlockHeaderSize>());
  const BlockHeader& h = out.Header;
  // The path as far as it lies inside the bytes, so that even a damaged record can be
  // shown by its name.
  size_t pathAvailable = std::min<size_t>(h.PathLength, bytes.size() - kBlockHeaderSize);
  out.Path.assign(reinterpret_cast<const char*>(bytes.data() + kBlockHeaderSize), pathAvailable);
  RecordStatus status = CheckBlockHeader(h);
  if (status != RecordStatus::kOk) return status;
  // Data is copied only when the whole page span the header claims lies inside bytes.
  if (static_cast<size_t>(h.PageCount) * kPageSize > bytes.size()) {
    return RecordStatus::kPastEnd;
  }
  const uint8_t* data = bytes.data() + kBlockHeaderSize + h.PathLength;
  out.Data.assign(data, data + h.DataLength);
  return RecordStatus::kOk;
}

bool FinishBlockHeader(BlockRecord& record) {
  // A record too large is refused before any header field changes.
  if (record.Path.size() > kMaxPathLength || record.Data.size() > kMaxDataLength) return false;
  BlockHeader& h = record.Header;
  h.Signature = kBlockSignature;
  h.PathLength = static_cast<uint8_t>(record.Path.size());
  h.DataLength = static_cast<uint16_t>(record.Data.size());
  h.PageCount = static_cast<uint8_t>(RecordPageCount(h.PathLength, h.DataLength));
  return true;
}

bool EncodeBlockRecord(const BlockRecord& record, std::span<uint8_t> out) {
  const BlockHeader& h = record.Header;
  // A header whose lengths disagree with the path and data, or that fails CheckBlockHeader, is not
  // written.
  if (h.PathLength != record.Path.size() || h.DataLength != record.Data.size() ||
      CheckBlockHeader(h) != RecordStatus::kOk) {
    return false;
  }
  const size_t recordBytes = static_cast<size_t>(h.PageCount) * kPageSize;
  // out must hold every page of the record, not just the bytes of header, path and data.
  if (out.size() < recordBytes) return false;
  EncodeBlockHeader(h, out.first<kBlockHeaderSize>());
  uint8_t* p = out.data() + kBlockHeaderSize;
  if (!record.Path.empty()) std::memcpy(p, record.Path.data(), record.Path.size());
  p += record.Path.size();
  if (!record.Data.empty()) std::memcpy(p, record.Data.data(), record.Data.size());
  p += record.Data.size();
  // Zero the tail: the page must not carry stale bytes of whatever lay there before.
  std::memset(p, 0, static_cast<size_t>(out.data() + recordBytes - p));
  return true;
}

ChecksumState VerifyBlockChecksum(const BlockRecord& record) {
  const BlockHeader& h = record.Header;
  // The complement test runs first, as in the byte-level check.
  if (static_cast<uint32_t>(h.Checksum + h.Complement) != 0) return ChecksumState::kBad;
  // A record whose lengths disagree with its contents cannot be summed as stored.
  if (h.PathLength != record.Path.size() || h.DataLength != record.Data.size()) {
    return ChecksumState::kBad;
  }
  return StandardBlockChecksum(h, record.Path, record.Data) == h.Checksum ? ChecksumState::kOk
                                                                          : ChecksumState::kBad;
}

void SetBlockChecksum(BlockRecord& record) {
  BlockHeader& h = record.Header;
  h.Checksum = StandardBlockChecksum(h, record.Path, record.Data);
  // Stores the negation, so Checksum plus Complement wraps to 0 and the first test of
  // VerifyBlockChecksum passes.
  h.Complement = 0u - h.Checksum;
}

}  // namespace qv::volume
