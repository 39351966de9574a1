// The BackupSet operations that deal with stored blocks: entering a block found on a medium
// into the catalog (rebuild, copy) and charging the pages of a failed write to "<BAD>".
#include "catalog/backup_set.h"
#include "catalog/host_info.h"
#include "format/host_additions.h"
#include "host/host.h"

namespace qv::catalog {

namespace {

// The entry that ChargeBadBlock charges failed-write pages to and that IsBadPagesVersion
// recognizes; it counts only in the first drive's root, so an entry of this name elsewhere is an
// ordinary file.
constexpr std::string_view kBadPagesName = "<BAD>";

// The three raw blocks that an entry made from a block header starts with; CatalogBlock uses them
// for every directory, file and version it has to make.
struct HeaderBlocks {
  FileInfo file;
  BackupInfo backup;
  StatusBlock status;
};

// File and backup information both take the header's time, attributes and size, and the backup's
// stored size is the header's DataLength; the status reads as marked and backed up ('b'), with no
// exclusion, discard state or restore mark.
HeaderBlocks BlocksOf(const volume::BlockHeader& h) {
  HeaderBlocks b;
  b.file = {static_cast<int32_t>(h.FileTime), h.Attributes, h.FileSize};
  b.backup = {static_cast<int32_t>(h.FileTime), h.Attributes, h.FileSize, h.DataLength};
  b.status = {1, 'b', '-', '-', '-'};
  return b;
}

}  // namespace

// The version's chunk list owns the locator. A back reference is added only when the set has a
// current volume with a block reference list; otherwise the locator joins the version alone.
void BackupSet::AttachBlock(FileVersion& version, std::unique_ptr<volume::ChunkLocator> locator) {
  if (!locator) return;
  // Taken before the move, because `locator` is null afterwards and the back reference must name
  // the object the chunk list now owns.
  volume::ChunkLocator* raw = locator.get();
  version.chunks().Append(std::move(locator));
  volume::Volume* current = volumes_->current;
  if (current != nullptr && current->block_refs() != nullptr)
    current->block_refs()->Append(std::make_unique<volume::BlockRef>(&version, raw));
}

// Drives are searched one by one by letter, and the first match wins. A missing drive is labelled
// with the host's canonical name of "<letter>:\", or with that text itself when the host cannot
// give one.
DriveEntry* BackupSet::DriveFor(char letter) {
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
    // Takes the set's current generation; in CatalogBlock that has just been set from the header,
    // so the drive is made at the block's generation.
    auto made = std::make_unique<DriveEntry>(label, letter, generation);
    drive = made.get();
    AddDrive(std::move(made));
    source_drives += letter;
  }
  return drive;
}

DirectoryEntry* BackupSet::SubdirectoryFor(DirectoryEntry& dir, std::string_view name,
                                           const FileInfo& file_info, const BackupInfo& backup_info,
                                           const StatusBlock& status) {
  // No separator is added after a path that already ends in "\": "C:\" with "DOS" gives "C:\DOS",
  // and "C:\DOS" with "BIN" gives "C:\DOS\BIN".
  const std::string_view sep = !dir.path().empty() && dir.path().back() == '\\' ? "" : "\\";
  std::string sub = dir.path() + std::string(sep) + std::string(name);
  CatalogEntry* found = dir.FindEntry(sub);
  // Only an existing link is reused; a file entry under the same key does not stop a new link from
  // being made.
  if (found != nullptr && found->IsLink()) return &static_cast<SubdirLink*>(found)->directory();
  auto link = std::make_unique<SubdirLink>(sub, file_info, backup_info, status, dir.generation);
  DirectoryEntry* next = &link->directory();
  // Entered even beside a file of the same name (a link that became a directory): an
  // ordered insertion would refuse the equal key.
  std::vector<std::unique_ptr<CatalogEntry>> one;
  one.push_back(std::move(link));
  dir.InsertEntries(std::move(one));
  // The directory now has at least one subdirectory, whether or not it had one before.
  dir.has_subdirs = true;
  return next;
}

