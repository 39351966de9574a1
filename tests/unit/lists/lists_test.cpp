// The list library: every operation's answer for ordinary and odd arguments, the stored
// forms, and the classes the program only ever reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "catalog/backup_set.h"
#include "lists/persistent.h"
#include "framework/stream/byte_stream.h"

namespace qv::lists {
namespace {

using Bytes = std::vector<uint8_t>;
using stream::MemoryStream;
using stream::StreamStatus;

// A list item with a number, ordered by that number in KeyedList.
class Num : public ListNode {
 public:
  // value is the only key: KeyedList compares it and Values reads it back, so a Num's place in a
  // sorted list depends on this number alone.
  explicit Num(int v) : value(v) {}
  int value;
};

// The duplicates flag goes straight to SortedList, which decides whether an item whose key equals
// one already held is taken or handed back.
class KeyedList : public SortedList {
 public:
  explicit KeyedList(bool duplicates) : SortedList(duplicates) {}
  // Both keys are cast to Num unchecked, so every item in a KeyedList must be a Num; comparing 2
  // with 3 gives -1, 3 with 2 gives 1, equal values give 0.
  int Compare(Key a, Key b) const override {
    int x = static_cast<const Num*>(a)->value, y = static_cast<const Num*>(b)->value;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
};

// Walks from First along Next, and also checks that the walk's length equals Count, so any test
// that compares Values also checks that the count stays in step with the links.
std::vector<int> Values(const LinkedList& list) {
  std::vector<int> out;
  for (const ListNode* p = list.First(); p; p = p->Next())
    out.push_back(static_cast<const Num*>(p)->value);
  EXPECT_EQ(static_cast<int32_t>(out.size()), list.Count());
  return out;
}

// Append takes ownership; the returned pointer is only for identifying the item later and stays
// valid only while the list holds it.
Num* Add(LinkedList& list, int v) {
  auto n = std::make_unique<Num>(v);
  Num* raw = n.get();
  list.Append(std::move(n));
  return raw;
}

// At never fails on a bad index: past the end it gives the last item, below zero the first, and on
// an empty list null; with three items At(5) is the third and At(-3) the first.
TEST(LinkedListTest, AtClampsToTheEnds) {
  LinkedList list;
  EXPECT_EQ(list.At(0), nullptr);
  Num* a = Add(list, 1);
  Add(list, 2);
  Num* c = Add(list, 3);
  EXPECT_EQ(list.At(5), c);
  EXPECT_EQ(list.At(-3), a);
  EXPECT_EQ(list.At(0), a);
}

// A target not in the list sends InsertBefore to the front and InsertAfter to the end, and a null
// target to InsertBefore appends; traced: [1,2] becomes [0,1,2], then [0,1,2,9], then 3 goes after
// 2 and 5 at the end.
TEST(LinkedListTest, InsertAroundTargetsThatAreNotInTheList) {
  LinkedList list;
  Add(list, 1);
  Num* two = Add(list, 2);
  Num stranger(99);
  list.InsertBefore(std::make_unique<Num>(0), &stranger);
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2}));
  list.InsertAfter(std::make_unique<Num>(9), &stranger);
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 9}));
  list.InsertAfter(std::make_unique<Num>(3), two);
  list.InsertBefore(std::make_unique<Num>(5), nullptr);  // absent target: appended
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 9, 5}));
  LinkedList empty;
  // On an empty list InsertAfter just adds the item, even though the target belongs to another
  // list.
  empty.InsertAfter(std::make_unique<Num>(4), two);
  EXPECT_EQ(Values(empty), (std::vector<int>{4}));
}

// An absent item makes IndexOf answer Count - 1 rather than failing, Prev of the first item is
// null, and Remove returns ownership of the item, or null when it is not in the list.
TEST(LinkedListTest, IndexOfPrevAndRemove) {
  LinkedList list;
  Num* a = Add(list, 1);
  Num* b = Add(list, 2);
  Num* c = Add(list, 3);
  Num stranger(0);
  EXPECT_EQ(list.IndexOf(b), 1);
  EXPECT_EQ(list.IndexOf(&stranger), 2);  // not in the list: the last position
  EXPECT_EQ(list.Prev(a), nullptr);
  EXPECT_EQ(list.Prev(c), b);
  std::unique_ptr<ListNode> removed = list.Remove(b);
  EXPECT_EQ(removed.get(), b);
  EXPECT_EQ(removed->Next(), c);  // the removed item keeps its Next
  EXPECT_EQ(a->Next(), c);
  EXPECT_EQ(list.Remove(&stranger), nullptr);
  list.Remove(a);
  list.Remove(c);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
}

