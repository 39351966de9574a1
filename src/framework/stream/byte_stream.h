// Byte streams under the object stream: one interface, a memory implementation and a file
// implementation over a POSIX file descriptor. Reads are all-or-nothing: a read that cannot
// deliver every byte asked for delivers none and fails, so a truncated input can never be
// mistaken for data.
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

// A file opened either for reading or for writing (created or truncated), buffered so that
// the many small fields of a catalog do not each cost a system call.
class FileStream : public ByteStream {
 public:
  enum class Mode { kRead, kCreate };
  FileStream() = default;
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Host path. Returns false and keeps errno in last_errno() on failure.
  bool Open(const std::string& path, Mode mode);
  bool is_open() const { return fd_ >= 0; }
  // Writes what is buffered, then forces the file to the medium (fdatasync).
  bool Sync();
  // Flushes and closes; false when a buffered write or the close failed.
  bool Close();
  int last_errno() const { return errno_; }

  bool Read(void* buffer, size_t count) override;
  bool Write(const void* buffer, size_t count) override;
  int64_t Position() const override { return pos_; }
  int64_t Size() const override;
  bool Seek(int64_t position) override;
  bool Flush() override;

 private:
  bool Fill();
  int fd_ = -1;
  Mode mode_ = Mode::kRead;
  int errno_ = 0;
  int64_t pos_ = 0;   // logical position of the stream
  int64_t size_ = 0;  // size of the file (read mode: at open; write mode: high mark)
  std::vector<uint8_t> buffer_;
  size_t buf_begin_ = 0;  // read mode: unread part of buffer_ is [buf_begin_, buffer_.size())
};

}  // namespace qv::stream
