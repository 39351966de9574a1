// The jobs started from the desktop: the status window counting while the backup runs, the
// disk prompts of a changer, Cancel stopping the run with what it wrote kept, the restore
// directory, the rebuild, integrity and reuse dialogs, and the launch bar's walk through a
// new definition ending at a cancelled dialog.
#include <gtest/gtest.h>

#include "app/jobs/job_dialogs.h"
#include "app/jobs/status_dialogs.h"
#include "app/shell/commands.h"
#include "app_shell/shell_fixture.h"
#include "catalog/blocks.h"

namespace qv::app {
namespace {

using namespace qv::ui;
using catalog::SetStatistics;

class JobCommandsTest : public ShellTest {
 protected:
  // C: a few files, B: a changer of 1 MB disks (the definition's destination).
  void StartWithChanger() {
    WriteFile("c/DOCS/a.txt", std::string(5000, 'a'));
    WriteFile("c/DOCS/SUB/b.txt", "world");
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 1500000; ++i) {
      x = x * 1103515245u + 12345u;
      noise += char(x >> 24);
    }
    WriteFile("c/BIG/noise.bin", noise);
    std::filesystem::create_directories(dir_ + "/b");
    MakeHost("B=" + dir_ + "/b/*:1M");
    Start({"c:"});
    ASSERT_NE(Set(), nullptr);
    Set()->dest_drive = 'B';
  }
  int32_t Stat(size_t offset) { return Set()->statistics.Long(offset); }
  // From now on Enter answers each disk prompt and the box at the end of a job as it
  // shows (a key typed earlier would reach the status window between two blocks), `n`
  // times at most.
  void AnswerPrompts(int n) {
    answers_left_ = n;
    screen_->SetPollHook([this](const screen::HeadlessBackend& b) {
      if (Program::application) Program::application->Flush();
      std::string dump = b.Dump();
      const bool asks = dump.find("Please insert") != std::string::npos ||
                        dump.find(" is complete.") != std::string::npos ||
                        dump.find("damaged blocks") != std::string::npos;
      if (!cancel_when_.empty() && dump.find(cancel_when_) != std::string::npos &&
          screen_->Pending() == 0) {
        cancel_when_.clear();
        screen_->PushKey(kbEsc);
      } else if (!stop_answer_.empty() && dump.find("Stop the backup") != std::string::npos &&
                 screen_->Pending() == 0) {
        screen_->PushText(stop_answer_.substr(0, 1));
        stop_answer_.erase(0, 1);
      } else if (dump.find(" was stopped")  != std::string::npos &&
                 screen_->Pending() == 0) {
        screen_->PushKey(kbEnter);
      } else if (asks && answers_left_ > 0 && screen_->Pending() == 0) {
        --answers_left_;
        screen_->PushKey(kbEnter);
      }
      if (seen_.empty() || seen_.back() != dump) seen_.push_back(std::move(dump));
    });
  }
  int answers_left_ = 0;
  // The answers to the question Esc asks ("n" goes on, "y" stops), one each time it shows.
  std::string stop_answer_;
  // Esc once, when this text shows (before any answer).
  std::string cancel_when_;
};

TEST_F(JobCommandsTest, F9BacksUpInItsStatusWindowAndSavesTheDefinition) {
  StartWithChanger();
  Keys({kbF9});
  AnswerPrompts(3);  // disks 1 and 2, then the box that says it is done
  Pump();
  EXPECT_TRUE(Saw("Please insert a blank formatted disk (#1) in drive B:"));
  EXPECT_TRUE(Saw("Please insert a blank formatted disk (#2) in drive B:"));
  EXPECT_TRUE(Saw("Files to back up: 3"));
  EXPECT_TRUE(Saw("Bytes backed up:  1,505,005"));
  // The figures still to do fall as files are done, and the overall bar fills with them.
  EXPECT_TRUE(Saw("Files to back up: 0"));
  EXPECT_TRUE(Saw("The backup is complete."));
  EXPECT_EQ(Stat(SetStatistics::kPendingFiles), 0);
  // The three files; never the definition's lock file beside them.
  EXPECT_EQ(Stat(SetStatistics::kBackedUpFiles), 3);
  EXPECT_TRUE(Exists("b/DISK-001/QVDATA.001"));
  EXPECT_TRUE(Exists("b/DISK-002/QVDATA.002"));
  EXPECT_TRUE(Exists("c/QVDATA.BDF"));
  EXPECT_FALSE(Set()->modified);
  // The window is gone and the definition's window has the keys again.
  EXPECT_EQ(StatusSlot(), nullptr);
  EXPECT_FALSE(OnScreen("Files backed up"));
  EXPECT_EQ(app_->desktop->Current(), Window());
  EXPECT_TRUE(CopyDefinitionOnClose());
}

TEST_F(JobCommandsTest, CancelStopsTheRunAndTheNextBackupCompletesIt) {
  StartWithChanger();
  // OK to the first disk, then Esc in the middle of the large file: the status window's
  // Cancel, served between two blocks.
  // It asks first: Yes stops the run after the current block, and its box says so.
  cancel_when_ = "Block 3 of 46";
  stop_answer_ = "y";
  AnswerPrompts(1);
  Keys({kbF9});
  Pump();
  EXPECT_TRUE(Saw("Block 3 of 46"));
  EXPECT_TRUE(Saw("Stop the backup"));
  EXPECT_TRUE(Saw("The backup was stopped"));
  EXPECT_FALSE(Saw("Block 5 of 46"));
  EXPECT_FALSE(Saw("The backup is complete."));
  EXPECT_EQ(StatusSlot(), nullptr);
  EXPECT_GT(Stat(SetStatistics::kPendingFiles), 0);
  // Nothing written is lost: the catalog that records it was saved.
  EXPECT_TRUE(Exists("c/QVDATA.BDF"));
  ForgetSeen();
  Keys({kbF9});
  AnswerPrompts(4);
  Pump();
  EXPECT_TRUE(Saw("The backup is complete."));
  EXPECT_EQ(Stat(SetStatistics::kPendingFiles), 0);
  // F9 reads the drive as it is now: the definition the cancelled run saved on C: is a
  // new file there, backed up with the three.
  // Never the definition's lock file beside them.
  EXPECT_EQ(Stat(SetStatistics::kBackedUpFiles), 4);
  catalog::CatalogEntry* definition = Set()->DriveAt(0)->root().FindEntry("QVDATA.BDF");
  ASSERT_NE(definition, nullptr);
  EXPECT_TRUE(definition->IsBackedUp());
}

TEST_F(JobCommandsTest, ACancelledDiskPromptEndsTheBackupAndTheDesktopGoesOn) {
  StartWithChanger();
  // Esc on the prompt itself (typed before F9's reading of the drives, it would cancel
  // the reading).
  cancel_when_ = "Please insert a blank formatted disk (#1) in drive B:";
  AnswerPrompts(0);
  Keys({kbF9});
  Pump();
  EXPECT_TRUE(Saw("Please insert a blank formatted disk (#1) in drive B:"));
  EXPECT_FALSE(Saw("The backup is complete."));
  EXPECT_EQ(StatusSlot(), nullptr);
  EXPECT_EQ(app_->LoopDepth(), 0);
  EXPECT_EQ(Stat(SetStatistics::kPendingFiles), 3);
}

TEST_F(JobCommandsTest, RestoreDirectoryIsChosenShownAndCleared) {
  StartWithChanger();
  std::filesystem::create_directories(dir_ + "/c/OUT");
  Keys({kbCtrlY});
  Type("C:\\OUT");
  Keys({kbEnter});
  Command(cm::kRestoreTo);
  EXPECT_EQ(Set()->restore_to, "C:\\OUT");
  MenuItem* item = app_->menuBar->menu->FindItem(cm::kRestoreTo);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->param, "C:\\OUT");
  // The current directory is where it was.
  std::string current;
  ASSERT_TRUE(Ok(CurrentHost().GetCurrentDir(0, &current)));
  EXPECT_EQ(current, "C:\\");
  // Clear empties it.
  Keys({kbAltL});
  Command(cm::kRestoreTo);
  EXPECT_EQ(Set()->restore_to, "");
  EXPECT_EQ(item->param, "");
}

