// Running other programs from the desktop: a command line through the command interpreter
// (COMSPEC, else /bin/sh), or the user's shell. The child gets the real terminal: the
// desktop gives it up, the child runs, and the desktop takes it back and draws itself anew.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv::app {

// Texts: shown before the shell starts; after a command, until a key is pressed; put
// before the shell's prompt; a command that ended with a non-zero exit code.
constexpr uint16_t kPleaseWaitText = 7001, kPressAnyKeyText = 7006, kShellPromptText = 7074,
                   kCommandExitCodeText = 7221;

// Runs `command_line` (leading and trailing blanks dropped), or the shell when it is empty.
// With `show_command` the command line is written above the child's output and the
// program waits for a key once the child has ended (the user reads what it wrote);
// otherwise text 7001 is written. A child that cannot be started is reported with the
// DOS-error box; one that ends with a non-zero exit code with text 7221 in an error box.
void RunCommand(std::string_view command_line, bool show_command);

// The run dialog: `run` runs the resource dialog "RunDialog" on its record (a command line
// of at most 255 bytes, starting empty) and gives its ending command; on OK a command line
// that is not blank runs as typed (RunCommand, shown), and the screen is drawn anew.
void RunProgramDialog(const std::function<uint16_t(void* record)>& run);

}  // namespace qv::app
