// The catalog's node and entry operations, entry order, selection, cascades, statistics and
// the set operations.
#include <gtest/gtest.h>

#include <random>

#include "catalog/selection.h"
#include "catalog_fixture.h"

namespace qv::catalog {
namespace {

using testing::CatalogTest;

// Status of a selected file waiting for backup: mark 1 and backup state '+', with the three
// remaining marks at '-'; AddFile uses it by default.
constexpr StatusBlock kMarkedPending{1, '+', '-', '-', '-'};
// The same status with backup state 'b'. AddBackedUp pairs it with backup info and chunk locators
// so the version counts as completely backed up.
constexpr StatusBlock kMarkedBackedUp{1, 'b', '-', '-', '-'};

// A small catalog built through the public operations: drive C with the root C:.
class OperationsTest : public CatalogTest {
 protected:
  // Each test starts with one set for drive C, spec "*.*" and no local spec. It is made current
  // first because the setters mark the current set modified, which several tests check.
  void SetUp() override {
    CatalogTest::SetUp();
    set = std::make_unique<BackupSet>("C", "*.*", "");
    SetCurrentSet(set.get());
    // The root pointer is taken before the drive is moved into the set; the set then owns the
    // drive object, so the pointer stays valid for the whole test.
    auto drive = std::make_unique<DriveEntry>("C:\\", 'C', 1);
    root = &drive->root();
    set->AddDrive(std::move(drive));
  }

  // The link's path is the parent's path plus "\\" and the name, so under the root "C:" it gives
  // "C:\\WORK". The returned directory belongs to the link, which the parent then owns.
  DirectoryEntry& AddDir(DirectoryEntry& parent, const std::string& name) {
    std::string path = parent.path() + "\\" + name;
    auto link = std::make_unique<SubdirLink>(path, FileInfo{0, kAttrDirectory, 0}, BackupInfo{},
                                             StatusBlock{}, 1);
    DirectoryEntry& dir = link->directory();
    parent.Insert(std::move(link));
    return dir;
  }
  // Defaults give a marked, pending archive file dated 100. dir_path points at the directory's own
  // path string, so RepathTree changes show through it.
  FileEntry& AddFile(DirectoryEntry& dir, const std::string& name, int32_t size,
                     StatusBlock status = kMarkedPending, uint8_t attr = kAttrArchive,
                     int32_t time = 100) {
    auto file = std::make_unique<FileEntry>(name, FileInfo{time, attr, size}, BackupInfo{}, status,
                                            1, &dir.path());
    // The reference is taken before Insert takes ownership, and it stays valid afterwards.
    FileEntry& ref = *file;
    dir.Insert(std::move(file));
    return ref;
  }
  // A file whose newest version is backed up completely.
  FileEntry& AddBackedUp(DirectoryEntry& dir, const std::string& name, int32_t size) {
    FileEntry& f = AddFile(dir, name, size, kMarkedBackedUp);
    FileVersion* v = f.Newest();
    // The stored size is half the copied size, so a 10-byte file records 5 stored bytes.
    // RequeueAppendsAPendingCopy and the statistics test rely on this.
    v->backup_info = BackupInfo{100, kAttrArchive, size, size / 2};
    // One locator is added per started 32768-byte block: 10 bytes gives 1, 65536 gives 2, 65537
    // gives 3.
    for (int32_t block = 1; block <= (size + 32767) / 32768; ++block)
      v->chunks().Append(std::make_unique<volume::ChunkLocator>(block, 1, block, 1));
    return f;
  }
  // Names are read by position, so the result shows the directory's current sort order.
  static std::vector<std::string> Names(DirectoryEntry& dir) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < dir.Count(); ++i) out.push_back(dir.EntryAt(i)->GetName());
    return out;
  }

  // The set owns every drive, directory and file built by the helpers. root points into it.
  std::unique_ptr<BackupSet> set;
  DirectoryEntry* root = nullptr;
};

// A drive whose label is its own root, or an empty label, is named by its letter alone; a
// lower-case 'c' comes out as "C:\\". Any other label follows the letter in brackets.
TEST_F(OperationsTest, DriveAndDirectoryNames) {
  struct Case {
    char letter;
    const char* label;
    const char* name;
  };
  for (const Case& c : {Case{'C', "C:\\", "C:\\"}, Case{'E', "C:\\WORK", "E: [C:\\WORK]"},
                        Case{'c', "", "C:\\"}, Case{'D', "/srv/data", "D: [/srv/data]"}}) {
    DriveEntry drive(c.label, c.letter, 0);
    EXPECT_EQ(drive.GetName(), c.name);
  }
  DirectoryEntry& work = AddDir(*root, "WORK");
  DirectoryEntry& letters = AddDir(work, "LETTERS.OLD");
  // The root directory has neither a name nor an extension.
  EXPECT_EQ(root->GetName(), "");
  EXPECT_EQ(root->GetExtension(), "");
  EXPECT_EQ(letters.path(), "C:\\WORK\\LETTERS.OLD");
  EXPECT_EQ(letters.GetName(), "LETTERS.OLD");
  // A directory's extension runs from its last dot, here ".OLD".
  EXPECT_EQ(letters.GetExtension(), ".OLD");
  FileEntry& f = AddFile(work, "a-rather-long-name.html", 5);
  EXPECT_EQ(f.GetName(), "a-rather-long-name.html");  // kept whole
  // A file's extension is cut to four characters, while its name stays whole.
  EXPECT_EQ(f.GetExtension(), ".htm");
}

