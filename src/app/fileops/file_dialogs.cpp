/*
 * Holds the rename and attribute dialogs of the file operations and the checks behind them. A new
 * name goes through CheckNewName before any disk work. RenameFileDialog::Valid then puts the name
 * in the old file's folder, refuses an unchanged path, runs the optional precheck and renames
 * through the host. AttributeBoxes maps the four DOS bits to check-box bits and keeps every other
 * bit. AttributesDialog reads the attributes in Make and writes them to disk in Valid, while
 * MasterIndexAttributesDialog changes only the catalog version and marks the set modified.
 */
#include "app/fileops/file_dialogs.h"

#include <algorithm>

#include "app/fileops/messages.h"
#include "base/program_state.h"
#include "catalog/entries.h"
#include "host/host.h"
#include "host/national_case.h"

namespace qv::app {

using ui::Rect;

namespace {

constexpr int kNameBytes = 255;
constexpr int kNotSameDevice = 17;

// The DOS attribute of each check box, by bit.
constexpr uint8_t kBoxAttr[4] = {kAttrArchive, kAttrReadOnly, kAttrSystem, kAttrHidden};
// These are the bits the boxes show; ToAttributes clears them and keeps every other bit of the old
// byte.
constexpr uint8_t kShownAttr = kAttrArchive | kAttrReadOnly | kAttrSystem | kAttrHidden;

// "NAME to ": the old name in the shortcut colour, cut to fit; no shortcut of its own (a
// name may hold any character, "~" included).
class OldNameLabel : public ui::Label {
 public:
  OldNameLabel(const Rect& r, std::string name) : Label(r, "", nullptr), name_(std::move(name)) {}
  void Draw() override {
    uint16_t c = GetColor(0x0301);
    ui::DrawBuffer b(size.x);
    b.MoveChar(0, U' ', uint8_t(c), size.x);
    // Columns left for the name after the leading space and " to " (4 columns), at least 1. With a
    // width of 16, room is 11, so a 14-column name is drawn as its first 10 columns plus the
    // ellipsis.
    const int room = std::max(1, size.x - 1 - 4);
    std::string shown =
        ui::TextWidth(name_) > room ? ui::TextPrefix(name_, room - 1) + "\u2026" : name_;
    // The name takes the high byte of the colour pair, and MoveStr's returned width puts " to "
    // right after it.
    int x = 1 + b.MoveStr(1, shown, uint8_t(c >> 8));
    b.MoveStr(x, " to ", uint8_t(c));
    WriteLine(0, 0, size.x, 1, b);
  }
  // Calls StaticText's handler directly, passing over Label's.
  void HandleEvent(ui::Event& e) override { StaticText::HandleEvent(e); }

