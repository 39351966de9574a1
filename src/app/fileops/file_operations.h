// The file operations of the version list and the tree: copy files to another directory,
// delete files from the disk, rename a file on the disk and in the catalog (or in the
// catalog only), move the backed-up versions of files to the entries of another
// catalogued directory, and move a whole directory's catalog data into another. The last
// two serve files and directories moved on the disk: the backups already on the media
// then belong to the new place.
//
// Every operation that asks for a directory runs the change-directory dialog; the current
// directory is put back afterwards whatever happened. A cancelled dialog changes nothing.
// Disk and catalog agree afterwards: a copy that did not reach its destination is not
// entered in the catalog, a file that could not be renamed keeps its catalog entry, and a
// catalog rename that cannot be done leaves the file's name on the disk alone.
//
// Paths: a file's full path is its directory's Path, "\" and the item's FullName(). Names
// are kept whole (HOST.md's 255 bytes), as typed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/fileops/version_item.h"
#include "app/fileops/window_services.h"

namespace qv::catalog {
class BackupSet;
class DirectoryEntry;
}  // namespace qv::catalog

namespace qv::app {

constexpr uint16_t hcCopyTarget = 2121, hcMoveTarget = 2139;
// String-list texts.
constexpr uint16_t kReadOnlyNote = 7013, kDeleteFailedText = 7014, kDeletingText = 7015,
                   kDeletedMarker = 7073, kCannotJoinText = 7096, kTargetIsItselfText = 7099,
                   kTargetNotCataloguedText = 7100, kNotCataloguedText = 7101,
                   kNotInTargetText = 7102, kNoPlaceText = 7103, kIntoItselfText = 7104,
                   kOntoThemselvesText = 7201, kReplaceText = 7202;

// The operations reach the program's dialogs through the services of the window they
// serve (see window_services.h).
uint16_t RunResourceDialog(const WindowServices& services, std::string_view key, void* record);

#pragma pack(push, 1)
// The record of "ConfirmDelete": the file's path and the read-only note (7013 or empty),
// each a reference to a C string.
struct ConfirmDeleteRecord {
  const char* name = nullptr;
  const char* note = nullptr;
};
#pragma pack(pop)

// Copies the tagged files (or the focused one) of `dir_path` to a directory the user
// chooses, showing each in the Copy Status window; each copy written whole is entered in
// the catalog as a file to back up. A write failure answered Retry copies the files not yet
// written again. True when a directory was chosen.
bool CopyFiles(const WindowServices& services, const std::string& dir_path,
               std::vector<VersionItem>& items, int focused);

// Deletes the focused file, or every tagged one ("DeleteWhich" asks which when some are
// tagged), confirming each as the preferences of the moment say ("ConfirmDelete"). Items
// of deleted files that never had a backup leave `items`; the others stay, marked for
// discarding. Esc between files stops the deletion of all tagged files.
void DeleteFiles(const WindowServices& services, const std::string& dir_path,
                 std::vector<VersionItem>& items, int focused);
// 0 the file was deleted; -1 the user declined or cancelled; otherwise the DOS error or
// I/O result at which it stopped (already shown). "ConfirmDelete" asks first when
// `confirm_each` (every single deletion; deleting all tagged files asks once for all) or
// when the file is read-only.
int DeleteWithConfirmation(const WindowServices& services, const std::string& path,
                           bool confirm_each);
// Brings the items up to date after deletions (see DeleteFiles); tags of deleted versions
// are cleared (cm::kTagChanged for each).
void MarkDeletedItems(std::vector<VersionItem>& items);

// The rename dialog for the item's file: renames it on the disk and then in the catalog,
// the history following the new name when the dialog's check box is set. True when the
// file was renamed.
bool RenameFileCommand(catalog::DirectoryEntry& directory, VersionItem& item);
// Renames the item's file in the catalog (see catalog::RenameFileInCatalog), reporting in a
// box what cannot be done, then applies the selection again and tells the application
// (cm::kCatalogChanged). True when the catalog changed.
bool RenameInCatalog(catalog::DirectoryEntry& directory, VersionItem& item, bool rename_entry,
                     const std::string& new_name);

// Moves the backed-up versions of the tagged items (or the focused one) into the entries of
// a catalogued directory the user chooses. True when anything moved (the caller has the
// catalog sorted again).
bool MoveVersions(const WindowServices& services, catalog::DirectoryEntry& directory,
                  std::vector<VersionItem>& items, int focused);
// Moves the catalog data of `directory` into a catalogued directory the user chooses. True
// when it moved (the directory is then gone from the tree, or empty for a drive's root).
bool MoveDirectoryData(const WindowServices& services, catalog::DirectoryEntry& directory);

// The full DOS path of a file of `dir_path`.
std::string FilePath(const std::string& dir_path, const std::string& name);

}  // namespace qv::app
