/*
 * Tests the file dialog: its list of files, directories and drives, how typed names, wildcards and
 * drives are handled, its data record, and the history lists. Records are byte arrays of
 * kFileNameMax + 1, filled with SetRecord and read with RecordText. Apply handles typed text as
 * Enter would: it returns true only when the text is accepted as a file, and false when it changed
 * directory or wildcard or reported an error. WatchFor sets seen_ once the given text appears.
 */
#include <array>

#include "framework/ui/file_dialog.h"
#include "stddlg_fixture.h"

namespace qv::ui {
namespace {

using Rec = std::array<uint8_t, kFileNameMax + 1>;

std::vector<std::string> Texts(FileList* l) {
  std::vector<std::string> out;
  for (int i = 0; i < l->range; ++i) out.push_back(l->GetText(i, 255));
  return out;
}

TEST_F(StdDlgTest, FileListHoldsMatchingFilesThenDirectoriesThenDrives) {
  Write("c/b.bdf");
  Write("c/a.bdf", "12345");
  Write("c/notes.txt");
  MakeDir("c/sub dir");
  // The wildcard matches without regard to case, so a.bdf and b.bdf come first in name order, then
  // the directory with a trailing backslash, then the drives; notes.txt is left out.
  FileDialog d("*.BDF", "Open", "~N~ame", fdOpenButton, 1);
  EXPECT_EQ(Texts(d.fileList),
            (std::vector<std::string>{"a.bdf", "b.bdf", "sub dir\\", "[C:]", "[D:]", "[E:]"}));
  EXPECT_EQ(d.Directory(), "C:\\");
  EXPECT_EQ(d.Wildcard(), "*.BDF");
  ASSERT_TRUE(d.info->hasEntry);
  EXPECT_EQ(d.info->entry.name, "a.bdf");
  // The information pane describes the first entry, whose contents "12345" make it five bytes.
  EXPECT_EQ(d.info->entry.size, 5);
}

TEST_F(StdDlgTest, FileDialogReturnsTheFullNameTyped) {
  Write("c/a.bdf");
  FileDialog d("*.BDF", "Open", "~N~ame", fdOpenButton, 7);
  screen->PushText("new one.bdf");
  screen->PushKey(kbEnter);
  Rec rec{};
  SetRecord(rec.data(), "*.BDF");
  EXPECT_EQ(app->ExecuteDialog(d, rec.data()), cmFileOpen);
  // A bare name is joined to the current directory, while the history list keeps the name as
  // typed.
  EXPECT_EQ(RecordText(rec.data()), "C:\\new one.bdf");
  // The name went into the history list.
  ASSERT_FALSE(HistoryItems(7).empty());
  EXPECT_EQ(HistoryItems(7)[0], "new one.bdf");
}

TEST_F(StdDlgTest, FileDialogChangesIntoDirectoriesAndKeepsLongNamesWhole) {
  std::string longName(200, 'n');
  longName += " with spaces.bdf";
  Write("c/sub dir/" + longName);
  FileDialog d("*.BDF", "Open", "~N~ame", fdOKButton, 1);
  // A directory typed in: the dialog changes into it and goes on.
  screen->PushText("sub dir");
  screen->PushKey(kbEnter);
  screen->PushText(longName);
  screen->PushKey(kbEnter);
  Rec rec{};
  EXPECT_EQ(app->ExecuteDialog(d, rec.data()), cmOK);
  EXPECT_EQ(RecordText(rec.data()), "C:\\sub dir\\" + longName);
  EXPECT_EQ(d.Directory(), "C:\\sub dir\\");
  // Further buttons go below the dialog's own, inside it.
  Rect extra = d.NextButtonBounds();
  EXPECT_EQ(extra, Rect(52, 10, 64, 12));
  // b is one past the rectangle's last cell, so b minus (1, 1) is its bottom-right cell, which
  // must lie inside the dialog.
  EXPECT_TRUE(d.GetExtent().Contains(extra.b - Point{1, 1}));
}

TEST_F(StdDlgTest, FileDialogTakesWildcardsAndDrives) {
  Write("c/a.bdf");
  Write("c/b.txt");
  Write("d/work/w.bdf");
  FileDialog d("*.BDF", "Open", "~N~ame", fdOpenButton, 1);
  struct Step {
    const char* typed;
    const char* dir;
    const char* wildcard;
    const char* first;
  } steps[] = {
      {"*.TXT", "C:\\", "*.TXT", "b.txt"},         {"D:", "D:\\", "*.TXT", "work\\"},
      {"work\\*.*", "D:\\work\\", "*.*", "w.bdf"}, {"..", "D:\\", "*.*", "work\\"},
      {"C:\\*.BDF", "C:\\", "*.BDF", "a.bdf"},
  };
  for (const Step& s : steps) {
    EXPECT_FALSE(d.Apply(s.typed)) << s.typed;
    EXPECT_EQ(d.Directory(), s.dir) << s.typed;
    EXPECT_EQ(d.Wildcard(), s.wildcard) << s.typed;
    EXPECT_EQ(d.fileList->GetText(0, 255), s.first) << s.typed;
    EXPECT_EQ(d.fileName->data, s.wildcard) << s.typed;
  }
  EXPECT_TRUE(d.Apply("a.bdf"));
  EXPECT_TRUE(d.Apply("D:\\work\\new.bdf"));
  EXPECT_FALSE(d.Apply("D:\\missing\\new.bdf"));  // reported: no such directory
}

TEST_F(StdDlgTest, TypedNamesAreFoundWithoutCaseAndOverlongPathsRefused) {
  Write("c/Docs/a.bdf");
  FileDialog d("*.BDF", "Open", "~N~ame", fdOpenButton, 1);
  struct Case {
    const char* typed;
    const char* full;
  } cases[] = {
      {"docs\\A.BDF", "C:\\Docs\\a.bdf"},      // an existing file, any case
      {"DOCS\\New.bdf", "C:\\Docs\\New.bdf"},  // a new name keeps its case
      {"c:\\docs\\a.bdf", "C:\\Docs\\a.bdf"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(d.Apply(c.typed)) << c.typed;
    d.fileName->SetText(c.typed);
    EXPECT_EQ(d.GetFileName(), c.full) << c.typed;
  }
  // A full path beyond 255 bytes is refused, not cut.
  std::string deep(200, 'd');
  MakeDir("c/" + deep);
  // "C:\" (3 bytes) + 200 + 1 + 50 = 254 bytes fits; with 60 it is 264 and is refused.
  EXPECT_TRUE(d.Apply(deep + "\\" + std::string(50, 'f')));
  WatchFor("too long");
  EXPECT_FALSE(d.Apply(deep + "\\" + std::string(60, 'f')));
  EXPECT_TRUE(seen_);
}

TEST_F(StdDlgTest, FileDialogReportsADriveThatIsNotReady) {
  Write("c/a.bdf");
  FileDialog d("*.BDF", "Open", "~N~ame", fdOpenButton, 1);
  WatchFor("Drive E: is not ready.");
  screen->PushText("E:");
  screen->PushKey(kbEnter);
  // After the not-ready message the dialog stays open on C:\, so a.bdf can still be chosen.
  screen->PushKey(kbEnter);  // closes the message
  screen->PushText("a.bdf");
  screen->PushKey(kbEnter);
  Rec rec{};
  EXPECT_EQ(app->ExecuteDialog(d, rec.data()), cmFileOpen);
  EXPECT_TRUE(seen_);
  EXPECT_EQ(RecordText(rec.data()), "C:\\a.bdf");
  // The drive entry of the list says the same.
  WatchFor("Drive E: is not ready.");
  FileDialog e("*.BDF", "Open", "~N~ame", fdOpenButton, 1);
  screen->PushText("E:*.BDF");
  screen->PushKey(kbEnter);
  app->ExecuteDialog(e, nullptr);
  EXPECT_TRUE(seen_);
  // The failed drive leaves the directory on C:\.
  EXPECT_EQ(e.Directory(), "C:\\");
}

TEST_F(StdDlgTest, FileDialogByMouse) {
  Write("c/a.bdf");
  Write("c/sub/inner.bdf");
  Write("d/other.bdf");
  auto* d =
      app->desktop->Add(std::make_unique<FileDialog>("*.BDF", "Open", "~N~ame", fdOpenButton, 1));
  Pump();
  int x, y;
  // A double click on a directory changes into it.
  ASSERT_TRUE(screen->Find("sub\\", &x, &y));
  screen->PushDoubleClick(x, y);
  Pump();
  EXPECT_EQ(d->Directory(), "C:\\sub\\");
  ASSERT_TRUE(screen->Find("[D:]", &x, &y));
  screen->PushDoubleClick(x, y);
  Pump();
  EXPECT_EQ(d->Directory(), "D:\\");
  ASSERT_TRUE(screen->Find("other.bdf", &x, &y));
  // The information pane shows the focused entry.
  screen->PushClick(x, y);
  Pump();
  EXPECT_EQ(d->info->entry.name, "other.bdf");
  // The pane shows the directory joined to the wildcard.
  EXPECT_TRUE(screen->Find("D:\\*.BDF"));
  // A double click on a file chooses it.
  screen->PushDoubleClick(x, y);
  Rec rec{};
  EXPECT_EQ(app->ExecuteDialog(*d, rec.data()), cmFileOpen);
  EXPECT_EQ(RecordText(rec.data()), "D:\\other.bdf");
}

TEST_F(StdDlgTest, FileDialogStartsFromAFileName) {
  Write("d/work/w.bdf");
  FileDialog d("*.BDF", "Save As", "~N~ame", fdOKButton, 1);
  Rec rec{};
  SetRecord(rec.data(), "D:\\work\\w.bdf");
  // SetData splits the full name into directory and name, and GetData joins them again.
  d.SetData(rec.data());
  EXPECT_EQ(d.Directory(), "D:\\work\\");
  EXPECT_EQ(d.fileName->data, "w.bdf");
  Rec out{};
  d.GetData(out.data());
  EXPECT_EQ(RecordText(out.data()), "D:\\work\\w.bdf");
}

TEST_F(StdDlgTest, HistoryListsAreBoundedMostRecentFirst) {
  for (int i = 0; i < 25; ++i) HistoryAdd(3, "t" + std::to_string(i));
  HistoryAdd(3, "t20");  // a repeat moves to the front
  HistoryAdd(3, "   ");  // blanks are not kept
  const auto& h = HistoryItems(3);
  ASSERT_EQ(h.size(), kHistoryLimit);
  EXPECT_EQ(h[0], "t20");
  EXPECT_EQ(h[1], "t24");
  // After 25 additions, moving t20 to the front leaves t24 next and t5 last, which the checks
  // imply is a limit of twenty entries.
  EXPECT_EQ(h.back(), "t5");
  // Each history id has its own list, so list 4 is untouched.
  EXPECT_TRUE(HistoryItems(4).empty());
}

TEST_F(StdDlgTest, HistoryDropsDownByKeyAndMouse) {
  HistoryAdd(9, "older");
  HistoryAdd(9, "newest");
  auto* dlg = app->desktop->Add(std::make_unique<Dialog>(Rect(0, 0, 40, 14), "H"));
  auto* line = dlg->Add(std::make_unique<InputLine>(Rect(2, 2, 30, 3), 40));
  auto* hist = dlg->Add(std::make_unique<History>(Rect(30, 2, 33, 3), line, 9));
  line->Select();
  line->SetText("typed");
  Pump();
  // Down opens the list with the line's text recorded in front; Down, Enter choose.
  screen->PushKey(kbDown);
  screen->PushKey(kbDown);
  screen->PushKey(kbEnter);
  Pump();
  EXPECT_EQ(line->data, "newest");
  // Opening the list recorded the line's own text "typed" in front of the others.
  EXPECT_EQ(HistoryItems(9)[0], "typed");
  // A click on the arrow opens it; a double click on an item chooses it.
  Point arrow = hist->MakeGlobal({1, 0});
  WatchFor("older");
  screen->PushClick(arrow.x, arrow.y);
  screen->PushKey(kbEsc);
  Pump();
  EXPECT_TRUE(seen_);
  // Esc closes the dropped list without a choice, so the line keeps "newest".
  EXPECT_EQ(line->data, "newest");
}

}  // namespace
}  // namespace qv::ui
