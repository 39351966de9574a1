// The viewers' Find: a search for a byte string through a file of any size, forward or
// backward from a position, exact or ignoring the case of the letters A to Z, done in steps
// so that the caller's screen keeps answering between two of them.
//
// The search reads the file through a handle of its own in large chunks (kChunkBytes, each
// overlapping the next by the pattern's length less one, so that a match across two chunks
// is found), never through the viewer's page cache: a search of a large file must neither
// evict the pages shown nor be slowed by them.
//
//   ByteSearch s;
//   if (s.Start("C:\\BIG.TXT", "needle", ByteSearch::Options{.ignore_case = true}, 0, &r))
//     while (s.Step(64 << 20) == ByteSearch::State::kRunning) { /* look at the keyboard */ }
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace qv::app {

// The bytes of hexadecimal text such as "0D 0A", "0d0a" or "4D 5A 90": pairs of digits,
// blanks between pairs allowed. False (out unchanged) for an odd digit, any other character
// or no digit at all.
bool ParseHexBytes(std::string_view text, std::string* out);

// Where `pattern` first occurs in `bytes` from `from` on (exact, or ignoring the case of A to
// Z); npos when nowhere. The one matcher of the search, tested on its own.
size_t FindBytes(std::string_view bytes, std::string_view pattern, bool ignore_case,
                 size_t from = 0);

class ByteSearch {
 public:
  static constexpr size_t kChunkBytes = size_t(4) << 20;

  struct Options {
    bool ignore_case = false;
    bool forward = true;
  };
  enum class State { kRunning, kFound, kNotFound, kFailed };

  // Opens the file and sets out: forward, the first match that starts at `from` or after;
  // backward, the last match that starts before `from`. False (the I/O result in *error)
  // when the file cannot be opened; an empty pattern finds nothing.
  bool Start(std::string_view dos_path, std::string pattern, Options options, uint64_t from,
             IoResult* error);
  // Searches about `budget` more bytes; kRunning while there is more to search.
  State Step(size_t budget);
  State state() const { return state_; }
  // The offset of the match (kFound).
  uint64_t Match() const { return match_; }
  // The read that failed (kFailed) and where.
  IoResult Error() const { return error_; }
  uint64_t ErrorOffset() const { return error_offset_; }
  // How much of the way has been searched, 0 to 100.
  int Percent() const;
  size_t PatternSize() const { return pattern_.size(); }

 private:
  // Reads [at, at + n) into buffer_; false on a failed read (state_ then kFailed).
  bool ReadChunk(uint64_t at, size_t n);
  // One chunk forward from next_ (backward: the chunk that ends at next_).
  void StepForward();
  void StepBackward();

  std::unique_ptr<File> file_;
  std::string pattern_;
  Options options_;
  State state_ = State::kNotFound;
  uint64_t size_ = 0;
  uint64_t origin_ = 0;  // where the search set out
  uint64_t next_ = 0;    // forward: the next match start to try; backward: the bound below
                         // which the remaining match starts lie
  uint64_t match_ = 0;
  IoResult error_ = IoResult::kOk;
  uint64_t error_offset_ = 0;
  std::vector<char> buffer_;
};

}  // namespace qv::app
