// The small dialogs of the version list's file commands: renaming a file on the disk,
// changing a file's attributes on the disk, and changing the attributes the catalog
// records for one version. Each does its work in its validity check when OK is pressed;
// a failure is shown in an error box and the dialog stays open, so the user can correct
// the entry or cancel. Cancel changes nothing.
//
// Attributes: the check boxes show Archive, Read-only, System and Hidden; every bit they do
// not show (execute, directory) is kept as it was. On the disk only Read-only takes effect
// (System and Hidden are shown greyed: hidden is a name's leading dot, and nothing is a
// system file); the catalog keeps all four.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/ui/controls.h"
#include "framework/ui/window.h"

namespace qv::catalog {
class FileVersion;
}

namespace qv::app {

constexpr uint16_t hcRenameFile = 2135, hcAttributes = 2134;
// Texts of the dialogs' boxes.
constexpr uint16_t kSameNameText = 7002, kCannotRenameText = 7003, kCannotSetAttrText = 7004,
                   kNoMemoryText = 7029, kKeepHistoryText = 7095, kNotAFileNameText = 7200;

// The four check boxes: bit 0 Archive (20h), 1 Read-only (01h), 2 System (04h), 3 Hidden
// (02h).
class AttributeBoxes : public ui::CheckBoxes {
 public:
  explicit AttributeBoxes(const ui::Rect& bounds);
  static uint16_t FromAttributes(uint8_t attr);
  // The attributes of `boxes`, with the bits the boxes do not show taken from `kept`.
  static uint8_t ToAttributes(uint16_t boxes, uint8_t kept);
};

#pragma pack(push, 1)
// The rename dialog's record: the new name (a whole host name, up to 255 bytes), then the
// check box (bit 0 set when checked).
struct RenameRecord {
  uint8_t length = 0;
  char name[255] = {};
  uint16_t check = 0;

  std::string Name() const { return std::string(name, length); }
};
#pragma pack(pop)
static_assert(sizeof(RenameRecord) == 258);

// A new name the user typed must be one name: no "\\", "/" or NUL, not "." or "..", and no
// drive in front. 0 when it is one; otherwise the string-list text that says why (for a
// drive other than `drive`, 7003 with error 17, as a rename across drives is answered).
uint16_t CheckNewName(const std::string& name, char drive, int* error);
// Shows what CheckNewName found (nothing when 0).
void ShowNameProblem(uint16_t text, int error, const std::string& name);

class RenameFileDialog : public ui::Dialog {
 public:
  // `full_name`: the DOS path of the file; `check_text`: the check box's item;
  // `new_name_ref`: where the record goes when OK succeeds.
  RenameFileDialog(std::string full_name, std::string check_text, RenameRecord* new_name_ref);
  bool Valid(uint16_t command) override;

  // Asked after the name was checked and before the file is renamed: false keeps the dialog
  // open (it has told the user why). The catalog's part of a rename uses it, so that the
  // file is never renamed when the catalog cannot follow.
  std::function<bool(const RenameRecord& record)> precheck;
  const std::string& FullName() const { return full_name_; }
  ui::InputLine* NameLine() const { return name_line_; }

 private:
  std::string full_name_;
  RenameRecord* new_name_ref_;
  ui::InputLine* name_line_ = nullptr;
};

class AttributesDialog : public ui::Dialog {
 public:
  // Reads the file's attributes; null (with the DOS error in *error) when they cannot be
  // read. After OK the word at `attr_ref` holds the attributes set.
  static std::unique_ptr<AttributesDialog> Make(const std::string& full_name, uint16_t* attr_ref,
                                                int* error);
  bool Valid(uint16_t command) override;
  AttributeBoxes* Boxes() const { return boxes_; }

 private:
  AttributesDialog(std::string full_name, uint8_t attr, uint16_t* attr_ref);
  std::string full_name_;
  uint8_t old_attr_;
  uint16_t* attr_ref_;
  AttributeBoxes* boxes_ = nullptr;
};

class MasterIndexAttributesDialog : public ui::Dialog {
 public:
  explicit MasterIndexAttributesDialog(catalog::FileVersion& version);
  bool Valid(uint16_t command) override;
  AttributeBoxes* Boxes() const { return boxes_; }
  uint16_t NewAttr() const { return new_attr_; }

 private:
  catalog::FileVersion* version_;
  uint16_t new_attr_ = 0;
  AttributeBoxes* boxes_ = nullptr;
};

// A text cut to `columns` screen columns from its end, "…" in front when cut: a long path
// keeps its file name in view.
std::string TailOf(const std::string& text, int columns);

}  // namespace qv::app
