// The catalog tree below a drive: directories, the links that hold subdirectories, files and
// their versions.
//
// Stored forms (after the type code):
//   "!i" DirectoryEntry  Generation (word), Path (short string), LocalSpec (long text),
//                        FileInfo (9), BackupInfo (13), StatusBlock (5), HasSubdirs (1),
//                        Expanded (1), the entries that carry backup data as references,
//                        then 00 00. No Duplicates byte.
//   "!j" SubdirLink      its directory as a reference.
//   "!h" FileEntry       Name (short string), each version with stored blocks as a
//                        reference, then 00 00.
//   "!q" FileVersion     Tag (1), VersionNumber (1), Generation (word), reserved 0 (1),
//                        FileInfo (9), BackupInfo (13), StatusBlock (5), Chunks ("@s" list).
//
// Names are kept whole (up to the 255 bytes of a short string): the cuts to 12 or 15
// characters that a DOS name never reached belong to drawing, not to the catalog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/program_state.h"
#include "catalog/blocks.h"
#include "catalog/host_info.h"
#include "catalog/lists.h"
#include "catalog/selection.h"

namespace qv::catalog {

class BackupSet;
class DirectoryEntry;
class FileEntry;
class SubdirLink;

// Marks the current set (CurrentSet(), base/program_state.h) as changed; nothing when there
// is none.
void MarkCurrentSetModified();

// The preference fields the catalog reads (Prefs(), base/program_state.h):
int SortMode();                // the entry order: 0 name, 1 extension, 2 size, 3 time
bool SortDescending();         // the entry order reversed
uint8_t ExcludedAttributes();  // attribute bits whose files and directories are not marked by
                               // logging or selection: hidden, system, volume label, directory
                               // (1Eh); 18h when hidden and system files take part
bool MarkEmptyFiles();         // files of length 0 may be set pending

class FileVersion : public ListNode {
 public:
  // A blank version: everything zero, status 1 - - - -, no chunks.
  FileVersion();
  FileVersion(const std::string* name, const FileInfo& file_info, const BackupInfo& backup_info,
              const StatusBlock& status, uint16_t generation, uint8_t base_number,
              uint8_t version_number, const std::string* dir_path);
  ~FileVersion() override;

  // (Ordered to leave no padding: a catalog holds a million of these.)
  const std::string* name = nullptr;      // the owning file's Name; not stored
  const std::string* dir_path = nullptr;  // the owning directory's Path; not stored
  uint8_t tag = 0;
  uint8_t base_number = 0;  // not stored; the oldest version's number, set at load
  uint8_t version_number = 0;
  char previous_backup_state = '-';  // not stored
  FileInfo file_info;
  BackupInfo backup_info;
  StatusBlock status;
  uint16_t generation = 0;
  // Kept beside the stored fields (host_info.h); nothing known for a version read from a
  // definition or a medium that holds none.
  HostInfo host;

  LinkedList& chunks() { return chunks_; }
  const LinkedList& chunks() const { return chunks_; }

  std::string GetName() const override;
  std::string GetExtension() const override;
  int32_t GetSize() const override { return file_info.size; }
  int32_t GetTime() const override { return file_info.time; }

  void ClearMark() { status.mark = 0; }
  void SetMark() { status.mark = 1; }
  void ToggleMark();
  bool IsMarked() const { return status.marked(); }
  void SetBackupState(char ch);
  bool IsPending() const { return status.backup_state == '+'; }
  void SetExclusion(char ch);
  bool IsBackedUp() const { return status.backup_state == 'b'; }
  bool HasBackup() const { return status.backup_state == 'b' || status.backup_state == 'i'; }
  void SetDiscardState(char ch);
  bool IsDiscarded() const { return status.discard_state == 'd'; }
  bool IsExcluded() const { return status.exclusion == 'x'; }
  void SetRestoreMark(char ch);
  bool IsRestoreMarked() const { return status.restore_mark == 'r'; }
  bool IsIncomplete() const { return status.backup_state == 'i'; }
  void SetName(const std::string* text) { name = text; }
  // The number the version list shows: |VersionNumber - BaseNumber|, 0 for the oldest
  // version kept. It moves down when older versions are discarded.
  int ListNumber() const;
  // The name after its last separator, then "(" list number ")", left out for a volume
  // label.
  std::string GetText() const;
  std::string GetFullName() const;
  // The version's path in the catalog: its directory's path, "\", its name
  // ("C:\DOCS\A.TXT"; a root's file "C:\A.TXT").
  std::string CatalogPath() const;

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<FileVersion> Load(ObjectStream& stream);