// Children of the set are drives, and out-of-range indexes, including -1, give nullptr.
TEST_F(OperationsTest, NodeOperationsOfTheTree) {
  DirectoryEntry& docs = AddDir(*root, "DOCS");
  AddFile(*root, "A.TXT", 1);
  AddFile(docs, "B.TXT", 1);
  EXPECT_EQ(set->GetName(), "Logged Drives");
  EXPECT_EQ(set->ChildCount(set.get()), 1);
  auto* drive = static_cast<DriveEntry*>(set->ChildAt(set.get(), 0));
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(set->ChildAt(set.get(), 1), nullptr);
  EXPECT_EQ(set->ChildAt(set.get(), -1), nullptr);
  EXPECT_TRUE(set->NodeExpanded(nullptr));
  // The drive's children are its root entries, here DOCS and A.TXT. Only DOCS is a folder.
  EXPECT_EQ(drive->ChildCount(drive), 2);
  EXPECT_EQ(drive->FolderCount(), 1);
  auto* link = static_cast<SubdirLink*>(drive->FolderAt(0));
  EXPECT_EQ(link->GetName(), "DOCS");
  EXPECT_EQ(link->ChildCount(link), 1);
  EXPECT_TRUE(link->HasChildren(link));
  // Collapsing through the link changes the expanded flag of the directory it leads to.
  link->SetExpanded(link, false);
  EXPECT_FALSE(docs.expanded);
  EXPECT_FALSE(link->NodeExpanded(link));
  // A call about another node is answered by that node.
  EXPECT_EQ(set->ChildCount(drive), 2);
  EXPECT_EQ(root->ChildCount(link), 1);
}

// Two entries with the same name are both listed.
TEST_F(OperationsTest, EqualNamesAreKeptBoth) {
  AddFile(*root, "SAME", 1);
  AddFile(*root, "SAME", 2);
  EXPECT_EQ(root->Count(), 2);
  // Finding by name is exact: the first one in order, never another case.
  AddFile(*root, "Same", 3);
  // With two "SAME" entries and a "Same", the search returns the first exact match by position and
  // ignores case variants.
  CatalogEntry* found = root->FindEntry("SAME");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, root->EntryAt(0));
  EXPECT_EQ(root->FindEntry("same"), nullptr);
  DirectoryEntry& sub = AddDir(*root, "SUB");
  // A subdirectory is found by its full path, not its bare name. PositionOf and EntryAt map back
  // to the same entry.
  EXPECT_EQ(root->FindEntry("C:\\SUB"),
            root->EntryAt(root->PositionOf(root->FindEntry("C:\\SUB"))));
  EXPECT_EQ(static_cast<SubdirLink*>(root->FindEntry("C:\\SUB"))->directory().path(), sub.path());
}

// Mode 0 orders by name, mode 1 by extension, mode 2 by size and mode 3 by time. Folders get no
// place of their own: in mode 0 "D" comes last, and in mode 1 it comes first because its extension
// is empty.
TEST_F(OperationsTest, SortOrdersByTheChosenKey) {
  AddFile(*root, "B.ZIP", 300, kMarkedPending, kAttrArchive, 2);
  AddFile(*root, "C.ARC", 100, kMarkedPending, kAttrArchive, 3);
  AddFile(*root, "A.TXT", 200, kMarkedPending, kAttrArchive, 1);
  AddDir(*root, "D");
  struct Case {
    int mode;
    bool descending;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {0, false, {"A.TXT", "B.ZIP", "C.ARC", "D"}},
      {1, false, {"D", "C.ARC", "A.TXT", "B.ZIP"}},
      {2, true, {"B.ZIP", "A.TXT", "C.ARC", "D"}},
      {3, false, {"D", "A.TXT", "B.ZIP", "C.ARC"}},
  };
  for (const Case& c : cases) {
    Prefs().block.sort_descending = (c.descending) ? 1 : 0;
    // Sort takes the mode from its argument, and SortMode reports it afterwards. The direction
    // comes from the preference.
    set->Sort(c.mode);
    EXPECT_EQ(SortMode(), c.mode);
    EXPECT_EQ(Names(*root), c.order) << c.mode;
  }
  // Insertion keeps the order in force: before the first entry not below the new one.
  Prefs().block.sort_descending = (false) ? 1 : 0;
  set->Sort(0);
  AddFile(*root, "BB", 1);
  EXPECT_EQ(Names(*root), (std::vector<std::string>{"A.TXT", "B.ZIP", "BB", "C.ARC", "D"}));
}

