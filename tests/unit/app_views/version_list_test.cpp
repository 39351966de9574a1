/*
 * Tests the version list pane of the catalog window: how it formats one line per file version,
 * sorts, cuts long names, marks and tags versions, follows the mouse and type-ahead, lists large
 * directories in timed steps, renames entries and builds its local menu. ListTest opens the shared
 * sample window with the list on C:\DOCS, and its helpers reach that directory and a file's newest
 * version. SizeText and FitNameColumn are tested on their own, without a window. Most tests change
 * preferences or the catalog directly, then refill the list or pump events, and check the rows,
 * the catalog or the screen.
 */
#include <algorithm>

#include "app_views/views_fixture.h"
#include "framework/ui/menu.h"
#include "util/country_settings.h"

namespace qv::app {
namespace {

using catalog::DirectoryEntry;
using catalog::FileEntry;
using catalog::FileVersion;

class ListTest : public ViewsTest {
 protected:
  VersionList* list() { return window->List(); }
  // Opens the sample window with the list on C:\DOCS and focused.
  void OpenOnDocs() {
    Open(MakeWindow());
    Key(kbDown);
    Key(kbDown);
    Key(kbTab);
    Pump();
    // A fatal assertion inside this void helper only returns from the helper, so the calling test
    // still goes on after a failure here.
    ASSERT_TRUE(list()->GetState(ui::sfFocused));
  }
  DirectoryEntry& Docs() {
    std::string p = "C:\\DOCS";
    // No null check: every test using this relies on the sample set holding C:\DOCS.
    return *window->Set()->FindDirectory(p);
  }
  FileVersion& V(const std::string& name) {
    // The cast assumes the name belongs to a file entry in DOCS; a missing name gives a null
    // pointer, which is dereferenced.
    return *static_cast<FileEntry*>(Docs().FindEntry(name))->Newest();
  }
};

TEST(SizeText, FullUpToAMillionThenKilobytesMegabytesAndGigabytes) {
  // The global settings are saved and restored so the thousands separator set below cannot leak
  // into other tests; EXPECT failures do not stop the test, so the restore still runs.
  CountrySettingsRecord saved = CountrySettings;
  CountrySettings = CountrySettingsRecord{};
  const struct {
    int64_t size;
    uint8_t attr;
    const char* text;
  } cases[] = {
      {0, 0x20, "0 "},
      {999999, 0x20, "999,999 "},
      {1000000, 0x20, "976k"},
      {1234567, 0x20, "1,205k"},
      {102399999, 0x20, "99,999k"},
      {102400000, 0x20, "97m"},
      {150000000, 0x20, "143m"},
      {2147483647, 0x20, "2,047m"},
      {5000, 0x08, ""},
      {int64_t{5} << 30, 0x20, "5,120m"},
      {int64_t{200} << 30, 0x20, "200g"},
  };
  // Sizes up to 999,999 show in full with a trailing space; above that they are divided and
  // truncated: 1,000,000/1024 = 976.56 gives 976k, 1,234,567/1024 gives 1,205k, 102,399,999/1024
  // gives 99,999k. One more byte switches to megabytes: 102,400,000/1048576 = 97.6 gives 97m. Five
  // binary gigabytes still show as 5,120m, while 200 show as 200g. With attribute 0x08 the size
  // text is empty.
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.size, c.attr), c.text) << c.size;
  CountrySettings.CountryThousands = '.';
  // The grouping character comes from CountrySettings, not from a fixed comma.
  EXPECT_EQ(SizeText(1234567, 0x20), "1.205k");
  CountrySettings = saved;
}

