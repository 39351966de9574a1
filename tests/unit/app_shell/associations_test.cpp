// Files opened with other programs: the table of associations and its dialogs (a working
// copy that only OK takes over, the checks of the Edit Association dialog), opening a
// listed file with its association or as a program (the parameter dialog), the external
// viewer, and the list's keys. The commands run are a small script that records its
// arguments, so that what reached the command is seen exactly.
#include "app/tools/associations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_shell/shell_fixture.h"
#include "base/commands.h"

namespace qv::app {
namespace {

using namespace qv::ui;
using settings::Association;

TEST(AssociationLine, ExtensionInThirteenColumnsAndLongCommandsShowTheirCut) {
  struct Case {
    Association item;
    int width;
    std::string line;
  } const cases[] = {
      {{".TXT", "edit", false}, 60, ".TXT          edit"},
      {{".", "cat", false}, 60, ".             cat"},
      // Exactly as wide as the list: whole.
      {{".C", std::string(46, 'x'), false}, 60, ".C            " + std::string(46, 'x')},
      // One column more: columns 56 to 58 become dots, 59 and 60 stay.
      {{".C", std::string(44, 'x') + "ABC", false},
       60,
       ".C            " + std::string(41, 'x') + "...AB"},
      {{".DOC", "wörd ünd mehr", false}, 16, ".DOC       ...wö"},
  };
  for (const Case& c : cases) EXPECT_EQ(AssociationLine(c.item, c.width), c.line) << c.line;
}

TEST(FileExtension, TheLastDotOfTheNameOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\DOCS\\REPORT.TXT", ".TXT"}, {"C:\\DOCS\\archive.tar.gz", ".gz"},
      {"C:\\DOCS.2024\\README", ""},    {"C:\\DOCS\\.profile", ""},
      {"C:\\DOCS\\NAME.", ""},          {"C:NOTES.md", ".md"},
      {"C:\\a; rm -rf ~", ""},
  };
  for (const auto& [path, ext] : cases) EXPECT_EQ(FileExtension(path), ext) << path;
}

class AssociationsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The recorder: how many arguments it got, then each on a line of its own.
    WriteFile("bin/rec", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >>\"" + dir_ + "/args.txt\"\n");
    ::chmod((dir_ + "/bin/rec").c_str(), 0755);
    rec_ = dir_ + "/bin/rec";
    // Blanks in a program's path are no trouble once it is quoted.
    std::filesystem::create_directories(dir_ + "/my viewer");
    std::filesystem::copy_file(rec_, dir_ + "/my viewer/view");
  }
  std::vector<std::string> Args() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile("args.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(dir_ + "/args.txt");
    return lines;
  }
  std::string Host(const std::string& rel) { return dir_ + "/c/" + rel; }
  settings::AssociationList& Table() { return Prefs().associations; }
  std::string rec_;
};

TEST_F(AssociationsTest, OkTakesTheEditedTableOverAndCancelLeavesItAsItWas) {
  Start();
  Table().Append(Association(".TXT", "edit", false));
  // Add ".md" with "cat" (the proposed extension typed over), edit the first item's
  // command, then Cancel: nothing changed.
  Keys({kbAltA});
  Type(".md");
  Keys({kbTab});
  Type("cat");
  Keys({kbEnter, kbHome, kbAltE, kbTab, kbEnd});
  Type(" /R");
  Keys({kbEnter, kbEsc});
  Command(cm::kFileAssociations);
  ASSERT_TRUE(Saw(".MD           cat")) << Screen();
  EXPECT_TRUE(Saw(".TXT          edit /R"));
  EXPECT_TRUE(Saw(".2WF")) << "Add proposes the extension it was given";
  ASSERT_EQ(Table().size(), 1u);
  EXPECT_EQ(Table().at(0), Association(".TXT", "edit", false));

  // The same, with the prompt box ticked, then Delete of the first item, and OK.
  Keys({kbAltA});
  Type(".md");
  Keys({kbTab});
  Type("cat");
  Keys({kbTab, kbSpace, kbEnter, kbHome, kbAltE, kbTab, kbEnd});
  Type(" /R");
  Keys({kbEnter, kbHome, kbAltD, kbEnter, kbAltO});
  Command(cm::kFileAssociations);
  EXPECT_TRUE(Saw("Delete association for .TXT?"));
  ASSERT_EQ(Table().size(), 1u);
  EXPECT_EQ(Table().at(0), Association(".MD", "cat", true));
  EXPECT_EQ(Table().limit, 10) << "the program's table keeps its own growth figures";
}

