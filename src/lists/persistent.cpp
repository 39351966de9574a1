/*
 * Implements the stored engine objects and list library declared alongside: default node behaviour
 * for PersistentObject, a NewBlank and Load pair for each class, the list operations shared by the
 * singly and doubly linked families, the sorted forms and ChainRecord. Each list operation works
 * on the NodeSequence by position, then rewrites next_ (and prev_) of the touched items so the
 * links keep naming the sequence neighbours. Loading reads object references until an absent one
 * and builds the list with one Assign; storing writes the same references and then an absent one.
 * Each Load must therefore read fields in the order its Store writes them.
 */
#include "lists/persistent.h"

#include <utility>

namespace qv::lists {

// --- PersistentObject ---------------------------------------------------------------------

void PersistentObject::SetExpanded(PersistentObject*, bool) {}
// The base object has no children and no folders, so every query about a node answers empty, zero
// or false.
int32_t PersistentObject::ChildCount(PersistentObject*) { return 0; }
PersistentObject* PersistentObject::ChildAt(PersistentObject*, int32_t) { return nullptr; }
bool PersistentObject::NodeExpanded(PersistentObject*) { return false; }
bool PersistentObject::HasChildren(PersistentObject*) { return false; }
PersistentObject* PersistentObject::FolderAt(int32_t) { return nullptr; }
int32_t PersistentObject::FolderCount() { return 0; }
// The base stored form is empty, which is why Load below reads nothing.
void PersistentObject::Store(ObjectStream&) const {}
// Each class overrides NewBlank to make a fresh object of its own type.
std::unique_ptr<PersistentObject> PersistentObject::NewBlank() const {
  return std::make_unique<PersistentObject>();
}
std::unique_ptr<PersistentObject> PersistentObject::Load(ObjectStream&) {
  return std::make_unique<PersistentObject>();
}

std::unique_ptr<PersistentObject> ListNode::NewBlank() const {
  return std::make_unique<ListNode>();
}
std::unique_ptr<ListNode> ListNode::Load(ObjectStream&) { return std::make_unique<ListNode>(); }

std::unique_ptr<PersistentObject> DListNode::NewBlank() const {
  return std::make_unique<DListNode>();
}
std::unique_ptr<DListNode> DListNode::Load(ObjectStream&) { return std::make_unique<DListNode>(); }

// --- the list operations of both families ---------------------------------------------

template <class Node, class Doubly>
void ListCore<Node, Doubly>::InsertAt(size_t index, std::unique_ptr<Node> item) {
  // An index past the end is clamped, so size 3 and index 7 become 3, an append.
  if (index > seq_.size()) index = seq_.size();
  Node* raw = item.get();
  seq_.Insert(index, std::move(item));
  Node* before = nullptr;
  Node* after = nullptr;
  // The sequence reports the items on each side of the new one at its final position; those are
  // then linked to it in both directions.
  seq_.Adjacent(raw, index, before, after);
  raw->next_ = after;
  if (before) before->next_ = raw;
  if constexpr (Doubly::value) {
    raw->prev_ = before;
    if (after) after->prev_ = raw;
  }
}

template <class Node, class Doubly>
std::unique_ptr<Node> ListCore<Node, Doubly>::EraseAt(size_t index) {
  Node* before = nullptr;
  Node* after = nullptr;
  // The neighbours are looked up before the erase because the item's position is gone afterwards.
  if (Node* doomed = seq_.At(index)) seq_.Adjacent(doomed, index, before, after);
  std::unique_ptr<Node> item = seq_.Erase(index);
  // An index with no item leaves the list untouched and gives back nothing.
  if (!item) return item;
  // The removed item keeps its own links; its neighbours are joined.
  if (before) before->next_ = after;
  if constexpr (Doubly::value) {
    if (after) after->prev_ = before;
  }
  return item;
}

template <class Node, class Doubly>
void ListCore<Node, Doubly>::Assign(std::vector<std::unique_ptr<Node>> items) {
  // The links are set before the sequence takes the items. For a, b, c this gives a.next=b,
  // b.next=c and c.next=null; doubly, a.prev=null and c.prev=b.
  for (size_t i = 0; i < items.size(); ++i) {
    items[i]->next_ = i + 1 < items.size() ? items[i + 1].get() : nullptr;
    if constexpr (Doubly::value) items[i]->prev_ = i > 0 ? items[i - 1].get() : nullptr;
  }
  seq_.Assign(std::move(items));
}

template <class Node, class Doubly>
void ListCore<Node, Doubly>::Append(std::unique_ptr<Node> item) {
  // A null item is ignored.
  if (!item) return;
  InsertAt(seq_.size(), std::move(item));
}

template <class Node, class Doubly>
Node* ListCore<Node, Doubly>::At(int32_t index) const {
  int32_t count = Count();
  if (count == 0) return nullptr;
  // Out-of-range indexes are pulled in: with 4 items, -2 gives item 0 and 9 gives the last item.
  if (index <= 0) return seq_.At(0);
  if (index >= count) return Last();
  return seq_.At(static_cast<size_t>(index));
}

template <class Node, class Doubly>
void ListCore<Node, Doubly>::ClearFields() {
  // This and FreeAll do the same thing here: the sequence is cleared along with the items it owns.
  seq_.Clear();
}

template <class Node, class Doubly>
void ListCore<Node, Doubly>::FreeAll() {
  seq_.Clear();
}

template <class Node, class Doubly>
int32_t ListCore<Node, Doubly>::PositionOf(const Node* item) const {
  auto pos = seq_.PositionOf(item);
  // An absent position from the sequence becomes -1.
  return pos ? static_cast<int32_t>(*pos) : -1;
}

template <class Node, class Doubly>
int32_t ListCore<Node, Doubly>::IndexOf(const Node* item) const {
  if (Count() == 0) return -1;
  int32_t pos = PositionOf(item);
  // An item not in the list gives Count()-1. With 5 items a stranger gives 4.
  return pos >= 0 ? pos : Count() - 1;
}

template <class Node, class Doubly>
void ListCore<Node, Doubly>::Prepend(std::unique_ptr<Node> item) {
  if (item) PrependPlain(std::move(item));
}

template <class Node, class Doubly>
void ListCore<Node, Doubly>::InsertAfter(std::unique_ptr<Node> item, const Node* target) {
  if (!item) return;
  // On an empty list the target is not looked at; the item becomes the only entry.
  if (empty()) return PrependPlain(std::move(item));
  if (target == nullptr) return Append(std::move(item));
  int32_t pos = PositionOf(target);
  // A target that is not in the list, or the last item, both lead to an append.
  if (pos < 0 || target == Last()) return Append(std::move(item));
  InsertAt(static_cast<size_t>(pos) + 1, std::move(item));
}

template <class Node, class Doubly>
void ListCore<Node, Doubly>::InsertBefore(std::unique_ptr<Node> item, const Node* target) {
  if (!item) return;
  // A null target appends, while a target not in the list (pos -1) or the first item (pos 0)
  // prepends.
  if (target == nullptr) return Append(std::move(item));
  int32_t pos = empty() ? -1 : PositionOf(target);
  if (pos <= 0) return PrependPlain(std::move(item));
  InsertAt(static_cast<size_t>(pos), std::move(item));
}

template <class Node, class Doubly>
Node* ListCore<Node, Doubly>::Prev(const Node* item) const {
  if constexpr (Doubly::value) {
    return item ? item->Prev() : nullptr;
  } else {
    // Without prev_ links, the previous item is found by position, at the cost of a lookup.
    if (empty() || item == First()) return nullptr;
    int32_t pos = PositionOf(item);
    return pos > 0 ? seq_.At(static_cast<size_t>(pos) - 1) : nullptr;
  }
}

template <class Node, class Doubly>
std::unique_ptr<Node> ListCore<Node, Doubly>::Remove(const Node* item) {
  // The empty check skips the lookup; an unknown item returns null and leaves the list as it was.
  int32_t pos = empty() ? -1 : PositionOf(item);
  if (pos < 0) return nullptr;
  return EraseAt(static_cast<size_t>(pos));
}

template <class Node, class Doubly>
void ListCore<Node, Doubly>::LoadItems(ObjectStream& stream) {
  std::vector<std::unique_ptr<Node>> items;
  for (;;) {
    // Reading stops at the first absent reference, the terminator StoreItems writes.
    std::unique_ptr<Node> item = stream.GetAs<Node>();
    if (!item) break;
    items.push_back(std::move(item));
  }
  // Loading starts from an empty list (whatever was held before is dropped).
  if (stream.ok()) Assign(std::move(items));
}

template <class Node, class Doubly>
void ListCore<Node, Doubly>::StoreItems(ObjectStream& stream) const {
  // Writing stops early once the stream fails, but the absent terminator is always written.
  for (const Node* p = First(); p != nullptr && stream.ok(); p = p->Next()) stream.Put(p);
  stream.Put(nullptr);
}

// Explicit instantiations of the two families, matching the extern declarations in the header.
template class ListCore<ListNode, SinglyLinked>;
template class ListCore<DListNode, DoublyLinked>;

std::unique_ptr<PersistentObject> LinkedList::NewBlank() const {
  return std::make_unique<LinkedList>();
}
// Reads the items of a stored LinkedList into a new empty list.
std::unique_ptr<LinkedList> LinkedList::Load(ObjectStream& stream) {
  auto list = std::make_unique<LinkedList>();
  list->LoadItems(stream);
  return list;
}

std::unique_ptr<PersistentObject> DLinkedList::NewBlank() const {
  return std::make_unique<DLinkedList>();
}
std::unique_ptr<DLinkedList> DLinkedList::Load(ObjectStream& stream) {
  auto list = std::make_unique<DLinkedList>();
  list->LoadItems(stream);
  return list;
}

std::unique_ptr<PersistentObject> GenericList::NewBlank() const {
  return std::make_unique<GenericList>();
}
std::unique_ptr<GenericList> GenericList::Load(ObjectStream& stream) {
  auto list = std::make_unique<GenericList>();
  list->LoadItems(stream);
  return list;
}

// --- the sorted forms --------------------------------------------------------------------

template <class List>
bool SortedCore<List>::Search(Key key, int32_t& index, Node*& item) const {
  bool found = false;
  int32_t pos = 0;
  Node* current = this->First();
  int result = -1;
  while (pos < this->Count() && result < 0 && current != nullptr) {
    result = Compare(KeyOf(current), key);
    if (result < 0) {
      ++pos;
      current = current->Next();
    } else if (result == 0) {
      found = true;
    }
  }
  index = pos;
  // Past the end there is no item, so the caller gets null rather than a stale pointer.
  item = pos < this->Count() ? current : nullptr;
  return found;
}

template <class List>
std::unique_ptr<typename List::Item> SortedCore<List>::Insert(std::unique_ptr<Node> item) {
  if (!item) return nullptr;
  int32_t index = 0;
  Node* at = nullptr;
  bool found = Search(KeyOf(item.get()), index, at);
  // A refused item is handed back to the caller; a null result means the list took it.
  if (found && !duplicates_) return item;
  // The insertion point is before the first item whose key is not below, so an equal item goes
  // ahead of its equal.
  this->InsertAt(static_cast<size_t>(index), std::move(item));
  return nullptr;
}

template <class List>
void SortedCore<List>::Store(ObjectStream& stream) const {
  this->StoreItems(stream);
  // Duplicates follows the items, which is the order LoadSorted reads.
  stream.WriteBool(duplicates_);
}

template <class List>
void SortedCore<List>::LoadSorted(ObjectStream& stream) {
  this->LoadItems(stream);
  // Read after the items, matching Store.
  duplicates_ = stream.ReadBool();
}

template class SortedCore<LinkedList>;
template class SortedCore<DLinkedList>;

std::unique_ptr<PersistentObject> SortedList::NewBlank() const {
  return std::make_unique<SortedList>();
}
std::unique_ptr<SortedList> SortedList::Load(ObjectStream& stream) {
  auto list = std::make_unique<SortedList>();
  // Reads both the items and the Duplicates flag.
  list->LoadSorted(stream);
  return list;
}

std::unique_ptr<PersistentObject> SortedDList::NewBlank() const {
  return std::make_unique<SortedDList>();
}
std::unique_ptr<SortedDList> SortedDList::Load(ObjectStream& stream) {
  auto list = std::make_unique<SortedDList>();
  list->LoadSorted(stream);
  return list;
}

// --- ChainRecord ---------------------------------------------------------------------------

ChainRecord::~ChainRecord() {
  while (!chain_.empty()) chain_.pop_back();
}

// A null member is ignored. The new member's prev_ is set to the current tail and its next_
// cleared before the vector takes ownership.
void ChainRecord::AppendToChain(std::unique_ptr<DListNode> member) {
  if (!member) return;
  DListNode* last = chain_.empty() ? nullptr : chain_.back().get();
  member->prev_ = last;
  member->next_ = nullptr;
  if (last) last->next_ = member.get();
  chain_.push_back(std::move(member));
}

void ChainRecord::Store(ObjectStream& stream) const {
  // Field order here must match Load: value1, value2, word, members, absent terminator.
  stream.WriteLongint(value1);
  stream.WriteLongint(value2);
  stream.WriteWord(word);
  for (const auto& member : chain_) stream.Put(member.get());
  stream.Put(nullptr);
}

std::unique_ptr<PersistentObject> ChainRecord::NewBlank() const {
  return std::make_unique<ChainRecord>();
}

std::unique_ptr<ChainRecord> ChainRecord::Load(ObjectStream& stream) {
  auto record = std::make_unique<ChainRecord>();
  record->value1 = stream.ReadLongint();
  record->value2 = stream.ReadLongint();
  record->word = stream.ReadWord();
  // Members are read until an absent reference, each linked onto the end of the chain.
  for (;;) {
    std::unique_ptr<DListNode> member = stream.GetAs<DListNode>();
    if (!member) break;
    record->AppendToChain(std::move(member));
  }
  return record;
}

bool RegisterContainerTypes(stream::TypeRegistry& registry) {
  // The &= keeps going after a failed registration, so every code is tried; any failure makes the
  // result false.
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

}  // namespace qv::lists