TEST_F(ListTest, LineShowsTagStateAndTheColumnsThePreferencesAsk) {
  OpenOnDocs();
  FileVersion& b = V("B.TXT");
  // Packed as a DOS date and time: year 15 from 1980, month 3, day 7 in the high half, hour 13,
  // minute 30 and 2 two-second units in the low half, so the date and time columns read 03/07/95
  // 13:30:04.
  b.file_info.time = int32_t((uint32_t(15) << 25 | 3 << 21 | 7 << 16) | (13 << 11 | 30 << 5 | 2));
  b.file_info.attr = 0x21;
  b.tag = 1;
  settings::PreferenceBlock& p = Prefs().block;
  const struct {
    uint16_t columns;
    uint16_t upper;
    const char* line;
  } cases[] = {
      {0x00, 1, "\u2666B.TXT(0)         b---"},
      {0x01, 1, "\u2666B.TXT(0)         b---   2,000"},
      {0x03, 1, "\u2666B.TXT(0)         b---   2,000  03/07/95"},
      {0x07, 1, "\u2666B.TXT(0)         b---   2,000  03/07/95 13:30:04"},
      {0x08, 0, "\u2666b.txt(0)         b--- ra\u00b7\u00b7"},
  };
  // Bits of list_columns add columns: 0x01 the size, 0x02 the date, 0x04 the time, 0x08 the
  // attribute text; upper_case_names 0 shows the name in lower case. Row 1 is B.TXT, and TrimRight
  // drops the padding to the asked width.
  for (const auto& c : cases) {
    p.list_columns = c.columns;
    p.upper_case_names = c.upper;
    // The diamond before the name is the tag set on b above.
    EXPECT_EQ(TrimRight(list()->GetText(1, 255)), c.line);
  }
  // Cut to the columns asked, never inside a character.
  EXPECT_EQ(list()->GetText(1, 3), "\u2666b.");
  // A version that is not listable (unmarked) has no line.
  b.status.mark = 0;
  // Clearing the mark leaves row 1 empty rather than shifting the next version up.
  EXPECT_EQ(list()->GetText(1, 255), "");
  // Row 7 lies past the three listed versions and gives an empty line too.
  EXPECT_EQ(list()->GetText(7, 255), "");
}

TEST_F(ListTest, OrderFollowsSortModeWithTiesFallingBack) {
  auto w = MakeWindow();
  std::string p = "C:\\DOCS";
  DirectoryEntry& docs = *w->Set()->FindDirectory(p);
  // Z.TXT gets the same size as A.TXT but a later time, so the size order has a tie to settle.
  AddFile(docs, "Z.TXT", 100, '-', 5);
  Open(std::move(w));
  struct Case {
    int mode;
    bool descending;
    std::vector<std::string> names;
  };
  // A.TXT 100 (time 0), B.TXT 2000, C.DOC 30, Z.TXT 100 (time 5).
  const Case cases[] = {
      {0, false, {"A.TXT(0)", "B.TXT(0)", "C.DOC(0)", "Z.TXT(0)"}},
      {1, false, {"C.DOC(0)", "A.TXT(0)", "B.TXT(0)", "Z.TXT(0)"}},
      {2, false, {"C.DOC(0)", "A.TXT(0)", "Z.TXT(0)", "B.TXT(0)"}},
      {2, true, {"B.TXT(0)", "Z.TXT(0)", "A.TXT(0)", "C.DOC(0)"}},
      {3, false, {"A.TXT(0)", "B.TXT(0)", "C.DOC(0)", "Z.TXT(0)"}},
  };
  // Mode 0 is name order; mode 1 puts the .DOC file first, with the .TXT files in name order; mode
  // 2 orders by size with A.TXT before Z.TXT on their 100-byte tie, and descending reverses the
  // tie as well; mode 3 gives name order for this data.
  for (const Case& c : cases) {
    Prefs().block.sort_mode = static_cast<uint16_t>(c.mode);
    Prefs().block.sort_descending = (c.descending) ? 1 : 0;
    // ShowDirectory lists again with the preferences now in force; changing them alone does not
    // re-sort the items.
    window->List()->ShowDirectory(&docs);
    std::vector<std::string> names;
    for (const VersionItem& i : window->List()->Items()) names.push_back(i.Text());
    EXPECT_EQ(names, c.names) << "mode " << c.mode << (c.descending ? " descending" : "");
  }
}