// Sort(0) also orders the subdirectory, whatever the sort_mode preference holds.
TEST_F(OperationsTest, SortReachesEveryDirectoryAndRefreshesTheGadgets) {
  DirectoryEntry& sub = AddDir(*root, "SUB");
  AddFile(sub, "Z", 1);
  AddFile(sub, "Y", 1);
  Prefs().block.sort_mode = static_cast<uint16_t>(2);  // insertion by size keeps Z before Y
  set->Sort(0);
  EXPECT_EQ(Names(sub), (std::vector<std::string>{"Y", "Z"}));
  // A single refresh-gadgets broadcast covers the whole sort, although two directories were
  // ordered.
  EXPECT_EQ(app.CountBroadcasts(cm::kRefreshGadgets), 1u);
}

// Mask and name are both folded first, so case, including accented letters, does not matter.
TEST(SelectionMatcherTest, Tokens) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  // "*" alone stops at a dot, while "*.*" also matches names without a dot, the empty name and
  // names with several dots. An empty mask matches only an empty name, and "?" needs exactly one
  // character.
  const Case cases[] = {
      {"*.EXE", "APP.EXE", true},
      {"*.EXE", "APP.COM", false},
      {"*.*", "ANYTHING", true},
      {"*.*", "", true},
      {"", "", true},
      {"", "A", false},
      {"A.*", "A", true},
      {"A?C", "ABC", true},
      {"A?C", "AB", false},
      {"*.exe", "app.Exe", true},
      {"*.TXT", "é.txt", true},
      {"É*", "école", true},
      {"*", "NAME.EXT", false},
      {"*", "NAME", true},
      {"REPORT.TXT", "REPORT.TXT", true},
      {"*.TXT", "verylongname.txt", true},
      {"*.*", "ARCHIVE.TAR.GZ", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TokenMatches(SpecToken{false, FoldName(c.mask)}, FoldName(c.name)), c.matches)
        << c.mask << " vs " << c.name;
}

TEST(SelectionMatcherTest, TheLastMatchingTokenDecides) {
  // Tokens are split on runs of spaces, and a leading '-' makes a token an exclusion.
  SpecList list = ParseSpecList("  *.* -*.BAK   -*.TMP ");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[1].exclude);
  std::vector<const SpecList*> lists{&list};
  EXPECT_TRUE(SelectionIncludes(lists, FoldName("A.DOC")));
  EXPECT_FALSE(SelectionIncludes(lists, FoldName("A.BAK")));
  EXPECT_FALSE(SelectionIncludes(lists, FoldName("x.tmp")));
  SpecList none;
  std::vector<const SpecList*> empty{&none};
  // A name that no token matches is not selected.
  EXPECT_FALSE(SelectionIncludes(empty, FoldName("A")));  // no match: excluded
  SpecList long_token = ParseSpecList(std::string(60, 'A'));
  // A mask longer than 50 characters is cut to 50.
  EXPECT_EQ(long_token[0].mask.size(), 50u);
}

// A directory's local spec decides for its own files and for those of deeper directories, here
// INNER. OTHER falls back to the global spec, which excludes *.BAK.
TEST_F(OperationsTest, LocalSpecificationsApplyBelowTheirDirectory) {
  set->global_spec = "*.* -*.BAK";
  DirectoryEntry& keep = AddDir(*root, "KEEP");
  keep.local_spec = "*.BAK";
  DirectoryEntry& inner = AddDir(keep, "INNER");
  DirectoryEntry& other = AddDir(*root, "OTHER");
  FileEntry& kept = AddFile(keep, "A.BAK", 1);
  FileEntry& kept_inner = AddFile(inner, "B.BAK", 1);
  FileEntry& dropped = AddFile(other, "C.BAK", 1);
  FileEntry& plain = AddFile(other, "D.DOC", 1);
  FileEntry& hidden = AddFile(other, ".profile", 1, kMarkedPending, kAttrArchive | kAttrHidden);
  // C.BAK is marked by hand first, so the test shows that ApplySelection also clears marks, not
  // only sets them.
  dropped.SetMark();
  set->ApplySelection();
  EXPECT_TRUE(kept.IsMarked());
  EXPECT_TRUE(kept_inner.IsMarked());
  EXPECT_FALSE(dropped.IsMarked());
  EXPECT_TRUE(plain.IsMarked());
  EXPECT_FALSE(hidden.IsMarked());  // hidden files take part only when the preference says so
  // A directory holding a selected file is itself marked.
  EXPECT_TRUE(keep.IsMarked());
  // Selection broadcasts refreshes, at least four here; the exact count is left open.
  EXPECT_GE(app.CountBroadcasts(cm::kRefreshGadgets), 4u);
  Prefs().block.include_hidden_system = 1;
  set->ApplySelection();
  EXPECT_TRUE(hidden.IsMarked());
}