 private:
  LinkedList chunks_;
};

// What a directory holds: a subdirectory link or a file. The two answer the same entry
// operations; a link answers with its directory's.
class CatalogEntry : public ListNode {
 public:
  virtual bool IsLink() const = 0;
  // The name finding by name compares with: a link's directory Path, a file's Name.
  virtual const std::string& EntryName() const = 0;

  virtual void ClearMark() = 0;
  virtual void SetMark() = 0;
  virtual void ToggleMark() = 0;
  virtual bool IsMarked() const = 0;
  virtual void SetBackupState(char ch) = 0;
  virtual bool IsPending() const = 0;
  virtual void SetExclusion(char ch) = 0;
  // File: the newest version is marked and backed up. Link: the directory contains such a
  // file, or has its own specifications.
  virtual bool IsBackedUp() const = 0;
  // File: some version is backed up or incomplete. Link: the directory carries backup data.
  virtual bool HasBackup() const = 0;
  virtual void SetDiscardState(char ch) = 0;
  virtual bool IsDiscarded() const = 0;
  virtual bool IsExcluded() const = 0;
  virtual void SetRestoreMark(char ch) = 0;
  // File: the newest is marked and selected for restore. Link: some file below is.
  virtual bool IsRestoreMarked() const = 0;
  virtual void SetFileInfo(const FileInfo& info) = 0;
  virtual FileInfo GetFileInfo() const = 0;
  virtual void SetBackupInfo(const BackupInfo& info) = 0;
  virtual BackupInfo GetBackupInfo() const = 0;
  virtual void SetStatusBlock(const StatusBlock& status) = 0;
  virtual StatusBlock GetStatusBlock() const = 0;
  virtual std::string GetBaseName() const { return GetName(); }
  virtual void AddStatistics(SetStatistics& statistics) = 0;
  // GetName and GetExtension as views into the entry's own texts, for the entry order.
  virtual std::string_view NameKey() const = 0;
  virtual std::string_view ExtensionKey() const = 0;
};

class DirectoryEntry : public SortedList {
 public:
  DirectoryEntry();
  DirectoryEntry(std::string path, const FileInfo& file_info, const BackupInfo& backup_info,
                 const StatusBlock& status, uint16_t generation);
  ~DirectoryEntry() override;

  uint16_t generation = 0;
  FileInfo file_info;
  BackupInfo backup_info;
  StatusBlock status;
  std::string local_spec;  // empty: none
  bool has_subdirs = false;
  bool expanded = true;
  // Kept beside the stored fields (host_info.h). A directory with it that a backup passed
  // through is kept in the catalog, empty or not, and restored with its modes and time.
  HostInfo host;

  const std::string& path() const { return path_; }
  // Replaces Path in place: every file and version that refers to it follows.
  void SetPath(std::string_view path);

  CatalogEntry* EntryAt(int32_t index) const;
  int32_t FileCount() const;

  // Node operations.
  void SetExpanded(PersistentObject* node, bool expand) override;
  bool IsExpanded() const override { return expanded; }
  int32_t ChildCount(PersistentObject* node) override;
  PersistentObject* ChildAt(PersistentObject* node, int32_t index) override;
  bool NodeExpanded(PersistentObject* node) override;
  bool HasChildren(PersistentObject* node) override;
  PersistentObject* FolderAt(int32_t index) override;
  int32_t FolderCount() override;
  std::string GetName() const override;
  std::string GetExtension() const override;
  int32_t GetSize() const override { return file_info.size; }
  int32_t GetTime() const override { return file_info.time; }

  // Entry operations.
  void ClearMark() { status.mark = 0; }
  void SetMark() { status.mark = 1; }
  void ToggleMark() { status.mark = status.marked() ? 0 : 1; }
  bool IsMarked() const { return status.marked(); }
  void SetBackupState(char ch) {
    if (IsBackupStateChar(ch)) status.backup_state = ch;
  }
  bool IsPending() const { return status.backup_state == '+'; }
  void SetExclusion(char ch) {
    if (IsExclusionChar(ch)) status.exclusion = ch;
  }
  bool ContainsBackedUp() const;
  bool HasBackupData() const;
  void SetDiscardState(char ch) {
    if (IsDiscardChar(ch)) status.discard_state = ch;
  }
  bool IsDiscarded() const { return status.discard_state == 'd'; }
  bool IsExcluded() const { return status.exclusion == 'x'; }
  void SetRestoreMark(char ch) {
    if (IsRestoreChar(ch)) status.restore_mark = ch;
  }
  bool ContainsRestoreMarked() const;
  std::string GetBaseName() const { return GetName(); }

