// A small program of the framework: a menu, a status line, windows, a dialog with every
// control and message boxes. The unit tests drive it headless; the end-to-end test runs
// it in a terminal (tests/e2e/framework_demo.sh).
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/controls.h"
#include "framework/ui/menu.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/program.h"
#include "framework/ui/scroll.h"
#include "framework/ui/status_line.h"
#include "framework/ui/window.h"

namespace qv::demo {

using namespace qv::ui;

// Command numbers for the demo's own menu and status line entries; HandleEvent below matches on
// these same values.
constexpr uint16_t cmFormDialog = 120, cmSayHello = 121, cmNewWindow = 122, cmTree = 123;

#pragma pack(push, 1)
// Packed so the fields lie back to back in the order RunForm inserts the input line, check boxes,
// radio buttons and list box, with no padding between them.
struct FormData {
  // A length byte followed by up to 20 characters, matching the 20 given to the name InputLine.
  uint8_t name[21];
  uint16_t options;
  uint16_t size;
  ListBoxRec list;
};
#pragma pack(pop)

class DemoApp : public Application {
 public:
  // Initialize runs inside DemoApp's constructor, so any virtual calls it makes reach the
  // overrides below.
  explicit DemoApp(screen::Backend& b) : Application(b) {
    Initialize();
    // fruits_ is filled before data_.list is pointed at it, so the list box record refers to the
    // finished vector.
    fruits_ = {"Apple", "Banana", "Cherry", "Damson", "Elderberry", "Fig", "Grape"};
    // Zeroing leaves no option checked, the first radio button chosen and the first fruit
    // selected; the name and list are then set over it.
    std::memset(&data_, 0, sizeof data_);
    std::memcpy(data_.name, "\x05World", 6);
    data_.list = ListBoxRec{&fruits_, 0};
  }

  // The bar takes only the top row of r: for r from (0,0) to (80,25) it spans (0,0) to (80,1).
  std::unique_ptr<MenuBar> InitMenuBar(const Rect& r) override {
    std::vector<MenuItem> file;
    file.push_back(MakeItem("~D~ialog...", cmFormDialog, kbF2, 0, "F2"));
    file.push_back(MakeItem("~H~ello", cmSayHello, kbF4, 0, "F4"));
    file.push_back(MakeItem("~N~ew window", cmNewWindow, kbF3, 0, "F3"));
    file.push_back(MakeItem("~T~ree", cmTree));
    file.push_back(MakeLine());
    file.push_back(MakeItem("E~x~it", cmQuit, kbAltX, 0, "Alt+X"));
    std::vector<MenuItem> win;
    win.push_back(MakeItem("~T~ile", cmTile));
    win.push_back(MakeItem("C~a~scade", cmCascade));
    win.push_back(MakeItem("~N~ext", cmNext, kbF6, 0, "F6"));
    win.push_back(MakeItem("~C~lose", cmClose, FunctionKey(3, kbAltShift), 0, "Alt+F3"));
    std::vector<MenuItem> top;
    top.push_back(MakeSubMenu("~F~ile", MakeMenu(std::move(file))));
    top.push_back(MakeSubMenu("~W~indow", MakeMenu(std::move(win))));
    return std::make_unique<MenuBar>(Rect(r.a.x, r.a.y, r.b.x, r.a.y + 1),
                                     MakeMenu(std::move(top)));
  }

  // One definition for the whole 0 to 0xFFFF range; the items with empty text bind F10, F6 and
  // Alt+F3 with no label to show.
  std::unique_ptr<StatusLine> InitStatusLine(const Rect& r) override {
    std::vector<StatusDef> defs;
    StatusDef d{0, 0xFFFF, {}};
    d.items.push_back({"~Alt+X~ Exit", kbAltX, cmQuit});
    d.items.push_back({"~F2~ Dialog", kbF2, cmFormDialog});
    d.items.push_back({"~F3~ Window", kbF3, cmNewWindow});
    d.items.push_back({"", kbF10, cmMenu});
    d.items.push_back({"", kbF6, cmNext});
    d.items.push_back({"", FunctionKey(3, kbAltShift), cmClose});
    defs.push_back(std::move(d));
    // The status line is the bottom row of r.
    return std::make_unique<StatusLine>(Rect(r.a.x, r.b.y - 1, r.b.x, r.b.y), std::move(defs));
  }

  // The base class runs first; only commands that are still set after it are handled here, and
  // each is cleared before its action runs.
  void HandleEvent(Event& e) override {
    Application::HandleEvent(e);
    if (e.what != evCommand) return;
    switch (e.message.command) {
      case cmFormDialog:
        ClearEvent(e);
        RunForm();
        break;
      case cmSayHello:
        ClearEvent(e);
        SayHello();
        break;
      case cmNewWindow:
        ClearEvent(e);
        NewWindow();
        break;
      case cmTree:
        ClearEvent(e);
        NewTree();
        break;
      default:
        break;
    }
  }

