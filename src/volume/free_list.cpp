// The free list of a volume loaded from and saved to the volume file's free chain.
#include <algorithm>
#include <utility>
#include <vector>

#include "base/program_state.h"
#include "format/free_chain.h"
#include "volume/volume_ops.h"

namespace qv::volume {

namespace {
// The seek and the transfer of one access fail under different codes.
bool SeekFailed(VolumeFileIo& file) {
  auto* host_file = dynamic_cast<HostVolumeFile*>(&file);
  return host_file != nullptr && host_file->last_failure_was_seek();
}

void ReportFree(ErrorCode code, int io) { Report(code, {io}); }

// The free list as the catalog alone gives it: every whole page of the file after page 0
// that no block of the volume occupies. The blocks the catalog knows are the only pages
// that must be kept; what a run wrote after the definition was last saved is known to no
// catalog and is free again.
void FromCatalog(FreeList& list, const Volume& volume, int32_t file_pages) {
  std::vector<std::pair<int32_t, int32_t>> used;  // first page, page count
  if (volume.block_refs()) {
    for (const ListNode* p = volume.block_refs()->First(); p != nullptr; p = p->Next()) {
      const ChunkLocator* locator = static_cast<const BlockRef*>(p)->locator;
      if (locator != nullptr && locator->page_count > 0)
        used.emplace_back(locator->start_page, locator->page_count);
    }
  }
  std::sort(used.begin(), used.end());
  const FreeHeader kept = list.header;
  list.ClearFields();
  list.header.Signature = kept.Signature;
  list.header.DataPages = std::max(file_pages - 1, 0);
  int32_t page = 1;
  for (const auto& [start, count] : used) {
    if (stream::LowMemory()) return;
    if (start > page)
      list.Insert(std::make_unique<FreeExtent>(page, std::min(start, file_pages) - page));
    page = std::max(page, start + count);
    if (page >= file_pages) break;
  }
  if (page < file_pages) list.Insert(std::make_unique<FreeExtent>(page, file_pages - page));
  list.header.FirstFreePage = list.First() ? list.FirstExtent()->start_page : 0;
}

// A chain that is whole in every link but does not say what the pages hold: a run cut short
// between two checkpoints (killed, or the machine stopped) wrote blocks over the extents
// that the chain, saved before them, still lists.
bool ChainOutOfStep(const FreeChain& chain) {
  switch (chain.Problem) {
    case ChainProblem::kNone:
    case ChainProblem::kHeaderUnreadable:
    case ChainProblem::kNotAVolume:
      return false;
    case ChainProblem::kReadError:
      return chain.IoResult == 0;  // the file ended; a failing medium is reported
    default:
      return true;
  }
}
}  // namespace

void LoadFromFile(FreeList& list, VolumeFileIo& file, const Volume* volume) {
  FreeHeader& header = list.header;
  if (!list.empty()) list.ClearFields();
  FreeChain chain = ReadFreeChain(file);
  if (chain.Problem == ChainProblem::kHeaderUnreadable) {
    ReportFree(SeekFailed(file) ? ErrorCode::FRL000 : ErrorCode::FRL001,
               chain.IoResult != 0 ? chain.IoResult : 100);
    return;
  }
  header.Signature = chain.Header.Signature;
  header.DataPages = chain.Header.DataPages;
  header.FirstFreePage = chain.Header.FirstFreePage;
  header.FreePages = 0;
  header.LargestExtent = 0;
  if (chain.Problem == ChainProblem::kNotAVolume) {
    // Page 0 is no free header: nothing of it can be trusted.
    header = FreeHeader{};
    ReportFree(ErrorCode::FRL001, 100);
    return;
  }
  if (volume != nullptr && ChainOutOfStep(chain)) {
    FromCatalog(list, *volume, chain.FilePages);
    return;
  }
  for (const ChainExtent& e : chain.Extents) {
    if (stream::LowMemory()) return;
    list.Insert(std::make_unique<FreeExtent>(e.Page, e.Length));
  }
  if (chain.Problem == ChainProblem::kReadError) {
    ReportFree(SeekFailed(file) ? ErrorCode::FRL002 : ErrorCode::FRL003,
               chain.IoResult != 0 ? chain.IoResult : 100);
  } else if (chain.Problem != ChainProblem::kNone) {
    // A chain that loops, runs backwards or leaves the file: the extents before the bad
    // link are kept, the rest of the chain is dropped (those pages stay out of use).
    ReportFree(ErrorCode::FRL003, 100);
  }
  header.FirstFreePage = list.First() ? list.FirstExtent()->start_page : 0;
}

bool SaveToFile(FreeList& list, VolumeFileIo& file) {
  FreeHeader& header = list.header;
  header.FirstFreePage = list.First() ? list.FirstExtent()->start_page : 0;
  std::vector<FreeRun> runs;
  runs.reserve(static_cast<size_t>(list.Count()));
  for (ListNode* p = list.First(); p != nullptr; p = p->Next()) {
    auto* e = static_cast<FreeExtent*>(p);
    runs.push_back({e->start_page, e->length});
  }
  ChainWriteResult r = WriteFreeChain(file, header, runs);
  switch (r.Step) {
    case ChainWriteStep::kDone:
      return true;
    case ChainWriteStep::kBadRuns:
      // Never the case for a list kept by Insert; nothing was written.
      ReportFree(ErrorCode::FST004, 0);
      return false;
    case ChainWriteStep::kHeader:
      ReportFree(SeekFailed(file) ? ErrorCode::FST001 : ErrorCode::FST002, r.IoResult);
      return false;
    case ChainWriteStep::kExtent:
      ReportFree(SeekFailed(file) ? ErrorCode::FST003 : ErrorCode::FST004, r.IoResult);
      return false;
  }
  return false;
}

}  // namespace qv::volume
