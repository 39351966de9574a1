// The check a file passes before it is shown or run: its attributes are read until that
// works, the user being asked Retry or Abort (the DOS-error box) whenever it does not.
#pragma once

#include <string_view>

namespace qv {

// True when the file at `path` (a DOS path) can be reached; false once the user chose
// Abort (AbortFlag is then set).
bool FileCheck(std::string_view path);

}  // namespace qv