TEST_F(ListTest, NamesHoldingAColonShowWhole) {
  auto w = MakeWindow();
  std::string p = "C:\\DOCS";
  DirectoryEntry& docs = *w->Set()->FindDirectory(p);
  catalog::FileEntry& f = AddFile(docs, "X", 1);
  // The name is changed after AddFile so the colon reaches the entry only through Rename.
  f.Rename("Dpkg::Deps.3perl.gz");
  AddDir(docs, "10:30");
  w->RebuildLines();
  Open(std::move(w));
  window->Tree()->FocusLine(2);
  list()->ShowDirectory(&Docs());
  std::vector<std::string> names;
  for (const VersionItem& i : list()->Items()) names.push_back(i.Text());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT(0)", "B.TXT(0)", "C.DOC(0)",
                                             "Dpkg::Deps.3perl.gz(0)"}));
  EXPECT_EQ(window->Tree()->GetText(window->Tree()->GetNode(3)), "10:30");
}

TEST_F(ListTest, LongNonAsciiNamesAreCutByColumns) {
  auto w = MakeWindow();
  std::string p = "C:\\DOCS";
  DirectoryEntry& docs = *w->Set()->FindDirectory(p);
  std::string e100;
  for (int i = 0; i < 100; ++i) e100 += "\xc3\xa9";  // 200 bytes, 100 columns
  AddFile(docs, e100, 1);
  // The same 100-character name is used for a subdirectory, to check the tree line and the
  // directory status line.
  DirectoryEntry& deep = AddDir(docs, e100);
  w->RebuildLines();
  Open(std::move(w));
  list()->ShowDirectory(&Docs());
  // Row 3 is the long file, after A.TXT, B.TXT and C.DOC.
  std::string line = list()->GetText(3, 255);
  // 16 columns: the name's first and last six, "…" between, and the age suffix.
  EXPECT_EQ(line.substr(0, 1 + 30),
            " " + e100.substr(0, 12) + "\u2026" + e100.substr(0, 12) + "(0)");
  // Bytes 31 to 35 follow the 16-column name: 1 leading byte, 12 + 3 + 12 bytes of name and
  // ellipsis, 3 of suffix.
  EXPECT_EQ(line.substr(31, 5), " ----");
  window->Tree()->FocusLine(3);
  std::string shown = window->Tree()->GetText(window->Tree()->GetNode(3));
  // The tree line shows the name whole; only the list's name column and the directory line cut it.
  EXPECT_EQ(shown, e100);
  // The directory line keeps the drive and as much of the last directory as fits, whole
  // characters only.
  window->Tree()->FocusLine(3);
  window->DrawView();
  Pump();
  EXPECT_EQ(window->CursorDirectory(), &deep);
  // The directory line keeps the drive, an ellipsis for what does not fit and the start of the
  // last name in whole two-byte characters.
  EXPECT_TRUE(screen->Find("Dir: C:\\\u2026\\\xc3\xa9\xc3\xa9"));
}

TEST(FitNameColumn, LongNamesAreCutInTheMiddleKeepingTheSuffix) {
  struct Case {
    const char* name;
    const char* suffix;
    int columns;
    const char* shown;
  } cases[] = {
      {"all headers.txt", "(2)", 16, "all he\u2026rs.txt(2)"},
      {"all headers.txt", "(12)", 16, "all he\u2026s.txt(12)"},
      {"README.TXT", "(0)", 16, "README.TXT(0)"},
      {"ABCDEFGHIJKLM", "(0)", 16, "ABCDEFGHIJKLM(0)"},  // exactly the column
      {"ABCDEFGHIJKLMN", "(0)", 16, "ABCDEF\u2026IJKLMN(0)"},
      {"a very long directory name", "", 16, "a very l\u2026ry name"},
      // Columns, not bytes: "é" takes two bytes and one column.
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9x\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9",
       "(1)", 16,
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u2026\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9(1)"},
  };
  for (const Case& c : cases) {
    // With 16 columns and suffix "(2)", 13 columns are left for the name: 6 from the start, the
    // ellipsis, 6 from the end. With "(12)" only 12 remain, so the end keeps 5; with no suffix, 8
    // and 7. A name with its suffix filling exactly 16 columns is kept whole.
    std::string shown = FitNameColumn(c.name, c.suffix, c.columns);
    EXPECT_EQ(shown, c.shown) << c.name;
    // Whatever the input, the result is never wider than the columns asked.
    EXPECT_LE(ui::TextWidth(shown), c.columns) << c.name;
  }
}

