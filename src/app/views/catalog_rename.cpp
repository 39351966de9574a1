#include "app/views/catalog_rename.h"

#include <memory>

#include "app/views/version_list.h"
#include "app/views/view_commands.h"
#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "base/program_state.h"
#include "framework/stream/object_stream.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/program.h"

namespace qv::app {

using catalog::CatalogEntry;
using catalog::DirectoryEntry;
using catalog::FileEntry;
using catalog::FileVersion;

namespace {

constexpr uint16_t kCannotRename = 7003, kCannotJoin = 7096;
constexpr int kNotSameDevice = 17;

void ErrorBox(const std::string& text) { ui::MessageBox(text, ui::mfError | ui::mfOKButton); }

// Drops `version` from `file`, or the whole file from `directory` when it is the only one.
void DropVersion(DirectoryEntry& directory, FileEntry& file, FileVersion& version) {
  if (file.versions().Count() == 1)
    directory.Remove(&file);  // released here
  else
    file.versions().Remove(&version);
}

}  // namespace

void Reposition(DirectoryEntry& directory, CatalogEntry& entry) {
  std::unique_ptr<catalog::ListNode> taken = directory.Remove(&entry);
  if (taken) directory.Insert(std::move(taken));
}

bool RenameInCatalog(DirectoryEntry& directory, VersionItem& item, const std::string& new_name) {
  std::string name(stream::CutAtCharBoundary(new_name, 255));
  FileVersion* v = item.version;
  if (!v || !v->name) return false;
  CatalogEntry* fe = directory.FindEntry(*v->name);
  if (!fe || fe->IsLink()) {
    ErrorBox(FormatWith(kCannotRename, kNotSameDevice));
    item.item_text = std::make_unique<std::string>(name);
    return false;
  }
  auto* f = static_cast<FileEntry*>(fe);
  CatalogEntry* ge = directory.FindEntry(name);
  if (ge && ge->IsLink()) ge = nullptr;
  auto* g = static_cast<FileEntry*>(ge);
  if (g == f) return false;
  if (!g) {
    f->RenameInCatalog(name);
    Reposition(directory, *f);
  } else if (f->HasBackup() == g->HasBackup()) {
    // Both have backups, or neither: the histories cannot be joined.
    ErrorBox(ProgramStrings().Get(kCannotJoin));
    return false;
  } else {
    catalog::MarkCurrentSetModified();
    if (g->HasBackup()) {
      // The new name's backups stay; the file under it is queued with the renamed file's
      // look on the disk, and the old entry (or this version of it) goes.
      g->Requeue();
      v->SetBackupState('-');
      if (FileVersion* n = g->Newest()) n->file_info = v->file_info;
      DropVersion(directory, *f, *v);
    } else {
      f->Requeue();
      FileVersion* w = g->Newest();
      if (w) {
        w->SetBackupState('-');
        if (FileVersion* n = f->Newest()) n->file_info = w->file_info;
        DropVersion(directory, *g, *w);
      }
      f->Rename(name);
      Reposition(directory, *f);
    }
  }
  if (catalog::BackupSet* set = qv::CurrentSet()) set->ApplySelection();
  if (ui::Program::application)
    ui::Message(ui::Program::application, ui::evBroadcast, cmCatalogChanged, &directory);
  return true;
}

}  // namespace qv::app
