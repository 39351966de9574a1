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
#include <memory>

#include "catalog/persistent.h"

namespace qv::catalog {
class FileVersion;
}

namespace qv::volume {

using catalog::ListNode;
using stream::ObjectStream;

constexpr int32_t kPageSize = 512;
constexpr int32_t kBlockSize = 32768;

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

struct FreeHeader {
  static constexpr uint16_t kSignature = stream::TypeCode('!', 'd');
  static constexpr size_t kBytes = 18;
  uint16_t signature = kSignature;
  int32_t data_pages = 0;
  int32_t free_pages = 0;
  int32_t largest_extent = 0;
  int32_t first_free_page = 0;

  void Read(ObjectStream& stream);
  void Write(ObjectStream& stream) const;
};

class FreeList : public catalog::LinkedList {
 public:
  FreeHeader header;
  FreeExtent* largest = nullptr;  // not stored

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<catalog::PersistentObject> NewBlank() const override;
  static std::unique_ptr<FreeList> Load(ObjectStream& stream);
};

class Volume : public ListNode {
 public:
  Volume();
  ~Volume() override;

  bool needs_prepare = false;
  bool free_list_stale = false;
  int32_t disk_free_pages = 0;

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

 private:
  std::unique_ptr<FreeList> free_list_;
};

class DiskVolume : public Volume {
 public:
  DiskVolume();
  std::unique_ptr<catalog::PersistentObject> NewBlank() const override;
  static std::unique_ptr<DiskVolume> Load(ObjectStream& stream);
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
