// qvtool: the command-line companion of the backup program. It links the engine, never the
// screen, and runs what a user scripts or inspects.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "command.h"
#include "host/program_files.h"
#include "media/dos_services.h"

namespace qvtool {
namespace {

// A function-local static is built on its first call, so RegisterCommand can run before main;
// std::map keeps names sorted, so help lists the commands alphabetically.
std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

void PrintHelp(FILE* out) {
  std::fprintf(out,
               "usage: qvtool COMMAND [ARGUMENTS]\n"
               "\n"
               "The command-line companion of QV Pro Backup. Drives are mapped with\n"
               "QV_DRIVES, e.g. QV_DRIVES=\"C=$HOME,A=/media/backup:1440K\".\n"
               "\n"
               "Commands:\n");
  for (const auto& [name, command] : Registry()) {
    std::fprintf(out, "  qvtool %s %s\n", name.c_str(), command.usage);
    const char* text = command.help;
    // Prints the help one line at a time, each indented six spaces: "a\nb" gives two lines. A null
    // or empty help prints nothing.
    while (text && *text) {
      const char* end = std::strchr(text, '\n');
      size_t len = end ? static_cast<size_t>(end - text) : std::strlen(text);
      std::fprintf(out, "      %.*s\n", static_cast<int>(len), text);
      // Steps past the newline only when one was found, so a last line without one stops the loop
      // at the terminator.
      text += len + (end ? 1 : 0);
    }
  }
  std::fprintf(out,
               "  qvtool --version\n"
               "      The version of qvtool.\n"
               "\n"
               "Environment: QV_DRIVES (drive letters to host directories, A=DIR/*:SIZE for a\n"
               "box of disks), QV_DEVICES (printers and serial ports for the error log),\n"
               "QV_COUNTRY (the country code of dates and numbers). The preferences\n"
               "QVPRO.PBR and the error logs NAME.ERR are kept in the current directory.\n"
               "\n"
               "Exit codes: 0 done; 1 failed, or a job completed but reported errors; 2 bad\n"
               "usage or drive map; 3 a job was cancelled (Ctrl+C, a question answered\n"
               "Cancel, a disk prompt with no one to answer it); 4 the definition is in use\n"
               "by another run (nothing was done). See qvtool(1).\n");
}

}  // namespace

// Registering a name again replaces the earlier command.
void RegisterCommand(const Command& command) { Registry()[command.name] = command; }

}  // namespace qvtool

int main(int argc, char** argv) {
  using namespace qvtool;
  // No command at all is a usage error: help goes to stderr with exit 2, while an explicit help
  // request goes to stdout with 0.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    PrintHelp(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("qvtool (QV Pro Backup) %s\n", qv::ProgramVersion());
    return 0;
  }
  auto it = Registry().find(argv[1]);
  if (it == Registry().end()) {
    std::fprintf(stderr, "qvtool: unknown command '%s' (see qvtool --help)\n", argv[1]);
    return 2;
  }
  // Reached only for a registered command, so help, version and unknown names never install the
  // DOS services.
  qv::InstallDosServices();
  // Drops the program and command names: "qvtool list X" passes {"X"}, and the command's result
  // becomes the exit code.
  std::vector<std::string> args(argv + 2, argv + argc);
  return it->second.run(args);
}
