/*
 * Tests the change-directory dialog against a fixture whose drives C:, D: and E: map onto folders
 * created by MakeDir, such as "c/docs" for C:\docs. Each test queues keys or text, lets
 * ExecuteDialog run the dialog modally, then checks the tree's lines, the shown directory and the
 * host's current directory. Current reads that directory back from the host.
 */
#include "framework/ui/chdir_dialog.h"
#include "stddlg_fixture.h"

namespace qv::ui {
namespace {

std::string Current() {
  std::string d;
  CurrentHost().GetCurrentDir(0, &d);
  return d;
}

std::vector<std::string> Lines(DirListBox* l) {
  std::vector<std::string> out;
  for (int i = 0; i < l->range; ++i) out.push_back(l->GetText(i, 255));
  return out;
}

TEST_F(StdDlgTest, ChDirTreeShowsDrivesPathAndSubdirectories) {
  MakeDir("c/docs/my letters");
  MakeDir("c/docs/old");
  MakeDir("c/other");
  ASSERT_EQ(CurrentHost().ChangeDir("C:\\docs"), IoResult::kOk);
  // The tree lists the drives first, then the root, the path down to the current directory and its
  // subdirectories, with the focus on the current directory's line at index 4.
  ChDirDialog d(cdNormal, 69);
  EXPECT_EQ(Lines(d.dirList), (std::vector<std::string>{"[C:]", "[D:]", "[E:]", "C:\\", "└─docs",
                                                        "  ├─my letters", "  └─old"}));
  EXPECT_EQ(d.dirList->focused, 4);
  EXPECT_EQ(d.dirInput->data, "C:\\docs");
}

TEST_F(StdDlgTest, ChDirByKeysMakesTheChosenDirectoryCurrent) {
  MakeDir("c/docs/my letters");
  MakeDir("d/data");
  ChDirDialog d(cdHelpButton, 69);
  // Alt+T: the tree; Down to "docs", Enter shows it; Down, Enter shows "my letters".
  screen->PushKey(kbAltT);
  screen->PushKey(kbDown);
  screen->PushKey(kbEnter);
  // The keys are only queued at this point, so the current line is still the starting root.
  EXPECT_EQ(d.dirList->GetText(d.dirList->current, 255), "C:\\");
  screen->PushKey(kbDown);
  screen->PushKey(kbEnter);
  // Alt+O... OK by its hot key.
  screen->PushKey(kbAltK);
  EXPECT_EQ(app->ExecuteDialog(d, nullptr), cmOK);
  EXPECT_EQ(d.Shown(), "C:\\docs\\my letters");
  EXPECT_EQ(Current(), "C:\\docs\\my letters");
  // A typed directory on another drive: that drive becomes current.
  ChDirDialog e(cdNormal, 69);
  screen->PushText("D:\\data");
  screen->PushKey(kbEnter);
  EXPECT_EQ(app->ExecuteDialog(e, nullptr), cmOK);
  EXPECT_EQ(Current(), "D:\\data");
  // A directory that was accepted goes to the front of history list 69.
  EXPECT_EQ(HistoryItems(69).front(), "D:\\data");
  // Typed in another case: the directory that exists.
  MakeDir("c/Mixed Case");
  ChDirDialog f(cdNormal, 69);
  screen->PushText("c:\\MIXED CASE");
  screen->PushKey(kbEnter);
  EXPECT_EQ(app->ExecuteDialog(f, nullptr), cmOK);
  // The typed name is matched to the existing directory without regard to case, and that
  // directory's own spelling becomes current.
  EXPECT_EQ(Current(), "C:\\Mixed Case");
}

TEST_F(StdDlgTest, ChDirClearCancelAndRevertChangeNothing) {
  MakeDir("c/docs");
  struct Case {
    uint16_t key;
    uint16_t result;
  } cases[] = {{kbAltL, cmDirClear}, {kbEsc, cmCancel}};
  for (const Case& c : cases) {
    ChDirDialog d(cdClearButton | cdHelpButton, 69);
    screen->PushText("C:\\docs");
    screen->PushKey(kbAltC);  // Chdir: shown, not yet current
    screen->PushKey(c.key);
    EXPECT_EQ(app->ExecuteDialog(d, nullptr), c.result);
    EXPECT_EQ(d.Shown(), "C:\\docs");
    EXPECT_EQ(Current(), "C:\\");
  }
  ChDirDialog d(cdNormal, 69);
  screen->PushText("C:\\docs");
  screen->PushKey(kbAltC);
  screen->PushKey(kbAltR);  // Revert
  screen->PushKey(kbEnter);
  EXPECT_EQ(app->ExecuteDialog(d, nullptr), cmOK);
  EXPECT_EQ(Current(), "C:\\");
}

TEST_F(StdDlgTest, ChDirReportsMissingDirectoriesAndDrivesNotReady) {
  for (const char* typed : {"E:", "C:\\nowhere"}) {
    ChDirDialog d(cdNormal, 69);
    // E: gives the not-ready message and the missing directory gives the invalid one. The first
    // Enter tries the text, the second dismisses the message, and Esc cancels.
    WatchFor(std::string(typed) == "E:" ? "Drive E: is not ready." : "Invalid directory");
    screen->PushText(typed);
    screen->PushKey(kbEnter);
    screen->PushKey(kbEnter);  // the message
    screen->PushKey(kbEsc);
    EXPECT_EQ(app->ExecuteDialog(d, nullptr), cmCancel) << typed;
    EXPECT_TRUE(seen_) << typed;
    EXPECT_EQ(Current(), "C:\\");
  }
}

TEST_F(StdDlgTest, ChDirByMouse) {
  MakeDir("d/far away");
  // The dialog is added to the desktop so it is drawn and Find can locate its entries;
  // ExecuteDialog runs it afterwards.
  auto* d = app->desktop->Add(std::make_unique<ChDirDialog>(cdNormal, 69));
  Pump();
  int x, y;
  ASSERT_TRUE(screen->Find("[D:]", &x, &y));
  screen->PushDoubleClick(x, y);
  Pump();
  EXPECT_EQ(d->Shown(), "D:\\");
  ASSERT_TRUE(screen->Find("far away", &x, &y));
  screen->PushDoubleClick(x, y);
  Pump();
  EXPECT_EQ(d->Shown(), "D:\\far away");
  screen->PushKey(kbAltK);
  EXPECT_EQ(app->ExecuteDialog(*d, nullptr), cmOK);
  EXPECT_EQ(Current(), "D:\\far away");
}

}  // namespace
}  // namespace qv::ui