bool BackupSet::CatalogBlock(const volume::BlockHeader& header, std::string_view path,
                             DirectoryEntry** directory_out, FileEntry** file_out,
                             FileVersion** version_out) {
  // This happens before anything else, so even a false return leaves the set at the header's
  // generation, with the drive made if it was missing.
  generation = header.Generation;
  DriveEntry* drive = DriveFor(static_cast<char>(header.DriveLetter));
  const HeaderBlocks blocks = BlocksOf(header);
  // Names are entered whole: a shortened name could be another file's.
  DirectoryEntry* dir = &drive->root();
  std::string_view rest = path;
  FileEntry* file = nullptr;
  // Each pass drops one leading "\" and cuts at the next one. A component with more text after it
  // is a directory, found or made; the last component is the file. For "\DOS\BIN\X.EXE", DOS and
  // BIN are directories and X.EXE is the file.
  for (;;) {
    if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    const size_t cut = rest.find('\\');
    const std::string_view component = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (!rest.empty()) {
      dir = SubdirectoryFor(*dir, component, blocks.file, blocks.backup, blocks.status);
      continue;
    }
    // Reached with an empty component for an empty path or for "\" alone.
    if (component.empty()) return false;
    CatalogEntry* found = dir->FindEntry(component);
    // A link under the same name does not count; a new file entry is then made beside it.
    if (found != nullptr && !found->IsLink()) {
      file = static_cast<FileEntry*>(found);
      break;
    }
    auto made = std::make_unique<FileEntry>(component, blocks.file, blocks.backup, blocks.status,
                                            dir->generation, &dir->path());
    // A name such as "a:b" would read as a drive prefix ("a:") and a name.
    if (made->name() != component) made->Rename(component);
    // The new file's first version takes the header's version as both its version number and its
    // base number, and it is handed back at once.
    FileVersion* first = made->Oldest();
    first->version_number = header.Version;
    first->base_number = header.Version;
    file = made.get();
    // Beside a directory of the same name too.
    std::vector<std::unique_ptr<CatalogEntry>> one;
    one.push_back(std::move(made));
    dir->InsertEntries(std::move(one));
    if (directory_out) *directory_out = dir;
    if (file_out) *file_out = file;
    if (version_out) *version_out = first;
    return true;
  }
  if (directory_out) *directory_out = dir;
  if (file_out) *file_out = file;
  FileVersion* at = nullptr;
  // Versions are kept in ascending version number, and this finds the first one not below the
  // header's. With versions 1, 3 and 5, header 3 returns the existing version, header 4 is
  // inserted before 5, and header 7 is appended.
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
  // The base number is copied from the oldest version, or is the header's version when the file
  // has no versions.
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

bool BackupSet::EnterHostRecord(const volume::AdditionRecord& record,
                                std::unique_ptr<volume::ChunkLocator> locator,
                                std::string* problem) {
  // `problem` must not be null; it is cleared first so that an empty text means success.
  problem->clear();
  if (record.Header.Kind == volume::kAdditionSettings) {
    volume::SettingsPayload settings;
    const volume::FieldProblem read = volume::ReadSettingsPayload(record.Payload, &settings);
    // An unreadable settings payload is not entered, and its locator is dropped.
    if (read != volume::FieldProblem::kNone) {
      *problem = volume::FieldProblemText(read);
      return false;
    }
    // Records come oldest first: the newest one's choice stays, the ones before it are
    // out of use.
    const uint32_t number = AddHostRecord(std::move(locator));
    settings_record = number;
    compression = recorded_compression = CompressionChoice{settings.method, settings.level};
    return true;
  }
  volume::HostRecordPayload payload;
  const volume::FieldProblem read = volume::ReadHostRecordPayload(record.Payload, &payload);
  // The payload is read before the kind check, and a record of an unknown kind is dropped without
  // being entered.
  if (record.Header.Kind != volume::kAdditionHostInfo) {
    *problem = "an unknown kind of record";
    return false;
  }
  // The directory: found or made below its drive, as the blocks of a rebuild are.
  const StatusBlock status{1, 'b', '-', '-', '-'};
  const FileInfo dir_info{0, kAttrDirectory, 0};
  DirectoryEntry* dir = &DriveFor(static_cast<char>(record.Header.DriveLetter))->root();
  std::string_view rest = record.Path;
  // Runs of separators are skipped, and `rest` keeps the "\" after each component. "." and ".."
  // are refused before the record is numbered, but any directories already made stay.
  while (!rest.empty()) {
    if (rest.front() == '\\') {
      rest.remove_prefix(1);
      continue;
    }
    const size_t cut = rest.find('\\');
    const std::string_view component = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut);
    if (component == "." || component == "..") {
      *problem = "a directory path that leaves its drive";
      return false;
    }
    dir = SubdirectoryFor(*dir, component, dir_info, BackupInfo{}, status);
  }
  // Numbered even when the payload read failed, so the entries read before the damage are still
  // entered.
  const uint32_t number = AddHostRecord(std::move(locator));
  std::vector<uint16_t> interned;
  if (payload.has_directory) {
    dir->host = FromFields(payload.directory, payload.owners, interned);
    dir->host.record = number;
  }
  int misfits = 0;
  for (const volume::HostRecordEntry& e : payload.entries) {
    CatalogEntry* found = dir->FindEntry(e.name);
    // An entry is matched first by name, with links skipped, and then by version number. Entries
    // and versions the catalog lacks are skipped without counting as problems.
    if (found == nullptr || found->IsLink()) continue;  // none of its blocks was found
    auto* file = static_cast<FileEntry*>(found);
    for (ListNode* p = file->versions().First(); p != nullptr; p = p->Next()) {
      auto* v = static_cast<FileVersion*>(p);
      // Its version number names it (a rebuilt version's generation is its blocks').
      if (v->version_number != e.version_number) continue;
      const HostInfo info = FromFields(e.fields, payload.owners, interned);
      // A version whose information does not fit is left untouched and counted as a misfit.
      if (!HostInfoFits(info, v)) {
        ++misfits;
        break;
      }
      v->host = info;
      v->host.record = number;
      break;
    }
  }
  // A read problem takes precedence over misfits, and the text gives how many entries were read.
  if (read != volume::FieldProblem::kNone) {
    *problem = std::string(volume::FieldProblemText(read)) + " after " +
               std::to_string(payload.entries.size()) + " entries of " + dir->path();
    return false;
  }
  if (misfits > 0) {
    *problem =
        std::to_string(misfits) + " entries of " + dir->path() + " that do not fit their files";
    return false;
  }
  return true;
}

bool BackupSet::IsBadPagesVersion(const FileVersion* version) const {
  // Both the name and the directory path must match the first drive's root.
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
    // A new entry has zeroed information and generation 0; its oldest version's status is set
    // below.
    auto made = std::make_unique<FileEntry>(kBadPagesName, FileInfo{}, BackupInfo{},
                                            StatusBlock{1, '-', '-', '-', '-'}, 0, &root.path());
    bad = made.get();
    root.Insert(std::move(made));
  }
  FileVersion* version = bad->Oldest();
  // With no version, false is returned and the locator is freed along with it.
  if (version == nullptr) return false;
  version->status.mark = 0;
  version->status.backup_state = 'b';
  version->status.exclusion = 'x';
  // `ref` gets the version and the locator, but this function adds no back reference to any volume
  // itself.
  ref.version = version;
  ref.locator = locator.get();
  version->chunks().Append(std::move(locator));
  return true;
}

}  // namespace qv::catalog
