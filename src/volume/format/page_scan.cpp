/*
 * Walks a volume file one page at a time and tells what each page starts with: a block record, a
 * free extent, or neither. The page count is fixed when the scanner is built, so a file that grows
 * during the scan is not followed. ReadNextPage resets the caller's ScannedPage, reads one page
 * and classifies it by the 16-bit signature at its start. It then moves the position past the
 * pages the page claims: a sound record's page count, a valid extent's length, or else one page.
 */
#include "volume/format/page_scan.h"

#include <algorithm>
#include <span>

#include "volume/format/block_record_file.h"

namespace qv::volume {

const char* PageKindName(PageKind kind) {
  switch (kind) {
    case PageKind::kBlock:
      return "block";
    case PageKind::kFree:
      return "free";
    case PageKind::kUnknown:
      return "unknown";
  }
  // Reached only for a value outside the three enumerators.
  return "unknown";
}

PageScanner::PageScanner(VolumeFileIo& file) : file_(file) {
  const int64_t size = file_.Size();
  // A failed Size() (negative) gives zero pages, and integer division drops a partial last page: a
  // file of 2.5 pages scans as 2. The count is capped at INT32_MAX.
  filePages_ = size < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(size / kPageSize, INT32_MAX));
  buffer_.reserve(static_cast<size_t>(kMaxRecordPages) * kPageSize);
}

void PageScanner::ReadNextPage(ScannedPage& out) {
  if (AtEnd()) return;
  // Every field is reset so nothing from an earlier call on the same `out` is left behind.
  const int32_t page = position_;
  out.Page = page;
  out.Span = 1;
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

  const int64_t offset = static_cast<int64_t>(page) * kPageSize;
  // Counts the current page: on the last page it is 1.
  const int64_t pagesLeft = filePages_ - page;
  // ReadAt fills the whole span, so the buffer is cut back to one page first.
  buffer_.resize(kPageSize);
  out.IoResult = file_.ReadAt(offset, buffer_);
  if (out.IoResult != 0) {
    // An unreadable page is still passed, with Kind left unknown, so the scan keeps moving.
    position_ = page + 1;
    return;
  }
  out.Signature = LoadU16(buffer_.data());

  if (out.Signature == kBlockSignature) {
    out.Kind = PageKind::kBlock;
    RecordReadResult read = ReadBlockRecordAt(file_, page, out.Record, buffer_);
    out.Status = read.Status;
    // A record longer than the pages counted at construction is treated as running past the end.
    if (read.Status == RecordStatus::kOk && out.Record.Header.PageCount > pagesLeft) {
      // The file grew under the scan; the scan stays inside the pages it started with.
      out.Status = RecordStatus::kPastEnd;
      out.Record.Data.clear();
    }
    if (out.Status == RecordStatus::kOk) {
      out.Span = out.Record.Header.PageCount;
      out.Checksum = VerifyBlockChecksum(out.Record);
    } else {
      // A failed record keeps Span at 1, so the scan tries the next page.
      out.Checksum = ChecksumState::kBad;
    }
  } else if (out.Signature == kExtentSignature) {
    out.Extent = DecodeExtentHead(std::span<const uint8_t>(buffer_).first<kExtentHeadSize>());
    // A zero length, or one beyond the remaining pages, marks the extent bad, and only this page
    // is passed.
    if (out.Extent.Length >= 1 && out.Extent.Length <= pagesLeft) {
      out.Kind = PageKind::kFree;
      out.Span = out.Extent.Length;
    } else {
      out.BadExtent = true;
    }
  }
  // A record on page 5 with a page count of 3 puts the next read at page 8.
  position_ = page + out.Span;
}

}  // namespace qv::volume
