/*
 * Exercises the text viewer over files in the fixture's drive C: how tabs, control characters and
 * undecodable bytes are drawn, what happens when the file is missing, and whether a large file
 * opens while paging in only what is shown. It also covers long lines scrolled sideways, an empty
 * file, names and lines cut by columns rather than bytes, and binary data whose every drawn cell
 * is a single-column printable character. Each test opens a window with OpenTextViewer, pumps
 * queued keys, and reads the view back through the fixture's Rows.
 */
#include <cstdio>

#include "app_viewer/viewer_fixture.h"

namespace qv::app {
namespace {

TEST_F(ViewerTest, ShowsTabsControlsAndBadBytesWithoutBreakingTheScreen) {
  // The tab after "a" expands to column 8 (seven blanks); the CR of CRLF is not drawn; 0x01 shows
  // as a face glyph; 0xFF and 0xFE each become one cell; the last line has no line feed yet still
  // shows, and the row below it is blank.
  Write("T.TXT", "a\tb\r\nx\x01y\n\xff\xfe ok\nend");
  TextViewerWindow* w = OpenTextViewer(*app->desktop, "C:\\T.TXT");
  ASSERT_NE(w, nullptr);
  Pump();
  std::vector<std::string> rows = Rows(*w->Viewer());
  EXPECT_EQ(rows[0], "a       b");
  EXPECT_EQ(rows[1], "x☺y");
  EXPECT_EQ(rows[2], "\u00A0\u25A0 ok");
  EXPECT_EQ(rows[3], "end");
  EXPECT_EQ(rows[4], "");
}

TEST_F(ViewerTest, MissingFileIsToldAndOpensNoWindow) {
  // The key is queued before the call so the message box raised inside OpenTextViewer can take it
  // and return; the call then gives null and nothing is current.
  screen->PushKey(kbEnter);  // the message box
  TextViewerWindow* w = OpenTextViewer(*app->desktop, "C:\\NONE.TXT");
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(app->desktop->Current(), nullptr);
}

}  // namespace
}  // namespace qv::app

