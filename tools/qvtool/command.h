// qvtool's subcommands register themselves here: each lives in its own file and holds one
// static CommandRegistrar, so adding a command never touches another command's file.
#pragma once

#include <string>
#include <vector>

namespace qvtool {

struct Command {
  const char* name;   // first word on the command line, e.g. "drives" or "lzw"
  const char* usage;  // one line: the arguments after the name
  const char* help;   // a few lines for `qvtool --help`
  // Receives the arguments after the name. Returns the exit code: 0 success, 1 failure,
  // 2 bad usage or bad environment.
  int (*run)(const std::vector<std::string>& args);
};

void RegisterCommand(const Command& command);

struct CommandRegistrar {
  explicit CommandRegistrar(const Command& command) { RegisterCommand(command); }
};

}  // namespace qvtool
