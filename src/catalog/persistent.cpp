/*
 * Implements the stored root object, the two node kinds and two list families: singly linked
 * (LinkedList, SortedList, GenericList) and doubly linked (DLinkedList, SortedDList). Both
 * families keep their items in a ListCore, which holds them in a NodeSequence and rewires the
 * next/prev links on every insert, erase and bulk assign; positions are looked up through the
 * sequence instead of by walking links. Storing writes each item as a reference, then an absent
 * reference; loading reads up to that end mark and replaces the contents only if the stream is
 * still ok. ChainRecord and the type registration close the file.
 */
#include "catalog/persistent.h"

#include <utility>

namespace qv::catalog {

// --- PersistentObject ---------------------------------------------------------------------

void PersistentObject::SetExpanded(PersistentObject*, bool) {}
// A plain object has no children and no folders and is never expanded; node classes override
// these.
int32_t PersistentObject::ChildCount(PersistentObject*) { return 0; }
PersistentObject* PersistentObject::ChildAt(PersistentObject*, int32_t) { return nullptr; }
bool PersistentObject::NodeExpanded(PersistentObject*) { return false; }
bool PersistentObject::HasChildren(PersistentObject*) { return false; }
PersistentObject* PersistentObject::FolderAt(int32_t) { return nullptr; }
int32_t PersistentObject::FolderCount() { return 0; }
// Nothing is written, and Load reads nothing, returning a blank object.
void PersistentObject::Store(ObjectStream&) const {}
std::unique_ptr<PersistentObject> PersistentObject::NewBlank() const {
  return std::make_unique<PersistentObject>();
}
std::unique_ptr<PersistentObject> PersistentObject::Load(ObjectStream&) {
  return std::make_unique<PersistentObject>();
}

// NewBlank gives a fresh object of the same dynamic type.
std::unique_ptr<PersistentObject> ListNode::NewBlank() const {
  return std::make_unique<ListNode>();
}
std::unique_ptr<ListNode> ListNode::Load(ObjectStream&) { return std::make_unique<ListNode>(); }

std::unique_ptr<PersistentObject> DListNode::NewBlank() const {
  return std::make_unique<DListNode>();
}
std::unique_ptr<DListNode> DListNode::Load(ObjectStream&) { return std::make_unique<DListNode>(); }

// --- the list operations, shared by both list families ------------------------------------

namespace {

// IndexOf keeps its linked-list answer: -1 only for an empty list, and the last position for an
// item not in it. For example, three items and a foreign item give 2.
template <class List, class Node>
int32_t ListIndexOf(const List& list, const Node* item) {
  if (list.Count() == 0) return -1;
  int32_t pos = list.PositionOf(item);
  return pos >= 0 ? pos : list.Count() - 1;
}

}  // namespace

// --- LinkedList ----------------------------------------------------------------------------

LinkedList::~LinkedList() { core_.Clear(); }

// A null item is ignored; inserting at the sequence's size makes it the last item.
void LinkedList::Append(std::unique_ptr<ListNode> item) {
  if (!item) return;
  core_.InsertAt(core_.seq().size(), std::move(item));
}

// Out-of-range indexes are clamped. With three items, -5 gives First, 7 gives Last and 1 gives the
// second item.
ListNode* LinkedList::At(int32_t index) const {
  int32_t count = Count();
  if (count == 0) return nullptr;
  if (index <= 0) return core_.First();
  if (index >= count) return core_.Last();
  return core_.seq().At(static_cast<size_t>(index));
}

// Both empty the list the same way, through core_.Clear.
void LinkedList::ClearFields() { core_.Clear(); }
void LinkedList::FreeAll() { core_.Clear(); }

// An exact lookup through the sequence: -1 when the item is not held.
int32_t LinkedList::PositionOf(const ListNode* item) const {
  auto pos = core_.seq().PositionOf(item);
  return pos ? static_cast<int32_t>(*pos) : -1;
}

int32_t LinkedList::IndexOf(const ListNode* item) const {
  return ListIndexOf<LinkedList, ListNode>(*this, item);
}

void LinkedList::Prepend(std::unique_ptr<ListNode> item) {
  if (item) PrependPlain(std::move(item));
}

// The checks run in order. An empty list takes the item at the front whatever the target; a null,
// absent or last target appends. Otherwise the item goes right after the target: with A, B, C and
// target B (position 1), it lands at 2.
void LinkedList::InsertAfter(std::unique_ptr<ListNode> item, const ListNode* target) {
  if (!item) return;
  if (empty()) return PrependPlain(std::move(item));
  if (target == nullptr) return Append(std::move(item));
  int32_t pos = PositionOf(target);
  if (pos < 0 || target == Last()) return Append(std::move(item));
  core_.InsertAt(static_cast<size_t>(pos) + 1, std::move(item));
}

// A null target appends, but a target that is absent or first, or an empty list, puts the item at
// the front. With A, B, C and target C (position 2), it is inserted at 2, just before C.
void LinkedList::InsertBefore(std::unique_ptr<ListNode> item, const ListNode* target) {
  if (!item) return;
  if (target == nullptr) return Append(std::move(item));
  int32_t pos = empty() ? -1 : PositionOf(target);
  if (pos <= 0) return PrependPlain(std::move(item));
  core_.InsertAt(static_cast<size_t>(pos), std::move(item));
}

// With only forward links, the previous item is found by position; the first item or one not held
// gives null.
ListNode* LinkedList::Prev(const ListNode* item) const {
  if (empty() || item == First()) return nullptr;
  int32_t pos = PositionOf(item);
  return pos > 0 ? core_.seq().At(static_cast<size_t>(pos) - 1) : nullptr;
}

// Ownership returns to the caller; an item not held gives null. The removed item keeps its own
// Next pointer.
std::unique_ptr<ListNode> LinkedList::Remove(const ListNode* item) {
  int32_t pos = empty() ? -1 : PositionOf(item);
  if (pos < 0) return nullptr;
  return core_.EraseAt(static_cast<size_t>(pos));
}

// Items are gathered first and handed to the core in one AssignAll, which links them in order.
void LinkedList::LoadItems(ObjectStream& stream) {
  std::vector<std::unique_ptr<ListNode>> items;
  for (;;) {
    std::unique_ptr<ListNode> item = stream.GetAs<ListNode>();
    if (!item) break;
    items.push_back(std::move(item));
  }
  // Loading starts from an empty list (whatever was held before is dropped).
  if (stream.ok()) core_.AssignAll(std::move(items));
}

// Writing stops once the stream fails, but the closing absent reference is always written.
void LinkedList::StoreItems(ObjectStream& stream) const {
  for (const ListNode* p = First(); p != nullptr && stream.ok(); p = p->Next()) stream.Put(p);
  stream.Put(nullptr);
}

void LinkedList::Store(ObjectStream& stream) const { StoreItems(stream); }
std::unique_ptr<PersistentObject> LinkedList::NewBlank() const {
  return std::make_unique<LinkedList>();
}
std::unique_ptr<LinkedList> LinkedList::Load(ObjectStream& stream) {
  auto list = std::make_unique<LinkedList>();
  list->LoadItems(stream);
  return list;
}

// --- SortedList ----------------------------------------------------------------------------

int SortedList::Compare(Key key1, Key key2) const {
  // Keys of a plain sorted list are object identities: they carry no order, so an item goes
  // after every other and equal means the same object.
  return key1 == key2 ? 0 : -1;
}

// A linear walk that stops at the first item whose comparison is not negative. With identity keys,
// every other item compares as -1, so it stops at the key's own item or runs off the end. For
// items X, Y, Z, key Y gives index 1, item Y and true; a new key W gives index 3, null and false.
bool SortedList::Search(Key key, int32_t& index, ListNode*& item) const {
  bool found = false;
  int32_t pos = 0;
  ListNode* current = First();
  int result = -1;
  while (pos < Count() && result < 0 && current != nullptr) {
    result = Compare(KeyOf(current), key);
    if (result < 0) {
      ++pos;
      current = current->Next();
    } else if (result == 0) {
      found = true;
    }
  }
  index = pos;
  item = pos < Count() ? current : nullptr;
  return found;
}

// Returns null once the item is inserted, or the item itself when an equal key exists and
// duplicates are off. With identity keys, a new item always lands at the end.
std::unique_ptr<ListNode> SortedList::Insert(std::unique_ptr<ListNode> item) {
  if (!item) return nullptr;
  int32_t index = 0;
  ListNode* at = nullptr;
  bool found = Search(KeyOf(item.get()), index, at);
  if (found && !duplicates_) return item;
  core().InsertAt(static_cast<size_t>(index), std::move(item));
  return nullptr;
}

// Any item that Insert hands back is destroyed here.
void SortedList::Prepend(std::unique_ptr<ListNode> item) { Insert(std::move(item)); }

// Unlike LinkedList::IndexOf, an item not held gives -1.
int32_t SortedList::IndexOf(const ListNode* item) const { return PositionOf(item); }

// The duplicates byte follows the list's end mark; Load reads it back in the same order.
void SortedList::Store(ObjectStream& stream) const {
  StoreItems(stream);
  stream.WriteBool(duplicates_);
}
std::unique_ptr<PersistentObject> SortedList::NewBlank() const {
  return std::make_unique<SortedList>();
}
std::unique_ptr<SortedList> SortedList::Load(ObjectStream& stream) {
  auto list = std::make_unique<SortedList>();
  list->LoadItems(stream);
  list->duplicates_ = stream.ReadBool();
  return list;
}

// Same stored form as LinkedList, under its own type code.
std::unique_ptr<PersistentObject> GenericList::NewBlank() const {
  return std::make_unique<GenericList>();
}
std::unique_ptr<GenericList> GenericList::Load(ObjectStream& stream) {
  auto list = std::make_unique<GenericList>();
  list->LoadItems(stream);
  return list;
}

// --- DLinkedList ---------------------------------------------------------------------------

DLinkedList::~DLinkedList() { core_.Clear(); }

// The doubly linked family repeats the singly linked operations over a DListNode core. Prev
// differs: it reads the node's own link.
void DLinkedList::Append(std::unique_ptr<DListNode> item) {
  if (!item) return;
  core_.InsertAt(core_.seq().size(), std::move(item));
}

DListNode* DLinkedList::At(int32_t index) const {
  int32_t count = Count();
  if (count == 0) return nullptr;
  if (index <= 0) return core_.First();
  if (index >= count) return core_.Last();
  return core_.seq().At(static_cast<size_t>(index));
}

void DLinkedList::ClearFields() { core_.Clear(); }
void DLinkedList::FreeAll() { core_.Clear(); }

int32_t DLinkedList::PositionOf(const DListNode* item) const {
  auto pos = core_.seq().PositionOf(item);
  return pos ? static_cast<int32_t>(*pos) : -1;
}

int32_t DLinkedList::IndexOf(const DListNode* item) const {
  return ListIndexOf<DLinkedList, DListNode>(*this, item);
}

void DLinkedList::Prepend(std::unique_ptr<DListNode> item) {
  if (item) PrependPlain(std::move(item));
}

void DLinkedList::InsertAfter(std::unique_ptr<DListNode> item, const DListNode* target) {
  if (!item) return;
  if (Count() == 0) return PrependPlain(std::move(item));
  if (target == nullptr) return Append(std::move(item));
  int32_t pos = PositionOf(target);
  if (pos < 0 || target == Last()) return Append(std::move(item));
  core_.InsertAt(static_cast<size_t>(pos) + 1, std::move(item));
}

void DLinkedList::InsertBefore(std::unique_ptr<DListNode> item, const DListNode* target) {
  if (!item) return;
  if (target == nullptr) return Append(std::move(item));
  int32_t pos = Count() == 0 ? -1 : PositionOf(target);
  if (pos <= 0) return PrependPlain(std::move(item));
  core_.InsertAt(static_cast<size_t>(pos), std::move(item));
}

std::unique_ptr<DListNode> DLinkedList::Remove(const DListNode* item) {
  int32_t pos = Count() == 0 ? -1 : PositionOf(item);
  if (pos < 0) return nullptr;
  return core_.EraseAt(static_cast<size_t>(pos));
}

// Same rule as LinkedList::LoadItems: contents are replaced only while the stream is ok.
void DLinkedList::LoadItems(ObjectStream& stream) {
  std::vector<std::unique_ptr<DListNode>> items;
  for (;;) {
    std::unique_ptr<DListNode> item = stream.GetAs<DListNode>();
    if (!item) break;
    items.push_back(std::move(item));
  }
  if (stream.ok()) core_.AssignAll(std::move(items));
}

void DLinkedList::StoreItems(ObjectStream& stream) const {
  for (const DListNode* p = First(); p != nullptr && stream.ok(); p = p->Next()) stream.Put(p);
  stream.Put(nullptr);
}

void DLinkedList::Store(ObjectStream& stream) const { StoreItems(stream); }
std::unique_ptr<PersistentObject> DLinkedList::NewBlank() const {
  return std::make_unique<DLinkedList>();
}
std::unique_ptr<DLinkedList> DLinkedList::Load(ObjectStream& stream) {
  auto list = std::make_unique<DLinkedList>();
  list->LoadItems(stream);
  return list;
}

// --- SortedDList ---------------------------------------------------------------------------

int SortedDList::Compare(Key key1, Key key2) const { return key1 == key2 ? 0 : -1; }

bool SortedDList::Search(Key key, int32_t& index, DListNode*& item) const {
  bool found = false;
  int32_t pos = 0;
  DListNode* current = First();
  int result = -1;
  while (pos < Count() && result < 0 && current != nullptr) {
    result = Compare(KeyOf(current), key);
    if (result < 0) {
      ++pos;
      current = current->Next();
    } else if (result == 0) {
      found = true;
    }
  }
  index = pos;
  item = pos < Count() ? current : nullptr;
  return found;
}

// Unlike SortedList::Insert, the item goes in through the virtual Append and InsertBefore, so a
// subclass's overrides of those take part. A null search result means past the end, hence Append.
std::unique_ptr<DListNode> SortedDList::Insert(std::unique_ptr<DListNode> item) {
  if (!item) return nullptr;
  int32_t index = 0;
  DListNode* at = nullptr;
  bool found = Search(KeyOf(item.get()), index, at);
  if (found && !duplicates_) return item;
  if (at == nullptr) {
    Append(std::move(item));
  } else {
    InsertBefore(std::move(item), at);
  }
  return nullptr;
}

void SortedDList::Prepend(std::unique_ptr<DListNode> item) { Insert(std::move(item)); }

int32_t SortedDList::IndexOf(const DListNode* item) const { return PositionOf(item); }

void SortedDList::Store(ObjectStream& stream) const {
  StoreItems(stream);
  stream.WriteBool(duplicates_);
}
std::unique_ptr<PersistentObject> SortedDList::NewBlank() const {
  return std::make_unique<SortedDList>();
}
std::unique_ptr<SortedDList> SortedDList::Load(ObjectStream& stream) {
  auto list = std::make_unique<SortedDList>();
  list->LoadItems(stream);
  list->duplicates_ = stream.ReadBool();
  return list;
}

// --- ChainRecord ---------------------------------------------------------------------------

ChainRecord::~ChainRecord() {
  while (!chain_.empty()) chain_.pop_back();
}

// The chain is a plain vector, not a ListCore, so the new member's prev/next and the old tail's
// next are set here by hand. A null member is ignored.
void ChainRecord::AppendToChain(std::unique_ptr<DListNode> member) {
  if (!member) return;
  DListNode* last = chain_.empty() ? nullptr : chain_.back().get();
  member->prev_ = last;
  member->next_ = nullptr;
  if (last) last->next_ = member.get();
  chain_.push_back(std::move(member));
}

// Field order is value1, value2, word, members, then an absent reference; Load reads them in that
// order.
void ChainRecord::Store(ObjectStream& stream) const {
  stream.WriteLongint(value1);
  stream.WriteLongint(value2);
  stream.WriteWord(word);
  for (const auto& member : chain_) stream.Put(member.get());
  stream.Put(nullptr);
}

std::unique_ptr<PersistentObject> ChainRecord::NewBlank() const {
  return std::make_unique<ChainRecord>();
}

// Members are appended in the order read, each linked to the one before by AppendToChain.
std::unique_ptr<ChainRecord> ChainRecord::Load(ObjectStream& stream) {
  auto record = std::make_unique<ChainRecord>();
  record->value1 = stream.ReadLongint();
  record->value2 = stream.ReadLongint();
  record->word = stream.ReadWord();
  for (;;) {
    std::unique_ptr<DListNode> member = stream.GetAs<DListNode>();
    if (!member) break;
    record->AppendToChain(std::move(member));
  }
  return record;
}

// `&=` does not short-circuit, so every type is registered even after one fails; the result is
// false if any registration failed.
bool RegisterContainerTypes(stream::TypeRegistry& registry) {
  bool ok = true;
  ok &= registry.Register<PersistentObject>(codes::kPersistentObject, "PersistentObject");
  ok &= registry.Register<ListNode>(codes::kListNode, "ListNode");
  ok &= registry.Register<DListNode>(codes::kDListNode, "DListNode");
  ok &= registry.Register<LinkedList>(codes::kLinkedList, "LinkedList");
  ok &= registry.Register<SortedList>(codes::kSortedList, "SortedList");
  ok &= registry.Register<DLinkedList>(codes::kDLinkedList, "DLinkedList");
  ok &= registry.Register<SortedDList>(codes::kSortedDList, "SortedDList");
  ok &= registry.Register<ChainRecord>(codes::kChainRecord, "ChainRecord");
  ok &= registry.Register<GenericList>(codes::kGenericList, "GenericList");
  return ok;
}

}  // namespace qv::catalog