// The setters broadcast only real changes to valid values; app.Clear drops the events from
// building the file.
TEST_F(OperationsTest, VersionSettersBroadcastTheirChanges) {
  FileEntry& f = AddFile(*root, "F", 10);
  FileVersion* v = f.Newest();
  app.Clear();
  // A restore mark needs a backed-up version: the call leaves '-' and sends nothing.
  v->SetRestoreMark('r');  // not backed up: nothing
  EXPECT_EQ(v->status.restore_mark, '-');
  EXPECT_TRUE(app.events.empty());
  v->SetBackupState('b');
  ASSERT_EQ(app.CountBroadcasts(cm::kBackupMarkChanged), 1u);
  EXPECT_EQ(app.Broadcasts(cm::kBackupMarkChanged)[0].info.object, v);
  // Changing the backup state records the state it replaced, here '+'.
  EXPECT_EQ(v->previous_backup_state, '+');
  v->SetBackupState('b');  // unchanged: no broadcast
  v->SetBackupState('z');  // not a state
  EXPECT_EQ(app.CountBroadcasts(cm::kBackupMarkChanged), 1u);
  v->SetRestoreMark('r');
  EXPECT_EQ(app.CountBroadcasts(cm::kRestoreMarkChanged), 1u);
  set->modified = false;
  // An invalid exclusion sends no broadcast, yet the set is still flagged modified.
  v->SetExclusion('q');  // not an exclusion, yet the set counts as changed
  EXPECT_TRUE(set->modified);
  EXPECT_EQ(app.CountBroadcasts(cm::kExclusionChanged), 0u);
  v->SetExclusion('x');
  EXPECT_EQ(app.CountBroadcasts(cm::kExclusionChanged), 1u);
  // With a second version appended, one toggle gives two kMarkToggled broadcasts.
  f.AppendVersion(std::make_unique<FileVersion>());
  f.ToggleMark();
  EXPECT_EQ(app.CountBroadcasts(cm::kMarkToggled), 2u);
}

// Setting '+' on a marked empty file leaves '-' until mark_empty_files is set.
TEST_F(OperationsTest, EmptyFilesArePendingOnlyWhenThePreferenceSaysSo) {
  FileEntry& empty = AddFile(*root, "EMPTY", 0, StatusBlock{1, '-', '-', '-', '-'});
  empty.SetBackupState('+');
  EXPECT_EQ(empty.Newest()->status.backup_state, '-');
  Prefs().block.mark_empty_files = 1;
  empty.SetBackupState('+');
  EXPECT_EQ(empty.Newest()->status.backup_state, '+');
  FileEntry& unmarked = AddFile(*root, "U", 5, StatusBlock{0, '-', '-', '-', '-'});
  // An unmarked file does not become pending, even with a non-zero size.
  unmarked.SetBackupState('+');
  EXPECT_FALSE(unmarked.IsPending());
}

TEST_F(OperationsTest, CascadesSpareWhatTheyMustNotTouch) {
  DirectoryEntry& sub = AddDir(*root, "SUB");
  FileEntry& pending = AddFile(sub, "P", 10, StatusBlock{1, '-', '-', '-', '-'});
  FileEntry& done = AddBackedUp(sub, "B", 10);
  FileEntry& broken = AddFile(sub, "I", 10, StatusBlock{1, 'i', '-', '-', '-'});
  set->SetBackupStateAll('+');
  EXPECT_TRUE(pending.IsPending());
  EXPECT_TRUE(done.IsBackedUp());
  EXPECT_EQ(broken.Newest()->status.backup_state, 'i');
  EXPECT_EQ(sub.status.backup_state, '+');
  // Restore, exclusion and discard marks reach only the backed-up file; the pending one stays
  // untouched.
  set->SetRestoreMarkAll('r');
  EXPECT_TRUE(done.IsRestoreMarked());
  EXPECT_FALSE(pending.IsRestoreMarked());
  EXPECT_TRUE(sub.ContainsRestoreMarked());
  EXPECT_EQ(sub.status.restore_mark, 'r');
  set->SetExclusionAll('x');
  EXPECT_TRUE(done.IsExcluded());
  EXPECT_FALSE(pending.IsExcluded());
  set->SetDiscardStateAll('d');
  EXPECT_TRUE(done.IsDiscarded());
  EXPECT_FALSE(pending.IsDiscarded());
}

