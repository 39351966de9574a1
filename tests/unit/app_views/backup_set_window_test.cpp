/*
 * Exercises BackupSetWindow as MakeWindow builds it: the window is opened on the desktop first,
 * and its panes are then checked. The checks cover the layout of the tree, list and totals panels
 * at 80 by 23 and after resizing, and the question asked before a modified set is left. Further
 * tests follow how the totals react to set broadcasts and to version marks, and fit figure rows
 * and directory rows to a width. Definition files are loaded, good and damaged, through a fixture
 * with its own drive C. The tree is registered for view streams, and ShowFile opens the tree and
 * list onto a file.
 */
#include <filesystem>
#include <fstream>

#include "app_views/views_fixture.h"
#include "catalog/definition_file.h"
#include "catalog/set_totals.h"
#include "errors/error_log.h"
#include "framework/stream/object_stream.h"
#include "framework/ui/view_stream.h"
#include "host/posix_host.h"

namespace qv::app {
namespace {

using catalog::SetStatistics;

TEST_F(ViewsTest, WindowOfEightyByTwentyThreeLaysOutTreeListAndTotals) {
  Open(MakeWindow());
  // At 80 by 23 the tree spans columns 1 to 21 and rows 1 to 13, its bar sits in column 22, and
  // the list fills columns 23 to 78.
  EXPECT_EQ(window->Tree()->GetBounds(), ui::Rect(1, 1, 22, 14));
  EXPECT_EQ(window->Tree()->vScrollBar->GetBounds(), ui::Rect(22, 1, 23, 14));
  EXPECT_EQ(window->List()->GetBounds(), ui::Rect(23, 1, 79, 14));
  // The bottom eight rows hold the information views.
  EXPECT_EQ(Cols(16, 1, 5), "Dir: ");
  EXPECT_EQ(Cols(16, 40, 8), "Listed: ");
  EXPECT_EQ(Cols(17, 40, 8), "Tagged: ");
  EXPECT_EQ(Cols(18, 40, 7), "Catalog");
  EXPECT_EQ(Cols(18, 1, 7), "Disks: ");
  EXPECT_EQ(Cols(2, 1, 14), "─Logged Drives");
  EXPECT_TRUE(screen->Find("DOCS"));
}

TEST_F(ViewsTest, ResizingLaysTheViewsOutAgain) {
  Open(MakeWindow());
  window->Locate(ui::Rect(0, 0, 61, 20));
  // W 61, H 20: A = 17, L = 16.
  EXPECT_EQ(window->Tree()->GetBounds(), ui::Rect(1, 1, 16, 11));
  EXPECT_EQ(window->List()->GetBounds(), ui::Rect(17, 1, 60, 11));
  // The list's horizontal bar runs on the row just under it, inset one column at each end.
  EXPECT_EQ(window->List()->hScrollBar->GetBounds(), ui::Rect(18, 11, 59, 12));
  // In a window narrower than 78 columns the directory line would start left of the
  // frame: every view but the bars stays inside it.
  for (ui::View* v : window->Children()) {
    // The frame and the scroll bars may lie on the border, so only the other views are held inside
    // it.
    if (v == window->frame || dynamic_cast<ui::ScrollBar*>(v)) continue;
    ui::Rect b = v->GetBounds();
    EXPECT_GE(b.a.x, 1);
    EXPECT_LE(b.b.x, window->size.x - 1);
  }
  // Made very small, nothing is laid out inside out.
  window->Locate(ui::Rect(0, 0, 16, 6));
  for (ui::View* v : window->Children()) {
    EXPECT_GE(v->size.x, 0);
    EXPECT_GE(v->size.y, 0);
  }
  // Returning to 80 by 23 gives back the first bounds, so the layout follows only the current
  // size.
  window->Locate(ui::Rect(0, 0, 80, 23));
  EXPECT_EQ(window->Tree()->GetBounds(), ui::Rect(1, 1, 22, 14));
  Pump();
}

TEST_F(ViewsTest, LeavingAChangedDefinitionAsksFirst) {
  Open(MakeWindow());
  struct Case {
    bool modified;
    uint16_t command;
    uint16_t answer_key;  // 0: no question expected
    bool left_to_application;
  };
  // An unmodified set lets Quit and Close through with no question; with a modified one, Esc
  // refuses all three commands and Enter lets Quit through.
  const Case cases[] = {
      {false, ui::cmQuit, 0, true},
      {false, ui::cmClose, 0, true},
      {true, ui::cmQuit, kbEsc, false},
      {true, ui::cmClose, kbEsc, false},
      {true, cm::kExitToDirectory, kbEsc, false},
      {true, ui::cmQuit, kbEnter, true},
  };
  for (const Case& c : cases) {
    window->Set()->modified = c.modified;
    if (c.answer_key) Key(c.answer_key);
    ui::Event e = ui::Event::Command(c.command);
    window->HandleEvent(e);
    // A command left to the application keeps what as evCommand; one the window refuses is
    // cleared.
    EXPECT_EQ(e.what == ui::evCommand, c.left_to_application) << c.command;
    // The question took the key that was waiting for it.
    EXPECT_EQ(screen->Pending(), 0u) << c.command;
    // The window never closes itself: closing is the application's.
    EXPECT_EQ(window->Owner(), app->desktop);
  }
}

TEST_F(ViewsTest, PanelsTakeTheSetsFiguresAndFollowMarkBroadcasts) {
  Open(MakeWindow());
  catalog::BackupSet& set = *window->Set();
  // kSetChanged with the statistics object refreshes the panels: the fixture's set shows 2 drives
  // and 2,142 bytes in 5 files.
  link.Broadcast(cm::kSetChanged, EventInfo::Object(&set.statistics),
                 BroadcastTarget::kApplication);
  Pump();
  EXPECT_TRUE(screen->Find("Drives: 2 in use"));
  EXPECT_TRUE(screen->Find("Total: 2,142 B, 5 f"));
  std::string p = "C:\\DOCS";
  catalog::DirectoryEntry& docs = *set.FindDirectory(p);
  catalog::FileVersion& b = *static_cast<catalog::FileEntry*>(docs.FindEntry("B.TXT"))->Newest();
  // The marks on B.TXT, 2,000 bytes, update the statistics with no broadcast sent here; Pump only
  // redraws.
  b.SetRestoreMark('r');
  b.SetExclusion('x');
  Pump();
  EXPECT_EQ(set.statistics.Long(SetStatistics::kRestoreFiles), 1);
  EXPECT_EQ(set.statistics.Long(SetStatistics::kRestoreBytes), 2000);
  EXPECT_EQ(set.statistics.Long(SetStatistics::kExcludedFiles), 1);
  EXPECT_TRUE(screen->Find("Restore: 2,000 B, 1 f"));
  // A file a backup stores: pending, incomplete while its blocks go out (the run sets that
  // without a broadcast), then backed up: it leaves the pending figures.
  catalog::FileVersion& a = *static_cast<catalog::FileEntry*>(docs.FindEntry("A.TXT"))->Newest();
  a.SetBackupState('+');
  const int32_t pending = set.statistics.Long(SetStatistics::kPendingFiles);
  const int32_t pending_bytes = set.statistics.Long(SetStatistics::kPendingBytes);
  // Writing the state field directly counts nothing, as a run does; the later SetBackupState('b')
  // then takes A.TXT, 100 bytes, out of the pending figures.
  a.status.backup_state = 'i';
  a.SetBackupState('b');
  EXPECT_EQ(set.statistics.Long(SetStatistics::kPendingFiles), pending - 1);
  EXPECT_EQ(set.statistics.Long(SetStatistics::kPendingBytes), pending_bytes - 100);
  // A version scratched from the media leaves the backed-up, restore and excluded figures.
  int32_t backed_up = set.statistics.Long(SetStatistics::kBackedUpFiles);
  // CountVersionChange updates the figures itself; the broadcast after it only tells the views,
  // and must not count the change a second time.
  catalog::CountVersionChange(set.statistics, b, catalog::VersionChange::kScratched);
  link.Broadcast(cm::kVersionScratched, EventInfo::Object(&b), BroadcastTarget::kApplication);
  EXPECT_EQ(set.statistics.Long(SetStatistics::kBackedUpFiles), backed_up - 1);
  EXPECT_EQ(set.statistics.Long(SetStatistics::kRestoreFiles), 0);
  EXPECT_EQ(set.statistics.Long(SetStatistics::kExcludedBytes), 0);
  // A broadcast without its version changes nothing.
  link.Broadcast(cm::kBackupMarkChanged, EventInfo::None(), BroadcastTarget::kApplication);
  link.Broadcast(cm::kSetChanged, EventInfo::None(), BroadcastTarget::kApplication);
  EXPECT_EQ(set.statistics.Long(SetStatistics::kRestoreFiles), 0);
}

// A row of figures too wide for its panel never cuts a figure: the bytes go into a unit,
// else out.
TEST_F(ViewsTest, FigureRowsTooWideForThePanelShortenTheBytes) {
  strings_.Set(7133, " bytes, ");
  strings_.Set(7134, " files");
  strings_.Set(7252, " KB, ");
  strings_.Set(7253, " MB, ");
  strings_.Set(7254, " GB, ");
  struct Case {
    int width;
    int64_t bytes, count;
    const char* row;
  } cases[] = {
      {40, 115343360, 2169, "Pending: 115,343,360 bytes, 2,169 files"},
      {38, 115343360, 2169, "Pending: 110 MB, 2,169 files"},
      {36, 5000000, 2169, "Pending: 4,883 KB, 2,169 files"},
      {38, 1900000000, 2169, "Pending: 1,812 MB, 2,169 files"},
      {24, 1900000000, 2169, "Pending: 2,169 files"},
      {12, 1900000000, 2169, "Pending:"},
  };
  for (const Case& c : cases) {
    // figures[3] holds the bytes and figures[4] the file count; row 2 is the Pending row.
    SelectionTotalsPanel panel(ui::Rect(0, 0, c.width, 5), nullptr);
    panel.figures[3] = c.bytes;
    panel.figures[4] = c.count;
    // 5,000,000 / 1,024 = 4,882.8 shows as 4,883 KB; 1,900,000,000 / 1,048,576 = 1,811.98 shows as
    // 1,812 MB; at width 24 the bytes are dropped and at 12 only the label is left.
    EXPECT_EQ(panel.Rows()[2], c.row) << c.width << " " << c.bytes;
  }
}

TEST(FitPathRow, KeepsTheDriveAndTheLastDirectoriesThatFit) {
  struct Case {
    const char* path;
    int width;
    const char* row;
  } cases[] = {
      {"C:\\DOCS\\WORK", 40, "Dir: C:\\DOCS\\WORK"},
      {"C:\\LEVEL-ONE\\LEVEL-TWO\\ZEBRA", 28, "Dir: C:\\\u2026\\LEVEL-TWO\\ZEBRA"},
      {"C:\\LEVEL-ONE\\LEVEL-TWO\\ZEBRA", 20, "Dir: C:\\\u2026\\ZEBRA"},
      {"C:\\LEVEL-ONE\\A-VERY-LONG-LAST-NAME", 20, "Dir: C:\\\u2026\\A-VERY-LON"},
      {"C:\\", 40, "Dir: C:\\"},
  };
  // At width 20 the row "Dir: C:\…\A-VERY-LON" is 5 + 3 + 1 + 1 + 10 characters: a last name too
  // long is itself cut.
  for (const Case& c : cases) EXPECT_EQ(FitPathRow("Dir: ", c.path, c.width), c.row) << c.path;
}

// A window built short of memory has its tree and no list; the local menu's key with no
// pane current does nothing (it used to open the menu at no pane's place).
TEST_F(ViewsTest, TheLocalMenuKeyWithNoPaneCurrentDoesNothing) {
  // With the probe answering true, the window is built short of memory; the probe is cleared
  // before Open so nothing after it sees low memory.
  stream::SetLowMemoryProbe([] { return true; });
  std::unique_ptr<BackupSetWindow> built = MakeWindow();
  stream::SetLowMemoryProbe(nullptr);
  Open(std::move(built));
  window->SetCurrent(nullptr, ui::SelectMode::kNormal);
  ui::Event e = ui::Event::Key(kLocalMenuKey);
  window->HandleEvent(e);
  // The key leaves the window with no current pane, and the window stays current on the desktop.
  EXPECT_EQ(window->Current(), nullptr);
  EXPECT_EQ(app->desktop->Current(), window);
}

TEST_F(ViewsTest, ClosingTheWindowClosesTheLogAndLeavesNoCurrentSet) {
  Open(MakeWindow());
  EXPECT_EQ(qv::CurrentSet(), window->Set());
  // With error_report_mode 1 and this log as the sink, one written entry opens the log window.
  Prefs().block.error_report_mode = 1;
  ErrorLog log;
  SetReportSink(&log);
  log.Write(7003, {FormatValue::Number(1)}, log_box::kNotice, "TEST01 ");
  EXPECT_TRUE(LogOpened());
  // Remove hands back ownership and reset destroys the window, which closes the log and clears the
  // current set; the pointer is nulled as the object is gone.
  app->desktop->Remove(window).reset();
  window = nullptr;
  EXPECT_FALSE(LogOpened());
  EXPECT_EQ(qv::CurrentSet(), nullptr);
}

// Maps its own scratch directory as drive C so definition files can be saved and loaded; the base
// teardown runs before the previous host is put back.
class LoadTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    const char* tmp = std::getenv("QV_TEST_TMP");
    dir_ = std::string(tmp ? tmp : "/tmp") + "/views_load";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    PosixHostConfig config;
    config.drives = "C=" + dir_;
    config.working_dir = dir_;
    std::string error;
    host_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(host_) << error;
    previous_ = SetCurrentHost(host_.get());
  }
  void TearDown() override {
    ViewsTest::TearDown();
    SetCurrentHost(previous_);
  }
  std::string dir_;
  std::unique_ptr<PosixHost> host_;
  Host* previous_ = nullptr;
};

