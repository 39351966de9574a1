// The bytes of a file as the viewers read them: small pages loaded on demand by offset and
// kept in a little cache, so that a file of any size opens at once and only what is shown
// (and a little around it) is ever read. The text viewer and the hex viewer share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace qv::app {

class FileData {
 public:
  static constexpr size_t kPageBytes = 16384;
  static constexpr size_t kCachedPages = 16;

  // Opens `dos_path` for reading through the host. False (with the I/O result in *error)
  // when it cannot be opened.
  bool Open(std::string_view dos_path, IoResult* error);
  const std::string& Name() const { return name_; }
  // The size when the file was opened; reads stop early if it has shrunk since.
  uint64_t Size() const { return size_; }
  // The byte at `offset`, or -1 past the end (or when the medium fails there).
  int At(uint64_t offset);
  // Up to `n` bytes from `offset` appended to `out`; the number appended.
  size_t Read(uint64_t offset, size_t n, std::string* out);
  // The offset of the first `c` in [from, to), or `to` when none.
  uint64_t Find(uint64_t from, uint64_t to, char c);
  // The offset of the last `c` in [from, to), or UINT64_MAX when none.
  uint64_t FindBack(uint64_t from, uint64_t to, char c);
  // Pages read from the file so far (how much a view made it read).
  uint64_t PagesRead() const { return pages_read_; }
  // The first read that failed (the medium, not the end of the file): its I/O result and
  // the offset of the page it was reading. kOk while every read worked.
  IoResult ReadError() const { return read_error_; }
  uint64_t ReadErrorOffset() const { return read_error_offset_; }

 private:
  struct Page {
    uint64_t number = 0;
    std::vector<char> bytes;  // empty for a page whose read failed (kept, so that drawing
                              // does not ask a failing medium again for every row)
  };
  // The page holding `offset`, loaded when needed; null past the end.
  const Page* PageAt(uint64_t offset);

  std::unique_ptr<File> file_;
  std::string name_;
  uint64_t size_ = 0;
  std::list<Page> pages_;  // most recently used first
  uint64_t pages_read_ = 0;
  IoResult read_error_ = IoResult::kOk;
  uint64_t read_error_offset_ = 0;
};

}  // namespace qv::app
