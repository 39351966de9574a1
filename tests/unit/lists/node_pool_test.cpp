// The node pool: slots of the exact size, reused after a free, and large objects passed to
// the heap. Catalog nodes come from it through ListNode's operator new.
#include "lists/node_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "catalog/entries.h"

namespace qv::lists {
namespace {

TEST(NodePool, SlotsAreDistinctReusedAndWhole) {
  std::vector<void*> slots;
  std::set<void*> seen;
  for (int i = 0; i < 5000; ++i) {  // more than one slab
    void* p = AllocateNode(40);
    std::memset(p, i & 0xFF, 40);
    EXPECT_TRUE(seen.insert(p).second);
    slots.push_back(p);
  }
  for (size_t i = 0; i < slots.size(); ++i)
    EXPECT_EQ(static_cast<unsigned char*>(slots[i])[39], i & 0xFF);
  void* last = slots.back();
  FreeNode(last, 40);
  EXPECT_EQ(AllocateNode(40), last);  // the freed slot comes back first
  for (void* p : slots) FreeNode(p, 40);
  void* big = AllocateNode(1000);  // beyond the pooled sizes
  std::memset(big, 1, 1000);
  FreeNode(big, 1000);
  EXPECT_GT(NodePoolBytes(), 0u);
}

TEST(NodePool, CatalogNodesComeFromIt) {
  size_t before = NodePoolBytes();
  std::vector<std::unique_ptr<catalog::FileVersion>> versions;
  for (int i = 0; i < 2000; ++i) versions.push_back(std::make_unique<catalog::FileVersion>());
  EXPECT_GT(NodePoolBytes(), before);
  versions.clear();
  size_t after = NodePoolBytes();
  for (int i = 0; i < 2000; ++i) versions.push_back(std::make_unique<catalog::FileVersion>());
  EXPECT_EQ(NodePoolBytes(), after);  // the freed slots were taken again
}

}  // namespace
}  // namespace qv::lists
