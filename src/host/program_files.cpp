/*
 * Finds the program's own data directories and gives its version. ExecutableDirectory reads the
 * Linux /proc/self/exe link and cuts it at the last slash. ProgramDataDirectories builds on it
 * with the executable's directory, then the data directory reached from it by
 * QV_RELATIVE_DATA_DIR.
 */
#include "host/program_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#ifndef QV_VERSION
#define QV_VERSION "0"
#endif
// The data directory relative to the directory of the installed executables.
#ifndef QV_RELATIVE_DATA_DIR
#define QV_RELATIVE_DATA_DIR "../share/qvpro"
#endif

namespace qv {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/usr/local/bin/../share/qvpro" as "/usr/local/share/qvpro": the name a message shows.
std::string Normal(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace

std::string ExecutableDirectory() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  // An executable directly under the root, such as "/qvpro", gives "/" rather than an empty
  // string.
  return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::vector<std::string> ProgramDataDirectories() {
  std::vector<std::string> out;
  const std::string exe_dir = ExecutableDirectory();
  if (IsDirectory(exe_dir)) out.push_back(exe_dir);
  std::string data = Normal(exe_dir + "/" + QV_RELATIVE_DATA_DIR);
  // The empty check keeps a failed lookup from turning "/../share/qvpro" into a root-relative
  // directory. The inequality keeps a data directory that resolves to the executable's own from
  // appearing twice.
  if (!exe_dir.empty() && IsDirectory(data) && data != exe_dir) out.push_back(data);
  return out;
}

const char* ProgramVersion() { return QV_VERSION; }

}  // namespace qv
