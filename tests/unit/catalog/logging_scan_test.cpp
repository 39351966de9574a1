// Reading drives into the catalog: new entries, relogging, pruning, reconciling drives and
// the reports of names the catalog cannot hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "logging_fixture.h"

namespace qv::catalog::testing {
namespace {

TEST_F(LoggingTest, NewTreeIsEnteredWithMarksFromAttributes) {
  Write("c/A.TXT", "hello");
  Write("c/EMPTY.TXT", "");
  Write("c/.profile", "hidden");
  Write("c/SUB/B.TXT", "bee");
  Write("c/.cache/C.TXT", "in a hidden directory");
  MakeDir("c/SUB/DEEP");
  auto set = NewSet("C");
  ASSERT_TRUE(LogAllDrives(*set));

  EXPECT_EQ(CurrentSet(), set.get());
  DriveEntry* c = Drive(*set, 'C');
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->root().path(), "C:");
  EXPECT_TRUE(c->root().has_subdirs);

  struct Case {
    const char* path;
    bool marked;
    char state;
  };
  const Case cases[] = {
      {"C:\\A.TXT", true, '+'},          // a plain file: selected and pending
      {"C:\\EMPTY.TXT", true, '-'},      // empty: selected, never pending by default
      {"C:\\.profile", false, '-'},      // hidden: excluded by attribute
      {"C:\\SUB\\B.TXT", true, '+'},     // below a subdirectory
      {"C:\\.cache\\C.TXT", true, '+'},  // a hidden directory is entered
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    FileEntry* f = File(*set, k.path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Newest()->IsMarked(), k.marked);
    EXPECT_EQ(f->Newest()->status.backup_state, k.state);
    EXPECT_EQ(f->versions().Count(), 1);
  }
  FileEntry* a = File(*set, "C:\\A.TXT");
  EXPECT_EQ(a->Newest()->file_info.size, 5);
  EXPECT_EQ(a->Newest()->file_info.attr & kAttrArchive, kAttrArchive);
  EXPECT_NE(a->Newest()->file_info.time, 0);
  EXPECT_EQ(*a->dir_path, "C:");

  CatalogEntry* sub = Find(*set, "C:\\SUB");
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(sub->IsLink());
  EXPECT_NE(Find(*set, "C:\\SUB\\DEEP"), nullptr);
  EXPECT_EQ(set->statistics.Long(SetStatistics::kFiles), 5);
  EXPECT_TRUE(reports.empty());
}

TEST_F(LoggingTest, HiddenFilesTakePartWhenTheSettingsSaySo) {
  Prefs().block.include_hidden_system = 1;
  Write("c/.profile", "hidden");
  auto set = NewSet("C");
  LogAllDrives(*set);
  FileEntry* f = File(*set, "C:\\.profile");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->IsPending());
}

TEST_F(LoggingTest, RelogAddsVersionsForChangesAndSelectsVanishedFilesForRestore) {
  Write("c/SAME.TXT", "unchanged");
  Write("c/CHANGED.TXT", "old");
  Write("c/GONE.TXT", "bye");
  Write("c/TOUCHED.TXT", "x");
  Write("c/SUB/KEEP.TXT", "keep");
  auto set = NewSet("C");
  LogAllDrives(*set);
  MarkAllBackedUp(Drive(*set, 'C')->root());
  File(*set, "C:\\SAME.TXT")->Newest()->status.restore_mark = 'r';  // a stale restore mark

  Write("c/CHANGED.TXT", "new and longer");
  std::filesystem::remove(HostPath("c/GONE.TXT"));
  Write("c/NEW.TXT", "fresh");
  // Only the date changes and the new size is 0: no new version.
  std::ofstream(HostPath("c/TOUCHED.TXT"), std::ios::trunc).close();
  ASSERT_TRUE(LogAllDrives(*set));

  FileEntry* same = File(*set, "C:\\SAME.TXT");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->versions().Count(), 1);
  EXPECT_EQ(same->Newest()->status.backup_state, 'b');
  EXPECT_EQ(same->Newest()->status.restore_mark, '-');

  FileEntry* changed = File(*set, "C:\\CHANGED.TXT");
  ASSERT_EQ(changed->versions().Count(), 2);
  EXPECT_EQ(changed->Oldest()->status.backup_state, 'b');
  EXPECT_EQ(changed->Newest()->status.backup_state, '+');
  EXPECT_EQ(changed->Newest()->file_info.size, 14);
  EXPECT_EQ(changed->Newest()->version_number, 1);
  EXPECT_EQ(changed->Newest()->name, &changed->name());

  FileEntry* gone = File(*set, "C:\\GONE.TXT");
  ASSERT_NE(gone, nullptr);
  EXPECT_TRUE(gone->IsRestoreMarked());

  EXPECT_EQ(File(*set, "C:\\TOUCHED.TXT")->versions().Count(), 1);
  EXPECT_TRUE(File(*set, "C:\\NEW.TXT")->IsPending());
  EXPECT_FALSE(File(*set, "C:\\SUB\\KEEP.TXT")->IsRestoreMarked());
  EXPECT_TRUE(reports.empty());
}