// Counts and byte totals come from each file's newest version. The marked and pending figures also
// need the mark: U is '+' but unmarked, so it is counted in neither.
TEST_F(OperationsTest, StatisticsCountTheNewestVersions) {
  DirectoryEntry& sub = AddDir(*root, "SUB");
  AddFile(sub, "P", 1000);                         // pending
  FileEntry& done = AddBackedUp(sub, "B", 65536);  // two blocks
  done.SetRestoreMark('r');
  AddFile(*root, "U", 7, StatusBlock{0, '+', '-', '-', '-'});   // unmarked
  FileEntry& short_of_blocks = AddBackedUp(*root, "S", 65537);  // three blocks wanted
  // Removing the last of S's three locators leaves it one block short.
  short_of_blocks.Newest()->chunks().Remove(short_of_blocks.Newest()->chunks().Last());
  set->statistics.SetLong(SetStatistics::kVolumeCount, 9);  // kept
  // Recomputing rebuilds the derived figures, while the preset volume count survives.
  set->ComputeStatistics();
  const SetStatistics& s = set->statistics;
  EXPECT_EQ(s.Long(SetStatistics::kDrives), 1);
  EXPECT_EQ(s.Long(SetStatistics::kFiles), 4);
  EXPECT_EQ(s.Long(SetStatistics::kMarkedFiles), 3);
  EXPECT_EQ(s.Long(SetStatistics::kTotalBytes), 1000 + 65536 + 7 + 65537);
  EXPECT_EQ(s.Long(SetStatistics::kMarkedBytes), 1000 + 65536 + 65537);
  EXPECT_EQ(s.Long(SetStatistics::kPendingFiles), 1);
  EXPECT_EQ(s.Long(SetStatistics::kPendingBytes), 1000);
  EXPECT_EQ(s.Long(SetStatistics::kRestoreFiles), 1);
  EXPECT_EQ(s.Long(SetStatistics::kRestoreBytes), 65536);
  EXPECT_EQ(s.Long(SetStatistics::kVolumeCount), 9);
  // The file short of a block was counted as backed up, then found incomplete.
  EXPECT_EQ(s.Long(SetStatistics::kBackedUpFiles), 2);
  EXPECT_EQ(short_of_blocks.Newest()->status.backup_state, 'i');
  EXPECT_EQ(short_of_blocks.Newest()->status.discard_state, 'd');
  // Copied bytes sum the backup sizes (65536 + 65537). Stored bytes sum the halves, and integer
  // division makes 65537 give 32768.
  EXPECT_EQ(s.Long(SetStatistics::kCopiedBytes), 65536 + 65537);
  EXPECT_EQ(s.Long(SetStatistics::kStoredBytes), 32768 + 32768);
  int64_t total = 1000 + 65536 + 7 + 65537;
  // The estimate scales the total, 132080 bytes, by stored over copied bytes, 65536 / 131073, and
  // rounds the result.
  EXPECT_EQ(s.Long(SetStatistics::kEstimatedStoredBytes),
            static_cast<int32_t>(std::llround(total * 65536.0 / (65536 + 65537))));
  // Without backed-up copies the estimate is half the total.
  BackupSet fresh("C", "", "");
  fresh.statistics.SetLong(SetStatistics::kTotalBytes, 7);
  fresh.ComputeStatistics();
  // A set without drives estimates 0, even with a total preset beforehand.
  EXPECT_EQ(fresh.statistics.Long(SetStatistics::kEstimatedStoredBytes), 0);
}

// Version 255 is used so the appended copy's number wraps to 0.
TEST_F(OperationsTest, RequeueAppendsAPendingCopy) {
  FileEntry& done = AddBackedUp(*root, "B", 10);
  done.Newest()->version_number = 255;
  set->modified = false;
  // Requeueing appends a pending copy of the backed-up version. It keeps the copy's BackupInfo but
  // no chunk locators, and flags the set modified.
  set->RequeueBackedUp(*root);
  ASSERT_EQ(done.versions().Count(), 2);
  FileVersion* fresh = done.Newest();
  EXPECT_EQ(fresh->version_number, 0);  // wraps after 255
  EXPECT_TRUE(fresh->IsPending());
  EXPECT_EQ(fresh->backup_info.stored_size, 5);  // the copy keeps BackupInfo
  EXPECT_TRUE(fresh->chunks().empty());
  EXPECT_TRUE(set->modified);
}