 private:
  std::string name_;
};

// Keeps what follows the last backslash, or what follows "X:" when there is none: "C:\DOS\A.TXT"
// and "C:A.TXT" both give "A.TXT". A path with neither comes back whole.
std::string NameAndExtension(const std::string& path) {
  size_t cut = path.rfind('\\');
  if (cut == std::string::npos) cut = path.size() > 1 && path[1] == ':' ? 1 : std::string::npos;
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void AddOkCancel(ui::Dialog& d, int y) {
  d.Insert(std::make_unique<ui::Button>(Rect(4, y, 16, y + 2), "~O~K", ui::cmOK, ui::bfDefault));
  d.Insert(
      std::make_unique<ui::Button>(Rect(20, y, 32, y + 2), "~C~ancel", ui::cmCancel, ui::bfNormal));
}

// The path line of the attribute dialogs: as wide as its text, centred.
void AddCentredText(ui::Dialog& d, int y, const std::string& text) {
  // Cut from the front to two columns less than the dialog; the text is only as wide as that (at
  // least 1), so ofCenterX can centre it.
  std::string shown = TailOf(text, d.size.x - 2);
  int n = std::max(1, ui::TextWidth(shown));
  auto t = std::make_unique<ui::StaticText>(Rect(0, y, n, y + 1), shown);
  t->options |= ui::ofCenterX;
  d.Insert(std::move(t));
}

AttributeBoxes* AddBoxes(ui::Dialog& d) {
  auto boxes = std::make_unique<AttributeBoxes>(Rect(0, 4, 15, 8));
  boxes->options |= ui::ofCenterX;
  return d.Add(std::move(boxes));
}

}  // namespace

std::string TailOf(const std::string& text, int columns) {
  int w = ui::TextWidth(text);
  // Text that fits, or fewer than 2 columns (no room for the ellipsis and a character), comes back
  // unchanged.
  if (w <= columns || columns < 2) return text;
  // Drop characters from the front until the rest fits beside the ellipsis.
  size_t pos = 0;
  // Each pass steps over one whole UTF-8 character, so no sequence is split, until the rest fits
  // in one column less. For example, "ABCDEF" in 4 columns drops A, B and C and gives "…DEF".
  while (pos < text.size() && w > columns - 1) {
    DecodeUtf8(text, pos);
    w = ui::TextWidth(std::string_view(text).substr(pos));
  }
  return "\u2026" + text.substr(pos);
}

// ---- AttributeBoxes ----

AttributeBoxes::AttributeBoxes(const Rect& bounds)
    : CheckBoxes(bounds, {"~A~rchive", "~R~ead-Only", "~S~ystem", "~H~idden"}) {}

uint16_t AttributeBoxes::FromAttributes(uint8_t attr) {
  uint16_t boxes = 0;
  // Box bit n stands for kBoxAttr[n]: bit 0 is archive, 1 read-only, 2 system and 3 hidden.
  for (int bit = 0; bit < 4; ++bit)
    if (attr & kBoxAttr[bit]) boxes |= uint16_t(1u << bit);
  return boxes;
}

uint8_t AttributeBoxes::ToAttributes(uint16_t boxes, uint8_t kept) {
  uint8_t attr = kept & uint8_t(~kShownAttr);
  for (int bit = 0; bit < 4; ++bit)
    if (boxes & (1u << bit)) attr |= kBoxAttr[bit];
  return attr;
}

// ---- New names ----

uint16_t CheckNewName(const std::string& name, char drive, int* error) {
  if (error) *error = 0;
  auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (name.size() >= 2 && name[1] == ':' && is_letter(name[0])) {
    // A drive in front: a rename never leaves its drive, and a name holds no drive.
    if ((name[0] & ~0x20) != (drive & ~0x20)) {
      if (error) *error = kNotSameDevice;
      return kCannotRenameText;
    }
    return kNotAFileNameText;
  }
  // The view has length 3, so a NUL counts alongside backslash and slash.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("\\/\0", 3)) != std::string::npos)
    return kNotAFileNameText;
  return 0;
}

void ShowNameProblem(uint16_t text, int error, const std::string& name) {
  // kCannotRenameText shows the error number, any other nonzero text shows the name, and 0 shows
  // nothing.
  if (text == kCannotRenameText)
    ErrorBox(text, {FormatValue::Number(error)});
  else if (text != 0)
    ErrorBox(text, {FormatValue::Text(name)});
}

// ---- RenameFileDialog ----

RenameFileDialog::RenameFileDialog(std::string full_name, std::string check_text,
                                   RenameRecord* new_name_ref)
    : Dialog(Rect(0, 0, 40, 10), "Rename File"),
      full_name_(std::move(full_name)),
      new_name_ref_(new_name_ref) {
  options |= ui::ofCentered;
  helpCtx = hcRenameFile;
  Insert(std::make_unique<OldNameLabel>(Rect(2, 2, 18, 3), NameAndExtension(full_name_)));
  name_line_ = Add(std::make_unique<ui::InputLine>(Rect(19, 2, 33, 3), kNameBytes));
  Insert(std::make_unique<ui::CheckBoxes>(Rect(3, 4, 37, 5),
                                          std::vector<std::string>{std::move(check_text)}));
  AddOkCancel(*this, 7);
  name_line_->Select();
}

bool RenameFileDialog::Valid(uint16_t command) {
  // Closing and cancelling pass without checks, so neither renames anything.
  if (command == ui::cmValid || command == ui::cmCancel) return true;
  if (!Dialog::Valid(command)) return false;
  RenameRecord record;
  GetData(&record);
  const std::string name = record.Name();
  int error = 0;
  // The drive is the first character of the old full name, or 0 when that is empty.
  if (uint16_t problem = CheckNewName(name, full_name_.empty() ? 0 : full_name_[0], &error)) {
    ShowNameProblem(problem, error, name);
    return false;
  }
  // The new path keeps the old folder with its backslash: "C:\DOS\A.TXT" with "B.TXT" gives
  // "C:\DOS\B.TXT".
  size_t cut = full_name_.rfind('\\');
  std::string new_full =
      (cut == std::string::npos ? std::string() : full_name_.substr(0, cut + 1)) + name;
  if (new_full == full_name_) {
    ErrorBox(kSameNameText);
    return false;
  }
  // A refusing precheck keeps the dialog open before the disk is touched.
  if (precheck && !precheck(record)) return false;
  IoResult r = CurrentHost().Rename(full_name_, new_full);
  if (!Ok(r)) {
    ErrorBox(kCannotRenameText, {FormatValue::Number(ToInt(r))});
    return false;
  }
  // The caller's record is written only after the rename succeeds.
  if (new_name_ref_) *new_name_ref_ = record;
  return true;
}

// ---- AttributesDialog ----

std::unique_ptr<AttributesDialog> AttributesDialog::Make(const std::string& full_name,
                                                         uint16_t* attr_ref, int* error) {
  // Clearing it first keeps an error from an earlier call from counting here; a DOS error, when
  // set, wins over the host result.
  SetLastDosError(0);
  uint8_t attr = 0;
  IoResult r = CurrentHost().GetAttr(full_name, &attr);
  int code = LastDosError() != 0 ? LastDosError() : (Ok(r) ? 0 : ToInt(r));
  if (error) *error = code;
  // On failure no dialog is made, and the caller gets the code through error.
  if (code != 0) return nullptr;
  return std::unique_ptr<AttributesDialog>(new AttributesDialog(full_name, attr, attr_ref));
}

AttributesDialog::AttributesDialog(std::string full_name, uint8_t attr, uint16_t* attr_ref)
    : Dialog(Rect(0, 0, 40, 12), "Change Attributes"),
      full_name_(std::move(full_name)),
      old_attr_(attr),
      attr_ref_(attr_ref) {
  options |= ui::ofCentered;
  helpCtx = hcAttributes;
  AddCentredText(*this, 2, full_name_);
  boxes_ = AddBoxes(*this);
  boxes_->value = AttributeBoxes::FromAttributes(attr);
  // Only read-only is the disk's to change here.
  boxes_->SetButtonState(0x0C, false);
  AddOkCancel(*this, 9);
  boxes_->Select();
}

bool AttributesDialog::Valid(uint16_t command) {
  if (command == ui::cmValid || command == ui::cmCancel) return true;
  if (!Dialog::Valid(command)) return false;
  // old_attr_ supplies every bit outside the four boxes.
  uint8_t attr = AttributeBoxes::ToAttributes(uint16_t(boxes_->value), old_attr_);
  // The caller gets the requested byte before SetAttr runs, whatever its outcome.
  if (attr_ref_) *attr_ref_ = attr;
  SetLastDosError(0);
  IoResult r = CurrentHost().SetAttr(full_name_, attr);
  int code = LastDosError() != 0 ? LastDosError() : (Ok(r) ? 0 : ToInt(r));
  if (code != 0) {
    ErrorBox(kCannotSetAttrText, {FormatValue::Number(code), FormatValue::Text(full_name_)});
    return false;
  }
  return true;
}

// ---- MasterIndexAttributesDialog ----

MasterIndexAttributesDialog::MasterIndexAttributesDialog(catalog::FileVersion& version)
    : Dialog(Rect(0, 0, 40, 12), "Change Master Index Attributes"), version_(&version) {
  options |= ui::ofCentered;
  helpCtx = hcAttributes;
  AddCentredText(*this, 2, version.GetFullName());
  boxes_ = AddBoxes(*this);
  boxes_->value = AttributeBoxes::FromAttributes(version.file_info.attr);
  AddOkCancel(*this, 9);
  boxes_->Select();
}

bool MasterIndexAttributesDialog::Valid(uint16_t command) {
  if (command == ui::cmValid || command == ui::cmCancel) return true;
  if (!Dialog::Valid(command)) return false;
  new_attr_ = AttributeBoxes::ToAttributes(uint16_t(boxes_->value), version_->file_info.attr);
  // An unchanged byte closes without marking the set modified.
  if (new_attr_ == version_->file_info.attr) return true;
  version_->file_info.attr = uint8_t(new_attr_);
  catalog::MarkCurrentSetModified();
  return true;
}

}  // namespace qv::app
