#include "framework/stream/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qv::stream {

namespace {
constexpr size_t kFileBufferSize = 64 * 1024;
}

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

FileStream::~FileStream() { Close(); }

bool FileStream::Open(const std::string& path, Mode mode) {
  Close();
  mode_ = mode;
  int flags = mode == Mode::kRead ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    errno_ = errno;
    return false;
  }
  pos_ = 0;
  size_ = 0;
  buffer_.clear();
  buf_begin_ = 0;
  if (mode == Mode::kRead) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      errno_ = errno;
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    size_ = st.st_size;
  }
  return true;
}

bool FileStream::Fill() {
  buffer_.resize(kFileBufferSize);
  buf_begin_ = 0;
  for (;;) {
    ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      errno_ = errno;
      buffer_.clear();
      return false;
    }
    buffer_.resize(static_cast<size_t>(got));
    return got > 0;
  }
}

bool FileStream::Read(void* buffer, size_t count) {
  if (fd_ < 0 || mode_ != Mode::kRead) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (buf_begin_ >= buffer_.size() && !Fill()) {
      // Short read: the bytes already moved are consumed, the read as a whole fails.
      pos_ += static_cast<int64_t>(done);
      return false;
    }
    size_t take = std::min(count - done, buffer_.size() - buf_begin_);
    std::memcpy(out + done, buffer_.data() + buf_begin_, take);
    buf_begin_ += take;
    done += take;
  }
  pos_ += static_cast<int64_t>(count);
  return true;
}

bool FileStream::Write(const void* buffer, size_t count) {
  if (fd_ < 0 || mode_ != Mode::kCreate) return false;
  const auto* in = static_cast<const uint8_t*>(buffer);
  if (buffer_.size() + count > kFileBufferSize && !Flush()) return false;
  if (count >= kFileBufferSize) {
    size_t done = 0;
    while (done < count) {
      ssize_t put = ::write(fd_, in + done, count - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        errno_ = put < 0 ? errno : ENOSPC;
        return false;
      }
      done += static_cast<size_t>(put);
    }
  } else {
    buffer_.insert(buffer_.end(), in, in + count);
  }
  pos_ += static_cast<int64_t>(count);
  size_ = std::max(size_, pos_);
  return true;
}

bool FileStream::Flush() {
  if (fd_ < 0 || mode_ != Mode::kCreate) return fd_ >= 0;
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      errno_ = put < 0 ? errno : ENOSPC;
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(done));
      return false;
    }
    done += static_cast<size_t>(put);
  }
  buffer_.clear();
  return true;
}

int64_t FileStream::Size() const { return size_; }

bool FileStream::Seek(int64_t position) {
  if (fd_ < 0 || position < 0) return false;
  if (mode_ == Mode::kCreate && !Flush()) return false;
  if (::lseek(fd_, position, SEEK_SET) < 0) {
    errno_ = errno;
    return false;
  }
  buffer_.clear();
  buf_begin_ = 0;
  pos_ = position;
  return true;
}

bool FileStream::Sync() {
  if (fd_ < 0) return false;
  if (!Flush()) return false;
  if (mode_ == Mode::kCreate && ::fdatasync(fd_) != 0) {
    errno_ = errno;
    return false;
  }
  return true;
}

bool FileStream::Close() {
  if (fd_ < 0) return true;
  bool ok = Flush();
  if (::close(fd_) != 0 && ok) {
    errno_ = errno;
    ok = false;
  }
  fd_ = -1;
  buffer_.clear();
  buf_begin_ = 0;
  return ok;
}

}  // namespace qv::stream
