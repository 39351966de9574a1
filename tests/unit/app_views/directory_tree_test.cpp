#include "app_views/views_fixture.h"

namespace qv::app {
namespace {

using catalog::DirectoryEntry;
using catalog::FileEntry;

class TreeTest : public ViewsTest {
 protected:
  // Lines: 0 Logged Drives, 1 C:\, 2 DOCS, 3 DOS, 4 D:\.
  DirectoryTree* tree() { return window->Tree(); }
  DirectoryEntry& Dir(const std::string& path) {
    std::string p = path;
    DirectoryEntry* d = window->Set()->FindDirectory(p);
    EXPECT_NE(d, nullptr) << path;
    return *d;
  }
  FileEntry& File(const std::string& dir, const std::string& name) {
    auto* f = static_cast<FileEntry*>(Dir(dir).FindEntry(name));
    EXPECT_NE(f, nullptr) << name;
    return *f;
  }
  std::string CursorText() { return tree()->GetText(tree()->GetNode(tree()->foc)); }
};

TEST_F(TreeTest, MovingTheCursorListsTheDirectoryOfTheLine) {
  Open(MakeWindow());
  EXPECT_EQ(tree()->foc, 0);
  EXPECT_TRUE(ListRows().empty());  // the set's own line lists nothing
  Key(kbDown);
  Pump();
  EXPECT_EQ(ListRows(), (std::vector<std::string>{" ROOT.BAT(0)      ----"}));
  Key(kbDown);
  Pump();
  EXPECT_EQ(ListRows(),
            (std::vector<std::string>{" A.TXT(0)         ----", " B.TXT(0)         b---",
                                      " C.DOC(0)         ----"}));
  EXPECT_TRUE(screen->Find("Dir: C:\\DOCS"));
  EXPECT_TRUE(screen->Find("Total: 2,130 B, 3 f"));
  EXPECT_TRUE(screen->Find("Listed: 2,130 B, 3 f"));
}

TEST_F(TreeTest, TypeAheadFindsLinesByPrefixAndBackspaceShortensIt) {
  Open(MakeWindow());
  Type("D");
  Pump();
  EXPECT_EQ(CursorText(), "DOCS");  // the first line starting with D
  Type("OS");
  Pump();
  EXPECT_EQ(CursorText(), "DOS");
  EXPECT_EQ(tree()->SearchLength(), 3);
  Key(kbBack);
  Pump();
  EXPECT_EQ(CursorText(), "DOS");  // DO: the cursor stays
  EXPECT_EQ(tree()->SearchLength(), 2);
  Type("X");  // DOX matches nothing: nothing moves, the prefix stays DO
  Pump();
  EXPECT_EQ(CursorText(), "DOS");
  EXPECT_EQ(tree()->SearchLength(), 2);
  // After an arrow key the next letter starts a new search.
  Key(kbUp);
  Type("d");
  Pump();
  EXPECT_EQ(CursorText(), "DOCS");
  EXPECT_EQ(tree()->SearchLength(), 1);
  // The text cursor stands after the graph and the prefix.
  EXPECT_EQ(tree()->cursor.x, ui::TextWidth(tree()->GetGraph(tree()->foc)) + 1);
}

TEST_F(TreeTest, LeftAndRightScrollSidewaysWithoutMovingTheCursor) {
  Open(MakeWindow(40, 23));
  Key(kbDown);
  Key(kbRight);
  Key(kbRight);
  Pump();
  EXPECT_EQ(tree()->foc, 1);
  EXPECT_EQ(tree()->delta.x, 2);
  Key(kbLeft);
  Pump();
  EXPECT_EQ(tree()->foc, 1);
  EXPECT_EQ(tree()->delta.x, 1);
}

TEST_F(TreeTest, TheFocusedNameIsScrolledIntoViewSideways) {
  auto w = MakeWindow(80, 23);
  std::string p = "C:\\DOCS";
  catalog::DirectoryEntry* d = w->Set()->FindDirectory(p);
  for (const char* n : {"LEVEL-ONE-OF-THE-TREE", "LEVEL-TWO-OF-THE-TREE", "LEVEL-THREE-OF-IT",
                        "ZEBRA-AT-THE-BOTTOM"})
    d = &AddDir(*d, n);
  w->RebuildLines();
  Open(std::move(w));
  const int name = ui::TextWidth("ZEBRA-AT-THE-BOTTOM");
  Type("Z");
  Pump();
  ASSERT_EQ(CursorText(), "ZEBRA-AT-THE-BOTTOM");
  int graph = ui::TextWidth(tree()->GetGraph(tree()->foc));
  ASSERT_GT(graph + name, tree()->size.x);  // the case: the line is wider than the tree
  EXPECT_LE(tree()->delta.x, graph);
  EXPECT_GE(tree()->delta.x + tree()->size.x, graph + name);
  EXPECT_TRUE(screen->Find("ZEBRA-AT-THE-BOTTOM"));
  ASSERT_LT(name, tree()->size.x);  // the whole name fits: all of it shows
  // Back at the top the tree shows its left edge again.
  Key(kbCtrlPgUp);
  Pump();
  EXPECT_EQ(tree()->delta.x, 0);
}

TEST_F(TreeTest, PlusMinusStarAndBackslashExpandAndCollapse) {
  auto w = MakeWindow();
  DirectoryEntry* docs = nullptr;
  {
    std::string p = "C:\\DOCS";
    docs = w->Set()->FindDirectory(p);
    AddDir(*docs, "OLD");
    w->RebuildLines();
  }
  Open(std::move(w));
  EXPECT_EQ(tree()->LineCount(), 6);
  Key(kbDown);  // C:\ .
  Type("-");
  Pump();
  EXPECT_EQ(tree()->LineCount(), 3);
  Type("+");
  Pump();
  EXPECT_EQ(tree()->LineCount(), 6);
  Key(kbDown);  // DOCS
  Type("-");
  Pump();
  EXPECT_EQ(tree()->LineCount(), 5);
  Type("\\");
  Pump();
  EXPECT_EQ(tree()->LineCount(), 6);
  Key(kbUp);
  Type("-");
  Key(kbDown);  // C:\ collapsed, so D:\ .
  Pump();
  docs->expanded = false;
  Key(kbUp);
  Type("*");  // C:\ and everything below
  Pump();
  EXPECT_EQ(tree()->LineCount(), 6);
  EXPECT_TRUE(docs->expanded);
}

TEST_F(TreeTest, BackupMarksActOnTheLinesDirectoryOrOnEveryDrive) {
  auto w = MakeWindow();
  DirectoryEntry& d = [&]() -> DirectoryEntry& {
    std::string p = "D:";
    return *w->Set()->FindDirectory(p);
  }();
  AddFile(d, "E.TXT", 9);
  w->Set()->ComputeStatistics();
  Open(std::move(w));
  struct Case {
    int line;
    uint16_t command;
    std::vector<std::pair<std::string, char>> expected;  // file, its backup state
  };
  // C:\ROOT.BAT, C:\DOCS\A.TXT, C:\DOS\D.EXE, D:\E.TXT after the command.
  const Case cases[] = {
      {2, cm::kBackupMarkDir, {{"ROOT.BAT", '-'}, {"A.TXT", '+'}, {"D.EXE", '-'}, {"E.TXT", '-'}}},
      {1, cm::kBackupMarkDir, {{"ROOT.BAT", '+'}, {"A.TXT", '+'}, {"D.EXE", '+'}, {"E.TXT", '-'}}},
      // The set's line stands for the first drive's root only.
      {0, cm::kBackupMarkDir, {{"ROOT.BAT", '-'}, {"A.TXT", '-'}, {"D.EXE", '-'}, {"E.TXT", '-'}}},
      {0, cm::kBackupMarkAll, {{"ROOT.BAT", '+'}, {"A.TXT", '+'}, {"D.EXE", '+'}, {"E.TXT", '+'}}},
  };
  for (const Case& c : cases) {
    tree()->FocusLine(c.line);
    ui::Event e = ui::Event::Command(c.command);
    window->HandleEvent(e);
    EXPECT_EQ(e.what, ui::evNothing);
    EXPECT_EQ(File("C:", "ROOT.BAT").Newest()->status.backup_state, c.expected[0].second);
    EXPECT_EQ(File("C:\\DOCS", "A.TXT").Newest()->status.backup_state, c.expected[1].second);
    EXPECT_EQ(File("C:\\DOS", "D.EXE").Newest()->status.backup_state, c.expected[2].second);
    EXPECT_EQ(File("D:", "E.TXT").Newest()->status.backup_state, c.expected[3].second)
        << "line " << c.line << " command " << c.command;
  }
  // The backed-up file keeps its state through every cascade.
  EXPECT_EQ(File("C:\\DOCS", "B.TXT").Newest()->status.backup_state, 'b');
}

TEST_F(TreeTest, MarkKeysReachTheCommandsAndTheSelectionPanelFollows) {
  Open(MakeWindow());
  catalog::SetStatistics& s = window->Set()->statistics;
  ASSERT_EQ(s.Long(catalog::SetStatistics::kPendingFiles), 0);
  Key(kbDown);
  Key(kbDown);  // DOCS
  Key(kbCtrlK);
  Pump();
  EXPECT_EQ(s.Long(catalog::SetStatistics::kPendingFiles), 2);  // A.TXT and C.DOC
  EXPECT_EQ(s.Long(catalog::SetStatistics::kPendingBytes), 130);
  EXPECT_TRUE(screen->Find("Pending: 130 B, 2 f"));
  Key(kbCtrlK);  // and back: the figures are where they were
  Pump();
  EXPECT_EQ(s.Long(catalog::SetStatistics::kPendingFiles), 0);
  EXPECT_EQ(s.Long(catalog::SetStatistics::kPendingBytes), 0);
  // Exclusion and restore act on the backed-up file only.
  Key(kbCtrlE);
  Key(kbCtrlR);
  Pump();
  EXPECT_EQ(File("C:\\DOCS", "B.TXT").Newest()->status.exclusion, 'x');
  EXPECT_EQ(File("C:\\DOCS", "B.TXT").Newest()->status.restore_mark, 'r');
  EXPECT_EQ(File("C:\\DOCS", "A.TXT").Newest()->status.exclusion, '-');
  EXPECT_EQ(s.Long(catalog::SetStatistics::kRestoreFiles), 1);
  EXPECT_EQ(s.Long(catalog::SetStatistics::kExcludedFiles), 1);
  Key(kbCtrlR);  // the directory holds a restore mark: the key takes it away
  Pump();
  EXPECT_EQ(File("C:\\DOCS", "B.TXT").Newest()->status.restore_mark, '-');
  EXPECT_EQ(s.Long(catalog::SetStatistics::kRestoreFiles), 0);
  // The list shows the new states at once.
  EXPECT_EQ(ListRows()[1], " B.TXT(0)         bx--");
}

TEST_F(TreeTest, TagsOfTheSubtreeAreCountedByTheTaggedLine) {
  Open(MakeWindow());
  Key(kbDown);  // C:\ and all below
  Key(kbCtrlT);
  Pump();
  EXPECT_EQ(File("C:", "ROOT.BAT").Newest()->tag, 1);
  EXPECT_EQ(File("C:\\DOS", "D.EXE").Newest()->tag, 1);
  EXPECT_TRUE(screen->Find("Tagged: 7 B, 1 f"));  // the list shows C:\ itself
  Key(kbDown);
  Pump();
  EXPECT_TRUE(screen->Find("Tagged: 2,130 B, 3 f"));
  EXPECT_EQ(ListRows()[0], "\u2666A.TXT(0)         ----");
  Key(kbCtrlU);
  Pump();
  EXPECT_EQ(File("C:\\DOCS", "A.TXT").Newest()->tag, 0);
  EXPECT_EQ(File("C:", "ROOT.BAT").Newest()->tag, 1);  // outside DOCS
  EXPECT_TRUE(screen->Find("Tagged: 0 B, 0 f"));
  // By name, any case.
  Key(kbCtrlG);
  Type("*.txt");
  Key(kbEnter);
  Pump();
  EXPECT_EQ(File("C:\\DOCS", "A.TXT").Newest()->tag, 1);
  EXPECT_EQ(File("C:\\DOCS", "B.TXT").Newest()->tag, 1);
  EXPECT_EQ(File("C:\\DOCS", "C.DOC").Newest()->tag, 0);
}

TEST_F(TreeTest, ExitDirectoryIsThePathUnderTheCursor) {
  Open(MakeWindow());
  std::string path;
  EXPECT_EQ(ui::Message(app.get(), ui::evBroadcast, cm::kGetExitDirectory, &path), nullptr);
  EXPECT_EQ(path, "");  // the set's line names no directory
  Key(kbDown);
  Pump();
  ASSERT_NE(ui::Message(app.get(), ui::evBroadcast, cm::kGetExitDirectory, &path), nullptr);
  EXPECT_EQ(path, "C:");
  Key(kbDown);
  Key(kbDown);
  Pump();
  ui::Message(app.get(), ui::evBroadcast, cm::kGetExitDirectory, &path);
  EXPECT_EQ(path, "C:\\DOS");
}

TEST_F(TreeTest, RenameDirectoryRepathsItsTreeAndRefusesWhatWouldBreakTheCatalog) {
  auto w = MakeWindow();
  {
    std::string p = "C:\\DOCS";
    AddDir(*w->Set()->FindDirectory(p), "OLD");
    w->RebuildLines();
  }
  Open(std::move(w));
  struct Case {
    std::string answer;
    bool box;               // a message box to dismiss
    std::string docs_path;  // where DOCS is afterwards
  };
  const Case cases[] = {
      {"   ", false, "C:\\DOCS"},       // blanks change nothing
      {"A\\B", true, "C:\\DOCS"},       // a separator is refused with a message
      {"DOS", true, "C:\\DOCS"},        // a sibling of that name exists
      {" ZDOCS ", false, "C:\\ZDOCS"},  // trimmed; the subtree follows
  };
  catalog::DirectoryEntry* docs = &Dir("C:\\DOCS");
  for (const Case& c : cases) {
    tree()->FocusLine(2);
    ASSERT_EQ(tree()->CursorDirectory(), docs);
    Key(kbCtrlN);
    for (int i = 0; i < 8; ++i) Key(kbBack);
    Type(c.answer);
    Key(kbEnter);
    if (c.box) Key(kbEnter);
    Pump();
    EXPECT_EQ(docs->path(), c.docs_path) << c.answer;
  }
  std::string old = "C:\\ZDOCS\\OLD";
  EXPECT_NE(window->Set()->FindDirectory(old), nullptr);
  EXPECT_EQ(File("C:\\ZDOCS", "A.TXT").dir_path, &docs->path());
  // The renamed directory moved to its place in the order: C:\ DOS, then ZDOCS.
  EXPECT_EQ(tree()->GetText(tree()->GetNode(2)), "DOS");
  EXPECT_TRUE(window->Set()->modified);
  // A drive's root has no name to change.
  tree()->FocusLine(1);
  Key(kbCtrlN);
  Pump();
  EXPECT_EQ(Dir("C:").path(), "C:");
}

TEST_F(TreeTest, LocalSpecificationSelectsAgainAndNothingSelectedCollapses) {
  std::string given;
  services.edit_local_spec = [&](DirectoryEntry& d) {
    d.local_spec = given;
    return true;
  };
  Open(MakeWindow());
  Key(kbDown);
  Key(kbDown);  // DOCS
  given = "-*.TXT";
  Key(kbCtrlL);
  Pump();
  EXPECT_EQ(ListRows(), (std::vector<std::string>{" C.DOC(0)         ----"}));
  EXPECT_EQ(window->Set()->statistics.Long(catalog::SetStatistics::kMarkedFiles), 3);
  EXPECT_TRUE(screen->Find("Listed: 30 B, 1 f"));
  given = "-*.*";
  Key(kbCtrlL);
  Pump();
  EXPECT_TRUE(ListRows().empty());
  EXPECT_FALSE(Dir("C:\\DOCS").expanded);
}

TEST_F(TreeTest, BackUpAgainQueuesTheBackedUpFilesOfTheSubtree) {
  Open(MakeWindow());
  Key(kbDown);
  Key(kbCtrlQ);
  Pump();
  FileEntry& b = File("C:\\DOCS", "B.TXT");
  ASSERT_EQ(b.versions().Count(), 2);
  EXPECT_EQ(b.Newest()->status.backup_state, '+');
  EXPECT_EQ(File("C:\\DOCS", "A.TXT").versions().Count(), 1);
  EXPECT_TRUE(window->Set()->modified);
}

TEST_F(TreeTest, ResortKeepsTheCursorOnItsDirectory) {
  Open(MakeWindow());
  tree()->FocusLine(3);  // DOS
  Pump();
  Prefs().block.sort_descending = (true) ? 1 : 0;
  ui::Message(app.get(), ui::evBroadcast, cm::kResort, nullptr);
  Pump();
  EXPECT_EQ(CursorText(), "DOS");
  EXPECT_EQ(tree()->foc, 2);  // DOS now comes before DOCS
  EXPECT_EQ(ListRows(), (std::vector<std::string>{" D.EXE(0)         ----"}));
}

}  // namespace
}  // namespace qv::app
