/*
 * Reads and writes the stored forms of the volume objects through an ObjectStream. Each class's
 * Store writes its fields in a fixed order, and its static Load reads them back in that same order
 * into a fresh object. NewBlank hands out an empty instance of the class. FreeList and VolumeSet
 * read their items through the list form and refuse any item of the wrong class. The volume
 * classes keep only their free list's header, and RegisterVolumeTypes binds each class to its type
 * code.
 */
#include "volume/stored_objects.h"

namespace qv::volume {

using catalog::PersistentObject;

// The write order must match Load field for field, since the stream holds no field tags and one
// swap misreads every field after it.
void ChunkLocator::Store(ObjectStream& stream) const {
  stream.WriteLongint(block_number);
  stream.WriteInteger(volume_number);
  stream.WriteLongint(start_page);
  stream.WriteByte(page_count);
}
std::unique_ptr<PersistentObject> ChunkLocator::NewBlank() const {
  return std::make_unique<ChunkLocator>();
}
std::unique_ptr<ChunkLocator> ChunkLocator::Load(ObjectStream& stream) {
  auto locator = std::make_unique<ChunkLocator>();
  locator->block_number = stream.ReadLongint();
  locator->volume_number = stream.ReadInteger();
  locator->start_page = stream.ReadLongint();
  locator->page_count = stream.ReadByte();
  return locator;
}

// Nothing is written, so a loaded BlockRef has both its version and its locator null.
void BlockRef::Store(ObjectStream&) const {}
std::unique_ptr<PersistentObject> BlockRef::NewBlank() const {
  return std::make_unique<BlockRef>();
}
std::unique_ptr<BlockRef> BlockRef::Load(ObjectStream&) { return std::make_unique<BlockRef>(); }

// Length comes before start page, the reverse of the constructor's argument order (start, length).
void FreeExtent::Store(ObjectStream& stream) const {
  stream.WriteLongint(length);
  stream.WriteLongint(start_page);
}
std::unique_ptr<PersistentObject> FreeExtent::NewBlank() const {
  return std::make_unique<FreeExtent>();
}
std::unique_ptr<FreeExtent> FreeExtent::Load(ObjectStream& stream) {
  auto extent = std::make_unique<FreeExtent>();
  extent->length = stream.ReadLongint();
  extent->start_page = stream.ReadLongint();
  return extent;
}

// Read and Write must keep the same order, which is one word plus four longints, 2 + 16 = 18 bytes
// (kBytes).
void FreeListHeader::Read(ObjectStream& stream) {
  signature = stream.ReadWord();
  data_pages = stream.ReadLongint();
  free_pages = stream.ReadLongint();
  largest_extent = stream.ReadLongint();
  first_free_page = stream.ReadLongint();
}

void FreeListHeader::Write(ObjectStream& stream) const {
  stream.WriteWord(signature);
  stream.WriteLongint(data_pages);
  stream.WriteLongint(free_pages);
  stream.WriteLongint(largest_extent);
  stream.WriteLongint(first_free_page);
}

// Items are written before the header, the same order in which Load reads them.
void FreeList::Store(ObjectStream& stream) const {
  StoreItems(stream);
  header.Write(stream);
}
std::unique_ptr<PersistentObject> FreeList::NewBlank() const {
  return std::make_unique<FreeList>();
}
std::unique_ptr<FreeList> FreeList::Load(ObjectStream& stream) {
  auto list = std::make_unique<FreeList>();
  list->LoadItems(stream);
  // A single item that is not a FreeExtent drops the whole list: the stream is flagged
  // kFormatError, null is returned and the header is left unread.
  for (const ListNode* p = list->First(); p != nullptr; p = p->Next()) {
    if (dynamic_cast<const FreeExtent*>(p) == nullptr) {
      stream.SetError(stream::StreamStatus::kFormatError);
      return nullptr;
    }
  }
  list->header.Read(stream);
  return list;
}

Volume::Volume() : free_list_(std::make_unique<FreeList>()) {}
Volume::~Volume() = default;

// Only the free list's header is written; the extents, block references and open file are not
// stored.
void Volume::Store(ObjectStream& stream) const { free_list_->header.Write(stream); }
std::unique_ptr<PersistentObject> Volume::NewBlank() const { return std::make_unique<Volume>(); }
std::unique_ptr<Volume> Volume::Load(ObjectStream& stream) {
  auto volume = std::make_unique<Volume>();
  // The header goes into the free list that the constructor made, and that list's extents stay
  // empty.
  volume->LoadHeader(stream);
  return volume;
}

// The base Volume leaves block_refs_ null; a disk volume gets an empty list to hold its back
// references.
DiskVolume::DiskVolume() { block_refs_ = std::make_unique<catalog::LinkedList>(); }
std::unique_ptr<PersistentObject> DiskVolume::NewBlank() const {
  return std::make_unique<DiskVolume>();
}
std::unique_ptr<DiskVolume> DiskVolume::Load(ObjectStream& stream) {
  auto volume = std::make_unique<DiskVolume>();
  volume->LoadHeader(stream);
  return volume;
}

TapeVolume::TapeVolume() { block_refs_ = std::make_unique<catalog::LinkedList>(); }
std::unique_ptr<PersistentObject> TapeVolume::NewBlank() const {
  return std::make_unique<TapeVolume>();
}
std::unique_ptr<TapeVolume> TapeVolume::Load(ObjectStream& stream) {
  auto volume = std::make_unique<TapeVolume>();
  volume->LoadHeader(stream);
  return volume;
}

// The two bytes are little-endian, so 0x02 then 0x01 gives 0x0102 = 258. Without a reference the
// number reads as 0.
int16_t VolumeSet::VolumeNumber() const {
  if (volume_number_ref_ == nullptr) return 0;
  return static_cast<int16_t>(volume_number_ref_[0] | (volume_number_ref_[1] << 8));
}

void VolumeSet::SetVolumeNumber(int16_t number) {
  if (volume_number_ref_ == nullptr) return;
  // The value is cast to unsigned so the shift fills with zeros: -1 becomes 0xFFFF and is stored
  // as FF FF.
  auto v = static_cast<uint16_t>(number);
  volume_number_ref_[0] = static_cast<uint8_t>(v);
  volume_number_ref_[1] = static_cast<uint8_t>(v >> 8);
}

Volume* VolumeSet::VolumeAt(int32_t number) const {
  // Numbering is 1-based, so 1 maps to At(0), and 0 or anything above Count gives null.
  if (number < 1 || number > Count()) return nullptr;
  return static_cast<Volume*>(At(number - 1));
}

std::unique_ptr<PersistentObject> VolumeSet::NewBlank() const {
  return std::make_unique<VolumeSet>();
}
std::unique_ptr<VolumeSet> VolumeSet::Load(ObjectStream& stream) {
  auto set = std::make_unique<VolumeSet>();
  set->LoadItems(stream);
  for (const ListNode* p = set->First(); p != nullptr; p = p->Next()) {
    if (dynamic_cast<const Volume*>(p) == nullptr) {
      stream.SetError(stream::StreamStatus::kFormatError);
      return nullptr;
    }
  }
  return set;
}

bool RegisterVolumeTypes(stream::TypeRegistry& registry) {
  // The &= goes on after a failed registration, so every code is still tried and the result is
  // false if any one failed.
  bool ok = true;
  ok &= registry.Register<FreeExtent>(codes::kFreeExtent, "FreeExtent");
  ok &= registry.Register<FreeList>(codes::kFreeList, "FreeList");
  ok &= registry.Register<BlockRef>(codes::kBlockRef, "BlockRef");
  ok &= registry.Register<Volume>(codes::kVolume, "Volume");
  ok &= registry.Register<ChunkLocator>(codes::kChunkLocator, "ChunkLocator");
  ok &= registry.Register<DiskVolume>(codes::kDiskVolume, "DiskVolume");
  ok &= registry.Register<TapeVolume>(codes::kTapeVolume, "TapeVolume");
  ok &= registry.Register<VolumeSet>(codes::kVolumeSet, "VolumeSet");
  return ok;
}

}  // namespace qv::volume
