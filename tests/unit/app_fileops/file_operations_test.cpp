// The file operations from the version list and the tree, over real files: what lands on
// the disk, what the catalog and the list show afterwards, the questions asked, and the
// failures that leave disk and catalog agreeing.
#include "app/fileops/file_dialogs.h"
#include "app/jobs/status_dialogs.h"
#include "app/viewer/hex_viewer.h"
#include "app/viewer/text_viewer.h"
#include "app_fileops/fileops_fixture.h"
#include "errors/file_copier.h"

namespace qv::app {
namespace {

using catalog::FileVersion;
using std::filesystem::perms;

class OperationsTest : public FileOpsTest {
 protected:
  // The texts of every modal view (message boxes) met while a loop waited for input, so
  // that a box that came and went is still seen, its text unwrapped.
  void RecordScreens() {
    screen->SetPollHook([this](const screen::HeadlessBackend&) {
      auto* modal = dynamic_cast<ui::Group*>(app->ModalView());
      if (!modal) return;
      for (ui::View* v : modal->Children())
        if (auto* t = dynamic_cast<ui::StaticText*>(v)) seen += t->GetText() + "\n";
    });
  }
  bool Saw(const std::string& text) const { return seen.find(text) != std::string::npos; }
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (const VersionItem& i : window->List()->Items()) out.push_back(i.FileName());
    return out;
  }
  uint32_t TimeOf(const std::string& dos) {
    uint32_t t = 0;
    EXPECT_EQ(host_->GetFileTime(dos, &t), IoResult::kOk) << dos;
    return t;
  }
  std::string seen;
};

TEST_F(OperationsTest, CopyWritesTheTaggedFilesWholeAndEntersThemAsFilesToBackUp) {
  WriteFile("c/DOCS/A.TXT", std::string(100000, 'a'));
  WriteFile("c/DOCS/B.SH", "#!/bin/sh\n", perms(0755));
  WriteFile("c/DOCS/C.TXT", "c", perms(0444));
  WriteFile("c/DOCS/D.TXT", "not copied");
  ASSERT_EQ(host_->SetFileTime("C:\\DOCS\\A.TXT", 0x5A5A1234), IoResult::kOk);
  std::filesystem::create_directories(dir_ + "/d/OUT");
  OpenOver({"A.TXT", "B.SH", "C.TXT", "D.TXT"});
  FocusDocs();
  for (const char* n : {"A.TXT", "B.SH", "C.TXT"}) Tag(n);
  target = "D:\\OUT";
  Key(kbF7);
  Pump();
  EXPECT_EQ(chooser_help, (std::vector<uint16_t>{hcCopyTarget}));
  EXPECT_EQ(ReadFile("d/OUT/A.TXT"), std::string(100000, 'a'));
  EXPECT_EQ(TimeOf("D:\\OUT\\A.TXT"), 0x5A5A1234u);
  EXPECT_NE(Perms("d/OUT/B.SH") & perms::owner_exec, perms::none);
  EXPECT_EQ(Perms("d/OUT/C.TXT") & perms::owner_write, perms::none);
  EXPECT_FALSE(Exists("d/OUT/D.TXT"));
  // Each copy is a file to back up in the catalog; the current directory is as it was.
  catalog::DirectoryEntry* out = Dir("D:\\OUT");
  ASSERT_NE(out, nullptr);
  for (const char* n : {"A.TXT", "B.SH", "C.TXT"}) {
    ASSERT_NE(Entry(out, n), nullptr) << n;
    EXPECT_EQ(Entry(out, n)->Newest()->status.backup_state, '+') << n;
  }
  EXPECT_EQ(Entry(out, "D.TXT"), nullptr);
  std::string cwd;
  CurrentHost().GetCurrentDir(0, &cwd);
  EXPECT_EQ(cwd, "C:\\");
  // The status window is gone.
  EXPECT_EQ(StatusSlot(), nullptr);
}

TEST_F(OperationsTest, ACopyThatFailsIsRemovedAndNotCatalogued) {
  WriteFile("c/DOCS/A.TXT", std::string(70000, 'a'));
  WriteFile("c/DOCS/B.TXT", "b");
  std::filesystem::create_directories(dir_ + "/d/OUT");
  OpenOver({"A.TXT", "B.TXT"});
  FocusDocs();
  Tag("A.TXT");
  Tag("B.TXT");
  RecordScreens();
  faults_->SetWriteBudget("D:\\OUT\\A.TXT", 50000);  // the medium fills during A.TXT
  target = "D:\\OUT";
  Key(kbF7);
  Key(kbEsc);  // Abort at "Disk full?"
  Pump();
  EXPECT_TRUE(Saw("Unable to write to file.  Disk full?")) << seen;
  EXPECT_FALSE(Exists("d/OUT/A.TXT"));
  EXPECT_FALSE(Exists("d/OUT/B.TXT"));  // after a write failure nothing more is written
  EXPECT_EQ(Dir("D:\\OUT"), nullptr);
  EXPECT_EQ(ReadFile("c/DOCS/A.TXT"), std::string(70000, 'a'));
  // Retry after the medium has room again copies both.
  faults_->SetWriteBudget("nothing", 0);
  faults_->AddFault({HostOp::kCreate, "D:\\OUT\\A.TXT", 1, 1, IoResult::kAccessDenied});
  Key(kbF7);
  Key(kbEnter);  // Retry
  Pump();
  EXPECT_EQ(ReadFile("d/OUT/A.TXT"), std::string(70000, 'a'));
  EXPECT_EQ(ReadFile("d/OUT/B.TXT"), "b");
  ASSERT_NE(Dir("D:\\OUT"), nullptr);
  EXPECT_NE(Entry(Dir("D:\\OUT"), "A.TXT"), nullptr);
}

TEST_F(OperationsTest, CopyOntoTheFilesThemselvesOrOntoAFileThereAsksFirst) {
  WriteFile("c/DOCS/A.TXT", "new");
  WriteFile("d/A.TXT", "the user's own");
  OpenOver({"A.TXT"});
  FocusDocs();
  RecordScreens();
  target = "C:\\DOCS";
  Key(kbF7);
  Key(kbEnter);
  Pump();
  EXPECT_TRUE(Saw("The files would be copied onto themselves.")) << seen;
  EXPECT_EQ(ReadFile("c/DOCS/A.TXT"), "new");
  // A file of that name at the target: replaced only on OK.
  target = "D:\\";
  seen.clear();
  Key(kbF7);
  Key(kbEsc);
  Pump();
  EXPECT_TRUE(Saw("D:\\A.TXT is there already. Replace it?")) << seen;
  EXPECT_EQ(ReadFile("d/A.TXT"), "the user's own");
  Key(kbF7);
  Key(kbEnter);
  Pump();
  EXPECT_EQ(ReadFile("d/A.TXT"), "new");
  // A cancelled directory dialog does nothing.
  target.clear();
  Key(kbF7);
  Pump();
  EXPECT_EQ(chooser_help.size(), 4u);
  // From a drive's root into a directory of it: no copy onto itself.
  WriteFile("c/R.TXT", "root");
  std::filesystem::create_directories(dir_ + "/c/OUT");
  AddFile(window->Set()->DriveAt(0)->root(), "R.TXT", 4);
  Key(kbShiftTab);
  Key(kbUp);  // the tree on C:
  Key(kbTab);
  Pump();
  ASSERT_EQ(window->List()->Directory(), &window->Set()->DriveAt(0)->root());
  FocusItem("R.TXT");
  target = "C:\\OUT";
  Key(kbF7);
  Pump();
  EXPECT_EQ(ReadFile("c/OUT/R.TXT"), "root");
}

TEST_F(OperationsTest, DeletingTheFocusedFileAsksAndKeepsABackedUpVersionListed) {
  WriteFile("c/DOCS/A.TXT", "a");
  WriteFile("c/DOCS/B.TXT", "b");
  OpenOver({"A.TXT", "B.TXT"}, {"B.TXT"});
  FocusDocs();
  // Declined: nothing happens.
  FocusItem("A.TXT");
  Key(kbDel);
  Key(kbTab);  // "No"
  Key(kbEnter);
  Pump();
  EXPECT_TRUE(Exists("c/DOCS/A.TXT"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  // Never backed up: gone from the disk and from the list, its mark cleared.
  FileVersion* a = Entry(Docs(), "A.TXT")->Newest();
  Key(kbDel);
  Key(kbEnter);  // "Yes"
  Pump();
  EXPECT_EQ(dialogs, (std::vector<std::string>{"ConfirmDelete", "ConfirmDelete"}));
  EXPECT_FALSE(Exists("c/DOCS/A.TXT"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"B.TXT"}));
  EXPECT_FALSE(a->IsMarked());
  EXPECT_EQ(window->List()->range, 1);
  EXPECT_EQ(window->List()->focused, 0);
  // Backed up: the line stays, the version is to be discarded.
  Key(kbF8);
  Key(kbEnter);
  Pump();
  EXPECT_FALSE(Exists("c/DOCS/B.TXT"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"B.TXT"}));
  EXPECT_EQ(Entry(Docs(), "B.TXT")->Newest()->status.discard_state, 'd');
}

TEST_F(OperationsTest, DeletingAllTaggedAsksOnlyForReadOnlyFiles) {
  WriteFile("c/DOCS/A.TXT", "a");
  WriteFile("c/DOCS/B.TXT", "b", perms(0444));
  WriteFile("c/DOCS/C.TXT", "c");
  WriteFile("c/DOCS/D.TXT", "d");
  WriteFile("c/DOCS/E.TXT", "e", perms(0444));
  OpenOver({"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}, {"C.TXT", "D.TXT"});
  FocusDocs();
  Entry(Docs(), "D.TXT")->Newest()->status.exclusion = 'x';
  for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) Tag(n);
  Key(kbDel);
  Key(kbEnter);  // DeleteWhich: all tagged
  Key(kbEnter);  // B.TXT is read-only: Yes
  Key(kbTab);    // E.TXT is read-only: No
  Key(kbEnter);
  Pump();
  EXPECT_EQ(dialogs, (std::vector<std::string>{"DeleteWhich", "ConfirmDelete", "ConfirmDelete"}));
  EXPECT_EQ(confirmed, (std::vector<std::string>{"C:\\DOCS\\B.TXT|The file is read-only.",
                                                 "C:\\DOCS\\E.TXT|The file is read-only."}));
  for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"})
    EXPECT_FALSE(Exists(std::string("c/DOCS/") + n)) << n;
  EXPECT_TRUE(Exists("c/DOCS/E.TXT"));
  EXPECT_EQ(Perms("c/DOCS/E.TXT") & perms::owner_write, perms::none);
  // The never backed-up ones left the list; the backed-up ones stay, discarded (or asked
  // about when excluded); tags of deleted files are gone, the declined one keeps its tag.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"C.TXT", "D.TXT", "E.TXT"}));
  EXPECT_EQ(Entry(Docs(), "C.TXT")->Newest()->status.discard_state, 'd');
  EXPECT_EQ(Entry(Docs(), "D.TXT")->Newest()->status.discard_state, '?');
  EXPECT_EQ(Entry(Docs(), "C.TXT")->Newest()->tag, 0);
  EXPECT_EQ(Entry(Docs(), "E.TXT")->Newest()->tag, 1);
  // Cancel in DeleteWhich deletes nothing.
  Key(kbDel);
  Key(kbEsc);
  Pump();
  EXPECT_TRUE(Exists("c/DOCS/E.TXT"));
}

TEST_F(OperationsTest, ASingleDeletionAfterDeletingAllTaggedAsksAgain) {
  WriteFile("c/DOCS/A.TXT", "a");
  WriteFile("c/DOCS/B.TXT", "b");
  OpenOver({"A.TXT", "B.TXT"});
  FocusDocs();
  Tag("A.TXT");
  Key(kbDel);
  Key(kbEnter);  // DeleteWhich: all tagged; A.TXT goes unasked
  Pump();
  EXPECT_FALSE(Exists("c/DOCS/A.TXT"));
  FocusItem("B.TXT");
  Key(kbDel);
  Key(kbTab);  // "No"
  Key(kbEnter);
  Pump();
  EXPECT_EQ(dialogs, (std::vector<std::string>{"DeleteWhich", "ConfirmDelete"}));
  EXPECT_TRUE(Exists("c/DOCS/B.TXT"));
}

TEST_F(OperationsTest, AFileThatCannotBeDeletedOrIsGoneKeepsItsLine) {
  WriteFile("c/DOCS/A.TXT", "a", perms(0444));
  WriteFile("c/DOCS/B.TXT", "b");
  OpenOver({"A.TXT", "B.TXT", "GONE.TXT"});
  FocusDocs();
  RecordScreens();
  faults_->AddFault({HostOp::kErase, "A.TXT", 1, 1, IoResult::kAccessDenied});
  FocusItem("A.TXT");
  Key(kbDel);
  Key(kbEnter);  // Yes
  Key(kbEnter);  // the box
  Pump();
  EXPECT_TRUE(Saw("Error 5 deleting C:\\DOCS\\A.TXT.")) << seen;
  EXPECT_TRUE(Exists("c/DOCS/A.TXT"));
  EXPECT_EQ(Perms("c/DOCS/A.TXT") & perms::owner_write, perms::none);  // read-only again
  // A file that vanished since it was listed: the DOS error, Retry or Abort.
  seen.clear();
  FocusItem("GONE.TXT");
  Key(kbDel);
  Key(kbEsc);  // Abort
  Pump();
  EXPECT_TRUE(Saw("File not found: C:\\DOCS\\GONE.TXT")) << seen;
  EXPECT_EQ(Listed(), (std::vector<std::string>{"A.TXT", "B.TXT", "GONE.TXT"}));
  EXPECT_FALSE(AbortFlag());
}

TEST_F(OperationsTest, RenameOnTheDiskAndInTheCatalogWithOrWithoutTheHistory) {
  WriteFile("c/DOCS/A.TXT", "a");
  WriteFile("c/DOCS/B.TXT", "b");
  WriteFile("c/DOCS/C.TXT", "c");
  OpenOver({"A.TXT", "B.TXT", "C.TXT"}, {"A.TXT", "B.TXT", "C.TXT"});
  FocusDocs();
  // With the history: the entry takes the new name.
  FocusItem("A.TXT");
  Key(kbCtrlO);
  Type("A2.TXT");
  Key(kbAltK);
  Key(kbEnter);
  Pump();
  EXPECT_EQ(ReadFile("c/DOCS/A2.TXT"), "a");
  EXPECT_EQ(Entry(Docs(), "A.TXT"), nullptr);
  EXPECT_EQ(Entry(Docs(), "A2.TXT")->Newest()->status.backup_state, 'b');
  // Without: the backup stays with the old name, the new name is a file to back up.
  FocusItem("B.TXT");
  Key(kbCtrlO);
  Type("B2.TXT");
  Key(kbEnter);
  Pump();
  EXPECT_EQ(ReadFile("c/DOCS/B2.TXT"), "b");
  EXPECT_EQ(Entry(Docs(), "B.TXT")->Newest()->status.backup_state, 'b');
  EXPECT_EQ(Entry(Docs(), "B2.TXT")->Newest()->status.backup_state, '+');
  EXPECT_EQ(Listed(), (std::vector<std::string>{"A2.TXT", "B.TXT", "B2.TXT", "C.TXT"}));
  EXPECT_TRUE(window->Set()->modified);
  // Onto a name whose entry has backups too, keeping the history: refused before the
  // file is renamed, so that disk and catalog still agree.
  RecordScreens();
  FocusItem("C.TXT");
  Key(kbCtrlO);
  Type("B.TXT");
  Key(kbAltK);
  Key(kbEnter);
  Key(kbEnter);  // the box
  Key(kbEsc);
  Pump();
  EXPECT_TRUE(Saw("The catalog cannot join the histories of these two names.")) << seen;
  EXPECT_EQ(ReadFile("c/DOCS/C.TXT"), "c");
  EXPECT_NE(Entry(Docs(), "C.TXT"), nullptr);
}

TEST_F(OperationsTest, RenameInTheCatalogOnlyRefusesANameWithASeparator) {
  WriteFile("c/DOCS/A.TXT", "a");
  OpenOver({"A.TXT"}, {"A.TXT"});
  FocusDocs();
  RecordScreens();
  Key(kbCtrlN);
  for (int i = 0; i < 8; ++i) Key(kbBack);
  Type("X\\Y.TXT");
  Key(kbEnter);
  Key(kbEnter);  // the box
  Pump();
  EXPECT_TRUE(Saw("\"X\\Y.TXT\" cannot name a file")) << seen;
  EXPECT_NE(Entry(Docs(), "A.TXT"), nullptr);
  Key(kbCtrlN);
  for (int i = 0; i < 8; ++i) Key(kbBack);
  Type("NEW.TXT");
  Key(kbEnter);
  Pump();
  EXPECT_NE(Entry(Docs(), "NEW.TXT"), nullptr);
  EXPECT_TRUE(Exists("c/DOCS/A.TXT"));  // the catalog only
}

TEST_F(OperationsTest, MovedVersionsJoinTheEntriesOfTheTargetDirectory) {
  WriteFile("c/DOCS/A.TXT", "a");
  WriteFile("c/DOCS/B.TXT", "b");
  OpenOver({"A.TXT", "B.TXT"}, {"A.TXT", "B.TXT"});
  catalog::DirectoryEntry& c = window->Set()->DriveAt(0)->root();
  std::filesystem::create_directories(dir_ + "/c/NEW");
  catalog::DirectoryEntry& dest = AddDir(c, "NEW");
  catalog::FileEntry& there = AddFile(dest, "A.TXT", 1, '-', Entry(Docs(), "A.TXT")->GetTime());
  there.Newest()->file_info = Entry(Docs(), "A.TXT")->Newest()->file_info;
  window->RebuildLines();
  FocusDocs();
  Tag("A.TXT");
  Tag("B.TXT");
  RecordScreens();
  FileVersion* a = Entry(Docs(), "A.TXT")->Newest();
  target = "C:\\NEW";
  Key(kbCtrlF);
  Key(kbEnter);  // B.TXT is not there yet: OK
  Pump();
  EXPECT_EQ(chooser_help, (std::vector<uint16_t>{hcMoveTarget}));
  EXPECT_TRUE(Saw("B.TXT is not in the target directory yet. Move it there?")) << seen;
  EXPECT_EQ(Docs()->Count(), 0);
  EXPECT_EQ(Entry(Dir("C:\\NEW"), "A.TXT")->Newest(), a);
  EXPECT_EQ(*a->dir_path, "C:\\NEW");
  EXPECT_EQ(Entry(Dir("C:\\NEW"), "B.TXT")->Newest()->status.backup_state, 'b');
  EXPECT_TRUE(Listed().empty());
}

TEST_F(OperationsTest, MoveTargetsThatCannotBeAreRefused) {
  WriteFile("c/DOCS/A.TXT", "a");
  std::filesystem::create_directories(dir_ + "/c/ELSEWHERE");
  OpenOver({"A.TXT"}, {"A.TXT"});
  FocusDocs();
  RecordScreens();
  for (const char* t : {"C:\\DOCS", "C:\\ELSEWHERE"}) {
    target = t;
    Key(kbCtrlF);
    Key(kbEnter);
    Pump();
  }
  EXPECT_TRUE(Saw("The target is the directory itself.")) << seen;
  EXPECT_TRUE(Saw("The target directory is not in the catalog.")) << seen;
  EXPECT_NE(Entry(Docs(), "A.TXT"), nullptr);
}

TEST_F(OperationsTest, TheTreeMovesADirectorysDataAndShowsWhereItsCursorIsNow) {
  WriteFile("c/DOCS/A.TXT", "a");
  OpenOver({"A.TXT"}, {"A.TXT"});
  catalog::DirectoryEntry& c = window->Set()->DriveAt(0)->root();
  std::filesystem::create_directories(dir_ + "/c/NEW");
  AddDir(c, "NEW");
  window->RebuildLines();
  Pump();
  Key(kbDown);
  Key(kbDown);  // C:\DOCS
  Pump();
  ASSERT_EQ(window->Tree()->CursorDirectory(), Docs());
  target = "C:\\NEW";
  Key(kbCtrlF);
  Pump();
  EXPECT_EQ(Docs(), nullptr);
  ASSERT_NE(Dir("C:\\NEW"), nullptr);
  EXPECT_NE(Entry(Dir("C:\\NEW"), "A.TXT"), nullptr);
  // The list shows the directory under the cursor now, never the one that went.
  EXPECT_EQ(window->List()->Directory(), window->Tree()->CursorDirectory());
  // On the set's own line the command does nothing.
  Key(kbCtrlPgUp);
  Key(kbCtrlF);
  Pump();
  EXPECT_EQ(chooser_help.size(), 1u);
}

TEST_F(OperationsTest, ViewCommandsCheckTheFileAndOpenTheirWindows) {
  WriteFile("c/DOCS/A.TXT", "line\tone\n");
  OpenOver({"A.TXT", "GONE.TXT"});
  FocusDocs();
  FocusItem("A.TXT");
  Key(kbCtrlV);
  Pump();
  auto* text = dynamic_cast<TextViewerWindow*>(app->desktop->Current());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->size.x, 72);
  EXPECT_EQ(text->size.y, 15);
  EXPECT_EQ(text->origin.x, (app->desktop->size.x - 72) / 2);
  Key(FunctionKey(3, kbAltShift));
  Pump();
  Key(kbCtrlX);
  Pump();
  auto* hex = dynamic_cast<HexViewerWindow*>(app->desktop->Current());
  ASSERT_NE(hex, nullptr);
  EXPECT_EQ(hex->title, "C:\\DOCS\\A.TXT (9 bytes)");
  Key(FunctionKey(3, kbAltShift));
  Pump();
  // A file that is gone: Retry or Abort, and no window after Abort.
  RecordScreens();
  FocusItem("GONE.TXT");
  Key(kbCtrlX);
  Key(kbEsc);
  Pump();
  EXPECT_TRUE(Saw("File not found: C:\\DOCS\\GONE.TXT")) << seen;
  EXPECT_EQ(app->desktop->Current(), window);
}

}  // namespace
}  // namespace qv::app
