// The flat form of a node sequence: an array of owned nodes that keeps a single node in
// place instead of on the heap. Most lists of a catalog hold one node (a file's one
// version, a version's one chunk); a std::vector would spend a heap block of 32 bytes on
// each, a fifth of what a catalogued file costs. Same size as a std::vector (24 bytes).
//
// The part of std::vector's interface the node sequence uses; iterators are pointers and
// are invalidated by every insertion and erasure. Neither copyable nor movable (the inline
// slot is addressed from within).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qv::catalog {

template <class Node>
class FlatNodes {
 public:
  using Ptr = std::unique_ptr<Node>;
  using iterator = Ptr*;
  using const_iterator = const Ptr*;

  FlatNodes() = default;
  FlatNodes(const FlatNodes&) = delete;
  FlatNodes& operator=(const FlatNodes&) = delete;
  ~FlatNodes() { clear(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Ptr& operator[](size_t i) { return data()[i]; }
  const Ptr& operator[](size_t i) const { return data()[i]; }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }

  iterator insert(iterator pos, Ptr item) {
    const size_t index = static_cast<size_t>(pos - begin());
    if (size_ == capacity()) Grow();
    Ptr* d = data();
    for (size_t i = size_; i > index; --i) d[i] = std::move(d[i - 1]);
    d[index] = std::move(item);
    ++size_;
    return d + index;
  }
  iterator erase(iterator pos) {
    const size_t index = static_cast<size_t>(pos - begin());
    Ptr* d = data();
    Ptr doomed = std::move(d[index]);
    for (size_t i = index; i + 1 < size_; ++i) d[i] = std::move(d[i + 1]);
    --size_;
    d[size_].reset();
    doomed.reset();
    return d + index;
  }
  void clear() {
    // Destroyed from the back, as a vector's elements are released by the sequence.
    while (size_ > 0) data()[--size_].reset();
  }
  void shrink_to_fit() {
    if (size_ == 0) {
      heap_.reset();
      heap_capacity_ = 0;
    }
  }
  // Exchanges the contents with a vector (the sequence takes its nodes out this way).
  void swap(std::vector<Ptr>& other) {
    std::vector<Ptr> mine;
    mine.reserve(size_);
    for (Ptr& p : *this) mine.push_back(std::move(p));
    size_ = 0;
    shrink_to_fit();
    for (Ptr& p : other) insert(end(), std::move(p));
    other.swap(mine);
  }
  FlatNodes& operator=(std::vector<Ptr>&& items) {
    clear();
    shrink_to_fit();
    Reserve(items.size());
    for (Ptr& p : items) insert(end(), std::move(p));
    items.clear();
    return *this;
  }

 private:
  size_t capacity() const { return heap_ ? heap_capacity_ : 1; }
  Ptr* data() { return heap_ ? heap_.get() : &inline_; }
  const Ptr* data() const { return heap_ ? heap_.get() : &inline_; }
  void Grow() { Reserve(capacity() * 2); }
  void Reserve(size_t wanted) {
    if (wanted <= capacity()) return;
    auto bigger = std::make_unique<Ptr[]>(wanted);
    Ptr* d = data();
    for (size_t i = 0; i < size_; ++i) bigger[i] = std::move(d[i]);
    heap_ = std::move(bigger);
    heap_capacity_ = static_cast<uint32_t>(wanted);
  }

  std::unique_ptr<Ptr[]> heap_;  // the nodes when more than one fits nowhere else
  Ptr inline_;                   // the node of a one-node sequence (unused with heap_)
  uint32_t size_ = 0;
  uint32_t heap_capacity_ = 0;
};

}  // namespace qv::catalog
