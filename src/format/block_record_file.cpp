/*
 * Moves block records between a volume file and a scratch buffer the caller keeps. A read fetches
 * the first page and checks the header's numbers against each other and against the file's whole
 * pages. Only then does it fetch the remaining pages in one more read and hand everything to
 * ParseBlockRecord. A write encodes all pages into scratch and issues one write. Both refuse page
 * 0.
 */
#include "format/block_record_file.h"

#include <algorithm>
#include <span>

namespace qv::volume {

RecordReadResult ReadBlockRecordAt(VolumeFileIo& file, int32_t page, BlockRecord& out,
                                   std::vector<uint8_t>& scratch) {
  RecordReadResult result;
  out.Header = BlockHeader{};
  out.Path.clear();
  out.Data.clear();
  const int64_t size = file.Size();
  const int64_t filePages = size < 0 ? 0 : size / kPageSize;
  // A page that is 0, or whose bytes are not all inside the file's whole pages, is refused before
  // any read.
  if (page < 1 || page >= filePages) {
    result.Status = RecordStatus::kPastEnd;
    return result;
  }
  const int64_t offset = static_cast<int64_t>(page) * kPageSize;
  scratch.resize(kPageSize);
  result.IoResult = file.ReadAt(offset, scratch);
  if (result.IoResult != 0) {
    result.Status = RecordStatus::kUnreadable;
    return result;
  }
  BlockHeader header =
      DecodeBlockHeader(std::span<const uint8_t>(scratch).first<kBlockHeaderSize>());
  RecordStatus status = CheckBlockHeader(header);
  // filePages - page is the number of whole pages left from here: with 10 pages and page 7, a
  // PageCount of 4 is refused.
  if (status == RecordStatus::kOk && header.PageCount > filePages - page) {
    status = RecordStatus::kPastEnd;
  }
  if (status == RecordStatus::kOk && header.PageCount > 1) {
    scratch.resize(static_cast<size_t>(header.PageCount) * kPageSize);
    std::span<uint8_t> rest(scratch.data() + kPageSize, scratch.size() - kPageSize);
    if (file.ReadAt(offset + kPageSize, rest) != 0) {
      // Shrinks back to one page so the fallback below parses only bytes that were read; IoResult
      // stays 0 for this failure.
      scratch.resize(kPageSize);
      status = RecordStatus::kUnreadable;
    }
  }
  if (status == RecordStatus::kOk) {
    result.Status = ParseBlockRecord(scratch, out);
    return result;
  }
  // Header and path only: the path always lies inside the first page.
  ParseBlockRecord(std::span<const uint8_t>(scratch).first<kPageSize>(), out);
  out.Data.clear();
  result.Status = status;
  return result;
}

RecordWriteResult WriteBlockRecordAt(VolumeFileIo& file, int32_t page, const BlockRecord& record,
                                     std::vector<uint8_t>& scratch) {
  RecordWriteResult result;
  scratch.resize(static_cast<size_t>(std::max<int>(record.Header.PageCount, 1)) * kPageSize);
  // Page 0, or a header that disagrees with its path and data, leaves Encoded false and writes
  // nothing.
  if (page < 1 || !EncodeBlockRecord(record, scratch)) return result;
  result.Encoded = true;
  result.IoResult = file.WriteAt(static_cast<int64_t>(page) * kPageSize, scratch);
  return result;
}

}  // namespace qv::volume
