// Preparing the destination drive: the command of a format entry for a drive, erasing a
// drive, the Inspect Drive dialog's walk, and running a command with the screen handed
// over and taken back.
#include "app/media/drive_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/jobs/status_dialogs.h"
#include "app/tools/run_command.h"
#include "app_shell/shell_fixture.h"

namespace qv::app {
namespace {

using namespace qv::ui;

class DriveToolsTest : public ShellTest {};

TEST_F(DriveToolsTest, TheFirstPercentBecomesTheDrivesFolderQuoted) {
  std::filesystem::create_directories(dir_ + "/it's here");
  std::filesystem::create_directories(dir_ + "/box");
  MakeHost("B=" + dir_ + "/it's here,X=" + dir_ + "/box/*:1M");
  Start();
  struct Case {
    const char* entry;
    char drive;
    std::string expected;
  };
  const std::string b = "'" + dir_ + "/it'\\''s here'";
  for (const Case& c :
       {Case{"mkdir -p %", 'B', "mkdir -p " + b}, Case{"ls % %", 'B', "ls " + b + " %"},
        Case{"sync", 'B', "sync"}, Case{"touch %/F", 'X', "touch '" + dir_ + "/box/DISK-001'/F"}}) {
    std::string command;
    ASSERT_TRUE(FormatCommandFor(c.entry, c.drive, &command)) << c.entry;
    EXPECT_EQ(command, c.expected) << c.entry;
  }
  // The changer's disk folder was made for the command.
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/box/DISK-001"));
}

TEST_F(DriveToolsTest, EraseLeavesTheDriveEmptyReadOnlyFilesAndNestedFoldersIncluded) {
  WriteFile("a/X.001", "x");
  WriteFile("a/SUB/DEEP/Y", "y");
  WriteFile("a/SUB/Z", "z");
  ::chmod((dir_ + "/a/SUB/Z").c_str(), 0444);
  WriteFile("c/KEEP.TXT", "keep");
  Start({"c:"});
  ForgetSeen();
  EraseDrive('A');
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/a"));
  EXPECT_TRUE(Exists("c/KEEP.TXT"));
  EXPECT_EQ(DeletionSlot(), nullptr);
  // An empty drive: the window comes and goes, nothing changes.
  EraseDrive('A');
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/a"));
}

TEST_F(DriveToolsTest, InspectGoesIntoAFolderAndUpButNeverAboveTheRoot) {
  WriteFile("a/ONE.001", "1");
  WriteFile("a/SUB/TWO", "2");
  Start();
  InspectDriveDialog dialog('A');
  EXPECT_EQ(dialog.Directory(), "A:\\");
  ASSERT_EQ(dialog.fileList->entries.size(), 2u);  // ONE.001, SUB (no other drives)
  dialog.fileList->FocusItem(1);
  Event e = Event::Command(cm::kInspect);
  dialog.HandleEvent(e);
  EXPECT_EQ(dialog.Directory(), "A:\\SUB\\");
  // ".." first among the folders, after the files.
  dialog.fileList->FocusItem(1);
  ASSERT_EQ(dialog.fileList->Focused()->name, "..");
  e = Event::Command(cm::kInspect);
  dialog.HandleEvent(e);
  EXPECT_EQ(dialog.Directory(), "A:\\");
}

TEST_F(DriveToolsTest, ACommandThatFailsIsReportedWithItsExitCode) {
  Start({"c:"});
  ForgetSeen();
  Keys({kbEnter});
  RunCommand("exit 3", false);
  EXPECT_TRUE(Saw("The command ended with exit code 3:"));
  ForgetSeen();
  RunCommand("true", false);
  Pump();
  EXPECT_FALSE(Saw("The command ended"));
  // The desktop is drawn again whole.
  EXPECT_TRUE(OnScreen("C:\\QVDATA.BDF"));
}

}  // namespace
}  // namespace qv::app
