#include "framework/screen/terminal_backend.h"

#ifndef NCURSES_WIDECHAR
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
#include <map>

#include "framework/screen/keys.h"

namespace qv::screen {

struct TerminalBackend::Impl {
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  std::map<int, std::pair<uint16_t, uint16_t>> keys;  // curses key -> (kbXXX, shift)
  bool pairs_ready[256] = {};
  int color_mode = 0;  // 0 none, 8 or 16 colours
  int cursor_shape = -1;
};

namespace {

TerminalBackend* g_active = nullptr;
// What puts the terminal back, prepared beforehand: a signal handler may only write().
char g_restore[512];
size_t g_restore_len = 0;
int g_out_fd = -1, g_in_fd = -1;
struct termios g_saved_termios;
bool g_have_termios = false;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL, SIGABRT,
                                 SIGTERM, SIGHUP, SIGQUIT, SIGINT};
struct sigaction g_old_actions[sizeof kFatalSignals / sizeof kFatalSignals[0]];

void RestoreRaw() {
  if (g_out_fd >= 0 && g_restore_len) {
    ssize_t r = write(g_out_fd, g_restore, g_restore_len);
    (void)r;
  }
  if (g_have_termios && g_in_fd >= 0) tcsetattr(g_in_fd, TCSANOW, &g_saved_termios);
}

void OnFatalSignal(int sig) {
  RestoreRaw();
  signal(sig, SIG_DFL);
  raise(sig);
}

void AppendCap(const char* cap) {
  char* s = tigetstr(const_cast<char*>(cap));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  // Padding ("$<5>") means nothing to a terminal emulator; drop it.
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p && *p != '>') ++p;
      if (!*p) break;
      continue;
    }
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
  return poll(&p, 1, 0) == 1 ? p.revents : 0;
}

