// Where the help file is: QVPRO.HLP, else QV4D.HLP, looked for along PATH, then beside
// the program and in the start directory (the build puts it beside the program), and last
// in the data directory of an installation (<prefix>/share/qvpro).
#pragma once

#include <cstdint>
#include <string>

namespace qv::app {

// The text of the error box when no help file can be opened.
constexpr uint16_t kNoHelpFileText = 7084;

// The host path of the help file, or empty. `path_variable` in PATH's form; `program_dir`
// and `start_dir` are host directories (either may be empty).
std::string FindHelpFile(const std::string& path_variable, const std::string& program_dir,
                         const std::string& start_dir);
// The same for this process.
std::string FindHelpFile();

}  // namespace qv::app
