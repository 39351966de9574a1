// The volume objects a BackupSet carries in its definition file, with their stored forms.
// Only what the definition file needs is here; the volume engine's operations build on it.
//
// Stored forms (after the type code):
//   "!g" ChunkLocator  block number (longint), volume number (integer), start page (longint),
//                      page count (byte): 11 bytes.
//   "!a" FreeExtent    length (longint), start page (longint).
//   "!b" FreeList      the list form (extents as references, then 00 00), then its 18-byte
//                      FreeHeader. Never written by the program; read if met.
//   "!c" BlockRef      nothing.
//   "!f" Volume, "!o" DiskVolume, "!p" TapeVolume
//                      the 18-byte FreeHeader: signature "!d" (word), DataPages, FreePages,
//                      LargestExtent, FirstFreePage (longints).
//   "!r" VolumeSet     the list form: each volume as a reference, then 00 00.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/report.h"
#include "catalog/persistent.h"
#include "volume/block_record.h"
#include "volume/host_volume_file.h"
#include "volume/volume_format.h"

namespace qv::catalog {
class FileVersion;
}

namespace qv::volume {

using catalog::ListNode;
using stream::ObjectStream;

class ChunkLocator : public ListNode {
 public:
  ChunkLocator() = default;
  ChunkLocator(int32_t block, int16_t volume, int32_t start, uint8_t pages)
      : block_number(block), volume_number(volume), start_page(start), page_count(pages) {}

  int32_t block_number = 0;
  int16_t volume_number = 0;
  int32_t start_page = 0;
  uint8_t page_count = 0;

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<catalog::PersistentObject> NewBlank() const override;
  static std::unique_ptr<ChunkLocator> Load(ObjectStream& stream);
};

// A volume's back reference to one stored block: the version (absent for the pages of a
// failed write) and one of its locators. Neither is owned.
class BlockRef : public ListNode {
 public:
  BlockRef() = default;
  BlockRef(catalog::FileVersion* v, ChunkLocator* l) : version(v), locator(l) {}
  catalog::FileVersion* version = nullptr;
  ChunkLocator* locator = nullptr;

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<catalog::PersistentObject> NewBlank() const override;
  static std::unique_ptr<BlockRef> Load(ObjectStream& stream);
};

class FreeExtent : public ListNode {
 public:
  FreeExtent() = default;
  FreeExtent(int32_t start, int32_t length) : length(length), start_page(start) {}
  int32_t length = 0;
  int32_t start_page = 0;

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<catalog::PersistentObject> NewBlank() const override;
  static std::unique_ptr<FreeExtent> Load(ObjectStream& stream);
};

// The FreeHeader as the definition file and the free list hold it (volume_format.h has the
// same 18 bytes as the volume file's page 0 codec).
struct FreeListHeader {
  static constexpr uint16_t kSignature = stream::TypeCode('!', 'd');
  static constexpr size_t kBytes = 18;
  uint16_t signature = kSignature;
  int32_t data_pages = 0;
  int32_t free_pages = 0;
  int32_t largest_extent = 0;
  int32_t first_free_page = 0;

  void Read(ObjectStream& stream);
  void Write(ObjectStream& stream) const;
  FreeHeader ToFormat() const {
    return {signature, data_pages, free_pages, largest_extent, first_free_page};
  }
};

// The free pages of a volume: extents in ascending page order, not overlapping. FreePages
// is the sum of their lengths, LargestExtent the greatest length with `largest` the first
// extent in list order that has it. Touching runs are merged with the one neighbour an
// insertion meets; two neighbours that come to touch stay two extents.
class FreeList : public catalog::LinkedList {
 public:
  FreeListHeader header;
  FreeExtent* largest = nullptr;  // not stored

