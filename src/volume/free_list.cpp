// The free list of a volume: sorted insertion with merging, accounting, and its load from
// and save to the volume file's free chain.
#include <vector>

#include "base/program_state.h"
#include "volume/free_chain.h"
#include "volume/stored_objects.h"

namespace qv::volume {

namespace {
bool Touches(const FreeExtent& a, const FreeExtent& b) {
  return static_cast<int64_t>(a.start_page) + a.length == b.start_page ||
         static_cast<int64_t>(b.start_page) + b.length == a.start_page;
}

// The seek and the transfer of one access fail under different codes.
bool SeekFailed(VolumeFileIo& file) {
  auto* host_file = dynamic_cast<HostVolumeFile*>(&file);
  return host_file != nullptr && host_file->last_failure_was_seek();
}

void ReportFree(ErrorCode code, int io) { Report(code, {io}); }
}  // namespace

void FreeList::Insert(std::unique_ptr<FreeExtent> extent) {
  if (!extent) return;
  if (extent->start_page < header.first_free_page) header.first_free_page = extent->start_page;
  FreeExtent* c = nullptr;
  for (ListNode* p = First(); p != nullptr; p = p->Next()) {
    auto* e = static_cast<FreeExtent*>(p);
    if (Touches(*e, *extent) || e->start_page >= extent->start_page) {
      c = e;
      break;
    }
  }
  if (c == nullptr) {
    Append(std::move(extent));
  } else if (Touches(*c, *extent)) {
    header.free_pages += extent->length;
    if (extent->start_page < c->start_page) c->start_page = extent->start_page;
    c->length += extent->length;
    if (c->length > header.largest_extent) {
      header.largest_extent = c->length;
      largest = c;
    }
  } else {
    FreeExtent* raw = extent.get();
    header.free_pages += extent->length;
    LinkedList::InsertBefore(std::move(extent), c);
    if (raw->length > header.largest_extent) {
      header.largest_extent = raw->length;
      largest = raw;
    }
  }
  header.first_free_page = First() ? FirstExtent()->start_page : 0;
}

void FreeList::Append(std::unique_ptr<ListNode> item) {
  auto* extent = dynamic_cast<FreeExtent*>(item.get());
  if (extent == nullptr) return;
  header.free_pages += extent->length;
  LinkedList::Append(std::move(item));
  if (extent->length > header.largest_extent) {
    header.largest_extent = extent->length;
    largest = extent;
  }
  header.first_free_page = FirstExtent()->start_page;
}

std::unique_ptr<ListNode> FreeList::Remove(const ListNode* item) {
  std::unique_ptr<ListNode> out = LinkedList::Remove(item);
  if (!out) return out;
  header.free_pages -= static_cast<FreeExtent*>(out.get())->length;
  header.largest_extent = 0;
  largest = nullptr;
  for (ListNode* p = First(); p != nullptr; p = p->Next()) {
    auto* e = static_cast<FreeExtent*>(p);
    if (e->length > header.largest_extent) {
      header.largest_extent = e->length;
      largest = e;
    }
  }
  if (empty()) header.first_free_page = 0;
  return out;
}

void FreeList::ClearFields() {
  LinkedList::ClearFields();
  header = FreeListHeader{};
  largest = nullptr;
}

void FreeList::LoadFromFile(VolumeFileIo& file) {
  if (!empty()) ClearFields();
  FreeChain chain = ReadFreeChain(file);
  if (chain.Problem == ChainProblem::kHeaderUnreadable) {
    ReportFree(SeekFailed(file) ? ErrorCode::FRL000 : ErrorCode::FRL001,
               chain.IoResult != 0 ? chain.IoResult : 100);
    return;
  }
  header.signature = chain.Header.Signature;
  header.data_pages = chain.Header.DataPages;
  header.first_free_page = chain.Header.FirstFreePage;
  header.free_pages = 0;
  header.largest_extent = 0;
  if (chain.Problem == ChainProblem::kNotAVolume) {
    // Page 0 is no free header: nothing of it can be trusted.
    header = FreeListHeader{};
    ReportFree(ErrorCode::FRL001, 100);
    return;
  }
  for (const ChainExtent& e : chain.Extents) {
    if (stream::LowMemory()) return;
    Insert(std::make_unique<FreeExtent>(e.Page, e.Length));
  }
  if (chain.Problem == ChainProblem::kReadError) {
    ReportFree(SeekFailed(file) ? ErrorCode::FRL002 : ErrorCode::FRL003,
               chain.IoResult != 0 ? chain.IoResult : 100);
  } else if (chain.Problem != ChainProblem::kNone) {
    // A chain that loops, runs backwards or leaves the file: the extents before the bad
    // link are kept, the rest of the chain is dropped (those pages stay out of use).
    ReportFree(ErrorCode::FRL003, 100);
  }
  header.first_free_page = First() ? FirstExtent()->start_page : 0;
}

bool FreeList::SaveToFile(VolumeFileIo& file) {
  header.first_free_page = First() ? FirstExtent()->start_page : 0;
  std::vector<FreeRun> runs;
  runs.reserve(static_cast<size_t>(Count()));
  for (ListNode* p = First(); p != nullptr; p = p->Next()) {
    auto* e = static_cast<FreeExtent*>(p);
    runs.push_back({e->start_page, e->length});
  }
  ChainWriteResult r = WriteFreeChain(file, header.ToFormat(), runs);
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
