// Directory descriptors kept open while a job works through many entries of few
// directories: each directory is opened once, not once for every entry it holds.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/unique_fd.h"

namespace qv {

// A directory's descriptor: the caller's own (closed with it), or one the cache keeps
// (never closed by the caller).
class DirFd {
 public:
  DirFd() = default;
  explicit DirFd(UniqueFd fd) : owned_(std::move(fd)) {}
  static DirFd Kept(int fd) {
    DirFd d;
    d.kept_ = fd;
    return d;
  }
  int get() const { return kept_ >= 0 ? kept_ : owned_.get(); }

 private:
  UniqueFd owned_;
  int kept_ = -1;
};

// The most recently used directories, found by a key their host makes. Active only between
// Begin and End (scopes nest), and only for the thread that began it: another thread (a
// job's reader) neither uses nor changes what is kept. The last End closes every one.
// Clear drops them all at once, as a directory that was renamed or removed must be looked
// up again by its name.
class DirectoryCache {
 public:
  static constexpr size_t kEntries = 16;

  void Begin() {
    if (depth_.load(std::memory_order_relaxed) == 0)
      owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    if (Owner()) depth_.fetch_add(1, std::memory_order_relaxed);
  }
  void End() {
    if (!Owner() || depth_.load(std::memory_order_relaxed) == 0) return;
    if (depth_.fetch_sub(1, std::memory_order_relaxed) == 1) entries_.clear();
  }
  bool active() const { return depth_.load(std::memory_order_relaxed) > 0 && Owner(); }
  void Clear() {
    if (active()) entries_.clear();
  }

  // Drops everything kept when it goes: for an operation that may rename or remove a
  // directory that is kept (after the operation, whose own lookups may use them).
  class DropOnExit {
   public:
    explicit DropOnExit(DirectoryCache& cache) : cache_(cache) {}
    ~DropOnExit() { cache_.Clear(); }
    DropOnExit(const DropOnExit&) = delete;
    DropOnExit& operator=(const DropOnExit&) = delete;

   private:
    DirectoryCache& cache_;
  };

  // The descriptor kept under `key`, now the most recent; -1 when none is.
  int Find(const std::string& key) {
    for (size_t i = entries_.size(); i-- > 0;) {
      if (entries_[i].first != key) continue;
      if (i + 1 != entries_.size()) {
        auto entry = std::move(entries_[i]);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        entries_.push_back(std::move(entry));
      }
      return entries_.back().second.get();
    }
    return -1;
  }

  // Keeps `fd` under `key` as the most recent; the least recent goes when the cache is full.
  int Keep(std::string key, UniqueFd fd) {
    if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
    entries_.emplace_back(std::move(key), std::move(fd));
    return entries_.back().second.get();
  }

 private:
  bool Owner() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

  std::atomic<int> depth_{0};
  std::atomic<std::thread::id> owner_{};
  std::vector<std::pair<std::string, UniqueFd>> entries_;  // the most recent last
};

}  // namespace qv
