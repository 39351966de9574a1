/*
 * Serves byte reads of one opened file through a small cache of whole pages, kept most recently
 * used first. Open sets the handle, name and size and empties the cache. At, Read, Find and
 * FindBack reach bytes only through PageAt, which reads a missing page at its page-aligned offset
 * and drops the least recently used page once more than kCachedPages are held. A page whose read
 * failed is cached empty, so each caller treats it as the end of the file.
 */
#include "app/viewer/file_data.h"

#include <algorithm>
#include <cstring>

namespace qv::app {

bool FileData::Open(std::string_view dos_path, IoResult* error) {
  std::unique_ptr<File> f;
  IoResult r = CurrentHost().Open(dos_path, OpenMode::kRead, &f);
  int64_t size = 0;
  if (Ok(r)) r = f->Size(&size);
  // On failure the file, name, size and cache already held stay as they were.
  if (!Ok(r)) {
    if (error) *error = r;
    return false;
  }
  file_ = std::move(f);
  name_ = std::string(dos_path);
  size_ = uint64_t(std::max<int64_t>(size, 0));
  // Cached pages are keyed only by page number, so the former file's pages would otherwise stand
  // for the new file's bytes.
  pages_.clear();
  read_error_ = IoResult::kOk;
  return true;
}

const FileData::Page* FileData::PageAt(uint64_t offset) {
  if (!file_ || offset >= size_) return nullptr;
  uint64_t number = offset / kPageBytes;
  for (auto it = pages_.begin(); it != pages_.end(); ++it) {
    if (it->number != number) continue;
    // The hit moves to the front, so the back is always the page to drop.
    if (it != pages_.begin()) pages_.splice(pages_.begin(), pages_, it);
    return pages_.front().bytes.empty() ? nullptr : &pages_.front();
  }
  Page page;
  page.number = number;
  page.bytes.resize(kPageBytes);
  size_t got = 0;
  IoResult r = file_->Seek(int64_t(number * kPageBytes));
  if (Ok(r)) r = file_->Read(page.bytes.data(), kPageBytes, &got);
  ++pages_read_;
  // Only the first failed read is kept, with its page's offset.
  if (!Ok(r) && Ok(read_error_)) {
    read_error_ = r;
    read_error_offset_ = number * kPageBytes;
  }
  // A failed read shows as the end of the file there; the viewer never stops on it.
  page.bytes.resize(Ok(r) ? got : 0);
  pages_.push_front(std::move(page));
  if (pages_.size() > kCachedPages) pages_.pop_back();
  return pages_.front().bytes.empty() ? nullptr : &pages_.front();
}

int FileData::At(uint64_t offset) {
  const Page* p = PageAt(offset);
  if (!p) return -1;
  // For example, offset 2 * kPageBytes + 5 is byte 5 of page 2; a short last page may not reach
  // that index.
  size_t i = size_t(offset - p->number * kPageBytes);
  return i < p->bytes.size() ? uint8_t(p->bytes[i]) : -1;
}

size_t FileData::Read(uint64_t offset, size_t n, std::string* out) {
  size_t done = 0;
  while (done < n) {
    const Page* p = PageAt(offset + done);
    if (!p) break;
    size_t i = size_t(offset + done - p->number * kPageBytes);
    if (i >= p->bytes.size()) break;
    size_t take = std::min(n - done, p->bytes.size() - i);
    out->append(p->bytes.data() + i, take);
    done += take;
  }
  return done;
}

uint64_t FileData::Find(uint64_t from, uint64_t to, char c) {
  to = std::min(to, size_);
  while (from < to) {
    const Page* p = PageAt(from);
    if (!p) return to;
    size_t i = size_t(from - p->number * kPageBytes);
    size_t end = size_t(std::min<uint64_t>(p->bytes.size(), to - p->number * kPageBytes));
    if (i >= end) return to;
    const void* hit = std::memchr(p->bytes.data() + i, c, end - i);
    if (hit)
      return p->number * kPageBytes + uint64_t(static_cast<const char*>(hit) - p->bytes.data());
    from = p->number * kPageBytes + end;
  }
  return to;
}

uint64_t FileData::FindBack(uint64_t from, uint64_t to, char c) {
  to = std::min(to, size_);
  while (to > from) {
    const Page* p = PageAt(to - 1);
    // UINT64_MAX means no match, both here and below.
    if (!p) return UINT64_MAX;
    uint64_t base = p->number * kPageBytes;
    size_t begin = from > base ? size_t(from - base) : 0;
    size_t end = size_t(std::min<uint64_t>(to - base, p->bytes.size()));
    for (size_t i = end; i > begin; --i)
      if (p->bytes[i - 1] == c) return base + i - 1;
    // The walk ends at the start of the file or once this page already begins at or below `from`.
    if (base == 0 || base <= from) return UINT64_MAX;
    to = base;
  }
  return UINT64_MAX;
}

}  // namespace qv::app
