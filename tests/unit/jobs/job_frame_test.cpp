/*
 * Runs the backup and restore jobs through their whole frame on a small host tree and checks what
 * each run leaves behind. It covers the status-window hooks, the done tone, the closing box and
 * the set-changed broadcast, and the working directory, which is restored afterwards. It also
 * covers how the set's generation moves: a completed run keeps advancing it, a cancelled one stops
 * the next run from advancing again, and a restore never touches it. Each test builds its files
 * with Write, makes a set with NewSet, runs a job, then reads the set, the records and the
 * recorded application events.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "backup_fixture.h"

namespace qv::jobs::backup_testing {
namespace {

// Returns the generation of the first record whose path matches, or 0xFFFF when none does, so a
// missing record fails the comparison instead of matching.
uint16_t GenerationOf(const std::vector<volume::BlockRecord>& records, const std::string& path) {
  for (const auto& r : records)
    if (r.Path == path) return r.Header.Generation;
  return 0xFFFF;
}

// With generation 4 and advance_generation set, the run writes its records as generation 5 and
// leaves the set at 5; a second run after a change writes 6, so the two records read 5 then 6.
TEST_F(BackupTest, ACompletedBackupAdvancesTheNextGenerationAndReports) {
  MakeHost();
  Write("c/SUB/A.TXT", "alpha");
  NewSet();
  // Moving into C:\SUB first lets the end of the test prove that the job puts the working
  // directory back.
  ASSERT_TRUE(Ok(CurrentHost().ChangeDir("C:\\SUB")));
  int opened = 0, closed = 0, saved = 0;
  StatusWindowHooks hooks{[&] { ++opened; }, [&] { ++closed; }, [&] { ++saved; }};
  set().generation = 4;
  set().advance_generation = true;

  ASSERT_EQ(BackupJob(set(), hooks), JobResult::kCompleted);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(saved, 1);  // the job's checkpoint at the end of the run, through its hook
  EXPECT_EQ(set().generation, 5);
  EXPECT_TRUE(set().advance_generation);
  EXPECT_TRUE(CopyDefinitionOnClose());
  EXPECT_EQ(qv::CurrentSet(), &set());
  // After the run no volume stays current and the volume number is back to 0.
  EXPECT_EQ(set().volumes().VolumeNumber(), 0);
  EXPECT_EQ(set().volumes().current, nullptr);
  EXPECT_EQ(GenerationOf(Records(), "\\SUB\\A.TXT"), 5);
  // The done tone, then the box with 7082.
  ASSERT_FALSE(tones.empty());
  EXPECT_EQ(tones.back(), Tone::kDone);
  ASSERT_FALSE(app.events.empty());
  const auto& box = app.events.back();
  EXPECT_EQ(box.type, RecordingAppLink::Event::Type::kMessageBox);
  EXPECT_EQ(box.text, "The backup is complete.");
  // Exactly one set-changed broadcast goes to the desktop, carrying the set's statistics object.
  const auto changed = app.Broadcasts(cm::kSetChanged);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].target, BroadcastTarget::kDesktop);
  EXPECT_EQ(changed[0].info.object, &set().statistics);
  std::string cwd;
  ASSERT_TRUE(Ok(CurrentHost().GetCurrentDir(0, &cwd)));
  EXPECT_EQ(cwd, "C:\\SUB");

  // A changed file goes into the next generation.
  Write("c/SUB/A.TXT", "alpha, changed");
  Relog();
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  EXPECT_EQ(set().generation, 6);
  const auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Header.Generation, 5);
  EXPECT_EQ(records[1].Header.Generation, 6);
}

// The cancelled run has already moved the generation from 7 to 8 but clears advance_generation.
// The next run, even after a save and load, therefore writes with 8 again, not 9.
TEST_F(BackupTest, ACancelledRunLeavesTheGenerationToTheNextRun) {
  MakeHost();
  Write("c/A.BIN", Noise(40000, 1));
  Write("c/B.BIN", Noise(10, 2));
  NewSet();
  set().generation = 7;
  set().advance_generation = true;
  app.cancel_at_event = 1;
  ASSERT_EQ(BackupJob(set()), JobResult::kCancelled);
  EXPECT_EQ(set().generation, 8);
  EXPECT_FALSE(set().advance_generation);
  EXPECT_FALSE(CopyDefinitionOnClose());
  EXPECT_TRUE(tones.empty());
  EXPECT_EQ(app.CountBroadcasts(cm::kSetChanged), 0u);

  // Across a save and a load, as the desktop would do in between.
  Reload();
  Relog();
  app.cancel_at_event = 0;
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  EXPECT_EQ(set().generation, 8);
  // Every record, the cancelled run's and the finishing run's alike, carries generation 8.
  for (const auto& r : Records()) EXPECT_EQ(r.Header.Generation, 8) << r.Path;
  EXPECT_TRUE(Newest("C:\\A.BIN")->IsBackedUp());
  EXPECT_TRUE(Newest("C:\\B.BIN")->IsBackedUp());
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_TRUE(Read("d/A.BIN") == Noise(40000, 1)) << "d/A.BIN";
}

// An empty set still ends as a completed run: no estimate is measured, no disk is asked for, and
// the done tone plays.
TEST_F(BackupTest, WithNothingPendingTheRunCompletesAtOnce) {
  MakeHost();
  NewSet();
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  EXPECT_EQ(set().statistics.Long(SetStatistics::kEstimatedSeconds), 0);  // nothing measured
  EXPECT_EQ(app.prompts, 0);
  EXPECT_TRUE(set().advance_generation);
  ASSERT_FALSE(tones.empty());
  EXPECT_EQ(tones.back(), Tone::kDone);

  // And a restore with nothing marked.
  app.Clear();
  ASSERT_EQ(RestoreJob(set()), JobResult::kCompleted);
  ASSERT_FALSE(app.events.empty());
  EXPECT_EQ(app.events.back().text, "The restore is complete.");
}

// Cancelling the first disk prompt leaves the file's version incomplete with no chunks. A newer
// pending version is queued, and the next run backs it up whole.
TEST_F(BackupTest, ACancelledDiskPromptLeavesTheFileForTheNextRun) {
  MakeHost();
  Write("c/ONE.TXT", "a single block");
  NewSet();
  app.cancel_prompt = 1;  // the prompt for the first disk, inside the file's last block
  ASSERT_EQ(BackupJob(set()), JobResult::kCancelled);
  FileEntry* f = File("C:\\ONE.TXT");
  // Not "backed up" without its block: it waits for the next run.
  EXPECT_EQ(f->Oldest()->status.backup_state, 'i');
  EXPECT_EQ(f->Oldest()->chunks().Count(), 0);
  EXPECT_TRUE(f->Newest()->IsPending());
  EXPECT_EQ(set().statistics.Long(SetStatistics::kBackedUpFiles), 0);

  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  EXPECT_TRUE(f->Newest()->IsBackedUp());
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_EQ(Read("d/ONE.TXT"), "a single block");
}

// With zero pending bytes, the first overall-progress broadcast already reads 100.
TEST_F(BackupTest, OnlyEmptyFilesPendingCompleteTheRunAtOneHundredPercent) {
  MakeHost();
  Write("c/A.TXT", "");
  Write("c/B.TXT", "");
  NewSet();
  ASSERT_EQ(set().statistics.Long(SetStatistics::kPendingBytes), 0);
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  const auto overall = app.Broadcasts(cm::kOverallProgress);
  ASSERT_EQ(overall.size(), 2u);
  EXPECT_EQ(overall[0].info.number, 100);
  EXPECT_EQ(overall[0].target, BroadcastTarget::kDesktop);
  EXPECT_EQ(set().statistics.Long(SetStatistics::kBackedUpFiles), 2);
}

TEST_F(BackupTest, TheRestoreJobWritesTheMarkedVersionsAndLeavesTheGeneration) {
  MakeHost();
  Write("c/DOCS/A.TXT", "alpha");
  Write("c/DOCS/B.TXT", "beta");
  NewSet();
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  const uint16_t generation = set().generation;
  // These are cleared so the checks below see only what the restore itself did.
  CopyDefinitionOnClose() = false;
  tones.clear();
  app.Clear();
  app.estimates.clear();
  ASSERT_TRUE(Ok(CurrentHost().ChangeDir("C:\\DOCS")));

  File("C:\\DOCS\\A.TXT")->SetRestoreMark('r');
  set().ComputeStatistics();
  set().restore_to = "D:\\OUT";
  TimeFactor() = 0.5;
  int opened = 0, closed = 0;
  // The hooks are given without a save hook, so only the open and close counts are checked.
  ASSERT_EQ(RestoreJob(set(), {[&] { ++opened; }, [&] { ++closed; }, {}}), JobResult::kCompleted);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(Read("d/OUT/DOCS/A.TXT"), "alpha");
  EXPECT_FALSE(Exists("d/OUT/DOCS/B.TXT"));
  // A restore leaves the generation and advance_generation as the backup left them.
  EXPECT_EQ(set().generation, generation);
  EXPECT_TRUE(set().advance_generation);
  EXPECT_TRUE(CopyDefinitionOnClose());
  ASSERT_FALSE(app.estimates.empty());
  EXPECT_EQ(app.estimates.front(), 0);  // no time is told before it is measured
  ASSERT_FALSE(tones.empty());
  EXPECT_EQ(tones.back(), Tone::kDone);
  EXPECT_EQ(app.events.back().text, "The restore is complete.");
  EXPECT_EQ(app.CountBroadcasts(cm::kSetChanged), 1u);
  std::string cwd;
  ASSERT_TRUE(Ok(CurrentHost().GetCurrentDir(0, &cwd)));
  EXPECT_EQ(cwd, "C:\\DOCS");
}

// The tape destination keeps nothing, so the run is cancelled with one FVDB010 report naming
// C:\A.TXT. Both files stay pending and none is counted as backed up.
TEST_F(BackupTest, ADestinationThatStoresNothingEndsTheRunWithAReport) {
  MakeHost();
  Write("c/A.TXT", "alpha");
  Write("c/B.TXT", "beta");
  NewSet();
  set().dest_kind = 'T';  // a tape volume keeps nothing
  ASSERT_EQ(BackupJob(set()), JobResult::kCancelled);
  const auto r = Codes("FVDB010");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].message, 7067);
  EXPECT_EQ(r[0].values[0].number(), 101);
  EXPECT_EQ(r[0].values[1].text(), "C:\\A.TXT");
  EXPECT_TRUE(Newest("C:\\A.TXT")->IsPending());
  EXPECT_TRUE(Newest("C:\\B.TXT")->IsPending());
  EXPECT_EQ(set().statistics.Long(SetStatistics::kBackedUpFiles), 0);
  EXPECT_FALSE(CopyDefinitionOnClose());
}

}  // namespace
}  // namespace qv::jobs::backup_testing