TEST_F(LoadTest, DamagedDefinitionIsToldAndGivesNoWindow) {
  auto w = MakeWindow();
  ASSERT_TRUE(catalog::SaveDefinitionFile(*w->Set(), "C:\\GOOD.BDF"));
  w.reset();
  // These bytes are not a definition file Load can read.
  std::ofstream(dir_ + "/BAD.BDF", std::ios::binary) << "!l\x05garbage";
  // The box is read from the screen while it waits; with no key to come it ends.
  bool told = false;
  screen->SetPollHook(
      [&](const screen::HeadlessBackend& s) { told |= s.Find("cannot open C:\\BAD.BDF"); });
  // The damaged file gives null and leaves no current set behind.
  EXPECT_EQ(BackupSetWindow::Load("C:\\BAD.BDF", app->desktop->GetExtent(), 2), nullptr);
  screen->SetPollHook(nullptr);
  EXPECT_TRUE(told);
  EXPECT_EQ(qv::CurrentSet(), nullptr);

  std::unique_ptr<BackupSetWindow> good =
      BackupSetWindow::Load("C:\\GOOD.BDF", app->desktop->GetExtent(), 3);
  ASSERT_NE(good, nullptr);
  EXPECT_TRUE(good->HasViews());
  EXPECT_EQ(good->FileName(), "C:\\GOOD.BDF");
  EXPECT_EQ(good->title, "C:\\GOOD.BDF");
  EXPECT_EQ(qv::CurrentSet(), good->Set());
  // SetFileName retitles the window and takes the set's base name from the file name without
  // directory or extension.
  good->SetFileName("C:\\WORK\\NEW.BDF");
  EXPECT_EQ(good->title, "C:\\WORK\\NEW.BDF");
  EXPECT_EQ(good->Set()->base_name, "NEW");
}

}  // namespace
}  // namespace qv::app