TEST_F(JobCommandsTest, RestoreWritesTheMarkedFilesUnderTheRestoreDirectory) {
  StartWithChanger();
  Keys({kbF9});
  AnswerPrompts(3);
  Pump();
  ASSERT_EQ(Stat(SetStatistics::kPendingFiles), 0);
  Set()->restore_to = "C:\\OUT";
  // The whole drive marked for restore in the tree (its second line).
  Keys({kbDown, kbCtrlR});
  Pump();
  ASSERT_EQ(Stat(SetStatistics::kRestoreFiles), 3);
  ForgetSeen();
  AnswerPrompts(4);
  // Ctrl+F9, the menu item's shortcut, with no menu opened before.
  Keys({FunctionKey(9, kbCtrlShift)});
  Pump();
  EXPECT_TRUE(Saw("Restoring to: C:\\OUT"));
  EXPECT_TRUE(Saw("The restore is complete."));
  EXPECT_TRUE(ReadFile("c/OUT/DOCS/a.txt") == ReadFile("c/DOCS/a.txt"));
  EXPECT_TRUE(ReadFile("c/OUT/BIG/noise.bin") == ReadFile("c/BIG/noise.bin"));
}

struct DiskNumberCase {
  const char* typed;
  int volumes;
  int expected;
};

TEST_F(JobCommandsTest, TheDiskNumberDialogTakesOnlyADiskOfTheSet) {
  StartWithChanger();
  for (DiskNumberCase c : {DiskNumberCase{"2", 3, 2},
                           {" 3 ", 3, 3},
                           {"0", 3, 0},
                           {"4", 3, 0},
                           {"x", 3, 0},
                           {"", 3, 0}}) {
    Keys({kbCtrlY});
    Type(c.typed);
    Keys({kbEnter});
    EXPECT_EQ(RunDiskNumberDialog(*app_, DiskDialogKind::kIntegrity, c.volumes), c.expected)
        << c.typed;
  }
  Keys({kbEsc});
  EXPECT_EQ(RunDiskNumberDialog(*app_, DiskDialogKind::kReuse, 3), 0);
}

