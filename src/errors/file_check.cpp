/*
 * Reads a path's attributes in a loop, asking Retry or Abort after each failure.
 */
#include "errors/file_check.h"

#include "base/program_state.h"
#include "errors/error_log.h"
#include "host/host.h"

namespace qv {

bool FileCheck(std::string_view path) {
  for (;;) {
    AbortFlag() = false;
    SetLastDosError(0);
    uint8_t attr = 0;
    IoResult r = CurrentHost().GetAttr(path, &attr);
    int error = LastDosError();
    // A host failure that left no DOS error still counts, by its result code.
    if (error == 0 && !Ok(r)) error = static_cast<int>(r);
    if (error == 0) return true;
    if (DosErrorBox(static_cast<uint16_t>(error), path) != 0) return false;
  }
}

}  // namespace qv