TEST_F(AssociationsTest, DeletingTheLastItemTurnsEditAndDeleteOffAndTheShellBackOnAfter) {
  Start();
  Table().Append(Association(".TXT", "edit", false));
  ASSERT_TRUE(View::CommandEnabled(cm::kDosShell));
  // Delete, confirmed; then Edit and Delete again, which must do nothing; then OK.
  Keys({kbAltD, kbEnter, kbAltE, kbAltD, kbAltO});
  Command(cm::kFileAssociations);
  EXPECT_TRUE(Table().empty());
  EXPECT_FALSE(Saw("Edit Association"));
  // Edit and Delete are the shell's and the run dialog's numbers outside the dialog.
  EXPECT_TRUE(View::CommandEnabled(cm::kDosShell));
  EXPECT_TRUE(View::CommandEnabled(cm::kRunProgram));
}

TEST_F(AssociationsTest, TheEditDialogChecksTheExtensionAndTheCommand) {
  Start();
  // "txt" has no dot: the box, and the focus stays; a blank command: the other box. Then
  // Cancel all the way.
  Keys({kbAltA});
  Type("txt");
  Keys({kbTab, kbEnter, kbHome});
  Type(".");
  Keys({kbTab});
  Type("   ");
  Keys({kbEnter, kbEnter, kbEsc, kbEsc});
  Command(cm::kFileAssociations);
  EXPECT_TRUE(Saw("Enter an valid file extension")) << Screen();
  EXPECT_TRUE(Saw("Field can not be blank."));
  EXPECT_TRUE(Table().empty());
}

TEST_F(AssociationsTest, AFileIsOpenedWithItsCommandAndItsHostPathAsOneArgument) {
  WriteFile("c/DOCS/REPORT.TXT", "r");
  WriteFile("c/DOCS/README", "n");
  WriteFile("c/DOCS/a; rm -rf ~", "x");
  WriteFile("c/DOCS/$(touch made) `touch made` it's.txt", "q");
  WriteFile("home/keep", "k");
  setenv("HOME", (dir_ + "/home").c_str(), 1);
  Start();
  Table().Append(Association(".TXT", rec_ + " /R", false));
  Table().Append(Association(".", rec_, false));

  OpenFile("C:\\DOCS\\REPORT.TXT");
  EXPECT_EQ(Args(), (std::vector<std::string>{"2", "/R", Host("DOCS/REPORT.TXT")}));
  // No extension: the "." association.
  OpenFile("C:\\DOCS\\README");
  EXPECT_EQ(Args(), (std::vector<std::string>{"1", Host("DOCS/README")}));
  // Names that would be commands of their own reach the command whole, and never run.
  OpenFile("C:\\DOCS\\a; rm -rf ~");
  EXPECT_EQ(Args(), (std::vector<std::string>{"1", Host("DOCS/a; rm -rf ~")}));
  OpenFile("C:\\DOCS\\$(touch made) `touch made` it's.txt");
  EXPECT_EQ(Args(), (std::vector<std::string>{"2", "/R",
                                              Host("DOCS/$(touch made) `touch made` it's.txt")}));
  EXPECT_FALSE(Exists("c/made"));
  EXPECT_FALSE(Exists("c/DOCS/made"));
  EXPECT_EQ(ReadFile("home/keep"), "k");
  unsetenv("HOME");
}