  // Sorted insertion, merging with the first extent it touches.
  void Insert(std::unique_ptr<FreeExtent> extent);
  // Adds at the end. Only extents of FreeExtent class are accepted.
  void Append(std::unique_ptr<ListNode> item) override;
  // Takes the extent out and recomputes the largest.
  std::unique_ptr<ListNode> Remove(const ListNode* item) override;
  // Every extent goes; the header is zeroed (signature kept).
  void ClearFields() override;
  void FreeAll() override { ClearFields(); }
  FreeExtent* FirstExtent() const { return static_cast<FreeExtent*>(First()); }

  // Reads the header and the extent chain of an open volume file; FreePages and
  // LargestExtent are recomputed from the extents. A failure is reported ("FRL000 " to
  // "FRL003 ") and ends the load with the extents read so far; a damaged chain (one that
  // loops, runs backwards or leaves the file) is cut where it goes wrong and reported.
  void LoadFromFile(VolumeFileIo& file);
  // Writes the header (FirstFreePage set to the first extent) and the extent heads.
  // Reported as "FST002 " (header) or "FST004 " (an extent). False on failure.
  bool SaveToFile(VolumeFileIo& file);

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<catalog::PersistentObject> NewBlank() const override;
  static std::unique_ptr<FreeList> Load(ObjectStream& stream);
};

// A volume of a backup set. The abstract volume answers every operation with a fixed
// result and stores nothing (a destination it cannot write); DiskVolume keeps the volume
// as one file of 512-byte pages on the destination drive. The operations work on the
// current set (qv::CurrentSet()): its destination drive, base name, volume number,
// statistics and transfer area (VolumeSet::transfer).
class Volume : public ListNode {
 public:
  Volume();
  ~Volume() override;

  bool needs_prepare = false;
  bool free_list_stale = false;
  int32_t disk_free_pages = 0;

  // Takes a run of `pages` pages out of the free list; its first page. The caller has made
  // sure through HasFreeSpace that the run exists.
  virtual int32_t BestFit(int16_t pages);
  // Saves the free list when stale, closes the file (reported as "VCL000 ").
  virtual void Close();
  virtual bool HasFreeSpace(int16_t pages);
  virtual bool HasObsolete();
  virtual void Mount(bool blank);
  virtual bool Open();
  virtual bool Prepare();
  // Reads the record `locator` names into the transfer area. False when nothing was read.
  virtual bool ReadPage(const ChunkLocator& locator);
  virtual void RestoreMarked();
  virtual bool RestoreMe();
  virtual void SaveFreeList();
  virtual void ScratchObsolete();
  // Stores the transfer area's record. On success `locator` holds its new locator; on
  // failure it is empty (the pages are charged to "<BAD>").
  virtual bool WritePage(std::unique_ptr<ChunkLocator>& locator);
  virtual void CreateMaster();

  bool is_open() const { return file_ != nullptr; }
  HostVolumeFile* file() const { return file_.get(); }

  FreeList& free_list() { return *free_list_; }
  const FreeList& free_list() const { return *free_list_; }
  // Which block of which version lies on this volume; absent for the abstract volume.
  catalog::LinkedList* block_refs() const { return block_refs_.get(); }

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<catalog::PersistentObject> NewBlank() const override;
  static std::unique_ptr<Volume> Load(ObjectStream& stream);

 protected:
  void LoadHeader(ObjectStream& stream) { free_list_->header.Read(stream); }
  std::unique_ptr<catalog::LinkedList> block_refs_;
  std::unique_ptr<HostVolumeFile> file_;

 private:
  std::unique_ptr<FreeList> free_list_;
};

class DiskVolume : public Volume {
 public:
  DiskVolume();
  std::unique_ptr<catalog::PersistentObject> NewBlank() const override;
  static std::unique_ptr<DiskVolume> Load(ObjectStream& stream);

  int32_t BestFit(int16_t pages) override;
  bool HasFreeSpace(int16_t pages) override;
  bool HasObsolete() override;
  void Mount(bool blank) override;
  bool Open() override;
  bool Prepare() override;
  bool ReadPage(const ChunkLocator& locator) override;
  void RestoreMarked() override;
  bool RestoreMe() override;
  void SaveFreeList() override;
  void ScratchObsolete() override;
  bool WritePage(std::unique_ptr<ChunkLocator>& locator) override;
  void CreateMaster() override;