TEST_F(LoggingTest, ADriveWithoutBackupsIsReadFromScratch) {
  Write("c/A.TXT", "a");
  auto set = NewSet("C");
  LogAllDrives(*set);
  std::filesystem::remove(HostPath("c/A.TXT"));
  Write("c/B.TXT", "b");
  LogAllDrives(*set);
  EXPECT_EQ(File(*set, "C:\\A.TXT"), nullptr);  // never backed up: not kept
  EXPECT_NE(File(*set, "C:\\B.TXT"), nullptr);
}

TEST_F(LoggingTest, DrivesNoLongerSourcesKeepOnlyWhatHasBackups) {
  Write("c/A.TXT", "a");
  Write("d/KEPT.TXT", "kept");
  Write("d/PLAIN.TXT", "plain");
  Write("d/EMPTYDIR/X.TXT", "x");
  auto set = NewSet("CD");
  LogAllDrives(*set);
  MarkBackedUp(*File(*set, "D:\\KEPT.TXT")->Newest());
  // A drive entry with a blank letter is dropped whatever it holds.
  set->AddDrive(std::make_unique<DriveEntry>("", ' ', 0));

  set->source_drives = "D";
  LogAllDrives(*set);
  EXPECT_EQ(Drive(*set, 'C'), nullptr);  // no backups there: gone
  EXPECT_EQ(Drive(*set, ' '), nullptr);

  set->source_drives = "C";
  LogAllDrives(*set);
  DriveEntry* d = Drive(*set, 'D');
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->root().Count(), 1);
  FileEntry* kept = File(*set, "D:\\KEPT.TXT");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->IsRestoreMarked());
  EXPECT_NE(Drive(*set, 'C'), nullptr);
}

TEST_F(LoggingTest, EqualKeysUnderASortBySizeAreAllEntered) {
  Prefs().block.sort_mode = static_cast<uint16_t>(2);
  Write("c/A.TXT", "same");
  Write("c/B.TXT", "size");
  Write("c/C.TXT", "four");
  auto set = NewSet("C");
  LogAllDrives(*set);
  EXPECT_EQ(Drive(*set, 'C')->root().Count(), 3);
}

