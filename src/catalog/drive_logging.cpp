#include "catalog/drive_logging.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/program_state.h"
#include "base/report.h"
#include "catalog/definition_file.h"
#include "framework/stream/object_stream.h"
#include "host/host.h"
#include "host/visible_text.h"

namespace qv::catalog {

namespace {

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

// One reading of directories: what it passed over and what it skipped. A skipped name is
// written to the error log alone as it is met; the user is told once per code at the end of
// the reading (Tell), with the first name and the count, so that a tree with a hundred such
// names asks for one answer, not a hundred.
struct Reading {
  // The set's, while LogAllDrives reads its drives; null otherwise: nothing is counted.
  UnlistedEntries* unlisted = nullptr;
  struct Skipped {
    int32_t count = 0;
    std::string first;  // the first report's text, as a box shows it
  };
  // By code, DRL001 to DRL004.
  std::array<Skipped, 4> skipped{};

  // Logs one skipped name; `refused` (a path) when a host rule refused the entry, which the
  // backup then counts among what it left out.
  void Skip(ErrorCode code, std::initializer_list<ReportValue> values, std::string_view refused) {
    ReportLogOnly(code, values);
    Skipped& s = skipped[static_cast<size_t>(code) - static_cast<size_t>(ErrorCode::DRL001)];
    // A name is shown, never obeyed: its line breaks would split the box's text.
    if (s.count++ == 0) s.first = VisibleText(ReportText(code, values));
    if (unlisted != nullptr && !refused.empty()) unlisted->refused.emplace_back(refused);
  }

