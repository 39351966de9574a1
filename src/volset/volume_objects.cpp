/*
 * Stream forms and bookkeeping for volume-set objects: chunk locators, block references, free
 * extents, the free list, volumes and the volume set. Each Store writes its fields in a fixed
 * order, and the matching Load reads them back in that same order; NewBlank gives an empty object
 * of the same type. FreeList keeps its header's FreePages, LargestExtent and FirstFreePage, and
 * its `largest` pointer, in step with its extents as they are inserted, appended or removed. A
 * Volume owns a FreeList and stores only that list's header. RegisterVolumeTypes registers all
 * eight types.
 */
#include "volset/volume_objects.h"

#include <cmath>

#include "host/little_endian.h"

namespace qv::volume {

using lists::PersistentObject;

// The order is block number (longint), volume number (integer), start page (longint), page count
// (byte). Load reads the same order, and changing either side alone would misread every later
// field.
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

// A BlockRef carries no stored fields, so Store writes nothing and Load reads nothing.
void BlockRef::Store(ObjectStream&) const {}
std::unique_ptr<PersistentObject> BlockRef::NewBlank() const {
  return std::make_unique<BlockRef>();
}
std::unique_ptr<BlockRef> BlockRef::Load(ObjectStream&) { return std::make_unique<BlockRef>(); }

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

namespace {

// The 18-byte FreeHeader in a definition file: the same fields as on page 0.
void ReadHeader(ObjectStream& stream, FreeHeader& h) {
  h.Signature = stream.ReadWord();
  h.DataPages = stream.ReadLongint();
  h.FreePages = stream.ReadLongint();
  h.LargestExtent = stream.ReadLongint();
  h.FirstFreePage = stream.ReadLongint();
}

void WriteHeader(ObjectStream& stream, const FreeHeader& h) {
  stream.WriteWord(h.Signature);
  stream.WriteLongint(h.DataPages);
  stream.WriteLongint(h.FreePages);
  stream.WriteLongint(h.LargestExtent);
  stream.WriteLongint(h.FirstFreePage);
}

// The extents are adjacent when either one ends exactly where the other starts. Overlapping
// extents do not count. The sum is widened to 64 bits so that start plus length cannot wrap.
// Example: 10+5 touches 15+3.
bool Touches(const FreeExtent& a, const FreeExtent& b) {
  return static_cast<int64_t>(a.start_page) + a.length == b.start_page ||
         static_cast<int64_t>(b.start_page) + b.length == a.start_page;
}

}  // namespace

// Keeps the extents ordered by start page. The new extent is either merged into the first extent
// it touches or placed before the first one that starts at or after it.
void FreeList::Insert(std::unique_ptr<FreeExtent> extent) {
  if (!extent) return;
  if (extent->start_page < header.FirstFreePage) header.FirstFreePage = extent->start_page;
  FreeExtent* c = nullptr;
  for (ListNode* p = First(); p != nullptr; p = p->Next()) {
    auto* e = static_cast<FreeExtent*>(p);
    // Example: with a list of 10+5 and 30+4, inserting 15+3 stops at the first extent, which
    // touches it. Inserting 20+2 touches neither and stops at 30+4, since 30 >= 20.
    if (Touches(*e, *extent) || e->start_page >= extent->start_page) {
      c = e;
      break;
    }
  }
  // No extent was found, so the new one goes at the end. FreeList::Append counts its pages and
  // updates the largest extent itself, which is why FreePages is not added here.
  if (c == nullptr) {
    Append(std::move(extent));
  } else if (Touches(*c, *extent)) {
    header.FreePages += extent->length;
    // An extent that ends at c's start moves c's start back. One that begins at c's end leaves the
    // start alone, and only the length grows (10+5 with 15+3 gives 10+8).
    if (extent->start_page < c->start_page) c->start_page = extent->start_page;
    c->length += extent->length;
    if (c->length > header.LargestExtent) {
      header.LargestExtent = c->length;
      largest = c;
    }
  } else {
    FreeExtent* raw = extent.get();
    header.FreePages += extent->length;
    LinkedList::InsertBefore(std::move(extent), c);
    if (raw->length > header.LargestExtent) {
      header.LargestExtent = raw->length;
      largest = raw;
    }
  }
  // The first extent is the lowest start page because of the ordering kept above. An empty list
  // gives 0.
  header.FirstFreePage = First() ? FirstExtent()->start_page : 0;
}

// An item that is not a FreeExtent is dropped: the unique_ptr destroys it on return, and the
// header stays unchanged.
void FreeList::Append(std::unique_ptr<ListNode> item) {
  auto* extent = dynamic_cast<FreeExtent*>(item.get());
  if (extent == nullptr) return;
  header.FreePages += extent->length;
  LinkedList::Append(std::move(item));
  if (extent->length > header.LargestExtent) {
    header.LargestExtent = extent->length;
    largest = extent;
  }
  // The list cannot be empty after the append, so FirstExtent() is valid here.
  header.FirstFreePage = FirstExtent()->start_page;
}

std::unique_ptr<ListNode> FreeList::Remove(const ListNode* item) {
  std::unique_ptr<ListNode> out = LinkedList::Remove(item);
  // When the base list gives nothing back, the header is left as it was.
  if (!out) return out;
  header.FreePages -= static_cast<FreeExtent*>(out.get())->length;
  // The removed extent may have been the largest, so the maximum and its pointer are rebuilt by
  // scanning all remaining extents.
  header.LargestExtent = 0;
  largest = nullptr;
  for (ListNode* p = First(); p != nullptr; p = p->Next()) {
    auto* e = static_cast<FreeExtent*>(p);
    if (e->length > header.LargestExtent) {
      header.LargestExtent = e->length;
      largest = e;
    }
  }
  // Otherwise FirstFreePage keeps its value and is not recomputed from the new first extent.
  if (empty()) header.FirstFreePage = 0;
  return out;
}

void FreeList::ClearFields() {
  LinkedList::ClearFields();
  // The header goes back to the FreeHeader defaults, and `largest` is cleared so it cannot point
  // into extents the base call released.
  header = FreeHeader{};
  largest = nullptr;
}

// The items come first, then the 18-byte header. Load reads them in that order.
void FreeList::Store(ObjectStream& stream) const {
  StoreItems(stream);
  WriteHeader(stream, header);
}
std::unique_ptr<PersistentObject> FreeList::NewBlank() const {
  return std::make_unique<FreeList>();
}
std::unique_ptr<FreeList> FreeList::Load(ObjectStream& stream) {
  auto list = std::make_unique<FreeList>();
  list->LoadItems(stream);
  for (const ListNode* p = list->First(); p != nullptr; p = p->Next()) {
    // A list holding anything but FreeExtent items is rejected with kFormatError and nullptr, and
    // its header is never read.
    if (dynamic_cast<const FreeExtent*>(p) == nullptr) {
      stream.SetError(stream::StreamStatus::kFormatError);
      return nullptr;
    }
  }
  ReadHeader(stream, list->header);
  return list;
}

Volume::Volume() : free_list_(std::make_unique<FreeList>()) {}
Volume::~Volume() = default;

// Only the free list's header is stored, not its extents.
void Volume::Store(ObjectStream& stream) const { WriteHeader(stream, free_list_->header); }
void Volume::LoadHeader(ObjectStream& stream) { ReadHeader(stream, free_list_->header); }
std::unique_ptr<PersistentObject> Volume::NewBlank() const { return std::make_unique<Volume>(); }
std::unique_ptr<Volume> Volume::Load(ObjectStream& stream) {
  auto volume = std::make_unique<Volume>();
  volume->LoadHeader(stream);
  return volume;
}

// DiskVolume and TapeVolume start with an empty block-reference list; their Load reads only the
// header.
DiskVolume::DiskVolume() { block_refs_ = std::make_unique<lists::LinkedList>(); }
std::unique_ptr<PersistentObject> DiskVolume::NewBlank() const {
  return std::make_unique<DiskVolume>();
}
std::unique_ptr<DiskVolume> DiskVolume::Load(ObjectStream& stream) {
  auto volume = std::make_unique<DiskVolume>();
  volume->LoadHeader(stream);
  return volume;
}

TapeVolume::TapeVolume() { block_refs_ = std::make_unique<lists::LinkedList>(); }
std::unique_ptr<PersistentObject> TapeVolume::NewBlank() const {
  return std::make_unique<TapeVolume>();
}
std::unique_ptr<TapeVolume> TapeVolume::Load(ObjectStream& stream) {
  auto volume = std::make_unique<TapeVolume>();
  volume->LoadHeader(stream);
  return volume;
}

int16_t VolumeSet::VolumeNumber() const {
  // The number lives as a little-endian 16-bit value at volume_number_ref_. With no reference it
  // reads as 0, and SetVolumeNumber does nothing.
  if (volume_number_ref_ == nullptr) return 0;
  return LoadI16(volume_number_ref_);
}

void VolumeSet::SetVolumeNumber(int16_t number) {
  if (volume_number_ref_ == nullptr) return;
  StoreU16(volume_number_ref_, static_cast<uint16_t>(number));
}

// Numbers are 1-based: 1 gives At(0), and 0 or anything above Count() gives nullptr.
Volume* VolumeSet::VolumeAt(int32_t number) const {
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

// Used pages as a rounded percentage of data pages plus the disk's free pages. Example: data 800,
// free 200, disk 400 gives 600*100/1200 = 50. The result is 0 when there are no pages or when free
// pages are not fewer than data pages.
int32_t VolumeSet::PercentInUse(const Volume& volume) {
  const int64_t data = volume.free_list().header.DataPages;
  const int64_t free = volume.free_list().header.FreePages;
  const int64_t disk = volume.disk_free_pages;
  if (data + disk <= 0 || data <= free) return 0;
  return static_cast<int32_t>(
      std::lround(static_cast<double>(data - free) * 100.0 / static_cast<double>(data + disk)));
}

bool RegisterVolumeTypes(stream::TypeRegistry& registry) {
  // &= does not short-circuit, so every type is still registered after an earlier failure. The
  // result is false if any single registration failed.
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
