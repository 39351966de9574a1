/*
 * Builds the program's menu bar, status line, about box and plain dialogs from the framework's
 * view classes, and hands them to a ResourceWriter under fixed keys. Small builders (NewDialog,
 * AddLine, AddCluster, AddButtons, OkCancelHelp) place controls by row and column inside dialogs
 * that are centred when shown. Most dialog builders select their first control as the last step,
 * after the buttons have been inserted. AddProgramViews registers the view types, collects every
 * view with its key in one KeyedViews list, and passes the list to StoreViews. StoreViews
 * serialises the views in list order and stops at the first one that fails. The help contexts
 * given to dialogs and menu items are the same values that the status line's ranges match.
 */
#include "tools/mkrez/program_resources.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/commands.h"
#include "framework/screen/keys.h"
#include "framework/ui/controls.h"
#include "framework/ui/hint_status_line.h"
#include "framework/ui/menu.h"
#include "framework/ui/view_stream.h"
#include "framework/ui/window.h"

namespace qv::mkrez {
namespace {

using namespace qv::ui;

// The program's command numbers that the menu bar and the status line send.
using namespace qv::cm;

// Help contexts of the stored dialogs (their status-line hints and help topics).
// clang-format off
enum Context : uint16_t {
  hcFormatSetup = 2152, hcSourceDialog = 2153, hcDestDialog = 2154, hcGlobalDialog = 2155,
  hcLocalDialog = 2156, hcCompressDialog = 2157, hcVersionsDialog = 2158,
  hcDisplayPref = 2159, hcErrorLogPref = 2160, hcInstallViewer = 2161,
  hcConfirmDelete = 2162, hcDeleteWhich = 2163, hcSearchDialog = 2164, hcRunDialog = 2165,
  // hcFirstDialog and hcLastDialog are not one dialog's context but the bounds of the status
  // line's dialog entry. Every dialog context from hcFormatSetup to hcAboutBox falls between them,
  // so each of those dialogs shows the F1 and Esc hints.
  hcAboutBox = 2170, hcFirstDialog = 2150, hcLastDialog = 2170,
  // These three contexts appear only as one-context ranges in MainStatusLine, each paired with the
  // item for its own key combination.
  hcAltHeld = 9100, hcCtrlHeld = 9101, hcShiftHeld = 9102,
  // The text and hex viewers and the viewers' Find dialog.
  hcTextViewer = 2171, hcHexViewer = 2172, hcViewerFind = 2173,
  // The file search while it walks, and once it has ended.
  hcFileSearch = 2141, hcFileSearchEnded = 2175,
  // The topics the menu items lead to: each item F1 explains; hcMenus tells of the menus
  // and of the commands that have no topic of their own.
  hcDefinitionFiles = 2006, hcHelpIndex = 2017, hcBackupSetWindow = 2021, hcHelpOnHelp = 2109,
  hcRestoreDirectory = 2114, hcFileAssociations = 2124, hcSelectFormat = 2129,
  hcIntegrity = 2130, hcRebuild = 2136, hcPaletteFile = 2140, hcReuseDisk = 2151,
  hcMouse = 2166, hcColors = 2167, hcInspectDrive = 2168, hcMenus = 2174,
  hcHowToBackUp = 23080, hcHowToRestore = 23082, hcKeys = 23093, hcDrives = 23098,
  hcErrors = 23099,
};
// clang-format on

// A longest host name: input lines that take one accept 255 bytes and scroll.
constexpr int kNameBytes = 255;

// Every dialog starts at the origin with the given size. ofCentered positions it when it is shown,
// so the rects of its controls are relative to the dialog, not to the screen. The help context
// chooses the status line entry and the help topic.
std::unique_ptr<Dialog> NewDialog(int width, int height, std::string title, uint16_t help) {
  auto d = std::make_unique<Dialog>(Rect(0, 0, width, height), std::move(title));
  d->options |= ofCentered;
  d->helpCtx = help;
  return d;
}

// A label above its input line, which spans the dialog's inner width from column 3.
InputLine* AddLine(Dialog& d, int y, std::string label, int max_len,
                   std::unique_ptr<Validator> validator = nullptr, int width = 0) {
  // With no width given, the line runs from column 3 to three columns short of the right edge. For
  // example, a 60-wide dialog gets a 54-column line spanning columns 3 to 57.
  if (width <= 0) width = d.size.x - 6;
  // The input line sits one row below y, and the label sits on row y itself. The label is linked
  // to the line, so its hot key moves focus there.
  auto* line = d.Add(
      std::make_unique<InputLine>(Rect(3, y + 1, 3 + width, y + 2), max_len, std::move(validator)));
  // The label starts one column left of the line and is as wide as the measured label text plus
  // one.
  d.Insert(std::make_unique<Label>(Rect(2, y, 3 + CStrLen(label) + 1, y + 1), label, line));
  return line;
}

// C is a cluster class constructed from a rect and its item texts, such as RadioButtons or
// CheckBoxes. Its label goes on the row above the cluster, starting one column to its left.
template <class C>
C* AddCluster(Dialog& d, Rect r, std::string label, std::vector<std::string> items) {
  auto* c = d.Add(std::make_unique<C>(r, std::move(items)));
  d.Insert(std::make_unique<Label>(Rect(r.a.x - 1, r.a.y - 1, r.a.x + CStrLen(label) + 1, r.a.y),
                                   label, c));
  return c;
}

// One button's title (with its ~hot key~), the command it sends, and its button flags.
struct ButtonSpec {
  const char* title;
  uint16_t command;
  uint8_t flags;
};

// Buttons of equal width, centred on row y.
void AddButtons(Dialog& d, int y, std::vector<ButtonSpec> buttons) {
  // All buttons take the width of the widest title plus 4, and they are separated by gaps of 2.
  // For example, with "Cancel" as the widest title at 6 columns, three buttons total 3*10+2*2 = 34
  // columns, and in a 60-wide dialog the first one starts at column (60-34)/2 = 13.
  int width = 0;
  for (const ButtonSpec& b : buttons) width = std::max(width, CStrLen(b.title) + 4);
  int total = int(buttons.size()) * width + (int(buttons.size()) - 1) * 2;
  int x = (d.size.x - total) / 2;
  for (const ButtonSpec& b : buttons) {
    d.Insert(std::make_unique<Button>(Rect(x, y, x + width, y + 2), b.title, b.command, b.flags));
    x += width + 2;
  }
}

// Buttons are two rows tall, so placing them at size.y-3 puts them on the third- and second-last
// rows, just inside the frame.
void OkCancelHelp(Dialog& d) {
  AddButtons(
      d, d.size.y - 3,
      {{"O~K~", cmOK, bfDefault}, {"Cancel", cmCancel, bfNormal}, {"~H~elp", cmHelp, bfNormal}});
}

// Dialogs that edit one text: a specification, a drive list, a command line.
std::unique_ptr<Dialog> OneLine(std::string title, uint16_t help, std::string label,
                                std::string note, int max_len,
                                std::unique_ptr<Validator> validator = nullptr, int width = 0) {
  // A note needs two extra rows. Without one, the dialog is 9 tall and its buttons sit on rows
  // 6-7. With one, the dialog is 11 tall, the note fills rows 5-6 and the buttons move to rows
  // 8-9.
  auto d = NewDialog(60, note.empty() ? 9 : 11, std::move(title), help);
  InputLine* line = AddLine(*d, 2, std::move(label), max_len, std::move(validator), width);
  if (!note.empty()) d->Insert(std::make_unique<StaticText>(Rect(3, 5, 57, 7), std::move(note)));
  OkCancelHelp(*d);
  // Selecting the line after the buttons are inserted makes the input line, not a button, hold
  // focus when the dialog opens.
  line->Select();
  return d;
}

// The drive line accepts one character and is three columns wide. Its filter admits only the
// letters A to Z in either case.
std::unique_ptr<Dialog> DestDialog() {
  auto d = NewDialog(44, 11, "Destination", hcDestDialog);
  InputLine* drive = AddLine(
      *d, 2, "~D~rive", 1,
      std::make_unique<FilterValidator>(U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
      3);
  AddCluster<RadioButtons>(*d, Rect(14, 3, 40, 5), "~M~edium", {"D~i~sk", "~T~ape"});
  // Three bytes that the caller clears and never reads: a hidden line keeps the record's
  // shape.
  auto* spare = d->Add(std::make_unique<InputLine>(Rect(3, 6, 6, 7), 2));
  // Clearing both bits means the line is neither drawn nor reachable by focus, but it still
  // occupies its place among the dialog's controls.
  spare->state &= uint16_t(~sfVisible);
  spare->options &= uint16_t(~ofSelectable);
  OkCancelHelp(*d);
  drive->Select();
  return d;
}

// The files to compress, and what compresses them: LZW (the form every reader of the media
// takes) or zstd at a level.
std::unique_ptr<Dialog> CompressDialog() {
  // Holds the mask line and its hint, the method radio buttons with a level line beside them, and
  // a note on choosing between the two methods.
  auto d = NewDialog(60, 15, "Compression", hcCompressDialog);
  InputLine* masks = AddLine(*d, 2, "~F~iles to compress", kNameBytes);
  d->Insert(std::make_unique<StaticText>(Rect(3, 4, 57, 5),
                                         "Masks separated by blanks; a mask after - excludes."));
  AddCluster<RadioButtons>(*d, Rect(3, 7, 27, 9), "~M~ethod", {"~L~ZW", "~z~std"});
  // The level line takes at most two characters, and its filter admits digits only. The 1-19 range
  // and the default of 3 are told to the user only by the text below it.
  auto* level = d->Add(std::make_unique<InputLine>(
      Rect(31, 7, 37, 8), 2, std::make_unique<FilterValidator>(U"0123456789")));
  d->Insert(std::make_unique<Label>(Rect(30, 6, 45, 7), "L~e~vel (zstd)", level));
  d->Insert(std::make_unique<StaticText>(
      Rect(3, 10, 57, 12),
      "zstd needs fewer disks; only this program reads it. Level 1-19 (zstd), default 3."));
  OkCancelHelp(*d);
  masks->Select();
  return d;
}

// One sort-order radio cluster and four check-box clusters, laid out in two columns: one from
// column 3 and one from column 31. The single-item "Files shown" box gets focus.
std::unique_ptr<Dialog> DisplayPref() {
  auto d = NewDialog(58, 17, "Display Preferences", hcDisplayPref);
  auto* first =
      AddCluster<CheckBoxes>(*d, Rect(3, 3, 28, 4), "~F~iles shown", {"Hidden and s~y~stem"});
  AddCluster<RadioButtons>(*d, Rect(3, 6, 28, 10), "~S~ort by",
                           {"~N~ame", "E~x~tension", "Si~z~e", "~D~ate and time"});
  AddCluster<CheckBoxes>(*d, Rect(31, 3, 55, 4), "~O~rder", {"Re~v~erse"});
  AddCluster<CheckBoxes>(*d, Rect(31, 6, 55, 7), "~L~etters", {"~U~pper case"});
  AddCluster<CheckBoxes>(*d, Rect(31, 9, 55, 13), "~C~olumns",
                         {"S~i~ze", "D~a~te", "~T~ime", "Attri~b~utes"});
  OkCancelHelp(*d);
  first->Select();
  return d;
}

// The log file's name is not an input line in this dialog. The caller draws the name itself beside
// the "Log file:" text.
std::unique_ptr<Dialog> ErrorLogPref() {
  auto d = NewDialog(64, 17, "Error Log", hcErrorLogPref);
  auto* mode = AddCluster<RadioButtons>(*d, Rect(3, 3, 30, 6), "~M~ode",
                                        {"Log and ~s~how", "~L~og only", "~N~either"});
  AddCluster<CheckBoxes>(*d, Rect(3, 8, 30, 11), "~W~rite to",
                         {"Log w~i~ndow", "Log ~f~ile", "~D~evice"});
  // The caller puts the log file's name on row 3 from column 38.
  d->Insert(std::make_unique<StaticText>(Rect(38, 2, 60, 3), "Log file:"));
  // Nine port choices are packed into a rect five rows tall.
  AddCluster<RadioButtons>(
      *d, Rect(33, 8, 58, 13), "~P~ort",
      {"LPT~1~", "LPT~2~", "LPT~3~", "P~R~N", "COM1", "COM2", "COM3", "COM4", "N~o~ne"});
  OkCancelHelp(*d);
  mode->Select();
  return d;
}

// The message holds two %s slots, and the ParamText is told it takes 2 parameters. The caller
// fills both before running the dialog. Yes, No and Cancel return cmYes, cmNo and cmCancel.
std::unique_ptr<Dialog> ConfirmDelete() {
  auto d = NewDialog(60, 10, "Delete File", hcConfirmDelete);
  d->Insert(std::make_unique<ParamText>(Rect(2, 2, 58, 6),
                                        "\x03"
                                        "Delete this file?\n\x03%s\n\x03%s",
                                        2));
  AddButtons(
      *d, 7,
      {{"~Y~es", cmYes, bfDefault}, {"~N~o", cmNo, bfNormal}, {"Cancel", cmCancel, bfNormal}});
  return d;
}

// The caller tells the two answers apart by command: "All tagged" sends cmYes and "Only this"
// sends cmNo.
std::unique_ptr<Dialog> DeleteWhich() {
  auto d = NewDialog(60, 9, "Delete Files", hcDeleteWhich);
  d->Insert(std::make_unique<StaticText>(Rect(2, 2, 58, 4),
                                         "\x03"
                                         "Delete every tagged file,\n\x03"
                                         "or only the file under the cursor?"));
  AddButtons(*d, 5,
             {{"~A~ll tagged", cmYes, bfDefault},
              {"~O~nly this", cmNo, bfNormal},
              {"Cancel", cmCancel, bfNormal}});
  return d;
}

// The name mask is limited to 12 characters in a 16-column line. The start directory takes a full
// host name across the dialog's width.
std::unique_ptr<Dialog> SearchDialog() {
  auto d = NewDialog(60, 11, "Find Files", hcSearchDialog);
  InputLine* mask = AddLine(*d, 2, "~F~iles named", 12, nullptr, 16);
  AddLine(*d, 4, "~S~tart in", kNameBytes);
  OkCancelHelp(*d);
  mask->Select();
  return d;
}

// A 9-row table: names on the left, in lines of 32 characters; commands on the right, in lines of
// 42 characters. Each row's two lines get separate hot-key labels.
std::unique_ptr<Dialog> FormatSetup() {
  auto d = NewDialog(78, 16, "Format Setup", hcFormatSetup);
  d->Insert(std::make_unique<StaticText>(Rect(5, 1, 28, 2), "Name"));
  d->Insert(std::make_unique<StaticText>(Rect(32, 1, 76, 2), "Command (% is the drive)"));
  std::vector<InputLine*> names;
  // The name lines are labelled ~1~ to ~9~ in the three columns left of column 5, on rows 2 to 10.
  for (int i = 0; i < 9; ++i) {
    auto* line = d->Add(std::make_unique<InputLine>(Rect(5, 2 + i, 28, 3 + i), 32));
    std::string label = "~" + std::to_string(i + 1) + "~";
    d->Insert(std::make_unique<Label>(Rect(2, 2 + i, 5, 3 + i), label, line));
    names.push_back(line);
  }
  // All nine command lines are inserted after all nine name lines, each with a one-letter label in
  // columns 29 to 31.
  for (int i = 0; i < 9; ++i) {
    auto* line = d->Add(std::make_unique<InputLine>(Rect(32, 2 + i, 76, 3 + i), 42));
    // Letters A to J without H, the help button's.
    std::string label = std::string("~") + "ABCDEFGIJ"[i] + "~";
    d->Insert(std::make_unique<Label>(Rect(29, 2 + i, 32, 3 + i), label, line));
  }
  // The buttons are placed at row 12 directly, not through OkCancelHelp, which would put them at
  // size.y-3, which is row 13.
  AddButtons(
      *d, 12,
      {{"O~K~", cmOK, bfDefault}, {"Cancel", cmCancel, bfNormal}, {"~H~elp", cmHelp, bfNormal}});
  // Focus starts on the first format's name, not on a button.
  names[0]->Select();
  return d;
}

// A fixed text of three centred lines with a blank line between them, and a single default OK
// button on row 7.
std::unique_ptr<Dialog> AboutBox() {
  auto d = NewDialog(46, 11, "About", hcAboutBox);
  d->Insert(std::make_unique<StaticText>(Rect(2, 2, 44, 6),
                                         "\x03"
                                         "QV Pro Backup\n\x03"
                                         "Version 1.0\n\n\x03"
                                         "Backups of whole drives to disks"));
  AddButtons(*d, 7, {{"O~K~", cmOK, bfDefault}});
  return d;
}

std::unique_ptr<MenuBar> MainMenu() {
  // m only shortens MakeMenu. Each submenu below builds its item vector in a lambda that is called
  // on the spot, so each vector is complete before it is wrapped.
  auto m = [](std::vector<MenuItem> items) { return MakeMenu(std::move(items)); };
  std::vector<MenuItem> top;
  // MakeItem takes the item text, its command, an optional hot key (0 for none), the help context
  // that F1 opens, and an optional text shown at the right.
  top.push_back(MakeSubMenu(
      "~F~ile", m([] {
        std::vector<MenuItem> v;
        v.push_back(MakeItem("~O~pen...", kOpen, kbF3, hcDefinitionFiles, "F3"));
        v.push_back(MakeItem("Open ~Q~VDATA.BDF", kOpenDefault, 0, hcDefinitionFiles));
        v.push_back(MakeItem("~S~ave", kSave, kbF2, hcDefinitionFiles, "F2"));
        v.push_back(MakeItem("Save ~a~s...", kSaveAs, 0, hcDefinitionFiles));
        // FunctionKey(3, kbAltShift) is the same key that the status line binds to cmClose, so
        // both the menu and the status line close the window on Alt+F3.
        v.push_back(
            MakeItem("~C~lose", cmClose, FunctionKey(3, kbAltShift), hcDefinitionFiles, "Alt+F3"));
        v.push_back(MakeItem("~R~eread drives", kRelog, 0, hcBackupSetWindow));
        v.push_back(MakeLine());
        v.push_back(MakeItem("~D~OS shell", kDosShell, 0, hcRunDialog));
        v.push_back(MakeItem("R~u~n program...", kRunProgram, 0, hcRunDialog));
        v.push_back(MakeLine());
        v.push_back(MakeItem("Exit ~t~o directory", kExitToDirectory, 0, hcDefinitionFiles));
        v.push_back(MakeItem("E~x~it", cmQuit, kbAltX, hcMenus, "Alt+X"));
        return v;
      }()),
      hcMenus));
  top.push_back(MakeSubMenu(
      "~B~ackup", m([] {
        std::vector<MenuItem> v;
        v.push_back(MakeItem("~B~ack up", kBackup, kbF9, hcHowToBackUp, "F9"));
        v.push_back(MakeItem("~R~estore", kRestore, FunctionKey(9, kbCtrlShift), hcHowToRestore,
                             "Ctrl+F9"));
        v.push_back(MakeItem("Restore ~t~o...", kRestoreTo, 0, hcRestoreDirectory));
        v.push_back(MakeLine());
        v.push_back(MakeItem("~O~pen and back up...", kOpenAndBackup, 0, hcHowToBackUp));
        v.push_back(MakeItem("Open and r~e~store...", kOpenAndRestore, 0, hcHowToRestore));
        v.push_back(MakeLine());
        v.push_back(MakeItem("~I~ntegrity check", kIntegrity, 0, hcIntegrity));
        v.push_back(MakeItem("Re~u~se disk...", kReuseDisk, 0, hcReuseDisk));
        v.push_back(MakeItem("Rebui~l~d definition...", kRebuild, 0, hcRebuild));
        return v;
      }()),
      hcMenus));
  top.push_back(MakeSubMenu(
      "~O~ptions", m([] {
        std::vector<MenuItem> v;
        v.push_back(MakeItem("~S~ource drives...", kSourceSetup, 0, hcSourceDialog));
        v.push_back(MakeItem("~D~estination...", kDestSetup, 0, hcDestDialog));
        v.push_back(MakeItem("~G~lobal specification...", kGlobalSetup, 0, hcGlobalDialog));
        v.push_back(MakeItem("~C~ompression...", kCompressSetup, 0, hcCompressDialog));
        v.push_back(MakeItem("~V~ersions kept...", kVersions, 0, hcVersionsDialog, "1"));
        v.push_back(MakeLine());
        // The three toggles carry their On or Off text as a stored parameter.
        v.push_back(MakeItem("Verify ~w~rites", kToggleVerify, 0, hcMenus, "On"));
        v.push_back(MakeItem("~O~verwrite on restore", kToggleOverwrite, 0, hcMenus, "On"));
        v.push_back(MakeItem("Mark ~e~mpty files", kToggleEmptyFiles, 0, hcMenus, "Off"));
        return v;
      }()),
      hcMenus));
  top.push_back(
      MakeSubMenu("~M~edia", m([] {
                    std::vector<MenuItem> v;
                    v.push_back(MakeItem("~I~nspect drive...", kInspectDrive, 0, hcInspectDrive));
                    v.push_back(MakeItem("~E~rase drive...", kEraseDrive, 0, hcInspectDrive));
                    v.push_back(MakeItem("~S~elect format...", kSelectFormat, 0, hcSelectFormat));
                    v.push_back(MakeItem("~F~ormat setup...", kFormatSetup, 0, hcFormatSetup));
                    return v;
                  }()),
                  hcMenus));
  top.push_back(MakeSubMenu(
      "~T~ools", m([] {
        std::vector<MenuItem> v;
        v.push_back(MakeItem("~F~ind files...", kSearch, 0, hcSearchDialog));
        v.push_back(MakeItem("File ~a~ssociations...", kFileAssociations, 0, hcFileAssociations));
        v.push_back(MakeItem("~V~iewer setup...", kViewerSetup, 0, hcInstallViewer));
        return v;
      }()),
      hcMenus));
  top.push_back(
      MakeSubMenu("~P~references", m([] {
                    std::vector<MenuItem> v;
                    v.push_back(MakeItem("~D~isplay...", kDisplayPrefs, 0, hcDisplayPref));
                    v.push_back(MakeItem("~E~rror log...", kErrorLogPrefs, 0, hcErrorLogPref));
                    v.push_back(MakeItem("~C~olours...", kColors, 0, hcColors));
                    v.push_back(MakeItem("~P~alette file...", kPalette, 0, hcPaletteFile));
                    v.push_back(MakeItem("~M~ouse...", kMouse, 0, hcMouse));
                    v.push_back(MakeItem("~T~oggle 25/50 lines", kToggleLines, 0, hcDisplayPref));
                    v.push_back(MakeLine());
                    v.push_back(MakeItem("~L~oad preferences", kLoadPrefs, 0, hcMenus));
                    v.push_back(MakeItem("~S~ave preferences", kSavePrefs, 0, hcMenus));
                    return v;
                  }()),
                  hcMenus));
  top.push_back(MakeSubMenu("~W~indow", m([] {
                              std::vector<MenuItem> v;
                              v.push_back(MakeItem("~T~ile", cmTile, 0, hcMenus));
                              v.push_back(MakeItem("C~a~scade", cmCascade, 0, hcMenus));
                              v.push_back(MakeItem("~Z~oom", cmZoom, kbF5, hcMenus, "F5"));
                              v.push_back(MakeItem("~N~ext", cmNext, kbF6, hcMenus, "F6"));
                              return v;
                            }()),
                            hcMenus));
  top.push_back(
      MakeSubMenu("~H~elp", m([] {
                    std::vector<MenuItem> v;
                    v.push_back(MakeItem("~I~ndex", kHelpIndex, FunctionKey(1, kbShift),
                                         hcHelpIndex, "Shift+F1"));
                    v.push_back(MakeItem("How to ~b~ack up", kHowToBackUp, 0, hcHowToBackUp));
                    v.push_back(MakeItem("How to ~r~estore", kHowToRestore, 0, hcHowToRestore));
                    v.push_back(MakeItem("~K~eys", kKeys, 0, hcKeys));
                    v.push_back(MakeItem("~D~rives, disks and folders", kDrives, 0, hcDrives));
                    v.push_back(MakeItem("~E~rror messages", kErrors, 0, hcErrors));
                    v.push_back(MakeItem("~U~sing help", kHelpOnHelp, 0, hcHelpOnHelp));
                    v.push_back(MakeLine());
                    v.push_back(MakeItem("~A~bout...", kAbout, 0, hcAboutBox));
                    return v;
                  }()),
                  hcMenus));
  // The bar occupies row 0 across 80 columns, and the status line occupies row 24, so together
  // they assume an 80 by 25 screen.
  return std::make_unique<MenuBar>(Rect(0, 0, 80, 1), MakeMenu(std::move(top)));
}

// Each StatusDef covers the help contexts from its first to its second value, inclusive, and lists
// the items shown for them. Entries with an empty text carry only a key and its command.
std::unique_ptr<HintStatusLine> MainStatusLine() {
  std::vector<StatusDef> defs;
  defs.push_back({hcAltHeld,
                  hcAltHeld,
                  {{"~Alt+X~ Exit", kbAltX, cmQuit},
                   {"~Alt+F3~ Close", FunctionKey(3, kbAltShift), cmClose}}});
  defs.push_back(
      {hcCtrlHeld, hcCtrlHeld, {{"~Ctrl+F9~ Restore", FunctionKey(9, kbCtrlShift), kRestore}}});
  defs.push_back(
      {hcShiftHeld, hcShiftHeld, {{"~Shift+F1~ Help index", FunctionKey(1, kbShift), kHelpIndex}}});
  // A single entry covers every dialog context, from hcFirstDialog to hcLastDialog.
  defs.push_back({hcFirstDialog,
                  hcLastDialog,
                  {{"~F1~ Help", kbF1, cmHelp}, {"~Esc~ Cancel", kbEsc, cmCancel}}});
  // The viewers: their own keys, and Esc closes them.
  defs.push_back({hcTextViewer,
                  hcHexViewer,
                  {{"~F1~ Help", kbF1, cmHelp},
                   {"~F7~ Find", kbF7, kViewerFind},
                   {"~Shift+F7~ Next", FunctionKey(7, kbShift), kViewerFindNext},
                   {"~Esc~ Close", kbEsc, cmClose},
                   {"", kbF5, cmZoom},
                   {"", kbF6, cmNext},
                   {"", FunctionKey(3, kbAltShift), cmClose},
                   {"", FunctionKey(1, kbShift), kHelpIndex}}});
  // The viewers' Find dialog has a context outside both the viewer range and the dialog range, so
  // it gets its own entry with the dialog keys.
  defs.push_back({hcViewerFind,
                  hcViewerFind,
                  {{"~F1~ Help", kbF1, cmHelp}, {"~Esc~ Cancel", kbEsc, cmCancel}}});
  // The file search: while it walks Esc stops it, once it has ended Esc closes its window.
  defs.push_back(
      {hcFileSearch, hcFileSearch, {{"~F1~ Help", kbF1, cmHelp}, {"~Esc~ Stop", kbEsc, cmCancel}}});
  defs.push_back({hcFileSearchEnded,
                  hcFileSearchEnded,
                  {{"~F1~ Help", kbF1, cmHelp}, {"~Esc~ Close", kbEsc, cmCancel}}});
  // The last entry spans every context from 0 to 0xFFFF and holds the desktop's keys. Every
  // narrower range is listed before it.
  defs.push_back({0,
                  0xFFFF,
                  {{"~F1~ Help", kbF1, cmHelp},
                   {"~F2~ Save", kbF2, kSave},
                   {"~F3~ Open", kbF3, kOpen},
                   {"~F9~ Back up", kbF9, kBackup},
                   {"~F10~ Menu", kbF10, cmMenu},
                   {"~Alt+X~ Exit", kbAltX, cmQuit},
                   {"", kbF5, cmZoom},
                   {"", kbF6, cmNext},
                   {"", FunctionKey(3, kbAltShift), cmClose},
                   {"", FunctionKey(1, kbShift), kHelpIndex}}});
  // One row at the bottom of an 80 by 25 screen.
  return std::make_unique<HintStatusLine>(Rect(0, 24, 80, 25), std::move(defs));
}

}  // namespace

// Views are stored in list order. An empty byte vector from StoreView counts as a failure, which
// names the key. Views added before a failure stay in the writer.
bool StoreViews(ResourceWriter& writer, const KeyedViews& views, std::string* error) {
  for (const auto& [key, view] : views) {
    std::vector<uint8_t> bytes = ui::StoreView(*view);
    if (bytes.empty()) {
      *error = "cannot store " + key;
      return false;
    }
    // When Add fails, the writer has already set *error, so it is passed on unchanged.
    if (!writer.Add(key, bytes, error)) return false;
  }
  return true;
}

bool AddProgramViews(ResourceWriter& writer, std::string* error) {
  // Both registrations happen before any view is built or stored, so the stream knows every class
  // it will meet, including HintStatusLine.
  RegisterViewTypes();
  RegisterHintStatusLine();
  KeyedViews views;
  views.emplace_back("MainMenu", MainMenu());
  views.emplace_back("StatusLine", MainStatusLine());
  views.emplace_back("AboutBox", AboutBox());
  // The keys given here are the names under which the writer files each view.
  views.emplace_back("SourceDialog",
                     OneLine("Source Drives", hcSourceDialog, "~D~rives to back up",
                             "The letters of the drives, for example CD.", kNameBytes));
  views.emplace_back("DestDialog", DestDialog());
  views.emplace_back("GlobalDialog",
                     OneLine("Files to Back Up", hcGlobalDialog, "~F~ile masks",
                             "Masks separated by blanks; a mask after - excludes.", kNameBytes));
  views.emplace_back("LocalDialog",
                     OneLine("Files of This Directory", hcLocalDialog, "~F~ile masks",
                             "Masks separated by blanks; a mask after - excludes.", kNameBytes));
  views.emplace_back("CompressDialog", CompressDialog());
  // Up to 10 characters in an 8-column line, checked by a range validator for 1 to 64.
  views.emplace_back("VersionsDialog",
                     OneLine("Versions", hcVersionsDialog, "~V~ersions kept, newest included",
                             "From 1 to 64. Older versions are marked for discarding and go at "
                             "the next backup.",
                             10, std::make_unique<RangeValidator>(1, 64), 8));
  views.emplace_back("FormatSetup", FormatSetup());
  views.emplace_back("DisplayPref", DisplayPref());
  views.emplace_back("ErrorLogPref", ErrorLogPref());
  views.emplace_back("InstallViewerDialog",
                     OneLine("External Viewer", hcInstallViewer, "~V~iewer program",
                             "The program that shows a file; its name follows.", kNameBytes));
  views.emplace_back("ConfirmDelete", ConfirmDelete());
  views.emplace_back("DeleteWhich", DeleteWhich());
  views.emplace_back("SearchDialog", SearchDialog());
  // An empty note gives the 9-row form of OneLine, with no text under the line.
  views.emplace_back("RunDialog",
                     OneLine("Run Program", hcRunDialog, "~C~ommand line", "", kNameBytes));
  return StoreViews(writer, views, error);
}

}  // namespace qv::mkrez