TEST_F(ListTest, EqualVersionsAreAllListed) {
  OpenOnDocs();
  // A version queued again has the same name, size and time as the one before it.
  auto* b = static_cast<FileEntry*>(Docs().FindEntry("B.TXT"));
  // Requeue adds a new newest version; copying the oldest version number makes the two versions
  // alike in name, size, time and number.
  b->Requeue();
  b->Newest()->version_number = b->Oldest()->version_number;
  // Fill lists again from the catalog; both alike versions must get a row.
  list()->Fill();
  EXPECT_EQ(ListRows(),
            (std::vector<std::string>{" A.TXT(0)         ----", " B.TXT(0)         b---",
                                      " B.TXT(0)         +---", " C.DOC(0)         ----"}));
}

TEST_F(ListTest, MarkCommandsFlipOnlyWhatTheirStateAllows) {
  auto w = MakeWindow();
  std::string p = "C:\\DOCS";
  AddFile(*w->Set()->FindDirectory(p), "EMPTY", 0);
  Open(std::move(w));
  Key(kbDown);
  Key(kbDown);
  Key(kbTab);
  Pump();
  auto focus = [&](const std::string& name) {
    // Scans every listed item, so the last item with that name gets the focus; names are unique
    // here.
    for (int i = 0; i < list()->range; ++i)
      if (list()->Items()[size_t(i)].FileName() == name) list()->FocusItemNum(i);
  };
  // The version's four state characters after each key; a command that cannot act on the
  // version says why in a box (closed here with Enter).
  const struct {
    const char* file;
    uint16_t key;
    const char* state;
    bool told = false;
  } cases[] = {
      {"A.TXT", kbCtrlK, "+---"},       {"A.TXT", kbCtrlK, "----"},  // flips
      {"EMPTY", kbCtrlK, "----"},                                    // zero length: nothing
      {"B.TXT", kbCtrlK, "b---"},                                    // backed up: nothing
      {"A.TXT", kbCtrlE, "----", true},                              // not backed up: told
      {"B.TXT", kbCtrlE, "bx--"},       {"B.TXT", kbCtrlD, "bxd-"}, {"B.TXT", kbCtrlR, "bxdr"},
      {"B.TXT", kbCtrlE, "b-dr"},       {"B.TXT", kbCtrlD, "b--r"}, {"B.TXT", kbCtrlR, "b---"},
  };
  for (const auto& c : cases) {
    focus(c.file);
    Key(c.key);
    // Enter closes the message box that explains why the command could not act.
    if (c.told) Key(kbEnter);
    Pump();
    const catalog::StatusBlock& s = V(c.file).status;
    // The four characters are, in order, backup state, exclusion, discard and restore mark.
    EXPECT_EQ(std::string({s.backup_state, s.exclusion, s.discard_state, s.restore_mark}), c.state)
        << c.file << " " << KeyName(c.key);
  }
  // All listed at once: the pending figures follow every version that changed.
  Key(kbAltK);
  Pump();
  EXPECT_EQ(V("A.TXT").status.backup_state, '+');
  EXPECT_EQ(V("C.DOC").status.backup_state, '+');
  EXPECT_EQ(V("EMPTY").status.backup_state, '-');
  EXPECT_EQ(window->Set()->statistics.Long(catalog::SetStatistics::kPendingFiles), 2);
  // With empty files taken, an empty file may be marked too.
  Prefs().block.mark_empty_files = 1;
  focus("EMPTY");
  Key(kbCtrlK);
  Pump();
  // The same key that did nothing to EMPTY before now marks it, once mark_empty_files is set.
  EXPECT_EQ(V("EMPTY").status.backup_state, '+');
}

