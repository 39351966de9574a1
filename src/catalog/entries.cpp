/*
 * Holds the catalog tree: a DirectoryEntry is a sorted list of catalog entries, each either a
 * FileEntry with its chain of FileVersion records or a SubdirLink that owns a child
 * DirectoryEntry. Mark, backup, exclusion, discard and restore states live in each version's
 * status block; the setters update the current set's counts through CountInCurrentSet, broadcast
 * the change and flag the set modified. Ordering follows the preference sort mode and direction,
 * and finding by name uses a per-directory hash index that is trusted only while the global name
 * epoch stays unchanged. Store writes only the versions that have chunks and the entries that have
 * backup data, and Load rebuilds the tree from them.
 */
#include "catalog/entries.h"

#include <algorithm>
#include <cmath>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/host_trailer.h"
#include "catalog/set_totals.h"
#include "host/dos_path.h"
#include "host/national_case.h"
#include "volset/volume_objects.h"

namespace qv::catalog {

using stream::StreamStatus;

namespace {

// Advanced by every change of a name that finding by name compares with (a file's Name, a
// directory's Path), so that no directory's name index outlives a rename.
uint64_t g_name_epoch = 1;

// Reduces a difference or a compare result to -1, 0 or 1, so negating it for a descending order is
// always defined.
int Sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Example: "ab" sorts before "abc", and "Z" (0x5A) before "a" (0x61).
int CompareText(std::string_view a, std::string_view b) {
  int c = a.compare(b);  // byte by byte as unsigned characters; a proper prefix first
  return Sign(c);
}

// Checked at the start of every Load: when memory runs low, the stream takes a kLowMemory error
// and the caller returns null, so the reading of the rest stops.
bool LowMemoryStop(ObjectStream& stream) {
  if (!stream::LowMemory()) return false;
  stream.SetError(StreamStatus::kLowMemory);
  return true;
}

}  // namespace

// Does nothing when no set is current.
void MarkCurrentSetModified() {
  if (BackupSet* set = CurrentSet()) set->modified = true;
}

// The sort modes are 0 name, 1 extension, 2 size and 3 time, as EntryOrder and EntryKey use them;
// any stored value above 3 counts as 0.
int SortMode() {
  const uint16_t mode = Prefs().block.sort_mode;
  return mode <= 3 ? mode : 0;
}
bool SortDescending() { return Prefs().block.sort_descending != 0; }
// With include_hidden_system set, fewer bits keep a file from being selected (0x18 rather than
// 0x1E); ApplySelection tests the attribute of a file's oldest version against this mask.
uint8_t ExcludedAttributes() { return Prefs().block.include_hidden_system != 0 ? 0x18 : 0x1E; }
bool MarkEmptyFiles() { return Prefs().block.mark_empty_files != 0; }

std::string_view AfterLastSeparator(std::string_view text) { return DosNamePart(text); }

// Splits only at a plain backslash byte: "DOCS\A.TXT" gives "A.TXT", and a name without one comes
// back whole.
std::string_view EntryNamePart(std::string_view name) {
  const size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Example: "REPORT.TEXT" gives ".TEX", with the dot counting as the first of the four characters;
// text without a dot has an empty extension.
std::string_view ExtensionView(std::string_view text) {
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return {};
  // Four characters, not four bytes: a cut never splits a character.
  size_t pos = dot;
  for (int n = 0; n < 4 && pos < text.size(); ++n) DecodeUtf8(text, pos);
  return text.substr(dot, pos - dot);
}

std::string ExtensionOf(std::string_view text) { return std::string(ExtensionView(text)); }

// --- FileVersion ---------------------------------------------------------------------------

FileVersion::FileVersion() = default;

// name_ref and dir are kept as pointers, not copies, so what they point at must outlive the
// version; FileEntry passes its own name_ and directory path.
FileVersion::FileVersion(const std::string* name_ref, const FileInfo& fi, const BackupInfo& bi,
                         const StatusBlock& st, uint16_t gen, uint8_t base, uint8_t number,
                         const std::string* dir)
    : name(name_ref),
      dir_path(dir),
      base_number(base),
      version_number(number),
      file_info(fi),
      backup_info(bi),
      status(st),
      generation(gen) {}

FileVersion::~FileVersion() = default;

// The number shown after the name: the distance from the base, which FileEntry::Load sets to the
// first loaded version's number. Example: base 3 and version 5 give 2.
int FileVersion::ListNumber() const {
  return std::abs(static_cast<int>(version_number) - static_cast<int>(base_number));
}

// Example: name "DOCS\A.TXT" with list number 2 gives "A.TXT(2)"; a version whose attribute has
// the volume label bit shows the bare name.
std::string FileVersion::GetText() const {
  std::string text(name ? EntryNamePart(*name) : std::string_view());
  if ((file_info.attr & kAttrVolumeLabel) == 0) {
    text.push_back('(');
    text.append(std::to_string(ListNumber()));
    text.push_back(')');
  }
  return text;
}

std::string FileVersion::GetName() const { return GetText(); }

std::string FileVersion::GetExtension() const { return name ? ExtensionOf(*name) : std::string(); }

// Puts exactly one backslash between directory and name: "C:\" and "A.TXT" give "C:\A.TXT", and
// "C:\DOCS" gives "C:\DOCS\A.TXT". Without a directory, the result starts with "\".
std::string FileVersion::CatalogPath() const {
  std::string path = dir_path != nullptr ? *dir_path : std::string();
  if (path.empty() || path.back() != '\\') path += '\\';
  if (name != nullptr) path += *name;
  return path;
}

std::string FileVersion::GetFullName() const {
  return name && !name->empty() ? *name : std::string("<Noname>");
}

// Flips this version only; FileEntry::ToggleMark flips each version in turn, so versions whose
// marks differ stay different.
void FileVersion::ToggleMark() {
  status.mark = status.marked() ? 0 : 1;
  App().Broadcast(cm::kMarkToggled, EventInfo::Object(this));
}

// Refuses an invalid character or the current state, so counting and broadcasting happen only on a
// real change; previous_backup_state keeps the state it replaces. Here, only 'i' flags the current
// set modified.
void FileVersion::SetBackupState(char ch) {
  if (!IsBackupStateChar(ch) || ch == status.backup_state) return;
  previous_backup_state = status.backup_state;
  status.backup_state = ch;
  CountInCurrentSet(*this, VersionChange::kBackupState);
  App().Broadcast(cm::kBackupMarkChanged, EventInfo::Object(this));
  if (ch == 'i') MarkCurrentSetModified();
}

// The set is flagged modified even when the character is refused or unchanged.
void FileVersion::SetExclusion(char ch) {
  if (IsExclusionChar(ch) && ch != status.exclusion) {
    status.exclusion = ch;
    CountInCurrentSet(*this, VersionChange::kExclusion);
    App().Broadcast(cm::kExclusionChanged, EventInfo::Object(this));
  }
  MarkCurrentSetModified();
}

// Sets the state without comparing it to the old one, and without counting or broadcasting.
void FileVersion::SetDiscardState(char ch) {
  if (!IsDiscardChar(ch)) return;
  status.discard_state = ch;
  MarkCurrentSetModified();
}

// Only a backed-up version takes a restore mark; for any other version the call does nothing.
void FileVersion::SetRestoreMark(char ch) {
  if (!IsRestoreChar(ch) || ch == status.restore_mark || !IsBackedUp()) return;
  status.restore_mark = ch;
  CountInCurrentSet(*this, VersionChange::kRestoreMark);
  App().Broadcast(cm::kRestoreMarkChanged, EventInfo::Object(this));
}

// Record order, read back the same way by Load: tag, version number, generation word, a reserved
// zero byte, the three blocks, then the chunk list. base_number is not written; FileEntry::Load
// derives it.
void FileVersion::Store(ObjectStream& stream) const {
  if (HostEntryEncoder* encoder = StoringHostEntries()) encoder->Add(host);
  stream.WriteByte(tag);
  stream.WriteByte(version_number);
  stream.WriteWord(generation);
  stream.WriteByte(0);
  file_info.Write(stream);
  backup_info.Write(stream);
  status.Write(stream);
  stream.Put(&chunks_);
}

std::unique_ptr<PersistentObject> FileVersion::NewBlank() const {
  return std::make_unique<FileVersion>();
}

// Returns null, with the stream error set, on low memory or when the chunk list holds anything but
// ChunkLocator objects. name and base_number are filled in afterwards by FileEntry::Load.
std::unique_ptr<FileVersion> FileVersion::Load(ObjectStream& stream) {
  if (LowMemoryStop(stream)) return nullptr;
  auto v = std::make_unique<FileVersion>();
  v->tag = stream.ReadByte();
  v->version_number = stream.ReadByte();
  v->generation = stream.ReadWord();
  stream.ReadByte();  // reserved
  v->file_info.Read(stream);
  v->backup_info.Read(stream);
  v->status.Read(stream);
  std::unique_ptr<LinkedList> chunks = stream.GetAs<LinkedList>();
  if (chunks) {
    // Every item is checked before any goes into chunks_; on a refusal, they are freed together
    // with the local vector.
    std::vector<std::unique_ptr<ListNode>> items = chunks->TakeAll();
    for (const auto& item : items) {
      if (dynamic_cast<const volume::ChunkLocator*>(item.get()) == nullptr) {
        stream.SetError(StreamStatus::kFormatError);
        return nullptr;
      }
    }
    v->chunks_.Assign(std::move(items));
  }
  // A version without blocks was not stored with host information (nor walked for it).
  if (LoadedHostEntries* loaded = LoadingHostEntries(); loaded && !v->chunks_.empty())
    loaded->emplace_back(&v->host, v.get());
  return v;
}

// --- FileEntry -----------------------------------------------------------------------------

FileEntry::FileEntry(std::string_view path, const FileInfo& fi, const BackupInfo& bi,
                     const StatusBlock& st, uint16_t generation, const std::string* dir)
    : dir_path(dir), name_(stream::CutAtCharBoundary(AfterLastSeparator(path), 255)) {
  // The name keeps only the part after the last separator, cut to at most 255 bytes without
  // splitting a character. Each entry built here starts with one version, numbered 0 on base 0.
  versions_.Append(std::make_unique<FileVersion>(&name_, fi, bi, st, generation, 0, 0, dir));
}

FileEntry::~FileEntry() = default;

// Points the adopted version at this entry's name and directory; a version taken from elsewhere
// would otherwise still point at another entry's strings.
void FileEntry::AppendVersion(std::unique_ptr<FileVersion> version) {
  version->name = &name_;
  version->dir_path = dir_path;
  versions_.Append(std::move(version));
}

std::string FileEntry::GetName() const { return std::string(EntryNamePart(name_)); }
std::string_view FileEntry::NameKey() const { return EntryNamePart(name_); }
std::string_view FileEntry::ExtensionKey() const { return ExtensionView(name_); }
std::string FileEntry::GetExtension() const { return ExtensionOf(name_); }
// Size and time come from the newest version; an entry without one reports 0.
int32_t FileEntry::GetSize() const { return Newest() ? Newest()->file_info.size : 0; }
int32_t FileEntry::GetTime() const { return Newest() ? Newest()->file_info.time : 0; }

// Mark changes reach every version, while the other state setters below act only on the newest
// version, and only when it is marked.
void FileEntry::ClearMark() {
  for (ListNode* p = versions_.First(); p; p = p->Next()) static_cast<FileVersion*>(p)->ClearMark();
}
void FileEntry::SetMark() {
  for (ListNode* p = versions_.First(); p; p = p->Next()) static_cast<FileVersion*>(p)->SetMark();
}
void FileEntry::ToggleMark() {
  for (ListNode* p = versions_.First(); p; p = p->Next())
    static_cast<FileVersion*>(p)->ToggleMark();
}
bool FileEntry::IsMarked() const { return Newest() && Newest()->IsMarked(); }

// '+' is refused for an empty file that is not a directory unless the mark_empty_files preference
// is on.
void FileEntry::SetBackupState(char ch) {
  FileVersion* v = Newest();
  if (!v || !v->IsMarked() || !IsBackupStateChar(ch)) return;
  if (ch == '+' && (v->file_info.attr & kAttrDirectory) == 0 && v->file_info.size == 0 &&
      !MarkEmptyFiles())
    return;
  v->SetBackupState(ch);
}

// These queries answer false for an unmarked entry, whatever its newest version holds.
bool FileEntry::IsPending() const { return IsMarked() && Newest()->IsPending(); }

void FileEntry::SetExclusion(char ch) {
  FileVersion* v = Newest();
  if (v && v->IsMarked() && IsExclusionChar(ch)) v->SetExclusion(ch);
}

bool FileEntry::IsBackedUp() const { return IsMarked() && Newest()->IsBackedUp(); }

// Any version counts, not only the newest, so an entry with only older backed-up versions is still
// written by DirectoryEntry::Store.
bool FileEntry::HasBackup() const {
  for (const ListNode* p = versions_.First(); p; p = p->Next())
    if (static_cast<const FileVersion*>(p)->HasBackup()) return true;
  return false;
}

void FileEntry::SetDiscardState(char ch) {
  FileVersion* v = Newest();
  if (v && v->IsMarked() && IsDiscardChar(ch)) v->SetDiscardState(ch);
}
bool FileEntry::IsDiscarded() const { return IsMarked() && Newest()->IsDiscarded(); }
bool FileEntry::IsExcluded() const { return IsMarked() && Newest()->IsExcluded(); }

void FileEntry::SetRestoreMark(char ch) {
  FileVersion* v = Newest();
  if (v && v->IsMarked() && IsRestoreChar(ch)) v->SetRestoreMark(ch);
}
bool FileEntry::IsRestoreMarked() const { return IsMarked() && Newest()->IsRestoreMarked(); }

// SetFileInfo and SetStatusBlock write regardless of the mark; SetBackupInfo writes only into a
// marked newest version.
void FileEntry::SetFileInfo(const FileInfo& info) {
  if (Newest()) Newest()->file_info = info;
}
FileInfo FileEntry::GetFileInfo() const { return Newest() ? Newest()->file_info : FileInfo{}; }
void FileEntry::SetBackupInfo(const BackupInfo& info) {
  if (Newest() && Newest()->IsMarked()) Newest()->backup_info = info;
}
BackupInfo FileEntry::GetBackupInfo() const {
  return Newest() ? Newest()->backup_info : BackupInfo{};
}
void FileEntry::SetStatusBlock(const StatusBlock& status) {
  if (Newest()) Newest()->status = status;
}
StatusBlock FileEntry::GetStatusBlock() const {
  return Newest() ? Newest()->status : StatusBlock{};
}

void FileEntry::Rename(std::string_view text) {
  // The versions refer to name_ itself, so they follow without being visited.
  ++g_name_epoch;
  name_ = std::string(stream::CutAtCharBoundary(text, 255));
}

// The catalog-edit path: unlike Rename alone, it flags the current set modified.
void FileEntry::RenameInCatalog(std::string_view text) {
  MarkCurrentSetModified();
  Rename(text);
}

// Every file adds one to the file count and its catalog size to the total. A marked file also adds
// to the marked counts, then to either the backed-up or the pending counts (backed-up taking
// precedence), and an excluded one adds its backed-up size.
void FileEntry::AddStatistics(SetStatistics& s) {
  using O = SetStatistics;
  FileVersion* v = Newest();
  const int64_t size = v ? CatalogSize(*v) : 0;
  s.Add(O::kFiles, 1);
  s.Add(O::kTotalBytes, size);
  if (v && v->IsMarked()) {
    s.Add(O::kMarkedFiles, 1);
    s.Add(O::kMarkedBytes, size);
    if (v->IsBackedUp()) {
      s.Add(O::kBackedUpFiles, 1);
      s.Add(O::kCopiedBytes, BackedUpSize(*v));
      s.Add(O::kStoredBytes, v->backup_info.stored_size);
    } else if (v->IsPending()) {
      s.Add(O::kPendingFiles, 1);
      s.Add(O::kPendingBytes, size);
    }
    if (v->IsExcluded()) {
      s.Add(O::kExcludedFiles, 1);
      s.Add(O::kExcludedBytes, BackedUpSize(*v));
    }
  }
  // Every version marked for restore is restored, an older one too.
  for (ListNode* p = versions_.First(); p; p = p->Next()) {
    const auto* version = static_cast<const FileVersion*>(p);
    if (!version->IsRestoreMarked()) continue;
    s.Add(O::kRestoreFiles, 1);
    s.Add(O::kRestoreBytes, CatalogSize(*version));
  }
  // A backed-up version whose blocks do not cover its size cannot be restored whole. An
  // empty file is stored as one record without data, so that a restore and a rebuild find
  // it; a definition may also hold one stored without any record. The count above stands
  // for this pass (the next full count sees such a version incomplete).
  PauseCounting paused;
  for (ListNode* p = versions_.First(); p; p = p->Next()) {
    auto* version = static_cast<FileVersion*>(p);
    const int64_t chunks = version->chunks().Count();
    const int64_t needed = volume::BlockCount(CatalogSize(*version));
    // Example: an empty file needs 0 blocks and passes with 0 or 1 chunk. A backed-up file needing
    // 3 blocks but holding 2 chunks becomes incomplete ('i') and is set discarded ('d').
    if (version->IsBackedUp() && chunks != needed && !(needed == 0 && chunks == 1)) {
      version->SetBackupState('i');
      version->SetDiscardState('d');
    }
  }
}

// Precondition: a newest version exists, since it is dereferenced unchecked. The copy takes the
// next version number on the same base, a fresh status block and, when asked, the old backup info.
std::unique_ptr<FileVersion> FileEntry::CopyOfNewest(bool keep_backup_info) const {
  const FileVersion* n = Newest();
  StatusBlock fresh;
  auto copy = std::make_unique<FileVersion>(
      n->name, n->file_info, keep_backup_info ? n->backup_info : BackupInfo{}, fresh, n->generation,
      n->base_number, static_cast<uint8_t>(n->version_number + 1), n->dir_path);
  // The same entry, not yet on the media.
  copy->host = n->host;
  // Record 0 is the value DirectoryEntry::HasBackupData reads as host information not written.
  copy->host.record = 0;
  return copy;
}

// The old newest version is counted as superseded before the copy goes in. The copy keeps the
// backup info and is then set to '+', a change that SetBackupState counts.
void FileEntry::Requeue() {
  MarkCurrentSetModified();
  if (!Newest()) return;
  CountInCurrentSet(*Newest(), VersionChange::kSuperseded);
  std::unique_ptr<FileVersion> copy = CopyOfNewest(true);
  FileVersion* raw = copy.get();
  versions_.Append(std::move(copy));
  raw->SetBackupState('+');
}

// Acts only when there is no version or the newest one is incomplete. In that case, the old newest
// version is set discarded and counted superseded, and the new one drops the backup info. With no
// version, a blank one gets this entry's name, directory and the given generation.
void FileEntry::RequeueIncomplete(uint16_t generation) {
  MarkCurrentSetModified();
  FileVersion* newest = Newest();
  if (newest && !newest->IsIncomplete()) return;
  std::unique_ptr<FileVersion> fresh;
  if (newest) {
    newest->SetDiscardState('d');
    CountInCurrentSet(*newest, VersionChange::kSuperseded);
    fresh = CopyOfNewest(false);
  } else {
    fresh = std::make_unique<FileVersion>();
    fresh->name = &name_;
    fresh->dir_path = dir_path;
    fresh->generation = generation;
  }
  fresh->status = StatusBlock{};
  FileVersion* raw = fresh.get();
  versions_.Append(std::move(fresh));
  raw->SetBackupState('+');
}

// Writes the name, then each version that has chunks, then a null object that ends the list Load
// reads. Versions stop being written once the stream fails.
void FileEntry::Store(ObjectStream& stream) const {
  stream.WriteStr(name_);
  for (const ListNode* p = versions_.First(); p && stream.ok(); p = p->Next()) {
    const auto* v = static_cast<const FileVersion*>(p);
    if (!v->chunks().empty()) stream.Put(v);
  }
  stream.Put(nullptr);
}

std::unique_ptr<PersistentObject> FileEntry::NewBlank() const {
  return std::make_unique<FileEntry>();
}

// Every version's base becomes the first loaded version's number: versions stored as 3 and 4 show
// as (0) and (1). When none was stored, a blank version is added, so a loaded entry always has
// one.
std::unique_ptr<FileEntry> FileEntry::Load(ObjectStream& stream) {
  if (LowMemoryStop(stream)) return nullptr;
  auto file = std::make_unique<FileEntry>();
  file->name_ = stream.ReadStr();
  std::vector<std::unique_ptr<ListNode>> versions;
  for (;;) {
    std::unique_ptr<FileVersion> v = stream.GetAs<FileVersion>();
    if (!v) break;
    v->name = &file->name_;
    versions.push_back(std::move(v));
  }
  // GetAs also gives null on an error, and this check tells that apart from the end marker.
  if (!stream.ok()) return nullptr;
  if (versions.empty()) {
    auto blank = std::make_unique<FileVersion>();
    blank->name = &file->name_;
    versions.push_back(std::move(blank));
  }
  uint8_t base = static_cast<FileVersion*>(versions.front().get())->version_number;
  for (auto& v : versions) static_cast<FileVersion*>(v.get())->base_number = base;
  file->versions_.Assign(std::move(versions));
  return file;
}

// --- SubdirLink ----------------------------------------------------------------------------

SubdirLink::SubdirLink(std::string path, const FileInfo& fi, const BackupInfo& bi,
                       const StatusBlock& st, uint16_t generation)
    : directory_(std::make_unique<DirectoryEntry>(std::move(path), fi, bi, st, generation)) {}

SubdirLink::~SubdirLink() = default;

// A link sorts and is found by the last part of its directory's path: "C:\DOCS\OLD" keys as "OLD".
std::string_view SubdirLink::NameKey() const { return AfterLastSeparator(directory_->path()); }
std::string_view SubdirLink::ExtensionKey() const { return ExtensionView(directory_->path()); }

namespace {
// A view asks a link about itself; the directory answers for it.
PersistentObject* Through(PersistentObject* node, SubdirLink* link) {
  // Null or the link itself becomes the directory, so a tree view never sees the link as a node of
  // its own; any other node passes through unchanged.
  return node == nullptr || node == link ? &link->directory() : node;
}
}  // namespace

void SubdirLink::SetExpanded(PersistentObject* node, bool expand) {
  directory_->SetExpanded(Through(node, this), expand);
}
int32_t SubdirLink::ChildCount(PersistentObject* node) {
  return directory_->ChildCount(Through(node, this));
}
PersistentObject* SubdirLink::ChildAt(PersistentObject* node, int32_t index) {
  return directory_->ChildAt(Through(node, this), index);
}
// Reports the directory's own flag, whichever node is asked about.
bool SubdirLink::NodeExpanded(PersistentObject*) { return directory_->IsExpanded(); }
bool SubdirLink::HasChildren(PersistentObject* node) {
  return directory_->HasChildren(Through(node, this));
}

// A link is stored as its directory alone; Load refuses a link whose directory is missing.
void SubdirLink::Store(ObjectStream& stream) const { stream.Put(directory_.get()); }
std::unique_ptr<PersistentObject> SubdirLink::NewBlank() const {
  return std::make_unique<SubdirLink>(std::make_unique<DirectoryEntry>());
}
std::unique_ptr<SubdirLink> SubdirLink::Load(ObjectStream& stream) {
  if (LowMemoryStop(stream)) return nullptr;
  std::unique_ptr<DirectoryEntry> directory = stream.GetAs<DirectoryEntry>();
  if (!directory) {
    // A link without its directory cannot stand in a tree.
    stream.SetError(StreamStatus::kFormatError);
    return nullptr;
  }
  return std::make_unique<SubdirLink>(std::move(directory));
}

// --- DirectoryEntry ------------------------------------------------------------------------

DirectoryEntry::DirectoryEntry() : SortedList(true) {}

// The path is cut to 255 bytes at a character boundary, as SetPath does.
DirectoryEntry::DirectoryEntry(std::string path, const FileInfo& fi, const BackupInfo& bi,
                               const StatusBlock& st, uint16_t gen)
    : SortedList(true),
      generation(gen),
      file_info(fi),
      backup_info(bi),
      status(st),
      path_(stream::CutAtCharBoundary(path, 255)) {}

DirectoryEntry::~DirectoryEntry() = default;

// The epoch moves first, so no directory's index keeps a key that views the old path.
void DirectoryEntry::SetPath(std::string_view path) {
  ++g_name_epoch;
  path_ = std::string(stream::CutAtCharBoundary(path, 255));
}

// Null outside 0..Count()-1.
CatalogEntry* DirectoryEntry::EntryAt(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<CatalogEntry*>(seq().At(static_cast<size_t>(index)));
}

// Files are the entries that seq() does not count as folders.
int32_t DirectoryEntry::FileCount() const {
  return Count() - static_cast<int32_t>(seq().FolderCount());
}

// A node other than this directory is asked about itself, so one directory answers the tree-view
// calls for its whole subtree.
void DirectoryEntry::SetExpanded(PersistentObject* node, bool expand) {
  if (node != nullptr && node != this) return node->SetExpanded(node, expand);
  expanded = expand;
}

int32_t DirectoryEntry::ChildCount(PersistentObject* node) {
  if (node != nullptr && node != this) return node->ChildCount(node);
  return Count();
}

PersistentObject* DirectoryEntry::ChildAt(PersistentObject* node, int32_t index) {
  if (node != nullptr && node != this)
    return node->ChildCount(node) >= index ? node->ChildAt(node, index) : nullptr;
  return EntryAt(index);
}

// Unlike the calls around it, this one asks the node even when it is this directory, and says
// false for null.
bool DirectoryEntry::NodeExpanded(PersistentObject* node) {
  return node != nullptr && node->IsExpanded();
}

bool DirectoryEntry::HasChildren(PersistentObject* node) {
  if (node != nullptr && node != this) return node->HasChildren(node);
  return Count() > 0;
}

PersistentObject* DirectoryEntry::FolderAt(int32_t index) {
  if (index < 0) return nullptr;
  return seq().FolderAt(static_cast<size_t>(index));
}

int32_t DirectoryEntry::FolderCount() { return static_cast<int32_t>(seq().FolderCount()); }

std::string DirectoryEntry::GetName() const { return std::string(AfterLastSeparator(path_)); }
std::string DirectoryEntry::GetExtension() const { return ExtensionOf(path_); }

// A local specification counts as backed-up content even with no entries; otherwise only the
// direct entries are asked, each through its own IsBackedUp.
bool DirectoryEntry::ContainsBackedUp() const {
  if (!local_spec.empty()) return true;
  for (const ListNode* p = First(); p; p = p->Next())
    if (static_cast<const CatalogEntry*>(p)->IsBackedUp()) return true;
  return false;
}

bool DirectoryEntry::HasBackupData() const {
  // A directory whose host information a backup wrote to the media is kept, even empty.
  if (!local_spec.empty() || host.record != 0) return true;
  for (const ListNode* p = First(); p; p = p->Next())
    if (static_cast<const CatalogEntry*>(p)->HasBackup()) return true;
  return false;
}

bool DirectoryEntry::ContainsRestoreMarked() const {
  for (const ListNode* p = First(); p; p = p->Next())
    if (static_cast<const CatalogEntry*>(p)->IsRestoreMarked()) return true;
  return false;
}

namespace {

// The entry order under the catalog's sort mode and direction, with the extension and name
// keys that `ext` and `name` take of each side.
template <class T, class Ext, class Name>
int EntryOrder(const T* a, const T* b, Ext ext, Name name) {
  // Size and time differences are taken in 64 bits, so two int32 values cannot overflow before
  // Sign. Descending negates every result, name order included.
  int result;
  switch (SortMode()) {
    case 1:
      result = CompareText(ext(a), ext(b));
      break;
    case 2:
      result = Sign(static_cast<int64_t>(a->GetSize()) - b->GetSize());
      break;
    case 3:
      result = Sign(static_cast<int64_t>(a->GetTime()) - b->GetTime());
      break;
    default:
      result = CompareText(name(a), name(b));
      break;
  }
  return SortDescending() ? -result : result;
}

// Between directory entries, from their folded keys.
int CompareCatalogEntries(const CatalogEntry* a, const CatalogEntry* b) {
  return EntryOrder(
      a, b, [](const CatalogEntry* e) -> decltype(auto) { return e->ExtensionKey(); },
      [](const CatalogEntry* e) -> decltype(auto) { return e->NameKey(); });
}

// The same order for any two objects; catalog entries compare by their keys.
int CompareEntries(const PersistentObject* a, const PersistentObject* b) {
  // When either side is not a catalog entry, the comparison falls back to GetExtension and
  // GetName, which build strings.
  const auto* ea = dynamic_cast<const CatalogEntry*>(a);
  const auto* eb = dynamic_cast<const CatalogEntry*>(b);
  if (ea && eb) return CompareCatalogEntries(ea, eb);
  return EntryOrder(
      a, b, [](const PersistentObject* o) -> decltype(auto) { return o->GetExtension(); },
      [](const PersistentObject* o) -> decltype(auto) { return o->GetName(); });
}

}  // namespace

// A null key2 compares equal to anything, and a null key1 otherwise sorts first; two nulls
// therefore compare equal.
int DirectoryEntry::Compare(Key key1, Key key2) const {
  if (key2 == nullptr) return 0;
  if (key1 == nullptr) return -1;
  return CompareEntries(key1, key2);
}

// A binary search for the first entry that does not come before key, true only when that entry
// compares equal. Even on false, index and item give the place to insert, with item null past the
// end. A catalog-entry key is compared through its views, any other key through Compare.
bool DirectoryEntry::Search(Key key, int32_t& index, ListNode*& item) const {
  size_t pos;
  if (const auto* wanted = dynamic_cast<const CatalogEntry*>(key)) {
    pos = seq().LowerBound([&](const ListNode* entry) {
      return CompareCatalogEntries(static_cast<const CatalogEntry*>(entry), wanted) < 0;
    });
  } else {
    pos = seq().LowerBound([&](const ListNode* entry) { return Compare(KeyOf(entry), key) < 0; });
  }
  index = static_cast<int32_t>(pos);
  item = seq().At(pos);
  return item != nullptr && Compare(KeyOf(item), key) == 0;
}

namespace {
bool IsEntry(const ListNode* item) { return dynamic_cast<const CatalogEntry*>(item) != nullptr; }
}  // namespace

// Non-entries are handed back unlisted, as are items the sorted list refuses; only an accepted
// item goes into the name index.
std::unique_ptr<ListNode> DirectoryEntry::Insert(std::unique_ptr<ListNode> item) {
  if (!item || !IsEntry(item.get())) return item;
  const ListNode* raw = item.get();
  std::unique_ptr<ListNode> refused = SortedList::Insert(std::move(item));
  if (!refused) IndexInserted(raw);
  return refused;
}

void DirectoryEntry::Append(std::unique_ptr<ListNode> item) {
  if (!item || !IsEntry(item.get())) return;
  const ListNode* raw = item.get();
  SortedList::Append(std::move(item));
  IndexInserted(raw);
}

void DirectoryEntry::InsertAfter(std::unique_ptr<ListNode> item, const ListNode* target) {
  if (!item || !IsEntry(item.get())) return;
  const ListNode* raw = item.get();
  SortedList::InsertAfter(std::move(item), target);
  IndexInserted(raw);
}

void DirectoryEntry::InsertBefore(std::unique_ptr<ListNode> item, const ListNode* target) {
  if (!item || !IsEntry(item.get())) return;
  const ListNode* raw = item.get();
  SortedList::InsertBefore(std::move(item), target);
  IndexInserted(raw);
}

std::unique_ptr<ListNode> DirectoryEntry::Remove(const ListNode* item) {
  std::unique_ptr<ListNode> taken = SortedList::Remove(item);
  if (taken) IndexRemoved(taken.get());
  return taken;
}

// The index goes first, because its keys view the entries' names.
void DirectoryEntry::ClearFields() {
  DropIndex();
  SortedList::ClearFields();
}

void DirectoryEntry::FreeAll() {
  DropIndex();
  SortedList::FreeAll();
}

// Keeps the index in step with an insertion; a stale epoch drops the index instead, for the next
// FindEntry to rebuild. Example: with two entries named "A", the one nearer the front stays the
// answer, and index_shared_names_ is set.
void DirectoryEntry::IndexInserted(const ListNode* item) {
  if (!name_index_) return;
  if (name_index_epoch_ != g_name_epoch) return DropIndex();
  auto* entry = static_cast<CatalogEntry*>(const_cast<ListNode*>(item));
  auto [it, added] = name_index_->emplace(entry->EntryName(), entry);
  // An equal name already listed stays the answer unless the new entry comes before it.
  if (!added) {
    index_shared_names_ = true;
    if (PositionOf(entry) < PositionOf(it->second)) it->second = entry;
  }
}

// Once two entries have shared a name, the index cannot tell which one remains, so it is dropped.
// Otherwise, only a key that points at this very entry is erased.
void DirectoryEntry::IndexRemoved(const ListNode* item) {
  if (!name_index_) return;
  if (name_index_epoch_ != g_name_epoch || index_shared_names_) return DropIndex();
  const auto* entry = static_cast<const CatalogEntry*>(item);
  auto it = name_index_->find(entry->EntryName());
  if (it != name_index_->end() && it->second == entry) name_index_->erase(it);
}

namespace {

// text serves the name and extension modes, number the size and time modes; the other field keeps
// its default.
struct SortKey {
  std::string_view text;  // views into the entries, which outlive the sort
  int32_t number = 0;
};

// The key an entry is ordered by under the sort mode, taken once per entry.
SortKey EntryKey(const CatalogEntry& e, int mode) {
  SortKey key;
  switch (mode) {
    case 1:
      key.text = e.ExtensionKey();
      break;
    case 2:
      key.number = e.GetSize();
      break;
    case 3:
      key.number = e.GetTime();
      break;
    default:
      key.text = e.NameKey();
      break;
  }
  return key;
}

// The entry order (CompareCatalogEntries) over keys taken by EntryKey.
int CompareKeys(const SortKey& a, const SortKey& b, int mode, bool descending) {
  int result = (mode == 2 || mode == 3) ? Sign(static_cast<int64_t>(a.number) - b.number)
                                        : CompareText(a.text, b.text);
  return descending ? -result : result;
}

// The recursive quicksort with a Hoare partition around the middle position's entry, as
// the entry order has always been sorted (so equal entries end up where they always did).
// The larger part is handled in the loop, so the stack stays logarithmic; a partition
// sequence that degenerates falls back to a stable sort of that range.
template <class Cmp>
void HoareSort(std::vector<size_t>& order, int64_t l, int64_t r, int depth_budget, Cmp& cmp) {
  while (l < r) {
    // The budget is spent by every loop round and passed down by value, so it bounds the rounds
    // along any one path of the recursion.
    if (depth_budget-- <= 0) {
      std::stable_sort(order.begin() + l, order.begin() + r + 1,
                       [&](size_t a, size_t b) { return cmp(a, b) < 0; });
      return;
    }
    int64_t i = l, j = r;
    // The pivot is held as an index into the keys, so the swaps below never move the value it
    // compares by.
    size_t pivot = order[static_cast<size_t>((l + r) / 2)];
    do {
      while (cmp(order[static_cast<size_t>(i)], pivot) < 0) ++i;
      while (cmp(pivot, order[static_cast<size_t>(j)]) < 0) --j;
      if (i <= j) {
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurses into the smaller side and loops on the larger one.
    if (j - l < r - i) {
      if (l < j) HoareSort(order, l, j, depth_budget, cmp);
      l = i;
    } else {
      if (i < r) HoareSort(order, i, r, depth_budget, cmp);
      r = j;
    }
  }
}

}  // namespace

// Sorts indices over keys taken once per entry, then rebuilds the list in that order; the index is
// dropped first, since positions change. Subdirectories are sorted afterwards, each followed by a
// refresh broadcast.
void DirectoryEntry::Sort() {
  if (Count() > 1) {
    DropIndex();
    std::vector<std::unique_ptr<ListNode>> items = TakeAll();
    const int mode = SortMode();
    const bool descending = SortDescending();
    std::vector<SortKey> keys(items.size());
    for (size_t k = 0; k < items.size(); ++k)
      keys[k] = EntryKey(*static_cast<const CatalogEntry*>(items[k].get()), mode);
    auto cmp = [&](size_t a, size_t b) { return CompareKeys(keys[a], keys[b], mode, descending); };
    std::vector<size_t> order(items.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Example: 1000 entries give log2 9.97, cut to 9, for a budget of 34.
    int budget = 2 * static_cast<int>(std::log2(static_cast<double>(order.size()))) + 16;
    HoareSort(order, 0, static_cast<int64_t>(order.size()) - 1, budget, cmp);
    std::vector<std::unique_ptr<ListNode>> sorted(items.size());
    for (size_t k = 0; k < order.size(); ++k) sorted[k] = std::move(items[order[k]]);
    Assign(std::move(sorted));
  }
  for (ListNode* p = First(); p; p = p->Next()) {
    auto* entry = static_cast<CatalogEntry*>(p);
    if (entry->IsLink()) {
      static_cast<SubdirLink*>(entry)->Sort();
      App().Broadcast(cm::kRefreshGadgets, EventInfo::None());
    }
  }
}

// With entries already present or fewer than two new ones, each goes in through Insert, and one
// that Insert refuses goes before the place Search finds for it. An empty directory instead sorts
// the whole batch once and assigns it.
void DirectoryEntry::InsertEntries(std::vector<std::unique_ptr<CatalogEntry>> entries) {
  if (Count() > 0 || entries.size() < 2) {
    for (std::unique_ptr<CatalogEntry>& entry : entries) {
      std::unique_ptr<ListNode> refused = Insert(std::move(entry));
      if (!refused) continue;
      int32_t index = 0;
      ListNode* at = nullptr;
      Search(KeyOf(refused.get()), index, at);
      InsertBefore(std::move(refused), at);
    }
    return;
  }
  DropIndex();
  const int mode = SortMode();
  const bool descending = SortDescending();
  const size_t n = entries.size();
  std::vector<SortKey> keys(n);
  for (size_t k = 0; k < n; ++k) keys[k] = EntryKey(*entries[k], mode);
  auto cmp = [&](size_t a, size_t b) { return CompareKeys(keys[a], keys[b], mode, descending); };
  std::vector<size_t> order(n);
  bool in_order = true;
  // Strictly ascending keys need no sort; equal neighbours count as out of order and go to the
  // stable sort.
  for (size_t k = 1; k < n && in_order; ++k) in_order = cmp(k - 1, k) < 0;
  if (in_order) {
    for (size_t k = 0; k < n; ++k) order[k] = k;
  } else {
    // Inserted one by one, each entry would go in before the entries equal to it that came
    // earlier: a stable sort of the entries taken last to first gives that order.
    for (size_t k = 0; k < n; ++k) order[k] = n - 1 - k;
    // Example: A1, B, A2 with A1 equal to A2 are taken as A2, B, A1; the stable sort gives A2, A1,
    // B, so A2 ends up before A1.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cmp(a, b) < 0; });
  }
  std::vector<std::unique_ptr<ListNode>> sorted(n);
  for (size_t k = 0; k < n; ++k) sorted[k] = std::move(entries[order[k]]);
  Assign(std::move(sorted));
}

// The directory itself takes the state first, then each link and its subtree. A file changes only
// when it is not backed up and none of its versions is incomplete, and FileEntry::SetBackupState
// further needs a marked newest version.
void DirectoryEntry::SetBackupStateAll(char ch) {
  SetBackupState(ch);
  for (ListNode* p = First(); p; p = p->Next()) {
    auto* entry = static_cast<CatalogEntry*>(p);
    if (entry->IsLink()) {
      auto* link = static_cast<SubdirLink*>(entry);
      link->SetBackupState(ch);
      link->directory().SetBackupStateAll(ch);
    } else {
      auto* file = static_cast<FileEntry*>(entry);
      bool any_incomplete = false;
      for (ListNode* v = file->versions().First(); v; v = v->Next())
        any_incomplete |= static_cast<FileVersion*>(v)->IsIncomplete();
      if (!file->IsBackedUp() && !any_incomplete) file->SetBackupState(ch);
    }
  }
}

// Each cascade sets the directory, each link and its subtree, but among the files only those whose
// IsBackedUp holds.
#define QV_CASCADE(NAME, SETTER)                      \
  void DirectoryEntry::NAME(char ch) {                \
    SETTER(ch);                                       \
    for (ListNode* p = First(); p; p = p->Next()) {   \
      auto* entry = static_cast<CatalogEntry*>(p);    \
      if (entry->IsLink()) {                          \
        auto* link = static_cast<SubdirLink*>(entry); \
        link->SETTER(ch);                             \
        link->directory().NAME(ch);                   \
      } else if (entry->IsBackedUp()) {               \
        entry->SETTER(ch);                            \
      }                                               \
    }                                                 \
  }
QV_CASCADE(SetRestoreMarkAll, SetRestoreMark)
QV_CASCADE(SetExclusionAll, SetExclusion)
QV_CASCADE(SetDiscardStateAll, SetDiscardState)
#undef QV_CASCADE

void DirectoryEntry::ApplySelection(std::vector<const SpecList*>& lists) {
  // lists is a stack of specifications from the root down. This directory's local_spec is pushed
  // for its subtree and popped before returning, up to 64 deep; a directory already under 64 lists
  // adds none.
  SpecList local;
  bool added = false;
  if (lists.size() <= 63 && !local_spec.empty()) {
    local = ParseSpecList(local_spec);
    lists.push_back(&local);
    added = true;
  }
  App().Broadcast(cm::kRefreshGadgets, EventInfo::None());
  const uint8_t excluded = ExcludedAttributes();
  std::u32string folded;  // keeps its room from one name to the next
  for (ListNode* p = First(); p; p = p->Next()) {
    auto* entry = static_cast<CatalogEntry*>(p);
    FoldNameInto(entry->NameKey(), &folded);
    bool include = SelectionIncludes(lists, folded);
    // A subdirectory takes the selection as its status mark and passes the lists on down. A file
    // is marked only when it is selected and its oldest version's attribute has none of the
    // excluded bits.
    if (entry->IsLink()) {
      DirectoryEntry& dir = static_cast<SubdirLink*>(entry)->directory();
      dir.status.mark = include ? 1 : 0;
      dir.ApplySelection(lists);
    } else {
      auto* file = static_cast<FileEntry*>(entry);
      uint8_t attr = file->Oldest() ? file->Oldest()->file_info.attr : 0;
      if (include && (attr & excluded) == 0) {
        file->SetMark();
      } else {
        file->ClearMark();
      }
    }
  }
  if (added) lists.pop_back();
}

void DirectoryEntry::AddStatistics(SetStatistics& statistics) {
  for (ListNode* p = First(); p; p = p->Next())
    static_cast<CatalogEntry*>(p)->AddStatistics(statistics);
}

// Below kIndexThreshold entries, a plain scan returns the first equal name. From there on, a hash
// index is built on demand and keeps the first entry of each name, so its answer matches the scan;
// it is used only while its epoch equals g_name_epoch.
CatalogEntry* DirectoryEntry::FindEntry(std::string_view name) const {
  if (Count() < kIndexThreshold) {
    for (ListNode* p = First(); p; p = p->Next()) {
      auto* entry = static_cast<CatalogEntry*>(p);
      if (entry->EntryName() == name) return entry;
    }
    return nullptr;
  }
  if (!name_index_ || name_index_epoch_ != g_name_epoch) {
    name_index_.reset();  // keys may view renamed texts: never look into a stale index
    auto index = std::make_unique<NameIndex>();
    index->reserve(static_cast<size_t>(Count()));
    bool shared = false;
    for (ListNode* p = First(); p; p = p->Next()) {
      auto* entry = static_cast<CatalogEntry*>(p);
      shared |= !index->emplace(entry->EntryName(), entry).second;  // keeps the first
    }
    name_index_ = std::move(index);
    index_shared_names_ = shared;
    name_index_epoch_ = g_name_epoch;
  }
  auto it = name_index_->find(name);
  return it == name_index_->end() ? nullptr : it->second;
}

// Directory record: generation, path, local specification, the three blocks, two flags, then each
// entry with backup data and a null end marker; Load reads the same order.
void DirectoryEntry::Store(ObjectStream& stream) const {
  if (HostEntryEncoder* encoder = StoringHostEntries()) encoder->Add(host);
  stream.WriteWord(generation);
  stream.WriteStr(path_);
  stream.StrWrite(local_spec);
  file_info.Write(stream);
  backup_info.Write(stream);
  status.Write(stream);
  stream.WriteBool(has_subdirs);
  stream.WriteBool(expanded);
  for (const ListNode* p = First(); p && stream.ok(); p = p->Next()) {
    const auto* entry = static_cast<const CatalogEntry*>(p);
    if (entry->HasBackup()) stream.Put(entry);
  }
  stream.Put(nullptr);
}

std::unique_ptr<PersistentObject> DirectoryEntry::NewBlank() const {
  return std::make_unique<DirectoryEntry>();
}

// Every loaded directory registers its host slot, unlike a version, which does so only when it has
// chunks. Entries are assigned in the order they were stored, without sorting again.
std::unique_ptr<DirectoryEntry> DirectoryEntry::Load(ObjectStream& stream) {
  if (LowMemoryStop(stream)) return nullptr;
  auto dir = std::make_unique<DirectoryEntry>();
  dir->generation = stream.ReadWord();
  dir->path_ = stream.ReadStr();
  dir->local_spec = stream.StrRead();
  dir->file_info.Read(stream);
  dir->backup_info.Read(stream);
  dir->status.Read(stream);
  dir->has_subdirs = stream.ReadBool();
  dir->expanded = stream.ReadBool();
  if (LoadedHostEntries* loaded = LoadingHostEntries()) loaded->emplace_back(&dir->host, nullptr);
  std::vector<std::unique_ptr<ListNode>> entries;
  for (;;) {
    std::unique_ptr<CatalogEntry> entry = stream.GetAs<CatalogEntry>();
    if (!entry) break;
    entries.push_back(std::move(entry));
  }
  // On a stream error, the directory and the entries read so far are freed, and null is returned.
  if (!stream.ok()) return nullptr;
  dir->Assign(std::move(entries));
  return dir;
}

}  // namespace qv::catalog
