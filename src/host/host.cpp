#include "host/host.h"

#include <cstdio>
#include <cstdlib>

#include "host/posix_host.h"

namespace qv {
namespace {

Host* g_current = nullptr;

std::unique_ptr<PosixHost>& DefaultHost() {
  static std::unique_ptr<PosixHost> host;
  return host;
}

}  // namespace

int32_t Host::DiskFree(char letter) {
  uint64_t bytes = 0;
  if (!Ok(FreeSpace(letter, &bytes))) return -1;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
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
      std::string error;
      if (!InstallHostFromEnvironment(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
      }
    }
    g_current = DefaultHost().get();
  }
  return *g_current;
}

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
