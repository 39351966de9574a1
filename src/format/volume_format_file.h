// The one place where the volume format code touches a file: a volume file seen as bytes
// at offsets. Results are the run-time's I/O result codes (0 success, 100 a read that
// moved fewer bytes than asked, 101 disk full, 154 I/O error, ...).
//
// The program's volume files are opened through the host layer (host_volume_file.h);
// MemoryVolumeFile serves tests and fuzzing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qv::volume {

class VolumeFileIo {
 public:
  virtual ~VolumeFileIo() = default;
  // Size of the file in bytes, or -1 when it cannot be taken.
  virtual int64_t Size() = 0;
  // Reads exactly out.size() bytes at offset; a read that ends early is result 100.
  virtual int ReadAt(int64_t offset, std::span<uint8_t> out) = 0;
  // Writes all of `bytes` at offset, growing the file when needed.
  virtual int WriteAt(int64_t offset, std::span<const uint8_t> bytes) = 0;
};

class MemoryVolumeFile : public VolumeFileIo {
 public:
  MemoryVolumeFile() = default;
  explicit MemoryVolumeFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  int ReadAt(int64_t offset, std::span<uint8_t> out) override;
  int WriteAt(int64_t offset, std::span<const uint8_t> bytes) override;

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace qv::volume
