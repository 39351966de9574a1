// The jobs over names a DOS path could not hold and media that look right but are not: a
// tree of names holding ":" through backup, restore, rebuild and restore again; a restore
// that meets a record of another run ends with the count of files not restored whole.
#include <fstream>

#include "backup_fixture.h"
#include "jobs/media_jobs.h"

namespace qv::jobs::backup_testing {
namespace {

// A ":" separates a drive only after the letter at the start of a path: every other one is
// part of a name, and such names are restored whole, in place, below a restore directory,
// and after a rebuild from the media alone.
TEST_F(BackupTest, NamesHoldingAColonGoThroughEveryJob) {
  MakeHost();
  const std::vector<std::pair<std::string, std::string>> files = {
      {"man3/Dpkg::Deps::AND.3perl.gz", Noise(40000, 1)},
      {"dir:colon/inner.txt", "inside a directory named with a colon"},
      {"dir:colon/deeper/x:y", Text(70000)},
      {"a:b", "a name whose second character is a colon"},
      {"backup-10:30.tar", Noise(100, 2)},
      {"c:", "a name that looks like a drive"},
  };
  for (const auto& [path, bytes] : files) Write("c/" + path, bytes);
  NewSet("C", "*.*");
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  EXPECT_TRUE(reports.empty());
  ASSERT_TRUE(File("C:\\a:b"));
  EXPECT_EQ(File("C:\\a:b")->name(), "a:b");
  ASSERT_TRUE(File("C:\\dir:colon\\deeper\\x:y"));

  auto expect_restored = [&](const std::string& below) {
    for (const auto& [path, bytes] : files) EXPECT_EQ(Read(below + path), bytes) << below << path;
  };
  // Below a restore directory.
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(restore_run_->restore_tally.restored, static_cast<int32_t>(files.size()));
  expect_restored("d/");

  // In place, the files gone first.
  for (const auto& [path, bytes] : files) std::filesystem::remove(dir_ + "/c/" + path);
  set().SetRestoreMarkAll('r');
  set().restore_to.clear();
  ASSERT_EQ(RestoreJob(set()), JobResult::kCompleted);
  EXPECT_TRUE(reports.empty());
  expect_restored("c/");

  // From the media alone.
  SetCurrentSet(nullptr);
  set_ = std::make_unique<BackupSet>("", "*.*", "");
  set_->base_name = "WORK";
  RebuildRequest request;
  request.name = "WORK";
  request.drive = 'A';
  ASSERT_EQ(RebuildJob(*set_, request), JobResult::kCompleted);
  EXPECT_TRUE(reports.empty());
  ASSERT_TRUE(File("C:\\a:b"));
  std::filesystem::remove_all(dir_ + "/d");
  std::filesystem::create_directories(dir_ + "/d");
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_TRUE(reports.empty());
  expect_restored("d/");
}

// A record of another run of the same file (its checksum holds) at a catalogued page: the
// restore writes nothing of it, and its closing box counts the file that was not restored
// whole instead of calling the restore complete.
TEST_F(BackupTest, ARestoreThatCouldNotRestoreEveryFileSaysSo) {
  MakeHost();
  Write("c/A.TXT", "alpha");
  Write("c/B.TXT", "beta");
  NewSet();
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  // B.TXT's one record, as another run would have written it: another size and time.
  const volume::ChunkLocator* locator =
      static_cast<volume::ChunkLocator*>(Newest("C:\\B.TXT")->chunks().First());
  ASSERT_TRUE(locator);
  std::vector<volume::BlockRecord> records = Records();
  auto it = std::find_if(records.begin(), records.end(),
                         [](const volume::BlockRecord& r) { return r.Path == "\\B.TXT"; });
  ASSERT_NE(it, records.end());
  volume::BlockRecord other = *it;
  other.Data = {'b', 'e', 't', 'a', '!'};
  other.Header.FileSize = 5;
  other.Header.FileTime += 2;
  ASSERT_TRUE(volume::FinishBlockHeader(other));
  ASSERT_EQ(other.Header.PageCount, locator->page_count);
  volume::SetBlockChecksum(other);
  std::vector<uint8_t> pages(static_cast<size_t>(other.Header.PageCount) * volume::kPageSize);
  ASSERT_TRUE(volume::EncodeBlockRecord(other, pages));
  {
    std::fstream f(dir_ + "/box/DISK-001/WORK.001",
                   std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(locator->start_page) * volume::kPageSize);
    f.write(reinterpret_cast<const char*>(pages.data()),
            static_cast<std::streamsize>(pages.size()));
  }
  app.Clear();
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_EQ(Read("d/A.TXT"), "alpha");
  EXPECT_FALSE(Exists("d/B.TXT"));
  ASSERT_EQ(Codes("DVRM035").size(), 1u);
  EXPECT_EQ(Codes("DVRM035")[0].Text(1), "D:\\B.TXT");
  reports.clear();  // reported as it should be
  ASSERT_FALSE(app.events.empty());
  EXPECT_EQ(app.events.back().text, "Files not restored whole: 1.\nD:\\B.TXT");

  // Where the application lists them (the desktop's log window), the box says so.
  app.Clear();
  app.lists_shown = true;
  Prefs().block.overwrite_on_restore = 1;
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  reports.clear();
  ASSERT_EQ(app.end_lists.size(), 2u);
  EXPECT_EQ(app.end_lists.back().heading, "Not restored whole:");
  EXPECT_EQ(app.end_lists.back().names, std::vector<std::string>{"D:\\B.TXT"});
  EXPECT_EQ(app.events.back().text, "Files not restored whole: 1. The log window lists them.");
}

}  // namespace
}  // namespace qv::jobs::backup_testing
