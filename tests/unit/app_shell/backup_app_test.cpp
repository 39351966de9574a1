// The application as a whole on the headless screen: what the command line opens, the
// commands that are offered with and without a definition, the help key and the held
// modifiers, right clicks, the definition files (save, save as, close with the copy to the
// destination) and their failures, the exit directory, and a resize.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/commands.h"
#include "app/shell/help.h"
#include "app/shell/startup.h"
#include "app/views/directory_tree.h"
#include "catalog/definition_file.h"
#include "shell_fixture.h"

namespace qv::app {
namespace {

using namespace qv::ui;

class BackupAppTest : public ShellTest {
 protected:
  void MakeTree() {
    WriteFile("c/DOCS/a.txt", "hello");
    WriteFile("c/DOCS/SUB/b.txt", "world");
    WriteFile("c/readme.txt", "x");
  }
  // A definition file written as the program writes one.
  void WriteDefinition(const std::string& dos_name, const std::string& drives) {
    catalog::BackupSet set(drives, kDefaultIncludeSpec, kDefaultCompressSpec);
    set.base_name = catalog::DefinitionBaseName(dos_name);
    catalog::DefinitionError error;
    ASSERT_TRUE(catalog::SaveDefinitionFile(set, dos_name, {}, &error)) << error.Text();
  }
};

TEST_F(BackupAppTest, DriveOnTheCommandLineOpensANewDefinitionOfThatDrive) {
  MakeTree();
  Start({"c:"});
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->FileName(), "C:\\QVDATA.BDF");
  EXPECT_EQ(Set()->source_drives, "C");
  EXPECT_EQ(CurrentSet(), Set());
  EXPECT_TRUE(OnScreen("C:\\QVDATA.BDF"));
  EXPECT_TRUE(OnScreen("DOCS"));
  // Three files pending (the definition's lock file beside them is the program's own, never
  // catalogued); nothing written until the definition is saved.
  EXPECT_EQ(Set()->statistics.Long(catalog::SetStatistics::kPendingFiles), 3);
  EXPECT_FALSE(Exists("c/QVDATA.BDF"));
  EXPECT_GT(TimeFactor(), 0.0);
}

TEST_F(BackupAppTest, SeveralDrivesOnTheCommandLine) {
  std::filesystem::create_directories(dir_ + "/d");
  std::filesystem::create_directories(dir_ + "/e");
  MakeHost("D=" + dir_ + "/d,E=" + dir_ + "/e");
  Start({"c", "d", "e"});
  ASSERT_NE(Set(), nullptr);
  EXPECT_EQ(Set()->source_drives, "CDE");
  EXPECT_EQ(Set()->DriveCount(), 3);
}

TEST_F(BackupAppTest, ANameOpensItsDefinitionOrMakesANewOne) {
  Start({"WORK"});
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->FileName(), "C:\\WORK.BDF");
  EXPECT_EQ(Set()->source_drives, " ");
  EXPECT_EQ(Set()->base_name, "WORK");
  EXPECT_FALSE(Exists("c/WORK.BDF"));
  app_.reset();

  WriteDefinition("C:\\OLD.BDF", "C");
  Start({"old"});
  ASSERT_NE(Window(), nullptr);
  // Found whatever the case it was typed in.
  EXPECT_EQ(Window()->FileName(), "C:\\OLD.BDF");
  EXPECT_EQ(Set()->source_drives, "C");
}

TEST_F(BackupAppTest, ADamagedDefinitionGivesItsMessageAndNoWindow) {
  WriteFile("c/BAD.BDF", std::string("!l\x05garbage", 10));
  Start({"BAD"}, {kbEnter});
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(CurrentSet(), nullptr);
  EXPECT_TRUE(Saw("The definition cannot be opened"));
  // The program goes on: the menus answer.
  Keys({kbAltF});
  Pump();
  EXPECT_TRUE(Saw("Open..."));
  EXPECT_EQ(ReadFile("c/BAD.BDF"), std::string("!l\x05garbage", 10));
}

TEST_F(BackupAppTest, ANameThatCannotBeAPathIsSaidAndOpensNothing) {
  // Above the drive's root: no DOS path names it.
  Start({"..\\..\\OUT"}, {kbEnter});
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(Saw("The definition cannot be opened"));
}

