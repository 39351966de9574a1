#include "app/tools/run_command.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/program_state.h"
#include "errors/error_log.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/program.h"
#include "host/host.h"
#include "util/text_routines.h"

namespace qv::app {

namespace {

// Waits for one key at the terminal, in its own mode for that moment (no line editing, no
// echo), and drops what else the key sent (the rest of an escape sequence).
void WaitForKey() {
  int fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  termios old {};
  if (::tcgetattr(fd, &old) == 0) {
    termios raw = old;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
    char c;
    while (::read(fd, &c, 1) < 0 && errno == EINTR) {
    }
    ::usleep(50 * 1000);
    ::tcflush(fd, TCIFLUSH);
    ::tcsetattr(fd, TCSANOW, &old);
  }
  ::close(fd);
}

}  // namespace

void RunCommand(std::string_view command_line, bool show_command) {
  const std::string line = TrimBlanks(command_line);
  ui::Program* app = ui::Program::application;
  const bool released = app != nullptr && app->Backend().ReleaseTerminal();
  if (released) {
    std::printf("%s\n", show_command ? line.c_str() : ProgramStrings().Get(kPleaseWaitText).c_str());
    std::fflush(stdout);
  }
  Host& host = CurrentHost();
  int exit_code = 0;
  const IoResult r = line.empty()
                         ? host.RunShell(ProgramStrings().Get(kShellPromptText), &exit_code)
                         : host.RunCommand(line, &exit_code);
  // A child that never started wrote nothing to read: its box follows at once.
  if (released && show_command && Ok(r)) {
    std::printf("%s", ProgramStrings().Get(kPressAnyKeyText).c_str());
    std::fflush(stdout);
    WaitForKey();
  }
  if (released) app->Backend().TakeTerminal();
  if (app != nullptr) app->RedrawAll();

  if (!Ok(r)) {
    // The interpreter (or the shell) could not be started.
    const char* shell = std::getenv("SHELL");
    DosErrorBox(static_cast<uint16_t>(ToInt(r)),
                line.empty() ? std::string(shell && *shell ? shell : "/bin/sh") : line);
  } else if (exit_code != 0 && !line.empty()) {
    FormatValue values[] = {FormatValue::Number(exit_code), FormatValue::Text(line)};
    ui::MessageBox(ProgramStrings().Format(kCommandExitCodeText, values),
                   ui::mfError | ui::mfOKButton);
  }
}

void RunProgramDialog(const std::function<uint16_t(void* record)>& run) {
  std::array<uint8_t, 256> record{};
  if (run(record.data()) != ui::cmOK) return;
  const std::string text(reinterpret_cast<const char*>(record.data() + 1), record[0]);
  if (!TrimBlanks(text).empty()) RunCommand(text, true);
  if (ui::Program::application != nullptr) ui::Program::application->RedrawAll();
}

}  // namespace qv::app
