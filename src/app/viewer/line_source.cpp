/*
 * Provides lines by position: lines held in a vector are reached by index, and lines of a file by
 * byte offset, found by scanning FileData for line feeds. FileLines remembers each pair of
 * neighbouring line starts it finds, so Next and Prev over lines already visited read nothing
 * again.
 */
#include "app/viewer/line_source.h"

#include <algorithm>

namespace qv::app {

std::string MemoryLines::Text(uint64_t pos, size_t max_bytes, bool* complete) {
  if (pos >= lines.size()) {
    if (complete) *complete = true;
    return {};
  }
  const std::string& l = lines[size_t(pos)];
  // Complete when the line fits within max_bytes; otherwise the text is cut to that length.
  if (complete) *complete = l.size() <= max_bytes;
  return l.substr(0, max_bytes);
}

void FileLines::Remember(uint64_t start, uint64_t next) {
  // Each map is emptied whole once it holds kCachedStarts entries, which bounds memory without
  // tracking use.
  if (next_of_.size() >= kCachedStarts) next_of_.clear();
  if (prev_of_.size() >= kCachedStarts) prev_of_.clear();
  next_of_[start] = next;
  prev_of_[next] = start;
}

std::string FileLines::Text(uint64_t pos, size_t max_bytes, bool* complete) {
  std::string out;
  uint64_t end = data_.Size();
  if (pos >= end) {
    if (complete) *complete = true;
    return out;
  }
  uint64_t limit = pos + std::min<uint64_t>(max_bytes, end - pos);
  uint64_t lf = data_.Find(pos, limit, '\n');
  data_.Read(pos, size_t(lf - pos), &out);
  // The line is whole when its line feed fell inside the bytes allowed, or when those bytes
  // reached the end of the file.
  bool whole = lf < limit || limit == end;
  // The carriage return is dropped only before a line feed that was found: "ab\r\ncd" at position
  // 0 gives "ab".
  if (lf < limit && !out.empty() && out.back() == '\r') out.pop_back();
  if (complete) *complete = whole;
  return out;
}

uint64_t FileLines::Next(uint64_t pos) {
  uint64_t end = data_.Size();
  if (pos >= end) return end;
  if (auto it = next_of_.find(pos); it != next_of_.end()) return it->second;
  uint64_t lf = data_.Find(pos, end, '\n');
  uint64_t next = lf < end ? lf + 1 : end;
  Remember(pos, next);
  return next;
}

uint64_t FileLines::Prev(uint64_t pos) {
  uint64_t end = data_.Size();
  pos = std::min(pos, end);
  if (pos == 0) return 0;
  if (auto it = prev_of_.find(pos); it != prev_of_.end()) return it->second;
  // Skip the line feed that ends the line before `pos`, then find the one before it.
  uint64_t to = pos;
  // At a line start, the byte before is the line feed ending the previous line; skipping it lets
  // the search find the feed before that line. For "ab\ncd\n" at pos 6, to becomes 5, the feed at
  // 2 is found, and the last line starts at 3.
  if (data_.At(to - 1) == '\n') --to;
  uint64_t lf = to > 0 ? data_.FindBack(0, to, '\n') : UINT64_MAX;
  uint64_t start = lf == UINT64_MAX ? 0 : lf + 1;
  Remember(start, pos);
  return start;
}

uint64_t FileLines::LineStart(uint64_t pos) {
  uint64_t end = data_.Size();
  if (pos >= end) return Prev(end);
  if (pos == 0) return 0;
  // The byte at pos lies outside the search, so a line feed at pos belongs to the line it ends.
  uint64_t lf = data_.FindBack(0, pos, '\n');
  return lf == UINT64_MAX ? 0 : lf + 1;
}

}  // namespace qv::app