TEST_F(LoggingTest, NamesTheCatalogCannotHoldAreReportedAndLeftOut) {
  StringList strings;
  strings.Set(7175, " held: %s");
  strings.Set(7270, " and %d more");
  SetProgramStrings(&strings);
  const std::string held = "\xEF\x81\x9C";
  Write("c/OK.TXT", "fine");
  // A "\" is held as U+F05C and the file catalogued; a name holding U+F05C itself is not.
  Write("c/back\\slash.txt", "held in its DOS name");
  Write("c/held" + held + "one", "no DOS name tells this apart");
  Write("c/SUB/held" + held + "two", "nor this");
  // A path of more than 255 bytes: C:\ + 100 + \ + 100 + \ + 60 characters.
  std::string d1(100, 'd'), d2(100, 'e'), name(60, 'f');
  Write("c/" + d1 + "/" + d2 + "/" + name, "deep");
  // A sparse file of exactly 2 GiB: catalogued, its size held at the 32-bit fields' limit.
  {
    int fd = ::open(HostPath("c/HUGE.BIN").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, int64_t{1} << 31), 0);
    ::close(fd);
  }
  Write("c/BELOW.BIN", "");
  {
    int fd = ::open(HostPath("c/BELOW.BIN").c_str(), O_WRONLY);
    ASSERT_EQ(::ftruncate(fd, (int64_t{1} << 31) - 1), 0);
    ::close(fd);
  }
  auto set = NewSet("C");
  LogAllDrives(*set);

  std::string long_path = "C:\\" + d1 + "\\" + d2 + "\\" + name;
  struct Expect {
    const char* code;
    int message;
    std::string value;
  };
  const Expect expected[] = {
      {"DRL001", 7175, HostPath("c/held" + held + "one")},
      {"DRL001", 7175, HostPath("c/SUB/held" + held + "two")},
      {"DRL002", 7176, long_path},
  };
  // Each name goes to the error log alone, never in a box of its own ...
  ASSERT_EQ(reports.size(), 3u);
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.value);
    auto it = std::find_if(reports.begin(), reports.end(), [&](const Reported& r) {
      return r.code == e.code && r.values == std::vector<std::string>{e.value};
    });
    ASSERT_NE(it, reports.end());
    EXPECT_EQ(it->message, e.message);
    EXPECT_EQ(it->options, log_box::kLogOnly);
  }
  // ... and one box per code tells the first with the count of the others.
  std::vector<std::string> boxes;
  for (const auto& event : link.events)
    if (event.type == RecordingAppLink::Event::Type::kMessageBox) boxes.push_back(event.text);
  ASSERT_EQ(boxes.size(), 2u);
  // The name as the screen draws it: the held backslash as its stand-in.
  EXPECT_EQ(boxes[0], "DRL001 held: " + HostPath("c/held\u244Aone") + "\n and 1 more");
  EXPECT_EQ(boxes[1].rfind("DRL002", 0), 0u) << boxes[1];
  // What a host rule refused is kept for the end of the backup.
  EXPECT_EQ(set->unlisted.refused,
            (std::vector<std::string>{HostPath("c/held" + held + "one"),
                                      HostPath("c/SUB/held" + held + "two"), long_path}));
  EXPECT_NE(File(*set, "C:\\back" + held + "slash.txt"), nullptr);
  FileEntry* huge = File(*set, "C:\\HUGE.BIN");
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->Newest()->file_info.size, INT32_MAX);
  EXPECT_EQ(CatalogSize(*huge->Newest()), int64_t{1} << 31);
  FileEntry* below = File(*set, "C:\\BELOW.BIN");
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->Newest()->file_info.size, INT32_MAX);
  EXPECT_NE(File(*set, "C:\\OK.TXT"), nullptr);
  // The directories on the way are kept; only the entry too long for a path is left out.
  EXPECT_NE(Find(*set, "C:\\" + d1 + "\\" + d2), nullptr);
}

