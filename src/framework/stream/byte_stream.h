// Byte streams under the object stream: one interface and a memory implementation; files
// are read and written through the host layer (host_file_stream.h). Reads are all-or-nothing: a
// read that cannot deliver every byte asked for delivers none and fails, so a truncated input can
// never be mistaken for data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::stream {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual bool Read(void* buffer, size_t count) = 0;
  virtual bool Write(const void* buffer, size_t count) = 0;
  virtual int64_t Position() const = 0;
  virtual int64_t Size() const = 0;
  virtual bool Seek(int64_t position) = 0;
  virtual bool Flush() { return true; }
  // Bytes between the position and the end; a bound for every count read from the stream.
  int64_t Remaining() const {
    int64_t left = Size() - Position();
    return left > 0 ? left : 0;
  }
};

class MemoryStream : public ByteStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
  MemoryStream(const uint8_t* bytes, size_t count) : data_(bytes, bytes + count) {}

  bool Read(void* buffer, size_t count) override;
  bool Write(const void* buffer, size_t count) override;
  int64_t Position() const override { return static_cast<int64_t>(pos_); }
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
  bool Seek(int64_t position) override;

  const std::vector<uint8_t>& bytes() const { return data_; }
  std::vector<uint8_t> TakeBytes() { return std::move(data_); }

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace qv::stream
