/*
 * Exercises the error log window and the Retry/Abort box through HandleLogCommand, OpenLogWindow
 * and RunRetryAbort. Opening the window with a header line must come before any entry appears in
 * it. Entries then append in order and the view keeps the newest in sight. A close removes the
 * window, after which further lines are accepted but go nowhere. The tests also cover its fixed
 * size with no close box, how it fits a small desktop, and the answers the Retry/Abort box gives
 * by key.
 */
#include "app_viewer/viewer_fixture.h"

namespace qv::app {
namespace {

// Pads to 80 columns, as every line handed to the log here is; Rows strips trailing blanks, so
// rows compare equal to the unpadded text.
std::string Line(const std::string& text) {
  std::string l = text;
  l.resize(80, ' ');
  return l;
}

TEST_F(ViewerTest, LogWindowHoldsTheHeaderAndEveryEntryAndFollowsTheLast) {
  const std::string header = Line(kLogHeader);
  ASSERT_TRUE(HandleLogCommand(cm::kErrorLogOpen, EventInfo::Object(&header)));
  TextViewerWindow* w = LogWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size, (ui::Point{80, 15}));
  EXPECT_EQ(w->flags & ui::wfClose, 0);  // the user cannot close it
  EXPECT_EQ(w->title, "");
  for (int i = 1; i <= 20; ++i) {
    const std::string l = Line("DVWP002 Disk error " + std::to_string(i));
    EXPECT_TRUE(HandleLogCommand(cm::kErrorLogLine, EventInfo::Object(&l)));
  }
  Pump();
  TextViewer& v = *w->Viewer();
  // 21 lines: the header plus the twenty entries written above.
  EXPECT_EQ(v.Source().End(), 21u);
  std::vector<std::string> rows = Rows(v);
  EXPECT_EQ(rows.back(), "DVWP002 Disk error 20");  // the newest entry is in view
  // Ctrl+PgUp reaches the first line, so the header fills the top row; Ctrl+PgDn returns to the
  // newest entry.
  screen->PushKey(kbCtrlPgUp);
  Pump();
  EXPECT_EQ(Rows(v)[0], std::string(kLogHeader));
  screen->PushKey(kbCtrlPgDn);
  Pump();
  EXPECT_EQ(Rows(v).back(), "DVWP002 Disk error 20");
  // A second open keeps the window and its lines.
  EXPECT_TRUE(HandleLogCommand(cm::kErrorLogOpen, EventInfo::Object(&header)));
  EXPECT_EQ(LogWindow(), w);
  EXPECT_TRUE(HandleLogCommand(cm::kErrorLogClose, EventInfo::None()));
  EXPECT_EQ(LogWindow(), nullptr);
  // Lines after the close go nowhere.
  const std::string late = Line("late");
  EXPECT_TRUE(HandleLogCommand(cm::kErrorLogLine, EventInfo::Object(&late)));
  // The log commands answer true even with no window open; a number that is not one of them
  // answers false.
  EXPECT_FALSE(HandleLogCommand(999, EventInfo::None()));
}

TEST_F(ViewerTest, LogWindowMovesAndGrowsButHasNoCloseBox) {
  const std::string header = Line(kLogHeader);
  ASSERT_TRUE(OpenLogWindow(*app->desktop, header));
  Pump();
  ui::Event close = ui::Event::Command(ui::cmClose);
  // cmClose through the application leaves the log window in place, since it has no wfClose flag;
  // cmZoom still makes it fill the desktop.
  app->HandleEvent(close);
  Pump();
  EXPECT_NE(LogWindow(), nullptr);
  ui::Event zoom = ui::Event::Command(ui::cmZoom);
  app->HandleEvent(zoom);
  EXPECT_EQ(LogWindow()->size, app->desktop->size);
}

TEST_F(ViewerTest, LogWindowFitsADesktopSmallerThanItself) {
  screen->PushResize(60, 14);
  Pump();
  ASSERT_TRUE(OpenLogWindow(*app->desktop, Line(kLogHeader)));
  // The window, 80 by 15 on the default screen, is cut to the desktop's extent at its origin.
  EXPECT_EQ(LogWindow()->GetBounds(), ui::Rect(0, 0, 60, 12));
  Pump();
  EXPECT_TRUE(screen->Find("=== ERROR LOG"));
}

TEST_F(ViewerTest, RetryAbortAnswers) {
  const struct {
    uint16_t key;
    uint16_t answer;
  } cases[] = {{kbEnter, cm::kOk}, {kbAltR, cm::kOk}, {kbEsc, cm::kCancel}, {kbAltA, cm::kCancel}};
  for (const auto& c : cases) {
    RetryAbortRequest r;
    r.title = "A:\\QVDATA.BDF";
    r.text = "Unable to write to file.  Disk full?";
    screen->PushKey(c.key);
    EXPECT_TRUE(HandleLogCommand(cm::kRetryAbortBox, EventInfo::Object(&r)));
    EXPECT_EQ(r.answer, c.answer) << KeyName(c.key);
  }
}

TEST_F(ViewerTest, RetryAbortShowsALongTextWhole) {
  RetryAbortRequest r;
  r.text = "Error writing " + std::string(90, 'x') + "END";
  std::string shown;
  // The hook sees the screen while the box waits for a key; once END is drawn the dump is kept,
  // showing the text of more than 90 characters was laid out whole.
  screen->SetPollHook([&](const screen::HeadlessBackend& s) {
    if (s.Find("END")) shown = s.Dump();
  });
  RunRetryAbort(r);
  screen->SetPollHook(nullptr);
  EXPECT_NE(shown.find("Retry"), std::string::npos);
  EXPECT_NE(shown.find("xxxxEND"), std::string::npos);
  EXPECT_EQ(r.answer, cm::kCancel);  // nothing answered: Abort
}

}  // namespace
}  // namespace qv::app
