// The hex viewer: its rows, files of any size paged in, offsets as wide as the file needs,
// the window that widens with them, and the messages of files that cannot be opened or read.
#include <fcntl.h>
#include <unistd.h>

#include "app/viewer/hex_viewer.h"
#include "app_viewer/viewer_fixture.h"
#include "host/fault_host.h"

namespace qv::app {
namespace {

class HexViewerTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    strings_.Set(7203, "Unreadable from %s (error %d).");
    strings_.Set(7204, " (%s bytes)");
  }
  // A file of `size` bytes that takes no room: zeros, with `tail` written at its end.
  void Sparse(const std::string& name, uint64_t size, const std::string& tail) {
    int fd = ::open((dir_ + "/" + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t(size - tail.size())),
              ssize_t(tail.size()));
    ::close(fd);
  }
  static std::string Utf8(const std::u32string& cells) {
    std::string out;
    for (char32_t c : cells) AppendUtf8(out, c);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
};

TEST_F(HexViewerTest, RowsShowOffsetBytesLineAndCharacters) {
  std::string bytes = "ABCDEFGHIJKLMNOP";
  bytes += '\x41';
  Write("S.BIN", bytes);
  HexViewerWindow* w = OpenHexViewer(*app->desktop, "C:\\S.BIN");
  ASSERT_NE(w, nullptr);
  Pump();
  HexViewer& v = *w->Viewer();
  EXPECT_EQ(v.Rows(), 2u);
  EXPECT_EQ(v.OffsetDigits(), 4);
  std::vector<std::string> rows = Rows(v);
  EXPECT_EQ(rows[0],
            "0000: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \u2502ABCDEFGHIJKLMNOP");
  // The second row holds one byte: at columns 6 and 7, and at column 55.
  EXPECT_EQ(rows[1], "0010: 41" + std::string(46, ' ') + "\u2502A");
  // Below the data only the line shows.
  EXPECT_EQ(rows[2], std::string(54, ' ') + "\u2502");
  EXPECT_EQ(w->title, "C:\\S.BIN (17 bytes)");
  EXPECT_EQ(w->size.x, 74);
  EXPECT_EQ(w->size.y, 15);
  // Centred on the desktop.
  EXPECT_EQ(w->origin.x, (app->desktop->size.x - 74) / 2);
  // Every byte value has its glyph: control characters never reach the terminal as such.
  Write("C.BIN", std::string("\x00\x07\x1b\x7f\xff", 5));
  HexViewerWindow* c = OpenHexViewer(*app->desktop, "C:\\C.BIN");
  ASSERT_NE(c, nullptr);
  std::string row = Utf8(c->Viewer()->RowCells(0));
  EXPECT_EQ(row.substr(0, 20), "0000: 00 07 1B 7F FF");
  EXPECT_EQ(row.find('\x1b'), std::string::npos);
  EXPECT_EQ(row.find('\x07'), std::string::npos);
}

TEST_F(HexViewerTest, AnEmptyFileShowsOnlyTheLineAndNoMessage) {
  Write("E.BIN", "");
  HexViewerWindow* w = OpenHexViewer(*app->desktop, "C:\\E.BIN");
  ASSERT_NE(w, nullptr);
  Pump();
  EXPECT_EQ(w->Viewer()->Rows(), 0u);
  for (const std::string& row : Rows(*w->Viewer())) EXPECT_EQ(row, std::string(54, ' ') + "\u2502");
  EXPECT_EQ(app->desktop->Current(), w);  // no box came up
}

TEST_F(HexViewerTest, OffsetsGrowWithTheFileAndTheWindowWidensToFit) {
  const struct {
    uint64_t size;
    int digits;
  } cases[] = {{0, 4}, {65536, 4}, {65537, 5}, {uint64_t(1) << 30, 8},
               {(uint64_t(1) << 32) + 1, 9}};
  for (const auto& c : cases) EXPECT_EQ(HexViewer::DigitsFor(c.size), c.digits) << c.size;
  Write("W.BIN", std::string(65537, 'x'));
  HexViewerWindow* w = OpenHexViewer(*app->desktop, "C:\\W.BIN");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size.x, 75);
  EXPECT_EQ(Utf8(w->Viewer()->RowCells(4096)), "10000: 78" + std::string(46, ' ') + "\u2502x");
  // The window cannot be made wider than its rows.
  w->GrowTo(90, 15);
  EXPECT_EQ(w->size.x, 75);
}

TEST_F(HexViewerTest, AGigabyteFileOpensAtOnceAndEndShowsItsLastRow) {
  const uint64_t size = uint64_t(1) << 30;
  Sparse("BIG.BIN", size, "THE END!");
  HexViewerWindow* w = OpenHexViewer(*app->desktop, "C:\\BIG.BIN");
  ASSERT_NE(w, nullptr);
  HexViewer& v = *w->Viewer();
  Pump();
  EXPECT_EQ(Rows(v)[0].substr(0, 12), "00000000: 00");
  EXPECT_EQ(w->size.x, 78);
  screen->PushKey(kbEnd);
  Pump();
  std::vector<std::string> rows = Rows(v);
  EXPECT_EQ(rows.back(), "3FFFFFF0: 00 00 00 00 00 00 00 00 54 48 45 20 45 4E 44 21 "
                         "\u2502        THE END!");
  EXPECT_EQ(v.TopRow(), v.Rows() - uint64_t(v.size.y));
  // Only the pages shown were read.
  EXPECT_LE(v.Data().PagesRead(), 4u);
  screen->PushKey(kbHome);
  screen->PushKey(kbDown);
  Pump();
  EXPECT_EQ(Rows(v)[0].substr(0, 9), "00000010:");
  EXPECT_EQ(w->title, "C:\\BIG.BIN (1,073,741,824 bytes)");
}

TEST_F(HexViewerTest, AFileThatCannotBeOpenedOrReadIsTold) {
  // Not there: the message, then the window with an empty dump.
  screen->PushKey(kbEnter);
  HexViewerWindow* w = OpenHexViewer(*app->desktop, "C:\\NONE.BIN");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->Viewer()->IsOpen());
  EXPECT_EQ(w->title, "C:\\NONE.BIN");
  // A read that fails on the medium: the rows there show nothing, and the user is told
  // once, from the event loop.
  Write("R.BIN", std::string(100000, 'r'));
  FaultHost faults(host_.get());
  faults.AddFault({HostOp::kRead, "R.BIN", 2, -1, IoResult::kDiskRead});
  ScopedHost use(&faults);
  HexViewerWindow* r = OpenHexViewer(*app->desktop, "C:\\R.BIN");
  ASSERT_NE(r, nullptr);
  Pump();  // the first rows read
  auto told = [this] {
    int n = 0;
    for (int y = 0; y < 25; ++y)
      n += Row(y).find("Unreadable from 98,304 (error 100).") != std::string::npos;
    return n;
  };
  screen->PushKey(kbCtrlPgDn);
  Pump(false);  // the box, left on the screen when the script ran out
  EXPECT_EQ(told(), 1);
  // A page that failed is not read again at every row drawn.
  EXPECT_LE(faults.Calls(HostOp::kRead), 4);
  Pump();
  EXPECT_EQ(told(), 0);
  screen->PushKey(kbUp);
  screen->PushKey(kbDown);
  Pump(false);
  EXPECT_EQ(told(), 0);  // once only: a second box would be on the screen now
}

}  // namespace
}  // namespace qv::app
