// Running an outside program: the screen is handed to the child and taken back.
//
//   RunCommand(program, "ls -l", true);   // shows the command, waits for a key afterwards
//   RunCommand(program, "", false);       // the command shell
//
// The command runs through the command interpreter (COMSPEC, /bin/sh when unset) in the
// host directory of the current DOS directory. While it runs the program draws nothing and
// reads no key. A command that cannot be started, or that ends with a non-zero exit code,
// is reported in an error box naming the command once the screen is back. Paths that a
// caller puts into a command line are quoted with QuoteForShell (host/host.h) first.
#pragma once

#include <string_view>

#include "framework/ui/program.h"

namespace qv::app {

// Texts of the string list.
inline constexpr uint16_t kPleaseWaitText = 7001, kPressAnyKeyText = 7006, kShellPromptText = 7074,
                          kCommandNotRunText = 7210, kCommandExitCodeText = 7211;

// Runs `command_line` (an empty one starts the command shell, its prompt marked with text
// 7074). `show_command`: the command is written above its output and, afterwards, text
// 7006 waits for a key; otherwise text 7001 is written and nothing waits. The whole screen
// is drawn again afterwards. Returns the child's exit code, or -1 when it could not run.
int RunCommand(ui::Program& program, std::string_view command_line, bool show_command);

}  // namespace qv::app
