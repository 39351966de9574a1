#include "jobs/host_records.h"

#include <string>
#include <vector>

#include "base/program_state.h"
#include "catalog/host_info.h"
#include "format/host_additions.h"
#include "volume/volume_ops.h"

namespace qv::jobs {

using catalog::BackupSet;
using catalog::DirectoryEntry;
using catalog::FileEntry;
using catalog::FileVersion;

namespace {

// Leaves room in a record for the entry after the last that fits: a name of 255 bytes and a
// link target of 4095.
constexpr size_t kRoomForEntry = 4608;

struct Batch {
  volume::HostRecordPayload payload;
  std::vector<catalog::HostInfo*> infos;  // the directory's (when held), then the entries'
  size_t bytes = 0;                       // a bound of the payload's length
};

// Writes one record of the directory's batch and gives its entries its number. False when
// the run was cancelled or the medium refused it.
bool WriteBatch(BackupContext& run, const DirectoryEntry& dir, Batch& batch,
                catalog::OwnerTable& owners) {
  BackupSet& set = run.set();
  batch.payload.owners = owners.owners();
  volume::AdditionRecord record;
  const std::string& path = dir.path();
  const bool lettered = path.size() >= 2 && path[1] == ':';
  record.Header.DriveLetter = static_cast<uint8_t>(lettered ? path[0] : 'C');
  record.Header.Generation = set.generation;
  record.Path = lettered ? path.substr(2) : path;
  volume::WriteHostRecordPayload(batch.payload, record.Payload);
  std::vector<uint8_t> pages;
  if (!volume::EncodeAdditionRecord(record, pages)) return true;  // a path past 255 bytes
  std::unique_ptr<volume::ChunkLocator> locator;
  volume::StoreAddition(run, pages, locator);
  if (!locator) return false;
  const uint32_t number = set.AddHostRecord(std::move(locator));
  for (catalog::HostInfo* info : batch.infos) info->record = number;
  return true;
}

bool IsRoot(const DirectoryEntry& dir) {
  const std::string& path = dir.path();
  return path.size() == 2 && path[1] == ':';
}

// The records of `dir` alone.
bool WriteOne(BackupContext& run, DirectoryEntry& dir) {
  const bool root = IsRoot(dir);
  Batch batch;
  catalog::OwnerTable owners;
  // A directory's own information is written again when a reading found it changed (which
  // took its record away) or it never was; the root stands for the drive and has none.
  if (!root && dir.IsMarked() && dir.host.known() && dir.host.record == 0) {
    batch.payload.has_directory = true;
    batch.payload.directory = catalog::ToFields(dir.host, owners);
    batch.infos.push_back(&dir.host);
  }
  for (catalog::ListNode* p = dir.First(); p != nullptr; p = p->Next()) {
    auto* entry = static_cast<catalog::CatalogEntry*>(p);
    if (entry->IsLink()) continue;
    auto* file = static_cast<FileEntry*>(entry);
    for (catalog::ListNode* q = file->versions().First(); q != nullptr; q = q->Next()) {
      auto* v = static_cast<FileVersion*>(q);
      // What this run (or a run that wrote no record) backed up whole.
      if (!v->host.known() || v->host.record != 0 || !v->IsBackedUp() || v->chunks().empty())
        continue;
      if (batch.bytes + kRoomForEntry > volume::kMaxAdditionPayload) {
        if (!WriteBatch(run, dir, batch, owners)) return false;
        batch = Batch{};
        owners = catalog::OwnerTable{};
      }
      volume::HostRecordEntry e;
      e.name = file->name();
      e.version_number = v->version_number;
      e.generation = run.set().generation;
      e.fields = catalog::ToFields(v->host, owners);
      batch.bytes += e.name.size() + e.fields.link_target.size() + 64;
      batch.payload.entries.push_back(std::move(e));
      batch.infos.push_back(&v->host);
    }
  }
  return batch.infos.empty() || WriteBatch(run, dir, batch, owners);
}

bool WriteDirectory(BackupContext& run, DirectoryEntry& dir) {
  if (!WriteOne(run, dir)) return false;
  for (catalog::ListNode* p = dir.First(); p != nullptr; p = p->Next()) {
    auto* entry = static_cast<catalog::CatalogEntry*>(p);
    if (!entry->IsLink()) continue;
    if (!WriteDirectory(run, static_cast<catalog::SubdirLink*>(entry)->directory())) return false;
    if (AbortFlag()) return false;
  }
  return true;
}

// The settings record, when the media do not yet say what the set compresses with: a set
// that always used LZW writes none. False when the run was cancelled or the medium refused
// it.
bool WriteSettings(BackupContext& run) {
  BackupSet& set = run.set();
  const bool recorded = set.HostRecord(set.settings_record) != nullptr;
  if (recorded ? set.recorded_compression == set.compression
               : set.compression == CompressionChoice{})
    return true;
  volume::AdditionRecord record;
  record.Header.Kind = volume::kAdditionSettings;
  record.Header.DriveLetter = 0;
  record.Header.Generation = set.generation;
  volume::WriteSettingsPayload({set.compression.method, set.compression.level}, record.Payload);
  std::vector<uint8_t> pages;
  if (!volume::EncodeAdditionRecord(record, pages)) return true;
  std::unique_ptr<volume::ChunkLocator> locator;
  volume::StoreAddition(run, pages, locator);
  if (!locator) return false;
  // The record it replaces is referred to no more: its pages go back with the next reclaim.
  set.settings_record = set.AddHostRecord(std::move(locator));
  set.recorded_compression = set.compression;
  return true;
}

}  // namespace

void WriteHostRecordsOf(BackupContext& run, DirectoryEntry& dir) {
  if (run.set().dest_kind == 'D' && WriteSettings(run)) WriteOne(run, dir);
}

void WriteHostRecords(BackupContext& run) {
  BackupSet& set = run.set();
  if (set.dest_kind != 'D') return;
  if (!WriteSettings(run)) return;
  for (int32_t i = 0; i < set.DriveCount(); ++i) {
    catalog::DriveEntry* drive = set.DriveAt(i);
    if (drive == nullptr) continue;
    if (!WriteDirectory(run, drive->root())) return;
  }
}

}  // namespace qv::jobs