  // One box per code that skipped anything, as the report mode shows boxes.
  void Tell() const {
    if (Prefs().block.error_report_mode != 0) return;
    for (const Skipped& s : skipped) {
      if (s.count == 0) continue;
      std::string text = s.first;
      if (s.count > 1) {
        const FormatValue more[] = {FormatValue::Number(s.count - 1)};
        text += "\n" + ProgramStrings().Format(logging::kMsgMoreSkipped, more);
      }
      App().MessageBox(text, MessageKind::kError, buttons::kOk);
    }
  }
};

// Counts what a search passed over into the reading's unlisted entries.
void CountUnlisted(Reading& reading, std::string_view dir_path, const SearchRec& rec) {
  if (reading.unlisted == nullptr) return;
  for (const SearchRec::Unlisted& u : rec.unlisted) {
    std::string path(dir_path);
    path += '\\';
    path += u.name;
    reading.unlisted->Add(std::move(path), u.kind);
  }
}

// Names the search passed over because they hold U+F05C: skipped with their host paths.
void ReportPassedOver(Reading& reading, std::string_view dir_path, const SearchRec& rec) {
  if (rec.passed_over.empty()) return;
  std::string host_dir;
  if (CurrentHost().HostPath(dir_path, &host_dir) != IoResult::kOk) host_dir = dir_path;
  if (host_dir.empty() || host_dir.back() != '/') host_dir += '/';
  for (const std::string& name : rec.passed_over) {
    const std::string path = host_dir + name;
    reading.Skip(ErrorCode::DRL001, {path}, path);
  }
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

EntryBlocks BlocksOf(const SearchRec& rec);

std::unique_ptr<FileEntry> MakeFileEntry(const SearchRec& rec, DirectoryEntry& directory) {
  std::unique_ptr<FileEntry> file = MakeFileEntry(rec.name, BlocksOf(rec), directory);
  if (FileVersion* v = file->Newest()) v->host = HostInfo::FromStat(rec.host);
  return file;
}

// The directory's host information as read now. Unchanged, it keeps the record the last
// backup wrote of it; changed, the next backup writes it again.
void TakeHostInfo(DirectoryEntry& directory, const SearchRec& rec) {
  const HostInfo now = HostInfo::FromStat(rec.host);
  if (directory.host.SameAs(now)) return;
  directory.host = now;
}

// What one search result is, after the checks every scan makes.
enum class Found { kSkip, kDirectory, kFile };

Found Classify(Reading& reading, std::string_view dir_path, const SearchRec& rec) {
  if (rec.attr & kAttrVolumeLabel) return Found::kSkip;
  bool directory = (rec.attr & kAttrDirectory) != 0;
  if (directory && IsDotEntry(rec.name)) return Found::kSkip;
  // The full path is built only where it is kept or reported.
  if (dir_path.size() + 1 + rec.name.size() > logging::kMaxPathBytes) {
    const std::string path = Join(dir_path, rec.name);
    reading.Skip(ErrorCode::DRL002, {path}, path);
    return Found::kSkip;
  }
  // The program's own lock and temporaries beside a definition are none of the user's data.
  if (!directory && IsDefinitionWorkFile(dir_path, rec.name)) return Found::kSkip;
  return directory ? Found::kDirectory : Found::kFile;
}

// A file of 2 GiB or more is held at the 32-bit fields' limit; its host information keeps
// the true size. A link's size is its target's length: its one block holds the target.
EntryBlocks BlocksOf(const SearchRec& rec) {
  return MakeBlocks(rec.time, rec.attr, HeldSize(rec.size), SelectedByAttributes(rec.attr));
}

void LogDirectoryCounting(std::string_view path, DirectoryEntry& directory, Reading& reading);

// A new subdirectory, read at once; the caller inserts it.
std::unique_ptr<SubdirLink> NewSubdirectory(DirectoryEntry& directory, const std::string& full_path,
                                            const SearchRec& rec, Reading& reading) {
  EntryBlocks blocks = BlocksOf(rec);
  auto link = std::make_unique<SubdirLink>(full_path, blocks.file_info, blocks.backup_info,
                                           blocks.status, directory.generation);
  TakeHostInfo(link->directory(), rec);
  LogDirectoryCounting(full_path, link->directory(), reading);
  directory.has_subdirs = true;
  return link;
}

// Runs `visit` over every result of the search of `path`, stopping at the first DOS error
// or when memory runs low. An error other than the end of the directory (a directory
// removed or made unreadable while it is logged) is reported; the entries read so far count.
template <class Visit>
void Scan(std::string_view path, Reading& reading, Visit&& visit) {
  Host& host = CurrentHost();
  SearchRec rec;
  IoResult result =
      host.FindFirst(Join(path, "*.*"), logging::kAnyAttribute | kAttrFindLinks, &rec);
  ReportPassedOver(reading, path, rec);
  CountUnlisted(reading, path, rec);
  while (result == IoResult::kOk && !stream::LowMemory()) {
    visit(rec);
    result = host.FindNext(&rec);
  }
  if (result != IoResult::kOk && result != IoResult::kNoMoreFiles &&
      result != IoResult::kFileNotFound) {
    reading.Skip(ErrorCode::DRL004, {ToInt(result), path}, {});
  }
}

void LogDirectoryCounting(std::string_view path, DirectoryEntry& directory, Reading& reading) {
  if (directory.path() != path) directory.SetPath(path);
  ShowLogging(path);
  directory.has_subdirs = false;
  // Cancelled (Esc, Ctrl+C): the directories not read yet stay as the catalog has them.
  if (AbortFlag()) return;
  // Collected and inserted at once: the search gives the names in byte order, so the
  // directory is built in one pass instead of one ordered insertion per entry.
  std::vector<std::unique_ptr<CatalogEntry>> found;
  Scan(path, reading, [&](const SearchRec& rec) {
    switch (Classify(reading, path, rec)) {
      case Found::kSkip:
        break;
      case Found::kDirectory:
        found.push_back(NewSubdirectory(directory, Join(path, rec.name), rec, reading));
        break;
      case Found::kFile:
        found.push_back(MakeFileEntry(rec, directory));
        break;
    }
  });
  directory.InsertEntries(std::move(found));
}

void RelogDirectoryCounting(std::string_view given_path, DirectoryEntry& directory,
                            Reading& reading) {
  std::string path(given_path);
  if (!directory.path().empty() && directory.path() != given_path) {
    Report(ErrorCode::DRL000, {directory.path(), path});
    path = directory.path();
  }
  ShowLogging(path);
  if (AbortFlag()) return;
  Scan(path, reading, [&](const SearchRec& rec) {
    switch (Classify(reading, path, rec)) {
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
          TakeHostInfo(sub, rec);
          RelogDirectoryCounting(full_path, sub, reading);
        } else {
          InsertEntry(directory, NewSubdirectory(directory, full_path, rec, reading));
        }
        break;
      }
      case Found::kFile: {
        CatalogEntry* entry = directory.FindEntry(rec.name);
        if (entry == nullptr || entry->IsLink()) {
          InsertEntry(directory, MakeFileEntry(rec, directory));
          break;
        }
        auto* file = static_cast<FileEntry*>(entry);
        file->SetRestoreMark('-');
        FileInfo known = file->GetFileInfo();
        const int32_t size = HeldSize(rec.size);
        FileVersion* newest = file->Newest();
        const HostInfo host = HostInfo::FromStat(rec.host);
        // What the host keeps counts too where the catalog has it: a new mode, owner, an
        // exact time or a size past the 32-bit fields is a new version.
        bool changed = static_cast<int32_t>(rec.time) != known.time || rec.attr != known.attr ||
                       size != known.size ||
                       (newest != nullptr && newest->host.known() && !newest->host.SameAs(host));
        // A link's size is its target's length: an emptied file and a link are no alike.
        const bool keeps_data = size != 0 || host.IsLink() || MarkEmptyFiles();
        if (keeps_data && changed && newest != nullptr) {
          EntryBlocks blocks = BlocksOf(rec);
          file->AppendVersion(std::make_unique<FileVersion>(
              &file->name(), blocks.file_info, blocks.backup_info, blocks.status,
              directory.generation, newest->base_number,
              static_cast<uint8_t>(newest->version_number + 1), &directory.path()));
          file->Newest()->host = host;
        } else if (!changed && newest != nullptr && newest->IsPending() &&
                   newest->chunks().empty()) {
          newest->host = host;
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

void LogDriveCounting(BackupSet& set, char letter, Reading& reading) {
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
      RelogDirectoryCounting(drive_path, drive->root(), reading);
    } else {
      drive->ReplaceRoot(std::make_unique<DirectoryEntry>(drive_path, FileInfo{}, BackupInfo{},
                                                          StatusBlock{}, set.generation));
      LogDirectoryCounting(drive_path, drive->root(), reading);
    }
  } else {
    auto entry = std::make_unique<DriveEntry>(label, letter, set.generation);
    LogDirectoryCounting(drive_path, entry->root(), reading);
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
  Reading reading;
  LogDirectoryCounting(path, directory, reading);
  reading.Tell();
}

void RelogDirectory(std::string_view given_path, DirectoryEntry& directory) {
  Reading reading;
  RelogDirectoryCounting(given_path, directory, reading);
  reading.Tell();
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

void LogDrive(BackupSet& set, char letter) {
  Reading reading;
  LogDriveCounting(set, letter, reading);
  reading.Tell();
}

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
  Reading reading;
  reading.unlisted = &set.unlisted;
  bool complete = true;
  for (char c : set.source_drives) {
    if (!IsLetter(c)) continue;
    if (AbortFlag()) break;
    if (stream::LowMemory()) {
      complete = false;
      break;
    }
    LogDriveCounting(set, c, reading);
  }
  if (stream::LowMemory()) complete = false;
  // A cancelled reading left the backed-up files of the directories it did not reach
  // selected for restore, as if they were gone from the disk: nothing is selected.
  if (AbortFlag()) set.SetRestoreMarkAll('-');
  App().Broadcast(cm::kShowMessage, EventInfo::Number(logging::kMsgLoggingDone));
  reading.Tell();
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
