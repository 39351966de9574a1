/*
 * Hands the terminal to a child command or shell, prints a heading line, optionally waits for a
 * key, then takes the terminal back and redraws every view. A command that cannot start, or one
 * whose exit code has a non-zero low byte, is reported in an error box only after the screen has
 * been restored.
 */
#include "app/programs/run_command.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "base/program_state.h"
#include "framework/ui/msgbox.h"
#include "host/critical_error.h"
#include "host/host.h"

namespace qv::app {

namespace {

// One key from the terminal, read raw (the screen is not the program's while it waits).
void WaitForKey() {
  // Without a terminal on standard input there is nothing to wait on, so it returns at once.
  if (!isatty(STDIN_FILENO)) return;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char c = 0;
  // A failed read, such as one interrupted by a signal, is tried again; end of input also ends the
  // wait.
  while (read(STDIN_FILENO, &c, 1) < 0) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void WriteLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Report(uint16_t message, int code, std::string_view command_line) {
  SoundTone(Tone::kError);
  const std::array<FormatValue, 2> values = {FormatValue::Number(code),
                                             FormatValue::Text(command_line)};
  ui::MessageBox(ProgramStrings().Format(message, values), ui::mfError | ui::mfOKButton);
}

}  // namespace

int RunCommand(ui::Program& program, std::string_view command_line, bool show_command) {
  screen::Backend& screen = program.Backend();
  screen.ReleaseTerminal();
  WriteLine(show_command ? command_line : std::string_view(ProgramStrings().Get(kPleaseWaitText)));
  SetLastDosError(0);
  int exit_code = 0;
  Host& host = CurrentHost();
  const IoResult r = command_line.empty()
                         ? host.RunShell(ProgramStrings().Get(kShellPromptText), &exit_code)
                         : host.RunCommand(command_line, &exit_code);
  if (show_command) {
    WriteLine(ProgramStrings().Get(kPressAnyKeyText));
    WaitForKey();
  }
  screen.TakeTerminal();
  program.RedrawAll();
  program.Flush();
  if (!Ok(r)) {
    Report(kCommandNotRunText, static_cast<int>(r), command_line);
    return -1;
  }
  // Only the low byte counts here: an exit code of 256 has low byte 0 and is not reported, though
  // it is still returned.
  if ((exit_code & 0xFF) != 0) Report(kCommandExitCodeText, exit_code, command_line);
  return exit_code;
}

}  // namespace qv::app
