// Preparing an opened definition: the order of what the application receives, the pending
// marks afterwards and TimeFactor.
#include <algorithm>

#include "catalog/open_definition.h"
#include "logging_fixture.h"

namespace qv::catalog::testing {
namespace {

TEST_F(LoggingTest, OpeningSendsItsStepsInOrder) {
  Write("c/A.TXT", "a");
  Write("c/SUB/B.TXT", "b");
  Write("d/C.TXT", "c");
  auto set = NewSet("DC");
  double factor = -1;
  size_t events_at_rebuild = 0;
  ASSERT_TRUE(PrepareOpenedDefinition(*set, &factor, [&] {
    events_at_rebuild = link.events.size();
    link.banner.push_back("<rebuild>");
  }));
  const std::vector<std::string> expected = {
      "Now logging D:",
      "",  // drive D first: SourceDrives order
      "Now logging C:",
      "Now logging C:\\SUB",
      "",
      "#7098",  // logging done
      "   ",    // banner cleared after the totals
      "<rebuild>",
  };
  EXPECT_EQ(link.banner, expected);
  // Every text of the logging itself is followed by a gadget refresh.
  // (The texts themselves are read from the banner record: their addresses are valid only
  // during the broadcast.)
  int followed = 0;
  size_t text = 0;
  for (size_t i = 0; i < link.events.size(); ++i) {
    if (link.events[i].command != cm::kShowMessage) continue;
    const std::string& shown = link.banner[text++];
    bool refresh = i + 1 < link.events.size() && link.events[i + 1].command == cm::kRefreshGadgets;
    if (shown == "#7098" || shown == "   ") continue;
    EXPECT_TRUE(refresh) << shown;
    followed += refresh;
  }
  EXPECT_EQ(followed, 5);
  // The pending marks were set before the last banner text: after it nothing but the
  // rebuild happened.
  ASSERT_GE(events_at_rebuild, 1u);
  const auto& last = link.events[events_at_rebuild - 1];
  EXPECT_EQ(last.command, cm::kShowMessage);
  EXPECT_GT(factor, 0.0);
  EXPECT_LE(factor, kMaxTimeFactor);
  EXPECT_EQ(set->statistics.Long(SetStatistics::kFiles), 3);
  EXPECT_EQ(set->statistics.Long(SetStatistics::kPendingFiles), 3);
  EXPECT_EQ(set->statistics.Long(SetStatistics::kDrives), 2);
}

TEST_F(LoggingTest, AfterOpeningEverySelectedFileNotBackedUpIsPending) {
  Write("c/NEW.TXT", "new");
  Write("c/CHANGED.TXT", "one");
  Write("c/WAITING.TXT", "still waiting");
  Write("c/DONE.TXT", "done");
  Write("c/SKIP.BAK", "not selected");
  auto set = NewSet("C");
  set->global_spec = "*.* -*.BAK";
  double factor = 0;
  PrepareOpenedDefinition(*set, &factor);
  MarkAllBackedUp(Drive(*set, 'C')->root());
  // WAITING.TXT: backed up once, then re-queued and its new version left unmarked for
  // backup ("-"), as a definition saved between two runs can hold it.
  FileEntry* waiting = File(*set, "C:\\WAITING.TXT");
  waiting->Requeue();
  waiting->Newest()->status.backup_state = '-';
  ASSERT_FALSE(waiting->IsPending());
  File(*set, "C:\\NEW.TXT")->Rename("OLD.TXT");  // NEW.TXT is then new again on disk
  Write("c/CHANGED.TXT", "two!");

  PrepareOpenedDefinition(*set, &factor);
  struct Case {
    const char* path;
    bool pending;
  };
  const Case cases[] = {
      {"C:\\NEW.TXT", true},   {"C:\\CHANGED.TXT", true}, {"C:\\WAITING.TXT", true},
      {"C:\\DONE.TXT", false}, {"C:\\SKIP.BAK", false},   {"C:\\OLD.TXT", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    FileEntry* f = File(*set, k.path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->IsPending(), k.pending);
  }
  EXPECT_TRUE(File(*set, "C:\\OLD.TXT")->IsRestoreMarked());
  EXPECT_EQ(set->statistics.Long(SetStatistics::kPendingFiles), 3);
}

// Reading the drives again while the definition is open (before a backup): what the user
// set by hand stays wherever the file is as it was; a file changed or added on disk is
// taken as found (pending); a file gone is selected for restore as the reading says.
TEST_F(LoggingTest, ARereadKeepsWhatWasSetByHandOnFilesAsTheyWere) {
  Write("c/UNMARKED.TXT", "unmarked by hand");
  Write("c/UNMARKED_CHANGED.TXT", "unmarked, then changed");
  Write("c/EXCLUDED.TXT", "backed up, excluded by hand");
  Write("c/RESTORE.TXT", "backed up, selected for restore by hand");
  Write("c/GONE.TXT", "backed up, then removed");
  Write("c/OTHER.TXT", "untouched");
  auto set = NewSet("C");
  ASSERT_TRUE(PrepareOpenedDefinition(*set, nullptr));
  for (const char* name : {"C:\\EXCLUDED.TXT", "C:\\RESTORE.TXT", "C:\\GONE.TXT"})
    for (ListNode* v = File(*set, name)->versions().First(); v; v = v->Next())
      MarkBackedUp(*static_cast<FileVersion*>(v));
  ASSERT_TRUE(PrepareOpenedDefinition(*set, nullptr));  // opened as it is saved

  // By hand, with the definition open.
  File(*set, "C:\\UNMARKED.TXT")->SetBackupState('-');
  File(*set, "C:\\UNMARKED_CHANGED.TXT")->SetBackupState('-');
  File(*set, "C:\\EXCLUDED.TXT")->SetExclusion('x');
  File(*set, "C:\\RESTORE.TXT")->SetRestoreMark('r');
  // On the disk meanwhile.
  Write("c/UNMARKED_CHANGED.TXT", "unmarked, then changed on the disk");
  Write("c/ADDED.TXT", "added since the opening");
  std::filesystem::remove(dir_ + "/c/GONE.TXT");

  ASSERT_TRUE(RereadOpenDefinition(*set, nullptr));
  struct Case {
    const char* path;
    bool pending;
    char exclusion;
    char restore_mark;
  };
  const Case cases[] = {
      {"C:\\UNMARKED.TXT", false, '-', '-'}, {"C:\\UNMARKED_CHANGED.TXT", true, '-', '-'},
      {"C:\\EXCLUDED.TXT", false, 'x', '-'}, {"C:\\RESTORE.TXT", false, '-', 'r'},
      {"C:\\GONE.TXT", false, '-', 'r'},     {"C:\\ADDED.TXT", true, '-', '-'},
      {"C:\\OTHER.TXT", true, '-', '-'},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    FileEntry* f = File(*set, k.path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->IsPending(), k.pending);
    EXPECT_EQ(f->Newest()->status.exclusion, k.exclusion);
    EXPECT_EQ(f->Newest()->status.restore_mark, k.restore_mark);
  }
  EXPECT_EQ(set->statistics.Long(SetStatistics::kPendingFiles), 3);

  // The first opening of a definition keeps nothing of the catalog's states: the same
  // reading through PrepareOpenedDefinition puts every file as it finds it.
  ASSERT_TRUE(PrepareOpenedDefinition(*set, nullptr));
  EXPECT_TRUE(File(*set, "C:\\UNMARKED.TXT")->IsPending());
  EXPECT_FALSE(File(*set, "C:\\RESTORE.TXT")->IsRestoreMarked());
}

TEST(LoggingTimeFactor, FromElapsedTimeAndFileCount) {
  struct Case {
    int64_t hundredths;
    int32_t files;
    double expected;
  };
  const Case cases[] = {
      {0, 0, kMaxTimeFactor},                           // no files
      {0, 1000, 1 * 6.0 / 1000 / 1048576.0},            // nothing measured counts as 1
      {100, 1000000, 100 * 6.0 / 1000000 / 1048576.0},  // a fast machine
      {100000, 10, kMaxTimeFactor},                     // capped
      {1, 3, 1 * 6.0 / 3 / 1048576.0},                  // 2^-19 is above the cap
  };
  for (const Case& k : cases) {
    double expected = k.expected > kMaxTimeFactor ? kMaxTimeFactor : k.expected;
    EXPECT_DOUBLE_EQ(ComputeTimeFactor(k.hundredths, k.files), expected)
        << k.hundredths << " " << k.files;
  }
}

}  // namespace
}  // namespace qv::catalog::testing

namespace qv::catalog::testing {
namespace {

// A link that cancels (as the user's Esc does) when the banner names a directory.
class CancellingLink : public BannerLink {
 public:
  std::string cancel_at;
  void Broadcast(uint16_t command, EventInfo info, BroadcastTarget target) override {
    BannerLink::Broadcast(command, info, target);
    if (command == cm::kShowMessage && !banner.empty() && banner.back() == cancel_at)
      AbortFlag() = true;
  }
};

TEST_F(LoggingTest, ACancelStopsTheReadingAtTheNextDirectoryAndSelectsNothingForRestore) {
  Write("c/A/ONE.TXT", "1");
  Write("c/B/TWO.TXT", "2");
  Write("c/C/THREE.TXT", "3");
  Write("d/FOUR.TXT", "4");
  // A first opening; every file then counts as backed up.
  auto set = NewSet("CD");
  ASSERT_TRUE(PrepareOpenedDefinition(*set, nullptr));
  for (int32_t i = 0; i < set->DriveCount(); ++i) MarkAllBackedUp(set->DriveAt(i)->root());
  Write("c/B/NEW.TXT", "new");

  CancellingLink cancel;
  cancel.cancel_at = "Now logging C:\\A";
  SetAppLink(&cancel);
  AbortFlag() = true;  // a cancel from before is no cancel of this opening
  ASSERT_TRUE(PrepareOpenedDefinition(*set, nullptr));
  EXPECT_TRUE(AbortFlag());
  AbortFlag() = false;
  // C:\A was read; the reading stopped before C:\B (its new file is not in the catalog),
  // and drive D was not read at all.
  const std::vector<std::string> shown(cancel.banner.begin(), cancel.banner.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Now logging C:\\A"), shown.end());
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "Now logging D:"), shown.end());
  EXPECT_EQ(File(*set, "C:\\B\\NEW.TXT"), nullptr);
  // The files not reached stay in the catalog, none selected for restore.
  for (const char* path :
       {"C:\\A\\ONE.TXT", "C:\\B\\TWO.TXT", "C:\\C\\THREE.TXT", "D:\\FOUR.TXT"}) {
    FileEntry* f = File(*set, path);
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(f->Newest()->status.restore_mark, '-') << path;
  }
  EXPECT_EQ(set->statistics.Long(SetStatistics::kRestoreFiles), 0);
  SetAppLink(&link);

  // Opened again without a cancel: everything is read.
  ASSERT_TRUE(PrepareOpenedDefinition(*set, nullptr));
  EXPECT_NE(File(*set, "C:\\B\\NEW.TXT"), nullptr);
}

}  // namespace
}  // namespace qv::catalog::testing
