/*
 * An in-memory volume file: reads copy out of a byte vector, and writes grow it when needed.
 */
#include "format/volume_format_file.h"

#include <algorithm>
#include <cstring>

namespace qv::volume {
// A short read copies what exists and returns 100, e.g. 10 bytes at offset 8 of a 12-byte file
// copy 4.
int MemoryVolumeFile::ReadAt(int64_t offset, std::span<uint8_t> out) {
  if (offset < 0) return 154;
  const auto size = static_cast<int64_t>(bytes_.size());
  int64_t available = offset >= size ? 0 : size - offset;
  const size_t count = std::min(static_cast<size_t>(std::max<int64_t>(available, 0)), out.size());
  if (count > 0) std::copy_n(bytes_.begin() + offset, count, out.begin());
  return count == out.size() ? 0 : 100;
}

// Writing past the end zero-fills any gap, since resize value-initialises the new bytes.
int MemoryVolumeFile::WriteAt(int64_t offset, std::span<const uint8_t> bytes) {
  if (offset < 0) return 154;
  auto end = static_cast<size_t>(offset) + bytes.size();
  if (end > bytes_.size()) bytes_.resize(end);
  if (!bytes.empty()) std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
  return 0;
}

}  // namespace qv::volume
