/*
 * Gives volume files two backings behind one positional read and write interface. MemoryVolumeFile
 * works on an in-memory byte vector. PosixVolumeFile works on a host descriptor through pread and
 * pwrite. Failures come back as small numeric results, with errno mapped through IoResultOf. Every
 * method returns 154 for a negative offset. A read that ends early returns 100.
 */
#include "volume/format/volume_format_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qv::volume {
namespace {

// The few errno values a volume file meets, as I/O results. The host layer owns the full
// table; this adapter goes when volume files are opened through it.
int IoResultOf(int error) {
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;
    case EBADF:
      return 6;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    case EROFS:
      return 150;
    default:
      // Any errno not listed here falls into this catch-all result.
      return 154;
  }
}

}  // namespace

int MemoryVolumeFile::ReadAt(int64_t offset, std::span<uint8_t> out) {
  if (offset < 0) return 154;
  const auto size = static_cast<int64_t>(bytes_.size());
  // With 10 bytes, an offset of 8 and a 4-byte `out`, 2 bytes are copied and 100 is returned. At
  // an offset of 12 nothing is copied. An empty `out` always returns 0.
  int64_t available = offset >= size ? 0 : size - offset;
  const size_t count = std::min(static_cast<size_t>(std::max<int64_t>(available, 0)), out.size());
  if (count > 0) std::copy_n(bytes_.begin() + offset, count, out.begin());
  return count == out.size() ? 0 : 100;
}

int MemoryVolumeFile::WriteAt(int64_t offset, std::span<const uint8_t> bytes) {
  if (offset < 0) return 154;
  auto end = static_cast<size_t>(offset) + bytes.size();
  // Growing the vector zero-fills any gap. Writing 3 bytes at offset 6 into 4 bytes leaves 9
  // bytes, with bytes 4 and 5 set to zero.
  if (end > bytes_.size()) bytes_.resize(end);
  if (!bytes.empty()) std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
  return 0;
}

PosixVolumeFile::~PosixVolumeFile() {
  // A negative descriptor means there is none to close.
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<PosixVolumeFile> PosixVolumeFile::Open(const std::string& hostPath, bool writable,
                                                       int& ioResult) {
  // Non-blocking only for the open itself: a FIFO or device given by mistake must not
  // hang the open; it is refused below as no regular file.
  int fd = ::open(hostPath.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    ioResult = IoResultOf(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // When fstat failed, `st` is still zeroed, so the result is 154, not 5.
    ioResult = S_ISDIR(st.st_mode) ? 5 : 154;
    ::close(fd);
    return nullptr;
  }
  int flags = ::fcntl(fd, F_GETFL);
  // Blocking mode is restored for the later reads and writes. If F_GETFL fails, the descriptor
  // stays non-blocking.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  ioResult = 0;
  return std::make_unique<PosixVolumeFile>(fd);
}

int64_t PosixVolumeFile::Size() {
  struct stat st {};
  // Returns -1 on failure, which PageScanner turns into zero pages.
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

int PosixVolumeFile::ReadAt(int64_t offset, std::span<uint8_t> out) {
  if (offset < 0) return 154;
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                        static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      // An interrupted call is retried without counting any bytes.
      if (errno == EINTR) continue;
      return IoResultOf(errno);
    }
    // End of file before `out` is full reports 100, even though the bytes so far are in `out`.
    if (n == 0) return 100;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int PosixVolumeFile::WriteAt(int64_t offset, std::span<const uint8_t> bytes) {
  if (offset < 0) return 154;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoResultOf(errno);
    }
    // A write that makes no progress is reported as 101, the same code as a full disk, so the loop
    // cannot spin.
    if (n == 0) return 101;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace qv::volume
