// Block records read from and written to a volume file at a page.
#pragma once

#include <cstdint>
#include <vector>

#include "format/block_record.h"
#include "format/volume_format_file.h"

namespace qv::volume {

struct RecordReadResult {
  RecordStatus Status = RecordStatus::kOk;
  int IoResult = 0;  // nonzero when the first page could not be read (Status kUnreadable)
};

// Reads the record that starts at `page`. Its pages must lie inside the file's whole
// pages; every length is checked before it is used (see ParseBlockRecord). On failure
// `out` holds the header and path as far as the first page has them, and no data.
// `scratch` is a buffer the caller may keep between calls.
RecordReadResult ReadBlockRecordAt(VolumeFileIo& file, int32_t page, BlockRecord& out,
                                   std::vector<uint8_t>& scratch);

struct RecordWriteResult {
  bool Encoded = false;  // false: the record's header disagrees with its contents
  int IoResult = 0;
};

// Writes the record's pages (tail of the last page zeroed) at `page`, in one write.
RecordWriteResult WriteBlockRecordAt(VolumeFileIo& file, int32_t page, const BlockRecord& record,
                                     std::vector<uint8_t>& scratch);

}  // namespace qv::volume
