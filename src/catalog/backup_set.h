// One backup definition and its catalog: the one object of a definition file.
//
// Stored forms (after the type code):
//   "!l" BackupSet   SourceDrives (short string), DestDrive (1), DestKind (1),
//                    Generation (word), AdvanceGeneration (1), GlobalSpec (long text),
//                    CompressSpec (long text), SetStatistics (120 raw bytes), Volumes
//                    ("!r" reference), Drives ("@S" reference of "!k" objects, then its
//                    Duplicates byte), BaseName (short string).
//   "!k" DriveEntry  Letter (1), Label (short string), Root ("!i" reference).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/blocks.h"
#include "catalog/entries.h"
#include "catalog/lists.h"
#include "compress/block_compression.h"
#include "compress/compression_method.h"
#include "host/host.h"
#include "volset/volume_objects.h"

namespace qv::catalog {

// The entries of the source drives that the last reading passed over because they are no
// regular file or directory (links, sockets, pipes, devices): a backup never follows a
// link nor reads a device, and a restored tree lacks them.
struct UnlistedEntries {
  using Kind = SearchRec::Unlisted::Kind;
  static constexpr size_t kKinds = 4;
  std::array<int32_t, kKinds> counts{};             // by Kind
  std::vector<std::pair<std::string, Kind>> paths;  // DOS paths, in the order read
  // The entries a host rule refused, in the order read: a name holding U+F05C (its host
  // path), a DOS path over 255 bytes, a file too large for the catalog (their DOS paths).
  std::vector<std::string> refused;

  int32_t Count(Kind kind) const { return counts[static_cast<size_t>(kind)]; }
  int32_t Total() const { return counts[0] + counts[1] + counts[2] + counts[3]; }
  void Add(std::string path, Kind kind) {
    ++counts[static_cast<size_t>(kind)];
    paths.emplace_back(std::move(path), kind);
  }
};

class DriveEntry : public ListNode {
 public:
  DriveEntry();
  // A drive with an empty root directory "<letter>:" of the given generation. Logging the
  // root at once is the logging module's step.
  DriveEntry(std::string label, char letter, uint16_t generation);
  ~DriveEntry() override;

  char letter = 'C';
  std::string label;
  bool expanded = true;  // not stored
  DirectoryEntry& root() const { return *root_; }
  // Puts `root` in place of the drive's root directory (logging re-reads a drive from
  // scratch this way); the old root is handed back.
  std::unique_ptr<DirectoryEntry> ReplaceRoot(std::unique_ptr<DirectoryEntry> root) {
    root_.swap(root);
    return root;
  }

  void SetExpanded(PersistentObject* node, bool expand) override;
  bool IsExpanded() const override { return expanded; }
  int32_t ChildCount(PersistentObject* node) override;
  PersistentObject* ChildAt(PersistentObject* node, int32_t index) override;
  bool NodeExpanded(PersistentObject* node) override;
  bool HasChildren(PersistentObject* node) override;
  PersistentObject* FolderAt(int32_t index) override { return root_->FolderAt(index); }
  int32_t FolderCount() override { return root_->FolderCount(); }
  // "C:\" for an ordinary drive, "E: [<label>]" for one that stands for another path.
  std::string GetName() const override;

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<DriveEntry> Load(ObjectStream& stream);

 private:
  std::unique_ptr<DirectoryEntry> root_;
};

class BackupSet : public PersistentObject {
 public:
  // A set loaded by Load, before its fields are read.
  BackupSet();
  // A new definition: destination A, disk, generation 0 to be advanced, Versions from the
  // settings, no drives, no volumes.
  BackupSet(std::string_view source_drives, std::string_view selection_specs,
            std::string_view compression_specs);
  ~BackupSet() override;

  std::string source_drives;
  char dest_drive = 'A';
  char dest_kind = 'D';
  std::string global_spec;
  std::string compress_spec;
  // The method (and level) the files named by compress_spec are compressed with. Kept in
  // the host information after the catalog; a definition that names none uses LZW.
  CompressionChoice compression;
  // The media record (a number in host_records(), 0 none) that says which compression the
  // set's media were last written with, and what it says: a rebuild from the media alone
  // takes the choice from the newest such record.
  uint32_t settings_record = 0;
  CompressionChoice recorded_compression;
  SetStatistics statistics;
  uint16_t generation = 0;
  bool advance_generation = true;
  std::string base_name;
  bool modified = false;  // not stored
  // The directory a restore writes into, the record's path below it; empty: each file goes
  // back where the catalog says it came from. Not stored.
  std::string restore_to;
  // Filled by every reading of the source drives (LogAllDrives). Not stored.
  UnlistedEntries unlisted;
  // What a load could not take of the host information after the catalog (one line), for
  // the opener to show; empty when all was well. Not stored.
  std::string load_notice;