// Links are catalogued as links (never followed: a link to a directory is no directory);
// pipes and sockets are not, and a reading counts and names them, on a first reading and a
// later one alike, and the notice reports the numbers of each kind.
TEST_F(LoggingTest, EntriesThatAreNoFilesAreCountedAndNamed) {
  Write("c/A.TXT", "a");
  Write("c/SUB/B.TXT", "b");
  ASSERT_EQ(symlink("A.TXT", HostPath("c/LINK").c_str()), 0);
  ASSERT_EQ(symlink("../A.TXT", HostPath("c/SUB/UP").c_str()), 0);
  ASSERT_EQ(symlink("SUB", HostPath("c/DIRLINK").c_str()), 0);
  ASSERT_EQ(mkfifo(HostPath("c/SUB/PIPE").c_str(), 0600), 0);
  Write("d/D.TXT", "d");
  ASSERT_EQ(mkfifo(HostPath("d/FIFO").c_str(), 0600), 0);
  using Kind = UnlistedEntries::Kind;
  using Paths = std::vector<std::pair<std::string, Kind>>;
  const Paths expected{{"C:\\SUB\\PIPE", Kind::kPipe}, {"D:\\FIFO", Kind::kPipe}};

  auto set = NewSet("CD");
  for (int reading = 1; reading <= 2; ++reading) {
    SCOPED_TRACE(reading);
    LogAllDrives(*set);
    EXPECT_EQ(set->unlisted.paths, expected);
    EXPECT_EQ(set->unlisted.Count(Kind::kLink), 0);
    EXPECT_EQ(set->unlisted.Count(Kind::kPipe), 2);
    EXPECT_EQ(set->unlisted.Total(), 2);
    for (const auto& [path, target] :
         {std::pair{"C:\\LINK", "A.TXT"}, {"C:\\DIRLINK", "SUB"}, {"C:\\SUB\\UP", "../A.TXT"}}) {
      FileEntry* link = File(*set, path);
      ASSERT_NE(link, nullptr) << path;
      EXPECT_TRUE(link->Newest()->host.IsLink()) << path;
      EXPECT_EQ(link->Newest()->host.link_target(), target);
      // Its one block holds the target's text.
      EXPECT_EQ(link->Newest()->file_info.size, static_cast<int32_t>(std::strlen(target)));
    }
    EXPECT_NE(File(*set, "C:\\SUB\\B.TXT"), nullptr);
    // The files found later are marked backed up, so the second reading is a relogging.
    for (const char* path : {"C:\\A.TXT", "C:\\SUB\\B.TXT", "D:\\D.TXT", "C:\\LINK"})
      MarkBackedUp(*File(*set, path)->Newest());
  }
  EXPECT_TRUE(reports.empty());  // counting reports nothing by itself

  ReportUnlistedEntries(*set);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, "DRL005");
  EXPECT_EQ(reports[0].message, 7220);
  EXPECT_EQ(reports[0].values, (std::vector<std::string>{"0", "0", "2", "0"}));
  EXPECT_EQ(reports[0].options, log_box::kInformation);

  // Nothing passed over: no notice.
  auto plain = NewSet("D");
  std::filesystem::remove(HostPath("d/FIFO"));
  LogAllDrives(*plain);
  EXPECT_EQ(plain->unlisted.Total(), 0);
  ReportUnlistedEntries(*plain);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(LoggingTest, ARecordedPathThatDiffersIsReportedAndKept) {
  Write("c/SUB/A.TXT", "a");
  auto set = NewSet("C");
  LogAllDrives(*set);
  MarkAllBackedUp(Drive(*set, 'C')->root());
  auto* sub = static_cast<SubdirLink*>(Find(*set, "C:\\SUB"));
  sub->SetPath("C:\\ELSEWHERE");
  reports.clear();
  // The directory is now found under its real path as a new one; relog the old one alone.
  RelogDirectory("C:\\SUB", sub->directory());
  // The recorded path is read, and reported in its turn since no such directory exists.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].code, "DRL004");
  EXPECT_EQ(reports[1].message, 7178);
  EXPECT_EQ(reports[1].values, (std::vector<std::string>{"3", "C:\\ELSEWHERE"}));
  EXPECT_EQ(reports[0].code, "DRL000");
  EXPECT_EQ(reports[0].message, 7128);
  EXPECT_EQ(reports[0].values, (std::vector<std::string>{"C:\\ELSEWHERE", "C:\\SUB"}));
  EXPECT_EQ(sub->directory().path(), "C:\\ELSEWHERE");
}

TEST_F(LoggingTest, PruneDropsWhatHasNoBackupAndSelectsTheRestForRestore) {
  Write("c/B.TXT", "b");
  Write("c/X.TXT", "x");
  Write("c/P.TXT", "p");
  Write("c/EMPTY/P.TXT", "p");
  auto set = NewSet("C");
  LogAllDrives(*set);
  MarkBackedUp(*File(*set, "C:\\B.TXT")->Newest());
  MarkBackedUp(*File(*set, "C:\\X.TXT")->Newest());
  File(*set, "C:\\X.TXT")->Newest()->status.exclusion = 'x';
  PruneDirectory(Drive(*set, 'C')->root());
  EXPECT_EQ(Drive(*set, 'C')->root().Count(), 2);
  EXPECT_TRUE(File(*set, "C:\\B.TXT")->IsRestoreMarked());
  EXPECT_FALSE(File(*set, "C:\\X.TXT")->Newest()->IsRestoreMarked());
}