// With duplicates allowed, a new equal key lands before its equals: a fresh 2 in [1,2,2,3] goes to
// index 1 and Insert returns null to show it was taken. A failed Search for 7 in five items leaves
// index at 5, the place after the end where 7 would go.
TEST(SortedListTest, DuplicatesGoBeforeTheirEquals) {
  KeyedList list(true);
  for (int v : {3, 1, 2, 2}) list.Insert(std::make_unique<Num>(v));
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 2, 3}));
  auto fresh = std::make_unique<Num>(2);
  Num* raw = fresh.get();
  EXPECT_EQ(list.Insert(std::move(fresh)), nullptr);
  EXPECT_EQ(list.IndexOf(raw), 1);
  int32_t index = -1;
  ListNode* item = nullptr;
  Num probe(7);
  EXPECT_FALSE(list.Search(&probe, index, item));
  EXPECT_EQ(index, 5);
  EXPECT_EQ(item, nullptr);
}

// Without duplicates the equal item is handed back and Count stays 1; on a sorted list IndexOf of
// an equal item that is not held gives -1, unlike LinkedList's last position.
TEST(SortedListTest, WithoutDuplicatesAnEqualItemStaysWithTheCaller) {
  KeyedList list(false);
  list.Insert(std::make_unique<Num>(1));
  std::unique_ptr<ListNode> back = list.Insert(std::make_unique<Num>(1));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(list.Count(), 1);
  Num stranger(1);
  EXPECT_EQ(list.IndexOf(&stranger), -1);
}

// A plain SortedList with no Compare override treats every key as equal, so Append, Insert and
// Prepend all leave the items in the order they came.
TEST(SortedListTest, DefaultOrderKeepsInsertionOrder) {
  SortedList list(true);
  Add(list, 1);
  list.Insert(std::make_unique<Num>(2));
  list.Prepend(std::make_unique<Num>(3));  // on a sorted list Prepend is the ordered insert
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
}

// The same operations on a list long enough to be held as a tree, checked against a vector.
TEST(LinkedListTest, LongListsAgreeWithAPlainModel) {
  // The vector holds the same raw pointers in the same order; seed 7 makes the 4000 steps the same
  // on every run.
  LinkedList list;
  std::vector<Num*> model;
  std::mt19937 rng(7);
  for (int step = 0; step < 4000; ++step) {
    int op = static_cast<int>(rng() % 4);
    // Half the draws insert, and an empty model forces an insert, so the removal and query
    // branches never take a modulo of zero.
    if (op < 2 || model.empty()) {
      size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
      auto n = std::make_unique<Num>(step);
      Num* raw = n.get();
      // InsertBefore needs an item to stand before, so a position equal to the size is reached by
      // Append instead.
      if (at == model.size()) {
        list.Append(std::move(n));
      } else {
        list.InsertBefore(std::move(n), model[at]);
      }
      model.insert(model.begin() + static_cast<long>(at), raw);
    } else if (op == 2) {
      size_t at = rng() % model.size();
      list.Remove(model[at]);
      model.erase(model.begin() + static_cast<long>(at));
    } else {
      size_t at = rng() % model.size();
      // At, IndexOf and Prev must all agree with the vector position; Prev of index 0 must be
      // null.
      ASSERT_EQ(list.At(static_cast<int32_t>(at)), model[at]);
      ASSERT_EQ(list.IndexOf(model[at]), static_cast<int32_t>(at));
      ASSERT_EQ(list.Prev(model[at]), at == 0 ? nullptr : model[at - 1]);
    }
  }
  // The final walk compares values in order and, through Values, the count as well.
  std::vector<int> expected;
  for (Num* n : model) expected.push_back(n->value);
  EXPECT_EQ(Values(list), expected);
}

class StoredListTest : public ::testing::Test {
 protected:
  // The catalog's engine types are registered once for the whole suite, before any test reads an
  // object back.
  static void SetUpTestSuite() { catalog::RegisterEngineTypes(); }

