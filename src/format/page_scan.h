// The page-by-page reader of a volume file, as a rebuild sees it: from page 1 to the last
// whole page, each step yields one item — a block record, a free extent or an unknown
// page — and moves past the pages it covers. It catalogues nothing; what is done with each
// item is its caller's business.
//
// Every step moves at least one page forward and never past the end of the file, so a
// scan of a file of N pages ends after at most N - 1 steps whatever the pages hold:
//   - a block whose header is sound moves past its page count, whether its checksum is
//     right or not (the pages of a damaged block are neither a block nor free);
//   - a page whose signature is not "!s" but that shows every other mark of a record (its
//     checksum and complement add up to 0, its page count is the one its lengths need and
//     stays inside the file) is a damaged block as well: a record whose signature took a
//     hit. It moves past its page count;
//   - a block whose header is impossible (page count 0, lengths past the data buffer, a
//     page count that disagrees with its lengths or runs past the end of the file) moves
//     one page: its page count cannot be trusted to skip anything. The pages its page count
//     or its lengths would cover are still its own (Holds): they are not free;
//   - a record of an addition ("!x") whose header is sound moves past its page count,
//     whether its checksum is right or not;
//   - a free extent moves past its length; an extent head whose length is below 1 or runs
//     past the end of the file is an unknown page and moves one page;
//   - any other page, and a page that cannot be read, moves one page.
#pragma once

#include <cstdint>
#include <vector>

#include "format/block_record.h"
#include "format/host_additions.h"
#include "format/volume_format.h"
#include "format/volume_format_file.h"

namespace qv::volume {

enum class PageKind { kBlock, kFree, kUnknown, kAddition };

const char* PageKindName(PageKind kind);  // "block", "free", "unknown", "addition"

struct ScannedPage {
  int32_t Page = 0;  // first page of the item
  int32_t Span = 1;  // pages the scan moved past: the next item starts at Page + Span
  PageKind Kind = PageKind::kUnknown;
  uint16_t Signature = 0;  // the page's first two bytes (0 when it could not be read)
  int IoResult = 0;        // nonzero when the page could not be read (Kind is kUnknown)

  // kBlock. Status says whether the record could be read at all; when it is not kOk the
  // record holds the header and the path as far as they go, no data, and Checksum is kBad.
  // kBadSignature: a page that is a record in all but its signature.
  BlockRecord Record;
  RecordStatus Status = RecordStatus::kOk;
  ChecksumState Checksum = ChecksumState::kUnchecked;

  // kAddition: a record of this host's additions (host_additions.h) whose header is sound;
  // AdditionState says whether the whole record is (Addition holds what could be read).
  AdditionRecord Addition;
  AdditionStatus AdditionState = AdditionStatus::kOk;

  // kFree, and kUnknown with BadExtent: the extent head as stored.
  ExtentHead Extent;
  bool BadExtent = false;  // an "!a" page whose length is out of range

  // kBlock: the pages from Page on that may belong to the record (at least Span, never past
  // the end of the file). A rebuild frees none of them: an unknown page among them is part
  // of a damaged record, not free space.
  int32_t Holds = 1;
};

// Whether a page that does not start with "!s" shows every other mark of a block record.
bool LooksLikeRecord(const BlockHeader& header, int64_t pages_left);

class PageScanner {
 public:
  explicit PageScanner(VolumeFileIo& file);

  int32_t FilePages() const { return filePages_; }   // whole pages of the file
  bool SizeUnknown() const { return sizeUnknown_; }  // the file's size could not be read
  int32_t Position() const { return position_; }     // the page the next step reads
  bool AtEnd() const { return position_ >= filePages_; }

  // Reads the item at Position() into `out` and advances past it. `out` may be reused
  // from step to step (its buffers are kept). Does nothing at the end.
  void ReadNextPage(ScannedPage& out);

 private:
  VolumeFileIo& file_;
  int32_t filePages_ = 0;
  bool sizeUnknown_ = false;
  int32_t position_ = 1;
  std::vector<uint8_t> buffer_;
};

}  // namespace qv::volume
