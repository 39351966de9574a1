#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "framework/screen/cell_buffer.h"
#include "framework/screen/headless_backend.h"
#include "framework/screen/keys.h"
#include "framework/screen/terminal_backend.h"

namespace qv::screen {
namespace {

TEST(CellBuffer, WritesClipsAndResizes) {
  CellBuffer b(5, 2);
  EXPECT_EQ(b.PutText(3, 0, "abc", 0x1E), 3);
  EXPECT_EQ(b.RowText(0), "   ab");
  EXPECT_EQ(b.At(3, 0).attr, 0x1E);
  b.Set(-1, 0, Cell{U'x', 1});  // dropped
  b.Resize(2, 3);
  EXPECT_EQ(b.RowText(0), "  ");
  EXPECT_EQ(b.RowText(2), "  ");
  b.PutText(0, 1, "\u2550\u2551", 0x70);
  EXPECT_EQ(b.RowText(1), "\u2550\u2551");
}

TEST(CellBuffer, Cp437LinesAndBlocks) {
  struct Case {
    uint8_t byte;
    char32_t uni;
  } cases[] = {{0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xDA, U'\u250C'}, {0xBF, U'\u2510'},
               {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xB0, U'\u2591'},
               {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xFA, U'\u00B7'}, {0x04, U'\u2666'},
               {0x10, U'\u25BA'}, {0x1E, U'\u25B2'}, {0x81, U'\u00FC'}, {'A', U'A'}};
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.uni) << int(c.byte);
  EXPECT_EQ(VisibleChar(U'\x07'), U'\u2022');
  EXPECT_EQ(VisibleChar(U'\x85'), U'\u00B7');
  EXPECT_EQ(MakeAttr(0x0F, 0x01), 0x1F);
}

TEST(Keys, ScanCodeIdentity) {
  EXPECT_EQ(KeyCodeOfChar('a'), 0x1E61);
  EXPECT_EQ(KeyCodeOfChar('A'), 0x1E41);
  EXPECT_EQ(KeyCodeOfChar('1'), 0x0231);
  EXPECT_EQ(AltKeyOf('x'), kbAltX);
  EXPECT_EQ(AltKeyOf('3'), 0x7A00);
  EXPECT_EQ(CtrlKeyOf('y'), kbCtrlY);
  EXPECT_EQ(CharOfAltKey(kbAltF), U'F');
  EXPECT_EQ(FunctionKey(10), kbF10);
  EXPECT_EQ(FunctionKey(12), kbF12);
  EXPECT_EQ(FunctionKey(1, kbShift), 0x5400);
  EXPECT_EQ(FunctionKey(1, kbCtrlShift), 0x5E00);
  EXPECT_EQ(FunctionKey(1, kbAltShift), 0x6800);
  EXPECT_EQ(KeyName(kbAltX), "Alt+X");
  EXPECT_EQ(KeyName(kbCtrlPgDn), "Ctrl+PgDn");
}

TEST(HeadlessBackend, ScriptAndFrameDifference) {
  HeadlessBackend h(10, 3);
  h.PushText("aÄ");
  h.PushKey(kbF10);
  h.PushClick(4, 2, mbRightButton);
  h.PushResize(0, 0);
  InputEvent e;
  ASSERT_TRUE(h.Poll(e, 0));
  EXPECT_EQ(e.keyCode, 0x1E61);
  ASSERT_TRUE(h.Poll(e, 0));
  EXPECT_EQ(e.ch, U'Ä');
  ASSERT_TRUE(h.Poll(e, 0));
  EXPECT_EQ(e.keyCode, kbF10);
  ASSERT_TRUE(h.Poll(e, 0));
  EXPECT_EQ(e.kind, InputKind::kMouseDown);
  EXPECT_EQ(e.buttons, mbRightButton);
  ASSERT_TRUE(h.Poll(e, 0));
  EXPECT_EQ(e.kind, InputKind::kMouseUp);
  ASSERT_TRUE(h.Poll(e, 0));
  EXPECT_EQ(e.kind, InputKind::kResize);
  EXPECT_EQ(h.Width(), 1);  // never smaller than one cell
  EXPECT_FALSE(h.Poll(e, 0));
  EXPECT_TRUE(h.Exhausted());

  HeadlessBackend s(10, 3);
  CellBuffer f(10, 3);
  s.Show(f, {});
  EXPECT_EQ(s.LastChangedCells(), 30u);
  f.Set(2, 1, Cell{U'x', 0x1F});
  s.Show(f, {});
  EXPECT_EQ(s.LastChangedCells(), 1u);
  EXPECT_EQ(s.RowText(1), "  x       ");
  EXPECT_EQ(s.AttrAt(2, 1), 0x1F);
}

// The terminal backend over a pipe: bytes as a terminal sends them come out as keys.
class TerminalInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    in_ = fdopen(fds_[0], "r");
    out_ = std::tmpfile();
    ASSERT_TRUE(in_ && out_);
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    term_ = TerminalBackend::Open(out_, in_, "xterm-256color");
    ASSERT_TRUE(term_);
  }
  void TearDown() override {
    term_.reset();
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    close(fds_[1]);
  }
  InputEvent Feed(const std::string& bytes) {
    EXPECT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    InputEvent e;
    if (!term_->Poll(e, 200)) e.kind = InputKind::kNone;
    return e;
  }
  std::string SentSince(long before) {
    long end = std::ftell(out_);
    std::string bytes(size_t(end - before), 0);
    std::fseek(out_, before, SEEK_SET);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), out_), bytes.size());
    std::fseek(out_, 0, SEEK_END);
    return bytes;
  }
  static std::string Printable(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == 27 && i + 1 < s.size() && s[i + 1] == '[') {
        i += 2;
        while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
      } else if (s[i] == 27) {
        i += 2;  // ESC ( B and the like
      } else if (static_cast<unsigned char>(s[i]) >= 0x20) {
        out += s[i];
      }
    }
    return out;
  }
  int fds_[2] = {-1, -1};
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  std::unique_ptr<TerminalBackend> term_;
};