namespace qv::app {
namespace {

TEST_F(ViewerTest, LargeFileOpensAtOnceAndReadsOnlyAroundWhatIsShown) {
  // 40 MB of numbered lines.
  {
    std::ofstream out(dir_ + "/BIG.TXT", std::ios::binary);
    char line[32];
    // Each line carries its index padded to seven digits, so any row read back names its exact
    // position in the file.
    for (int i = 0; i < 2000000; ++i) {
      int n = std::snprintf(line, sizeof line, "line %07d ...........\n", i);
      out.write(line, n);
    }
  }
  TextViewerWindow* w = OpenTextViewer(*app->desktop, "C:\\BIG.TXT");
  ASSERT_NE(w, nullptr);
  TextViewer& v = *w->Viewer();
  // The viewer's source is a FileLines here; the cast reaches its page counter, checked at the
  // end.
  auto& lines = static_cast<FileLines&>(v.Source());
  Pump();
  EXPECT_EQ(Rows(v)[0], "line 0000000 ...........");
  screen->PushKey(kbCtrlPgDn);
  Pump();
  std::vector<std::string> rows = Rows(v);
  EXPECT_EQ(rows.back(), "line 1999999 ...........");
  EXPECT_EQ(rows[rows.size() - 2], "line 1999998 ...........");
  screen->PushKey(kbPgUp);
  screen->PushKey(kbUp);
  Pump();
  char expected[32];
  std::snprintf(expected, sizeof expected, "line %07d ...........", 1999999 - v.size.y);
  EXPECT_EQ(Rows(v).back(), expected);
  // The middle, by the scroll bar.
  v.vScrollBar->SetValue(v.vScrollBar->maxVal / 2);
  Pump();
  EXPECT_EQ(Rows(v)[0].substr(0, 6), "line 0");
  // Pages of 16 KB: the start, the end, the middle, never the 40 MB between.
  EXPECT_LT(lines.Data().PagesRead(), 12u);
}

TEST_F(ViewerTest, LongLinesScrollSidewaysPastTwoHundredFiftyFiveColumns) {
  std::string longline;
  for (int i = 0; i < 300; ++i) longline += char('a' + i % 26);
  Write("L.TXT", longline + "\nshort\n");
  TextViewerWindow* w = OpenTextViewer(*app->desktop, "C:\\L.TXT");
  ASSERT_NE(w, nullptr);
  TextViewer& v = *w->Viewer();
  Pump();
  // The horizontal limit follows the 300-column line, beyond 255.
  EXPECT_EQ(v.limit.x, 300);
  screen->PushKey(kbEnd);
  Pump();
  std::vector<std::string> rows = Rows(v);
  // End scrolls so the last size.x columns of the long line are shown, starting at column 300
  // minus the width.
  EXPECT_EQ(rows[0], longline.substr(size_t(300 - v.size.x)));
  EXPECT_EQ(rows[1], "");  // past the end of a short line: blanks
  EXPECT_EQ(rows[2], "");
  screen->PushKey(kbHome);
  Pump();
  EXPECT_EQ(Rows(v)[1], "short");
}

// Drawing decodes a line only as far as the columns shown; End still reaches the end of a
// line of 10,000 characters at once.
TEST_F(ViewerTest, EndShowsTheEndOfAVeryLongLine) {
  std::string longline = std::string(9990, 'a') + "0123456789";
  Write("W.TXT", "\t" + longline + "\nshort\n");
  TextViewerWindow* w = OpenTextViewer(*app->desktop, "C:\\W.TXT");
  ASSERT_NE(w, nullptr);
  TextViewer& v = *w->Viewer();
  Pump();
  screen->PushKey(kbEnd);
  Pump();
  // The leading tab expands to 8 columns, so the limit is 8 + 10,000.
  EXPECT_EQ(v.limit.x, 8 + 10000);
  std::string row = Rows(v)[0];
  EXPECT_EQ(row.substr(row.size() - 10), "0123456789");
}

TEST_F(ViewerTest, EmptyFileShowsNoLinesAndCannotScroll) {
  Write("E.TXT", "");
  TextViewerWindow* w = OpenTextViewer(*app->desktop, "C:\\E.TXT");
  ASSERT_NE(w, nullptr);
  Pump();
  // With no lines maxVal is 0, so PgDn and Down leave Top at 0 and the first row blank.
  EXPECT_EQ(w->Viewer()->vScrollBar->maxVal, 0);
  screen->PushKey(kbPgDn);
  screen->PushKey(kbDown);
  Pump();
  EXPECT_EQ(w->Viewer()->Top(), 0u);
  EXPECT_EQ(Rows(*w->Viewer())[0], "");
}

TEST_F(ViewerTest, NamesAndLinesAreCutByColumnsNeverByBytes) {
  std::string wide;
  // A hundred é of two bytes each: the limit counts 100 columns, and the first row holds size.x
  // characters, that is 2 * size.x bytes.
  for (int i = 0; i < 100; ++i) wide += "\xc3\xa9";  // é, two bytes each
  Write("\xc3\x89T\xc3\x89.TXT", wide + "\n");
  TextViewerWindow* w = OpenTextViewer(*app->desktop, "C:\\\xc3\x89T\xc3\x89.TXT");
  ASSERT_NE(w, nullptr);
  Pump();
  TextViewer& v = *w->Viewer();
  EXPECT_EQ(v.limit.x, 100);
  EXPECT_EQ(Rows(v)[0], wide.substr(0, size_t(v.size.x) * 2));
  // The name with its two-byte É reaches the screen, as the window's title.
  EXPECT_TRUE(screen->Find("\xc3\x89T\xc3\x89.TXT"));
}

}  // namespace
}  // namespace qv::app

namespace qv::app {
namespace {

TEST_F(ViewerTest, BinaryFilesAndEndlessLinesNeverBreakTheScreen) {
  std::string binary;
  uint32_t x = 12345;
  // A linear congruential step with a fixed seed gives the same bytes on every run; the top byte
  // of each state is the one kept.
  for (int i = 0; i < 300000; ++i) {
    x = x * 1103515245u + 12345u;
    binary.push_back(char(x >> 24));
  }
  Write("BIN.DAT", binary);
  // 3 << 20 is 3,145,728 bytes.
  Write("ONE.TXT", std::string(3 << 20, 'q'));  // 3 MB without a line feed
  for (const char* name : {"C:\\BIN.DAT", "C:\\ONE.TXT"}) {
    TextViewerWindow* w = OpenTextViewer(*app->desktop, name);
    ASSERT_NE(w, nullptr) << name;
    // The keys go to the end, then back to the start and one line down, so drawing is done at both
    // ends of each file.
    for (uint16_t k : {kbPgDn, kbPgDn, kbCtrlPgDn, kbEnd, kbEnd, kbUp, kbCtrlPgUp, kbHome, kbDown})
      screen->PushKey(k);
    Pump();
    // Every cell drawn is a character a terminal shows in one column.
    ui::Point at = w->Viewer()->MakeGlobal({0, 0});
    for (int y = 0; y < w->Viewer()->size.y; ++y)
      for (int c = 0; c < w->Viewer()->size.x; ++c) {
        char32_t ch = screen->Frame().At(at.x + c, at.y + y).ch;
        // Allowed cells are at or above 0x20, not 0x7F, and outside the C1 range 0x80 to 0x9F.
        EXPECT_TRUE(ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0)) << name;
      }
    // Remove hands back the window; reset destroys it before the next file opens.
    app->desktop->Remove(w).reset();
  }
}

}  // namespace
}  // namespace qv::app
