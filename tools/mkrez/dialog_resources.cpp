// The standard dialogs of the resource file: the definition file dialogs, the colour and
// mouse dialogs and the disk prompt, each built here and added under its key.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/media/disk_prompt_dialog.h"
#include "app/settings/mouse_dialog.h"
#include "app/shell/program_dialogs.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/color_dialog.h"
#include "framework/ui/controls.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/view_stream.h"
#include "tools/mkrez/program_resources.h"

namespace qv::mkrez {
namespace {

using namespace qv::ui;

// Help contexts of these dialogs (status-line hints and help topics of the same numbers).
enum Context : uint16_t {
  hcDefinitionFile = 2006,
  hcPromptForDisk = 2150,
  hcMouseDialog = 2166,
  hcColorSelectDialog = 2167,
};

// The history list of definition file names.
constexpr uint8_t kDefinitionHistory = 1;

struct ButtonSpec {
  const char* title;
  uint16_t command;
  uint8_t flags;
};

// Buttons `width` columns wide, two apart, centred on row y.
void AddButtons(Dialog& d, int y, int width, std::vector<ButtonSpec> buttons) {
  int total = int(buttons.size()) * width + (int(buttons.size()) - 1) * 2;
  int x = (d.size.x - total) / 2;
  for (const ButtonSpec& b : buttons) {
    d.Insert(std::make_unique<Button>(Rect(x, y, x + width, y + 2), b.title, b.command, b.flags));
    x += width + 2;
  }
}

std::unique_ptr<FileDialog> DefinitionFileDialog(const std::string& title, uint16_t button) {
  // The directory is listed when the program loads the dialog, never here.
  auto d = std::make_unique<FileDialog>("*.BDF", title, "~N~ame",
                                        button | fdHelpButton | fdNoLoadDir, kDefinitionHistory);
  d->helpCtx = hcDefinitionFile;
  return d;
}

std::unique_ptr<ColorDialog> ColorSelectDialog() {
  auto d = std::make_unique<ColorDialog>(std::string(), DefaultColorGroups());
  d->helpCtx = hcColorSelectDialog;
  return d;
}

// The message line (row 2) is the program's; the dialog leaves it free.
std::unique_ptr<app::DiskPromptDialog> PromptForDisk() {
  auto d = std::make_unique<app::DiskPromptDialog>(Rect(0, 0, 62, 12), "Insert Disk");
  d->options |= ofCentered;
  d->helpCtx = hcPromptForDisk;
  d->Insert(std::make_unique<StaticText>(Rect(2, 4, 60, 5), "The disk in the drive:"));
  AddButtons(*d, 5, 12,
             {{"~I~nspect", cm::kInspect, bfNormal},
              {"~F~ormat", cm::kFormat, bfNormal},
              {"~E~rase", cm::kErase, bfNormal}});
  AddButtons(
      *d, 8, 12,
      {{"O~K~", cmOK, bfDefault}, {"Cancel", cmCancel, bfNormal}, {"~H~elp", cmHelp, bfNormal}});
  // OK first: Enter answers that the disk is in.
  for (View* v : d->Children())
    if (auto* b = dynamic_cast<Button*>(v); b && b->command == cmOK) b->Select();
  return d;
}

std::unique_ptr<app::MouseDialog> MouseDialog() {
  auto d = std::make_unique<app::MouseDialog>(Rect(0, 0, 44, 17), "Mouse");
  d->options |= ofCentered;
  d->helpCtx = hcMouseDialog;
  auto* bar = d->Add(std::make_unique<ScrollBar>(Rect(3, 3, 41, 4)));
  bar->SetParams(kMinDoubleDelay, kMinDoubleDelay, kMaxDoubleDelay, 200, 50);
  bar->options |= ofSelectable;
  d->Insert(std::make_unique<Label>(Rect(2, 2, 24, 3), "~D~ouble-click delay", bar));
  d->Insert(std::make_unique<StaticText>(Rect(3, 4, 9, 5), "Short"));
  d->Insert(std::make_unique<StaticText>(Rect(37, 4, 41, 5), "Long"));
  d->Insert(std::make_unique<app::ClickTester>(Rect(3, 6, 41, 9),
                                               "\x03"
                                               "Double-click here\n\x03"
                                               "to try the delay"));
  auto* reverse = d->Add(std::make_unique<CheckBoxes>(
      Rect(3, 11, 41, 12), std::vector<std::string>{"~R~everse mouse buttons"}));
  d->Insert(std::make_unique<Label>(Rect(2, 10, 10, 11), "~B~uttons", reverse));
  AddButtons(
      *d, 13, 10,
      {{"O~K~", cmOK, bfDefault}, {"Cancel", cmCancel, bfNormal}, {"~H~elp", cmHelp, bfNormal}});
  bar->Select();
  return d;
}

}  // namespace

bool AddStandardDialogs(ResourceWriter& writer, std::string* error) {
  RegisterViewTypes();
  app::RegisterProgramDialogs();
  KeyedViews views;
  views.emplace_back("FileOpenDialog", DefinitionFileDialog("Open Definition", fdOpenButton));
  views.emplace_back("SaveAsDialog", DefinitionFileDialog("Save Definition As", fdOKButton));
  views.emplace_back("ColorSelectDialog", ColorSelectDialog());
  views.emplace_back("MouseDialog", MouseDialog());
  views.emplace_back("PromptForDisk", PromptForDisk());
  return StoreViews(writer, views, error);
}

}  // namespace qv::mkrez
