/*
 * Drives a terminal through the curses library: it draws frames of cells and turns keyboard and
 * mouse input into events. Open installs fatal-signal handlers and prepares a byte string that
 * puts the terminal back; it then starts curses and fills the decoder's key-code table from the
 * terminal description. Show compares each frame with last_ and writes only changed cells. Poll
 * reads units through CursesInput and hands them to decoder_. The file-level globals hold one
 * terminal's state, so only one backend can be open at a time. Suspend and TakeTerminal set
 * pending_resize_, and the next Poll reports it before reading input.
 */
#include "framework/screen/terminal_backend.h"

#ifndef NCURSES_WIDECHAR
// Defined before curses.h so that it declares the wide-character calls used below, such as
// wget_wch, setcchar and mvwadd_wch.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
#undef lines
#undef columns
#undef buttons

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>
#include <wchar.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "framework/screen/keys.h"

namespace qv::screen {

struct TerminalBackend::Impl {
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  // Indexed by colour-pair index: set once init_pair has defined that pair, so each pair is
  // defined only once.
  bool pairs_ready[256] = {};
  int color_mode = 0;  // 0 none, 8 or 16 colours
  // -1 matches no real shape, so the first Show always calls curs_set.
  int cursor_shape = -1;
};

namespace {

// The open backend; a second Open returns null while this is set.
TerminalBackend* g_active = nullptr;
// What puts the terminal back, prepared beforehand: a signal handler may only write().
char g_restore[512];
// Zero means nothing to write, which is the state before Open and after the destructor.
size_t g_restore_len = 0;
int g_out_fd = -1, g_in_fd = -1;
// The terminal modes as they were before curses changed them; valid only when g_have_termios is
// set.
struct termios g_saved_termios;
bool g_have_termios = false;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL, SIGABRT,
                                 SIGTERM, SIGHUP, SIGQUIT, SIGINT};
// The handlers in place before Open, in the same order as kFatalSignals. They are reinstated by
// the destructor or by a failed Open.
struct sigaction g_old_actions[sizeof kFatalSignals / sizeof kFatalSignals[0]];

// Uses only write() and tcsetattr() on data prepared in advance, so it can run from a signal
// handler or at exit.
void RestoreRaw() {
  if (g_out_fd >= 0 && g_restore_len) {
    ssize_t r = write(g_out_fd, g_restore, g_restore_len);
    (void)r;
  }
  if (g_have_termios && g_in_fd >= 0) tcsetattr(g_in_fd, TCSANOW, &g_saved_termios);
}

void OnFatalSignal(int sig) {
  RestoreRaw();
  // The default action is put back and the signal raised again, so the process ends exactly as the
  // signal would have ended it.
  signal(sig, SIG_DFL);
  raise(sig);
}

void AppendCap(const char* cap) {
  // tigetstr gives null for an unknown capability and (char*)-1 for one that is not a string. Both
  // leave the buffer as it is.
  char* s = tigetstr(const_cast<char*>(cap));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  // Padding ("$<5>") means nothing to a terminal emulator; drop it.
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p && *p != '>') ++p;
      // A "$<" with no closing '>' drops the rest of the capability.
      if (!*p) break;
      continue;
    }
    // One byte is always kept free; anything past the buffer's end is silently dropped.
    if (g_restore_len + 1 < sizeof g_restore) g_restore[g_restore_len++] = *p;
  }
}

void AppendText(const char* s) {
  for (; *s; ++s)
    if (g_restore_len + 1 < sizeof g_restore) g_restore[g_restore_len++] = *s;
}

// What a look at the terminal's input finds at once: its poll events, 0 for nothing.
short InputReadiness() {
  if (g_in_fd < 0) return 0;
  struct pollfd p {};
  p.fd = g_in_fd;
  p.events = POLLIN;
  // A zero timeout makes this a look that never blocks.
  return poll(&p, 1, 0) == 1 ? p.revents : 0;
}

