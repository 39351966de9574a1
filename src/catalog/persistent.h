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

#include "catalog/node_pool.h"
#include "catalog/node_sequence.h"
#include "framework/stream/object_stream.h"

namespace qv::catalog {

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

// The mechanics shared by the singly and doubly linked lists: the owned sequence and the
// neighbour links of its nodes. `Doubly` keeps Prev as well as Next.
template <class Node, class Doubly>
class ListCore {
 public:
  NodeSequence<Node>& seq() { return seq_; }
  const NodeSequence<Node>& seq() const { return seq_; }
  int32_t Count() const { return static_cast<int32_t>(seq_.size()); }
  Node* First() const { return seq_.At(0); }
  Node* Last() const { return seq_.empty() ? nullptr : seq_.At(seq_.size() - 1); }

  void InsertAt(size_t index, std::unique_ptr<Node> item) {
    if (index > seq_.size()) index = seq_.size();
    Node* raw = item.get();
    seq_.Insert(index, std::move(item));
    Relink(raw, index);
  }
  std::unique_ptr<Node> EraseAt(size_t index) {
    Node* before = nullptr;
    Node* after = nullptr;
    if (Node* doomed = seq_.At(index)) seq_.Adjacent(doomed, index, before, after);
    std::unique_ptr<Node> item = seq_.Erase(index);
    if (!item) return item;
    // The removed item keeps its own Next; its neighbours are joined.
    if (before) before->next_ = after;
    if constexpr (Doubly::value) {
      if (after) after->prev_ = before;
    }
    return item;
  }
  void AssignAll(std::vector<std::unique_ptr<Node>> items) {
    for (size_t i = 0; i < items.size(); ++i) {
      items[i]->next_ = i + 1 < items.size() ? items[i + 1].get() : nullptr;
      if constexpr (Doubly::value) items[i]->prev_ = i > 0 ? items[i - 1].get() : nullptr;
    }
    seq_.Assign(std::move(items));
  }
  std::vector<std::unique_ptr<Node>> TakeAll() { return seq_.TakeAll(); }
  void Clear() { seq_.Clear(); }

 private:
  void Relink(Node* item, size_t index) {
    Node* before = nullptr;
    Node* after = nullptr;
    seq_.Adjacent(item, index, before, after);
    item->next_ = after;
    if (before) before->next_ = item;
    if constexpr (Doubly::value) {
      item->prev_ = before;
      if (after) after->prev_ = item;
    }
  }
  NodeSequence<Node> seq_;
};

using SinglyLinked = std::false_type;
using DoublyLinked = std::true_type;

class LinkedList : public PersistentObject {
 public:
  using Item = ListNode;
  LinkedList() = default;
  ~LinkedList() override;

  virtual void Append(std::unique_ptr<ListNode> item);
  // Index 0 or less gives First, past the end Last, an empty list absent.
  virtual ListNode* At(int32_t index) const;
  // Empties the list. The items go with it (nothing else owns them).
  virtual void ClearFields();
  virtual void FreeAll();
  virtual ListNode* First() const { return core_.First(); }
  // Position of the item; an item not in the list gives the last position (-1 when empty).
  virtual int32_t IndexOf(const ListNode* item) const;
  virtual void Prepend(std::unique_ptr<ListNode> item);
  virtual void InsertAfter(std::unique_ptr<ListNode> item, const ListNode* target);
  virtual void InsertBefore(std::unique_ptr<ListNode> item, const ListNode* target);
  virtual ListNode* Next(const ListNode* item) const { return item ? item->Next() : nullptr; }
  virtual ListNode* Prev(const ListNode* item) const;
  // Gives the item back to the caller; nothing (absent) for an item not in the list.
  virtual std::unique_ptr<ListNode> Remove(const ListNode* item);

  ListNode* Last() const { return core_.Last(); }
  int32_t Count() const { return core_.Count(); }
  bool empty() const { return core_.Count() == 0; }
  // Position of the item, or -1: the exact lookup every caller in this program wants.
  int32_t PositionOf(const ListNode* item) const;
  // Takes every item out in order (for sorting); Assign puts a whole sequence back.
  std::vector<std::unique_ptr<ListNode>> TakeAll() { return core_.TakeAll(); }
  void Assign(std::vector<std::unique_ptr<ListNode>> items) { core_.AssignAll(std::move(items)); }

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<LinkedList> Load(ObjectStream& stream);

