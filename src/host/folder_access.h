// What the host says of a host folder a drive stands on, asked of the folder itself: whether
// it is there, and whether this process may make files in it. Used to tell a medium that is
// not mounted from one that is read-only or closed to the user, before anything is written.
#pragma once

#include <string>

#include "host/io_result.h"

namespace qv {

// True when `host_path` is a directory.
bool HostFolderExists(const std::string& host_path);

// kOk when files can be made in the directory `host_path`; kWriteProtected on a read-only
// file system, kAccessDenied without write permission, kDriveNotReady when it is not there.
IoResult HostFolderWritable(const std::string& host_path);

}  // namespace qv
