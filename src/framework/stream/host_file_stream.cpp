/*
 * Gives a byte stream over a host file opened either for reading or for creating. Reads copy from
 * a buffer that Fill refills from the file. Writes collect in the same buffer and reach the file
 * on Flush, Seek, Close, or when the buffer would overflow. pos_ is the logical position, buffered
 * bytes included. The first failure stays in result_: after it, writes are refused and Close
 * reports failure.
 */
#include "framework/stream/host_file_stream.h"

#include <algorithm>
#include <cstring>

namespace qv::stream {

HostFileStream::~HostFileStream() {
  if (file_) file_->Close();
}

// Only the first failure is kept; later ones return false without replacing it.
bool HostFileStream::Fail(IoResult r) {
  if (Ok(result_)) result_ = r;
  return false;
}

// Reopening closes any previous file first and resets all position and buffer state.
IoResult HostFileStream::Open(std::string_view dos_path, Mode mode, FileAccess access) {
  if (file_) Close();
  file_.reset();
  mode_ = mode;
  result_ = IoResult::kOk;
  pos_ = 0;
  size_ = 0;
  buffer_.clear();
  buf_begin_ = 0;
  IoResult r = mode == Mode::kRead ? CurrentHost().Open(dos_path, OpenMode::kRead, &file_)
                                   : CurrentHost().Create(dos_path, &file_, access);
  if (!Ok(r)) {
    file_.reset();
    result_ = r;
    return r;
  }
  if (mode == Mode::kRead) {
    r = file_->Size(&size_);
    if (!Ok(r)) {
      file_->Close();
      file_.reset();
      result_ = r;
      return r;
    }
  }
  buffer_.reserve(kBufferSize);
  return IoResult::kOk;
}

int64_t HostFileStream::Size() const {
  if (mode_ == Mode::kRead) return size_;
  // While creating, bytes still in the buffer may lie past size_, so the position counts as well.
  return std::max(size_, pos_);
}

// Returns false both at end of file and on an error; only an error is recorded in result_.
bool HostFileStream::Fill() {
  buffer_.resize(kBufferSize);
  buf_begin_ = 0;
  size_t got = 0;
  IoResult r = file_->Read(buffer_.data(), buffer_.size(), &got);
  buffer_.resize(Ok(r) ? got : 0);
  if (!Ok(r)) return Fail(r);
  return got > 0;
}

bool HostFileStream::Read(void* buffer, size_t count) {
  if (!file_ || mode_ != Mode::kRead) return Fail(IoResult::kInvalidHandle);
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (buf_begin_ >= buffer_.size() && !Fill()) {
      // The file ended (or failed) inside the read: what was moved is consumed, the read
      // as a whole fails.
      pos_ += static_cast<int64_t>(done);
      return Fail(IoResult::kDiskRead);
    }
    size_t take = std::min(count - done, buffer_.size() - buf_begin_);
    std::memcpy(out + done, buffer_.data() + buf_begin_, take);
    buf_begin_ += take;
    done += take;
  }
  pos_ += static_cast<int64_t>(count);
  return true;
}

bool HostFileStream::Write(const void* buffer, size_t count) {
  if (!file_ || mode_ != Mode::kCreate) return Fail(IoResult::kInvalidHandle);
  if (!Ok(result_)) return false;  // nothing after a failed write: the file has a hole
  const auto* in = static_cast<const uint8_t*>(buffer);
  // When the new bytes would overflow the buffer, the buffered bytes go out first so that the file
  // keeps the order of writes.
  if (buffer_.size() + count > kBufferSize && !Flush()) return false;
  // A write at least as large as the buffer bypasses it and goes straight to the file.
  if (count >= kBufferSize) {
    size_t written = 0;
    IoResult r = file_->Write(in, count, &written);
    // Advances by what was actually written, even when the write failed partway.
    pos_ += static_cast<int64_t>(written);
    size_ = std::max(size_, pos_);
    return Ok(r) ? true : Fail(r);
  }
  buffer_.insert(buffer_.end(), in, in + count);
  pos_ += static_cast<int64_t>(count);
  return true;
}

bool HostFileStream::Flush() {
  if (!file_) return Fail(IoResult::kInvalidHandle);
  // With nothing buffered, this only reports whether the stream has failed before.
  if (mode_ != Mode::kCreate || buffer_.empty()) return Ok(result_);
  size_t written = 0;
  IoResult r = file_->Write(buffer_.data(), buffer_.size(), &written);
  // The buffer is dropped even when the write fails; the failure is recorded instead.
  buffer_.clear();
  size_ = std::max(size_, pos_);
  return Ok(r) ? Ok(result_) : Fail(r);
}

bool HostFileStream::Seek(int64_t position) {
  if (!file_ || position < 0) return Fail(IoResult::kInvalidHandle);
  if (mode_ == Mode::kCreate) {
    if (!Flush()) return false;
  } else {
    // Inside the buffer: move within it.
    int64_t buf_start = pos_ - static_cast<int64_t>(buf_begin_);
    if (position >= buf_start && position <= buf_start + static_cast<int64_t>(buffer_.size())) {
      buf_begin_ = static_cast<size_t>(position - buf_start);
      pos_ = position;
      return true;
    }
    buffer_.clear();
    buf_begin_ = 0;
  }
  IoResult r = file_->Seek(position);
  if (!Ok(r)) return Fail(r);
  pos_ = position;
  return true;
}

// Pushes the buffer into the file, then asks the host to flush the file itself.
bool HostFileStream::Sync() {
  if (!Flush()) return false;
  IoResult r = file_->Flush();
  return Ok(r) ? true : Fail(r);
}

bool HostFileStream::Close() {
  if (!file_) return Fail(IoResult::kInvalidHandle);
  // Close reports failure if the flush, the close, or any earlier operation failed.
  bool ok = mode_ == Mode::kCreate ? Flush() : true;
  IoResult r = file_->Close();
  file_.reset();
  if (!Ok(r)) return Fail(r);
  return ok && Ok(result_);
}

}  // namespace qv::stream