TEST_F(ListTest, ACommandThatCannotActOnTheFocusedVersionSaysWhy) {
  OpenOnDocs();
  // B.TXT damaged ("i"), A.TXT never backed up: each of the commands that need a backed-up
  // version tells why, names the version, and changes nothing.
  V("B.TXT").status.backup_state = 'i';
  std::vector<std::string> seen;
  screen->SetPollHook([&](const screen::HeadlessBackend& b) {
    // Each poll flushes the screen first and records a dump, because the box is closed again
    // before Pump returns and the final screen no longer shows it.
    if (ui::Program::application) ui::Program::application->Flush();
    seen.push_back(b.Dump());
  });
  auto focus = [&](const std::string& name) {
    for (int i = 0; i < list()->range; ++i)
      if (list()->Items()[size_t(i)].FileName() == name) list()->FocusItemNum(i);
  };
  const struct {
    const char* file;
    uint16_t key;
    const char* command;
    const char* told;
  } cases[] = {
      {"B.TXT", kbCtrlR, "Select file for restore:", "B.TXT(0) damaged"},
      {"B.TXT", kbCtrlE, "Exclude file:", "B.TXT(0) damaged"},
      {"B.TXT", kbCtrlD, "Discard file:", "B.TXT(0) damaged"},
      {"A.TXT", kbCtrlR, "Select file for restore:", "A.TXT(0) not backed up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    seen.clear();
    focus(c.file);
    const catalog::StatusBlock before = V(c.file).status;
    Key(c.key);
    Key(kbEnter);
    Pump();
    // Some dump taken while the box was up must show both the command's title and the reason
    // naming the version.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const std::string& d) {
      return d.find(c.command) != std::string::npos && d.find(c.told) != std::string::npos;
    }));
    // The whole status block is compared, so no field may change when the command is refused.
    EXPECT_EQ(V(c.file).status, before);
  }
  screen->SetPollHook(nullptr);
}

TEST_F(ListTest, SpaceAndDoubleClickTagAndTheTaggedLineCounts) {
  OpenOnDocs();
  Key(kbSpace);
  Pump();
  EXPECT_EQ(V("A.TXT").tag, 1);
  EXPECT_TRUE(screen->Find("Tagged: 100 B, 1 f"));
  // Local row 2 is C.DOC; the double click both focuses and tags it, giving 100 + 30 = 130 bytes
  // tagged.
  ui::Point at = list()->MakeGlobal({2, 2});  // C.DOC
  screen->PushDoubleClick(at.x, at.y);
  Pump();
  EXPECT_EQ(list()->focused, 2);
  EXPECT_EQ(V("C.DOC").tag, 1);
  EXPECT_TRUE(screen->Find("Tagged: 130 B, 2 f"));
  // Ctrl+T flips every listed version's tag: A.TXT and C.DOC lose theirs, B.TXT gains one, so
  // 2,000 B in 1 file.
  Key(kbCtrlT);  // flips every tag
  Pump();
  EXPECT_EQ(V("A.TXT").tag, 0);
  EXPECT_EQ(V("B.TXT").tag, 1);
  EXPECT_TRUE(screen->Find("Tagged: 2,000 B, 1 f"));
  Key(kbCtrlG);
  // "?.DOC" matches C.DOC only, adding its 30 bytes to B.TXT's 2,000.
  Type("?.DOC");
  Key(kbEnter);
  Pump();
  EXPECT_EQ(V("C.DOC").tag, 1);
  EXPECT_TRUE(screen->Find("Tagged: 2,030 B, 2 f"));
  Key(kbCtrlU);
  Pump();
  EXPECT_TRUE(screen->Find("Tagged: 0 B, 0 f"));
  // The tags stay with the catalog: listing the directory again counts them afresh.
  V("B.TXT").tag = 1;
  // Fill counts tags from the versions themselves, so a tag set outside the list shows in the
  // totals.
  list()->Fill();
  Pump();
  EXPECT_TRUE(screen->Find("Tagged: 2,000 B, 1 f"));
}