TEST_F(BackupAppTest, AMaskShowsTheFileOpenDialogAndEscLeavesNothingOpen) {
  MakeHost();
  WriteDefinition("C:\\ONE.BDF", "C");
  Start({"*.BDF"}, {kbEsc});
  EXPECT_TRUE(Saw("Open Definition"));
  EXPECT_TRUE(Saw("ONE.BDF"));
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(BackupAppTest, CommandsNeedingADefinitionAreOfferedOnlyWithOne) {
  Start();
  EXPECT_FALSE(View::CommandEnabled(cm::kSourceSetup));
  EXPECT_FALSE(View::CommandEnabled(cm::kSave));
  EXPECT_TRUE(View::CommandEnabled(cm::kOpen));
  // Delivered anyway, a command that needs a definition does nothing.
  Command(cm::kSourceSetup);
  EXPECT_FALSE(Saw("Source Drives"));
  for (uint16_t c : {cm::kBackup, cm::kRestore, cm::kRestoreTo, cm::kIntegrity, cm::kReuseDisk,
                     cm::kInspectDrive, cm::kSelectFormat, cm::kEraseDrive})
    EXPECT_FALSE(View::CommandEnabled(c)) << c;
  // The launch bar's sequences and the rebuild open or make a definition themselves.
  for (uint16_t c : {cm::kOpenAndBackup, cm::kOpenAndRestore, cm::kLaunchBackup, cm::kRebuild})
    EXPECT_TRUE(View::CommandEnabled(c)) << c;
  // The shell, the run dialog, the search and the associations need no definition.
  for (uint16_t c : {cm::kDosShell, cm::kRunProgram, cm::kSearch, cm::kFileAssociations})
    EXPECT_TRUE(View::CommandEnabled(c)) << c;
  app_.reset();

  Start({"c:"});
  EXPECT_TRUE(View::CommandEnabled(cm::kSourceSetup));
  EXPECT_TRUE(View::CommandEnabled(cm::kSave));
  EXPECT_TRUE(View::CommandEnabled(cm::kRelog));
  for (uint16_t c : {cm::kBackup, cm::kRestore, cm::kIntegrity, cm::kReuseDisk, cm::kRestoreTo,
                     cm::kInspectDrive, cm::kSelectFormat, cm::kEraseDrive})
    EXPECT_TRUE(View::CommandEnabled(c)) << c;
  for (uint16_t c : {cm::kDosShell, cm::kSearch}) EXPECT_TRUE(View::CommandEnabled(c)) << c;
}

TEST_F(BackupAppTest, ASwitchFlippedTwiceIsBackAsItWasWithItsMenuText) {
  Start();
  MenuItem* item = app_->menuBar->menu->FindItem(cm::kToggleVerify);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->param, "On");
  Command(cm::kToggleVerify);
  EXPECT_EQ(Prefs().block.verify_writes, 0);
  EXPECT_EQ(item->param, "Off");
  Command(cm::kToggleVerify);
  EXPECT_EQ(Prefs().block.verify_writes, 1);
  EXPECT_EQ(item->param, "On");
  // A new preferences file has empty files on here: flipped off, then on again.
  MenuItem* empty = app_->menuBar->menu->FindItem(cm::kToggleEmptyFiles);
  EXPECT_EQ(empty->param, "On");
  Command(cm::kToggleEmptyFiles);
  EXPECT_EQ(empty->param, "Off");
  EXPECT_FALSE(catalog::MarkEmptyFiles());
  Command(cm::kToggleEmptyFiles);
  EXPECT_EQ(empty->param, "On");
  EXPECT_TRUE(catalog::MarkEmptyFiles());
  EXPECT_EQ(app_->menuBar->menu->FindItem(cm::kVersions)->param, "1");
}

TEST_F(BackupAppTest, ARightClickDoesNothing) {
  Start();
  // On the menu bar's File: no menu drops down.
  screen_->PushClick(3, 0, screen::mbRightButton);
  Pump();
  EXPECT_FALSE(Saw("Open..."));
  screen_->PushClick(3, 0);
  Pump();
  EXPECT_TRUE(Saw("Open..."));
}

TEST_F(BackupAppTest, HeldModifiersChooseTheStatusLineHints) {
  Start();
  struct Case {
    uint16_t held;
    uint16_t context;
  };
  const Case cases[] = {{kbAltShift, hcAltHeld},
                        {kbCtrlShift, hcCtrlHeld},
                        {kbLeftShift, hcShiftHeld},
                        {kbShift | kbCtrlShift | kbAltShift, hcShiftHeld},
                        {kbCtrlShift | kbAltShift, hcCtrlHeld},
                        {0, hcNoContext}};
  for (const Case& c : cases) {
    screen_->SetHeldModifiers(c.held);
    Pump();
    EXPECT_EQ(app_->desktop->helpCtx, c.context) << c.held;
    EXPECT_EQ(app_->statusLine->CurrentHelpCtx(), c.context) << c.held;
  }
  screen_->SetHeldModifiers(kbLeftShift);
  Pump();
  EXPECT_TRUE(OnScreen("Shift+F1 Help index"));
}

