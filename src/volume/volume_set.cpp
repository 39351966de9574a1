// The volume set's drivers: StoreBlock and NextVolume (backup), RestoreAll (restore) and
// RebuildAll (rebuild).
#include <algorithm>
#include <cmath>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "volume/volume_ops.h"

namespace qv::volume {

using catalog::BackupSet;
using catalog::SetStatistics;

namespace {

// More pages than this written since the last checkpoint: the free list is saved again,
// and the job saves the definition.
constexpr uint16_t kCheckpointPages = 10240;

std::unique_ptr<Volume> NewVolumeFor(char dest_kind) {
  if (dest_kind == 'D') return std::make_unique<DiskVolume>();
  if (dest_kind == 'T') return std::make_unique<TapeVolume>();
  return std::make_unique<Volume>();
}

}  // namespace

namespace {

// After pages were stored: the checkpoint when enough were written since the last one.
void StoredPages(RunContext& run);

// Writes `pages` pages with `write` on a volume with room, asking for disks as needed.
template <class Write>
void StorePages(RunContext& run, int16_t pages, std::unique_ptr<ChunkLocator>& locator,
                Write&& write) {
  VolumeSet& vs = run.volumes();
  locator.reset();
  bool done = false;
  do {
    if (vs.current != nullptr && HasFreeSpace(run, *vs.current, pages))
      done = write(*vs.current);
    else
      NextVolume(run, pages);
    if (AbortFlag()) {
      if (vs.current != nullptr) Close(*vs.current);
      vs.current = nullptr;
      return;
    }
  } while (!done);
  run.pages_since_save = static_cast<uint16_t>(run.pages_since_save + pages);
  StoredPages(run);
}

}  // namespace

void StoreBlock(RunContext& run, std::unique_ptr<ChunkLocator>& locator) {
  StorePages(run, static_cast<int16_t>(run.transfer.Header.PageCount), locator,
             [&](Volume& v) { return WritePage(run, v, locator); });
}

void StoreAddition(RunContext& run, const std::vector<uint8_t>& pages,
                   std::unique_ptr<ChunkLocator>& locator) {
  StorePages(run, static_cast<int16_t>(pages.size() / kPageSize), locator,
             [&](Volume& v) { return WriteAdditionPages(run, v, pages, locator); });
}

namespace {

void StoredPages(RunContext& run) {
  VolumeSet& vs = run.volumes();
  if (run.pages_since_save > kCheckpointPages) {
    run.pages_since_save = 0;
    if (vs.current->free_list_stale) {
      SaveFreeList(*vs.current);
      run.Checkpoint();
      catalog::EstimateVolumes(run.set(), &run.store_measure);
    }
  }
}

}  // namespace

void NextVolume(RunContext& run, int16_t pages) {
  BackupSet& set = run.set();
  VolumeSet& vs = run.volumes();
  vs.SetVolumeNumber(static_cast<int16_t>(vs.VolumeNumber() + 1));
  if (vs.current != nullptr) {
    if (vs.current->free_list_stale) {
      SaveFreeList(*vs.current);
      run.pages_since_save = 0;
      vs.current->free_list_stale = false;
      run.Checkpoint();
    }
    Close(*vs.current);
  }
  catalog::EstimateVolumes(set, &run.store_measure);
  App().Broadcast(cm::kStatusRecord, EventInfo::Object(&set.statistics));

  if (vs.current != nullptr && vs.current != vs.Last())
    vs.current = static_cast<Volume*>(vs.current->Next());
  else if (vs.current == nullptr && static_cast<int32_t>(vs.VolumeNumber()) <= vs.Count())
    vs.current = vs.VolumeAt(vs.VolumeNumber());
  else
    vs.current = nullptr;

  if (vs.current != nullptr && !vs.current->needs_prepare) {
    vs.current->disk_free_pages = 0;
    if (!HasFreeSpace(run, *vs.current, pages) && !HasObsolete(*vs.current) &&
        static_cast<int32_t>(vs.VolumeNumber()) != vs.Count()) {
      App().Broadcast(cm::kStatusRecord, EventInfo::Object(&set.statistics));
      App().Broadcast(cm::kVolumeProgress, EventInfo::Number(VolumeSet::PercentInUse(*vs.current)));
      return;
    }
    Mount(run, *vs.current, false);
    if (AbortFlag()) return;
    App().Broadcast(cm::kVolumeProgress, EventInfo::Number(VolumeSet::PercentInUse(*vs.current)));
    ScratchObsolete(run, *vs.current);
  } else {
    App().Broadcast(cm::kVolumeProgress, EventInfo::Number(0));
    std::unique_ptr<Volume> fresh;
    if (vs.current == nullptr) {
      fresh = NewVolumeFor(set.dest_kind);
      vs.current = fresh.get();
    }
    vs.current->disk_free_pages = 0;
    do {
      Mount(run, *vs.current, true);
      if (AbortFlag()) {
        // A new volume goes with its object; one of the set stays in the set.
        vs.current = nullptr;
        return;
      }
    } while (!Prepare(run, *vs.current));
    if (fresh) {
      vs.Append(std::move(fresh));
      set.statistics.Add(SetStatistics::kVolumeCount, 1);
    }
    vs.current->needs_prepare = false;
  }
  App().Broadcast(cm::kStatusRecord, EventInfo::Object(&set.statistics));
  App().Broadcast(cm::kVolumeProgress, EventInfo::Number(VolumeSet::PercentInUse(*vs.current)));
}

void RestoreAll(RunContext& run) {
  BackupSet& set = run.set();
  VolumeSet& vs = run.volumes();
  // No path this restore writes goes through a symbolic link, one it made itself included.
  struct RefuseLinks {
    RefuseLinks() { CurrentHost().RefuseLinksInPaths(true); }
    ~RefuseLinks() { CurrentHost().RefuseLinksInPaths(false); }
    RefuseLinks(const RefuseLinks&) = delete;
    RefuseLinks& operator=(const RefuseLinks&) = delete;
  } refuse_links;
  BeginRestore(run);
  vs.SetVolumeNumber(1);
  vs.current = static_cast<Volume*>(vs.First());
  while (vs.current != nullptr) {
    if (RestoreMe(*vs.current)) {
      if (vs.current->needs_prepare) {
        Report(ErrorCode::BDRM000, {vs.VolumeNumber()});
      } else {
        App().Broadcast(cm::kStatusRecord, EventInfo::Object(&set.statistics));
        bool opened = false;
        while (!opened) {
          Mount(run, *vs.current, false);
          if (AbortFlag()) break;
          opened = Open(run, *vs.current);
          if (AbortFlag()) break;
        }
        if (opened && !AbortFlag()) {
          RestoreMarked(run, *vs.current);
          Close(*vs.current);
        }
      }
    }
    if (AbortFlag()) {
      Close(*vs.current);
      vs.current = nullptr;
    } else {
      vs.current = static_cast<Volume*>(vs.current->Next());
    }
    if (vs.current != nullptr) vs.SetVolumeNumber(static_cast<int16_t>(vs.VolumeNumber() + 1));
  }
  if (run.restore_file) run.restore_file->Close();
  run.restore_file.reset();
  run.restore_target.clear();
  EndRestore(run);
}

void RebuildAll(RunContext& run, const std::function<void()>& redraw) {
  BackupSet& set = run.set();
  VolumeSet& vs = run.volumes();
  vs.SetVolumeNumber(0);
  run.found_additions.clear();
  std::unique_ptr<Volume> fresh;
  for (;;) {
    if (stream::LowMemory()) {
      // The catalog could take no further disk: what was read is kept, and said to be
      // incomplete.
      Report(ErrorCode::DVCM08, {0});
      break;
    }
    // Only a disk volume can be read back; the others have nothing to scan.
    if (set.dest_kind != 'D') break;
    fresh = NewVolumeFor(set.dest_kind);
    vs.current = fresh.get();
    vs.SetVolumeNumber(static_cast<int16_t>(vs.VolumeNumber() + 1));
    bool opened = false;
    while (!opened) {
      Mount(run, *vs.current, false);
      if (AbortFlag()) break;
      // After the first disk, a drive that holds no file of the next volume holds no
      // further disk of the set (on a drive that is no media changer the last disk is still
      // in): the rebuild is complete, as when the prompt for that disk is cancelled.
      if (vs.VolumeNumber() > 1 && VolumeFileAbsent(run, *vs.current)) break;
      opened = Open(run, *vs.current);
      if (AbortFlag()) break;
    }
    if (AbortFlag() || !opened) break;
    vs.Append(std::move(fresh));
    set.statistics.Add(SetStatistics::kVolumeCount, 1);
    vs.SetVolumeNumber(static_cast<int16_t>(set.statistics.Long(SetStatistics::kVolumeCount)));
    CreateMaster(run, *vs.current);
    Close(*vs.current);
    if (redraw) redraw();
    // A rebuild stopped inside a disk (a damaged block answered Cancel, memory spent) asks
    // for no further disk.
    if (AbortFlag()) break;
  }
  if (fresh) Close(*fresh);
  fresh.reset();
  vs.current = nullptr;
  // The host information, once every block it may describe is in the catalog; older
  // records first, so that a directory keeps what the newest run wrote of it.
  std::stable_sort(run.found_additions.begin(), run.found_additions.end(),
                   [](const RunContext::FoundAddition& a, const RunContext::FoundAddition& b) {
                     return a.record.Header.Generation < b.record.Header.Generation;
                   });
  for (RunContext::FoundAddition& found : run.found_additions) {
    if (found.volume < 1 || found.volume > vs.Count()) continue;
    std::string problem;
    auto locator =
        std::make_unique<ChunkLocator>(0, found.volume, found.page, found.record.Header.PageCount);
    if (!set.EnterHostRecord(found.record, std::move(locator), &problem))
      Report(ErrorCode::DVCM10, {found.page, static_cast<int32_t>(found.volume), problem});
  }
  run.found_additions.clear();
  AbortFlag() = false;
}

}  // namespace qv::volume

namespace qv::volume {

void RunRestore(RunContext& run) {
  BackupSet& set = run.set();
  SetStatistics& s = set.statistics;
  s.SetLong(SetStatistics::kRunStartRestoreBytes, s.Long(SetStatistics::kRestoreBytes));
  const int64_t files = s.Long(SetStatistics::kBackedUpFiles);
  const int64_t bytes = s.Long(SetStatistics::kCopiedBytes);
  BeginRestore(run);
  if (set.volumes().Count() > 0) RestoreAll(run);
  s.SetLong(SetStatistics::kBackedUpFiles, files);
  s.SetLong(SetStatistics::kCopiedBytes, bytes);
}

}  // namespace qv::volume