// True when the terminal's input has been closed at the other end.
bool InputHungUp() { return (InputReadiness() & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Maps the three colour bits of a PC attribute, where 1 is blue and 4 is red, to curses colour
// numbers.
constexpr int kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool LocaleIsUtf8() {
  const char* cs = nl_langinfo(CODESET);
  // Only these two spellings of the codeset count as UTF-8.
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

}  // namespace

class TerminalBackend::CursesInput final : public InputSource {
 public:
  explicit CursesInput(TerminalBackend* backend) : backend_(backend) {}

  // wget_wch waits at most wait_ms; on ERR (nothing came) this returns kNone. KEY_CODE_YES
  // separates key codes from characters that share the same numbers.
  InputUnit Next(int wait_ms) override {
    wtimeout(stdscr, wait_ms);
    wint_t wc = 0;
    int status = wget_wch(stdscr, &wc);
    if (status == ERR) return {};
    return {status == KEY_CODE_YES ? InputUnit::Kind::kCode : InputUnit::Kind::kChar, uint32_t(wc)};
  }
  void PutBack(char32_t c) override { unget_wch(wchar_t(c)); }
  bool DecodeOwnCode(uint32_t code, InputEvent& e, bool* decoded) override {
    // A resize also sets invalid_, so the next Show rewrites every cell at the new size.
    if (code == KEY_RESIZE) {
      e.kind = InputKind::kResize;
      e.width = COLS;
      e.height = LINES;
      backend_->invalid_ = true;
      *decoded = true;
      return true;
    }
    // This returns true even when the report gives no event, so the decoder never looks KEY_MOUSE
    // up in its table.
    if (code == KEY_MOUSE) {
      *decoded = backend_->ReadMouse(e);
      return true;
    }
    return false;
  }
  int64_t NowMs() override { return qv::screen::NowMs(); }

 private:
  TerminalBackend* backend_;
};

TerminalBackend::TerminalBackend() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<TerminalBackend> TerminalBackend::Open(FILE* out, FILE* in, const char* term) {
  // Refused because the globals below hold one terminal's saved state and restore string.
  if (g_active) return nullptr;
  // Only the character type is taken from the environment: number and date formats stay
  // as the program's country settings want them.
  if (!LocaleIsUtf8()) {
    // First the environment's character type is tried, then C.UTF-8. If neither is UTF-8, the
    // locale is left as found.
    std::setlocale(LC_CTYPE, "");
    if (!LocaleIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  std::unique_ptr<TerminalBackend> b(new TerminalBackend());
  Impl& im = *b->impl_;
  im.out = out;
  im.in = in;
  g_out_fd = fileno(out);
  g_in_fd = fileno(in);
  // Read before newterm so the saved modes are the shell's, not curses'.
  g_have_termios = tcgetattr(g_in_fd, &g_saved_termios) == 0;
  // Our handlers go in first, so that the library leaves these signals to us.
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND restores the default action on entry, so a fault inside the handler cannot
    // loop.
    sa.sa_flags = SA_RESETHAND;
    sigaction(kFatalSignals[i], &sa, &g_old_actions[i]);
  }
  im.screen = newterm(term, out, in);
  // The handlers are undone here. The backend is destroyed with a null screen, so its destructor
  // does nothing.
  if (!im.screen) {
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
      sigaction(kFatalSignals[i], &g_old_actions[i], nullptr);
    return nullptr;
  }
  // Curses calls act on the current screen, which is why each method below calls set_term first.
  set_term(im.screen);
  g_active = b.get();
  // raw delivers Ctrl+C and Ctrl+Z as characters for the decoder, and nonl keeps Enter as a
  // carriage return.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  // A lone Escape counts as the key after 25 ms.
  set_escdelay(25);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
  // Zero turns off curses' click merging, so presses and releases arrive separately and the
  // decoder counts double clicks itself.
  mouseinterval(0);
  b->DragReports(true);
  if (has_colors() && start_color() == OK) {
    // Sixteen colours need 256 pairs, numbered 1..256 as ApplyColor uses them. Otherwise 64 pairs
    // cover the 8 by 8 combinations.
    im.color_mode = (COLORS >= 16 && COLOR_PAIRS >= 257) ? 16 : 8;
  }

  g_restore_len = 0;
  // The restore string turns off every mouse report mode, resets attributes (sgr0), shows the
  // cursor (cnorm) and leaves the alternate screen (rmcup).
  AppendText("\033[?1003l\033[?1002l\033[?1000l\033[?1006l");
  AppendCap("sgr0");
  AppendCap("cnorm");
  AppendCap("rmcup");
  AppendText("\r\n");

  // Keys with modifiers, as the terminal description names them (kUP5 is Ctrl+Up).
  struct Mod {
    const char* cap;
    uint16_t plain, ctrl, alt;
  };
  static constexpr Mod kMods[] = {
      {"kUP", kbUp, kbCtrlUp, kbAltUp},        {"kDN", kbDown, kbCtrlDown, kbAltDown},
      {"kLFT", kbLeft, kbCtrlLeft, kbAltLeft}, {"kRIT", kbRight, kbCtrlRight, kbAltRight},
      {"kHOM", kbHome, kbCtrlHome, kbAltHome}, {"kEND", kbEnd, kbCtrlEnd, kbAltEnd},
      {"kPRV", kbPgUp, kbCtrlPgUp, kbAltPgUp}, {"kNXT", kbPgDn, kbCtrlPgDn, kbAltPgDn},
      {"kIC", kbIns, kbCtrlIns, kbAltIns},     {"kDC", kbDel, kbCtrlDel, kbAltDel},
  };
  for (const Mod& m : kMods) {
    // The suffix minus one is a bit set. kUP5 gives bits 4, which is Ctrl+Up; kUP4 gives bits 3
    // (Shift and Alt), which is kbAltUp with both shift bits. Ctrl wins when Ctrl and Alt are both
    // held.
    for (int mod = 2; mod <= 8; ++mod) {
      std::string cap = std::string(m.cap) + char('0' + mod);
      char* s = tigetstr(cap.c_str());
      if (s == nullptr || s == reinterpret_cast<char*>(-1)) continue;
      int code = key_defined(s);
      // Only a positive code is a key bound to that exact string.
      if (code <= 0) continue;
      int bits = mod - 1;  // 1 shift, 2 alt, 4 ctrl
      uint16_t shift = uint16_t(((bits & 1) ? kbLeftShift : 0) | ((bits & 2) ? kbAltShift : 0) |
                                ((bits & 4) ? kbCtrlShift : 0));
      uint16_t k = (bits & 4) ? m.ctrl : (bits & 2) ? m.alt : m.plain;
      b->decoder_.MapCode(uint32_t(code), k, shift);
    }
  }
  // The keypad corners become Home, PgUp, End and PgDn. The centre key B2 maps to kbNoKey, so the
  // decoder ignores it.
  const std::pair<int, std::pair<uint16_t, uint16_t>> plain[] = {
      {KEY_UP, {kbUp, 0}},
      {KEY_DOWN, {kbDown, 0}},
      {KEY_LEFT, {kbLeft, 0}},
      {KEY_RIGHT, {kbRight, 0}},
      {KEY_HOME, {kbHome, 0}},
      {KEY_END, {kbEnd, 0}},
      {KEY_PPAGE, {kbPgUp, 0}},
      {KEY_NPAGE, {kbPgDn, 0}},
      {KEY_IC, {kbIns, 0}},
      {KEY_DC, {kbDel, 0}},
      {KEY_SR, {kbUp, kbLeftShift}},
      {KEY_SF, {kbDown, kbLeftShift}},
      {KEY_SLEFT, {kbLeft, kbLeftShift}},
      {KEY_SRIGHT, {kbRight, kbLeftShift}},
      {KEY_SHOME, {kbHome, kbLeftShift}},
      {KEY_SEND, {kbEnd, kbLeftShift}},
      {KEY_SPREVIOUS, {kbPgUp, kbLeftShift}},
      {KEY_SNEXT, {kbPgDn, kbLeftShift}},
      {KEY_SIC, {kbIns, kbLeftShift}},
      {KEY_SDC, {kbDel, kbLeftShift}},
      {KEY_BTAB, {kbShiftTab, kbLeftShift}},
      {KEY_BACKSPACE, {kbBack, 0}},
      {KEY_ENTER, {kbEnter, 0}},
      {KEY_A1, {kbHome, 0}},
      {KEY_A3, {kbPgUp, 0}},
      {KEY_C1, {kbEnd, 0}},
      {KEY_C3, {kbPgDn, 0}},
      {KEY_B2, {kbNoKey, 0}},
  };
  for (const auto& p : plain)
    b->decoder_.MapCode(uint32_t(p.first), p.second.first, p.second.second);
  // Function keys: the terminal numbers them 1-12 plain, then by twelves for Shift, Ctrl,
  // Ctrl+Shift, Alt and Alt+Shift.
  const uint16_t groups[] = {0,           kbLeftShift,
                             kbCtrlShift, uint16_t(kbCtrlShift | kbLeftShift),
                             kbAltShift,  uint16_t(kbAltShift | kbLeftShift)};
  // Curses numbers function keys up to 63 only; past that the codes are other keys.
  for (int g = 0; g < 6; ++g)
    for (int n = 1; n <= 12 && g * 12 + n <= 63; ++n)
      b->decoder_.MapCode(uint32_t(KEY_F(g * 12 + n)), FunctionKey(n, groups[g]), groups[g]);

  // Sized and marked invalid so the first Show writes every cell.
  b->last_.Resize(COLS, LINES);
  b->invalid_ = true;
  // If the program exits while a backend is open without destroying it, the terminal is still
  // restored.
  std::atexit([] {
    if (g_active) RestoreRaw();
  });
  return b;
}

TerminalBackend::~TerminalBackend() {
  // A null screen means Open failed or the backend was already torn down, so there is nothing to
  // undo.
  if (!impl_->screen) return;
  set_term(impl_->screen);
  DragReports(false);
  mousemask(0, nullptr);
  curs_set(1);
  endwin();
  delscreen(impl_->screen);
  impl_->screen = nullptr;
  std::fflush(impl_->out);
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
    sigaction(kFatalSignals[i], &g_old_actions[i], nullptr);
  if (g_active == this) g_active = nullptr;
  // Emptied so the atexit handler writes nothing after this.
  g_restore_len = 0;
}

int TerminalBackend::Width() const { return COLS; }
int TerminalBackend::Height() const { return LINES; }

// The low nibble is the foreground and the high nibble the background; bit 3 of each means bright.
void TerminalBackend::ApplyColor(uint8_t attr, unsigned& attrs, short& pair) {
  int fg = attr & 0x0F, bg = attr >> 4;
  attrs = 0;
  pair = 0;
  switch (impl_->color_mode) {
    case 16: {
      int index = fg | bg << 4;
      pair = short(index + 1);
      if (!impl_->pairs_ready[index]) {
        // Bright adds 8 to the curses colour. For attribute 0x1E, fg 14 and bg 1 give index 30,
        // pair 31, colours COLOR_YELLOW+8 on COLOR_BLUE.
        init_pair(pair, short(kPcToAnsi[fg & 7] + (fg & 8)), short(kPcToAnsi[bg & 7] + (bg & 8)));
        impl_->pairs_ready[index] = true;
      }
      break;
    }
    case 8: {
      // With 8 colours, a bright foreground becomes bold and a bright background is lost.
      int index = (fg & 7) | (bg & 7) << 3;
      pair = short(index + 1);
      if (!impl_->pairs_ready[index]) {
        init_pair(pair, short(kPcToAnsi[fg & 7]), short(kPcToAnsi[bg & 7]));
        impl_->pairs_ready[index] = true;
      }
      if (fg & 8) attrs |= A_BOLD;
      break;
    }
    default:
      // No colours: a light background reads as reverse video, bright as bold.
      if ((bg & 7) > (fg & 7)) attrs |= A_REVERSE;
      if (fg & 8) attrs |= A_BOLD;
      // Dim blue on black shows as underline, since there is no colour to tell it apart.
      if ((attr & 0x77) == 0x01) attrs |= A_UNDERLINE;
  }
}

void TerminalBackend::Show(const CellBuffer& frame, const CursorState& cursor) {
  set_term(impl_->screen);
  int w = COLS, h = LINES;
  // After a size change, nothing on screen can be trusted, so every cell is rewritten.
  if (last_.Width() != w || last_.Height() != h) {
    last_.Resize(w, h);
    invalid_ = true;
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Cells outside the frame are drawn blank.
      Cell c = frame.Inside(x, y) ? frame.At(x, y) : Cell{};
      if (!invalid_ && last_.At(x, y) == c) continue;
      last_.Set(x, y, c);
      char32_t ch = VisibleChar(c.ch);
      // Each cell is one column, so wide, combining or unprintable characters become '?'.
      if (wcwidth(wchar_t(ch)) != 1) ch = U'?';
      wchar_t ws[2] = {wchar_t(ch), 0};
      unsigned attrs;
      short pair;
      ApplyColor(c.attr, attrs, pair);
      cchar_t cc;
      setcchar(&cc, ws, attrs, pair, nullptr);
      mvwadd_wch(stdscr, y, x, &cc);
    }
  }
  invalid_ = false;
  // 0 hides the cursor, 1 is the normal shape and 2 the block shape. A cursor off the screen is
  // hidden.
  int shape = cursor.visible && cursor.x >= 0 && cursor.y >= 0 && cursor.x < w && cursor.y < h
                  ? (cursor.block ? 2 : 1)
                  : 0;
  if (shape != impl_->cursor_shape) {
    curs_set(shape);
    impl_->cursor_shape = shape;
  }
  if (shape) wmove(stdscr, cursor.y, cursor.x);
  wnoutrefresh(stdscr);
  // wnoutrefresh followed by doupdate sends the changes in one update.
  doupdate();
}

void TerminalBackend::Invalidate() {
  set_term(impl_->screen);
  // clearok makes the next update clear and repaint the real terminal. invalid_ makes Show resend
  // every cell.
  clearok(curscr, TRUE);
  invalid_ = true;
}

void TerminalBackend::DragReports(bool on) {
  // The library asks only for presses and releases; moves with a button held (drags)
  // need the button-event mode, reported in the same extended form.
  std::fputs(on ? "\033[?1002h" : "\033[?1002l", impl_->out);
  std::fflush(impl_->out);
}

void TerminalBackend::Beep() {
  set_term(impl_->screen);
  beep();
}

bool TerminalBackend::RequestRows(int rows) {
  // Heights outside 1..500 are refused without writing anything.
  if (rows < 1 || rows > 500) return false;
  // Ask the terminal to resize its window (xterm's window operation); most emulators that
  // allow it answer with a resize that arrives as an ordinary event.
  std::fprintf(impl_->out, "\033[8;%d;%dt", rows, COLS);
  std::fflush(impl_->out);
  // Always false: any new size arrives later as a resize event.
  return false;
}

void TerminalBackend::Suspend() {
  set_term(impl_->screen);
  DragReports(false);
  // def_prog_mode saves curses' modes before endwin returns the terminal to the shell. SIGSTOP
  // then halts the process until it is continued.
  def_prog_mode();
  endwin();
  std::fflush(impl_->out);
  kill(getpid(), SIGSTOP);
  // Continued.
  reset_prog_mode();
  DragReports(true);
  Invalidate();
  // The window may have changed size while stopped, so the next Poll reports the current size.
  pending_resize_ = true;
}

// The terminal is handed back to the shell state, for a child to use until TakeTerminal.
bool TerminalBackend::ReleaseTerminal() {
  set_term(impl_->screen);
  DragReports(false);
  def_prog_mode();
  endwin();
  std::fflush(impl_->out);
  return true;
}

void TerminalBackend::TakeTerminal() {
  set_term(impl_->screen);
  reset_prog_mode();
  DragReports(true);
  // Keys typed for the child are not the program's.
  flushinp();
  Invalidate();
  pending_resize_ = true;
}

bool TerminalBackend::Poll(InputEvent& e, int timeoutMs) {
  set_term(impl_->screen);
  e = InputEvent{};
  // A resize owed from Suspend or TakeTerminal comes before any input.
  if (pending_resize_) {
    pending_resize_ = false;
    e.kind = InputKind::kResize;
    e.width = COLS;
    e.height = LINES;
    return true;
  }
  // A negative timeout counts as zero, which means one look without waiting.
  int64_t deadline = NowMs() + std::max(timeoutMs, 0);
  CursesInput input(this);
  for (;;) {
    int64_t left = deadline - NowMs();
    InputUnit unit = input.Next(int(std::max<int64_t>(left, 0)));
    if (unit.kind == InputUnit::Kind::kNone) {
      // Curses may buffer bytes beyond what the file descriptor shows. This stays true from a read
      // until a read finds nothing.
      library_may_hold_ = false;
      // Nothing before the time was up: the terminal is gone (its window closed, the line
      // dropped). Without a hang-up signal the program would ask again and again for ever;
      // it ends as that signal would end it.
      if (NowMs() < deadline && InputHungUp()) raise(SIGHUP);
      return false;
    }
    library_may_hold_ = true;
    InputDecoder::Result r = decoder_.Decode(unit, input, e);
    if (r == InputDecoder::Result::kEvent) return true;
    // After the process is continued, the loop goes on reading until the deadline.
    if (r == InputDecoder::Result::kSuspend) Suspend();
    if (NowMs() >= deadline) return false;
  }
}

bool TerminalBackend::InputMayBeWaiting() {
  if (pending_resize_ || library_may_hold_) return true;
  // One system call instead of a pass through the terminal library: readable, hung up
  // or failed, the library has to look.
  return g_in_fd < 0 || InputReadiness() != 0;
}

// Without a report from getmouse there is no event.
bool TerminalBackend::ReadMouse(InputEvent& e) {
  MEVENT me;
  if (getmouse(&me) != OK) return false;
  mmask_t s = me.bstate;
  MouseReport m;
  m.shift = uint16_t(((s & BUTTON_SHIFT) ? kbLeftShift : 0) |
                     ((s & BUTTON_CTRL) ? kbCtrlShift : 0) | ((s & BUTTON_ALT) ? kbAltShift : 0));
  m.x = me.x;
  m.y = me.y;
  struct Map {
    mmask_t pressed, released;
    uint8_t button;
  };
  const Map maps[] = {{BUTTON1_PRESSED, BUTTON1_RELEASED, mbLeftButton},
                      {BUTTON3_PRESSED, BUTTON3_RELEASED, mbRightButton},
                      {BUTTON2_PRESSED, BUTTON2_RELEASED, mbMiddleButton}};
  // Wheel steps take precedence over buttons: button 4 scrolls up and button 5 down. Button 5
  // exists only where curses defines it.
  if (s & BUTTON4_PRESSED) {
    m.action = MouseReport::Action::kWheel;
    m.wheel = -1;
  }
#ifdef BUTTON5_PRESSED
  else if (s & BUTTON5_PRESSED) {
    m.action = MouseReport::Action::kWheel;
    m.wheel = 1;
  }
#endif
  // Only the first matching button is used, in the order left, right, middle. Curses' button 3 is
  // the right button and button 2 the middle.
  for (const Map& map : maps) {
    if (m.action != MouseReport::Action::kNone) break;
    if (s & map.pressed) {
      m.action = MouseReport::Action::kPress;
      m.button = map.button;
    } else if (s & map.released) {
      m.action = MouseReport::Action::kRelease;
      m.button = map.button;
    }
  }
  // A report carrying only a position is a move, such as a drag.
  if (m.action == MouseReport::Action::kNone && (s & REPORT_MOUSE_POSITION))
    m.action = MouseReport::Action::kMove;
  // The time dates a press so the decoder can recognise double clicks.
  return decoder_.DecodeMouse(m, NowMs(), e);
}

}  // namespace qv::screen
