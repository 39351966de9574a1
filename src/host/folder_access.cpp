#include "host/folder_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

bool HostFolderExists(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

IoResult HostFolderWritable(const std::string& host_path) {
  if (!HostFolderExists(host_path)) return IoResult::kDriveNotReady;
  // Making a file takes write and search permission on the folder; access() answers for
  // the real user, as the program runs, and says EROFS before the permission bits.
  if (::access(host_path.c_str(), W_OK | X_OK) == 0) return IoResult::kOk;
  if (errno == EROFS) return IoResult::kWriteProtected;
  return errno == ENOENT || errno == ENOTDIR ? IoResult::kDriveNotReady : IoResult::kAccessDenied;
}

}  // namespace qv