TEST_F(ListTest, ClickFocusesAndDraggingKeepsMovingTheFocus) {
  OpenOnDocs();
  ui::Point top = list()->MakeGlobal({3, 0});
  // Press on row 1, drag to row 2, release there: the focus follows the drag and ends on item 2.
  screen->PushMouse(screen::InputKind::kMouseDown, top.x, top.y + 1);
  screen->PushMouse(screen::InputKind::kMouseMove, top.x, top.y + 2);
  screen->PushMouse(screen::InputKind::kMouseUp, top.x, top.y + 2);
  Pump();
  EXPECT_EQ(list()->focused, 2);
  // Row 9 is past the three items; the click is clamped and the focus stays on item 2.
  screen->PushClick(top.x, top.y + 9);  // below the items: clamped, nothing moves
  Pump();
  EXPECT_EQ(list()->focused, 2);
}

TEST_F(ListTest, TypeAheadMovesToTheFirstItemWithThePrefix) {
  OpenOnDocs();
  Type("c");
  Pump();
  EXPECT_EQ(list()->focused, 2);
  // "cx" matches nothing, so the focus stays and the prefix keeps its one letter.
  Type("x");
  Pump();
  EXPECT_EQ(list()->focused, 2);
  EXPECT_EQ(list()->SearchLength(), 1);
  Key(kbUp);
  Type("b");
  Pump();
  // After Up a new search starts, so "b" alone finds B.TXT.
  EXPECT_EQ(list()->focused, 1);
  EXPECT_EQ(list()->SearchLength(), 1);
}

TEST_F(ListTest, ListingStopsAtANavigationKeyAndIsTakenUpAgain) {
  auto w = MakeWindow();
  std::string p = "C:\\DOS";
  DirectoryEntry& dos = *w->Set()->FindDirectory(p);
  for (int i = 0; i < 5000; ++i) AddFile(dos, "F" + std::to_string(100000 + i), 1);
  Open(std::move(w));
  // DOS is listed while Down waits: the listing stops at once and the key moves the tree on.
  window->Tree()->FocusLine(2);
  // Down starts listing DOS while Up already waits; the listing stops and Up takes the tree back
  // to DOCS, whose three versions end up listed.
  Key(kbDown);
  Key(kbUp);
  Pump();
  EXPECT_EQ(window->Tree()->foc, 2);
  EXPECT_EQ(list()->Directory(), &Docs());
  EXPECT_EQ(list()->range, 3);
  // Stopped by Left, which moves nothing: the listing waits and is taken up when idle.
  screen->PushKey(kbLeft);
  list()->ShowDirectory(&dos);
  EXPECT_TRUE(list()->FillPending());
  EXPECT_EQ(list()->range, 0);
  Pump(false);
  // The idle broadcast takes the waiting listing up again and finishes it: 5,000 added files plus
  // D.EXE.
  ui::Message(app->desktop, ui::evBroadcast, cm::kIdle, nullptr);
  EXPECT_FALSE(list()->FillPending());
  EXPECT_EQ(list()->range, 5001);
  Pump();
  // 5,005 bytes are the 5,000 one-byte files plus the 5 bytes of D.EXE.
  EXPECT_TRUE(screen->Find("Listed: 5,005 B, 5,001 f"));
}

