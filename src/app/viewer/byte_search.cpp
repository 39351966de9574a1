#include "app/viewer/byte_search.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv::app {

namespace {

constexpr std::array<uint8_t, 256> MakeFold() {
  std::array<uint8_t, 256> fold{};
  for (int c = 0; c < 256; ++c) fold[size_t(c)] = uint8_t(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return fold;
}
constexpr std::array<uint8_t, 256> kFold = MakeFold();

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HasLetter(std::string_view pattern) {
  return std::any_of(pattern.begin(), pattern.end(), [](char c) {
    return kFold[uint8_t(c)] != uint8_t(c) || (c >= 'a' && c <= 'z');
  });
}

// Horspool's search with both cases of a letter taken as one. The skip table is indexed by
// the text's bytes as they are (both cases of a letter get the skip of the letter), and the
// pattern's last byte skips 0, so that the inner loop only jumps until a candidate's last
// byte matches; then the rest is compared and the search moves by that byte's real skip.
size_t FindFolded(std::string_view bytes, std::string_view pattern, size_t from) {
  const size_t m = pattern.size(), n = bytes.size();
  if (m == 0 || from > n || n - from < m) return std::string_view::npos;
  std::string folded(pattern);
  for (char& c : folded) c = char(kFold[uint8_t(c)]);
  std::array<size_t, 256> folded_skip;
  folded_skip.fill(m);
  for (size_t i = 0; i + 1 < m; ++i) folded_skip[uint8_t(folded[i])] = m - 1 - i;
  const auto* pat = reinterpret_cast<const uint8_t*>(folded.data());
  const uint8_t last = pat[m - 1];
  const size_t last_shift = folded_skip[last];
  std::array<size_t, 256> skip;
  for (int c = 0; c < 256; ++c) skip[size_t(c)] = folded_skip[kFold[size_t(c)]];
  for (int c = 0; c < 256; ++c)
    if (kFold[size_t(c)] == last) skip[size_t(c)] = 0;
  const auto* text = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t limit = n - m;
  size_t at = from;
  while (at <= limit) {
    size_t k;
    while ((k = skip[text[at + m - 1]]) != 0) {
      at += k;
      if (at > limit) return std::string_view::npos;
    }
    size_t i = 0;
    while (i + 1 < m && kFold[text[at + i]] == pat[i]) ++i;
    if (i + 1 >= m) return at;
    at += last_shift;
  }
  return std::string_view::npos;
}

}  // namespace

bool ParseHexBytes(std::string_view text, std::string* out) {
  std::string bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (high >= 0) return false;  // a blank inside a pair
      continue;
    }
    const int d = HexDigit(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(char(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0 || bytes.empty()) return false;
  *out = std::move(bytes);
  return true;
}

size_t FindBytes(std::string_view bytes, std::string_view pattern, bool ignore_case, size_t from) {
  if (pattern.empty() || from > bytes.size() || bytes.size() - from < pattern.size())
    return std::string_view::npos;
  if (ignore_case && HasLetter(pattern)) return FindFolded(bytes, pattern, from);
  const void* hit =
      memmem(bytes.data() + from, bytes.size() - from, pattern.data(), pattern.size());
  return hit ? size_t(static_cast<const char*>(hit) - bytes.data()) : std::string_view::npos;
}

bool ByteSearch::Start(std::string_view dos_path, std::string pattern, Options options,
                       uint64_t from, IoResult* error) {
  std::unique_ptr<File> f;
  IoResult r = CurrentHost().Open(dos_path, OpenMode::kRead, &f);
  int64_t size = 0;
  if (Ok(r)) r = f->Size(&size);
  if (!Ok(r)) {
    if (error) *error = r;
    state_ = State::kFailed;
    error_ = r;
    error_offset_ = 0;
    return false;
  }
  file_ = std::move(f);
  pattern_ = std::move(pattern);
  options_ = options;
  size_ = uint64_t(std::max<int64_t>(size, 0));
  origin_ = next_ = std::min(from, size_);
  error_ = IoResult::kOk;
  state_ = pattern_.empty() || pattern_.size() > size_ ? State::kNotFound : State::kRunning;
  return true;
}

bool ByteSearch::ReadChunk(uint64_t at, size_t n) {
  buffer_.resize(n);
  size_t got = 0;
  IoResult r = file_->Seek(int64_t(at));
  if (Ok(r)) r = file_->Read(buffer_.data(), n, &got);
  if (!Ok(r)) {
    // The medium failed: the search ends with the error, never with a false "not found".
    error_ = r;
    error_offset_ = at;
    state_ = State::kFailed;
    return false;
  }
  // A file that shrank since the search began ends where it ends now.
  buffer_.resize(got);
  return true;
}

void ByteSearch::StepForward() {
  const size_t m = pattern_.size();
  if (next_ + m > size_) {
    state_ = State::kNotFound;
    return;
  }
  // Match starts in [next_, next_ + kChunkBytes), so the chunk reaches m - 1 bytes beyond.
  const uint64_t want = std::min<uint64_t>(kChunkBytes + m - 1, size_ - next_);
  if (!ReadChunk(next_, size_t(want))) return;
  if (buffer_.size() < m) {
    state_ = State::kNotFound;
    return;
  }
  const std::string_view chunk(buffer_.data(), buffer_.size());
  const size_t hit = FindBytes(chunk, pattern_, options_.ignore_case);
  if (hit != std::string_view::npos) {
    match_ = next_ + hit;
    state_ = State::kFound;
    return;
  }
  const uint64_t advanced = buffer_.size() - (m - 1);
  if (buffer_.size() < want) {
    state_ = State::kNotFound;  // the file ended early
    return;
  }
  next_ += advanced;
}

void ByteSearch::StepBackward() {
  const size_t m = pattern_.size();
  // Starts below next_ that leave room for the whole pattern.
  const uint64_t bound = std::min<uint64_t>(next_, size_ - m + 1);
  if (bound == 0) {
    state_ = State::kNotFound;
    return;
  }
  const uint64_t low = bound > kChunkBytes ? bound - kChunkBytes : 0;
  if (!ReadChunk(low, size_t(bound - low + m - 1))) return;
  const std::string_view chunk(buffer_.data(), buffer_.size());
  // The last match that starts below `bound` within the chunk.
  size_t last = std::string_view::npos;
  for (size_t at = FindBytes(chunk, pattern_, options_.ignore_case); at != std::string_view::npos;
       at = FindBytes(chunk, pattern_, options_.ignore_case, at + 1)) {
    if (low + at >= bound) break;
    last = at;
  }
  if (last != std::string_view::npos) {
    match_ = low + last;
    state_ = State::kFound;
    return;
  }
  next_ = low;
  if (low == 0) state_ = State::kNotFound;
}

ByteSearch::State ByteSearch::Step(size_t budget) {
  size_t done = 0;
  while (state_ == State::kRunning && done < budget) {
    if (options_.forward)
      StepForward();
    else
      StepBackward();
    done += kChunkBytes;
  }
  return state_;
}

int ByteSearch::Percent() const {
  if (state_ != State::kRunning) return 100;
  const uint64_t way = options_.forward ? size_ - origin_ : origin_;
  const uint64_t gone = options_.forward ? next_ - origin_ : origin_ - next_;
  if (way == 0) return 100;
  return int(std::min<uint64_t>(100, uint64_t((unsigned __int128)gone * 100 / way)));
}

}  // namespace qv::app
