// The root of every stored engine object and the small list library the catalog and the
// volume engine derive from. The list operations keep the meaning a singly (or doubly)
// linked list gives them, down to their answers for odd arguments (an index past the end,
// a target that is not in the list); the items are held in a NodeSequence so that every
// operation stays logarithmic however long the list grows.
//
// Stored forms:
//   PersistentObject "@t", ListNode "@1", DListNode "@2": nothing.
//   LinkedList "@s", DLinkedList "@d", GenericList "@Q": each item as an object reference,
//     then an absent reference (00 00).
//   SortedList "@S", SortedDList "@D": the list form, then Duplicates (1 byte).
//   ChainRecord "@q": longint, longint, word, then the chain's members as references, then
//     an absent reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lists/node_pool.h"
#include "lists/node_sequence.h"
#include "framework/stream/object_stream.h"

namespace qv::lists {

using stream::ObjectStream;

class PersistentObject : public stream::Streamable {
 public:
  PersistentObject() = default;
  PersistentObject(const PersistentObject&) = delete;
  PersistentObject& operator=(const PersistentObject&) = delete;
  ~PersistentObject() override = default;

  // The node operations the tree and list views drive the catalog through. `node` is the
  // object the view asks about; classes hand a call about another node on to that node.
  virtual void SetExpanded(PersistentObject* node, bool expand);
  virtual bool IsExpanded() const { return false; }
  virtual int32_t ChildCount(PersistentObject* node);
  virtual PersistentObject* ChildAt(PersistentObject* node, int32_t index);
  virtual bool NodeExpanded(PersistentObject* node);
  virtual bool HasChildren(PersistentObject* node);
  virtual PersistentObject* FolderAt(int32_t index);
  virtual int32_t FolderCount();
  virtual std::string GetName() const { return "Base"; }
  virtual std::string GetExtension() const { return "Ext "; }
  virtual int32_t GetSize() const { return 0; }
  virtual int32_t GetTime() const { return 0; }
  void Store(ObjectStream& stream) const override;
  virtual std::unique_ptr<PersistentObject> NewBlank() const;
  virtual void Spare() {}

  static std::unique_ptr<PersistentObject> Load(ObjectStream& stream);
};

class ListNode : public PersistentObject {
 public:
  // Catalog nodes come from the node pool (node_pool.h): a million of them must fit.
  static void* operator new(std::size_t size) { return AllocateNode(size); }
  static void operator delete(void* node, std::size_t size) { FreeNode(node, size); }

  ListNode* Next() const { return next_; }
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<ListNode> Load(ObjectStream& stream);
  // True for the entries that stand for a subdirectory (counted for FolderAt).
  virtual bool IsFolderEntry() const { return false; }

 private:
  template <class>
  friend class NodeSequence;
  template <class, class>
  friend class ListCore;
  ListNode* next_ = nullptr;
  void* sequence_slot_ = nullptr;
};

class DListNode : public PersistentObject {
 public:
  DListNode* Next() const { return next_; }
  DListNode* Prev() const { return prev_; }
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<DListNode> Load(ObjectStream& stream);
  virtual bool IsFolderEntry() const { return false; }

 private:
  template <class>
  friend class NodeSequence;
  template <class, class>
  friend class ListCore;
  friend class ChainRecord;
  DListNode* next_ = nullptr;
  DListNode* prev_ = nullptr;
  void* sequence_slot_ = nullptr;
};

using SinglyLinked = std::false_type;
using DoublyLinked = std::true_type;
using Key = const PersistentObject*;

// The list operations of both list families (singly linked ListNode items, doubly linked
// DListNode items, `Doubly` telling which), with their answers for odd arguments. The items
// live in a NodeSequence; each item's Next (and Prev) always names its neighbours there.
template <class Node, class Doubly>
class ListCore : public PersistentObject {
 public:
  using Item = Node;
  ListCore() = default;
  ~ListCore() override { seq_.Clear(); }

  virtual void Append(std::unique_ptr<Node> item);
  // Index 0 or less gives First, past the end Last, an empty list absent.
  virtual Node* At(int32_t index) const;
  // Empties the list. The items go with it (nothing else owns them).
  virtual void ClearFields();
  virtual void FreeAll();
  virtual Node* First() const { return seq_.At(0); }
  // Position of the item; an item not in the list gives the last position (-1 when empty).
  virtual int32_t IndexOf(const Node* item) const;
  virtual void Prepend(std::unique_ptr<Node> item);
  virtual void InsertAfter(std::unique_ptr<Node> item, const Node* target);
  virtual void InsertBefore(std::unique_ptr<Node> item, const Node* target);
  virtual Node* Next(const Node* item) const { return item ? item->Next() : nullptr; }
  // Singly linked: the item before it in the list, absent for the first item or one not in
  // the list. Doubly linked: the item's own Prev, wherever it is.
  virtual Node* Prev(const Node* item) const;
  // Gives the item back to the caller; nothing (absent) for an item not in the list.
  virtual std::unique_ptr<Node> Remove(const Node* item);