TEST_F(BackupAppTest, HelpShowsTheTopicOfTheContextAndNeverASecondWindow) {
  Start({"c:"});
  Keys({kbF1});
  Pump();
  EXPECT_TRUE(Saw("Backup-set window"));
  ForgetSeen();
  // F1 inside help: still one help window; Esc closes it.
  Keys({kbF1, kbF1, kbEsc});
  Pump();
  EXPECT_EQ(app_->LoopDepth(), 0);
  // The index.
  ForgetSeen();
  Keys({FunctionKey(1, kbShift)});
  Pump();
  EXPECT_TRUE(Saw("Help index"));
}

TEST_F(BackupAppTest, HelpFileLookup) {
  std::string a = dir_ + "/pa", b = dir_ + "/pb";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  EXPECT_EQ(FindHelpFile(a + ":" + b, "", ""), "");
  WriteFile("pb/QV4D.HLP", "x");
  EXPECT_EQ(FindHelpFile(a + ":" + b, "", ""), b + "/QV4D.HLP");
  // QVPRO.HLP anywhere wins over QV4D.HLP.
  WriteFile("prog/QVPRO.HLP", "x");
  EXPECT_EQ(FindHelpFile(a + ":" + b, dir_ + "/prog", ""), dir_ + "/prog/QVPRO.HLP");
  WriteFile("pa/QVPRO.HLP", "x");
  EXPECT_EQ(FindHelpFile(a + ":" + b, dir_ + "/prog", ""), a + "/QVPRO.HLP");
}

TEST_F(BackupAppTest, SaveWritesTheFileAndClearsModified) {
  MakeTree();
  Start({"c:"});
  Set()->modified = true;
  Keys({kbF2});
  Pump();
  EXPECT_TRUE(Exists("c/QVDATA.BDF"));
  EXPECT_FALSE(Set()->modified);
  auto loaded = catalog::LoadDefinitionFile("C:\\QVDATA.BDF");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->source_drives, "C");
}

TEST_F(BackupAppTest, ASaveThatFailsKeepsTheWindowModifiedAndTheFileWhole) {
  MakeTree();
  // D: a medium with room for the old definition and little more.
  std::filesystem::create_directories(dir_ + "/d");
  MakeHost("D=" + dir_ + "/d");
  WriteDefinition("D:\\KEEP.BDF", "C");
  const std::string before = ReadFile("d/KEEP.BDF");
  MakeHost("D=" + dir_ + "/d:" + std::to_string(before.size() + 40));
  Start({"D:\\KEEP"});
  ASSERT_NE(Window(), nullptr);
  Set()->modified = true;
  Keys({kbF2});
  Pump();
  EXPECT_TRUE(Saw("The definition cannot be saved"));
  EXPECT_TRUE(Set()->modified);
  EXPECT_EQ(ReadFile("d/KEEP.BDF"), before);
  EXPECT_FALSE(Exists("d/KEEP.BAK"));
  // Closing: OK to "unsaved changes" and to the save question, which fails: the window
  // stays open, still modified, and the file is as it was.
  ForgetSeen();
  Keys({FunctionKey(3, kbAltShift), kbEnter, kbEnter, kbEnter});
  Pump();
  EXPECT_TRUE(Saw("Save the changes to D:\\KEEP.BDF?"));
  EXPECT_TRUE(Saw("The definition cannot be saved"));
  EXPECT_NE(Window(), nullptr);
  EXPECT_TRUE(Set()->modified);
  EXPECT_EQ(ReadFile("d/KEEP.BDF"), before);
  // Saved under another name, on a medium with room, it is written.
  Keys({kbCtrlY});
  Type("C:\\ELSE");
  Keys({kbEnter});
  Command(cm::kSaveAs);
  EXPECT_EQ(Window()->FileName(), "C:\\ELSE.BDF");
  EXPECT_FALSE(Set()->modified);
  EXPECT_TRUE(Exists("c/ELSE.BDF"));
}

TEST_F(BackupAppTest, CloseCopiesTheDefinitionToTheDestinationDrive) {
  MakeTree();
  std::filesystem::create_directories(dir_ + "/a");
  Start({"c:"});
  Set()->modified = true;
  // Close: "unsaved, continue?" OK, "save?" OK, "copy to A:?" OK.
  Keys({FunctionKey(3, kbAltShift), kbEnter, kbEnter, kbEnter});
  Pump();

  EXPECT_TRUE(Saw("Copy the definition file to A:?"));
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(ReadFile("a/QVDATA.BDF"), ReadFile("c/QVDATA.BDF"));
  EXPECT_FALSE(CopyDefinitionOnClose());
}

