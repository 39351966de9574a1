// I/O results: the run-time's error codes that every host call returns. The numbers are
// what the program stores and shows, so they never change.
#pragma once

#include <cstdint>

namespace qv {

enum class IoResult : uint16_t {
  kOk = 0,
  kFileNotFound = 2,      // ENOENT on the file itself
  kPathNotFound = 3,      // a directory on the way is missing, ENOTDIR, ENAMETOOLONG, or the
                          // path would leave its drive (a ".." above the root, "/" or NUL in a
                          // component, a link pointing out of the drive)
  kTooManyOpenFiles = 4,  // EMFILE, ENFILE
  kAccessDenied = 5,      // EACCES, EPERM, EISDIR, EEXIST, ENOTEMPTY, ELOOP (a link)
  kInvalidHandle = 6,     // EBADF, or a call on a closed file
  kNotSameDevice = 17,    // EXDEV: a rename across drives
  kNoMoreFiles = 18,      // the directory search has no further entry
  kDiskRead = 100,        // a read that returned fewer bytes than asked
  kDiskWrite = 101,       // ENOSPC, EDQUOT, EFBIG, or a drive's capacity cap reached
  kWriteProtected = 150,  // EROFS
  kDriveNotReady = 152,   // a drive without a disk
  kDeviceFault = 154,     // EIO
};

constexpr int ToInt(IoResult r) { return static_cast<int>(r); }
constexpr bool Ok(IoResult r) { return r == IoResult::kOk; }

// Where the error arose, for the one errno whose meaning depends on it.
enum class ErrnoSite {
  kFile,       // ENOENT means the named file is missing (2)
  kDirectory,  // ENOENT means a directory is missing (3)
};

// Maps a host errno onto an I/O result (0 maps to kOk). Unknown errors count as access
// denied: the call failed and nothing better can be said.
IoResult IoResultFromErrno(int err, ErrnoSite site = ErrnoSite::kFile);

// A short English description ("path not found") for command-line tools and logs.
const char* IoResultText(IoResult r);

}  // namespace qv
