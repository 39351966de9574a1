// The free list of a volume loaded from and saved to the volume file's free chain.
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
}  // namespace

void LoadFromFile(FreeList& list, VolumeFileIo& file) {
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
