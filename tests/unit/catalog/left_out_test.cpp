// What a backup's selection leaves out of the tree, counted and named by reason.
#include "catalog/left_out.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/program_state.h"
#include "logging_fixture.h"

namespace qv::catalog::testing {
namespace {

using Reason = LeftOut::Reason;
using Paths = std::vector<std::pair<std::string, Reason>>;

class LeftOutTest : public LoggingTest {
 protected:
  void SetUp() override {
    LoggingTest::SetUp();
    Write("c/A.TXT", "kept");
    Write("c/.profile", "hidden");
    Write("c/.cache/.x", "hidden too");
    Write("c/.config/settings", "in a hidden directory, not hidden itself");
    Write("c/EMPTY", "");
    Write("c/OLD.TMP", "excluded by the set's specification");
    Write("c/SUB/LOCAL.DOC", "excluded by the directory's own");
    Write("c/HAND.TXT", "untagged by hand: the user's own choice");
    Write("c/held\xEF\x81\x9Cname", "refused by a host rule");
    ASSERT_EQ(mkfifo(HostPath("c/SUB/PIPE").c_str(), 0600), 0);
    set = NewSet("C");
    set->global_spec = "*.* -*.TMP";
  }
  // Reads the drives with the directory's own specification in place (it takes the set's
  // place below it) and the hand mark.
  void Read() {
    LogAllDrives(*set);
    auto* sub = static_cast<SubdirLink*>(Find(*set, "C:\\SUB"));
    ASSERT_NE(sub, nullptr);
    sub->directory().local_spec = "*.* -*.DOC";
    set->ApplySelection();
    File(*set, "C:\\HAND.TXT")->ClearMark();
    set->SetBackupStateAll('+');
  }
  std::unique_ptr<BackupSet> set;
};

TEST_F(LeftOutTest, EachEntryCountsOnceByItsReason) {
  Read();
  const LeftOut left = CountLeftOut(*set);
  const Paths expected{{"C:\\.cache\\.x", LeftOut::kHidden},
                       {"C:\\.profile", LeftOut::kHidden},
                       {"C:\\EMPTY", LeftOut::kEmpty},
                       {"C:\\OLD.TMP", LeftOut::kExcludedByMask},
                       {"C:\\SUB\\LOCAL.DOC", LeftOut::kExcludedByMask},
                       {"C:\\SUB\\PIPE", LeftOut::kNotFile},
                       {HostPath("c/held\xEF\x81\x9Cname"), LeftOut::kHostRule}};
  EXPECT_EQ(left.paths, expected);
  EXPECT_EQ(left.counts, (std::array<int32_t, LeftOut::kReasons>{2, 1, 2, 1, 1}));
  EXPECT_EQ(left.Total(), 7);

  StringList strings;
  strings.Set(kMsgLeftOutHeading, "Left out:");
  for (int r = 0; r < 5; ++r)
    strings.Set(static_cast<uint16_t>(kMsgLeftOutReason + r), "R" + std::to_string(r) + " %d");
  SetProgramStrings(&strings);
  EXPECT_EQ(LeftOutLines(left), "Left out:\nR0 2\nR1 1\nR2 2\nR3 1\nR4 1");
  EXPECT_EQ(LeftOutLines(LeftOut{}), "");
  SetProgramStrings(nullptr);
}

// With hidden and empty files on (as a new preferences file has them here), and a backup
// done, only what a specification, the host or the file's kind leaves out is left.
TEST_F(LeftOutTest, HiddenAndEmptyFilesOnLeaveOnlyTheOtherReasons) {
  Prefs().block.include_hidden_system = 1;
  Prefs().block.mark_empty_files = 1;
  Read();
  LeftOut left = CountLeftOut(*set);
  EXPECT_EQ(left.counts, (std::array<int32_t, LeftOut::kReasons>{0, 0, 2, 1, 1}));
  // A file whose newest version is backed up is not left out, whatever its marks.
  Prefs().block.include_hidden_system = 0;
  set->ApplySelection();
  MarkBackedUp(*File(*set, "C:\\.profile")->Newest());
  left = CountLeftOut(*set);
  EXPECT_EQ(left.Count(LeftOut::kHidden), 1);
  EXPECT_EQ(left.paths.front(),
            (std::pair<std::string, Reason>{"C:\\.cache\\.x", LeftOut::kHidden}));
}

}  // namespace
}  // namespace qv::catalog::testing