  // Entry order: by SortMode, reversed by SortDescending; absent key2 compares equal.
  int Compare(Key key1, Key key2) const override;
  // Binary search for the first entry whose key is not below `key` (the entries are in
  // entry order).
  bool Search(Key key, int32_t& index, ListNode*& item) const override;
  // Only subdirectory links and files can be entries; anything else is refused (handed back).
  std::unique_ptr<ListNode> Insert(std::unique_ptr<ListNode> item) override;
  void Append(std::unique_ptr<ListNode> item) override;
  void InsertAfter(std::unique_ptr<ListNode> item, const ListNode* target) override;
  void InsertBefore(std::unique_ptr<ListNode> item, const ListNode* target) override;
  std::unique_ptr<ListNode> Remove(const ListNode* item) override;
  void ClearFields() override;
  void FreeAll() override;
  // Inserts the entries in entry order as Insert one after the other would, except that
  // an entry whose key equals one already listed goes in before the first such entry
  // instead of being refused, so that none is lost. Into an empty directory the entries
  // are ordered once, in linear time when they come in entry order already.
  void InsertEntries(std::vector<std::unique_ptr<CatalogEntry>> entries);

  // Sorts this directory and every directory below it.
  void Sort();
  void SetBackupStateAll(char ch);
  void SetRestoreMarkAll(char ch);
  void SetExclusionAll(char ch);
  void SetDiscardStateAll(char ch);
  // Selection with the include and exclude lists in force above this directory.
  void ApplySelection(std::vector<const SpecList*>& lists);
  void AddStatistics(SetStatistics& statistics);

  // The first entry whose name is exactly `name` (a link's name is its directory's Path).
  CatalogEntry* FindEntry(std::string_view name) const;

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<DirectoryEntry> Load(ObjectStream& stream);

 private:
  // Finding by name in a large directory goes through an index of the first entry of each
  // name. It is built on the first search, kept up to date by insertions and removals, and
  // dropped by sorting, any rename in the catalog (the name epoch), and the removal of an
  // entry whose name another entry shares (which of them is first would need a walk).
  using NameIndex = std::unordered_map<std::string_view, CatalogEntry*>;
  static constexpr int32_t kIndexThreshold = 64;
  void IndexInserted(const ListNode* item);
  void IndexRemoved(const ListNode* item);
  void DropIndex() {
    name_index_.reset();
    index_shared_names_ = false;
  }

  std::string path_;
  mutable std::unique_ptr<NameIndex> name_index_;
  mutable uint64_t name_index_epoch_ = 0;
  mutable bool index_shared_names_ = false;  // two entries of the index's names share one
};

class SubdirLink : public CatalogEntry {
 public:
  SubdirLink() = default;
  explicit SubdirLink(std::unique_ptr<DirectoryEntry> directory)
      : directory_(std::move(directory)) {}
  SubdirLink(std::string path, const FileInfo& file_info, const BackupInfo& backup_info,
             const StatusBlock& status, uint16_t generation);
  ~SubdirLink() override;

  DirectoryEntry& directory() const { return *directory_; }

  bool IsFolderEntry() const override { return true; }
  bool IsLink() const override { return true; }
  const std::string& EntryName() const override { return directory_->path(); }
  std::string_view NameKey() const override;
  std::string_view ExtensionKey() const override;

  void SetExpanded(PersistentObject* node, bool expand) override;
  bool IsExpanded() const override { return directory_->IsExpanded(); }
  int32_t ChildCount(PersistentObject* node) override;
  PersistentObject* ChildAt(PersistentObject* node, int32_t index) override;
  bool NodeExpanded(PersistentObject* node) override;
  bool HasChildren(PersistentObject* node) override;
  PersistentObject* FolderAt(int32_t index) override { return directory_->FolderAt(index); }
  int32_t FolderCount() override { return directory_->FolderCount(); }
  std::string GetName() const override { return directory_->GetName(); }
  std::string GetExtension() const override { return directory_->GetExtension(); }
  int32_t GetSize() const override { return directory_->GetSize(); }
  int32_t GetTime() const override { return directory_->GetTime(); }

