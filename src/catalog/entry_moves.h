// Changes of the catalog that follow files renamed, copied or moved on the disk: a file
// renamed in the catalog (its history going with the new name, or staying with the old),
// the backed-up versions of a file moved to the entry of another directory, a whole
// directory's catalog data merged into another directory, and a copied file entered as a
// new pending file.
//
// Invariants kept by every operation here:
// - A version that holds stored blocks is never released: the volumes refer to it (their
//   back references name the version). It is moved, never copied.
// - A file entry keeps at least one version.
// - A directory stays in entry order: new and moved entries are inserted, not appended.
//
// The operations report nothing themselves: they answer what happened, and the caller
// tells the user.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv::catalog {

class BackupSet;
class CatalogEntry;
class DirectoryEntry;
class FileEntry;
class FileVersion;

// ---- Renaming a file in the catalog --------------------------------------------------

enum class CatalogRename : uint8_t {
  kRenamed,     // the entry took the new name (or the histories were joined under it)
  kNewEntry,    // a new entry of the new name holds the version (the old history stays)
  kNoEntry,     // no file entry of the version's name in the directory
  kCannotJoin,  // an entry of the new name exists and both (or neither) have backups
  kNoMemory,    // the new entry could not be made
};

// Renames the file of `version` in `directory` to `new_name` (kept whole, up to 255 bytes).
// With `rename_entry` the file's history follows the new name: the entry is renamed, or,
// when an entry of the new name exists, the two histories are joined where exactly one of
// them has backups (the one without gives its look on the disk to a pending version of
// the other). Without it a new entry of the new name gets a pending copy of the version,
// and the old entry keeps its backups (a version never backed up leaves it).
// `version` is updated: the version now standing for the file under its new name, or null
// when it was released. The set becomes modified when anything changed.
CatalogRename RenameFileInCatalog(DirectoryEntry& directory, FileVersion*& version,
                                  bool rename_entry, std::string_view new_name);
// What RenameFileInCatalog would answer (apart from memory), changing nothing: a caller
// that renames the file on the disk first learns whether the catalog can follow.
CatalogRename CheckRenameInCatalog(const DirectoryEntry& directory, const FileVersion* version,
                                   bool rename_entry, std::string_view new_name);

// ---- Moving backed-up versions to another directory -----------------------------------

enum class VersionMove : uint8_t {
  kMoved,
  kNoSourceEntry,  // the version's file has no entry in its directory
  kDeclined,       // the target has no entry of that name and the caller declined one
  kNoMemory,       // the new target entry could not be made
};

// Moves `version` (of a file in `source`) into the entry of the same name in `target`,
// where it takes the place of the target's newest version (a backed-up newest version is
// kept and a pending one stands in its place). When the target has no entry of that name,
// `allow_new_entry(name)` decides whether one is made for it. A source entry left without
// versions is removed from `source`.
VersionMove MoveVersion(DirectoryEntry& source, FileVersion& version, DirectoryEntry& target,
                        const std::function<bool(const std::string& name)>& allow_new_entry);

// ---- Merging directories ---------------------------------------------------------------

// Source's backed-up versions go, in their order, ahead of target's oldest version (which
// leaves when it has no backup and others remain); target's versions are numbered after
// them. Source's versions without backups are released.
void MergeVersions(FileEntry& source, FileEntry& target);

// Moves every entry of `source` into `target`: files of the same name merge their versions,
// subdirectories of the same name merge recursively, the rest is inserted. With `repath`
// the source subtree first takes target's path (so everything below follows it).
// `source` is left empty.
void MergeDirectory(BackupSet& set, DirectoryEntry& source, DirectoryEntry& target, bool repath);

enum class DirectoryMove : uint8_t {
  kMoved,
  kSameDirectory,  // the target is the directory itself
  kIntoItself,     // the target lies below the directory
  kNoTarget,       // the target is not in the catalog
  kNoPlace,        // the directory's drive or parent link was not found
};

// Moves the catalog data of `directory` (a drive's root, or a directory below one) into
// the catalog directory `target_path`: merged there, the directory leaves the tree (a
// drive keeps an empty root). The set becomes modified.
DirectoryMove MoveDirectoryData(BackupSet& set, DirectoryEntry& directory, std::string target_path);

// Takes `entry` out of `dir` and puts it back in entry order (after its key changed).
void Reposition(DirectoryEntry& dir, CatalogEntry& entry);

// True when `dir` is `path` or lies below it, comparing whole components ("C:\A" holds
// "C:\A\B" but not "C:\AB"; the root "C:" holds every path of its drive).
bool PathHolds(std::string_view path, std::string_view dir);

// ---- A copied file ---------------------------------------------------------------------

// Enters a copy just written to `dest` (a full DOS path, "A:\DIR\NAME") into the catalog
// as a file to back up: the drive, the directories and the entry are found or made (a new
// drive joins the source drives), and the entry's newest version becomes a pending
// version with `original`'s look on the disk (its FileInfo). A newest version that holds
// backups is kept: a pending version is added after it. The set's generation does not
// change. Returns the pending version, or null when `dest` names no file.
FileVersion* RegisterCopy(BackupSet& set, std::string_view dest, const FileVersion& original);

}  // namespace qv::catalog
