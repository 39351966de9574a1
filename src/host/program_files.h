// Where the program's own data files lie: the resource file QVPRO.REZ and the help file
// QVPRO.HLP. Besides the places the program searches by name (the start directory, PATH),
// they are found beside the running executable (a build directory) and in the data
// directory of an installation: <prefix>/share/qvpro for <prefix>/bin/qvpro, so that an
// installation works under any prefix it was installed to.
#pragma once

#include <string>
#include <vector>

namespace qv {

// The directory of the running executable ("" when the system does not say).
std::string ExecutableDirectory();

// The executable's directory, then the installation's data directory beside it; only
// those that exist, each once.
std::vector<std::string> ProgramDataDirectories();

// The version of the program and its companion ("1.0").
const char* ProgramVersion();

}  // namespace qv