  void ClearMark() override { directory_->ClearMark(); }
  void SetMark() override { directory_->SetMark(); }
  void ToggleMark() override { directory_->ToggleMark(); }
  bool IsMarked() const override { return directory_->IsMarked(); }
  void SetBackupState(char ch) override { directory_->SetBackupState(ch); }
  bool IsPending() const override { return directory_->IsPending(); }
  void SetExclusion(char ch) override { directory_->SetExclusion(ch); }
  bool IsBackedUp() const override { return directory_->ContainsBackedUp(); }
  bool HasBackup() const override { return directory_->HasBackupData(); }
  void SetDiscardState(char ch) override { directory_->SetDiscardState(ch); }
  bool IsDiscarded() const override { return directory_->IsDiscarded(); }
  bool IsExcluded() const override { return directory_->IsExcluded(); }
  void SetRestoreMark(char ch) override { directory_->SetRestoreMark(ch); }
  bool IsRestoreMarked() const override { return directory_->ContainsRestoreMarked(); }
  void SetFileInfo(const FileInfo& info) override { directory_->file_info = info; }
  FileInfo GetFileInfo() const override { return directory_->file_info; }
  void SetBackupInfo(const BackupInfo& info) override { directory_->backup_info = info; }
  BackupInfo GetBackupInfo() const override { return directory_->backup_info; }
  void SetStatusBlock(const StatusBlock& status) override { directory_->status = status; }
  StatusBlock GetStatusBlock() const override { return directory_->status; }
  void SetPath(std::string_view path) { directory_->SetPath(path); }
  void Sort() { directory_->Sort(); }
  void AddStatistics(SetStatistics& statistics) override { directory_->AddStatistics(statistics); }
  int32_t FileCount() const { return directory_->FileCount(); }

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<SubdirLink> Load(ObjectStream& stream);

 private:
  std::unique_ptr<DirectoryEntry> directory_;
};

class FileEntry : public CatalogEntry {
 public:
  FileEntry() = default;
  // Name is the name part of `path`: after its last "\", or after its drive prefix ("C:");
  // a ":" elsewhere belongs to the name. One first version (number 0) holds the given
  // blocks. A bare name that holds ":" as its second character reads as a drive prefix:
  // callers that have a name rather than a path Rename the entry to it afterwards.
  FileEntry(std::string_view path, const FileInfo& file_info, const BackupInfo& backup_info,
            const StatusBlock& status, uint16_t generation, const std::string* dir_path);
  ~FileEntry() override;

  const std::string& name() const { return name_; }
  const std::string* dir_path = nullptr;  // the directory's Path; not stored

  LinkedList& versions() { return versions_; }
  const LinkedList& versions() const { return versions_; }
  FileVersion* Newest() const { return static_cast<FileVersion*>(versions_.Last()); }
  FileVersion* Oldest() const { return static_cast<FileVersion*>(versions_.First()); }
  // Appends a version; it takes the file's name and directory references.
  void AppendVersion(std::unique_ptr<FileVersion> version);

  bool IsLink() const override { return false; }
  const std::string& EntryName() const override { return name_; }
  std::string_view NameKey() const override;
  std::string_view ExtensionKey() const override;

  std::string GetName() const override;
  std::string GetExtension() const override;
  int32_t GetSize() const override;
  int32_t GetTime() const override;

  void ClearMark() override;
  void SetMark() override;
  void ToggleMark() override;
  bool IsMarked() const override;
  void SetBackupState(char ch) override;
  bool IsPending() const override;
  void SetExclusion(char ch) override;
  bool IsBackedUp() const override;
  bool HasBackup() const override;
  void SetDiscardState(char ch) override;
  bool IsDiscarded() const override;
  bool IsExcluded() const override;
  void SetRestoreMark(char ch) override;
  bool IsRestoreMarked() const override;
  void SetFileInfo(const FileInfo& info) override;
  FileInfo GetFileInfo() const override;
  void SetBackupInfo(const BackupInfo& info) override;
  BackupInfo GetBackupInfo() const override;
  void SetStatusBlock(const StatusBlock& status) override;
  StatusBlock GetStatusBlock() const override;
  // Name := text; every version's name follows (they refer to the file's Name).
  void Rename(std::string_view text);
  // The rename-in-catalog command's form: also marks the current set as changed.
  void RenameInCatalog(std::string_view text);
  void AddStatistics(SetStatistics& statistics) override;

  // Appends a pending copy of the newest version (the next backup writes the file again).
  void Requeue();
  // Replaces an incomplete newest version by a pending one; a file without versions gets
  // one, made with `generation`.
  void RequeueIncomplete(uint16_t generation);

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<FileEntry> Load(ObjectStream& stream);

 private:
  std::unique_ptr<FileVersion> CopyOfNewest(bool keep_backup_info) const;
  std::string name_;
  LinkedList versions_;
};

// Text helpers shared by the node operations.
// The name part of a path: after its last "\", or after its drive prefix ("C:").
std::string_view AfterLastSeparator(std::string_view text);
// The name part of an entry's name: after its last "\" (names read from an old definition
// file may carry a path); a ":" is part of the name.
std::string_view EntryNamePart(std::string_view name);
// Up to four characters starting at the last ".", or empty.
std::string ExtensionOf(std::string_view text);
std::string_view ExtensionView(std::string_view text);

}  // namespace qv::catalog
