/*
 * Finds the help file by gathering directories — the parts of a PATH-style string, then the
 * program's directory and the start directory — and returning the first readable candidate. The
 * overload without arguments gets these from the environment, /proc/self/exe and the host, and
 * only then tries the installation's data directories.
 */
#include "app/shell/help.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "host/host.h"
#include "host/program_files.h"

namespace qv::app {

namespace {

bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

std::string ProgramDirectory() {
  std::vector<char> buf(4096);
  // readlink does not terminate its text, so exactly n bytes are used; on failure the directory is
  // empty.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  std::string exe(buf.data(), size_t(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

std::string FindHelpFile(const std::string& path_variable, const std::string& program_dir,
                         const std::string& start_dir) {
  std::vector<std::string> dirs;
  // start may run to one past the size so that the last element is taken; empty elements, as in
  // "a::b", are skipped.
  for (size_t start = 0; start <= path_variable.size();) {
    size_t end = path_variable.find(':', start);
    if (end == std::string::npos) end = path_variable.size();
    if (end > start) dirs.push_back(path_variable.substr(start, end - start));
    start = end + 1;
  }
  if (!program_dir.empty()) dirs.push_back(program_dir);
  if (!start_dir.empty()) dirs.push_back(start_dir);
  // The names form the outer loop, so a QVPRO.HLP in any directory wins over a QV4D.HLP in the
  // first one.
  for (const char* name : {"QVPRO.HLP", "QV4D.HLP"})
    for (const std::string& dir : dirs) {
      std::string path = dir + (dir.back() == '/' ? "" : "/") + name;
      if (Readable(path)) return path;
    }
  return {};
}

std::string FindHelpFile() {
  const char* path = std::getenv("PATH");
  std::string start;
  CurrentHost().HostPath(CurrentHost().StartDirectory(), &start);
  std::string found = FindHelpFile(path ? path : "", ProgramDirectory(), start);
  // An installed program keeps its help in the installation's data directory.
  for (const std::string& dir : ProgramDataDirectories()) {
    if (!found.empty()) break;
    found = FindHelpFile("", dir, "");
  }
  return found;
}

}  // namespace qv::app
