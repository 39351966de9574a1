// Fuzz target: an arbitrary byte string taken as a whole volume file. Reads the free
// chain, scans every page, dumps it both ways and parses a record at every page start.
// Nothing may crash, read out of bounds or hang; the scan must end within one step per
// page and cover each page at most once; what a block holds stays inside the file; a
// block's data expand by its method within one block.
#include "format/page_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compress/block_codec.h"
#include "format/block_record.h"
#include "format/free_chain.h"
#include "format/host_additions.h"
#include "format/volume_format_dump.h"
#include "format/volume_format_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::volume;
  MemoryVolumeFile file(std::vector<uint8_t>(data, data + size));

  FreeChain chain = ReadFreeChain(file);
  int64_t lastEnd = 1;
  for (const ChainExtent& e : chain.Extents) {
    if (e.Page < lastEnd || e.Length < 1 ||
        static_cast<int64_t>(e.Page) + e.Length > chain.FilePages) {
      std::abort();
    }
    lastEnd = static_cast<int64_t>(e.Page) + e.Length;
  }

  PageScanner scanner(file);
  ScannedPage item;
  qv::BlockBuffers buffers;
  int64_t expected = 1;
  int64_t steps = 0;
  while (!scanner.AtEnd()) {
    scanner.ReadNextPage(item);
    if (item.Page != expected || item.Span < 1 ||
        static_cast<int64_t>(item.Page) + item.Span > scanner.FilePages() ||
        ++steps > scanner.FilePages()) {
      std::abort();
    }
    // The pages a block holds out of the free list cover its span and stay in the file.
    if (item.Kind == PageKind::kBlock &&
        (item.Holds < item.Span ||
         static_cast<int64_t>(item.Page) + item.Holds > scanner.FilePages())) {
      std::abort();
    }
    if (item.Kind == PageKind::kBlock && item.Status == RecordStatus::kOk &&
        (item.Record.Path.size() != item.Record.Header.PathLength ||
         item.Record.Data.size() != item.Record.Header.DataLength)) {
      std::abort();
    }
    // A block's data expanded by its method, as a restore would: whatever the method byte,
    // a known result and at most one block.
    if (item.Kind == PageKind::kBlock && item.Status == RecordStatus::kOk) {
      const int result = qv::ExpandStored(item.Record.Header.Method, item.Record.Data.data(),
                                          item.Record.Data.size(), buffers);
      if (result != qv::kExpandDone && result != qv::kExpandEmpty && result != qv::kExpandBadCode &&
          result != qv::kExpandUnknownMethod)
        std::abort();
      if (buffers.pair().TargetLength > qv::kExpandLimit ||
          (result == qv::kExpandUnknownMethod) == qv::KnownMethod(item.Record.Header.Method))
        std::abort();
    }
    // A record of host information: its payload read as a rebuild reads it, and written
    // back the same.
    if (item.Kind == PageKind::kAddition) {
      if (item.Holds != item.Span) std::abort();
      HostRecordPayload payload;
      if (item.AdditionState == AdditionStatus::kOk &&
          ReadHostRecordPayload(item.Addition.Payload, &payload) == FieldProblem::kNone) {
        std::vector<uint8_t> again;
        WriteHostRecordPayload(payload, again);
        HostRecordPayload twice;
        if (ReadHostRecordPayload(again, &twice) != FieldProblem::kNone ||
            twice.entries.size() != payload.entries.size())
          std::abort();
      }
    }
    expected = item.Page + item.Span;
  }

  size_t total = 0;
  DumpVolume(file, true, [&](std::string_view s) { total += s.size(); });
  DumpVolume(file, false, [&](std::string_view s) { total += s.size(); });

  // The record readers on their own, from every page start and from odd offsets.
  BlockRecord record;
  AdditionRecord addition;
  HostRecordPayload payload;
  for (size_t at = 0; at < size; at += (at % 512 == 0 ? 7 : 505)) {
    std::span<const uint8_t> rest(data + at, size - at);
    if (ParseAdditionRecord(rest, &addition) == AdditionStatus::kOk)
      ReadHostRecordPayload(addition.Payload, &payload);
    ReadHostRecordPayload(rest, &payload);
    if (ParseBlockRecord(rest, record) == RecordStatus::kOk) {
      std::vector<uint8_t> again(static_cast<size_t>(record.Header.PageCount) * kPageSize);
      if (!EncodeBlockRecord(record, again)) std::abort();
      VerifyBlockChecksum(record);
    }
  }
  return 0;
}
