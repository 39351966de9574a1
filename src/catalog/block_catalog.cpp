// The BackupSet operations that deal with stored blocks: entering a block found on a medium
// into the catalog (rebuild, copy) and charging the pages of a failed write to "<BAD>".
#include "catalog/backup_set.h"
#include "host/host.h"

namespace qv::catalog {

namespace {

constexpr std::string_view kBadPagesName = "<BAD>";

struct HeaderBlocks {
  FileInfo file;
  BackupInfo backup;
  StatusBlock status;
};

HeaderBlocks BlocksOf(const volume::BlockHeader& h) {
  HeaderBlocks b;
  b.file = {static_cast<int32_t>(h.FileTime), h.Attributes, h.FileSize};
  b.backup = {static_cast<int32_t>(h.FileTime), h.Attributes, h.FileSize, h.DataLength};
  b.status = {1, 'b', '-', '-', '-'};
  return b;
}

}  // namespace

void BackupSet::AttachBlock(FileVersion& version,
                            std::unique_ptr<volume::ChunkLocator> locator) {
  if (!locator) return;
  volume::ChunkLocator* raw = locator.get();
  version.chunks().Append(std::move(locator));
  volume::Volume* current = volumes_->current;
  if (current != nullptr && current->block_refs() != nullptr)
    current->block_refs()->Append(std::make_unique<volume::BlockRef>(&version, raw));
}

bool BackupSet::CatalogBlock(const volume::BlockHeader& header, std::string_view path,
                             DirectoryEntry** directory_out, FileEntry** file_out,
                             FileVersion** version_out) {
  generation = header.Generation;
  const char letter = static_cast<char>(header.DriveLetter);
  DriveEntry* drive = nullptr;
  for (ListNode* p = drives_->First(); p != nullptr; p = p->Next()) {
    auto* d = static_cast<DriveEntry*>(p);
    if (d->letter == letter) {
      drive = d;
      break;
    }
  }
  if (drive == nullptr) {
    std::string label;
    if (!Ok(CurrentHost().CanonicalName(std::string(1, letter) + ":\\", &label)))
      label = std::string(1, letter) + ":\\";
    auto made = std::make_unique<DriveEntry>(label, letter, generation);
    drive = made.get();
    AddDrive(std::move(made));
    source_drives += letter;
  }
  const HeaderBlocks blocks = BlocksOf(header);
  // Names are entered whole: a shortened name could be another file's.
  DirectoryEntry* dir = &drive->root();
  std::string_view rest = path;
  FileEntry* file = nullptr;
  for (;;) {
    if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    const size_t cut = rest.find('\\');
    const std::string_view component = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    const std::string_view sep = !dir->path().empty() && dir->path().back() == '\\' ? "" : "\\";
    if (!rest.empty()) {
      std::string sub = dir->path() + std::string(sep) + std::string(component);
      CatalogEntry* found = dir->FindEntry(sub);
      if (found != nullptr && found->IsLink()) {
        dir = &static_cast<SubdirLink*>(found)->directory();
        continue;
      }
      auto link = std::make_unique<SubdirLink>(sub, blocks.file, blocks.backup, blocks.status,
                                               dir->generation);
      DirectoryEntry* next = &link->directory();
      dir->Insert(std::move(link));
      dir->has_subdirs = true;
      dir = next;
      continue;
    }
    if (component.empty()) return false;
    CatalogEntry* found = dir->FindEntry(component);
    if (found != nullptr && !found->IsLink()) {
      file = static_cast<FileEntry*>(found);
      break;
    }
    auto made = std::make_unique<FileEntry>(component, blocks.file, blocks.backup, blocks.status,
                                            dir->generation, &dir->path());
    // A name such as "a:b" would read as a drive prefix ("a:") and a name.
    if (made->name() != component) made->Rename(component);
    FileVersion* first = made->Oldest();
    first->version_number = header.Version;
    first->base_number = header.Version;
    file = made.get();
    dir->Insert(std::move(made));
    if (directory_out) *directory_out = dir;
    if (file_out) *file_out = file;
    if (version_out) *version_out = first;
    return true;
  }
  if (directory_out) *directory_out = dir;
  if (file_out) *file_out = file;
  FileVersion* at = nullptr;
  for (ListNode* p = file->versions().First(); p != nullptr; p = p->Next()) {
    auto* v = static_cast<FileVersion*>(p);
    if (v->version_number >= header.Version) {
      at = v;
      break;
    }
  }
  if (at != nullptr && at->version_number == header.Version) {
    if (version_out) *version_out = at;
    return true;
  }
  FileVersion* oldest = file->Oldest();
  auto made = std::make_unique<FileVersion>(
      &file->name(), blocks.file, blocks.backup, blocks.status, header.Generation,
      oldest != nullptr ? oldest->base_number : header.Version, header.Version, file->dir_path);
  FileVersion* raw = made.get();
  if (at != nullptr)
    file->versions().InsertBefore(std::move(made), at);
  else
    file->versions().Append(std::move(made));
  if (version_out) *version_out = raw;
  return true;
}

bool BackupSet::IsBadPagesVersion(const FileVersion* version) const {
  if (version == nullptr || version->name == nullptr || *version->name != kBadPagesName)
    return false;
  const DriveEntry* first = DriveAt(0);
  return first != nullptr && version->dir_path != nullptr &&
         *version->dir_path == first->root().path();
}

bool BackupSet::ChargeBadBlock(std::unique_ptr<volume::ChunkLocator> locator,
                               volume::BlockRef& ref) {
  DriveEntry* drive = DriveAt(0);
  if (drive == nullptr || !locator) return false;
  DirectoryEntry& root = drive->root();
  CatalogEntry* found = root.FindEntry(kBadPagesName);
  FileEntry* bad = found != nullptr && !found->IsLink() ? static_cast<FileEntry*>(found) : nullptr;
  if (bad == nullptr) {
    auto made = std::make_unique<FileEntry>(kBadPagesName, FileInfo{}, BackupInfo{},
                                            StatusBlock{1, '-', '-', '-', '-'}, 0, &root.path());
    bad = made.get();
    root.Insert(std::move(made));
  }
  FileVersion* version = bad->Oldest();
  if (version == nullptr) return false;
  version->status.mark = 0;
  version->status.backup_state = 'b';
  version->status.exclusion = 'x';
  ref.version = version;
  ref.locator = locator.get();
  version->chunks().Append(std::move(locator));
  return true;
}

}  // namespace qv::catalog
