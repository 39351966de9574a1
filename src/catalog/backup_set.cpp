/*
 * Holds the catalog of a backup set: a sorted list of drives, each owning a root directory tree of
 * subdirectory links and files with their versions, plus the set's volume set and the host records
 * it numbers. Tree-view calls take the node they ask about and pass it on to that node unless it
 * is null or the object itself, which then answers for its own level. Store writes the fields in a
 * fixed order, and Load reads them back in the same order, checks the drive list, then runs
 * PostLoadPass. PostLoadPass points files and versions at their directory paths, marks old
 * versions for discard and gathers each volume's block back references. Free functions estimate
 * stored bytes, volume counts and run time from the set's statistics.
 */
#include "catalog/backup_set.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/program_state.h"
#include "host/host.h"
#include "host/national_case.h"

namespace qv::catalog {

using stream::StreamStatus;

// --- DriveEntry ----------------------------------------------------------------------------

DriveEntry::DriveEntry() : root_(std::make_unique<DirectoryEntry>()) {}

// The root is named after the letter alone ('C' gives "C:") and carries the given generation; the
// default constructor leaves the root unnamed for Load to replace.
DriveEntry::DriveEntry(std::string drive_label, char drive_letter, uint16_t generation)
    : letter(drive_letter), label(std::move(drive_label)) {
  root_ = std::make_unique<DirectoryEntry>(std::string(1, drive_letter) + ":", FileInfo{},
                                           BackupInfo{}, StatusBlock{}, generation);
}

DriveEntry::~DriveEntry() = default;

// Any node other than null or this drive is told to handle the call itself; only the drive's own
// level is answered here.
void DriveEntry::SetExpanded(PersistentObject* node, bool expand) {
  if (node != nullptr && node != this) return node->SetExpanded(node, expand);
  expanded = expand;
}

int32_t DriveEntry::ChildCount(PersistentObject* node) {
  if (node != nullptr && node != this) return node->ChildCount(node);
  return root_->Count();
}

PersistentObject* DriveEntry::ChildAt(PersistentObject* node, int32_t index) {
  if (node != nullptr && node != this)
    return node->ChildCount(node) >= index ? node->ChildAt(node, index) : nullptr;
  return root_->EntryAt(index);
}

// Unlike BackupSet::NodeExpanded, a null node counts as collapsed here, and the drive itself
// answers with its own flag.
bool DriveEntry::NodeExpanded(PersistentObject* node) {
  return node != nullptr && node->IsExpanded();
}

bool DriveEntry::HasChildren(PersistentObject* node) {
  if (node != nullptr && node != this) return node->HasChildren(node);
  return root_->Count() > 0;
}

// The letter is upcased for display, and a label is shown in brackets unless it is empty or
// already reads like the bare form: 'c' with "WORK" gives "C: [WORK]", with "" gives "C:\".
std::string DriveEntry::GetName() const {
  std::string letter_text;
  AppendUtf8(letter_text, NationalUpCase(static_cast<unsigned char>(letter)));
  std::string plain = letter_text + ":\\";
  if (!label.empty() && label != plain) return letter_text + ": [" + label + "]";
  return plain;
}

// Load reads these back in this order: letter, label, root.
void DriveEntry::Store(ObjectStream& stream) const {
  stream.WriteByte(static_cast<uint8_t>(letter));
  stream.WriteStr(label);
  stream.Put(root_.get());
}

std::unique_ptr<PersistentObject> DriveEntry::NewBlank() const {
  return std::make_unique<DriveEntry>();
}

// Under low memory nothing is read and the stream's error is set, so the caller sees a failed
// stream rather than a half-built drive.
std::unique_ptr<DriveEntry> DriveEntry::Load(ObjectStream& stream) {
  if (stream::LowMemory()) {
    stream.SetError(StreamStatus::kLowMemory);
    return nullptr;
  }
  auto drive = std::make_unique<DriveEntry>();
  drive->letter = static_cast<char>(stream.ReadByte());
  drive->label = stream.ReadStr();
  std::unique_ptr<DirectoryEntry> root = stream.GetAs<DirectoryEntry>();
  if (!root) {
    stream.SetError(StreamStatus::kFormatError);  // a drive without its root directory
    return nullptr;
  }
  drive->root_ = std::move(root);
  return drive;
}

// --- BackupSet -----------------------------------------------------------------------------

BackupSet::BackupSet()
    : volumes_(std::make_unique<volume::VolumeSet>()), drives_(std::make_unique<SortedList>(true)) {
  // The volume set keeps a pointer into the statistics block at kVolumeNumber, so the volume
  // counter it works with is the one the statistics store and save.
  volumes_->set_volume_number_ref(statistics.data() + SetStatistics::kVolumeNumber);
}

BackupSet::BackupSet(std::string_view sources, std::string_view selection,
                     std::string_view compression)
    : BackupSet() {
  // Source drives are cut to at most 255 bytes without splitting a character.
  source_drives = std::string(stream::CutAtCharBoundary(sources, 255));
  global_spec = std::string(selection);
  compress_spec = std::string(compression);
  statistics.SetByte(SetStatistics::kVersions, Prefs().block.default_versions);
}

// Clears the current set when it is this one, so it never points at a destroyed set; LoadFields
// relies on this when a failed load drops its set.
BackupSet::~BackupSet() {
  if (CurrentSet() == this) SetCurrentSet(nullptr);
}

DriveEntry* BackupSet::DriveAt(int32_t index) const {
  if (index < 0 || index >= drives_->Count()) return nullptr;
  return static_cast<DriveEntry*>(drives_->At(index));
}

// At the set's own level (null or this) the children are the drives.
int32_t BackupSet::ChildCount(PersistentObject* node) {
  if (node != nullptr && node != this) return node->ChildCount(node);
  return DriveCount();
}

PersistentObject* BackupSet::ChildAt(PersistentObject* node, int32_t index) {
  if (node != nullptr && node != this)
    return node->ChildCount(node) >= index ? node->ChildAt(node, index) : nullptr;
  return DriveAt(index);
}

bool BackupSet::NodeExpanded(PersistentObject* node) {
  // The set's own level is always shown expanded.
  if (node == nullptr || node == this) return true;
  return node->IsExpanded();
}

bool BackupSet::HasChildren(PersistentObject* node) {
  if (node != nullptr && node != this) return node->HasChildren(node);
  return DriveCount() > 0;
}

PersistentObject* BackupSet::FolderAt(int32_t index) { return DriveAt(index); }

// Applies one call to the root directory of every drive, in list order.
#define QV_FOR_EACH_ROOT(CALL)                                      \
  for (ListNode* p = drives_->First(); p != nullptr; p = p->Next()) \
    static_cast<DriveEntry*>(p)->root().CALL;

void BackupSet::SetBackupStateAll(char ch) { QV_FOR_EACH_ROOT(SetBackupStateAll(ch)) }
void BackupSet::SetRestoreMarkAll(char ch) { QV_FOR_EACH_ROOT(SetRestoreMarkAll(ch)) }
void BackupSet::SetExclusionAll(char ch) { QV_FOR_EACH_ROOT(SetExclusionAll(ch)) }
void BackupSet::SetDiscardStateAll(char ch) { QV_FOR_EACH_ROOT(SetDiscardStateAll(ch)) }

// The global spec is parsed once; each drive then starts from a fresh list holding only those
// specs.
void BackupSet::ApplySelection() {
  SpecList global = ParseSpecList(global_spec);
  for (ListNode* p = drives_->First(); p != nullptr; p = p->Next()) {
    std::vector<const SpecList*> lists{&global};
    static_cast<DriveEntry*>(p)->root().ApplySelection(lists);
  }
}

// Parsed masks are cached and parsed again only on first use or after compress_spec changed text.
bool BackupSet::CompressionWanted(std::string_view name) {
  if (!compress_masks_valid_ || compress_masks_text_ != compress_spec) {
    compress_masks_text_ = compress_spec;
    compress_masks_ = ParseSpecList(compress_masks_text_);
    compress_masks_valid_ = true;
  }
  // With no masks nothing is compressed; a name is folded before it is matched.
  if (compress_masks_.empty()) return false;
  const std::vector<const SpecList*> lists{&compress_masks_};
  return SelectionIncludes(lists, FoldName(name));
}

// The mode is written to the preferences before the roots sort, as their Sort gets no mode of its
// own.
void BackupSet::Sort(int mode) {
  Prefs().block.sort_mode = static_cast<uint16_t>(mode);
  QV_FOR_EACH_ROOT(Sort())
}

#undef QV_FOR_EACH_ROOT

void BackupSet::ComputeStatistics() {
  using O = SetStatistics;
  // Only these byte ranges are zeroed; 32 to 35, 76 to 79 and what lies past 83 keep their values
  // across a recount.
  statistics.Zero(0, 31);
  statistics.Zero(36, 75);
  statistics.Zero(80, 83);
  statistics.SetLong(O::kDrives, DriveCount());
  for (ListNode* p = drives_->First(); p != nullptr; p = p->Next())
    static_cast<DriveEntry*>(p)->root().AddStatistics(statistics);
  int64_t total = statistics.Long(O::kTotalBytes);
  int64_t copied = statistics.Long(O::kCopiedBytes);
  int64_t stored = statistics.Long(O::kStoredBytes);
  // The stored size is scaled by the ratio seen so far, in doubles so the product cannot overflow:
  // total 1000, copied 400, stored 100 gives 250. With nothing copied yet it is half the total.
  double estimate = copied != 0
                        ? std::round(static_cast<double>(total) * static_cast<double>(stored) /
                                     static_cast<double>(copied))
                        : static_cast<double>(total / 2);
  statistics.SetLong(O::kEstimatedStoredBytes, static_cast<int64_t>(estimate));
}

namespace {

// Depth-first walk in list order; `visit` gets each file with its directory and returns
// false to stop the whole walk.
template <class Visit>
bool WalkFiles(DirectoryEntry& dir, Visit& visit) {
  // Subdirectory links are walked as they come in the list, so a subtree is visited before the
  // entries after it; a false from any level stops every level.
  for (ListNode* p = dir.First(); p != nullptr; p = p->Next()) {
    auto* entry = static_cast<CatalogEntry*>(p);
    if (entry->IsLink()) {
      if (!WalkFiles(static_cast<SubdirLink*>(entry)->directory(), visit)) return false;
    } else if (!visit(dir, *static_cast<FileEntry*>(entry))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Low memory stops the walk over all drives, not only the current one, and leaves the remaining
// files untouched.
void BackupSet::RequeueAllIncomplete() {
  auto visit = [](DirectoryEntry& dir, FileEntry& file) {
    if (stream::LowMemory()) return false;
    // Each file is pointed at its directory's path string before it requeues.
    file.dir_path = &dir.path();
    file.RequeueIncomplete(dir.generation);
    return true;
  };
  for (ListNode* p = drives_->First(); p != nullptr; p = p->Next())
    if (!WalkFiles(static_cast<DriveEntry*>(p)->root(), visit)) return;
}

// Only backed-up files in this directory and its subdirectories are requeued; low memory ends the
// walk early.
void BackupSet::RequeueBackedUp(DirectoryEntry& directory) {
  auto visit = [](DirectoryEntry&, FileEntry& file) {
    if (stream::LowMemory()) return false;
    if (file.IsBackedUp()) file.Requeue();
    return true;
  };
  WalkFiles(directory, visit);
}

// An empty path leaves the tree as it is. Otherwise each subdirectory gets the new parent path, a
// backslash and its own name ("D:\NEW" with "A" gives "D:\NEW\A"), and every file and version is
// pointed at its directory's new path.
void BackupSet::RepathTree(std::string_view path, DirectoryEntry& directory) {
  if (path.empty()) return;
  directory.SetPath(path);
  const std::string& new_path = directory.path();
  for (ListNode* p = directory.First(); p != nullptr; p = p->Next()) {
    auto* entry = static_cast<CatalogEntry*>(p);
    if (entry->IsLink()) {
      DirectoryEntry& sub = static_cast<SubdirLink*>(entry)->directory();
      RepathTree(new_path + "\\" + sub.GetName(), sub);
    } else {
      auto* file = static_cast<FileEntry*>(entry);
      file->dir_path = &new_path;
      for (ListNode* v = file->versions().First(); v != nullptr; v = v->Next())
        static_cast<FileVersion*>(v)->dir_path = &new_path;
    }
  }
}

namespace {
// True when `prefix` is `path` or a directory above it ("C:\WORK" is above "C:\WORK\A" but
// not above "C:\WORKS").
bool IsPathPrefix(std::string_view prefix, std::string_view path) {
  // A prefix ending in a backslash also counts: "C:\" is above "C:\WORK" even though 'W' follows
  // it.
  if (prefix.size() > path.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  return prefix.size() == path.size() || path[prefix.size()] == '\\' ||
         (!prefix.empty() && prefix.back() == '\\');
}
}  // namespace

// Trims one trailing backslash from the caller's own string, so "C:\" becomes "C:" and matches a
// root named "C:"; an empty result finds nothing.
DirectoryEntry* BackupSet::FindDirectory(std::string& path) const {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  if (path.empty()) return nullptr;
  for (ListNode* p = drives_->First(); p != nullptr; p = p->Next()) {
    DirectoryEntry* dir = &static_cast<DriveEntry*>(p)->root();
    // Drives are told apart by the first character alone, compared exactly, so a path in another
    // case finds no drive.
    if (dir->path().empty() || dir->path()[0] != path[0]) continue;
    if (dir->path() == path) return dir;
    // Descend through the subdirectories only: a file's name never equals a path.
    for (;;) {
      DirectoryEntry* next = nullptr;
      int32_t folders = dir->FolderCount();
      for (int32_t k = 0; k < folders && next == nullptr; ++k) {
        DirectoryEntry& sub = static_cast<SubdirLink*>(dir->FolderAt(k))->directory();
        if (sub.path() == path) return &sub;
      }
      // With no exact match, the first subdirectory lying above the path is followed; when none
      // does, the search moves to the next drive.
      for (int32_t k = 0; k < folders && next == nullptr; ++k) {
        DirectoryEntry& sub = static_cast<SubdirLink*>(dir->FolderAt(k))->directory();
        if (IsPathPrefix(sub.path(), path)) next = &sub;
      }
      if (next == nullptr) break;
      dir = next;
    }
  }
  return nullptr;
}

// Runs once after the fields load, before base_name is read.
void BackupSet::PostLoadPass() {
  const int versions_kept = statistics.versions();
  // Once low memory is seen, back references are no longer gathered, but later files still get
  // their paths and discard marks.
  bool refs_possible = true;
  // Back references are gathered per volume and put into the lists in one linear step at
  // the end: a million appends one by one cost a logarithmic tree walk each.
  std::vector<std::vector<std::unique_ptr<ListNode>>> refs(static_cast<size_t>(volumes_->Count()) +
                                                           1);
  auto visit = [&](DirectoryEntry& dir, FileEntry& file) {
    file.dir_path = &dir.path();
    const int32_t count = file.versions().Count();
    int32_t position = 1;
    for (ListNode* p = file.versions().First(); p != nullptr; p = p->Next(), ++position) {
      auto* v = static_cast<FileVersion*>(p);
      v->dir_path = file.dir_path;
      // Versions are counted from the list's start, so all but the last versions_kept are marked:
      // with 5 versions and 3 kept, positions 1 and 2 are marked, as is any incomplete version.
      if (position <= count - versions_kept || v->IsIncomplete()) v->SetDiscardState('d');
    }
    if (!refs_possible) return true;
    for (ListNode* p = file.versions().First(); p != nullptr; p = p->Next()) {
      auto* v = static_cast<FileVersion*>(p);
      if (stream::LowMemory()) {
        refs_possible = false;
        return true;
      }
      for (ListNode* c = v->chunks().First(); c != nullptr; c = c->Next()) {
        auto* locator = static_cast<volume::ChunkLocator*>(c);
        volume::Volume* vol = volumes_->VolumeAt(locator->volume_number);
        // Chunks on a volume that is unknown or keeps no back-reference list are skipped.
        if (vol == nullptr || vol->block_refs() == nullptr) continue;
        refs[static_cast<size_t>(locator->volume_number)].push_back(
            std::make_unique<volume::BlockRef>(v, locator));
      }
    }
    return true;
  };
  for (ListNode* p = drives_->First(); p != nullptr; p = p->Next())
    WalkFiles(static_cast<DriveEntry*>(p)->root(), visit);
  // The references a list already holds stay ahead of the new ones, and the whole list is assigned
  // in one step.
  for (size_t number = 1; number < refs.size(); ++number) {
    if (refs[number].empty()) continue;
    LinkedList* list = volumes_->VolumeAt(static_cast<int32_t>(number))->block_refs();
    std::vector<std::unique_ptr<ListNode>> all = list->TakeAll();
    all.reserve(all.size() + refs[number].size());
    for (auto& ref : refs[number]) all.push_back(std::move(ref));
    list->Assign(std::move(all));
  }
}

// The set owns the locator, and its number is its one-based slot (the first record gets 1). When
// its volume keeps back references, a reference with no version is added for it.
uint32_t BackupSet::AddHostRecord(std::unique_ptr<volume::ChunkLocator> locator) {
  volume::ChunkLocator* raw = locator.get();
  host_records_.push_back(std::move(locator));
  volume::Volume* vol = volumes_->VolumeAt(raw->volume_number);
  if (vol != nullptr && vol->block_refs() != nullptr)
    vol->block_refs()->Append(std::make_unique<volume::BlockRef>(nullptr, raw));
  return static_cast<uint32_t>(host_records_.size());
}

volume::ChunkLocator* BackupSet::HostRecord(uint32_t number) const {
  // Zero, a number past the end and a dropped slot all give nullptr.
  if (number == 0 || number > host_records_.size()) return nullptr;
  return host_records_[number - 1].get();
}

void BackupSet::DropHostRecord(uint32_t number) {
  if (number == 0 || number > host_records_.size()) return;
  // Only the slot is emptied, so later numbers stay valid.
  host_records_[number - 1].reset();
}

namespace {

// Clears the record number of a directory's host and of each version's host whose record is gone,
// in the whole subtree.
void ForgetGoneRecords(const BackupSet& set, DirectoryEntry& dir) {
  auto forget = [&](HostInfo& info) {
    if (info.record != 0 && set.HostRecord(info.record) == nullptr) info.record = 0;
  };
  forget(dir.host);
  for (ListNode* p = dir.First(); p != nullptr; p = p->Next()) {
    auto* entry = static_cast<CatalogEntry*>(p);
    if (entry->IsLink()) {
      ForgetGoneRecords(set, static_cast<SubdirLink*>(entry)->directory());
      continue;
    }
    auto* file = static_cast<FileEntry*>(entry);
    for (ListNode* v = file->versions().First(); v != nullptr; v = v->Next())
      forget(static_cast<FileVersion*>(v)->host);
  }
}

}  // namespace

// The tree is walked only when this volume held at least one record. The settings record is
// cleared too if it was dropped.
void BackupSet::DropHostRecordsOf(int16_t volume) {
  bool any = false;
  for (auto& record : host_records_) {
    if (record && record->volume_number == volume) {
      record.reset();
      any = true;
    }
  }
  if (!any) return;
  if (HostRecord(settings_record) == nullptr) settings_record = 0;
  for (ListNode* p = drives_->First(); p != nullptr; p = p->Next())
    ForgetGoneRecords(*this, static_cast<DriveEntry*>(p)->root());
}

namespace {

// Numbers of 0 or past the vector's end are ignored.
void MarkLiveRecords(const DirectoryEntry& dir, std::vector<bool>& live) {
  auto mark = [&](uint32_t number) {
    if (number != 0 && number < live.size()) live[number] = true;
  };
  mark(dir.host.record);
  for (const ListNode* p = dir.First(); p != nullptr; p = p->Next()) {
    const auto* entry = static_cast<const CatalogEntry*>(p);
    if (entry->IsLink()) {
      MarkLiveRecords(static_cast<const SubdirLink*>(entry)->directory(), live);
      continue;
    }
    const auto* file = static_cast<const FileEntry*>(entry);
    for (const ListNode* v = file->versions().First(); v != nullptr; v = v->Next()) {
      const auto* version = static_cast<const FileVersion*>(v);
      // A discarded version's record does not keep it alive.
      if (!version->IsDiscarded()) mark(version->host.record);
    }
  }
}

}  // namespace

// The result is indexed by record number, with index 0 always false; the settings record counts as
// live.
std::vector<bool> BackupSet::LiveHostRecords() const {
  std::vector<bool> live(host_records_.size() + 1, false);
  if (settings_record != 0 && settings_record < live.size()) live[settings_record] = true;
  for (const ListNode* p = drives_->First(); p != nullptr; p = p->Next())
    MarkLiveRecords(static_cast<const DriveEntry*>(p)->root(), live);
  return live;
}

// LoadFields reads these in exactly this order.
void BackupSet::Store(ObjectStream& stream) const {
  stream.WriteStr(source_drives);
  stream.WriteByte(static_cast<uint8_t>(dest_drive));
  stream.WriteByte(static_cast<uint8_t>(dest_kind));
  stream.WriteWord(generation);
  stream.WriteBool(advance_generation);
  // Both specs use StrWrite, not WriteStr, and LoadFields must read them back with StrRead.
  stream.StrWrite(global_spec);
  stream.StrWrite(compress_spec);
  statistics.Write(stream);
  stream.Put(volumes_.get());
  stream.Put(drives_.get());
  stream.WriteStr(base_name);
}

std::unique_ptr<PersistentObject> BackupSet::NewBlank() const {
  return std::make_unique<BackupSet>();
}

std::unique_ptr<BackupSet> BackupSet::Load(ObjectStream& stream) {
  // The set is current while it loads (its versions mark it, not another set); a load that
  // fails gives the current set back to whichever set had it.
  BackupSet* previous = CurrentSet();
  std::unique_ptr<BackupSet> set = LoadFields(stream);
  if (!set) SetCurrentSet(previous);
  return set;
}

// On failure the new set is destroyed on return, and its destructor clears the current set before
// Load restores the previous one.
std::unique_ptr<BackupSet> BackupSet::LoadFields(ObjectStream& stream) {
  auto set = std::make_unique<BackupSet>();
  // Made current before any field is read, so the objects loaded below belong to it.
  SetCurrentSet(set.get());
  set->source_drives = stream.ReadStr();
  set->dest_drive = static_cast<char>(stream.ReadByte());
  set->dest_kind = static_cast<char>(stream.ReadByte());
  set->generation = stream.ReadWord();
  set->advance_generation = stream.ReadBool();
  set->global_spec = stream.StrRead();
  set->compress_spec = stream.StrRead();
  set->statistics.Read(stream);
  // With no volume set in the stream, the empty one from the constructor is kept.
  if (std::unique_ptr<volume::VolumeSet> volumes = stream.GetAs<volume::VolumeSet>())
    set->volumes_ = std::move(volumes);
  // Points the counter again, as a loaded volume set replaced the one the constructor wired.
  set->volumes_->set_volume_number_ref(set->statistics.data() + SetStatistics::kVolumeNumber);
  std::unique_ptr<SortedList> drives = stream.GetAs<SortedList>();
  // A stream error is checked before the drive list is examined; a missing list leaves the empty
  // one in place.
  if (!stream.ok()) return nullptr;
  if (drives) {
    const SortedList& list = *drives;
    // The list must be exactly a SortedList and every node a DriveEntry, since the rest of this
    // file casts them without checking.
    if (typeid(list) != typeid(SortedList)) {
      stream.SetError(StreamStatus::kFormatError);
      return nullptr;
    }
    for (const ListNode* p = drives->First(); p != nullptr; p = p->Next()) {
      if (dynamic_cast<const DriveEntry*>(p) == nullptr) {
        stream.SetError(StreamStatus::kFormatError);
        return nullptr;
      }
    }
    set->drives_ = std::move(drives);
  }
  set->PostLoadPass();
  set->base_name = stream.ReadStr();
  // A set just loaded counts as unmodified; a failed read of base_name still fails the load below.
  set->modified = false;
  if (!stream.ok()) return nullptr;
  return set;
}

namespace {

// The rough count: the pending and backed-up bytes over the bytes a volume has been seen to
// hold.
int64_t VolumesByHistory(const SetStatistics& s) {
  // 64-bit throughout: the byte counts times 100 do not fit 32 bits.
  const int64_t copied = s.Long(SetStatistics::kCopiedBytes);
  // Bytes per volume: if more volumes than one, all but the last count as full, so 3,000,000
  // copied over 4 volumes gives 1,000,000. Otherwise the last volume's percent is used (600,000 at
  // 60 gives 1,000,000, divided before multiplying). With no percent, copied times 100. Below the
  // threshold the threshold is used instead.
  int64_t per = 0;
  if (copied > kEstimateThreshold) {
    const int64_t volumes = s.Long(SetStatistics::kVolumeCount);
    const int64_t percent = s.Word(SetStatistics::kVolumePercent);
    if (volumes > 1)
      per = copied / (volumes - 1);
    else if (percent > 0)
      per = copied / percent * 100;
    else
      per = copied * 100;
  }
  if (per <= 0) per = kEstimateThreshold;
  const int64_t total = static_cast<int64_t>(s.Long(SetStatistics::kPendingBytes)) + copied;
  // Rounds up: 4,500,000 bytes at 1,000,000 per volume need 5.
  return total / per + (total % per != 0 ? 1 : 0);
}

// Bytes a record takes beyond its data, until a run has measured it: the 32-byte header, a
// path and, on average, half of its last page.
constexpr int64_t kRecordOverhead = 32 + 64 + volume::kPageSize / 2;

// The bytes a disk of the destination drive holds; 0 when that cannot be told.
int64_t DiskRoom(char drive) {
  Host& host = CurrentHost();
  const DriveInfo info = host.Drive(drive);
  // An unmapped drive gives 0, and a drive's cap, when set, wins over its free space; either is
  // kept to at most half of INT64_MAX.
  if (!info.mapped) return 0;
  if (info.cap > 0) return static_cast<int64_t>(std::min<uint64_t>(info.cap, INT64_MAX / 2));
  uint64_t free = 0;
  // If the free-space query fails, the room is 0.
  if (!Ok(host.FreeSpace(drive, &free))) return 0;
  return static_cast<int64_t>(std::min<uint64_t>(free, INT64_MAX / 2));
}

}  // namespace

void EstimateVolumes(BackupSet& set, const StoreMeasure* run) {
  SetStatistics& s = set.statistics;
  const int64_t volumes = std::max<int64_t>(0, s.Long(SetStatistics::kVolumeCount));
  const int64_t pending_files = std::max<int64_t>(0, s.Long(SetStatistics::kPendingFiles));
  int64_t pending = std::max<int64_t>(0, s.Long(SetStatistics::kPendingBytes));
  // The bytes of the file being stored that the run has already handled are taken off the pending
  // count.
  if (run != nullptr) pending = std::max<int64_t>(0, pending - run->file_plain_bytes);
  int64_t needed = 0;
  // Only a destination kind of 'D' is measured; any other kind, or a disk whose room is unknown,
  // falls back to the count by history.
  const int64_t room = set.dest_kind == 'D' ? DiskRoom(set.dest_drive) : 0;
  // With nothing pending, the estimate is the number of volumes the set already has.
  if (pending == 0 && pending_files == 0) {
    needed = volumes;
  } else if (room <= 0) {
    needed = VolumesByHistory(s);
  } else {
    double ratio = 1.0;
    double overhead = kRecordOverhead;
    const int64_t copied = s.Long(SetStatistics::kCopiedBytes);
    const int64_t stored = s.Long(SetStatistics::kStoredBytes);
    // A run's own measure wins once it has read at least one block and written a record; otherwise
    // the set's stored over copied ratio is used, or 1.
    if (run != nullptr && run->plain_bytes >= volume::kBlockSize && run->records > 0) {
      ratio = static_cast<double>(run->data_bytes) / static_cast<double>(run->plain_bytes);
      overhead = static_cast<double>(run->page_bytes - run->data_bytes) /
                 static_cast<double>(run->records);
    } else if (copied > 0 && stored > 0) {
      ratio = static_cast<double>(stored) / static_cast<double>(copied);
    }
    // A block that does not shrink is stored plain: never more than its bytes.
    ratio = std::clamp(ratio, 0.0, 1.0);
    // Overhead per record is kept between 0 and two pages.
    overhead = std::clamp(overhead, 0.0, static_cast<double>(volume::kPageSize) * 2);
    // Every file has a record per block begun, an empty one a record of its own.
    const double records =
        static_cast<double>(pending_files) + static_cast<double>(pending) / volume::kBlockSize;
    const double to_store = static_cast<double>(pending) * ratio + records * overhead;
    // What the set's volumes hold now: every page in use and page 0.
    double held = 0;
    for (const ListNode* p = set.volumes().First(); p != nullptr; p = p->Next()) {
      const auto* v = static_cast<const volume::Volume*>(p);
      if (!v->IsDisk()) continue;
      const volume::FreeHeader& h = v->free_list().header;
      // Pages in use are DataPages plus page 0 less FreePages, never below zero; only disk volumes
      // count.
      held += static_cast<double>(
                  std::max<int64_t>(0, static_cast<int64_t>(h.DataPages) + 1 - h.FreePages)) *
              volume::kPageSize;
    }
    // A disk ends when the next record does not fit: on average half a record is left over.
    const double record_bytes = records > 0 ? to_store / records : overhead;
    // Usable room drops a page and half an average record, but never falls below two pages.
    const double usable = std::max(static_cast<double>(room) - volume::kPageSize - record_bytes / 2,
                                   static_cast<double>(volume::kPageSize) * 2);
    const double disks = std::ceil((held + to_store) / usable);
    // When held plus to_store is 2.5 times the usable room, 3 disks are needed; the estimate never
    // falls below the volumes already there and saturates at INT32_MAX.
    needed = std::max<int64_t>(
        volumes, disks >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(disks));
  }
  needed = std::clamp<int64_t>(needed, 0, INT32_MAX);
  s.SetLong(SetStatistics::kEstimatedVolumes, static_cast<int32_t>(needed));
}

void EstimateRunSeconds(SetStatistics& statistics, int64_t total, int64_t done) {
  const int64_t elapsed = ElapsedSeconds();
  // No estimate is made too early in a run, with no progress, or with no total; the old value then
  // stays.
  if (elapsed < kSecondsBeforeEstimate || done <= 0 || total <= 0) return;
  // The whole run's length, not the time left: 60 s for 25 of 100 gives 240 s; done past total
  // counts as total.
  const int64_t estimate = elapsed * std::max(total, done) / done;
  statistics.SetLong(SetStatistics::kEstimatedSeconds,
                     static_cast<int32_t>(std::clamp<int64_t>(estimate, 1, INT32_MAX)));
}

bool RegisterCatalogTypes(stream::TypeRegistry& registry) {
  // Every registration is tried even after one fails, as &= does not skip; the result is true only
  // if all succeed.
  bool ok = true;
  ok &= registry.Register<BackupSet>(codes::kBackupSet, "BackupSet");
  ok &= registry.Register<DriveEntry>(codes::kDriveEntry, "DriveEntry");
  ok &= registry.Register<DirectoryEntry>(codes::kDirectoryEntry, "DirectoryEntry");
  ok &= registry.Register<SubdirLink>(codes::kSubdirLink, "SubdirLink");
  ok &= registry.Register<FileEntry>(codes::kFileEntry, "FileEntry");
  ok &= registry.Register<FileVersion>(codes::kFileVersion, "FileVersion");
  ok &= volume::RegisterVolumeTypes(registry);
  return ok;
}

void RegisterEngineTypes() {
  // Container types are registered before catalog types, once per process; calls made meanwhile
  // wait until the first one finishes.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterContainerTypes();
    RegisterCatalogTypes();
  });
}

}  // namespace qv::catalog