TEST_F(ListTest, ALargeDirectoryIsListedInStepsShowingWhatIsListedSoFar) {
  auto w = MakeWindow();
  std::string p = "C:\\DOS";
  DirectoryEntry& dos = *w->Set()->FindDirectory(p);
  for (int i = 0; i < 1000; ++i) AddFile(dos, "H" + std::to_string(10000 + i), 3);
  Open(std::move(w));
  // A zero time slice makes each step stop after its fixed batch of 64 versions.
  list()->SetSliceMilliseconds(0);  // every step lists 64 versions, then yields
  list()->ShowDirectory(&dos);
  EXPECT_TRUE(list()->FillPending());
  EXPECT_EQ(list()->range, 64);  // the first rows are there at once
  // D.EXE sorts before the H files, so the first row is already the directory's own file.
  EXPECT_EQ(list()->GetText(0, 255).substr(0, 9), " D.EXE(0)");
  ui::Event step = ui::Event::Broadcast(cm::kListingStep);
  // Each kListingStep broadcast lists one more batch: 64 to 128.
  app->HandleEvent(step);
  EXPECT_EQ(list()->range, 128);
  // The focus moves within what is listed; a refill brings it back once listed again.
  list()->FocusItemNum(100);
  Pump();
  EXPECT_FALSE(list()->FillPending());
  EXPECT_EQ(list()->range, 1001);
  EXPECT_EQ(list()->focused, 100);
  // A catalog change for the shown directory starts a new listing; the focus returns to 100 once
  // that row is listed again.
  ui::Message(window, ui::evBroadcast, cm::kCatalogChanged, &dos);
  EXPECT_TRUE(list()->FillPending());
  Pump();
  EXPECT_EQ(list()->range, 1001);
  EXPECT_EQ(list()->focused, 100);
  // 1,000 three-byte files plus D.EXE's 5 bytes give 3,005 B in 1,001 files.
  EXPECT_TRUE(screen->Find("Listed: 3,005 B, 1,001 f"));
}

TEST_F(ListTest, ListedTotalsCountUpInStepsOfSixtyFour) {
  auto w = MakeWindow();
  std::string p = "C:\\DOS";
  DirectoryEntry& dos = *w->Set()->FindDirectory(p);
  for (int i = 0; i < 199; ++i) AddFile(dos, "G" + std::to_string(1000 + i), 2);
  Open(std::move(w));
  std::vector<int32_t> counts;
  struct Spy : ui::View {
    // A zero-size view that only takes broadcasts, so it records totals without drawing anything.
    explicit Spy(std::vector<int32_t>* c) : View(ui::Rect(0, 0, 0, 0)), counts(c) {
      eventMask = ui::evBroadcast;
    }
    void HandleEvent(ui::Event& e) override {
      if (e.what == ui::evBroadcast && e.message.command == cm::kListedTotals)
        counts->push_back(static_cast<const Totals*>(e.message.infoPtr)->count);
    }
    std::vector<int32_t>* counts;
  };
  window->Insert(std::make_unique<Spy>(&counts));
  list()->ShowDirectory(&dos);
  // 199 added files plus D.EXE make 200; totals are sent at the start, after each 64-version batch
  // and at the end.
  EXPECT_EQ(counts, (std::vector<int32_t>{0, 64, 128, 192, 200}));
}

TEST_F(ListTest, RenameInCatalogMovesTheVersionToItsNewPlace) {
  OpenOnDocs();
  Key(kbCtrlN);  // A.TXT
  // The eight Backspaces clear the dialog's input line before the new name is typed.
  for (int i = 0; i < 8; ++i) Key(kbBack);
  Type("Y.TXT");
  Key(kbEnter);
  Pump();
  EXPECT_EQ(Docs().FindEntry("A.TXT"), nullptr);
  ASSERT_NE(Docs().FindEntry("Y.TXT"), nullptr);
  EXPECT_EQ(ListRows().back(), " Y.TXT(0)         ----");
  EXPECT_TRUE(window->Set()->modified);
  // Onto a name whose entry has backups: the histories join, the old name's version goes.
  list()->FocusItemNum(2);  // Y.TXT
  Key(kbCtrlN);
  for (int i = 0; i < 8; ++i) Key(kbBack);
  Type("B.TXT");
  Key(kbEnter);
  Pump();
  EXPECT_EQ(Docs().FindEntry("Y.TXT"), nullptr);
  auto* b = static_cast<FileEntry*>(Docs().FindEntry("B.TXT"));
  ASSERT_EQ(b->versions().Count(), 2);
  EXPECT_EQ(b->Newest()->status.backup_state, '+');
  // The joined entry's newest version is the one carried over from Y.TXT: pending, 100 bytes.
  EXPECT_EQ(b->Newest()->file_info.size, 100);
  // Two entries with backups cannot be joined: a message, nothing changes.
  AddFile(Docs(), "K.TXT", 10, 'b');
  list()->Fill();
  list()->FocusItemNum(0);
  // Row 0 must be B.TXT, since A.TXT no longer exists after the first rename.
  ASSERT_EQ(list()->FocusedItem()->FileName(), "B.TXT");
  Key(kbCtrlN);
  for (int i = 0; i < 8; ++i) Key(kbBack);
  Type("K.TXT");
  Key(kbEnter);
  Key(kbEnter);  // the message box
  Pump();
  EXPECT_NE(Docs().FindEntry("B.TXT"), nullptr);
  EXPECT_NE(Docs().FindEntry("K.TXT"), nullptr);
}

