/*
 * Walks a volume file one item at a time. ReadNextPage reads the page at position_ and uses its
 * signature to decide whether it starts a block record, an addition record, a free extent or
 * nothing known. It then fills a reused ScannedPage and advances position_ by the item's Span. The
 * single buffer_ also serves the whole-record reads, so anything kept from the first page is
 * copied out before a longer read. pagesLeft, counted from the current page, bounds spans and
 * Holds to the pages the file had when the scanner was built.
 */
#include "format/page_scan.h"

#include <algorithm>
#include <span>

#include "format/block_record_file.h"

namespace qv::volume {

const char* PageKindName(PageKind kind) {
  switch (kind) {
    case PageKind::kBlock:
      return "block";
    case PageKind::kFree:
      return "free";
    case PageKind::kUnknown:
      return "unknown";
    case PageKind::kAddition:
      return "addition";
  }
  return "unknown";
}

// The sum wraps at 2^32, so a checksum and its two's complement give 0. A zeroed page passes this
// test but fails on its page count of 0.
bool LooksLikeRecord(const BlockHeader& h, int64_t pages_left) {
  if (static_cast<uint32_t>(h.Checksum + h.Complement) != 0) return false;
  if (h.PageCount == 0 || h.DataLength > kMaxDataLength) return false;
  if (h.PageCount != RecordPageCount(h.PathLength, h.DataLength)) return false;
  return h.PageCount <= pages_left;
}

PageScanner::PageScanner(VolumeFileIo& file) : file_(file) {
  const int64_t size = file_.Size();
  sizeUnknown_ = size < 0;
  // An unreadable size gives 0 pages, so AtEnd() holds at once because position_ starts at 1. A
  // partial last page is not counted: 1300 bytes give 2 pages.
  filePages_ = size < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(size / kPageSize, INT32_MAX));
  buffer_.reserve(static_cast<size_t>(kMaxRecordPages) * kPageSize);
}

void PageScanner::ReadNextPage(ScannedPage& out) {
  if (AtEnd()) return;
  const int32_t page = position_;
  out.Page = page;
  out.Span = 1;
  // Every field is reset because `out` is reused and each branch below sets only its own fields.
  out.Kind = PageKind::kUnknown;
  out.Signature = 0;
  out.IoResult = 0;
  out.Record.Path.clear();
  out.Record.Data.clear();
  out.Record.Header = BlockHeader{};
  out.Status = RecordStatus::kOk;
  out.Checksum = ChecksumState::kUnchecked;
  out.Extent = ExtentHead{};
  out.BadExtent = false;
  out.Holds = 1;

  const int64_t offset = static_cast<int64_t>(page) * kPageSize;
  // This count includes the current page: in a file of 10 pages, page 9 has 1 page left.
  const int64_t pagesLeft = filePages_ - page;
  buffer_.resize(kPageSize);
  out.IoResult = file_.ReadAt(offset, buffer_);
  if (out.IoResult != 0) {
    // An unreadable page becomes one unknown page with Signature 0.
    position_ = page + 1;
    return;
  }
  out.Signature = LoadU16(buffer_.data());

  if (out.Signature == kBlockSignature) {
    out.Kind = PageKind::kBlock;
    // The page as it was read: should the record not be read again whole, its header and
    // path still say what it was and how many pages it may hold.
    const BlockHeader first =
        DecodeBlockHeader(std::span<const uint8_t>(buffer_).first<kBlockHeaderSize>());
    const std::string firstPath(reinterpret_cast<const char*>(buffer_.data() + kBlockHeaderSize),
                                std::min<size_t>(first.PathLength, kPageSize - kBlockHeaderSize));
    RecordReadResult read = ReadBlockRecordAt(file_, page, out.Record, buffer_);
    if (read.Status != RecordStatus::kOk) {
      out.Record.Header = first;
      out.Record.Path = firstPath;
    }
    out.Status = read.Status;
    if (read.Status == RecordStatus::kOk && out.Record.Header.PageCount > pagesLeft) {
      // The file grew under the scan; the scan stays inside the pages it started with.
      out.Status = RecordStatus::kPastEnd;
      out.Record.Data.clear();
    }
    const BlockHeader& h = out.Record.Header;
    if (out.Status == RecordStatus::kOk) {
      out.Span = h.PageCount;
      out.Checksum = VerifyBlockChecksum(out.Record);
    } else {
      out.Checksum = ChecksumState::kBad;
      // Either its page count or its lengths took the hit: the record may cover as many
      // pages as either says.
      int64_t holds = h.PageCount;
      if (h.DataLength <= kMaxDataLength)
        holds = std::max<int64_t>(holds, RecordPageCount(h.PathLength, h.DataLength));
      // A record that runs past the end may own every page up to the end.
      if (out.Status == RecordStatus::kPastEnd) holds = pagesLeft;
      // With a page count of 0 and lengths needing 3 pages, Holds becomes 3 while Span stays 1, so
      // the scan moves one page.
      out.Holds = static_cast<int32_t>(std::clamp<int64_t>(holds, 1, pagesLeft));
    }
    out.Holds = std::max(out.Holds, out.Span);
  } else if (out.Signature == kAdditionSignature) {
    AdditionHeader h;
    // A header that fails its own checks, or runs past the file, leaves the page unknown and moves
    // one page.
    if (CheckAdditionHeader(buffer_, &h) == AdditionStatus::kOk && h.PageCount <= pagesLeft) {
      out.Kind = PageKind::kAddition;
      out.Span = out.Holds = h.PageCount;
      buffer_.resize(static_cast<size_t>(h.PageCount) * kPageSize);
      // The first read covered only one page, so the whole record is read again from its start. A
      // failed read is recorded as kPastEnd.
      out.IoResult = file_.ReadAt(offset, buffer_);
      out.AdditionState = out.IoResult != 0 ? AdditionStatus::kPastEnd
                                            : ParseAdditionRecord(buffer_, &out.Addition);
    }
  } else if (out.Signature == kExtentSignature) {
    out.Extent = DecodeExtentHead(std::span<const uint8_t>(buffer_).first<kExtentHeadSize>());
    // A length of 0, a negative length or one past the file makes a one-page unknown item with
    // BadExtent set.
    if (out.Extent.Length >= 1 && out.Extent.Length <= pagesLeft) {
      out.Kind = PageKind::kFree;
      out.Span = out.Extent.Length;
    } else {
      out.BadExtent = true;
    }
  } else {
    const BlockHeader h =
        DecodeBlockHeader(std::span<const uint8_t>(buffer_).first<kBlockHeaderSize>());
    // Any other signature is still decoded as a block header, in case only the signature bytes
    // were damaged.
    if (LooksLikeRecord(h, pagesLeft)) {
      out.Kind = PageKind::kBlock;
      out.Status = RecordStatus::kBadSignature;
      out.Checksum = ChecksumState::kBad;
      out.Record.Header = h;
      // The path as far as the page holds it, so that the report can name the file.
      const size_t path = std::min<size_t>(h.PathLength, kPageSize - kBlockHeaderSize);
      out.Record.Path.assign(reinterpret_cast<const char*>(buffer_.data() + kBlockHeaderSize),
                             path);
      out.Span = out.Holds = h.PageCount;
    }
  }
  position_ = page + out.Span;
}

}  // namespace qv::volume
