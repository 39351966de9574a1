#include "lists/node_pool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QV_POISON(p, n) ((void)(p), (void)(n))
#define QV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qv::lists {

namespace {

constexpr std::size_t kGranule = 8;  // every node holds pointers: 8-byte alignment
constexpr std::size_t kMaxPooled = 256;
constexpr std::size_t kClasses = kMaxPooled / kGranule + 1;
constexpr std::size_t kSlabBytes = 64 * 1024;

struct FreeSlot {
  FreeSlot* next;
};

struct Pool {
  std::array<FreeSlot*, kClasses> free{};
  std::array<std::byte*, kClasses> cursor{};  // the unused rest of each class's slab
  std::array<std::byte*, kClasses> end{};
  std::vector<std::unique_ptr<std::byte[]>> slabs;
};

// Never destroyed: nodes owned by static objects may be freed after every destructor of
// this file has run.
Pool& ThePool() {
  alignas(Pool) static unsigned char storage[sizeof(Pool)];
  static Pool* pool = ::new (storage) Pool();
  return *pool;
}

std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule; }

}  // namespace

void* AllocateNode(std::size_t size) {
  if (size == 0 || size > kMaxPooled) return ::operator new(size);
  Pool& pool = ThePool();
  const std::size_t c = ClassOf(size);
  const std::size_t bytes = c * kGranule;
  if (FreeSlot* slot = pool.free[c]) {
    QV_UNPOISON(slot, bytes);
    pool.free[c] = slot->next;
    return slot;
  }
  if (pool.cursor[c] == nullptr ||
      pool.end[c] - pool.cursor[c] < static_cast<std::ptrdiff_t>(bytes)) {
    pool.slabs.push_back(std::make_unique_for_overwrite<std::byte[]>(kSlabBytes));
    pool.cursor[c] = pool.slabs.back().get();
    pool.end[c] = pool.cursor[c] + kSlabBytes;
    QV_POISON(pool.cursor[c], kSlabBytes);
  }
  void* p = pool.cursor[c];
  pool.cursor[c] += bytes;
  QV_UNPOISON(p, bytes);
  return p;
}

void FreeNode(void* node, std::size_t size) {
  if (node == nullptr) return;
  if (size == 0 || size > kMaxPooled) {
    ::operator delete(node);
    return;
  }
  Pool& pool = ThePool();
  const std::size_t c = ClassOf(size);
  auto* slot = static_cast<FreeSlot*>(node);
  slot->next = pool.free[c];
  pool.free[c] = slot;
  // A node used after it was freed is still caught under AddressSanitizer.
  QV_POISON(slot, c * kGranule);
}

std::size_t NodePoolBytes() { return ThePool().slabs.size() * kSlabBytes; }

}  // namespace qv::lists
