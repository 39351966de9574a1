/*
 * Translates host errno values into the run-time's fixed IoResult codes, and gives each code a
 * short English text for tools and logs. ENOENT is the one errno whose result depends on where it
 * arose. Every errno that is not listed falls to kAccessDenied.
 */
#include "host/io_result.h"

#include <cerrno>

namespace qv {

IoResult IoResultFromErrno(int err, ErrnoSite site) {
  switch (err) {
    case 0:
      return IoResult::kOk;
    case ENOENT:
      // A missing file gives kFileNotFound (2). A missing directory, at ErrnoSite::kDirectory,
      // gives kPathNotFound (3).
      return site == ErrnoSite::kFile ? IoResult::kFileNotFound : IoResult::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return IoResult::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return IoResult::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ELOOP:
      return IoResult::kAccessDenied;
    case EBADF:
      return IoResult::kInvalidHandle;
    case EXDEV:
      return IoResult::kNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return IoResult::kDiskWrite;
    case EROFS:
      return IoResult::kWriteProtected;
    case EIO:
      return IoResult::kDeviceFault;
    default:
      return IoResult::kAccessDenied;
  }
}

const char* IoResultText(IoResult r) {
  switch (r) {
    case IoResult::kOk:
      return "success";
    case IoResult::kFileNotFound:
      return "file not found";
    case IoResult::kPathNotFound:
      return "path not found";
    case IoResult::kTooManyOpenFiles:
      return "too many open files";
    case IoResult::kAccessDenied:
      return "access denied";
    case IoResult::kInvalidHandle:
      return "invalid file handle";
    case IoResult::kNotSameDevice:
      return "not the same drive";
    case IoResult::kNoMoreFiles:
      return "no more files";
    case IoResult::kDiskRead:
      // kDiskRead is the result for a short read, so its text names the end of the file rather
      // than a device failure.
      return "read past the end of the file";
    case IoResult::kDiskWrite:
      return "disk full";
    case IoResult::kWriteProtected:
      return "disk is write-protected";
    case IoResult::kDriveNotReady:
      return "drive not ready";
    case IoResult::kDeviceFault:
      return "device I/O error";
  }
  // Reached only for a number that names no enumerator, such as one cast from stored data.
  return "unknown error";
}

}  // namespace qv