  Node* Last() const { return seq_.empty() ? nullptr : seq_.At(seq_.size() - 1); }
  int32_t Count() const { return static_cast<int32_t>(seq_.size()); }
  bool empty() const { return seq_.empty(); }
  // Position of the item, or -1: the exact lookup every caller in this program wants.
  int32_t PositionOf(const Node* item) const;
  // Takes every item out in order (for sorting); Assign puts a whole sequence back.
  std::vector<std::unique_ptr<Node>> TakeAll() { return seq_.TakeAll(); }
  void Assign(std::vector<std::unique_ptr<Node>> items);

  void Store(ObjectStream& stream) const override { StoreItems(stream); }

 protected:
  // Reads items up to the absent reference; they replace what the list held. Items that are
  // not list nodes of this family are a format error.
  void LoadItems(ObjectStream& stream);
  void StoreItems(ObjectStream& stream) const;
  void PrependPlain(std::unique_ptr<Node> item) { InsertAt(0, std::move(item)); }
  // Puts the item at `index` (at most Count) and joins it to its neighbours.
  void InsertAt(size_t index, std::unique_ptr<Node> item);
  NodeSequence<Node>& seq() { return seq_; }
  const NodeSequence<Node>& seq() const { return seq_; }

 private:
  std::unique_ptr<Node> EraseAt(size_t index);
  NodeSequence<Node> seq_;
};

class LinkedList : public ListCore<ListNode, SinglyLinked> {
 public:
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<LinkedList> Load(ObjectStream& stream);
};

class DLinkedList : public ListCore<DListNode, DoublyLinked> {
 public:
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<DLinkedList> Load(ObjectStream& stream);
};

// A list kept in the order of its keys, over either family.
template <class List>
class SortedCore : public List {
 public:
  using Node = typename List::Item;
  SortedCore() = default;
  explicit SortedCore(bool duplicates) : duplicates_(duplicates) {}

  // Ordered insertion: before the first item whose key is not below the item's. With an
  // equal key present and Duplicates false the item is refused and handed back.
  virtual std::unique_ptr<Node> Insert(std::unique_ptr<Node> item);
  // Prepend on a sorted list is the ordered insertion (a refused item is disposed).
  void Prepend(std::unique_ptr<Node> item) override { Insert(std::move(item)); }
  int32_t IndexOf(const Node* item) const override { return this->PositionOf(item); }
  // Keys of a plain sorted list are object identities: they carry no order, so an item goes
  // after every other and equal means the same object.
  virtual int Compare(Key key1, Key key2) const { return key1 == key2 ? 0 : -1; }
  virtual Key KeyOf(const Node* item) const { return item; }
  // Finds the first item whose key is not below `key`; index is its position (Count when
  // none), item the item there (absent past the end). True when that key is equal.
  virtual bool Search(Key key, int32_t& index, Node*& item) const;

  bool duplicates() const { return duplicates_; }
  void set_duplicates(bool duplicates) { duplicates_ = duplicates; }

  // The list's form, then Duplicates (1 byte).
  void Store(ObjectStream& stream) const override;

 protected:
  void LoadSorted(ObjectStream& stream);

 private:
  bool duplicates_ = false;
};

class SortedList : public SortedCore<LinkedList> {
 public:
  using SortedCore::SortedCore;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<SortedList> Load(ObjectStream& stream);
};

class SortedDList : public SortedCore<DLinkedList> {
 public:
  using SortedCore::SortedCore;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<SortedDList> Load(ObjectStream& stream);
};

class GenericList : public LinkedList {
 public:
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<GenericList> Load(ObjectStream& stream);
};

extern template class ListCore<ListNode, SinglyLinked>;
extern template class ListCore<DListNode, DoublyLinked>;
extern template class SortedCore<LinkedList>;
extern template class SortedCore<DLinkedList>;

// A list node carrying two longints, a word and a chain of doubly linked nodes that it owns.
class ChainRecord : public ListNode {
 public:
  ChainRecord() = default;
  ~ChainRecord() override;

  int32_t value1 = 0;
  int32_t value2 = 0;
  uint16_t word = 0;

  DListNode* ChainHead() const { return chain_.empty() ? nullptr : chain_.front().get(); }
  size_t ChainLength() const { return chain_.size(); }
  void AppendToChain(std::unique_ptr<DListNode> member);

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<ChainRecord> Load(ObjectStream& stream);

 private:
  std::vector<std::unique_ptr<DListNode>> chain_;
};

// Registers the nine container codes ("@t" ... "@Q"). False when any was registered before.
bool RegisterContainerTypes(stream::TypeRegistry& registry = stream::TypeRegistry::Global());

namespace codes {
constexpr uint16_t kPersistentObject = stream::TypeCode('@', 't');
constexpr uint16_t kListNode = stream::TypeCode('@', '1');
constexpr uint16_t kDListNode = stream::TypeCode('@', '2');
constexpr uint16_t kLinkedList = stream::TypeCode('@', 's');
constexpr uint16_t kSortedList = stream::TypeCode('@', 'S');
constexpr uint16_t kDLinkedList = stream::TypeCode('@', 'd');
constexpr uint16_t kSortedDList = stream::TypeCode('@', 'D');
constexpr uint16_t kChainRecord = stream::TypeCode('@', 'q');
constexpr uint16_t kGenericList = stream::TypeCode('@', 'Q');
}  // namespace codes

}  // namespace qv::lists
