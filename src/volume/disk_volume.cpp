// The abstract volume's fixed answers and the disk volume: a volume file on the destination
// drive, its life cycle (Mount, Open, Prepare, Close, CreateMaster), its allocation, writing,
// reading and reclaiming of pages.
#include <algorithm>
#include <array>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "volume/block_record_file.h"
#include "volume/page_scan.h"
#include "volume/stored_objects.h"

namespace qv::volume {

using catalog::BackupSet;
using catalog::SetStatistics;

namespace {

constexpr int64_t kMaxVolumeBytes = 10485760;
// A blank disk with at least this many free pages is taken even when it is smaller than
// the size wanted.
constexpr int32_t kSmallestUsefulDisk = 256;

BackupSet& Set() { return *qv::CurrentSet(); }
int16_t VolumeNumberNow() { return Set().volumes().VolumeNumber(); }

std::string FileNameNow() {
  return VolumeFileName(Set().dest_drive, Set().base_name, VolumeNumberNow()).value_or("");
}

int32_t DiskFreePagesNow() {
  int32_t bytes = CurrentHost().DiskFree(Set().dest_drive);
  return bytes <= 0 ? 0 : bytes / kPageSize;
}

// The free pages of the blank disk for a new volume file. A file of the volume's name that
// is already on it (left by a run that was cut short, or a disk given up for reuse) is
// replaced by the new one, so its pages count as free.
int32_t PagesForNewVolume() {
  int64_t pages = DiskFreePagesNow();
  SearchRec rec;
  if (Ok(CurrentHost().FindFirst(FileNameNow(), 0, &rec)) && rec.size > 0)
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

// ---- The abstract volume: fixed answers, nothing stored ---------------------------------

int32_t Volume::BestFit(int16_t) { return 1; }
bool Volume::HasFreeSpace(int16_t) { return true; }
bool Volume::HasObsolete() { return true; }
void Volume::Mount(bool) {}
bool Volume::Open() { return false; }
bool Volume::Prepare() { return true; }
bool Volume::ReadPage(const ChunkLocator&) { return false; }
void Volume::RestoreMarked() {}
bool Volume::RestoreMe() { return false; }
void Volume::SaveFreeList() {}
void Volume::ScratchObsolete() {}
bool Volume::WritePage(std::unique_ptr<ChunkLocator>& locator) {
  free_list_stale = true;
  if (qv::CurrentSet() != nullptr) Set().modified = true;
  locator.reset();
  return true;
}
void Volume::CreateMaster() {}

void Volume::Close() {
  if (!file_) return;
  if (free_list_stale) SaveFreeList();
  int io = file_->Close();
  if (io != 0) Report(ErrorCode::VCL000, {io});
  file_.reset();
}

// ---- Disk volume: life cycle -------------------------------------------------------------

void DiskVolume::Mount(bool blank) {
  DiskPromptRecord record;
  record.blank = blank;
  record.disk_number = VolumeNumberNow();
  record.drive = Set().dest_drive;
  App().PromptForDisk(record);
}

bool DiskVolume::OpenFile(ErrorCode cannot_open) {
  const std::string name = FileNameNow();
  for (;;) {
    int io = 0;
    file_ = HostVolumeFile::Open(name, io);
    if (file_) break;
    Report(cannot_open, {io});
    Mount(false);
    if (AbortFlag()) return false;
  }
  if (AbortFlag()) {
    file_->Close();
    file_.reset();
    return false;
  }
  return true;
}

bool DiskVolume::Open() {
  if (NoMemory(ErrorCode::DVOP001)) {
    AbortFlag() = true;
    return false;
  }
  if (!OpenFile(ErrorCode::DVOP002)) return false;
  free_list().LoadFromFile(*file_);
  return true;
}

bool DiskVolume::Prepare() {
  BackupSet& set = Set();
  disk_free_pages = PagesForNewVolume();
  int64_t want_bytes = (static_cast<int64_t>(set.statistics.Long(SetStatistics::kPendingBytes)) +
                        set.statistics.Long(SetStatistics::kCopiedBytes)) /
                       2;
  want_bytes = std::clamp<int64_t>(want_bytes, 0, kMaxVolumeBytes);
  const auto wanted = static_cast<int32_t>(want_bytes / kPageSize + 1);
  if (wanted > disk_free_pages && disk_free_pages < kSmallestUsefulDisk) {
    Report(ErrorCode::DVPP000, {0});
    return false;
  }
  // Page 0 and at least one data page.
  const int32_t pages = std::max(2, std::min(disk_free_pages, wanted));
  if (NoMemory(ErrorCode::DVPP001)) return false;
  int io = 0;
  file_ = HostVolumeFile::Create(FileNameNow(), io);
  if (!file_) {
    Report(ErrorCode::DVPP002, {io});
    return false;
  }
  FreeList& list = free_list();
  list.ClearFields();
  if (NoMemory(ErrorCode::DVPP003)) {
    Close();
    return false;
  }
  list.header.data_pages = pages - 1;
  list.header.first_free_page = 1;
  list.Insert(std::make_unique<FreeExtent>(1, pages - 1));
  disk_free_pages -= pages;
  bool ok = list.SaveToFile(*file_);
  if (ok) {
    const std::array<uint8_t, 1> last{0};
    io = file_->WriteAt(static_cast<int64_t>(pages) * kPageSize - 1, last);
    if (io != 0) {
      Report(file_->last_failure_was_seek() ? ErrorCode::DVPP004 : ErrorCode::DVP005, {io});
      ok = false;
    }
  }
  if (!ok) {
    // A disk that cannot take the volume's first pages is no use; the caller asks for
    // another blank disk.
    free_list_stale = false;
    Close();
    list.ClearFields();
    return false;
  }
  return true;
}

void DiskVolume::CreateMaster() {
  BackupSet& set = Set();
  SetStatistics& stats = set.statistics;
  AbortFlag() = false;
  PageScanner scanner(*file_);
  App().Broadcast(cm::kVolumeProgressLimit, EventInfo::Number(scanner.FilePages()));
  FreeList& list = free_list();
  list.ClearFields();
  list.header.data_pages = std::max(0, scanner.FilePages() - 1);
  ScannedPage item;
  while (!scanner.AtEnd() && !AbortFlag()) {
    App().DeliverCommand(cm::kUpdateGadgets, EventInfo::None());
    scanner.ReadNextPage(item);
    const int32_t position = scanner.Position();
    switch (item.Kind) {
      case PageKind::kBlock: {
        const BlockHeader& h = item.Record.Header;
        stats.SetLong(SetStatistics::kBlockNumber, h.BlockNumber);
        stats.SetWord(SetStatistics::kLastBlockSaving, 0);
        stats.SetLong(SetStatistics::kFileSize, h.FileSize);
        stats.SetLong(
            SetStatistics::kFileBlocks,
            static_cast<int32_t>((static_cast<int64_t>(std::max(h.FileSize, 0)) + kBlockSize - 1) /
                                 kBlockSize));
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
          set.volumes().transfer = item.Record;
          catalog::FileVersion* version = nullptr;
          if (!set.CatalogBlock(h, item.Record.Path, nullptr, nullptr, &version) ||
              version == nullptr) {
            AbortFlag() = true;
            break;
          }
          auto locator = std::make_unique<ChunkLocator>(h.BlockNumber, VolumeNumberNow(), item.Page,
                                                        h.PageCount);
          ChunkLocator* raw = locator.get();
          version->chunks().Append(std::move(locator));
          block_refs_->Append(std::make_unique<BlockRef>(version, raw));
          if (stream::LowMemory()) AbortFlag() = true;
        } else {
          // A damaged block: neither catalogued nor freed, its pages stay out of use.
          if (Report(ErrorCode::DVCM06, {item.Record.Path}) != cm::kOk) AbortFlag() = true;
        }
        App().HandleWaitingEvent();
        break;
      }
      case PageKind::kFree:
        list.Insert(std::make_unique<FreeExtent>(item.Page, item.Extent.Length));
        break;
      case PageKind::kUnknown:
        if (item.IoResult != 0) {
          // A page that cannot be read is skipped, neither free nor catalogued.
          const bool seek = file_->last_failure_was_seek();
          uint16_t a = Report(seek ? ErrorCode::DVCM05 : ErrorCode::DVCM01, {item.IoResult});
          if (a == cm::kCancel) AbortFlag() = true;
        } else {
          stats.SetLong(SetStatistics::kBlockNumber, position);
          stats.SetWord(SetStatistics::kLastBlockSaving, 0);
          stats.SetLong(SetStatistics::kFileSize, kPageSize);
          stats.SetLong(SetStatistics::kFileBlocks, 1);
          stats.SetByte(SetStatistics::kMethod, 0);
          App().Broadcast(cm::kFileProgress, EventInfo::Object(&stats));
          list.Insert(std::make_unique<FreeExtent>(item.Page, 1));
        }
        break;
    }
  }
  // The free list stored in the file may not match its pages (a run that was cut short
  // wrote blocks after the last checkpoint): the scanned one is written back when the
  // volume closes, so that the file agrees with the rebuilt catalog from now on.
  if (!AbortFlag()) free_list_stale = true;
}

// ---- Disk volume: free space, writing, reading, reclaiming ---------------------------------

int32_t DiskVolume::BestFit(int16_t pages) {
  FreeList& list = free_list();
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

bool DiskVolume::HasFreeSpace(int16_t pages) {
  const int32_t want = pages;
  if (free_list().header.largest_extent >= want) return true;
  if (!is_open()) return false;
  disk_free_pages = DiskFreePagesNow();
  if (disk_free_pages <= 0 || disk_free_pages < want) return false;
  const int64_t size = file_->Size();
  const auto old = static_cast<int32_t>((std::max<int64_t>(size, 0) + kPageSize - 1) / kPageSize);
  // The file grows first; only pages that exist go into the free list.
  if (NoMemory(ErrorCode::DVFS000)) {
    AbortFlag() = true;
    return false;
  }
  const std::array<uint8_t, 1> last{0};
  int io = file_->WriteAt((static_cast<int64_t>(old) + want) * kPageSize - 1, last);
  if (io != 0) {
    Report(ErrorCode::DVFS001, {io});
    AbortFlag() = true;
    return false;
  }
  free_list().header.data_pages += want;
  free_list().Insert(std::make_unique<FreeExtent>(old, want));
  disk_free_pages -= want;
  return true;
}

bool DiskVolume::HasObsolete() {
  if (!block_refs_) return false;
  for (ListNode* p = block_refs_->First(); p != nullptr; p = p->Next()) {
    auto* ref = static_cast<BlockRef*>(p);
    if (ref->version != nullptr && ref->version->IsDiscarded()) return true;
  }
  return false;
}

void DiskVolume::SaveFreeList() {
  if (!file_ || file_->Size() < 0) return;
  free_list().SaveToFile(*file_);
  if (Verify()) file_->Flush();
}

void DiskVolume::ScratchObsolete() {
  if (NoMemory(ErrorCode::DVSO001)) {
    AbortFlag() = true;
    return;
  }
  if (!OpenFile(ErrorCode::DVSO002)) return;
  FreeList& list = free_list();
  list.LoadFromFile(*file_);
  BackupSet& set = Set();
  const int32_t data_pages = list.header.data_pages;
  bool reclaimed = false;
  ListNode* p = block_refs_->First();
  while (p != nullptr) {
    auto* ref = static_cast<BlockRef*>(p);
    p = p->Next();
    catalog::FileVersion* version = ref->version;
    if (version == nullptr || !version->IsDiscarded()) continue;
    std::unique_ptr<ListNode> owned_ref = block_refs_->Remove(ref);
    std::unique_ptr<ListNode> owned_locator = version->chunks().Remove(ref->locator);
    if (version->chunks().empty()) {
      set.statistics.Add(SetStatistics::kStoredBytes, version->backup_info.stored_size);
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
  // The reclaimed pages must reach the file's free chain even when nothing is written.
  if (reclaimed) free_list_stale = true;
}

bool DiskVolume::WritePage(std::unique_ptr<ChunkLocator>& locator) {
  BackupSet& set = Set();
  free_list_stale = true;
  set.modified = true;
  BlockRecord& record = set.volumes().transfer;
  const uint8_t pages = record.Header.PageCount;
  const int32_t page = BestFit(pages);
  locator =
      std::make_unique<ChunkLocator>(record.Header.BlockNumber, VolumeNumberNow(), page, pages);
  RecordWriteResult r = WriteBlockRecordAt(*file_, page, record, set.volumes().transfer_pages);
  if (!r.Encoded) {
    // The record's header disagrees with its contents: nothing was written and writing it
    // again cannot help. The pages go back and the run stops.
    free_list().Insert(std::make_unique<FreeExtent>(page, pages));
    Report(ErrorCode::DVWP002, {0});
    AbortFlag() = true;
    locator.reset();
    return false;
  }
  if (r.IoResult != 0) {
    uint16_t a = Report(file_->last_failure_was_seek() ? ErrorCode::DVWP001 : ErrorCode::DVWP002,
                        {r.IoResult});
    if (a != cm::kOk) AbortFlag() = true;
    auto ref = std::make_unique<BlockRef>(nullptr, locator.get());
    if (set.ChargeBadBlock(std::move(locator), *ref)) block_refs_->Append(std::move(ref));
    locator.reset();
    return false;
  }
  const int32_t percent = VolumeSet::PercentInUse(*this);
  set.statistics.SetWord(SetStatistics::kVolumePercent, static_cast<int16_t>(percent));
  App().Broadcast(cm::kVolumeProgress, EventInfo::Number(percent));
  return true;
}

bool DiskVolume::ReadPage(const ChunkLocator& locator) {
  VolumeSet& volumes = Set().volumes();
  RecordReadResult r =
      ReadBlockRecordAt(*file_, locator.start_page, volumes.transfer, volumes.transfer_pages);
  if (r.IoResult != 0) {
    Report(file_->last_failure_was_seek() ? ErrorCode::DVRP001 : ErrorCode::PFL000, {r.IoResult});
  }
  return r.Status == RecordStatus::kOk;
}

}  // namespace qv::volume
