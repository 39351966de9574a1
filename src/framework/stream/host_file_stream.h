// A byte stream over a file of the host layer: the file is named by a DOS path and opened
// through CurrentHost(), so its I/O results, the critical-error handler and the fault host
// of the tests all apply. Buffered (4,096 bytes, as the program's definition files have
// always been read and written); reads are all-or-nothing like every ByteStream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/stream/byte_stream.h"
#include "host/host.h"

namespace qv::stream {

class HostFileStream : public ByteStream {
 public:
  enum class Mode {
    kRead,    // an existing file, read only
    kCreate,  // created, or emptied when it exists; written only
  };
  static constexpr size_t kBufferSize = 4096;

  HostFileStream() = default;
  // Closes silently: call Close() to learn whether the data was written.
  ~HostFileStream() override;
  HostFileStream(const HostFileStream&) = delete;
  HostFileStream& operator=(const HostFileStream&) = delete;

  // `access` applies to a file that kCreate makes.
  IoResult Open(std::string_view dos_path, Mode mode, FileAccess access = FileAccess::kShared);
  bool is_open() const { return file_ != nullptr; }
  // The first I/O failure met since Open (kOk while none): what the caller reports.
  IoResult result() const { return result_; }

  // Writes what is buffered and forces the file to the medium.
  bool Sync();
  // Writes what is buffered and closes; false when any write, the flush or the close
  // failed. The stream is closed afterwards in every case.
  bool Close();

  bool Read(void* buffer, size_t count) override;
  bool Write(const void* buffer, size_t count) override;
  int64_t Position() const override { return pos_; }
  int64_t Size() const override;
  bool Seek(int64_t position) override;
  // Hands the buffered bytes to the host (not to the medium: that is Sync).
  bool Flush() override;

 private:
  bool Fail(IoResult r);
  bool Fill();

  std::unique_ptr<File> file_;
  Mode mode_ = Mode::kRead;
  IoResult result_ = IoResult::kOk;
  int64_t pos_ = 0;   // logical position of the stream
  int64_t size_ = 0;  // read mode: the size at open; write mode: the high mark
  std::vector<uint8_t> buffer_;
  size_t buf_begin_ = 0;  // read mode: the unread bytes are [buf_begin_, buffer_.size())
};

}  // namespace qv::stream
