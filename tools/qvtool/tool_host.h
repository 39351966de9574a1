// The host every qvtool command works through, built from QV_DRIVES and QV_DEVICES.
#pragma once

#include <cstdio>
#include <string>

#include "host/host.h"

namespace qvtool {

// Installs the host from the environment. On a malformed QV_DRIVES or QV_DEVICES prints
// the one-line reason and returns false: the command then ends with exit code 2.
inline bool SetUpHost() {
  std::string error;
  if (qv::InstallHostFromEnvironment(&error)) return true;
  std::fprintf(stderr, "qvtool: %s\n", error.c_str());
  return false;
}

// 1474560 -> "1,474,560".
inline std::string GroupedNumber(unsigned long long n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace qvtool