 private:
  // Opens the existing volume file, asking for the disk again until it opens or the user
  // cancels. `no_memory` / `cannot_open` are the codes reported.
  bool OpenFile(ErrorCode cannot_open);
  // Writes one restored block (RestoreOne); `ref` names the version and the locator.
  void RestoreOne(BlockRef& ref);
  // Closes the restore's target; a failed close is reported with `code` (none: not reported).
  void CloseTarget(const ErrorCode* code);
};

class TapeVolume : public Volume {
 public:
  TapeVolume();
  std::unique_ptr<catalog::PersistentObject> NewBlank() const override;
  static std::unique_ptr<TapeVolume> Load(ObjectStream& stream);
};

// The volumes of a backup set, disk 1 first.
class VolumeSet : public catalog::LinkedList {
 public:
  // Points the set at the owning BackupSet's 16-bit volume number (two little-endian bytes
  // inside its statistics record).
  void set_volume_number_ref(uint8_t* bytes) { volume_number_ref_ = bytes; }
  bool has_volume_number_ref() const { return volume_number_ref_ != nullptr; }
  int16_t VolumeNumber() const;
  void SetVolumeNumber(int16_t number);

  // The volume numbered `number` (1 for the first), or absent when there is none.
  Volume* VolumeAt(int32_t number) const;

  Volume* current = nullptr;      // not stored
  uint16_t pages_since_save = 0;  // not stored

  // The transfer area: the record being written (filled by the backup run before
  // StoreBlock) or read (ReadPage, for restore and rebuild). Not stored.
  BlockRecord transfer;
  // The pages of the record being written or read, kept from block to block: a run
  // allocates nothing per block but its catalog objects. Not stored.
  std::vector<uint8_t> transfer_pages;
  // The restore's open target file and its name (empty: none), kept from one block to the
  // next of the same file.
  std::string restore_target;
  std::unique_ptr<File> restore_file;

  // Writes the transfer area's record on a volume with room, asking for disks as needed.
  // `locator` is its new locator; empty when cancelled (AbortFlag).
  void StoreBlock(std::unique_ptr<ChunkLocator>& locator);
  // Leaves the current volume and makes the next one usable for writing.
  void NextVolume();
  // Restores every block of the versions marked for restore, volume by volume.
  void RestoreAll();
  // Reads disk after disk (until the prompt is cancelled) and rebuilds the catalog and the
  // volumes from their pages. `redraw` (may be empty) runs after each volume.
  void RebuildAll(const std::function<void()>& redraw);
  // What the backup run does with a stored block: the locator joins the version's chunks
  // and a back reference joins the current volume.
  void AttachBlock(catalog::FileVersion& version, std::unique_ptr<ChunkLocator> locator);
  // Percent of a volume in use, as the volume bar shows it.
  static int32_t PercentInUse(const Volume& volume);

  std::unique_ptr<catalog::PersistentObject> NewBlank() const override;
  static std::unique_ptr<VolumeSet> Load(ObjectStream& stream);

 private:
  uint8_t* volume_number_ref_ = nullptr;
};

namespace codes {
constexpr uint16_t kFreeExtent = stream::TypeCode('!', 'a');
constexpr uint16_t kFreeList = stream::TypeCode('!', 'b');
constexpr uint16_t kBlockRef = stream::TypeCode('!', 'c');
constexpr uint16_t kVolume = stream::TypeCode('!', 'f');
constexpr uint16_t kChunkLocator = stream::TypeCode('!', 'g');
constexpr uint16_t kDiskVolume = stream::TypeCode('!', 'o');
constexpr uint16_t kTapeVolume = stream::TypeCode('!', 'p');
constexpr uint16_t kVolumeSet = stream::TypeCode('!', 'r');
}  // namespace codes

// Registers the eight volume codes above.
bool RegisterVolumeTypes(stream::TypeRegistry& registry);

}  // namespace qv::volume