 protected:
  // Reads items up to the absent reference and appends them. Items that are not list
  // nodes are a format error.
  void LoadItems(ObjectStream& stream);
  void StoreItems(ObjectStream& stream) const;
  void PrependPlain(std::unique_ptr<ListNode> item) { core_.InsertAt(0, std::move(item)); }
  ListCore<ListNode, SinglyLinked>& core() { return core_; }
  const ListCore<ListNode, SinglyLinked>& core() const { return core_; }

 private:
  ListCore<ListNode, SinglyLinked> core_;
};

using Key = const PersistentObject*;

class SortedList : public LinkedList {
 public:
  SortedList() = default;
  explicit SortedList(bool duplicates) : duplicates_(duplicates) {}

  // Ordered insertion: before the first item whose key is not below the item's. With an
  // equal key present and Duplicates false the item is refused and handed back.
  virtual std::unique_ptr<ListNode> Insert(std::unique_ptr<ListNode> item);
  // Prepend on a sorted list is the ordered insertion (a refused item is disposed).
  void Prepend(std::unique_ptr<ListNode> item) override;
  int32_t IndexOf(const ListNode* item) const override;
  virtual int Compare(Key key1, Key key2) const;
  virtual Key KeyOf(const ListNode* item) const { return item; }
  // Finds the first item whose key is not below `key`; index is its position (Count when
  // none), item the item there (absent past the end). True when that key is equal.
  virtual bool Search(Key key, int32_t& index, ListNode*& item) const;

  bool duplicates() const { return duplicates_; }
  void set_duplicates(bool duplicates) { duplicates_ = duplicates; }

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<SortedList> Load(ObjectStream& stream);

 private:
  bool duplicates_ = false;
};

class GenericList : public LinkedList {
 public:
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<GenericList> Load(ObjectStream& stream);
};

class DLinkedList : public PersistentObject {
 public:
  DLinkedList() = default;
  ~DLinkedList() override;

  virtual void Append(std::unique_ptr<DListNode> item);
  virtual DListNode* At(int32_t index) const;
  virtual void ClearFields();
  virtual void FreeAll();
  virtual DListNode* First() const { return core_.First(); }
  virtual int32_t IndexOf(const DListNode* item) const;
  virtual void Prepend(std::unique_ptr<DListNode> item);
  virtual void InsertAfter(std::unique_ptr<DListNode> item, const DListNode* target);
  virtual void InsertBefore(std::unique_ptr<DListNode> item, const DListNode* target);
  virtual DListNode* Next(const DListNode* item) const { return item ? item->Next() : nullptr; }
  virtual DListNode* Prev(const DListNode* item) const { return item ? item->Prev() : nullptr; }
  virtual std::unique_ptr<DListNode> Remove(const DListNode* item);

  DListNode* Last() const { return core_.Last(); }
  int32_t Count() const { return core_.Count(); }
  int32_t PositionOf(const DListNode* item) const;

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<DLinkedList> Load(ObjectStream& stream);

 protected:
  void LoadItems(ObjectStream& stream);
  void StoreItems(ObjectStream& stream) const;
  void PrependPlain(std::unique_ptr<DListNode> item) { core_.InsertAt(0, std::move(item)); }

 private:
  ListCore<DListNode, DoublyLinked> core_;
};

class SortedDList : public DLinkedList {
 public:
  SortedDList() = default;
  explicit SortedDList(bool duplicates) : duplicates_(duplicates) {}

  virtual std::unique_ptr<DListNode> Insert(std::unique_ptr<DListNode> item);
  void Prepend(std::unique_ptr<DListNode> item) override;
  int32_t IndexOf(const DListNode* item) const override;
  virtual int Compare(Key key1, Key key2) const;
  virtual Key KeyOf(const DListNode* item) const { return item; }
  virtual bool Search(Key key, int32_t& index, DListNode*& item) const;

  bool duplicates() const { return duplicates_; }
  void set_duplicates(bool duplicates) { duplicates_ = duplicates; }

  void Store(ObjectStream& stream) const override;
  std::unique_ptr<PersistentObject> NewBlank() const override;
  static std::unique_ptr<SortedDList> Load(ObjectStream& stream);

 private:
  bool duplicates_ = false;
};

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

}  // namespace qv::catalog