TEST_F(BackupAppTest, ADefinitionInTheDestinationsRootIsNotCopiedOntoItself) {
  MakeTree();
  Start({"c:"});
  Set()->dest_drive = 'C';
  Set()->modified = true;
  Keys({FunctionKey(3, kbAltShift), kbEnter, kbEnter, kbEnter, kbEnter});
  Pump();
  EXPECT_TRUE(Saw("Copy the definition file to C:?"));
  EXPECT_FALSE(Saw("Error"));
  EXPECT_EQ(Window(), nullptr);
  auto loaded = catalog::LoadDefinitionFile("C:\\QVDATA.BDF");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->dest_drive, 'C');
}

TEST_F(BackupAppTest, ACopyToADriveWithoutADiskAsksOnTheBottomRowThenRetryOrAbort) {
  MakeTree();
  Start({"c:"});
  Set()->modified = true;
  // OK, OK, OK to copy; Esc on the bottom row; Abort (Esc) on the retry question; OK to the
  // message that says the copy was given up.
  Keys({FunctionKey(3, kbAltShift), kbEnter, kbEnter, kbEnter, kbEsc, kbEsc, kbEnter});
  Pump();
  EXPECT_TRUE(Saw("Disk is not ready in drive A"));
  EXPECT_TRUE(Saw("Enter to Retry  Esc to Cancel"));
  EXPECT_TRUE(Saw("The definition file was not copied"));
  EXPECT_EQ(Window(), nullptr);
  auto loaded = catalog::LoadDefinitionFile("C:\\QVDATA.BDF");
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(Exists("a"));
}

TEST_F(BackupAppTest, SaveAsRenamesTheDefinitionAndAsksBeforeReplacing) {
  MakeTree();
  MakeHost();
  std::filesystem::create_directories(dir_ + "/c/B");
  WriteDefinition("C:\\B\\NEW.BDF", "D");
  Start({"c:"});
  Command(cm::kSaveAs);
  // The dialog was cancelled by the empty script: nothing changed.
  EXPECT_EQ(Window()->FileName(), "C:\\QVDATA.BDF");
  screen_->PushKey(kbCtrlY);  // the name line emptied
  Type("C:\\B\\NEW");
  Keys({kbEnter, kbEnter});  // OK, then OK to "replace it?"
  Command(cm::kSaveAs);
  EXPECT_TRUE(Saw("C:\\B\\NEW.BDF already exists."));
  EXPECT_EQ(Window()->FileName(), "C:\\B\\NEW.BDF");
  EXPECT_EQ(Set()->base_name, "NEW");
  auto loaded = catalog::LoadDefinitionFile("C:\\B\\NEW.BDF");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->source_drives, "C");
  EXPECT_TRUE(Exists("c/B/NEW.BAK"));
}

TEST_F(BackupAppTest, ExitToDirectoryTakesTheDirectoryUnderTheTreeCursor) {
  MakeTree();
  Start({"c:"});
  Keys({kbDown, kbDown});  // Logged Drives, C:, DOCS
  Pump();
  Command(cm::kExitToDirectory);
  EXPECT_EQ(app_->ExitDirectory(), "C:\\DOCS");
  EXPECT_EQ(Window(), nullptr);
}

TEST(ExitDirectoryPath, DrivesAndDirectories) {
  EXPECT_EQ(ExitDirectoryPath("C:\\DOCS"), "C:\\DOCS");
  EXPECT_EQ(ExitDirectoryPath("C:\\MY DOCS"), "C:\\MY DOCS");
  EXPECT_EQ(ExitDirectoryPath("C: [/home/me]"), "C:\\");
  EXPECT_EQ(ExitDirectoryPath("E:"), "E:\\");
  EXPECT_EQ(ExitDirectoryPath("C:\\"), "C:\\");
}