  // Writes one object through an ObjectStream into memory and returns the bytes, failing the test
  // if the stream reports an error.
  static Bytes Put(const PersistentObject* object) {
    MemoryStream mem;
    stream::ObjectStream os(mem);
    os.Put(object);
    EXPECT_TRUE(os.ok());
    return mem.bytes();
  }
  // With a status pointer the caller checks the stream status itself, so the hostile cases can
  // expect a failure instead of tripping the ok() check.
  static std::unique_ptr<stream::Streamable> Get(const Bytes& bytes,
                                                 StreamStatus* status = nullptr) {
    MemoryStream mem(bytes);
    stream::ObjectStream os(mem);
    auto object = os.Get();
    if (status)
      *status = os.status();
    else
      EXPECT_TRUE(os.ok());
    return object;
  }
};

// Each empty object is compared against its whole written form; the sorted list's form is one byte
// longer than the plain list's.
TEST_F(StoredListTest, EmptyListsAreTheirTerminator) {
  LinkedList plain;
  EXPECT_EQ(Put(&plain), (Bytes{0x40, 0x73, 0x00, 0x00}));
  SortedList sorted(true);
  EXPECT_EQ(Put(&sorted), (Bytes{0x40, 0x53, 0x00, 0x00, 0x01}));
  PersistentObject root;
  EXPECT_EQ(Put(&root), (Bytes{0x40, 0x74}));
}

// Two bare ListNode items are written, and reading the same bytes back must rebuild the list with
// Count 2 and the first item linked to the last.
TEST_F(StoredListTest, ItemsAreReferencesThenAnAbsentOne) {
  LinkedList list;
  list.Append(std::make_unique<ListNode>());
  list.Append(std::make_unique<ListNode>());
  const Bytes expected{0x40, 0x73, 0x40, 0x31, 0x40, 0x31, 0x00, 0x00};
  EXPECT_EQ(Put(&list), expected);
  auto back = Get(expected);
  auto* loaded = dynamic_cast<LinkedList*>(back.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Count(), 2);
  EXPECT_EQ(loaded->First()->Next(), loaded->Last());
}

