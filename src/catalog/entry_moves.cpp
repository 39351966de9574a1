#include "catalog/entry_moves.h"

#include <memory>
#include <vector>

#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "framework/stream/object_stream.h"

namespace qv::catalog {

namespace {

// Inserts a new entry even where a directory of the same name is listed (a link that became
// a directory leaves both): an ordered insertion would refuse the equal key.
void InsertBesideEqual(DirectoryEntry& directory, std::unique_ptr<FileEntry> entry) {
  std::vector<std::unique_ptr<CatalogEntry>> one;
  one.push_back(std::move(entry));
  directory.InsertEntries(std::move(one));
}

}  // namespace

namespace {

constexpr size_t kNameBytes = 255;

// The file entry of exactly `name` in `dir` (a link's name is a path and never matches).
FileEntry* FindFile(const DirectoryEntry& dir, std::string_view name) {
  CatalogEntry* e = dir.FindEntry(name);
  return e && !e->IsLink() ? static_cast<FileEntry*>(e) : nullptr;
}

// A version the volumes may refer to: it holds stored blocks (or says it has a backup).
bool HoldsBlocks(const FileVersion& v) { return v.HasBackup() || !v.chunks().empty(); }

// Drops `version` from `file`, or the whole file from `dir` when it is the file's only
// version. A version holding blocks stays where it is.
void DropVersion(DirectoryEntry& dir, FileEntry& file, FileVersion& version) {
  if (HoldsBlocks(version)) return;
  if (file.versions().Count() == 1)
    dir.Remove(&file);  // released here, with the version
  else
    file.versions().Remove(&version);
}

// A file inserted into `dir` refers to dir's Path, as do its versions.
void AdoptFile(DirectoryEntry& dir, FileEntry& file) {
  file.dir_path = &dir.path();
  for (ListNode* p = file.versions().First(); p; p = p->Next())
    static_cast<FileVersion*>(p)->dir_path = &dir.path();
}

// Gives `file` a pending newest version with `info` as its look on the disk: a newest
// version with backups is kept and a pending copy follows it.
FileVersion* MakeNewestPending(FileEntry& file, const FileInfo& info) {
  FileVersion* n = file.Newest();
  if (!n) return nullptr;
  if (HoldsBlocks(*n)) {
    file.Requeue();
    n = file.Newest();
  }
  n->file_info = info;
  n->backup_info = BackupInfo{};
  n->SetBackupState('+');
  return n;
}

}  // namespace

CatalogRename CheckRenameInCatalog(const DirectoryEntry& directory, const FileVersion* version,
                                   bool rename_entry, std::string_view new_name) {
  const std::string_view name = stream::CutAtCharBoundary(new_name, kNameBytes);
  if (!version || !version->name) return CatalogRename::kNoEntry;
  FileEntry* f = FindFile(directory, *version->name);
  if (!f || f->versions().PositionOf(version) < 0) return CatalogRename::kNoEntry;
  FileEntry* g = FindFile(directory, name);
  // The same entry twice (a rename to its own name) cannot join with itself.
  if (g == f) return CatalogRename::kCannotJoin;
  if (!rename_entry) return CatalogRename::kNewEntry;
  if (g && f->HasBackup() == g->HasBackup()) return CatalogRename::kCannotJoin;
  return CatalogRename::kRenamed;
}

CatalogRename RenameFileInCatalog(DirectoryEntry& directory, FileVersion*& version,
                                  bool rename_entry, std::string_view new_name) {
  const CatalogRename can = CheckRenameInCatalog(directory, version, rename_entry, new_name);
  if (can == CatalogRename::kNoEntry || can == CatalogRename::kCannotJoin) return can;
  const std::string name(stream::CutAtCharBoundary(new_name, kNameBytes));
  FileVersion* v = version;
  FileEntry* f = FindFile(directory, *v->name);
  FileEntry* g = FindFile(directory, name);

  if (rename_entry) {
    if (!g) {
      f->RenameInCatalog(name);
      Reposition(directory, *f);
      return CatalogRename::kRenamed;
    }
    MarkCurrentSetModified();
    if (g->HasBackup()) {
      // The new name's backups stay; its file is queued with the renamed file's look on
      // the disk, and the old entry (or this version of it) goes.
      g->Requeue();
      v->SetBackupState('-');
      if (FileVersion* n = g->Newest()) n->file_info = v->file_info;
      version = g->Newest();
      DropVersion(directory, *f, *v);
    } else {
      f->Requeue();
      if (FileVersion* w = g->Newest()) {
        w->SetBackupState('-');
        if (FileVersion* n = f->Newest()) n->file_info = w->file_info;
        DropVersion(directory, *g, *w);
      }
      f->Rename(name);
      Reposition(directory, *f);
    }
    return CatalogRename::kRenamed;
  }

  // The history stays with the old name; the new name starts as a file to back up.
  if (stream::LowMemory()) return CatalogRename::kNoMemory;
  MarkCurrentSetModified();
  const bool had_backup = v->status.backup_state != '+' && v->status.backup_state != '-';
  FileVersion* n = nullptr;
  if (g) {
    // An entry of the new name is there already (a file of that name was backed up before):
    // it gets the pending version, rather than a second entry of one name.
    n = MakeNewestPending(*g, v->file_info);
  } else {
    auto made = std::make_unique<FileEntry>(name, v->file_info, v->backup_info, v->status,
                                            v->generation, &directory.path());
    n = made->Newest();
    InsertBesideEqual(directory, std::move(made));
    if (had_backup) {
      n->status.backup_state = '-';
      n->SetBackupState('+');
    } else {
      n->status.backup_state = '+';
    }
  }
  if (!had_backup) DropVersion(directory, *f, *v);
  version = n;
  return CatalogRename::kNewEntry;
}

VersionMove MoveVersion(DirectoryEntry& source, FileVersion& version, DirectoryEntry& target,
                        const std::function<bool(const std::string& name)>& allow_new_entry) {
  if (!version.name) return VersionMove::kNoSourceEntry;
  FileEntry* f = FindFile(source, *version.name);
  if (!f || f->versions().PositionOf(&version) < 0) return VersionMove::kNoSourceEntry;
  const std::string name = *version.name;
  FileEntry* g = FindFile(target, name);
  FileVersion* t = nullptr;
  if (!g) {
    if (allow_new_entry && !allow_new_entry(name)) return VersionMove::kDeclined;
    if (stream::LowMemory()) return VersionMove::kNoMemory;
    auto made = std::make_unique<FileEntry>(name, version.file_info, version.backup_info,
                                            version.status, version.generation, &target.path());
    g = made.get();
    t = made->Newest();
    InsertBesideEqual(target, std::move(made));
  } else {
    t = g->Newest();
    const bool same = t->name && *t->name == name && t->file_info.time == version.file_info.time &&
                      t->file_info.size == version.file_info.size &&
                      t->file_info.attr == version.file_info.attr;
    if (HoldsBlocks(*t)) {
      // The newest backup there stays; a pending version takes the moved one's place.
      g->Requeue();
      t = g->Newest();
      t->SetBackupState('-');
    } else if (!same) {
      g->Requeue();  // the file there is queued; its version before is the one replaced
    }
  }
  // Put `version` in t's place.
  std::unique_ptr<ListNode> moved = f->versions().Remove(&version);
  g->versions().InsertBefore(std::move(moved), t);
  version.name = t->name;
  version.dir_path = t->dir_path;
  version.base_number = t->base_number;
  version.version_number = t->version_number;
  g->versions().Remove(t);  // t holds no blocks (those were kept above)
  if (f->versions().Count() == 0) source.Remove(f);
  MarkCurrentSetModified();
  return VersionMove::kMoved;
}

void MergeVersions(FileEntry& source, FileEntry& target) {
  FileVersion* r = target.Oldest();
  while (source.versions().Count() > 0) {
    std::unique_ptr<ListNode> taken = source.versions().Remove(source.versions().First());
    auto* v = static_cast<FileVersion*>(taken.get());
    if (!HoldsBlocks(*v)) continue;  // released
    if (!r) {
      target.AppendVersion(
          std::unique_ptr<FileVersion>(static_cast<FileVersion*>(taken.release())));
      continue;
    }
    target.versions().InsertBefore(std::move(taken), r);
    v->name = r->name;
    v->dir_path = r->dir_path;
    v->base_number = r->base_number;
    v->version_number = r->version_number;
    v->SetRestoreMark('-');
    for (ListNode* p = r; p; p = p->Next()) {
      auto* w = static_cast<FileVersion*>(p);
      w->version_number = static_cast<uint8_t>(w->version_number + 1);
    }
  }
  if (r && !HoldsBlocks(*r) && target.versions().Count() > 1) target.versions().Remove(r);
}

void MergeDirectory(BackupSet& set, DirectoryEntry& source, DirectoryEntry& target, bool repath) {
  if (repath) set.RepathTree(target.path(), source);
  while (source.Count() > 0) {
    std::unique_ptr<ListNode> taken = source.Remove(source.First());
    auto* e = static_cast<CatalogEntry*>(taken.get());
    CatalogEntry* s = target.FindEntry(e->EntryName());
    if (s && s->IsLink() != e->IsLink()) s = nullptr;
    if (!s) {
      if (!e->IsLink()) AdoptFile(target, *static_cast<FileEntry*>(e));
      if (e->IsLink()) target.has_subdirs = true;
      target.Insert(std::move(taken));
    } else if (!e->IsLink()) {
      MergeVersions(*static_cast<FileEntry*>(e), *static_cast<FileEntry*>(s));
    } else {
      MergeDirectory(set, static_cast<SubdirLink*>(e)->directory(),
                     static_cast<SubdirLink*>(s)->directory(), false);
    }
    // What is left of `taken` is empty and goes here.
  }
}

void Reposition(DirectoryEntry& dir, CatalogEntry& entry) {
  std::unique_ptr<ListNode> taken = dir.Remove(&entry);
  if (taken) dir.Insert(std::move(taken));
}

bool PathHolds(std::string_view path, std::string_view dir) {
  if (path.empty() || path.size() > dir.size() || dir.compare(0, path.size(), path) != 0)
    return false;
  return dir.size() == path.size() || dir[path.size()] == '\\' || path.back() == '\\';
}

DirectoryMove MoveDirectoryData(BackupSet& set, DirectoryEntry& directory,
                                std::string target_path) {
  if (!target_path.empty() && target_path.back() == '\\') target_path.pop_back();
  std::string own = directory.path();
  if (!own.empty() && own.back() == '\\') own.pop_back();
  if (own == target_path) return DirectoryMove::kSameDirectory;
  if (PathHolds(own, target_path)) return DirectoryMove::kIntoItself;
  DirectoryEntry* target = set.FindDirectory(target_path);
  if (!target) return DirectoryMove::kNoTarget;
  if (target == &directory) return DirectoryMove::kSameDirectory;

  if (!own.empty() && own.back() == ':') {
    DriveEntry* drive = nullptr;
    for (int32_t i = 0; i < set.DriveCount() && !drive; ++i)
      if (&set.DriveAt(i)->root() == &directory) drive = set.DriveAt(i);
    if (!drive) return DirectoryMove::kNoPlace;
    // The drive keeps an empty root of its own path, so that its next reading fills it.
    auto fresh = std::make_unique<DirectoryEntry>(directory.path(), FileInfo{}, BackupInfo{},
                                                  StatusBlock{}, directory.generation);
    std::unique_ptr<DirectoryEntry> old = drive->ReplaceRoot(std::move(fresh));
    MergeDirectory(set, *old, *target, true);
  } else {
    std::string parent_path = own;
    size_t cut = parent_path.rfind('\\');
    if (cut == std::string::npos) return DirectoryMove::kNoPlace;
    parent_path.resize(cut + 1);
    DirectoryEntry* parent = set.FindDirectory(parent_path);
    CatalogEntry* link = parent ? parent->FindEntry(directory.path()) : nullptr;
    if (!link || !link->IsLink() || &static_cast<SubdirLink*>(link)->directory() != &directory)
      return DirectoryMove::kNoPlace;
    std::unique_ptr<ListNode> owned = parent->Remove(link);
    parent->has_subdirs = parent->FolderCount() > 0;
    MergeDirectory(set, directory, *target, true);
    // `owned` goes here with the emptied directory.
  }
  MarkCurrentSetModified();
  return DirectoryMove::kMoved;
}

FileVersion* RegisterCopy(BackupSet& set, std::string_view dest, const FileVersion& original) {
  if (dest.size() < 4 || dest[1] != ':') return nullptr;
  const size_t cut = dest.rfind('\\');
  if (cut == std::string_view::npos || cut + 1 >= dest.size()) return nullptr;
  std::string dir_path(dest.substr(0, cut));
  const std::string_view name = dest.substr(cut + 1);
  MarkCurrentSetModified();
  if (DirectoryEntry* dir = set.FindDirectory(dir_path)) {
    if (FileEntry* file = FindFile(*dir, name)) return MakeNewestPending(*file, original.file_info);
  }
  // The registration the rebuild gives a block found on a medium, of version 0 and the
  // original's backed-up size, time and attributes; the set keeps its generation.
  volume::BlockHeader header;
  header.DriveLetter = static_cast<uint8_t>(dest[0]);
  header.Version = 0;
  header.Generation = set.generation;
  header.FileSize = original.backup_info.size;
  header.FileTime = static_cast<uint32_t>(original.backup_info.time);
  header.Attributes = original.backup_info.attr;
  FileVersion* v = nullptr;
  if (!set.CatalogBlock(header, dest.substr(2), nullptr, nullptr, &v) || !v) return nullptr;
  v->backup_info = BackupInfo{};
  v->file_info = original.file_info;
  v->SetBackupState('+');
  return v;
}

}  // namespace qv::catalog
