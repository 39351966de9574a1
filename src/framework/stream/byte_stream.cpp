/*
 * Keeps a stream in a growable byte vector. A read fails without moving the position when fewer
 * bytes remain than asked for. Writes overwrite from the position and grow the vector past its
 * end. A seek can reach any offset up to the end.
 */
#include "framework/stream/byte_stream.h"

#include <cstring>

namespace qv::stream {

bool MemoryStream::Read(void* buffer, size_t count) {
  if (count > data_.size() - pos_) return false;
  if (count > 0) std::memcpy(buffer, data_.data() + pos_, count);
  pos_ += count;
  return true;
}

bool MemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return true;
  if (pos_ + count > data_.size()) data_.resize(pos_ + count);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ += count;
  return true;
}

bool MemoryStream::Seek(int64_t position) {
  if (position < 0 || static_cast<uint64_t>(position) > data_.size()) return false;
  pos_ = static_cast<size_t>(position);
  return true;
}

}  // namespace qv::stream
