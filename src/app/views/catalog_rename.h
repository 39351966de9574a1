// Renaming a file in the catalog only, for a file that was renamed on the disk outside the
// program: its backed-up versions then belong to the new name. When an entry of the new
// name exists already, the two histories are joined where that is possible (only one of
// the two may have backups).
#pragma once

#include <string>

namespace qv::catalog {
class DirectoryEntry;
class CatalogEntry;
}  // namespace qv::catalog

namespace qv::app {

struct VersionItem;

// Renames the file of `item` in `directory` to `new_name` (kept whole, up to 255 bytes),
// reporting in a box what it cannot do. The entry keeps its place in the directory's
// order. Afterwards the selection is applied again and cmCatalogChanged goes to the
// application. True when the catalog changed: the caller's items may then refer to
// versions that are gone and must be listed again.
bool RenameInCatalog(catalog::DirectoryEntry& directory, VersionItem& item,
                     const std::string& new_name);

// Takes `entry` out of `directory` and puts it back in entry order (after its key changed).
void Reposition(catalog::DirectoryEntry& directory, catalog::CatalogEntry& entry);

}  // namespace qv::app