// True when the terminal's input has been closed at the other end.
bool InputHungUp() { return (InputReadiness() & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool LocaleIsUtf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

}  // namespace

TerminalBackend::TerminalBackend() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<TerminalBackend> TerminalBackend::Open(FILE* out, FILE* in, const char* term) {
  if (g_active) return nullptr;
  // Only the character type is taken from the environment: number and date formats stay
  // as the program's country settings want them.
  if (!LocaleIsUtf8()) {
    std::setlocale(LC_CTYPE, "");
    if (!LocaleIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  std::unique_ptr<TerminalBackend> b(new TerminalBackend());
  Impl& im = *b->impl_;
  im.out = out;
  im.in = in;
  g_out_fd = fileno(out);
  g_in_fd = fileno(in);
  g_have_termios = tcgetattr(g_in_fd, &g_saved_termios) == 0;
  // Our handlers go in first, so that the library leaves these signals to us.
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(kFatalSignals[i], &sa, &g_old_actions[i]);
  }
  im.screen = newterm(term, out, in);
  if (!im.screen) {
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
      sigaction(kFatalSignals[i], &g_old_actions[i], nullptr);
    return nullptr;
  }
  set_term(im.screen);
  g_active = b.get();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
  mouseinterval(0);
  b->DragReports(true);
  if (has_colors() && start_color() == OK) {
    im.color_mode = (COLORS >= 16 && COLOR_PAIRS >= 257) ? 16 : 8;
  }

  g_restore_len = 0;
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
    for (int mod = 2; mod <= 8; ++mod) {
      std::string cap = std::string(m.cap) + char('0' + mod);
      char* s = tigetstr(cap.c_str());
      if (s == nullptr || s == reinterpret_cast<char*>(-1)) continue;
      int code = key_defined(s);
      if (code <= 0) continue;
      int bits = mod - 1;  // 1 shift, 2 alt, 4 ctrl
      uint16_t shift = uint16_t(((bits & 1) ? kbLeftShift : 0) | ((bits & 2) ? kbAltShift : 0) |
                                ((bits & 4) ? kbCtrlShift : 0));
      uint16_t k = (bits & 4) ? m.ctrl : (bits & 2) ? m.alt : m.plain;
      im.keys[code] = {k, shift};
    }
  }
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
  for (const auto& p : plain) im.keys[p.first] = p.second;
  // Function keys: the terminal numbers them 1-12 plain, then by twelves for Shift, Ctrl,
  // Ctrl+Shift, Alt and Alt+Shift.
  const uint16_t groups[] = {0,           kbLeftShift,
                             kbCtrlShift, uint16_t(kbCtrlShift | kbLeftShift),
                             kbAltShift,  uint16_t(kbAltShift | kbLeftShift)};
  // Curses numbers function keys up to 63 only; past that the codes are other keys.
  for (int g = 0; g < 6; ++g)
    for (int n = 1; n <= 12 && g * 12 + n <= 63; ++n)
      im.keys[KEY_F(g * 12 + n)] = {FunctionKey(n, groups[g]), groups[g]};

  b->last_.Resize(COLS, LINES);
  b->invalid_ = true;
  std::atexit([] {
    if (g_active) RestoreRaw();
  });
  return b;
}

TerminalBackend::~TerminalBackend() {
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
  g_restore_len = 0;
}

int TerminalBackend::Width() const { return COLS; }
int TerminalBackend::Height() const { return LINES; }

void TerminalBackend::ApplyColor(uint8_t attr, unsigned& attrs, short& pair) {
  int fg = attr & 0x0F, bg = attr >> 4;
  attrs = 0;
  pair = 0;
  switch (impl_->color_mode) {
    case 16: {
      int index = fg | bg << 4;
      pair = short(index + 1);
      if (!impl_->pairs_ready[index]) {
        init_pair(pair, short(kPcToAnsi[fg & 7] + (fg & 8)), short(kPcToAnsi[bg & 7] + (bg & 8)));
        impl_->pairs_ready[index] = true;
      }
      break;
    }
    case 8: {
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
      if ((attr & 0x77) == 0x01) attrs |= A_UNDERLINE;
  }
}

void TerminalBackend::Show(const CellBuffer& frame, const CursorState& cursor) {
  set_term(impl_->screen);
  int w = COLS, h = LINES;
  if (last_.Width() != w || last_.Height() != h) {
    last_.Resize(w, h);
    invalid_ = true;
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Cell c = frame.Inside(x, y) ? frame.At(x, y) : Cell{};
      if (!invalid_ && last_.At(x, y) == c) continue;
      last_.Set(x, y, c);
      char32_t ch = VisibleChar(c.ch);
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
  int shape = cursor.visible && cursor.x >= 0 && cursor.y >= 0 && cursor.x < w && cursor.y < h
                  ? (cursor.block ? 2 : 1)
                  : 0;
  if (shape != impl_->cursor_shape) {
    curs_set(shape);
    impl_->cursor_shape = shape;
  }
  if (shape) wmove(stdscr, cursor.y, cursor.x);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalBackend::Invalidate() {
  set_term(impl_->screen);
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
  if (rows < 1 || rows > 500) return false;
  // Ask the terminal to resize its window (xterm's window operation); most emulators that
  // allow it answer with a resize that arrives as an ordinary event.
  std::fprintf(impl_->out, "\033[8;%d;%dt", rows, COLS);
  std::fflush(impl_->out);
  return false;
}

void TerminalBackend::Suspend() {
  set_term(impl_->screen);
  DragReports(false);
  def_prog_mode();
  endwin();
  std::fflush(impl_->out);
  kill(getpid(), SIGSTOP);
  // Continued.
  reset_prog_mode();
  DragReports(true);
  Invalidate();
  pending_resize_ = true;
}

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
  if (pending_resize_) {
    pending_resize_ = false;
    e.kind = InputKind::kResize;
    e.width = COLS;
    e.height = LINES;
    return true;
  }
  int64_t deadline = NowMs() + std::max(timeoutMs, 0);
  for (;;) {
    int64_t left = deadline - NowMs();
    wtimeout(stdscr, int(std::max<int64_t>(left, 0)));
    wint_t wc = 0;
    int status = wget_wch(stdscr, &wc);
    if (status == ERR) {
      library_may_hold_ = false;
      // Nothing before the time was up: the terminal is gone (its window closed, the line
      // dropped). Without a hang-up signal the program would ask again and again for ever;
      // it ends as that signal would end it.
      if (NowMs() < deadline && InputHungUp()) raise(SIGHUP);
      return false;
    }
    library_may_hold_ = true;
    if (DecodeKey(status, wc, e)) return true;
    if (NowMs() >= deadline) return false;
  }
}

bool TerminalBackend::InputMayBeWaiting() {
  if (pending_resize_ || library_may_hold_) return true;
  // One system call instead of a pass through the terminal library: readable, hung up
  // or failed, the library has to look.
  return g_in_fd < 0 || InputReadiness() != 0;
}

bool TerminalBackend::DecodeKey(int status, wint_t wc, InputEvent& e) {
  e = InputEvent{};
  if (status == KEY_CODE_YES) {
    if (wc == KEY_RESIZE) {
      e.kind = InputKind::kResize;
      e.width = COLS;
      e.height = LINES;
      invalid_ = true;
      return true;
    }
    if (wc == KEY_MOUSE) return DecodeMouse(e);
    auto it = impl_->keys.find(int(wc));
    if (it == impl_->keys.end() || it->second.first == kbNoKey) return false;
    e.kind = InputKind::kKey;
    e.keyCode = it->second.first;
    e.shift = shift_ = it->second.second;
    return true;
  }
  e.kind = InputKind::kKey;
  char32_t c = char32_t(wc);
  shift_ = 0;
  switch (c) {
    case 27:
      return DecodeEscape(e);
    case 13:
      e.keyCode = kbEnter;
      break;
    case 10:
      e.keyCode = kbCtrlEnter;
      shift_ = kbCtrlShift;
      break;
    case 9:
      e.keyCode = kbTab;
      break;
    case 8:
    case 127:
      e.keyCode = kbBack;
      break;
    case 0:
      return false;
    default:
      if (c == 26 && suspend_on_ctrl_z_) {
        Suspend();
        return false;
      }
      if (c < 27) {
        e.keyCode = CtrlKeyOf(char32_t('A' + c - 1));
        shift_ = kbCtrlShift;
      } else if (c < 32) {
        e.keyCode = uint16_t(c);
        shift_ = kbCtrlShift;
      } else if ((c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        return false;
      } else {
        e.keyCode = KeyCodeOfChar(c);
        e.ch = c;
        if (c >= 'A' && c <= 'Z') shift_ = kbLeftShift;
      }
  }
  e.shift = shift_;
  return true;
}

bool TerminalBackend::DecodeEscape(InputEvent& e) {
  // An Escape followed at once by more input is Alt with that key, or a sequence the
  // terminal description does not know, which is swallowed whole.
  // The rest of a sequence can trail the Escape (a multiplexer writing byte by byte, a
  // busy machine): a little patience here costs a lone Escape 40 ms.
  wtimeout(stdscr, 40);
  wint_t wc = 0;
  int status = wget_wch(stdscr, &wc);
  e.kind = InputKind::kKey;
  if (status == ERR || (status == OK && wc == 27)) {
    if (status == OK) unget_wch(wchar_t(27));
    e.keyCode = kbEsc;
    e.shift = shift_ = 0;
    return true;
  }
  if (status == KEY_CODE_YES) {
    if (!DecodeKey(status, wc, e)) return false;
    if (e.kind == InputKind::kKey) {
      e.shift = shift_ = uint16_t(e.shift | kbAltShift);
      for (const auto& [from, to] : {std::pair{kbUp, kbAltUp},
                                     {kbDown, kbAltDown},
                                     {kbLeft, kbAltLeft},
                                     {kbRight, kbAltRight},
                                     {kbHome, kbAltHome},
                                     {kbEnd, kbAltEnd},
                                     {kbPgUp, kbAltPgUp},
                                     {kbPgDn, kbAltPgDn},
                                     {kbIns, kbAltIns},
                                     {kbDel, kbAltDel}})
        if (e.keyCode == from) e.keyCode = to;
    }
    return true;
  }
  char32_t c = char32_t(wc);
  if (c == '[' || c == 'O') {
    std::string seq;
    int n = 0;
    // Inside a sequence the rest may come a little later (a busy terminal, a multiplexer
    // writing byte by byte): wait for it briefly rather than split it.
    wtimeout(stdscr, 50);
    while (n++ < 256) {
      status = wget_wch(stdscr, &wc);
      if (status != OK || wc < 0x20 || wc > 0x7E) break;
      seq += char(wc);
      if (c == 'O' || (wc >= 0x40 && wc <= 0x7E)) break;
    }
    if (!seq.empty()) return DecodeSequence(char(c), seq, e);
  }
  shift_ = kbAltShift;
  e.shift = shift_;
  if (c == 127 || c == 8) {
    e.keyCode = kbAltBack;
  } else if (c == 13) {
    e.keyCode = kbEnter;
  } else if (uint16_t alt = AltKeyOf(c)) {
    e.keyCode = alt;
  } else if (c == ' ') {
    e.keyCode = kbAltSpace;
  } else if (c >= 0x20 && c < 0x7F) {
    e.keyCode = KeyCodeOfChar(c);
    e.ch = c;
  } else {
    return false;
  }
  return true;
}

bool TerminalBackend::DecodeSequence(char intro, const std::string& seq, InputEvent& e) {
  // Sequences the terminal description lacks but terminals send anyway: cursor keys in
  // normal mode ("CSI A"), with modifiers ("CSI 1;5 A"), editing keys ("CSI 3 ~"), the
  // function keys of the VT220 and xterm families. Anything else is dropped.
  char final = seq.back();
  std::string params = seq.substr(0, seq.size() - 1);
  if (intro == '[' && !params.empty() && params[0] == '<' && (final == 'M' || final == 'm'))
    return DecodeSgrMouse(params.substr(1), final == 'M', e);
  int p1 = 0, p2 = 1;
  if (!params.empty() && (params[0] < '0' || params[0] > '9') && params[0] != ';') return false;
  if (std::sscanf(params.c_str(), "%d;%d", &p1, &p2) < 1) p1 = 0;
  if (p2 < 1 || p2 > 16) p2 = 1;
  int bits = p2 - 1;
  uint16_t shift = uint16_t(((bits & 1) ? kbLeftShift : 0) | ((bits & 2) ? kbAltShift : 0) |
                            ((bits & 4) ? kbCtrlShift : 0));
  struct Cursor {
    char final;
    uint16_t plain, ctrl, alt;
  };
  static constexpr Cursor kCursor[] = {
      {'A', kbUp, kbCtrlUp, kbAltUp},          {'B', kbDown, kbCtrlDown, kbAltDown},
      {'C', kbRight, kbCtrlRight, kbAltRight}, {'D', kbLeft, kbCtrlLeft, kbAltLeft},
      {'H', kbHome, kbCtrlHome, kbAltHome},    {'F', kbEnd, kbCtrlEnd, kbAltEnd},
  };
  static constexpr Cursor kTilde[] = {
      {1, kbHome, kbCtrlHome, kbAltHome}, {2, kbIns, kbCtrlIns, kbAltIns},
      {3, kbDel, kbCtrlDel, kbAltDel},    {4, kbEnd, kbCtrlEnd, kbAltEnd},
      {5, kbPgUp, kbCtrlPgUp, kbAltPgUp}, {6, kbPgDn, kbCtrlPgDn, kbAltPgDn},
      {7, kbHome, kbCtrlHome, kbAltHome}, {8, kbEnd, kbCtrlEnd, kbAltEnd},
  };
  auto pick = [&](const Cursor& k) {
    return (shift & kbCtrlShift) ? k.ctrl : (shift & kbAltShift) ? k.alt : k.plain;
  };
  uint16_t key = kbNoKey;
  for (const Cursor& k : kCursor)
    if (final == k.final) key = pick(k);
  if (final == 'Z' && intro == '[') {
    key = kbShiftTab;
    shift |= kbLeftShift;
  }
  if (final >= 'P' && final <= 'S') key = FunctionKey(final - 'P' + 1, shift);
  if (final == '~' && intro == '[') {
    for (const Cursor& k : kTilde)
      if (p1 == k.final) key = pick(k);
    static constexpr int kFn[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int i = 0; i < 12; ++i)
      if (p1 == kFn[i]) key = FunctionKey(i + 1, shift);
  }
  if (key == kbNoKey) return false;
  e = InputEvent{};
  e.kind = InputKind::kKey;
  e.keyCode = key;
  e.shift = shift_ = shift;
  return true;
}

bool TerminalBackend::DecodeSgrMouse(const std::string& params, bool press, InputEvent& e) {
  // An xterm mouse report that reached us unparsed ("CSI < b ; x ; y M/m").
  int b = 0, x = 0, y = 0;
  if (std::sscanf(params.c_str(), "%d;%d;%d", &b, &x, &y) != 3 || x < 1 || y < 1) return false;
  e = InputEvent{};
  e.x = x - 1;
  e.y = y - 1;
  e.shift = shift_ = uint16_t(((b & 4) ? kbLeftShift : 0) | ((b & 8) ? kbAltShift : 0) |
                              ((b & 16) ? kbCtrlShift : 0));
  if (b & 64) {
    if (!press) return false;
    e.kind = InputKind::kMouseWheel;
    e.wheel = (b & 1) ? 1 : -1;
    return true;
  }
  static constexpr uint8_t kButtons[4] = {mbLeftButton, mbMiddleButton, mbRightButton, 0};
  uint8_t button = kButtons[b & 3];
  if (b & 32) {
    e.kind = InputKind::kMouseMove;
    e.buttons = buttons_down_;
    return true;
  }
  if (!button) return false;
  if (press) {
    buttons_down_ |= button;
    e.kind = InputKind::kMouseDown;
    e.buttons = button;
    e.doubleClick = clicks_.Press(button, e.x, e.y, NowMs());
  } else {
    buttons_down_ &= uint8_t(~button);
    e.kind = InputKind::kMouseUp;
    e.buttons = button;
  }
  return true;
}

bool TerminalBackend::DecodeMouse(InputEvent& e) {
  MEVENT me;
  if (getmouse(&me) != OK) return false;
  mmask_t s = me.bstate;
  uint16_t shift =
      uint16_t(((s & BUTTON_SHIFT) ? kbLeftShift : 0) | ((s & BUTTON_CTRL) ? kbCtrlShift : 0) |
               ((s & BUTTON_ALT) ? kbAltShift : 0));
  e.x = me.x;
  e.y = me.y;
  e.shift = shift_ = shift;
  if (s & BUTTON4_PRESSED) {
    e.kind = InputKind::kMouseWheel;
    e.wheel = -1;
    return true;
  }
#ifdef BUTTON5_PRESSED
  if (s & BUTTON5_PRESSED) {
    e.kind = InputKind::kMouseWheel;
    e.wheel = 1;
    return true;
  }
#endif
  struct Map {
    mmask_t pressed, released;
    uint8_t button;
  };
  const Map maps[] = {{BUTTON1_PRESSED, BUTTON1_RELEASED, mbLeftButton},
                      {BUTTON3_PRESSED, BUTTON3_RELEASED, mbRightButton},
                      {BUTTON2_PRESSED, BUTTON2_RELEASED, mbMiddleButton}};
  for (const Map& m : maps) {
    if (s & m.pressed) {
      buttons_down_ |= m.button;
      e.kind = InputKind::kMouseDown;
      e.buttons = m.button;
      e.doubleClick = clicks_.Press(m.button, e.x, e.y, NowMs());
      return true;
    }
    if (s & m.released) {
      buttons_down_ &= uint8_t(~m.button);
      e.kind = InputKind::kMouseUp;
      e.buttons = m.button;
      return true;
    }
  }
  if (s & REPORT_MOUSE_POSITION) {
    e.kind = InputKind::kMouseMove;
    e.buttons = buttons_down_;
    return true;
  }
  return false;
}

}  // namespace qv::screen