TEST_F(OperationsTest, RequeueIncompleteReplacesOnlyIncompleteNewestVersions) {
  FileEntry& fine = AddBackedUp(*root, "OK", 10);
  set->modified = false;
  // A complete file gets no new version, but visiting it still flags the set modified.
  set->RequeueAllIncomplete();
  EXPECT_EQ(fine.versions().Count(), 1);
  EXPECT_TRUE(set->modified);  // visited files count as changes

  FileEntry& broken = AddBackedUp(*root, "BROKEN", 10);
  broken.Newest()->status.backup_state = 'i';
  // An incomplete newest version is marked for discard. A pending version with empty BackupInfo is
  // appended, and the file keeps its directory path.
  set->RequeueAllIncomplete();
  ASSERT_EQ(broken.versions().Count(), 2);
  EXPECT_EQ(broken.Oldest()->status.discard_state, 'd');
  EXPECT_TRUE(broken.Newest()->IsPending());
  EXPECT_EQ(broken.Newest()->backup_info, BackupInfo{});
  EXPECT_EQ(*broken.dir_path, "C:");

  FileEntry bare;
  // A file with no versions gets a single pending version with the given generation.
  bare.RequeueIncomplete(7);
  ASSERT_EQ(bare.versions().Count(), 1);
  EXPECT_EQ(bare.Newest()->generation, 7);
  EXPECT_EQ(bare.Newest()->status.backup_state, '+');
}

TEST_F(OperationsTest, RepathTreeMovesEverythingBelow) {
  DirectoryEntry& old = AddDir(*root, "OLD");
  DirectoryEntry& sub = AddDir(old, "SUB");
  FileEntry& f = AddFile(sub, "F", 1);
  // Repathing rewrites the directory's path, its subdirectories' paths, and the path strings its
  // files and their versions point at.
  set->RepathTree("C:\\NEW", old);
  EXPECT_EQ(old.path(), "C:\\NEW");
  EXPECT_EQ(sub.path(), "C:\\NEW\\SUB");
  EXPECT_EQ(*f.dir_path, "C:\\NEW\\SUB");
  EXPECT_EQ(*f.Newest()->dir_path, "C:\\NEW\\SUB");
  // An empty path changes nothing.
  set->RepathTree("", old);
  EXPECT_EQ(old.path(), "C:\\NEW");
}

// WORK and WORKS share a prefix, so a match on part of a component would find the wrong directory.
TEST_F(OperationsTest, FindDirectoryFollowsWholeComponents) {
  DirectoryEntry& work = AddDir(*root, "WORK");
  DirectoryEntry& works = AddDir(*root, "WORKS");
  DirectoryEntry& deep = AddDir(works, "X");
  std::string path = "C:\\WORKS\\X\\";
  EXPECT_EQ(set->FindDirectory(path), &deep);
  EXPECT_EQ(path, "C:\\WORKS\\X");  // the trailing separator is removed from the caller's text
  path = "C:\\WORK";
  EXPECT_EQ(set->FindDirectory(path), &work);
  path = "C:";
  // The bare drive text finds the root. A path under another drive finds nothing, even when the
  // rest of the path exists.
  EXPECT_EQ(set->FindDirectory(path), root);
  path = "C:\\WORK\\NONE";
  EXPECT_EQ(set->FindDirectory(path), nullptr);
  path = "D:\\WORK";
  EXPECT_EQ(set->FindDirectory(path), nullptr);
}

// A directory of many entries keeps its order, its folder index and its positions.
TEST_F(OperationsTest, LargeDirectoriesStayOrdered) {
  // A fixed seed keeps the names the same on every run. Names repeat, so the order check allows
  // equal neighbours.
  std::mt19937 rng(3);
  const int kEntries = 20000;
  for (int i = 0; i < kEntries; ++i) {
    std::string name = "F" + std::to_string(rng() % 1000000);
    // Every hundredth entry is a directory, 200 in all; their "D" names sort before the "F" files.
    if (i % 100 == 0) {
      AddDir(*root, "D" + std::to_string(i));
    } else {
      AddFile(*root, name, 1);
    }
  }
  ASSERT_EQ(root->Count(), kEntries);
  EXPECT_EQ(root->FolderCount(), kEntries / 100);
  EXPECT_EQ(root->FileCount(), kEntries - kEntries / 100);
  std::string previous;
  // Walking the linked list checks the order independently of positional lookup.
  for (ListNode* p = root->First(); p; p = p->Next()) {
    std::string name = p->GetName();
    ASSERT_LE(previous, name);
    previous = name;
  }
  // Sampled folder indexes must lead to links, so the folder index has kept up with 20000
  // insertions.
  for (int32_t k = 0; k < root->FolderCount(); k += 37)
    EXPECT_TRUE(static_cast<CatalogEntry*>(root->FolderAt(k))->IsLink());
  CatalogEntry* middle = root->EntryAt(kEntries / 2);
  // IndexOf must undo EntryAt, here at position 10000.
  EXPECT_EQ(root->IndexOf(middle), kEntries / 2);
  // A descending name sort must leave the first entry not below the last.
  Prefs().block.sort_descending = (true) ? 1 : 0;
  set->Sort(0);
  EXPECT_EQ(root->EntryAt(0)->GetName() >= root->EntryAt(kEntries - 1)->GetName(), true);
}

