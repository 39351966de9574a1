// The operations of one volume: the disk volume's file on the destination drive, its life
// cycle (Mount, Open, Prepare, Close, CreateMaster), its allocation, writing, reading and
// reclaiming of pages; the fixed answers of the volumes that keep no file.
#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/set_totals.h"
#include "format/block_record_file.h"
#include "format/page_scan.h"
#include "volume/volume_ops.h"

namespace qv::volume {

using catalog::BackupSet;
using catalog::SetStatistics;

namespace {

constexpr int64_t kMaxVolumeBytes = 10485760;
// A blank disk with at least this many free pages is taken even when it is smaller than
// the size wanted.
constexpr int32_t kSmallestUsefulDisk = 256;

int16_t VolumeNumberNow(const RunContext& run) { return run.volumes().VolumeNumber(); }

std::string FileNameNow(const RunContext& run) {
  const BackupSet& set = run.set();
  return VolumeFileName(set.dest_drive, set.base_name, VolumeNumberNow(run)).value_or("");
}

int32_t DiskFreePagesNow(const RunContext& run) {
  int32_t bytes = CurrentHost().DiskFree(run.set().dest_drive);
  return bytes <= 0 ? 0 : bytes / kPageSize;
}

// The free pages of the blank disk for a new volume file. A file of the volume's name that
// is already on it (left by a run that was cut short, or a disk given up for reuse) is
// replaced by the new one, so its pages count as free.
int32_t PagesForNewVolume(const RunContext& run) {
  int64_t pages = DiskFreePagesNow(run);
  SearchRec rec;
  if (Ok(CurrentHost().FindFirst(FileNameNow(run), 0, &rec)) && rec.size > 0)
    pages += rec.size / kPageSize;
  return static_cast<int32_t>(std::min<int64_t>(pages, INT32_MAX / kPageSize));
}

// The program's low-memory condition before a volume operation allocates what it needs:
// reported with `code` (value 0).
bool NoMemory(ErrorCode code) {
  if (!stream::LowMemory()) return false;
  Report(code, {0});
  return true;
}

}  // namespace

// ---- Every kind: closing --------------------------------------------------------------------

void Close(Volume& v) {
  if (!v.file) return;
  if (v.free_list_stale) SaveFreeList(v);
  int io = v.file->Close();
  if (io != 0) Report(ErrorCode::VCL000, {io});
  v.file.reset();
}

// ---- Disk volume: life cycle -------------------------------------------------------------

void Mount(RunContext& run, Volume& v, bool blank) {
  if (!v.IsDisk()) return;
  DiskPromptRecord record;
  record.blank = blank;
  record.disk_number = VolumeNumberNow(run);
  record.drive = run.set().dest_drive;
  // The prompt says what the drive holds once the disk is in (a changer puts it in itself).
  catalog::BackupSet& set = run.set();
  const int wanted = record.disk_number;
  DriveContentsText previous = std::exchange(
      DriveContents(), [&set, wanted](char) { return DiskInDriveText(LookAtDrive(set, wanted)); });
  App().PromptForDisk(record);
  DriveContents() = std::move(previous);
  // The user may have changed the disk by hand: its free space is counted anew.
  CurrentHost().MediumChanged(record.drive);
}

namespace {
uint16_t WrongDiskMessage(RunJob job) {
  switch (job) {
    case RunJob::kBackup:
      return kMsgWrongDiskForBackup;
    case RunJob::kCheck:
      return kMsgWrongDiskForCheck;
    case RunJob::kRestore:
    case RunJob::kRebuild:
      break;
  }
  return kMsgWrongDiskForRestore;
}

// A volume file that is not there: said by what the drive holds instead when that is known
// (another disk of the set, a disk of another set), else by the I/O result.
void ReportNotThere(RunContext& run, ErrorCode cannot_open, int io) {
  // A file that is there but cannot be opened says so by its I/O result.
  if (io != ToInt(IoResult::kFileNotFound)) {
    Report(cannot_open, {io});
    return;
  }
  const int wanted = VolumeNumberNow(run);
  const DiskInDrive in = LookAtDrive(run.set(), wanted);
  if (in.kind == DiskInDrive::Kind::kOfThisSet && in.disk != wanted && run.job != RunJob::kRebuild)
    Report(cannot_open, WrongDiskMessage(run.job), {in.disk, run.set().base_name, wanted});
  else if (in.kind == DiskInDrive::Kind::kOfAnotherSet)
    Report(cannot_open, kMsgDiskOfAnotherSetReport, {});
  else
    Report(cannot_open, {io});
}

// Opens the existing volume file, asking for the disk again until it opens or the user
// cancels; a file that cannot be opened, or that is a volume of another set, is reported
// with `cannot_open`.
bool OpenFile(RunContext& run, Volume& v, ErrorCode cannot_open) {
  const std::string name = FileNameNow(run);
  for (;;) {
    int io = 0;
    v.file = HostVolumeFile::Open(name, io);
    if (v.file) {
      if (IdentityOf(run.set(), v, *v.file) != SetIdentity::kAnotherSet) break;
      // Its blocks are not the set's: reading them would restore or reclaim another set's
      // pages as this one's.
      v.file->Close();
      v.file.reset();
      Report(cannot_open, kMsgDiskOfAnotherSetReport, {});
    } else {
      ReportNotThere(run, cannot_open, io);
    }
    Mount(run, v, false);
    if (AbortFlag()) return false;
  }
  if (AbortFlag()) {
    v.file->Close();
    v.file.reset();
    return false;
  }
  return true;
}
}  // namespace

bool Open(RunContext& run, Volume& v) {
  if (!v.IsDisk()) return false;
  if (NoMemory(ErrorCode::DVOP001)) {
    AbortFlag() = true;
    return false;
  }
  if (!OpenFile(run, v, ErrorCode::DVOP002)) return false;
  LoadFromFile(v.free_list(), *v.file, &v);
  return true;
}

bool VolumeFileAbsent(RunContext& run, Volume& v) {
  if (!v.IsDisk()) return false;
  std::string found;
  return CurrentHost().MatchName(FileNameNow(run), &found) == IoResult::kFileNotFound;
}

bool Prepare(RunContext& run, Volume& v) {
  if (!v.IsDisk()) return true;
  BackupSet& set = run.set();
  v.disk_free_pages = PagesForNewVolume(run);
  int64_t want_bytes = (static_cast<int64_t>(set.statistics.Long(SetStatistics::kPendingBytes)) +
                        set.statistics.Long(SetStatistics::kCopiedBytes)) /
                       2;
  want_bytes = std::clamp<int64_t>(want_bytes, 0, kMaxVolumeBytes);
  const auto wanted = static_cast<int32_t>(want_bytes / kPageSize + 1);
  if (wanted > v.disk_free_pages && v.disk_free_pages < kSmallestUsefulDisk) {
    Report(ErrorCode::DVPP000, {0});
    return false;
  }
  // Page 0 and at least one data page.
  const int32_t pages = std::max(2, std::min(v.disk_free_pages, wanted));
  if (NoMemory(ErrorCode::DVPP001)) return false;
  int io = 0;
  v.file = HostVolumeFile::Create(FileNameNow(run), io);
  if (!v.file) {
    Report(ErrorCode::DVPP002, {io});
    return false;
  }
  FreeList& list = v.free_list();
  list.ClearFields();
  if (NoMemory(ErrorCode::DVPP003)) {
    Close(v);
    return false;
  }
  list.header.DataPages = pages - 1;
  list.header.FirstFreePage = 1;
  list.Insert(std::make_unique<FreeExtent>(1, pages - 1));
  v.disk_free_pages -= pages;
  bool ok = SaveToFile(list, *v.file);
  if (ok) {
    const std::array<uint8_t, 1> last{0};
    io = v.file->WriteAt(static_cast<int64_t>(pages) * kPageSize - 1, last);
    if (io != 0) {
      Report(v.file->last_failure_was_seek() ? ErrorCode::DVPP004 : ErrorCode::DVP005, {io});
      ok = false;
    }
  }
  if (!ok) {
    // A disk that cannot take the volume's first pages is no use; the caller asks for
    // another blank disk.
    v.free_list_stale = false;
    Close(v);
    list.ClearFields();
    return false;
  }
  return true;
}

void CreateMaster(RunContext& run, Volume& v) {
  if (!v.IsDisk()) return;
  BackupSet& set = run.set();
  SetStatistics& stats = set.statistics;
  AbortFlag() = false;
  PageScanner scanner(*v.file);
  if (scanner.SizeUnknown()) {
    // Nothing of the volume can be read: reported, and its stored free list is kept.
    const int io = v.file->size_failure();
    if (Report(ErrorCode::DVCM01, {io != 0 ? io : ToInt(IoResult::kDiskRead)}) == cm::kCancel)
      AbortFlag() = true;
    return;
  }
  App().Broadcast(cm::kVolumeProgressLimit, EventInfo::Number(scanner.FilePages()));
  FreeList& list = v.free_list();
  list.ClearFields();
  list.header.DataPages = std::max(0, scanner.FilePages() - 1);
  ScannedPage item;
  // Pages up to here may belong to a damaged record or one that was skipped: an unknown
  // page among them is not free space.
  int32_t held_until = 0;
  while (!scanner.AtEnd() && !AbortFlag()) {
    App().DeliverCommand(cm::kUpdateGadgets, EventInfo::None());
    scanner.ReadNextPage(item);
    const int32_t position = scanner.Position();
    switch (item.Kind) {
      case PageKind::kBlock: {
        const BlockHeader& h = item.Record.Header;
        held_until = std::max(held_until, item.Page + item.Holds);
        stats.SetLong(SetStatistics::kBlockNumber, h.BlockNumber);
        stats.SetWord(SetStatistics::kLastBlockSaving, 0);
        stats.SetLong(SetStatistics::kFileSize, h.FileSize);
        stats.SetLong(SetStatistics::kFileBlocks, static_cast<int32_t>(BlockCount(h.FileSize)));
        stats.SetByte(SetStatistics::kMethod, static_cast<uint8_t>(h.Method));
        const bool sound = item.Status == RecordStatus::kOk && item.Checksum != ChecksumState::kBad;
        if (sound && h.BlockNumber == 1) {
          stats.Add(SetStatistics::kCopiedBytes, h.FileSize);
          stats.Add(SetStatistics::kBackedUpFiles, 1);
          App().Broadcast(cm::kStatusRecord, EventInfo::Object(&stats));
          App().Broadcast(cm::kFileProgress, EventInfo::Object(&stats));
        } else {
          App().Broadcast(cm::kFileProgress, EventInfo::Object(&stats));
          App().Broadcast(cm::kVolumeProgress, EventInfo::Number(position));
        }
        if (AbortFlag()) break;
        if (sound) {
          run.transfer = item.Record;
          catalog::FileVersion* version = nullptr;
          if (!set.CatalogBlock(h, item.Record.Path, nullptr, nullptr, &version) ||
              version == nullptr) {
            // A record that names no file: nothing to enter it under. Its pages stay out of
            // use, and the rebuild goes on.
            Report(ErrorCode::DVCM07, {item.Page, VolumeNumberNow(run)});
            App().HandleWaitingEvent();
            break;
          }
          auto locator = std::make_unique<ChunkLocator>(h.BlockNumber, VolumeNumberNow(run),
                                                        item.Page, h.PageCount);
          ChunkLocator* raw = locator.get();
          version->chunks().Append(std::move(locator));
          v.block_refs()->Append(std::make_unique<BlockRef>(version, raw));
          if (stream::LowMemory()) {
            // The catalog cannot take more: what was read so far is kept, and said to be
            // incomplete.
            Report(ErrorCode::DVCM08, {0});
            AbortFlag() = true;
          }
        } else {
          // A damaged block: neither catalogued nor freed, its pages stay out of use.
          if (Report(ErrorCode::DVCM06, {item.Record.Path}) != cm::kOk) AbortFlag() = true;
        }
        App().HandleWaitingEvent();
        break;
      }
      case PageKind::kAddition:
        held_until = std::max(held_until, item.Page + item.Holds);
        if (item.AdditionState == AdditionStatus::kOk) {
          run.found_additions.push_back({VolumeNumberNow(run), item.Page, item.Addition});
        } else {
          // Neither entered nor freed: its pages stay out of use, and what it describes is
          // restored without it.
          if (Report(ErrorCode::DVCM10, {item.Page, static_cast<int32_t>(VolumeNumberNow(run)),
                                         AdditionStatusText(item.AdditionState)}) != cm::kOk)
            AbortFlag() = true;
        }
        App().HandleWaitingEvent();
        break;
      case PageKind::kFree:
        list.Insert(std::make_unique<FreeExtent>(item.Page, item.Extent.Length));
        break;
      case PageKind::kUnknown:
        if (item.IoResult != 0) {
          // A page that cannot be read is skipped, neither free nor catalogued. It may
          // have been the first page of a record: the unknown pages that follow within the
          // most pages a record takes may be its data, and are not made free either.
          held_until = std::max(held_until, item.Page + kMaxRecordPages);
          const bool seek = v.file->last_failure_was_seek();
          uint16_t a = Report(seek ? ErrorCode::DVCM05 : ErrorCode::DVCM01, {item.IoResult});
          if (a == cm::kCancel) AbortFlag() = true;
        } else {
          stats.SetLong(SetStatistics::kBlockNumber, position);
          stats.SetWord(SetStatistics::kLastBlockSaving, 0);
          stats.SetLong(SetStatistics::kFileSize, kPageSize);
          stats.SetLong(SetStatistics::kFileBlocks, 1);
          stats.SetByte(SetStatistics::kMethod, 0);
          App().Broadcast(cm::kFileProgress, EventInfo::Object(&stats));
          // An unrecognised page is free (a run cut short between two checkpoints leaves
          // free pages whose extent head was never written), unless it lies within the
          // pages of a damaged record.
          if (item.Page >= held_until) list.Insert(std::make_unique<FreeExtent>(item.Page, 1));
        }
        break;
    }
  }
  // The free list stored in the file may not match its pages (a run that was cut short
  // wrote blocks after the last checkpoint): the scanned one is written back when the
  // volume closes, so that the file agrees with the rebuilt catalog from now on.
  if (!AbortFlag()) v.free_list_stale = true;
}

// ---- Disk volume: free space, writing, reading, reclaiming ---------------------------------

int32_t BestFit(Volume& v, int16_t pages) {
  if (!v.IsDisk()) return 1;
  FreeList& list = v.free_list();
  const int32_t want = pages;
  for (ListNode* p = list.First(); p != nullptr; p = p->Next()) {
    auto* e = static_cast<FreeExtent*>(p);
    if (e->length == want) {
      const int32_t start = e->start_page;
      list.Remove(e);
      return start;
    }
  }
  FreeExtent* largest = list.largest;
  if (largest == nullptr) return 0;
  std::unique_ptr<ListNode> owned = list.Remove(largest);
  auto extent = std::unique_ptr<FreeExtent>(static_cast<FreeExtent*>(owned.release()));
  const int32_t start = extent->start_page;
  extent->start_page += want;
  extent->length -= want;
  if (extent->length > 0) list.Insert(std::move(extent));
  return start;
}

bool HasFreeSpace(RunContext& run, Volume& v, int16_t pages) {
  if (!v.IsDisk()) return true;
  const int32_t want = pages;
  if (v.free_list().header.LargestExtent >= want) return true;
  if (!v.is_open()) return false;
  v.disk_free_pages = DiskFreePagesNow(run);
  if (v.disk_free_pages <= 0 || v.disk_free_pages < want) return false;
  const int64_t size = v.file->Size();
  const auto old = static_cast<int32_t>((std::max<int64_t>(size, 0) + kPageSize - 1) / kPageSize);
  // The file grows first; only pages that exist go into the free list.
  if (NoMemory(ErrorCode::DVFS000)) {
    AbortFlag() = true;
    return false;
  }
  const std::array<uint8_t, 1> last{0};
  int io = v.file->WriteAt((static_cast<int64_t>(old) + want) * kPageSize - 1, last);
  if (io != 0) {
    Report(ErrorCode::DVFS001, {io});
    AbortFlag() = true;
    return false;
  }
  v.free_list().header.DataPages += want;
  v.free_list().Insert(std::make_unique<FreeExtent>(old, want));
  v.disk_free_pages -= want;
  return true;
}

bool HasObsolete(Volume& v) {
  if (!v.IsDisk()) return true;
  if (!v.block_refs()) return false;
  for (ListNode* p = v.block_refs()->First(); p != nullptr; p = p->Next()) {
    auto* ref = static_cast<BlockRef*>(p);
    if (ref->version != nullptr && ref->version->IsDiscarded()) return true;
  }
  return false;
}

void SaveFreeList(Volume& v) {
  if (!v.IsDisk()) return;
  // An open file is written: skipped, a free chain that lags behind the blocks written
  // would hand their pages out again.
  if (!v.file) return;
  if (!SaveToFile(v.free_list(), *v.file) || !Verify()) return;
  // A failed flush is reported now: a later one may succeed although these pages never
  // reached the medium.
  const int io = v.file->Flush();
  if (io != 0) Report(ErrorCode::FST002, {io});
}

void ScratchObsolete(RunContext& run, Volume& v) {
  if (!v.IsDisk()) return;
  if (NoMemory(ErrorCode::DVSO001)) {
    AbortFlag() = true;
    return;
  }
  if (!OpenFile(run, v, ErrorCode::DVSO002)) return;
  FreeList& list = v.free_list();
  LoadFromFile(list, *v.file, &v);
  BackupSet& set = run.set();
  const int32_t data_pages = list.header.DataPages;
  bool reclaimed = false;
  ListNode* p = v.block_refs()->First();
  while (p != nullptr) {
    auto* ref = static_cast<BlockRef*>(p);
    p = p->Next();
    catalog::FileVersion* version = ref->version;
    if (version == nullptr || !version->IsDiscarded()) continue;
    std::unique_ptr<ListNode> owned_ref = v.block_refs()->Remove(ref);
    std::unique_ptr<ListNode> owned_locator = version->chunks().Remove(ref->locator);
    if (version->chunks().empty()) {
      set.statistics.Add(SetStatistics::kStoredBytes, version->backup_info.stored_size);
      catalog::CountVersionChange(set.statistics, *version, catalog::VersionChange::kScratched);
      App().Broadcast(cm::kVersionScratched, EventInfo::Object(version));
    }
    auto* locator = static_cast<ChunkLocator*>(owned_locator.get());
    // Only pages that lie inside the volume's data pages go back to free space: a locator
    // from a damaged definition file must not hand out page 0 or pages past the end.
    if (locator != nullptr && locator->start_page >= 1 && locator->page_count > 0 &&
        static_cast<int64_t>(locator->start_page) + locator->page_count - 1 <= data_pages) {
      list.Insert(std::make_unique<FreeExtent>(locator->start_page, locator->page_count));
      reclaimed = true;
    }
  }
  // Records of host information that no directory and no version kept refers to any more go
  // back as well.
  if (!set.host_records().empty()) {
    const std::vector<bool> live = set.LiveHostRecords();
    std::unordered_map<const ChunkLocator*, uint32_t> numbers;
    for (size_t i = 0; i < set.host_records().size(); ++i)
      if (set.host_records()[i]) numbers.emplace(set.host_records()[i].get(), i + 1);
    p = v.block_refs()->First();
    while (p != nullptr) {
      auto* ref = static_cast<BlockRef*>(p);
      p = p->Next();
      if (ref->version != nullptr || ref->locator == nullptr) continue;
      auto it = numbers.find(ref->locator);
      if (it == numbers.end() || live[it->second]) continue;
      const int32_t start = ref->locator->start_page;
      const int32_t pages = ref->locator->page_count;
      v.block_refs()->Remove(ref);
      set.DropHostRecord(it->second);
      if (start >= 1 && pages > 0 && static_cast<int64_t>(start) + pages - 1 <= data_pages) {
        list.Insert(std::make_unique<FreeExtent>(start, pages));
        reclaimed = true;
      }
    }
  }
  // The reclaimed pages must reach the file's free chain even when nothing is written.
  if (reclaimed) v.free_list_stale = true;
}

namespace {

struct PagesWritten {
  bool encoded = true;  // false: nothing was written, and writing again cannot help
  int io = 0;           // the I/O result of the write
};

// Places `pages` pages at the best free place and writes them with `write`: what storing a
// block and storing an addition's record share. A record that cannot be encoded gives its
// pages back and stops the run; a failed write charges its pages to "<BAD>".
template <class Write>
bool WritePagesWith(RunContext& run, Volume& v, uint8_t pages, int32_t block,
                    std::unique_ptr<ChunkLocator>& locator, Write&& write) {
  BackupSet& set = run.set();
  v.free_list_stale = true;
  set.modified = true;
  if (!v.IsDisk()) {
    // Nothing is stored, and nothing fails.
    locator.reset();
    return true;
  }
  const int32_t page = BestFit(v, pages);
  locator = std::make_unique<ChunkLocator>(block, VolumeNumberNow(run), page, pages);
  const PagesWritten r = write(page);
  if (!r.encoded) {
    // The record's header disagrees with its contents: nothing was written and writing it
    // again cannot help. The pages go back and the run stops.
    v.free_list().Insert(std::make_unique<FreeExtent>(page, pages));
    Report(ErrorCode::DVWP002, {0});
    AbortFlag() = true;
    locator.reset();
    return false;
  }
  if (r.io != 0) {
    uint16_t a =
        Report(v.file->last_failure_was_seek() ? ErrorCode::DVWP001 : ErrorCode::DVWP002, {r.io});
    if (a != cm::kOk) AbortFlag() = true;
    auto ref = std::make_unique<BlockRef>(nullptr, locator.get());
    if (set.ChargeBadBlock(std::move(locator), *ref)) v.block_refs()->Append(std::move(ref));
    locator.reset();
    return false;
  }
  const int32_t percent = VolumeSet::PercentInUse(v);
  set.statistics.SetWord(SetStatistics::kVolumePercent, static_cast<int16_t>(percent));
  App().Broadcast(cm::kVolumeProgress, EventInfo::Number(percent));
  return true;
}

}  // namespace

bool WritePage(RunContext& run, Volume& v, std::unique_ptr<ChunkLocator>& locator) {
  BlockRecord& record = run.transfer;
  return WritePagesWith(
      run, v, record.Header.PageCount, record.Header.BlockNumber, locator, [&](int32_t page) {
        const RecordWriteResult r = WriteBlockRecordAt(*v.file, page, record, run.transfer_pages);
        return PagesWritten{r.Encoded, r.IoResult};
      });
}

bool WriteAdditionPages(RunContext& run, Volume& v, const std::vector<uint8_t>& bytes,
                        std::unique_ptr<ChunkLocator>& locator) {
  return WritePagesWith(
      run, v, static_cast<uint8_t>(bytes.size() / kPageSize), 0, locator, [&](int32_t page) {
        if (page < 1) return PagesWritten{false, 0};
        return PagesWritten{true, v.file->WriteAt(static_cast<int64_t>(page) * kPageSize, bytes)};
      });
}

bool ReadAddition(RunContext& run, Volume& v, const ChunkLocator& locator, AdditionRecord* record,
                  AdditionStatus* status) {
  *status = AdditionStatus::kPastEnd;
  if (!v.IsDisk() || !v.file || locator.start_page < 1 || locator.page_count == 0) return false;
  std::vector<uint8_t>& bytes = run.transfer_pages;
  bytes.assign(static_cast<size_t>(locator.page_count) * kPageSize, 0);
  if (v.file->ReadAt(static_cast<int64_t>(locator.start_page) * kPageSize, bytes) != 0)
    return false;
  *status = ParseAdditionRecord(bytes, record);
  return *status == AdditionStatus::kOk && record->Header.PageCount == locator.page_count;
}

bool ReadPage(RunContext& run, Volume& v, const ChunkLocator& locator) {
  if (!v.IsDisk()) return false;
  RecordReadResult r =
      ReadBlockRecordAt(*v.file, locator.start_page, run.transfer, run.transfer_pages);
  if (r.IoResult != 0) {
    Report(v.file->last_failure_was_seek() ? ErrorCode::DVRP001 : ErrorCode::PFL000, {r.IoResult});
  }
  return r.Status == RecordStatus::kOk;
}

}  // namespace qv::volume