TEST_F(BackupAppTest, EscStopsReadingTheDrivesAtTheNextDirectory) {
  for (int i = 0; i < 20; ++i) WriteFile("c/D" + std::to_string(i) + "/f.txt", "x");
  Start({"WORK"});
  ASSERT_NE(Set(), nullptr);
  Set()->source_drives = "C";
  // Esc typed while the drive is read: the reading stops at the next directory and says so
  // (the box is left to the end of the script).
  screen_->PushKey(kbEsc);
  Command(cm::kRelog);
  EXPECT_TRUE(Saw("Reading the drives was"));
  ASSERT_EQ(Set()->DriveCount(), 1);
  EXPECT_LT(Set()->DriveAt(0)->root().FolderCount(), 20);
  EXPECT_FALSE(AbortFlag());
  // Read again without Esc: everything.
  ForgetSeen();
  Command(cm::kRelog);
  EXPECT_FALSE(Saw("Reading the drives was"));
  EXPECT_EQ(Set()->DriveAt(0)->root().FolderCount(), 20);
}

bool g_low_memory = false;

TEST_F(BackupAppTest, LowMemoryDropsTheWindowAtStartAndIsReportedWhenReading) {
  MakeTree();
  stream::SetLowMemoryProbe([] { return g_low_memory; });
  g_low_memory = true;
  Start({"c:"});
  // Short of memory at the start: the definition's window is dropped, the program goes on.
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(CurrentSet(), nullptr);
  g_low_memory = false;
  app_.reset();

  Start({"c:"});
  ASSERT_NE(Window(), nullptr);
  g_low_memory = true;
  Command(cm::kRelog);
  g_low_memory = false;
  EXPECT_TRUE(Saw("Not enough memory"));
  EXPECT_NE(Window(), nullptr);
  stream::SetLowMemoryProbe(nullptr);
}

TEST_F(BackupAppTest, AResizeLaysTheDesktopOutAgain) {
  MakeTree();
  Start({"c:"});
  screen_->PushResize(120, 40);
  Pump();
  EXPECT_EQ(Window()->GetBounds(), app_->desktop->GetExtent());
  EXPECT_EQ(app_->desktop->GetExtent(), Rect(0, 0, 120, 38));
  EXPECT_EQ(app_->memoryView->GetBounds(), Rect(105, 39, 120, 40));
  EXPECT_EQ(app_->clockView->GetBounds(), Rect(111, 0, 120, 1));
  EXPECT_EQ(app_->bannerView->GetBounds(), BannerView::BoundsFor(Rect(0, 0, 120, 38)));
  EXPECT_TRUE(app_->clockView->GetState(sfVisible));
  // Too narrow for the menus and the clock: the menus keep their room.
  screen_->PushResize(60, 20);
  Pump();
  EXPECT_FALSE(app_->clockView->GetState(sfVisible));
  EXPECT_TRUE(OnScreen("Help"));
  screen_->PushResize(80, 25);
  Pump();
  EXPECT_TRUE(app_->clockView->GetState(sfVisible));
  EXPECT_EQ(Window()->GetBounds(), Rect(0, 0, 80, 23));
  EXPECT_EQ(app_->memoryView->GetBounds(), Rect(65, 24, 80, 25));
}

TEST_F(BackupAppTest, ToggleLinesAsksForTheRowsAndChangesTheShadows) {
  Start();
  Command(cm::kToggleLines);
  EXPECT_TRUE(app_->ExtendedLines());
  EXPECT_EQ(Prefs().block.extended_lines, 0x100);
  EXPECT_EQ(ShadowSize(), (Point{1, 1}));
  EXPECT_EQ(screen_->Height(), 50);  // the headless screen obeys
  EXPECT_EQ(app_->memoryView->GetBounds().a.y, 49);
  Command(cm::kToggleLines);
  EXPECT_FALSE(app_->ExtendedLines());
  EXPECT_EQ(ShadowSize(), (Point{2, 1}));
  EXPECT_EQ(screen_->Height(), 25);
}

TEST_F(BackupAppTest, PreferencesAreWrittenAndReadBack) {
  Start();
  Command(cm::kToggleOverwrite);
  Command(cm::kSavePrefs);
  ASSERT_TRUE(Exists("c/QVPRO.PBR"));
  Command(cm::kToggleOverwrite);
  EXPECT_EQ(Prefs().block.overwrite_on_restore, 1);
  Command(cm::kLoadPrefs);
  EXPECT_EQ(Prefs().block.overwrite_on_restore, 0);
  EXPECT_EQ(app_->menuBar->menu->FindItem(cm::kToggleOverwrite)->param, "Off");
  // The shutdown writes them too.
  Command(cm::kToggleOverwrite);
  app_->Shutdown();
  settings::Preferences read;
  settings::ReadPreferencesFile("C:\\QVPRO.PBR", ProgramResources::Get().strings(), &read);
  EXPECT_EQ(read.block.overwrite_on_restore, 1);
}

}  // namespace
}  // namespace qv::app