namespace qv::app {
namespace {

TEST_F(ViewsTest, TreeIsRegisteredAndReadsBackAsAnOutline) {
  ui::RegisterViewTypes();
  RegisterBackupSetViews();
  // A second registration answers false.
  EXPECT_FALSE(RegisterBackupSetViews());  // once only
  auto w = MakeWindow();
  DirectoryTree tree(ui::Rect(0, 0, 20, 8), nullptr, nullptr, w->Set());
  tree.FocusLine(2);
  std::vector<uint8_t> bytes = ui::StoreView(tree);
  ASSERT_GE(bytes.size(), 2u);
  // The stored stream starts with the bytes '!' and 'n'.
  EXPECT_EQ(bytes[0], '!');
  EXPECT_EQ(bytes[1], 'n');
  stream::StreamStatus status;
  std::unique_ptr<ui::View> back = ui::LoadView(bytes, &status);
  ASSERT_NE(back, nullptr);
  // The tree reads back as a ui::Outline of the same size.
  EXPECT_NE(dynamic_cast<ui::Outline*>(back.get()), nullptr);
  EXPECT_EQ(back->size, (ui::Point{20, 8}));
}

}  // namespace
}  // namespace qv::app

namespace qv::app {
namespace {

TEST_F(ViewsTest, ShowFileOpensTheTreeToTheFileAndFocusesItInTheList) {
  Open(MakeWindow());
  struct Case {
    const char* path;
    bool shown;
    const char* directory;  // the tree's directory afterwards, when shown
    const char* file;       // the list's focused file, when shown
  };
  // Files in a subdirectory and in the root are shown, the root as "C:"; a missing file, a missing
  // directory, an unknown drive and a directory path all answer false.
  const Case cases[] = {
      {"C:\\DOS\\D.EXE", true, "C:\\DOS", "D.EXE"},
      {"C:\\DOCS\\C.DOC", true, "C:\\DOCS", "C.DOC"},
      {"C:\\ROOT.BAT", true, "C:", "ROOT.BAT"},
      {"C:\\DOCS\\NONE.TXT", false, nullptr, nullptr},
      {"C:\\NOWHERE\\A.TXT", false, nullptr, nullptr},
      {"E:\\A.TXT", false, nullptr, nullptr},
      {"C:\\DOCS", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(window->ShowFile(c.path), c.shown);
    // A path not shown changes nothing worth checking, so the loop moves on.
    if (!c.shown) continue;
    Pump();
    ASSERT_NE(window->Tree()->CursorDirectory(), nullptr);
    EXPECT_EQ(window->Tree()->CursorDirectory()->path(), c.directory);
    ASSERT_NE(window->List()->FocusedItem(), nullptr);
    EXPECT_EQ(window->List()->FocusedItem()->FileName(), c.file);
    // Besides the focused item, the list itself takes the focus.
    EXPECT_TRUE(window->List()->GetState(ui::sfFocused));
  }
}

}  // namespace
}  // namespace qv::app