TEST_F(LoggingTest, BlocksOfAFoundName) {
  struct Case {
    uint8_t attr;
    int32_t size;
    bool selected;
    uint8_t mark;
    char state;
  };
  const Case cases[] = {
      {0x20, 10, true, 1, '+'}, {0x20, 0, true, 1, '-'},  {0x22, 10, false, 0, '-'},
      {0x10, 0, true, 1, '+'},  {0x10, 0, false, 0, '-'},
  };
  for (const Case& k : cases) {
    EntryBlocks b = MakeBlocks(0x1234, k.attr, k.size, k.selected);
    EXPECT_EQ(b.file_info, (FileInfo{0x1234, k.attr, k.size}));
    EXPECT_EQ(b.backup_info, BackupInfo{});
    EXPECT_EQ(b.status, (StatusBlock{k.mark, k.state, '-', '-', '-'}));
  }
  EXPECT_FALSE(SelectedByAttributes(0x10));  // the excluded mask always holds directories
  EXPECT_FALSE(SelectedByAttributes(0x22));
  EXPECT_TRUE(SelectedByAttributes(0x21));
  EXPECT_TRUE(SelectedByAttributes(0x60));
}

}  // namespace
}  // namespace qv::catalog::testing

namespace qv::catalog::testing {
namespace {

// Every backed-up file of the drive changed since its backup: its stored version must stay
// in the catalog, not be dropped by a re-read from scratch.
TEST_F(LoggingTest, StoredVersionsSurviveWhenEveryBackedUpFileChanged) {
  Write("c/A.TXT", "one");
  Write("c/B.TXT", "never backed up");
  auto set = NewSet("C");
  LogAllDrives(*set);
  MarkBackedUp(*File(*set, "C:\\A.TXT")->Newest());
  Write("c/A.TXT", "two!");
  LogAllDrives(*set);  // A.TXT gets a pending version 1 over its stored version 0
  ASSERT_EQ(File(*set, "C:\\A.TXT")->versions().Count(), 2);
  Write("c/A.TXT", "three");
  LogAllDrives(*set);
  FileEntry* a = File(*set, "C:\\A.TXT");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Oldest()->status.backup_state, 'b');
  EXPECT_TRUE(a->IsPending());
  EXPECT_EQ(a->Newest()->file_info.size, 5);
}

}  // namespace
}  // namespace qv::catalog::testing

namespace qv::catalog::testing {
namespace {

int g_probe_calls_left = 0;
bool ProbeRunsOut() { return g_probe_calls_left-- <= 0; }

// Low memory ends the directory being read and starts no further drive; what was read
// stays, and the selection and totals still run.
TEST_F(LoggingTest, LowMemoryStopsLoggingAndKeepsWhatWasRead) {
  for (int k = 0; k < 10; ++k) Write("c/F" + std::to_string(k) + ".TXT", "data");
  Write("d/D.TXT", "d");
  auto set = NewSet("CD");
  g_probe_calls_left = 3;  // the first drive's first entries, then memory is low
  stream::SetLowMemoryProbe(&ProbeRunsOut);
  bool complete = LogAllDrives(*set);
  stream::SetLowMemoryProbe(nullptr);
  EXPECT_FALSE(complete);
  ASSERT_NE(Drive(*set, 'C'), nullptr);
  EXPECT_GT(Drive(*set, 'C')->root().Count(), 0);
  EXPECT_LT(Drive(*set, 'C')->root().Count(), 10);
  EXPECT_EQ(Drive(*set, 'D'), nullptr);
  EXPECT_EQ(link.banner.back(), "#7098");
  EXPECT_EQ(set->statistics.Long(SetStatistics::kFiles), Drive(*set, 'C')->root().Count());
}

}  // namespace
}  // namespace qv::catalog::testing