TEST_F(AssociationsTest, NoAssociationOrAGoneFileRunsNothing) {
  WriteFile("c/DOCS/PHOTO.JPG", "j");
  Start();
  Table().Append(Association(".TXT", rec_, false));
  Keys({kbEsc});
  OpenFile("C:\\DOCS\\PHOTO.JPG");
  EXPECT_TRUE(Saw("No program is associated with")) << Screen();
  EXPECT_TRUE(Saw("C:\\DOCS\\PHOTO.JPG."));
  // A file removed since it was listed: Retry or Abort; Abort runs nothing.
  Keys({kbEsc});
  OpenFile("C:\\DOCS\\GONE.TXT");
  EXPECT_TRUE(Saw("Retry"));
  EXPECT_TRUE(Args().empty());
}

TEST_F(AssociationsTest, TheParameterDialogAsksForProgramsAndWhenTheAssociationWantsIt) {
  WriteFile("c/DOCS/NOTES.TXT", "n");
  WriteFile("c/DOCS/tool.sh",
            "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >>\"" + dir_ + "/args.txt\"\n");
  ::chmod((dir_ + "/c/DOCS/tool.sh").c_str(), 0755);
  Start();
  Table().Append(Association(".TXT", rec_ + " -v", true));

  // The association's parameters with the quoted path stand in the line; what is typed
  // after them runs as typed.
  Keys({kbEnd});
  Type(" extra");
  Keys({kbEnter});
  OpenFile("C:\\DOCS\\NOTES.TXT");
  EXPECT_TRUE(Saw("Execute Program"));
  EXPECT_TRUE(Saw("/bin/rec")) << Screen();
  EXPECT_EQ(Args(), (std::vector<std::string>{"3", "-v", Host("DOCS/NOTES.TXT"), "extra"}));
  // Cancel runs nothing.
  Keys({kbEsc});
  OpenFile("C:\\DOCS\\NOTES.TXT");
  EXPECT_TRUE(Args().empty());

  // A program: the dialog with an empty line, its own path shown.
  ForgetSeen();
  Type("one 'two three'");
  Keys({kbEnter});
  OpenFile("C:\\DOCS\\tool.sh");
  EXPECT_TRUE(Saw("Executing:  C:\\DOCS\\tool.sh"));
  EXPECT_EQ(Args(), (std::vector<std::string>{"2", "one", "two three"}));
  Keys({kbEsc});
  OpenFile("C:\\DOCS\\tool.sh");
  EXPECT_TRUE(Args().empty());
}

TEST_F(AssociationsTest, TheExternalViewerGetsTheQuotedPath) {
  WriteFile("c/DOCS/a b.txt", "v");
  Start();
  Prefs().viewer_path = "  ";
  Keys({kbEsc});
  ViewExternally("C:\\DOCS\\a b.txt");
  EXPECT_TRUE(Saw("No external viewer is installed.")) << Screen();
  Prefs().viewer_path = dir_ + "/my viewer/view";
  ViewExternally("C:\\DOCS\\a b.txt");
  EXPECT_EQ(Args(), (std::vector<std::string>{"1", Host("DOCS/a b.txt")}));
}

TEST_F(AssociationsTest, TheListOpensItsFocusedFileWithEnterAndProposesItsExtension) {
  WriteFile("c/DOCS/letter.doc", "l");
  Start({"c:"});
  ASSERT_NE(Window(), nullptr);
  Table().Append(Association(".DOC", rec_, false));
  // The tree on C:\DOCS, the list, its only file: Enter opens it.
  Keys({kbDown, kbDown, kbTab});
  Pump();
  Keys({kbEnter});
  Pump();
  EXPECT_EQ(Args(), (std::vector<std::string>{"1", Host("DOCS/letter.doc")})) << Screen();
  // From the list, File associations proposes the focused file's extension.
  ForgetSeen();
  Keys({kbAltA, kbEsc, kbEsc});
  Command(cm::kFileAssociations);
  EXPECT_TRUE(Saw("Extension      .DOC")) << Screen();
}

}  // namespace
}  // namespace qv::app
