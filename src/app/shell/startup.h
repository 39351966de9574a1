// The desktop program from start to end: the host from the environment, the resource
// file (appended to the program, else QVPRO.REZ or QV4D.REZ in the start directory, along
// PATH and beside the program) with every stored class registered and every stored view
// checked, the string list, the country settings and the critical-error handler; only then
// the terminal, the application and its event loop. At the end the terminal is given back
// with the about box left above the shell's prompt, and the exit directory (when one was
// chosen) is written to the file that QV_EXIT_DIR_FILE names.
#pragma once

#include <string>
#include <vector>

namespace qv::app {

// The process's exit code: 0 after a normal end; 1 when the resources cannot be used (with
// their line on standard output) or there is no terminal; 2 when the drive map is wrong.
// --help and --version print their text and return 0 before anything else; another word
// starting with "--" is refused with 2.
int RunDesktop(int argc, char** argv);

// What an exit directory chosen in the tree becomes: a drive's line ("E: [/srv/data]")
// gives its root ("E:\"), a drive letter alone gets its "\"; a directory is kept whole
// (its name may hold blanks).
std::string ExitDirectoryPath(const std::string& chosen);

// Writes `host_path` and a line break to the file `file_name` (replacing it); false with
// the reason in *why.
bool WriteExitDirectoryFile(const std::string& file_name, const std::string& host_path,
                            std::string* why);

}  // namespace qv::app
