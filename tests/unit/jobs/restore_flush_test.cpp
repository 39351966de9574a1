// A restore with write verification flushes its files after their closes, together; a
// flush that fails is reported as a failed close of that file, before the job's closing
// box, which counts that file as not restored.
#include <gtest/gtest.h>

#include "backup_fixture.h"

namespace qv::jobs::backup_testing {
namespace {

TEST_F(BackupTest, AFailedDeferredFlushIsReportedBeforeTheRestoreEnds) {
  struct Case {
    const char* host_path;
    std::string data;
    bool flush_fails;
  };
  const Case cases[] = {
      {"c/A.TXT", Noise(70000, 1), false},  // three blocks
      {"c/B.TXT", Noise(100, 2), true},
      {"c/SUB/C.TXT", Text(5), false},
  };
  MakeHost();
  for (const Case& c : cases) Write(c.host_path, c.data);
  NewSet();
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  reports.clear();
  app.Clear();

  SetVerify(true);
  for (const Case& c : cases)
    // The file is written under its temporary name: ".qv~", a serial, "~" and its name.
    if (c.flush_fails) faults_->AddFault({HostOp::kFlush, "~B.TXT", 1, 1, IoResult::kDiskWrite});
  // Notes how far the application had got when the report came.
  struct Noting : RecordingReports {
    explicit Noting(const JobLink& link) : link(link) {}
    uint16_t Log(const ReportEntry& entry) override {
      events_at_report = link.events.size();
      return RecordingReports::Log(entry);
    }
    const JobLink& link;
    size_t events_at_report = 0;
  } noting(app);
  SetReportSink(&noting);
  const JobResult result = RestoreAllToD();
  const std::vector<Reported>& reports = noting.entries;
  const size_t events_at_report = noting.events_at_report;
  SetVerify(false);

  // The report is the one a failed close of that file gives, and it comes first.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, "DVRM005");
  EXPECT_EQ(reports[0].message, 7068);
  ASSERT_EQ(reports[0].values.size(), 2u);
  EXPECT_EQ(reports[0].values[0].number(), ToInt(IoResult::kDiskWrite));
  EXPECT_EQ(reports[0].values[1].text(), "D:\\B.TXT");
  ASSERT_FALSE(app.events.empty());
  EXPECT_EQ(app.events.back().text, "Files not restored whole: 1.\nD:\\B.TXT");
  EXPECT_LT(events_at_report, app.events.size());
  EXPECT_EQ(result, JobResult::kCompleted);
  // Every file flushed took its name; the one whose flush failed never did.
  for (const Case& c : cases) {
    std::string rel = std::string("d/") + (c.host_path + 2);
    if (c.flush_fails)
      EXPECT_FALSE(Exists(rel)) << rel;
    else
      EXPECT_EQ(Read(rel), c.data) << rel;
  }
}

}  // namespace
}  // namespace qv::jobs::backup_testing
