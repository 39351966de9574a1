// The rename and attribute dialogs: what they refuse (the dialog staying open), what OK
// changes on the disk or in the catalog, and that Cancel changes nothing.
#include "app/fileops/file_dialogs.h"

#include "app_fileops/fileops_fixture.h"

namespace qv::app {
namespace {

using std::filesystem::perms;

class DialogsTest : public FileOpsTest {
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
  std::string seen;
};

TEST_F(DialogsTest, RenameRefusesWhatCannotBeTheNewNameAndStaysOpen) {
  WriteFile("c/DOCS/A.TXT", "a");
  WriteFile("c/DOCS/B.TXT", "b");
  RecordScreens();
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {
      {"A.TXT", "The new name is the same as the old one."},
      {"SUB\\X", "\"SUB\\X\" cannot name a file"},
      {"a/b", "\"a/b\" cannot name a file"},
      {"..", "\"..\" cannot name a file"},
      {"D:X.TXT", "The file cannot be renamed (error 17)."},
      {"B.TXT", "The file cannot be renamed (error 5)."},  // never replaces a file
  };
  for (const auto& c : cases) {
    seen.clear();
    RenameRecord result;
    RenameFileDialog d("C:\\DOCS\\A.TXT", "~K~eep history", &result);
    Type(c.typed);
    Key(kbEnter);  // OK: the box
    Key(kbEnter);  // the box's OK: back in the dialog, which is still open
    Key(kbEsc);
    RenameRecord start;
    EXPECT_EQ(app->ExecuteDialog(d, &start), ui::cmCancel) << c.typed;
    EXPECT_TRUE(Saw(c.message)) << c.typed << "\n" << seen;
    EXPECT_EQ(ReadFile("c/DOCS/A.TXT"), "a") << c.typed;
    EXPECT_EQ(ReadFile("c/DOCS/B.TXT"), "b") << c.typed;
  }
}

TEST_F(DialogsTest, RenameKeepsTheNameAsTypedAndHandsBackTheCheckBox) {
  WriteFile("c/DOCS/REPORT.TXT", "r");
  RenameRecord result;
  RenameFileDialog d("C:\\DOCS\\REPORT.TXT", "~K~eep history", &result);
  // The old name shows in the label; the input line has the focus.
  EXPECT_TRUE(d.NameLine()->GetState(ui::sfSelected));
  Type("report.txt");  // another name on this system, where case counts
  Key(kbTab);
  Key(kbSpace);  // the check box
  Key(kbEnter);
  RenameRecord start;
  EXPECT_EQ(app->ExecuteDialog(d, &start), ui::cmOK);
  EXPECT_EQ(result.Name(), "report.txt");
  EXPECT_EQ(result.check, 1);
  EXPECT_FALSE(Exists("c/DOCS/REPORT.TXT"));
  EXPECT_EQ(ReadFile("c/DOCS/report.txt"), "r");
  // A long name is kept whole.
  const std::string long_name(200, 'n');
  RenameFileDialog d2("C:\\DOCS\\report.txt", "~K~eep history", &result);
  Type(long_name);
  Key(kbEnter);
  RenameRecord empty;
  EXPECT_EQ(app->ExecuteDialog(d2, &empty), ui::cmOK);
  EXPECT_EQ(result.check, 0);
  EXPECT_EQ(ReadFile("c/DOCS/" + long_name), "r");
}

TEST_F(DialogsTest, AttributesDialogShowsTheFileAndChangesOnlyWhatItShows) {
  WriteFile("c/DOCS/.hidden", "h", perms(0555));  // read-only, hidden, executable
  uint16_t attr = 0;
  int error = 0;
  std::unique_ptr<AttributesDialog> d = AttributesDialog::Make("C:\\DOCS\\.hidden", &attr, &error);
  ASSERT_NE(d, nullptr);
  // Read-only and Hidden checked, Archive too (every file has it here), System clear.
  EXPECT_EQ(d->Boxes()->value, 0b1011u);
  EXPECT_FALSE(d->Boxes()->ButtonState(3));  // hidden is the name's dot: not the box's
  Pump();
  Key(kbDown);
  Key(kbSpace);  // Read-only off
  Key(kbEnter);
  EXPECT_EQ(app->ExecuteDialog(*d, nullptr), ui::cmOK);
  EXPECT_EQ(attr, kAttrArchive | kAttrHidden | kAttrExecute);
  EXPECT_NE(Perms("c/DOCS/.hidden") & perms::owner_write, perms::none);
  EXPECT_NE(Perms("c/DOCS/.hidden") & perms::owner_exec, perms::none);  // kept
  // Cancel changes nothing.
  d = AttributesDialog::Make("C:\\DOCS\\.hidden", &attr, &error);
  Key(kbDown);
  Key(kbSpace);
  Key(kbEsc);
  EXPECT_EQ(app->ExecuteDialog(*d, nullptr), ui::cmCancel);
  EXPECT_NE(Perms("c/DOCS/.hidden") & perms::owner_write, perms::none);
  // A file that is gone gives no dialog, and its DOS error.
  EXPECT_EQ(AttributesDialog::Make("C:\\DOCS\\GONE", &attr, &error), nullptr);
  EXPECT_EQ(error, 2);
}

TEST_F(DialogsTest, AttributesThatCannotBeSetAreToldAndTheDialogStays) {
  WriteFile("c/DOCS/F.TXT", "f");
  RecordScreens();
  uint16_t attr = 0;
  int error = 0;
  std::unique_ptr<AttributesDialog> d = AttributesDialog::Make("C:\\DOCS\\F.TXT", &attr, &error);
  ASSERT_NE(d, nullptr);
  faults_->AddFault({HostOp::kSetAttr, "F.TXT", 1, 1, IoResult::kAccessDenied});
  Key(kbDown);
  Key(kbSpace);
  Key(kbEnter);  // the box
  Key(kbEnter);
  Key(kbEnter);  // OK again: it works now
  EXPECT_EQ(app->ExecuteDialog(*d, nullptr), ui::cmOK);
  EXPECT_TRUE(Saw("Error 5 changing the attributes of C:\\DOCS\\F.TXT.")) << seen;
  EXPECT_EQ(Perms("c/DOCS/F.TXT") & perms::owner_write, perms::none);
}

TEST_F(DialogsTest, CatalogAttributesChangeOnlyTheCatalogAndOnlyWhenChanged) {
  WriteFile("c/DOCS/A.TXT", "a");
  OpenOver({"A.TXT"}, {"A.TXT"});
  catalog::FileVersion& v = *Entry(Docs(), "A.TXT")->Newest();
  v.file_info.attr = kAttrArchive | kAttrExecute;
  window->Set()->modified = false;
  {
    MasterIndexAttributesDialog d(v);
    EXPECT_EQ(d.Boxes()->value, 0b0001u);
    Key(kbEnter);  // OK without a change
    EXPECT_EQ(app->ExecuteDialog(d, nullptr), ui::cmOK);
    EXPECT_FALSE(window->Set()->modified);
  }
  {
    MasterIndexAttributesDialog d(v);
    Key(kbDown);
    Key(kbDown);
    Key(kbSpace);  // System on: the catalog keeps all four
    Key(kbEnter);
    EXPECT_EQ(app->ExecuteDialog(d, nullptr), ui::cmOK);
  }
  EXPECT_EQ(v.file_info.attr, kAttrArchive | kAttrSystem | kAttrExecute);
  EXPECT_TRUE(window->Set()->modified);
  EXPECT_NE(Perms("c/DOCS/A.TXT") & perms::owner_write, perms::none);  // the disk: untouched
}

TEST(CheckNewName, OneNameWithoutSeparatorsOrADrive) {
  const struct {
    const char* name;
    uint16_t text;
    int error;
  } cases[] = {
      {"NEW.TXT", 0, 0},
      {"Dpkg::Deps.3", 0, 0},
      {"C:X", kNotAFileNameText, 0},
      {"c:", kNotAFileNameText, 0},
      {"d:X", 7003, 17},
      {"a:b", 7003, 17},
      {"x\\y", kNotAFileNameText, 0},
      {"x/y", kNotAFileNameText, 0},
      {"", kNotAFileNameText, 0},
      {".", kNotAFileNameText, 0},
  };
  for (const auto& c : cases) {
    int error = -1;
    EXPECT_EQ(CheckNewName(c.name, 'C', &error), c.text) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  EXPECT_EQ(CheckNewName(std::string("a\0b", 3), 'C', nullptr), kNotAFileNameText);
}

}  // namespace
}  // namespace qv::app
