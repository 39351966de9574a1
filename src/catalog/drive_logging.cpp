#include "catalog/drive_logging.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/program_state.h"
#include "base/report.h"
#include "framework/stream/object_stream.h"
#include "host/host.h"

namespace qv::catalog {

namespace {

// Sizes at or above this do not fit the catalog's signed 32-bit fields.
constexpr int64_t kTooLarge = int64_t{1} << 31;

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) {
  c = UpperLetter(c);
  return c >= 'A' && c <= 'Z';
}

void ShowText(const std::string& text) {
  App().Broadcast(cm::kShowMessage, EventInfo::Object(&text));
  App().Broadcast(cm::kRefreshGadgets, EventInfo::None());
}

void ShowLogging(std::string_view path) {
  std::string text = "Now logging ";
  text += path;
  ShowText(text);
}

// Counts what a search passed over into `unlisted` (the set's, while LogAllDrives reads its
// drives; null otherwise: nothing is counted).
void CountUnlisted(UnlistedEntries* unlisted, std::string_view dir_path, const SearchRec& rec) {
  if (unlisted == nullptr) return;
  for (const SearchRec::Unlisted& u : rec.unlisted) {
    std::string path(dir_path);
    path += '\\';
    path += u.name;
    unlisted->Add(std::move(path), u.kind);
  }
}

// Names the search passed over because they hold "\": reported with their host paths.
void ReportPassedOver(std::string_view dir_path, const SearchRec& rec) {
  if (rec.passed_over.empty()) return;
  std::string host_dir;
  if (CurrentHost().HostPath(dir_path, &host_dir) != IoResult::kOk) host_dir = dir_path;
  if (host_dir.empty() || host_dir.back() != '/') host_dir += '/';
  for (const std::string& name : rec.passed_over) Report(ErrorCode::DRL001, {host_dir + name});
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

std::string Join(std::string_view path, std::string_view name) {
  std::string full;
  full.reserve(path.size() + 1 + name.size());
  full += path;
  full += '\\';
  full += name;
  return full;
}

// Ordered insertion that never loses an entry: with a sort by size, time or extension two
// entries can compare equal, and the sorted list refuses an equal key; such an entry goes
// in before the first equal one.
void InsertEntry(DirectoryEntry& directory, std::unique_ptr<CatalogEntry> entry) {
  std::vector<std::unique_ptr<CatalogEntry>> one;
  one.push_back(std::move(entry));
  directory.InsertEntries(std::move(one));
}

// A file entry for a found name (its name only: the entry keeps no path).
std::unique_ptr<FileEntry> MakeFileEntry(const std::string& name, const EntryBlocks& blocks,
                                         DirectoryEntry& directory) {
  auto file = std::make_unique<FileEntry>(name, blocks.file_info, blocks.backup_info, blocks.status,
                                          directory.generation, &directory.path());
  // A name such as "a:b" would read as a drive prefix ("a:") and a name.
  if (file->name() != name) file->Rename(name);
  return file;
}

// What one search result is, after the checks every scan makes.
enum class Found { kSkip, kDirectory, kFile };

Found Classify(std::string_view dir_path, const SearchRec& rec) {
  if (rec.attr & kAttrVolumeLabel) return Found::kSkip;
  bool directory = (rec.attr & kAttrDirectory) != 0;
  if (directory && IsDotEntry(rec.name)) return Found::kSkip;
  // The full path is built only where it is kept or reported.
  if (dir_path.size() + 1 + rec.name.size() > logging::kMaxPathBytes) {
    Report(ErrorCode::DRL002, {Join(dir_path, rec.name)});
    return Found::kSkip;
  }
  if (!directory && rec.size >= kTooLarge) {
    Report(ErrorCode::DRL003, {Join(dir_path, rec.name)});
    return Found::kSkip;
  }
  return directory ? Found::kDirectory : Found::kFile;
}

EntryBlocks BlocksOf(const SearchRec& rec) {
  return MakeBlocks(rec.time, rec.attr, static_cast<int32_t>(rec.size),
                    SelectedByAttributes(rec.attr));
}

void LogDirectoryCounting(std::string_view path, DirectoryEntry& directory,
                          UnlistedEntries* unlisted);

// A new subdirectory, read at once; the caller inserts it.
std::unique_ptr<SubdirLink> NewSubdirectory(DirectoryEntry& directory, const std::string& full_path,
                                            const SearchRec& rec, UnlistedEntries* unlisted) {
  EntryBlocks blocks = BlocksOf(rec);
  auto link = std::make_unique<SubdirLink>(full_path, blocks.file_info, blocks.backup_info,
                                           blocks.status, directory.generation);
  LogDirectoryCounting(full_path, link->directory(), unlisted);
  directory.has_subdirs = true;
  return link;
}

// Runs `visit` over every result of the search of `path`, stopping at the first DOS error
// or when memory runs low. An error other than the end of the directory (a directory
// removed or made unreadable while it is logged) is reported; the entries read so far count.
template <class Visit>
void Scan(std::string_view path, UnlistedEntries* unlisted, Visit&& visit) {
  Host& host = CurrentHost();
  SearchRec rec;
  IoResult result = host.FindFirst(Join(path, "*.*"), logging::kAnyAttribute, &rec);
  ReportPassedOver(path, rec);
  CountUnlisted(unlisted, path, rec);
  while (result == IoResult::kOk && !stream::LowMemory()) {
    visit(rec);
    result = host.FindNext(&rec);
  }
  if (result != IoResult::kOk && result != IoResult::kNoMoreFiles &&
      result != IoResult::kFileNotFound) {
    Report(ErrorCode::DRL004, {ToInt(result), path});
  }
}

void LogDirectoryCounting(std::string_view path, DirectoryEntry& directory,
                          UnlistedEntries* unlisted) {
  if (directory.path() != path) directory.SetPath(path);
  ShowLogging(path);
  directory.has_subdirs = false;
  // Cancelled (Esc, Ctrl+C): the directories not read yet stay as the catalog has them.
  if (AbortFlag()) return;
  // Collected and inserted at once: the search gives the names in byte order, so the
  // directory is built in one pass instead of one ordered insertion per entry.
  std::vector<std::unique_ptr<CatalogEntry>> found;
  Scan(path, unlisted, [&](const SearchRec& rec) {
    switch (Classify(path, rec)) {
      case Found::kSkip:
        break;
      case Found::kDirectory:
        found.push_back(NewSubdirectory(directory, Join(path, rec.name), rec, unlisted));
        break;
      case Found::kFile:
        found.push_back(MakeFileEntry(rec.name, BlocksOf(rec), directory));
        break;
    }
  });
  directory.InsertEntries(std::move(found));
}

void RelogDirectoryCounting(std::string_view given_path, DirectoryEntry& directory,
                            UnlistedEntries* unlisted) {
  std::string path(given_path);
  if (!directory.path().empty() && directory.path() != given_path) {
    Report(ErrorCode::DRL000, {directory.path(), path});
    path = directory.path();
  }
  ShowLogging(path);
  if (AbortFlag()) return;
  Scan(path, unlisted, [&](const SearchRec& rec) {
    switch (Classify(path, rec)) {
      case Found::kSkip:
        break;
      case Found::kDirectory: {
        std::string full_path = Join(path, rec.name);
        CatalogEntry* entry = directory.FindEntry(full_path);
        if (entry != nullptr && entry->IsLink()) {
          EntryBlocks blocks = BlocksOf(rec);
          DirectoryEntry& sub = static_cast<SubdirLink*>(entry)->directory();
          sub.file_info = blocks.file_info;
          sub.backup_info = blocks.backup_info;
          sub.status = blocks.status;
          RelogDirectoryCounting(full_path, sub, unlisted);
        } else {
          InsertEntry(directory, NewSubdirectory(directory, full_path, rec, unlisted));
        }
        break;
      }
      case Found::kFile: {
        CatalogEntry* entry = directory.FindEntry(rec.name);
        if (entry == nullptr || entry->IsLink()) {
          InsertEntry(directory, MakeFileEntry(rec.name, BlocksOf(rec), directory));
          break;
        }
        auto* file = static_cast<FileEntry*>(entry);
        file->SetRestoreMark('-');
        FileInfo known = file->GetFileInfo();
        auto size = static_cast<int32_t>(rec.size);
        bool changed = static_cast<int32_t>(rec.time) != known.time || rec.attr != known.attr ||
                       size != known.size;
        FileVersion* newest = file->Newest();
        if (size != 0 && changed && newest != nullptr) {
          EntryBlocks blocks = BlocksOf(rec);
          file->AppendVersion(std::make_unique<FileVersion>(
              &file->name(), blocks.file_info, blocks.backup_info, blocks.status,
              directory.generation, newest->base_number,
              static_cast<uint8_t>(newest->version_number + 1), &directory.path()));
        } else if (!changed && newest != nullptr && newest->IsIncomplete()) {
          // A backup that stopped inside this file left its newest version incomplete; the
          // pending copy the run queued holds no blocks and is not stored. Unchanged on
          // disk, the file would never be pending again.
          file->RequeueIncomplete(directory.generation);
        }
        break;
      }
    }
  });
  // Entries in the catalog that are not on disk stay as they are.
}

void LogDriveCounting(BackupSet& set, char letter, UnlistedEntries* unlisted) {
  letter = UpperLetter(letter);
  std::string drive_path(1, letter);
  drive_path += ':';
  std::string label;
  if (CurrentHost().CanonicalName(drive_path + "\\", &label) != IoResult::kOk) label.clear();

  DriveEntry* drive = nullptr;
  for (int32_t i = 0; i < set.DriveCount(); ++i) {
    DriveEntry* d = set.DriveAt(i);
    if (d != nullptr && UpperLetter(d->letter) == letter) {
      drive = d;
      break;
    }
  }
  if (drive != nullptr) {
    drive->label = label;
    // Any backup data keeps the tree: a file whose newest version waits for its next
    // backup still owns the older versions stored on the media, which a re-read from
    // scratch would drop from the catalog.
    if (drive->root().HasBackupData()) {
      PruneDirectory(drive->root());
      RelogDirectoryCounting(drive_path, drive->root(), unlisted);
    } else {
      drive->ReplaceRoot(std::make_unique<DirectoryEntry>(drive_path, FileInfo{}, BackupInfo{},
                                                          StatusBlock{}, set.generation));
      LogDirectoryCounting(drive_path, drive->root(), unlisted);
    }
  } else {
    auto entry = std::make_unique<DriveEntry>(label, letter, set.generation);
    LogDirectoryCounting(drive_path, entry->root(), unlisted);
    set.AddDrive(std::move(entry));
  }
  App().Broadcast(cm::kShowMessage, EventInfo::None());
  App().Broadcast(cm::kRefreshGadgets, EventInfo::None());
}

}  // namespace

bool SelectedByAttributes(uint8_t attr) { return (attr & ExcludedAttributes()) == 0; }

EntryBlocks MakeBlocks(uint32_t time, uint8_t attr, int32_t size, bool selected) {
  EntryBlocks blocks;
  blocks.file_info = FileInfo{static_cast<int32_t>(time), attr, size};
  blocks.backup_info = BackupInfo{};
  blocks.status.mark = selected ? 1 : 0;
  bool pending = selected && ((attr & kAttrDirectory) != 0 || size != 0);
  blocks.status.backup_state = pending ? '+' : '-';
  blocks.status.exclusion = '-';
  blocks.status.discard_state = '-';
  blocks.status.restore_mark = '-';
  return blocks;
}

bool IsSourceDrive(std::string_view source_drives, char letter) {
  if (!IsLetter(letter)) return false;
  letter = UpperLetter(letter);
  for (char c : source_drives)
    if (IsLetter(c) && UpperLetter(c) == letter) return true;
  return false;
}

void LogDirectory(std::string_view path, DirectoryEntry& directory) {
  LogDirectoryCounting(path, directory, nullptr);
}

void RelogDirectory(std::string_view given_path, DirectoryEntry& directory) {
  RelogDirectoryCounting(given_path, directory, nullptr);
}

void PruneDirectory(DirectoryEntry& directory) {
  ListNode* p = directory.First();
  while (p != nullptr) {
    ListNode* next = p->Next();
    auto* entry = static_cast<CatalogEntry*>(p);
    if (!entry->HasBackup()) {
      directory.Remove(p);  // the handed-back entry is disposed here
    } else if (entry->IsLink()) {
      PruneDirectory(static_cast<SubdirLink*>(entry)->directory());
    } else {
      auto* file = static_cast<FileEntry*>(entry);
      FileVersion* newest = file->Newest();
      if (newest != nullptr && !newest->IsExcluded()) file->SetRestoreMark('r');
    }
    p = next;
  }
}

void LogDrive(BackupSet& set, char letter) { LogDriveCounting(set, letter, nullptr); }

void ReconcileDrives(BackupSet& set) {
  SortedList& drives = set.drives();
  ListNode* p = drives.First();
  while (p != nullptr) {
    ListNode* next = p->Next();
    auto* drive = static_cast<DriveEntry*>(p);
    bool source = IsSourceDrive(set.source_drives, drive->letter);
    if (drive->letter != ' ' && (drive->root().HasBackupData() || source)) {
      if (!source) PruneDirectory(drive->root());
    } else {
      drives.Remove(p);  // disposed here
    }
    p = next;
  }
}

bool LogAllDrives(BackupSet& set) {
  // A cancel from before has nothing to do with this reading.
  AbortFlag() = false;
  // What the searches pass over is counted for this set while its drives are read.
  set.unlisted = UnlistedEntries();
  ReconcileDrives(set);
  SetCurrentSet(&set);
  bool complete = true;
  for (char c : set.source_drives) {
    if (!IsLetter(c)) continue;
    if (AbortFlag()) break;
    if (stream::LowMemory()) {
      complete = false;
      break;
    }
    LogDriveCounting(set, c, &set.unlisted);
  }
  if (stream::LowMemory()) complete = false;
  // A cancelled reading left the backed-up files of the directories it did not reach
  // selected for restore, as if they were gone from the disk: nothing is selected.
  if (AbortFlag()) set.SetRestoreMarkAll('-');
  App().Broadcast(cm::kShowMessage, EventInfo::Number(logging::kMsgLoggingDone));
  set.ApplySelection();
  set.SetBackupStateAll('+');
  set.ComputeStatistics();
  return complete;
}

void ReportUnlistedEntries(const BackupSet& set) {
  using Kind = UnlistedEntries::Kind;
  const UnlistedEntries& u = set.unlisted;
  if (u.Total() == 0) return;
  Report(ErrorCode::DRL005, {u.Count(Kind::kLink), u.Count(Kind::kSocket), u.Count(Kind::kPipe),
                             u.Count(Kind::kDevice)});
}

}  // namespace qv::catalog