// Entering a directory's entries at once gives the order that inserting them one by one
// gives, where an entry equal to one already listed goes in before it: for every sort mode
// and direction, into an empty directory and into a filled one.
TEST_F(OperationsTest, InsertingEntriesAtOnceKeepsTheOrderOfOneByOne) {
  struct Spec {
    std::string name;
    bool directory;
    int32_t size, time;
  };
  std::mt19937 rng(11);
  const char* const extensions[] = {"", ".TXT", ".DAT", ".A"};
  std::vector<Spec> specs;
  for (int i = 0; i < 300; ++i) {
    // Forty base names with four extensions, with sizes and times in small ranges, give many equal
    // keys in every mode, so the order among equal entries is tested.
    std::string name = "N" + std::to_string(rng() % 40) + extensions[rng() % 4];
    if (i % 50 == 7) name = "X:" + name;  // the part after ":" is the name the order sees
    specs.push_back(
        {name, i % 9 == 0, static_cast<int32_t>(rng() % 5), static_cast<int32_t>(rng() % 4)});
  }
  // In order already: unique names in byte order, as a directory search gives them.
  std::vector<Spec> sorted_specs;
  for (int i = 0; i < 120; ++i)
    sorted_specs.push_back({"F" + std::to_string(1000 + i), i % 10 == 0, 1, 1});

  // Each entry carries its index as its generation, which no order looks at.
  auto make = [](const Spec& spec, uint16_t index, DirectoryEntry& dir) {
    std::unique_ptr<CatalogEntry> entry;
    if (spec.directory) {
      entry = std::make_unique<SubdirLink>(dir.path() + "\\" + spec.name,
                                           FileInfo{spec.time, kAttrDirectory, spec.size},
                                           BackupInfo{}, StatusBlock{}, index);
    } else {
      auto file =
          std::make_unique<FileEntry>(spec.name, FileInfo{spec.time, kAttrArchive, spec.size},
                                      BackupInfo{}, kMarkedPending, index, &dir.path());
      // The constructor takes only the text after a ":" as the name, as FileNamesAndVersionTexts
      // shows. Rename then restores the whole name, including an "X:" prefix.
      file->Rename(spec.name);
      entry = std::move(file);
    }
    return entry;
  };
  // A link's generation is read from its directory, and a file's from its newest version.
  auto generation = [](const CatalogEntry* e) -> int {
    if (e->IsLink()) return static_cast<const SubdirLink*>(e)->directory().generation;
    return static_cast<const FileEntry*>(e)->Newest()->generation;
  };
  auto order = [&](const DirectoryEntry& dir) {
    std::vector<int> out;
    for (const ListNode* p = dir.First(); p; p = p->Next())
      out.push_back(generation(static_cast<const CatalogEntry*>(p)));
    return out;
  };
  // When Insert hands an entry back, Search finds where its key belongs and InsertBefore places it
  // ahead of the equal entry. This reproduces the rule the batch insert must match.
  auto one_by_one = [](DirectoryEntry& dir, std::unique_ptr<CatalogEntry> entry) {
    std::unique_ptr<ListNode> refused = dir.Insert(std::move(entry));
    if (!refused) return;
    int32_t index = 0;
    ListNode* at = nullptr;
    dir.Search(dir.KeyOf(refused.get()), index, at);
    dir.InsertBefore(std::move(refused), at);
  };

  // Two lists, four modes, two directions and two fill levels give 32 runs. A fill level is either
  // empty or a third of the list already listed.
  for (const std::vector<Spec>* list : {&specs, &sorted_specs}) {
    for (int mode = 0; mode <= 3; ++mode) {
      for (bool descending : {false, true}) {
        for (size_t filled : {size_t{0}, list->size() / 3}) {
          SCOPED_TRACE(::testing::Message()
                       << "mode " << mode << (descending ? " desc" : "") << ", " << filled
                       << " already listed, " << list->size() << " entries");
          Prefs().block.sort_mode = static_cast<uint16_t>(mode);
          Prefs().block.sort_descending = (descending) ? 1 : 0;
          DirectoryEntry expected("C:\\E", FileInfo{}, BackupInfo{}, StatusBlock{}, 1);
          DirectoryEntry actual("C:\\E", FileInfo{}, BackupInfo{}, StatusBlock{}, 1);
          std::vector<std::unique_ptr<CatalogEntry>> batch;
          for (size_t i = 0; i < list->size(); ++i) {
            const auto index = static_cast<uint16_t>(i);
            // The expected directory receives every entry one by one. The actual one receives the
            // first "filled" entries that way and the rest in a single batch.
            one_by_one(expected, make((*list)[i], index, expected));
            if (i < filled)
              one_by_one(actual, make((*list)[i], index, actual));
            else
              batch.push_back(make((*list)[i], index, actual));
          }
          actual.InsertEntries(std::move(batch));
          // Comparing generations checks exact positions, including the order among equal keys.
          ASSERT_EQ(order(actual), order(expected));
          EXPECT_EQ(actual.FolderCount(), expected.FolderCount());
          // Found by name like the entries inserted one by one.
          EXPECT_EQ(generation(actual.FindEntry((*list)[5].name)),
                    generation(expected.FindEntry((*list)[5].name)));
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv::catalog

namespace qv::catalog {
namespace {

// Finding by name in a directory large enough to be indexed follows insertions, removals,
// renames and sorting.
TEST_F(OperationsTest, FindingByNameFollowsEveryChange) {
  // 200 entries make the directory large enough for the name index named in the test's comment.
  for (int i = 0; i < 200; ++i) AddFile(*root, "N" + std::to_string(i), 1);
  FileEntry* n5 = static_cast<FileEntry*>(root->FindEntry("N5"));
  ASSERT_NE(n5, nullptr);
  EXPECT_EQ(n5->name(), "N5");
  EXPECT_EQ(root->FindEntry("n5"), nullptr);
  // A second entry of the same name that sorts before the first becomes the answer.
  Prefs().block.sort_mode = static_cast<uint16_t>(2);
  // Under size order, the new empty twin sorts before the original N5, so it becomes the first
  // match.
  FileEntry& twin = AddFile(*root, "N5", 0);  // size 0 sorts first
  EXPECT_EQ(root->FindEntry("N5"), &twin);
  // Removing the twin makes the original the answer again.
  root->Remove(&twin);
  EXPECT_EQ(root->FindEntry("N5"), n5);
  // A rename moves the entry under its new name and drops the old one from the search.
  n5->Rename("RENAMED");
  EXPECT_EQ(root->FindEntry("N5"), nullptr);
  EXPECT_EQ(root->FindEntry("RENAMED"), n5);
  DirectoryEntry& sub = AddDir(*root, "SUB");
  EXPECT_NE(root->FindEntry("C:\\SUB"), nullptr);
  // A link is found by its directory's path, so repathing changes its key.
  set->RepathTree("C:\\OTHER", sub);
  EXPECT_EQ(root->FindEntry("C:\\SUB"), nullptr);
  EXPECT_NE(root->FindEntry("C:\\OTHER"), nullptr);
  // Sorting reorders the entries, and the entry must still be found by name afterwards.
  set->Sort(0);
  EXPECT_EQ(root->FindEntry("RENAMED"), n5);
}

}  // namespace
}  // namespace qv::catalog

namespace qv::catalog {
namespace {

TEST_F(OperationsTest, FileNamesAndVersionTexts) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Names are kept whole: no cut to 12 or 15 characters.
  for (const Case& c :
       {Case{"C:\\DOCS\\REPORT.TXT", "REPORT.TXT"}, Case{"C:NOTES.TXT", "NOTES.TXT"},
        Case{"a-file-name-longer-than-fifteen.tar.gz", "a-file-name-longer-than-fifteen.tar.gz"}}) {
    // The constructor keeps the text after the last "\\" or ":", so "C:NOTES.TXT" gives
    // "NOTES.TXT". Long names are not cut.
    FileEntry f(c.path, FileInfo{}, BackupInfo{}, StatusBlock{}, 0, nullptr);
    EXPECT_EQ(f.name(), c.name);
  }
  // A name is never a path: a ":" in it stays, and names apart only by what comes before a
  // ":" sort apart (the entry order takes the whole name).
  FileEntry& a = AddFile(*root, "x", 1);
  // Rename keeps the ":" and everything before it, for both the displayed name and the sort key.
  a.Rename("a:x");
  EXPECT_EQ(a.GetName(), "a:x");
  EXPECT_EQ(a.NameKey(), "a:x");
  // A version's text is its name followed by its number in brackets, "(0)" here.
  EXPECT_EQ(a.Newest()->GetText(), "a:x(0)");
  DirectoryEntry& colon = AddDir(*root, "dir:colon");
  EXPECT_EQ(colon.GetName(), "dir:colon");
  EXPECT_EQ(static_cast<SubdirLink*>(root->FindEntry(colon.path()))->NameKey(), "dir:colon");
  FileEntry& f = AddFile(*root, "DATA.DB", 10);
  f.Newest()->version_number = 3;
  f.Newest()->base_number = 5;
  // With version number 3 and base number 5, the text shows "(2)".
  EXPECT_EQ(f.Newest()->GetText(), "DATA.DB(2)");
  f.Newest()->file_info.attr = kAttrVolumeLabel;
  // A volume label is shown without a number.
  EXPECT_EQ(f.Newest()->GetText(), "DATA.DB");
  FileVersion nameless;
  EXPECT_EQ(nameless.GetFullName(), "<Noname>");
  // Renaming in the catalog changes the name the version points at and flags the set modified.
  f.RenameInCatalog("NEW.DB");
  EXPECT_EQ(*f.Newest()->name, "NEW.DB");
  EXPECT_TRUE(set->modified);
}

}  // namespace
}  // namespace qv::catalog