// A terminal that goes away without a hang-up signal (its input simply closed) ends the
// program as the signal would, instead of leaving it asking for keys for ever.
TEST_F(TerminalInput, ClosedInputEndsTheProgramAsAHangUp) {
  EXPECT_EXIT(
      {
        // The parent still holds the pipe's writing end: the terminal's input becomes a
        // pipe of its own whose writer is gone.
        int gone[2];
        if (pipe(gone) != 0) std::exit(2);
        close(gone[1]);
        dup2(gone[0], fds_[0]);
        close(gone[0]);
        InputEvent e;
        for (int i = 0; i < 5; ++i) term_->Poll(e, 200);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "");
  // With the input open, a wait with no key is no hang-up.
  InputEvent e;
  EXPECT_FALSE(term_->Poll(e, 20));
}

// Between two blocks of a job the program asks whether anything may be waiting: nothing
// typed is a cheap no, a byte typed is a yes, and after a key the answer stays yes until a
// look finds nothing (the terminal library may hold the rest of what it read).
TEST_F(TerminalInput, InputMayBeWaitingOnlyWhenSomethingCameOrMayBeHeld) {
  InputEvent e;
  while (term_->Poll(e, 0)) {
  }
  EXPECT_FALSE(term_->InputMayBeWaiting());
  ASSERT_EQ(write(fds_[1], "ab", 2), 2);
  EXPECT_TRUE(term_->InputMayBeWaiting());
  ASSERT_TRUE(term_->Poll(e, 200));
  EXPECT_EQ(e.ch, U'a');
  EXPECT_TRUE(term_->InputMayBeWaiting());
  ASSERT_TRUE(term_->Poll(e, 200));
  EXPECT_EQ(e.ch, U'b');
  EXPECT_TRUE(term_->InputMayBeWaiting());
  EXPECT_FALSE(term_->Poll(e, 0));
  EXPECT_FALSE(term_->InputMayBeWaiting());
}

TEST_F(TerminalInput, KeysKeepTheirScanCodeIdentity) {
  struct Case {
    const char* bytes;
    uint16_t key;
    uint16_t shift;
  } cases[] = {
      {"\033[A", kbUp, 0},
      {"\033[B", kbDown, 0},
      {"\033[1;5C", kbCtrlRight, kbCtrlShift},
      {"\033[1;2D", kbLeft, kbLeftShift},
      {"\033[5~", kbPgUp, 0},
      {"\033[6;5~", kbCtrlPgDn, kbCtrlShift},
      {"\033[H", kbHome, 0},
      {"\033[F", kbEnd, 0},
      {"\033[2~", kbIns, 0},
      {"\033[3~", kbDel, 0},
      {"\033OP", kbF1, 0},
      {"\033[21~", kbF10, 0},
      {"\033[24~", kbF12, 0},
      {"\033[1;2P", 0x5400, kbLeftShift},
      {"\033[1;3P", 0x6800, kbAltShift},
      {"\033[Z", kbShiftTab, kbLeftShift},
      {"\r", kbEnter, 0},
      {"\t", kbTab, 0},
      {"\x7f", kbBack, 0},
      {"\033x", kbAltX, kbAltShift},
      {"\033F", kbAltF, kbAltShift},
      {"\x04", kbCtrlD, kbCtrlShift},
      {"a", 0x1E61, 0},
      {"Q", 0x1051, kbLeftShift},
  };
  for (const Case& c : cases) {
    InputEvent e = Feed(c.bytes);
    EXPECT_EQ(e.kind, InputKind::kKey) << KeyName(c.key);
    EXPECT_EQ(e.keyCode, c.key) << KeyName(c.key) << " got " << KeyName(e.keyCode);
    EXPECT_EQ(e.shift, c.shift) << KeyName(c.key);
    EXPECT_EQ(term_->ShiftState(), c.shift);
  }
  InputEvent e = Feed("é");
  EXPECT_EQ(e.ch, U'é');
}

TEST_F(TerminalInput, EscapeAloneAndGarbage) {
  EXPECT_EQ(Feed("\033").keyCode, kbEsc);
  // An unknown sequence is swallowed whole; what follows arrives intact.
  EXPECT_EQ(Feed("\033[99;99;99zq").keyCode, 0x1071);
  EXPECT_EQ(Feed("\033[?1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;~").kind,
            InputKind::kNone);
  EXPECT_EQ(Feed("\x80\x81").kind, InputKind::kNone);
  EXPECT_EQ(Feed("b").keyCode, 0x3062);
}

TEST_F(TerminalInput, MouseReportSplitAfterEscape) {
  // The Escape alone first (as a multiplexer may write it), the rest after the escape delay.
  ASSERT_EQ(write(fds_[1], "\033", 1), 1);
  std::thread later([this] {
    usleep(35000);
    EXPECT_EQ(write(fds_[1], "[<0;7;3M", 8), 8);
  });
  InputEvent e;
  bool got = term_->Poll(e, 500);
  later.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(e.kind, InputKind::kMouseDown);
  EXPECT_EQ(e.x, 6);
  EXPECT_EQ(e.y, 2);
}

TEST_F(TerminalInput, MouseReports) {
  InputEvent e = Feed("\033[<0;10;5M");
  EXPECT_EQ(e.kind, InputKind::kMouseDown);
  EXPECT_EQ(e.x, 9);
  EXPECT_EQ(e.y, 4);
  EXPECT_EQ(e.buttons, mbLeftButton);
  EXPECT_FALSE(e.doubleClick);
  e = Feed("\033[<0;10;5m");
  EXPECT_EQ(e.kind, InputKind::kMouseUp);
  e = Feed("\033[<0;10;5M");
  EXPECT_TRUE(e.doubleClick);
  e = Feed("\033[<32;12;5M");
  EXPECT_EQ(e.kind, InputKind::kMouseMove);
  EXPECT_EQ(e.buttons, mbLeftButton);
  EXPECT_EQ(e.x, 11);
  Feed("\033[<0;12;5m");
  e = Feed("\033[<2;3;3M");
  EXPECT_EQ(e.buttons, mbRightButton);
  Feed("\033[<2;3;3m");
  e = Feed("\033[<65;3;3M");
  EXPECT_EQ(e.kind, InputKind::kMouseWheel);
  EXPECT_EQ(e.wheel, 1);
  e = Feed("\033[<64;3;3M");
  EXPECT_EQ(e.wheel, -1);
}

TEST_F(TerminalInput, SendsOnlyTheChangedCell) {
  CellBuffer frame(80, 25);
  frame.PutText(0, 0, "\u2554\u2550\u2557 Hello", 0x1F);
  term_->Show(frame, {});
  long before = std::ftell(out_);
  frame.Set(40, 12, Cell{U'\u2588', 0x4E});
  term_->Show(frame, {});
  std::string bytes = SentSince(before);
  // Stripped of control sequences, what went out is the one character that changed.
  EXPECT_EQ(Printable(bytes), "\u2588");
  EXPECT_NE(bytes.find("\033[13;41H"), std::string::npos);
  EXPECT_LT(bytes.size(), 64u);
  before = std::ftell(out_);
  term_->Show(frame, {});
  EXPECT_EQ(std::ftell(out_) - before, 0);
}

}  // namespace
}  // namespace qv::screen