  // k cycles 0 to 7, so each new window sits 3 columns right and 1 row down from the previous one,
  // and the ninth window starts over at k = 1, Rect(3, 1, 43, 13).
  void NewWindow() {
    ++windows_;
    int k = windows_ % 8;
    // The last argument is windows_ mod 10, so window 12 gets 2.
    auto w = std::make_unique<Window>(Rect(k * 3, k, 40 + k * 3, 12 + k),
                                      "Window " + std::to_string(windows_), windows_ % 10);
    w->Insert(std::make_unique<StaticText>(
        Rect(2, 2, 36, 6), "\x03Window number " + std::to_string(windows_) +
                               "\n\nDrag the title to move it, the corner to resize."));
    InsertWindow(std::move(w));
  }

  // Builds Drives with C: holding DOCS (with LETTERS) and WORK, and D: holding DATA.
  void NewTree() {
    auto root = std::make_unique<OutlineNode>();
    root->text = "Drives";
    OutlineNode* c = root->Add("C:");
    c->Add("DOCS")->Add("LETTERS");
    c->Add("WORK");
    root->Add("D:")->Add("DATA");
    auto w = std::make_unique<Window>(Rect(10, 3, 50, 15), "Tree", 0);
    // The scroll bar is inserted first so its pointer can be handed to the Outline, whose right
    // edge at 39 meets the bar's column.
    auto* bar =
        static_cast<ScrollBar*>(w->Insert(std::make_unique<ScrollBar>(Rect(39, 1, 40, 11))));
    w->Insert(std::make_unique<Outline>(Rect(1, 1, 39, 11), nullptr, bar, std::move(root)));
    InsertWindow(std::move(w));
  }

  uint16_t RunForm() {
    Dialog d(Rect(0, 0, 60, 18), "Every control");
    d.options |= ofCentered;
    // Centred by hand as well: on an 80 by 23 desktop the origin is (10, 2), and y is kept at 0 or
    // above when the desktop is shorter than the dialog.
    d.origin = {desktop->size.x / 2 - 30, std::max(0, desktop->size.y / 2 - 9)};
    auto* name =
        static_cast<InputLine*>(d.Insert(std::make_unique<InputLine>(Rect(12, 2, 34, 3), 20)));
    // Each Label gets a pointer to its control, so the control is inserted before its label.
    d.Insert(std::make_unique<Label>(Rect(2, 2, 11, 3), "~N~ame", name));
    auto* opts = static_cast<CheckBoxes*>(d.Insert(std::make_unique<CheckBoxes>(
        Rect(2, 5, 24, 8), std::vector<std::string>{"~V~erify", "~C~ompress", "~Q~uiet"})));
    d.Insert(std::make_unique<Label>(Rect(2, 4, 12, 5), "~O~ptions", opts));
    auto* size = static_cast<RadioButtons*>(d.Insert(std::make_unique<RadioButtons>(
        Rect(26, 5, 42, 8), std::vector<std::string>{"~S~mall", "~M~edium", "~L~arge"})));
    d.Insert(std::make_unique<Label>(Rect(26, 4, 34, 5), "S~i~ze", size));
    auto* bar = static_cast<ScrollBar*>(d.Insert(std::make_unique<ScrollBar>(Rect(57, 5, 58, 10))));
    auto* list =
        static_cast<ListBox*>(d.Insert(std::make_unique<ListBox>(Rect(44, 5, 57, 10), 1, bar)));
    d.Insert(std::make_unique<Label>(Rect(44, 4, 52, 5), "~F~ruit", list));
    d.Insert(
        std::make_unique<StaticText>(Rect(2, 10, 42, 12), "\x03Fill in the form and press OK."));
    d.Insert(std::make_unique<Button>(Rect(14, 14, 26, 16), "O~K~", cmOK, bfDefault));
    d.Insert(std::make_unique<Button>(Rect(30, 14, 42, 16), "Cancel", cmCancel, bfNormal));
    name->Select();
    // Returns the command that closed the dialog; only OK leads to the greeting, built from data_,
    // which ExecuteDialog was given.
    uint16_t r = ExecuteDialog(d, &data_);
    if (r == cmOK) SayHello();
    return r;
  }

  void SayHello() {
    // The first byte gives the length: with the initial "\x05World" the name is "World".
    std::string name(reinterpret_cast<const char*>(data_.name + 1), data_.name[0]);
    static const char* sizes[] = {"small", "medium", "large"};
    uint16_t opts = data_.options, sz = data_.size, sel = data_.list.selection;
    // A selection past the end of fruits_ shows "?" instead of indexing out of range.
    std::string fruit = sel < fruits_.size() ? fruits_[sel] : "?";
    // sz % 3 keeps the index inside sizes; the options bits are shown as a plain number.
    MessageBox("\x03Hello, " + name + "!\n\x03" + "Options " + std::to_string(opts) + ", " +
                   sizes[sz % 3] + ", " + fruit + ".",
               mfInformation | mfOKButton);
  }

  FormData data_;
  std::vector<std::string> fruits_;
  // Counts windows opened; it is never decremented, so window titles keep rising after windows
  // close.
  int windows_ = 0;
};

}  // namespace qv::demo