  volume::VolumeSet& volumes() { return *volumes_; }
  SortedList& drives() { return *drives_; }
  const SortedList& drives() const { return *drives_; }
  DriveEntry* DriveAt(int32_t index) const;
  int32_t DriveCount() const { return drives_->Count(); }
  void AddDrive(std::unique_ptr<DriveEntry> drive) { drives_->Insert(std::move(drive)); }

  // Whether the compression specification names the file `name`. The specification is
  // parsed once for as long as its text stays the same.
  bool CompressionWanted(std::string_view name);

  // Node operations: the set is the tree's root ("Logged Drives"), its drives the children.
  bool IsExpanded() const override { return true; }
  int32_t ChildCount(PersistentObject* node) override;
  PersistentObject* ChildAt(PersistentObject* node, int32_t index) override;
  bool NodeExpanded(PersistentObject* node) override;
  bool HasChildren(PersistentObject* node) override;
  PersistentObject* FolderAt(int32_t index) override;
  int32_t FolderCount() override { return DriveCount(); }
  std::string GetName() const override { return "Logged Drives"; }

  // Set operations over every drive's root, in drive order.
  void SetBackupStateAll(char ch);
  void SetRestoreMarkAll(char ch);
  void SetExclusionAll(char ch);
  void SetDiscardStateAll(char ch);
  void ApplySelection();
  // SortMode := mode (SortDescending stays), then every root is sorted.
  void Sort(int mode);
  void ComputeStatistics();
  void RequeueAllIncomplete();
  // The directory whose Path is `path` (a trailing "\" is removed from the caller's text).
  DirectoryEntry* FindDirectory(std::string& path) const;
  // Queues again every marked, backed-up file below the directory.
  void RequeueBackedUp(DirectoryEntry& directory);
  // Gives the directory the path `path` and its subdirectories the paths below it.
  void RepathTree(std::string_view path, DirectoryEntry& directory);

  // Runs over every drive's tree after loading: gives files and versions their directory
  // path, marks the versions beyond Versions (and incomplete ones) for discarding, and
  // rebuilds the volumes' back references. Locators naming a volume the set does not have
  // get no back reference.
  void PostLoadPass();

  // Enters a block record read from a medium into the catalog: finds or makes its drive,
  // directories, file and the version with the header's version number, and hands them
  // back (each result may be null when not wanted). Names are entered whole. False only
  // when the record names no file (an empty path).
  bool CatalogBlock(const volume::BlockHeader& header, std::string_view path,
                    DirectoryEntry** directory, FileEntry** file, FileVersion** version);
  // What the backup run does with a stored block: the locator joins the version's chunks
  // and a back reference joins the current volume.
  void AttachBlock(FileVersion& version, std::unique_ptr<volume::ChunkLocator> locator);
  // Charges the pages of a failed write to the "<BAD>" entry in the first drive's root:
  // its oldest version keeps the locator, unmarked, backed up and excluded, so the pages
  // stay out of use after a reload. `ref` gets that version. False (the locator dropped)
  // when the set has no drive.
  bool ChargeBadBlock(std::unique_ptr<volume::ChunkLocator> locator, volume::BlockRef& ref);
  // Whether `version` is a version of "<BAD>" in the first drive's root: its locators name
  // pages of failed writes, which never held a block.
  bool IsBadPagesVersion(const FileVersion* version) const;

