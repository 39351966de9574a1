// The volume objects a BackupSet carries in its definition file, with their stored forms:
// the data of the definition's object graph. What is done with them on the media (opening,
// writing, reading, reclaiming, restoring, rebuilding) is the volume engine's, above the
// catalog: volume/volume_ops.h. They keep the volume engine's namespace.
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
#include <vector>

#include "format/block_record.h"
#include "format/host_volume_file.h"
#include "format/volume_format.h"
#include "lists/persistent.h"

namespace qv::catalog {
class FileVersion;
}

namespace qv::volume {

using lists::ListNode;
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
  std::unique_ptr<lists::PersistentObject> NewBlank() const override;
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
  std::unique_ptr<lists::PersistentObject> NewBlank() const override;
  static std::unique_ptr<BlockRef> Load(ObjectStream& stream);
};

class FreeExtent : public ListNode {
 public:
  FreeExtent() = default;
  FreeExtent(int32_t start, int32_t length) : length(length), start_page(start) {}
  int32_t length = 0;
  int32_t start_page = 0;

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<lists::PersistentObject> NewBlank() const override;
  static std::unique_ptr<FreeExtent> Load(ObjectStream& stream);
};

// The free pages of a volume: extents in ascending page order, not overlapping. FreePages
// is the sum of their lengths, LargestExtent the greatest length with `largest` the first
// extent in list order that has it. Touching runs are merged with the one neighbour an
// insertion meets; two neighbours that come to touch stay two extents.
class FreeList : public lists::LinkedList {
 public:
  FreeHeader header;              // as page 0 of the volume file holds it (format/volume_format.h)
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

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<lists::PersistentObject> NewBlank() const override;
  static std::unique_ptr<FreeList> Load(ObjectStream& stream);
};

// A volume of a backup set: its free list (whose header is the volume's stored form), the
// back references to the blocks it holds, and what the engine keeps while it works on it.
// The abstract volume stands for a destination that stores nothing; DiskVolume keeps the
// volume as one file of 512-byte pages on the destination drive; TapeVolume, like the
// abstract one, has no file. Which operations a volume answers is its kind's
// (volume/volume_ops.h).
class Volume : public ListNode {
 public:
  Volume();
  ~Volume() override;

  // Only a disk volume keeps a file of pages.
  virtual bool IsDisk() const { return false; }

  bool needs_prepare = false;    // not stored: prepared afresh when next written
  bool free_list_stale = false;  // not stored: the file's free chain lags behind the list
  int32_t disk_free_pages = 0;   // not stored
  // The open volume file while the engine works on it (the one file open at a time).
  std::unique_ptr<HostVolumeFile> file;

  bool is_open() const { return file != nullptr; }

  FreeList& free_list() { return *free_list_; }
  const FreeList& free_list() const { return *free_list_; }
  // Which block of which version lies on this volume; absent for the abstract volume.
  lists::LinkedList* block_refs() const { return block_refs_.get(); }

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<lists::PersistentObject> NewBlank() const override;
  static std::unique_ptr<Volume> Load(ObjectStream& stream);

 protected:
  void LoadHeader(ObjectStream& stream);
  std::unique_ptr<lists::LinkedList> block_refs_;

 private:
  std::unique_ptr<FreeList> free_list_;
};

class DiskVolume : public Volume {
 public:
  DiskVolume();
  bool IsDisk() const override { return true; }
  std::unique_ptr<lists::PersistentObject> NewBlank() const override;
  static std::unique_ptr<DiskVolume> Load(ObjectStream& stream);
};

class TapeVolume : public Volume {
 public:
  TapeVolume();
  std::unique_ptr<lists::PersistentObject> NewBlank() const override;
  static std::unique_ptr<TapeVolume> Load(ObjectStream& stream);
};

// The volumes of a backup set, disk 1 first.
class VolumeSet : public lists::LinkedList {
 public:
  // Points the set at the owning BackupSet's 16-bit volume number (two little-endian bytes
  // inside its statistics record).
  void set_volume_number_ref(uint8_t* bytes) { volume_number_ref_ = bytes; }
  bool has_volume_number_ref() const { return volume_number_ref_ != nullptr; }
  int16_t VolumeNumber() const;
  void SetVolumeNumber(int16_t number);

  // The volume numbered `number` (1 for the first), or absent when there is none.
  Volume* VolumeAt(int32_t number) const;

  Volume* current = nullptr;  // not stored: the volume being written or read

  // Percent of a volume in use, as the volume bar shows it.
  static int32_t PercentInUse(const Volume& volume);

  std::unique_ptr<lists::PersistentObject> NewBlank() const override;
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
