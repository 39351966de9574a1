// The host every qvtool command works through, built from QV_DRIVES and QV_DEVICES.
#pragma once

#include <cstdio>
#include <string>

#include "host/host.h"

namespace qvtool {

// Installs the host from the environment. On a malformed QV_DRIVES or QV_DEVICES prints
// the one-line reason and returns false: the command then ends with exit code 2. A working
// directory on no mapped drive is mapped for the run and the line says to which letter.
inline bool SetUpHost() {
  std::string error;
  if (!qv::InstallHostFromEnvironment(&error)) {
    std::fprintf(stderr, "qvtool: %s\n", error.c_str());
    return false;
  }
  // A working directory that no mapped drive holds got a letter for this run.
  if (char letter = qv::CurrentHost().StartDriveForRun())
    std::fprintf(stderr, "qvtool: drive %c: is %s for this run (no drive of QV_DRIVES holds it)\n",
                 letter, qv::CurrentHost().Drive(letter).host_root.c_str());
  return true;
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