// These classes are only ever read, so each check builds an object from given bytes and inspects
// what loading produced, including links loading must rebuild.
TEST_F(StoredListTest, ClassesTheProgramNeverWritesReadBack) {
  // "@d" with two "@2" members.
  auto d = Get({0x40, 0x64, 0x40, 0x32, 0x40, 0x32, 0x00, 0x00});
  auto* dl = dynamic_cast<DLinkedList*>(d.get());
  ASSERT_NE(dl, nullptr);
  ASSERT_EQ(dl->Count(), 2);
  EXPECT_EQ(dl->Last()->Prev(), dl->First());
  const auto& loaded = *d;
  // typeid demands the exact class, which dynamic_cast alone would not, since it also accepts
  // subclasses.
  EXPECT_EQ(typeid(loaded), typeid(DLinkedList));
  // "@D": the list form, then Duplicates.
  auto sd = Get({0x40, 0x44, 0x40, 0x32, 0x00, 0x00, 0x01});
  auto* sdl = dynamic_cast<SortedDList*>(sd.get());
  ASSERT_NE(sdl, nullptr);
  EXPECT_TRUE(sdl->duplicates());
  EXPECT_EQ(sdl->Count(), 1);
  // "@Q": a LinkedList under another code.
  auto q = Get({0x40, 0x51, 0x40, 0x31, 0x00, 0x00});
  ASSERT_NE(dynamic_cast<GenericList*>(q.get()), nullptr);
  // Writing the loaded object gives back the very bytes it was read from, so it keeps the code it
  // was read under.
  EXPECT_EQ(Put(static_cast<PersistentObject*>(q.get())),
            (Bytes{0x40, 0x51, 0x40, 0x31, 0x00, 0x00}));
  // "@q": longint 1, longint -1, word 0x0203, a chain of two members.
  const Bytes chain{0x40, 0x71, 1,    0,    0,    0,    0xFF, 0xFF, 0xFF,
                    0xFF, 0x03, 0x02, 0x40, 0x32, 0x40, 0x32, 0x00, 0x00};
  auto c = Get(chain);
  auto* record = dynamic_cast<ChainRecord*>(c.get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->value1, 1);
  EXPECT_EQ(record->value2, -1);
  EXPECT_EQ(record->word, 0x0203);
  ASSERT_EQ(record->ChainLength(), 2u);
  // Loading must set the back link too: the second member's Prev is the head.
  EXPECT_EQ(record->ChainHead()->Next()->Prev(), record->ChainHead());
  EXPECT_EQ(Put(record), chain);
  ChainRecord bare;
  // A default ChainRecord still writes all of its fixed fields, every one of them zero.
  EXPECT_EQ(Put(&bare), (Bytes{0x40, 0x71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Each malformed input must make Get return null, with a status that names the kind of failure:
// cut-off input gives a read error, an unknown code a get error, and an object of the wrong class
// a format error.
TEST_F(StoredListTest, HostileListsStopTheLoad) {
  struct Case {
    const char* what;
    Bytes bytes;
    StreamStatus status;
  };
  const Case cases[] = {
      {"list without its terminator",
       {0x40, 0x73, 0x40, 0x31, 0x40, 0x31},
       StreamStatus::kReadError},
      {"unknown item code", {0x40, 0x73, 0x21, 0x7A, 0x00, 0x00}, StreamStatus::kGetError},
      {"an item that is not a list node",
       {0x40, 0x73, 0x40, 0x74, 0x00, 0x00},
       StreamStatus::kFormatError},
      {"a chain member of the wrong kind",
       {0x40, 0x71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x31, 0, 0},
       StreamStatus::kFormatError},
      {"sorted list without Duplicates", {0x40, 0x53, 0x00, 0x00}, StreamStatus::kReadError},
  };
  // Streaming c.what into each expectation names the failing case in the test output.
  for (const Case& c : cases) {
    StreamStatus status;
    EXPECT_EQ(Get(c.bytes, &status), nullptr) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
  }
}

}  // namespace
}  // namespace qv::lists

namespace qv::lists {
namespace {

// Every change must keep both directions right; traced, the order ends as f, nodes[0], nodes[1],
// b, nodes[2], so Count is 5 and nodes[2] sits at index 4.
TEST(DLinkedListTest, PrevLinksFollowEveryChange) {
  DLinkedList list;
  std::vector<DListNode*> nodes;
  for (int i = 0; i < 3; ++i) {
    auto n = std::make_unique<DListNode>();
    nodes.push_back(n.get());
    list.Append(std::move(n));
  }
  auto extra = std::make_unique<DListNode>();
  DListNode* x = extra.get();
  list.InsertAfter(std::move(extra), nodes[0]);
  EXPECT_EQ(x->Prev(), nodes[0]);
  EXPECT_EQ(nodes[1]->Prev(), x);
  EXPECT_EQ(list.Prev(nodes[1]), x);
  auto front = std::make_unique<DListNode>();
  DListNode* f = front.get();
  list.Prepend(std::move(front));
  EXPECT_EQ(nodes[0]->Prev(), f);
  EXPECT_EQ(f->Prev(), nullptr);
  list.Remove(x);
  EXPECT_EQ(nodes[1]->Prev(), nodes[0]);
  EXPECT_EQ(nodes[0]->Next(), nodes[1]);
  auto before = std::make_unique<DListNode>();
  DListNode* b = before.get();
  list.InsertBefore(std::move(before), nodes[2]);
  EXPECT_EQ(b->Prev(), nodes[1]);
  EXPECT_EQ(nodes[2]->Prev(), b);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.IndexOf(nodes[2]), 4);
}

}  // namespace
}  // namespace qv::lists

namespace qv::lists {
namespace {

// A doubly linked item with a number, and a sorted list of them ordered by it.
class DNum : public DListNode {
 public:
  explicit DNum(int v) : value(v) {}
  int value;
};

// One comparison serves either family; Item must have an int value field.
template <class Sorted, class Item>
class Keyed : public Sorted {
 public:
  explicit Keyed(bool duplicates) : Sorted(duplicates) {}
  int Compare(Key a, Key b) const override {
    int x = static_cast<const Item*>(a)->value, y = static_cast<const Item*>(b)->value;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
};

// One run of every operation with ordinary and odd arguments over a list family; the trace
// holds each answer and the list's contents after each change.
template <class List, class Sorted, class Item>
std::vector<int> Trace() {
  // value turns null into -1, and counts go in as 1000 + Count so they cannot be mistaken for item
  // values, which all stay below 100.
  std::vector<int> trace;
  auto value = [](const auto* item) { return item ? static_cast<const Item*>(item)->value : -1; };
  auto contents = [&](const auto& list) {
    for (auto* p = list.First(); p; p = p->Next()) trace.push_back(value(p));
    trace.push_back(1000 + list.Count());
  };
  List list;
  Item stranger(99);
  trace.push_back(value(list.At(0)));
  list.InsertAfter(std::make_unique<Item>(4), &stranger);  // empty: first item
  list.Append(std::make_unique<Item>(5));
  list.Prepend(std::make_unique<Item>(3));
  list.InsertBefore(std::make_unique<Item>(2), &stranger);  // not in the list: in front
  list.InsertAfter(std::make_unique<Item>(6), &stranger);   // not in the list: at the end
  list.InsertBefore(std::make_unique<Item>(7), nullptr);    // absent: at the end
  contents(list);
  // On [2,3,4,5,6,7] these indices give 2, 2, 4, 7, 7, 7: both ends clamp.
  for (int index : {-5, 0, 2, 5, 6, 50}) trace.push_back(value(list.At(index)));
  auto* third = list.At(2);
  trace.push_back(list.IndexOf(third));
  // For an item not in the list IndexOf gives the last position, 5, while PositionOf gives -1.
  trace.push_back(list.IndexOf(&stranger));
  trace.push_back(list.PositionOf(&stranger));
  // Prev of the third item (4) is 3; Prev of the first is null, traced as -1.
  trace.push_back(value(list.Prev(third)));
  trace.push_back(value(list.Prev(list.First())));
  trace.push_back(list.Remove(&stranger) == nullptr);
  // Removing 4 hands it back with its Next still pointing at 5, and the list drops to [2,3,5,6,7].
  std::unique_ptr<typename List::Item> removed = list.Remove(third);
  trace.push_back(value(removed.get()));
  trace.push_back(value(removed->Next()));  // the removed item keeps its Next
  contents(list);

  Keyed<Sorted, Item> sorted(true);
  // These inserts give [1,2,2,3,9]; the extra 2 then lands at index 1, ahead of its equals.
  for (int v : {3, 1, 2, 2, 9}) sorted.Insert(std::make_unique<Item>(v));
  auto extra = std::make_unique<Item>(2);
  auto* raw = extra.get();
  sorted.Insert(std::move(extra));
  trace.push_back(sorted.IndexOf(raw));  // an equal key goes before its equals
  contents(sorted);
  Keyed<Sorted, Item> unique(false);
  unique.Insert(std::make_unique<Item>(1));
  // The refused equal item comes back to the caller, traced as 1; the stranger (99) is not found,
  // so IndexOf gives -1.
  trace.push_back(unique.Insert(std::make_unique<Item>(1)) != nullptr);  // handed back
  trace.push_back(unique.IndexOf(&stranger));
  return trace;
}

// The singly and doubly linked families must produce identical traces, and both must match the
// expected trace written out below.
TEST(ListFamiliesTest, BothFamiliesGiveTheSameAnswers) {
  const std::vector<int> singly = Trace<LinkedList, SortedList, Num>();
  const std::vector<int> doubly = Trace<DLinkedList, SortedDList, DNum>();
  EXPECT_EQ(singly, doubly);
  const std::vector<int> want = {-1,                            // At on an empty list
                                 2,  3,  4,  5, 6, 7,    1006,  // contents
                                 2,  2,  4,  7, 7, 7,           // At clamps to the ends
                                 2,  5,  -1,                    // IndexOf, PositionOf
                                 3,  -1,                        // Prev
                                 1,  4,  5,                     // Remove
                                 2,  3,  5,  6, 7, 1005,        // contents
                                 1,                             // the new 2 before its equals
                                 1,  2,  2,  2, 3, 9,    1006,  // sorted contents
                                 1,  -1};                       // refused; not in the list
  EXPECT_EQ(singly, want);
}

}  // namespace
}  // namespace qv::lists