  // The media records of host information (format/host_additions.h) that directories and
  // versions refer to: HostInfo::record is an index + 1 here. Each is a locator (block
  // number 0) with a back reference in its volume that names no version, so that the free
  // list keeps its pages; a null slot is a record whose pages went back.
  const std::vector<std::unique_ptr<volume::ChunkLocator>>& host_records() const {
    return host_records_;
  }
  // Enters a record written to or found on a volume; its back reference joins that volume
  // (when the set has it). Returns its number for HostInfo::record.
  uint32_t AddHostRecord(std::unique_ptr<volume::ChunkLocator> locator);
  // Enters a record of host information found on a medium (a rebuild): its directory is
  // found or made, and the directory and each version it names that the catalog has get
  // its information and its number. False, with *problem saying what, when part of it is
  // damaged or does not fit its entry (what came before is entered).
  bool EnterHostRecord(const volume::AdditionRecord& record,
                       std::unique_ptr<volume::ChunkLocator> locator, std::string* problem);
  // The record of a number; null when there is none (any more).
  volume::ChunkLocator* HostRecord(uint32_t number) const;
  // Takes the record out of the table (its back reference is the caller's business).
  void DropHostRecord(uint32_t number);
  // Takes every record on volume `volume` out of the table, and gives every entry whose
  // record is gone none, so that the next backup writes its information again.
  void DropHostRecordsOf(int16_t volume);
  // The numbers still referred to by a directory, or by a version not marked for discarding;
  // indexed by number (element 0 unused).
  std::vector<bool> LiveHostRecords() const;

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  // Makes the new set the current set before reading it; a failed load leaves the current
  // set as it was.
  static std::unique_ptr<BackupSet> Load(ObjectStream& stream);

 private:
  std::vector<std::unique_ptr<volume::ChunkLocator>> host_records_;
  static std::unique_ptr<BackupSet> LoadFields(ObjectStream& stream);
  // The drive of a letter, made (and named among the sources) when the set has none.
  DriveEntry* DriveFor(char letter);
  // The subdirectory `name` of `dir`, made with these fields when it is not there.
  static DirectoryEntry* SubdirectoryFor(DirectoryEntry& dir, std::string_view name,
                                         const FileInfo& file_info, const BackupInfo& backup_info,
                                         const StatusBlock& status);
  std::unique_ptr<volume::VolumeSet> volumes_;
  std::unique_ptr<SortedList> drives_;
  std::string compress_masks_text_;  // the text compress_masks_ was parsed from
  SpecList compress_masks_;
  bool compress_masks_valid_ = false;
};

namespace codes {
constexpr uint16_t kBackupSet = stream::TypeCode('!', 'l');
constexpr uint16_t kDriveEntry = stream::TypeCode('!', 'k');
constexpr uint16_t kDirectoryEntry = stream::TypeCode('!', 'i');
constexpr uint16_t kSubdirLink = stream::TypeCode('!', 'j');
constexpr uint16_t kFileEntry = stream::TypeCode('!', 'h');
constexpr uint16_t kFileVersion = stream::TypeCode('!', 'q');
}  // namespace codes

// Until this many bytes are copied, the volume estimate assumes volumes of this size (and
// the backup run does not refine its time estimate).
constexpr int32_t kEstimateThreshold = 2097152;

// What the running backup has measured of the blocks it stored (bytes; 64-bit): their plain
// bytes, the bytes of their data as stored (compressed or not), the bytes of the pages their
// records took (header, path, data and the rest of the last page), and how many records;
// `file_plain_bytes` the plain bytes of the file being written that are stored already (the
// file counts as pending until its last block).
struct StoreMeasure {
  int64_t plain_bytes = 0;
  int64_t data_bytes = 0;
  int64_t page_bytes = 0;
  int64_t records = 0;
  int64_t file_plain_bytes = 0;
};

// Statistics offset 80 := the number of disks the set will have when the pending files are
// stored: the bytes its volumes hold now and the bytes still to store, over the room on a
// disk of the destination drive (a capped drive's cap, else its free space). What is still
// to store is the pending bytes at the compression this run has measured (`run`, once it
// has stored a block's worth), else at the set's history (stored over backed-up bytes), else
// uncompressed, with each record's pages beyond its data. Never fewer than the disks the set
// has; exactly those when nothing is pending. A destination of another kind, or a drive
// whose room cannot be told, keeps the rough count: pending and backed-up bytes over the
// bytes a volume has been seen to hold.
void EstimateVolumes(BackupSet& set, const StoreMeasure* run = nullptr);

// Statistics offset 116 := the seconds the whole run will take, from its throughput so far:
// ElapsedSeconds times `total` over `done` (bytes). Left as it is (0: not shown) until the
// run has worked for kSecondsBeforeEstimate seconds and done something.
inline constexpr int32_t kSecondsBeforeEstimate = 3;
void EstimateRunSeconds(SetStatistics& statistics, int64_t total, int64_t done);

// Registers the fourteen catalog and volume codes in one step.
bool RegisterCatalogTypes(stream::TypeRegistry& registry = stream::TypeRegistry::Global());
// Both groups (the nine container codes and the fourteen catalog codes), once per process;
// what every program and test calls before its first load.
void RegisterEngineTypes();

}  // namespace qv::catalog
