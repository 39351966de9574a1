#include "jobs/media_jobs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <span>
#include <vector>

#include "base/program_state.h"
#include "catalog/entries.h"
#include "format/block_record.h"
#include "util/text_routines.h"
#include "volume/volume_ops.h"

namespace qv::jobs {

using catalog::BackupSet;
using catalog::FileVersion;
using catalog::SetStatistics;
using volume::BlockRef;
using volume::ChunkLocator;
using volume::Volume;

namespace {

void Run(const std::function<void()>& hook) {
  if (hook) hook();
}

// The set the engine works on, with its volume number where the volumes read and advance it.
void MakeCurrent(BackupSet& set) {
  SetCurrentSet(&set);
  set.volumes().set_volume_number_ref(set.statistics.data() + SetStatistics::kVolumeNumber);
}

// Marks incomplete every backed-up version below `directory` whose blocks found on the
// disks do not make the whole file (one of its disks was not read, or a block of it was
// damaged or lost with a run cut short): it is not handed out as backed up. The count.
int32_t MarkIncompleteBelow(const BackupSet& set, catalog::DirectoryEntry& directory) {
  int32_t marked = 0;
  std::vector<int32_t> blocks;
  for (int32_t i = 0, n = directory.Count(); i < n; ++i) {
    catalog::CatalogEntry* entry = directory.EntryAt(i);
    if (entry == nullptr) continue;
    if (entry->IsLink()) {
      marked += MarkIncompleteBelow(set, static_cast<catalog::SubdirLink*>(entry)->directory());
      continue;
    }
    auto* file = static_cast<catalog::FileEntry*>(entry);
    for (catalog::ListNode* p = file->versions().First(); p != nullptr; p = p->Next()) {
      auto* version = static_cast<FileVersion*>(p);
      if (!version->IsBackedUp() || set.IsBadPagesVersion(version)) continue;
      const int64_t needed = volume::RecordCount(catalog::BackedUpSize(*version));
      blocks.clear();
      for (catalog::ListNode* c = version->chunks().First(); c != nullptr; c = c->Next())
        blocks.push_back(static_cast<ChunkLocator*>(c)->block_number);
      std::sort(blocks.begin(), blocks.end());
      blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
      const bool whole = static_cast<int64_t>(blocks.size()) == needed && blocks.front() == 1 &&
                         blocks.back() == needed;
      if (whole) continue;
      version->status.backup_state = 'i';
      ++marked;
    }
  }
  return marked;
}

// A version whose backup was begun and never finished: left incomplete with no backup
// information (a finished one carries the backed-up time and size; an incomplete one that a
// check found damaged keeps them).
bool IsUnfinished(const FileVersion& version) {
  const catalog::BackupInfo& info = version.backup_info;
  return version.IsIncomplete() && info.time == 0 && info.size == 0 && info.attr == 0;
}

uint16_t ShowBox(uint16_t message, std::span<const FormatValue> values, MessageKind kind) {
  return App().MessageBox(ProgramStrings().Format(message, values), kind, buttons::kOk);
}

}  // namespace

int ParseDiskNumber(std::string_view text, int volume_count) {
  const std::string trimmed = TrimBlanks(text);
  if (trimmed.empty() || trimmed.size() > 9) return 0;
  int number = 0;
  for (char c : trimmed) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= volume_count ? number : 0;
}

JobResult RebuildJob(BackupSet& set, const RebuildRequest& request, const StatusWindowHooks& hooks,
                     const std::function<void()>& redraw) {
  MakeCurrent(set);
  volume::VolumeSet& volumes = set.volumes();
  volumes.current = nullptr;
  // The volumes refer into the catalog (their block references); they go first.
  volumes.FreeAll();
  set.drives().FreeAll();
  set.source_drives.clear();
  set.dest_drive = static_cast<char>(std::toupper(static_cast<unsigned char>(request.drive)));
  set.dest_kind = request.tape ? 'T' : 'D';

  Run(hooks.open);
  set.ComputeStatistics();
  SetStatistics& stats = set.statistics;
  for (size_t offset :
       {SetStatistics::kBackedUpFiles, SetStatistics::kPendingFiles, SetStatistics::kPendingBytes,
        SetStatistics::kCopiedBytes, SetStatistics::kVolumeCount, SetStatistics::kEstimatedSeconds})
    stats.SetLong(offset, 0);
  volumes.SetVolumeNumber(0);

  volume::RunContext run(set);
  run.job = volume::RunJob::kRebuild;
  volume::RebuildAll(run, redraw);

  int32_t incomplete = 0;
  for (int32_t i = 0; i < set.DriveCount(); ++i)
    if (catalog::DriveEntry* drive = set.DriveAt(i))
      incomplete += MarkIncompleteBelow(set, drive->root());
  if (incomplete > 0) Report(ErrorCode::DVCM09, {incomplete});

  set.ComputeStatistics();
  Run(hooks.close);
  SoundTone(Tone::kDone);
  set.ComputeStatistics();
  return volumes.Count() > 0 ? JobResult::kCompleted : JobResult::kCancelled;
}

JobResult IntegrityJob(BackupSet& set, int disk, int* errors_found,
                       const StatusWindowHooks& hooks) {
  if (errors_found != nullptr) *errors_found = 0;
  if (disk < 1 || disk > set.volumes().Count()) return JobResult::kCompleted;
  MakeCurrent(set);
  volume::VolumeSet& volumes = set.volumes();
  int errors = 0;
  Run(hooks.open);
  volumes.SetVolumeNumber(static_cast<int16_t>(disk));
  Volume& vol = *volumes.VolumeAt(disk);
  AbortFlag() = false;
  volume::RunContext run(set);
  run.job = volume::RunJob::kCheck;

  bool opened = false;
  while (!opened && !AbortFlag()) {
    volume::Mount(run, vol, false);
    if (AbortFlag()) break;
    opened = volume::Open(run, vol);
    // A volume that refuses to open without asking for its disk (one that keeps no file)
    // would be asked for forever: the check ends as if cancelled.
    if (!opened && !AbortFlag()) AbortFlag() = true;
  }
  if (!opened || AbortFlag()) {
    if (opened) volume::Close(vol);
    Run(hooks.close);
    return JobResult::kCancelled;
  }

  catalog::LinkedList* refs = vol.block_refs();
  const int32_t count = refs != nullptr ? refs->Count() : 0;
  // The versions of unfinished backups met on the disk, in the order met, with their blocks.
  std::vector<std::pair<const FileVersion*, int32_t>> unfinished;
  App().Broadcast(cm::kVolumeProgressLimit, EventInfo::Number(count));
  SetCurrentSet(&set);
  int32_t i = 0;
  for (catalog::ListNode* p = refs != nullptr ? refs->First() : nullptr; p != nullptr;
       p = p->Next(), ++i) {
    auto* ref = static_cast<BlockRef*>(p);
    FileVersion* version = ref->version;
    // The pages of "<BAD>" never held a block: they are neither checked nor made
    // incomplete, since an incomplete version is discarded and its pages would go back
    // into use.
    if (version != nullptr && ref->locator != nullptr && IsUnfinished(*version)) {
      // What a backup cut short left: nothing the catalog offers for a restore, and pages
      // the next backup takes back. Its records may be whole or cut anywhere.
      auto it = std::find_if(unfinished.begin(), unfinished.end(),
                             [&](const auto& u) { return u.first == version; });
      if (it == unfinished.end()) it = unfinished.insert(it, {version, 0});
      ++it->second;
      App().Broadcast(cm::kVolumeProgress, EventInfo::Number(i));
    } else if (version != nullptr && ref->locator != nullptr && !set.IsBadPagesVersion(version)) {
      const bool read = volume::ReadPage(run, vol, *ref->locator);
      App().Broadcast(cm::kVolumeProgress, EventInfo::Number(i));
      // A record that could not be read whole counts as damaged like one whose sum is wrong,
      // and so does one that a restore would refuse: a sound record of another file or
      // another run at the catalogued page, or compressed data that do not expand to the
      // block's length.
      const volume::BlockVerdict verdict =
          read ? volume::CheckBlock(run.transfer, *ref->locator, *version, run.buffers, nullptr)
               : volume::BlockVerdict::kDamaged;
      if (verdict != volume::BlockVerdict::kSound) {
        App().Broadcast(cm::kBadBlock, EventInfo::Object(version));
        // The catalog's block number: a damaged header's own number may be anything. A
        // block of a method this program does not know is told apart: it may be sound for
        // the program that wrote it, but nothing here can check or restore it.
        const std::array<FormatValue, 4> values = {
            FormatValue::Number(ref->locator->block_number),
            FormatValue::Text(version->dir_path != nullptr ? *version->dir_path : ""),
            FormatValue::Text(version->name != nullptr ? *version->name : ""),
            FormatValue::Number(run.transfer.Header.Method)};
        if (verdict == volume::BlockVerdict::kUnknownMethod)
          ShowBox(media_msg::kUnknownMethod, values, MessageKind::kError);
        else
          ShowBox(media_msg::kBadBlock, std::span(values).first<3>(), MessageKind::kError);
        set.modified = true;
        version->SetBackupState('i');
        ++errors;
      }
    } else if (version == nullptr && ref->locator != nullptr && ref->locator->block_number == 0) {
      // A record of host information: read and summed like a block.
      volume::AdditionRecord record;
      volume::AdditionStatus status = volume::AdditionStatus::kOk;
      const bool sound = volume::ReadAddition(run, vol, *ref->locator, &record, &status);
      App().Broadcast(cm::kVolumeProgress, EventInfo::Number(i));
      if (!sound) {
        const std::array<FormatValue, 3> values = {
            FormatValue::Number(ref->locator->start_page),
            FormatValue::Text(std::string(1, static_cast<char>(record.Header.DriveLetter)) + ":" +
                              record.Path),
            FormatValue::Text(volume::AdditionStatusText(status))};
        ShowBox(media_msg::kBadHostRecord, values, MessageKind::kError);
        set.modified = true;
        ++errors;
      }
    } else {
      App().Broadcast(cm::kVolumeProgress, EventInfo::Number(i));
    }
    App().HandleWaitingEvent();
    if (AbortFlag()) {
      volume::Close(vol);
      if (errors_found != nullptr) *errors_found = errors;
      Run(hooks.close);
      return JobResult::kCancelled;
    }
  }

  volume::Close(vol);
  App().Broadcast(cm::kVolumeProgress, EventInfo::Number(count));
  for (const auto& [version, blocks] : unfinished) {
    const std::array<FormatValue, 2> values = {FormatValue::Number(blocks),
                                               FormatValue::Text(version->CatalogPath())};
    ShowBox(media_msg::kUnfinished, values, MessageKind::kInformation);
  }
  if (errors_found != nullptr) *errors_found = errors;
  if (errors > 0) {
    const std::array<FormatValue, 1> values = {FormatValue::Number(errors)};
    ShowBox(media_msg::kBadBlockCount, values, MessageKind::kError);
  } else {
    ShowBox(media_msg::kDiskSound, {}, MessageKind::kConfirmation);
  }
  Run(hooks.close);
  return JobResult::kCompleted;
}

JobResult ReuseDiskJob(BackupSet& set, int disk) {
  if (disk < 1 || disk > set.volumes().Count()) return JobResult::kCompleted;
  set.modified = true;
  MakeCurrent(set);
  volume::VolumeSet& volumes = set.volumes();
  volumes.SetVolumeNumber(static_cast<int16_t>(disk));
  Volume& vol = *volumes.VolumeAt(disk);
  vol.needs_prepare = true;
  AbortFlag() = false;

  if (catalog::LinkedList* refs = vol.block_refs()) {
    catalog::ListNode* p = refs->First();
    while (p != nullptr) {
      auto* ref = static_cast<BlockRef*>(p);
      p = p->Next();
      FileVersion* version = ref->version;
      if (version != nullptr && ref->locator != nullptr)
        version->chunks().Remove(ref->locator);  // disposed here
      if (version != nullptr && !set.IsBadPagesVersion(version)) {
        version->SetDiscardState('d');
        version->SetBackupState('i');
      }
      refs->Remove(ref);
    }
  }
  // The disk's records of host information go with its blocks.
  set.DropHostRecordsOf(static_cast<int16_t>(disk));
  set.RequeueAllIncomplete();
  App().Broadcast(cm::kCatalogChanged, EventInfo::None());
  return JobResult::kCompleted;
}

}  // namespace qv::jobs