TEST_F(JobCommandsTest, IntegrityCheckAndReuseOfADiskFromTheMenus) {
  StartWithChanger();
  Keys({kbF9});
  AnswerPrompts(3);
  Pump();
  ASSERT_EQ(Set()->volumes().Count(), 2);
  ForgetSeen();
  Keys({kbCtrlY});
  Type("2");
  Keys({kbEnter});
  AnswerPrompts(2);
  Command(cm::kIntegrity);
  EXPECT_TRUE(Saw("Check Disk"));
  EXPECT_TRUE(Saw("The disk has no damaged blocks."));
  // Giving up disk 1: what was on it is pending again.
  Keys({kbCtrlY});
  Type("1");
  Keys({kbEnter});
  Command(cm::kReuseDisk);
  EXPECT_GT(Stat(SetStatistics::kPendingFiles), 0);
  EXPECT_TRUE(Set()->modified);
}

TEST_F(JobCommandsTest, RebuildMakesTheDefinitionFromTheDisksAlone) {
  StartWithChanger();
  Keys({kbF9});
  AnswerPrompts(3);
  Pump();
  ASSERT_EQ(Stat(SetStatistics::kPendingFiles), 0);
  ForgetSeen();
  // The definition file is lost.
  std::filesystem::remove(dir_ + "/c/QVDATA.BDF");
  // Closing asks to copy the definition to B (no); then the rebuild's dialog: the name of
  // the set's volume files, drive B; disks 1 and 2 are read, the prompt for disk 3 (not in
  // the box) is cancelled.
  Keys({kbEsc, kbTab, kbCtrlY});
  Type("b");
  Keys({kbEnter});
  AnswerPrompts(2);
  cancel_when_ = "disk number 3";
  Command(cm::kRebuild);
  EXPECT_TRUE(Saw("Copy the definition file to B:?"));
  EXPECT_TRUE(Saw("Please insert disk number 3 in drive B:"));
  ASSERT_NE(Set(), nullptr);
  EXPECT_EQ(Window()->FileName(), "C:\\QVDATA.BDF");
  // The three files; never the definition's lock file beside them.
  EXPECT_EQ(Stat(SetStatistics::kBackedUpFiles), 3);
  EXPECT_EQ(Set()->dest_drive, 'B');
  EXPECT_TRUE(Exists("c/QVDATA.BDF"));
  EXPECT_TRUE(CopyDefinitionOnClose());
}

TEST_F(JobCommandsTest, TheLaunchBarWalkEndsAtACancelledDialog) {
  MakeHost();
  WriteFile("c/DOCS/a.txt", "hello");
  Start();
  // Backup on the launch bar, a new name, source C, then Cancel in the destination dialog.
  Keys({kbCtrlY});
  Type("NEW");
  Keys({kbEnter});
  Type("C");
  Keys({kbEnter});
  // Typed ahead while the drives are read, Esc would stop the reading: it is pressed when
  // the dialog shows.
  AnswerPrompts(0);
  cancel_when_ = "Medium";
  Command(cm::kOpenAndBackup);
  EXPECT_TRUE(Saw("Open Definition"));
  EXPECT_TRUE(Saw("Destination"));
  ASSERT_NE(Set(), nullptr);
  EXPECT_EQ(Set()->source_drives, "C");
  EXPECT_FALSE(Saw("Files to back up"));
  EXPECT_FALSE(Exists("c/NEW.BDF"));
}

}  // namespace
}  // namespace qv::app
