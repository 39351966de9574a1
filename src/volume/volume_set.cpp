// The volume set's drivers: StoreBlock and NextVolume (backup), RestoreAll (restore) and
// RebuildAll (rebuild).
#include <cmath>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "jobs/backup_run.h"
#include "volume/stored_objects.h"

namespace qv::volume {

using catalog::BackupSet;
using catalog::SetStatistics;

namespace {

// More pages than this written since the last checkpoint: the free list and the
// definition are saved again.
constexpr uint16_t kCheckpointPages = 10240;

BackupSet& Set() { return *qv::CurrentSet(); }

std::unique_ptr<Volume> NewVolumeFor(char dest_kind) {
  if (dest_kind == 'D') return std::make_unique<DiskVolume>();
  if (dest_kind == 'T') return std::make_unique<TapeVolume>();
  return std::make_unique<Volume>();
}

}  // namespace

int32_t VolumeSet::PercentInUse(const Volume& volume) {
  const int64_t data = volume.free_list().header.data_pages;
  const int64_t free = volume.free_list().header.free_pages;
  const int64_t disk = volume.disk_free_pages;
  if (data + disk <= 0 || data <= free) return 0;
  return static_cast<int32_t>(
      std::lround(static_cast<double>(data - free) * 100.0 / static_cast<double>(data + disk)));
}

void VolumeSet::AttachBlock(catalog::FileVersion& version, std::unique_ptr<ChunkLocator> locator) {
  if (!locator) return;
  ChunkLocator* raw = locator.get();
  version.chunks().Append(std::move(locator));
  if (current != nullptr && current->block_refs() != nullptr)
    current->block_refs()->Append(std::make_unique<BlockRef>(&version, raw));
}

void VolumeSet::StoreBlock(std::unique_ptr<ChunkLocator>& locator) {
  locator.reset();
  const auto pages = static_cast<int16_t>(transfer.Header.PageCount);
  bool done = false;
  do {
    if (current != nullptr && current->HasFreeSpace(pages))
      done = current->WritePage(locator);
    else
      NextVolume();
    if (AbortFlag()) {
      if (current != nullptr) current->Close();
      current = nullptr;
      return;
    }
  } while (!done);
  pages_since_save = static_cast<uint16_t>(pages_since_save + pages);
  if (pages_since_save > kCheckpointPages) {
    pages_since_save = 0;
    if (current->free_list_stale) {
      current->SaveFreeList();
      App().DeliverCommand(cm::kSave, EventInfo::None());
      jobs::EstimateVolumes(Set());
    }
  }
}

void VolumeSet::NextVolume() {
  BackupSet& set = Set();
  SetVolumeNumber(static_cast<int16_t>(VolumeNumber() + 1));
  if (current != nullptr) {
    if (current->free_list_stale) {
      current->SaveFreeList();
      pages_since_save = 0;
      current->free_list_stale = false;
      App().DeliverCommand(cm::kSave, EventInfo::None());
    }
    current->Close();
  }
  jobs::EstimateVolumes(set);
  App().Broadcast(cm::kStatusRecord, EventInfo::Object(&set.statistics));

  if (current != nullptr && current != Last())
    current = static_cast<Volume*>(current->Next());
  else if (current == nullptr && static_cast<int32_t>(VolumeNumber()) <= Count())
    current = VolumeAt(VolumeNumber());
  else
    current = nullptr;

  const auto pages = static_cast<int16_t>(transfer.Header.PageCount);
  if (current != nullptr && !current->needs_prepare) {
    current->disk_free_pages = 0;
    if (!current->HasFreeSpace(pages) && !current->HasObsolete() &&
        static_cast<int32_t>(VolumeNumber()) != Count()) {
      App().Broadcast(cm::kStatusRecord, EventInfo::Object(&set.statistics));
      App().Broadcast(cm::kVolumeProgress, EventInfo::Number(PercentInUse(*current)));
      return;
    }
    current->Mount(false);
    if (AbortFlag()) return;
    App().Broadcast(cm::kVolumeProgress, EventInfo::Number(PercentInUse(*current)));
    current->ScratchObsolete();
  } else {
    App().Broadcast(cm::kVolumeProgress, EventInfo::Number(0));
    std::unique_ptr<Volume> fresh;
    if (current == nullptr) {
      fresh = NewVolumeFor(set.dest_kind);
      current = fresh.get();
    }
    current->disk_free_pages = 0;
    do {
      current->Mount(true);
      if (AbortFlag()) {
        // A new volume goes with its object; one of the set stays in the set.
        current = nullptr;
        return;
      }
    } while (!current->Prepare());
    if (fresh) {
      Append(std::move(fresh));
      set.statistics.Add(SetStatistics::kVolumeCount, 1);
    }
    current->needs_prepare = false;
  }
  App().Broadcast(cm::kStatusRecord, EventInfo::Object(&set.statistics));
  App().Broadcast(cm::kVolumeProgress, EventInfo::Number(PercentInUse(*current)));
}

void VolumeSet::RestoreAll() {
  BackupSet& set = Set();
  SetVolumeNumber(1);
  current = static_cast<Volume*>(First());
  while (current != nullptr) {
    if (current->RestoreMe()) {
      if (current->needs_prepare) {
        Report(ErrorCode::BDRM000, {VolumeNumber()});
      } else {
        App().Broadcast(cm::kStatusRecord, EventInfo::Object(&set.statistics));
        bool opened = false;
        while (!opened) {
          current->Mount(false);
          if (AbortFlag()) break;
          opened = current->Open();
          if (AbortFlag()) break;
        }
        if (opened && !AbortFlag()) {
          current->RestoreMarked();
          current->Close();
        }
      }
    }
    if (AbortFlag()) {
      current->Close();
      current = nullptr;
    } else {
      current = static_cast<Volume*>(current->Next());
    }
    if (current != nullptr) SetVolumeNumber(static_cast<int16_t>(VolumeNumber() + 1));
  }
  if (restore_file) restore_file->Close();
  restore_file.reset();
  restore_target.clear();
}

void VolumeSet::RebuildAll(const std::function<void()>& redraw) {
  BackupSet& set = Set();
  SetVolumeNumber(0);
  std::unique_ptr<Volume> fresh;
  for (;;) {
    if (stream::LowMemory()) break;
    // Only a disk volume can be read back; the others have nothing to scan.
    if (set.dest_kind != 'D') break;
    fresh = NewVolumeFor(set.dest_kind);
    current = fresh.get();
    SetVolumeNumber(static_cast<int16_t>(VolumeNumber() + 1));
    bool opened = false;
    while (!opened) {
      current->Mount(false);
      if (AbortFlag()) break;
      opened = current->Open();
      if (AbortFlag()) break;
    }
    if (AbortFlag() || !opened) break;
    Append(std::move(fresh));
    set.statistics.Add(SetStatistics::kVolumeCount, 1);
    SetVolumeNumber(static_cast<int16_t>(set.statistics.Long(SetStatistics::kVolumeCount)));
    current->CreateMaster();
    current->Close();
    if (redraw) redraw();
  }
  if (fresh) fresh->Close();
  fresh.reset();
  current = nullptr;
  AbortFlag() = false;
}

}  // namespace qv::volume