TEST_F(ListTest, BackUpAgainGivesTheFocusedFileAPendingVersion) {
  OpenOnDocs();
  // The list opens focused on A.TXT, which has no backup to queue again.
  Key(kbCtrlQ);  // A.TXT is not backed up: nothing
  Pump();
  EXPECT_EQ(static_cast<FileEntry*>(Docs().FindEntry("A.TXT"))->versions().Count(), 1);
  Key(kbDown);
  Key(kbCtrlQ);
  Pump();
  // The new pending version gets its own row after the backed-up one.
  EXPECT_EQ(ListRows(),
            (std::vector<std::string>{" A.TXT(0)         ----", " B.TXT(0)         b---",
                                      " B.TXT(1)         +---", " C.DOC(0)         ----"}));
}

TEST_F(ListTest, LocalMenuOffersEveryCommandAndGreysWhatIsNotBuilt) {
  OpenOnDocs();
  for (bool tree : {true, false}) {
    std::unique_ptr<ui::Menu> menu = LocalMenu(tree ? Panes::kTree : Panes::kList);
    for (uint16_t c :
         {cm::kBackupMarkDir, cm::kBackupMarkAll, cm::kExcludeDir, cm::kExcludeAll, cm::kDiscardDir,
          cm::kDiscardAll, cm::kRestoreMarkDir, cm::kRestoreMarkAll, cm::kTagToggle, cm::kTagClear,
          cm::kTagByName, cm::kLocalSpecs, cm::kRenameDir, cm::kRebackupDir, cm::kMoveToDirectory})
      EXPECT_NE(menu->FindItem(c), nullptr) << c;
    // The text view command appears only in the list's local menu.
    EXPECT_EQ(menu->FindItem(cm::kViewText) != nullptr, !tree);
  }
  // The files' commands are the list's.
  for (uint16_t c : {cm::kOpenFile, cm::kViewExternal, cm::kViewText, cm::kViewHex, cm::kCopyFiles,
                     cm::kDeleteFiles, cm::kMoveToDirectory})
    EXPECT_TRUE(ui::View::CommandEnabled(c)) << c;
  Key(kbTab);
  Pump();
  // With the tree focused these file commands are disabled, while move to directory stays enabled.
  for (uint16_t c : {cm::kOpenFile, cm::kViewExternal, cm::kDeleteFiles})
    EXPECT_FALSE(ui::View::CommandEnabled(c)) << c;
  EXPECT_TRUE(ui::View::CommandEnabled(cm::kMoveToDirectory));
  Key(kbTab);
  Pump();
  Key(kLocalMenuKey);
  // "b" picks the menu line by its hot letter and marks A.TXT for backup.
  Type("b");  // Mark file for backup
  Pump();
  EXPECT_EQ(V("A.TXT").status.backup_state, '+');
  Key(FunctionKey(10, kbAltShift));
  Key(kbEsc);
  Pump();
  // The second key sequence ends with Esc and runs no command, so A.TXT keeps its mark rather than
  // flipping back.
  EXPECT_EQ(V("A.TXT").status.backup_state, '+');
}

}  // namespace
}  // namespace qv::app
