// The volume set's drivers: StoreBlock and NextVolume (backup), RestoreAll (restore) and
// RebuildAll (rebuild).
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

void StoreBlock(RunContext& run, std::unique_ptr<ChunkLocator>& locator) {
  VolumeSet& vs = run.volumes();
  locator.reset();
  const auto pages = static_cast<int16_t>(run.transfer.Header.PageCount);
  bool done = false;
  do {
    if (vs.current != nullptr && HasFreeSpace(run, *vs.current, pages))
      done = WritePage(run, *vs.current, locator);
    else
      NextVolume(run);
    if (AbortFlag()) {
      if (vs.current != nullptr) Close(*vs.current);
      vs.current = nullptr;
      return;
    }
  } while (!done);
  run.pages_since_save = static_cast<uint16_t>(run.pages_since_save + pages);
  if (run.pages_since_save > kCheckpointPages) {
    run.pages_since_save = 0;
    if (vs.current->free_list_stale) {
      SaveFreeList(*vs.current);
      run.Checkpoint();
      catalog::EstimateVolumes(run.set(), &run.store_measure);
    }
  }
}

void NextVolume(RunContext& run) {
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

  const auto pages = static_cast<int16_t>(run.transfer.Header.PageCount);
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
