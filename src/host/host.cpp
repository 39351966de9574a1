#include "host/host.h"

#include <unistd.h>

#include "host/dos_attributes.h"
#include "host/posix_host.h"

namespace qv {
namespace {

Host* g_current = nullptr;
std::string g_install_error;

std::unique_ptr<PosixHost>& DefaultHost() {
  static std::unique_ptr<PosixHost> host;
  return host;
}

// A host on which every drive is without a disk: the one mapped drive and C: (the working
// directory's) stand for a root that does not exist. Every file and directory call fails
// with its I/O result (not ready); nothing is read or written anywhere.
std::unique_ptr<PosixHost> DrivelessHost() {
  PosixHostConfig config;
  config.drives = "Z=/nonexistent/qv-no-drive";
  config.devices = "";
  config.working_dir = "/nonexistent/qv-no-drive";
  std::string ignored;
  return PosixHost::Create(config, &ignored);
}

}  // namespace

LockAttempt Host::TakeLock(std::string_view /*path*/, std::unique_ptr<HostLock>* lock) {
  *lock = std::make_unique<HostLock>();
  return {};
}

IoResult Host::MakeLink(std::string_view /*path*/, std::string_view /*target*/) {
  return IoResult::kAccessDenied;
}
IoResult Host::SetHostStat(std::string_view /*path*/, const HostStat& /*stat*/, bool /*owner*/) {
  return IoResult::kOk;
}
bool Host::OwnerName(uint32_t /*uid*/, std::string* /*name*/) { return false; }
bool Host::GroupName(uint32_t /*gid*/, std::string* /*name*/) { return false; }
bool Host::OwnerNumber(std::string_view /*name*/, uint32_t* /*uid*/) { return false; }
bool Host::GroupNumber(std::string_view /*name*/, uint32_t* /*gid*/) { return false; }

LockAttempt Host::TakeMediaLock(char /*letter*/, std::unique_ptr<HostLock>* lock) {
  *lock = std::make_unique<HostLock>();
  return {};
}

int CurrentProcessId() { return static_cast<int>(::getpid()); }

int32_t Host::DiskFree(char letter) {
  uint64_t bytes = 0;
  if (!Ok(FreeSpace(letter, &bytes))) return -1;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

IoResult Host::ListNames(std::string_view dir_path, std::string_view mask, DirectoryNames* out) {
  out->files.clear();
  out->dirs.clear();
  const std::string base = std::string(dir_path) + "\\";
  SearchRec rec;
  IoResult r = FindFirst(base + std::string(mask), kAttrAnyFile, &rec);
  for (; Ok(r); r = FindNext(&rec))
    if (rec.name != "." && rec.name != "..") out->files.push_back(rec.name);
  if (r != IoResult::kNoMoreFiles) return r;
  r = FindFirst(base + "*.*", kAttrDirectory | kAttrHidden | kAttrSystem, &rec);
  for (; Ok(r); r = FindNext(&rec))
    if ((rec.attr & kAttrDirectory) && rec.name != "." && rec.name != "..")
      out->dirs.push_back(rec.name);
  return r == IoResult::kNoMoreFiles ? IoResult::kOk : r;
}

std::string Host::StartPath(std::string_view name) {
  std::string dir = StartDirectory();
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir + std::string(name);
}

bool InstallHostFromEnvironment(std::string* error) {
  std::unique_ptr<PosixHost> host = PosixHost::FromEnvironment(error);
  if (!host) return false;
  DefaultHost() = std::move(host);
  g_current = DefaultHost().get();
  return true;
}

Host& CurrentHost() {
  if (!g_current) {
    if (!DefaultHost()) {
      // The programs install their host at start and end with the reason when the drive map
      // is malformed. Library code never ends the process: what reaches here without a host
      // and with a malformed map gets a host without drives, and the reason is kept.
      std::string error;
      if (!InstallHostFromEnvironment(&error)) {
        g_install_error = error;
        DefaultHost() = DrivelessHost();
      }
    }
    g_current = DefaultHost().get();
  }
  return *g_current;
}

const std::string& HostInstallError() { return g_install_error; }

Host* SetCurrentHost(Host* host) {
  Host* previous = g_current;
  g_current = host;
  return previous;
}

std::string QuoteForShell(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

}  // namespace qv
