// Files opened with other programs: the table of file associations (an extension and the
// command line that opens such files) with its dialogs, opening a listed file - run it when
// it is a program, else with the command of its extension - and showing it with the
// installed external viewer.
//
// A file's path goes into a command line as its host path, quoted for the shell: a name
// can never change what the command does. What the user typed (an association's command,
// the parameters of the Execute Program dialog) runs as typed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/commands.h"
#include "framework/ui/scroll.h"
#include "framework/ui/window.h"
#include "settings/preferences.h"

namespace qv::app {

// Texts: no association for a file; no external viewer installed; the parameters of a
// command do not fit the Execute Program dialog.
constexpr uint16_t kNoAssociationText = 7005, kNoViewerText = 7009, kParametersTooLongText = 7222;
constexpr uint16_t hcExecuteProgram = 2126, hcFileAssociations = 2124, hcEditAssociation = 2125;
// The initial extension of Add when the table is edited from the menu.
inline constexpr char kDefaultNewExtension[] = ".2WF";

#pragma pack(push, 1)
// The record of the Edit Association dialog: the extension (at most 4 bytes), the command
// (at most 255 bytes), each with its length first, and the check box (bit 0: prompt for
// parameters).
struct EditAssociationRecord {
  uint8_t extension_length = 0;
  char extension[4] = {};
  uint8_t command_length = 0;
  char command[255] = {};
  uint16_t boxes = 0;
};
// The record of the File Associations dialog: the table being edited and the focused item.
struct FileAssociationsRecord {
  settings::AssociationList* list = nullptr;
  uint16_t focused = 0;
};
// The record of the Execute Program dialog: the parameters, length first. A quoted host
// path may be long: the line takes 255 bytes and scrolls.
struct ExecuteProgramRecord {
  uint8_t length = 0;
  char parameters[255] = {};
};
#pragma pack(pop)
static_assert(sizeof(EditAssociationRecord) == 5 + 256 + 2);
static_assert(sizeof(ExecuteProgramRecord) == 256);

// The line of the table for one association: extension and command as "%-13s %s"; a text
// wider than `width` columns is cut to it, its columns width-4 to width-2 (from 1) made
// dots, so that the cut shows.
std::string AssociationLine(const settings::Association& item, int width);

// The list of the File Associations dialog over the table it edits.
class AssociationListView : public ui::ListViewer {
 public:
  AssociationListView(const ui::Rect& r, ui::ScrollBar* vScrollBar);
  std::string GetText(int item, int maxChars) override;
  size_t DataSize() override { return sizeof(FileAssociationsRecord); }
  void GetData(void* rec) override;
  void SetData(const void* rec) override;
  // Shows the table's items again after it changed.
  void Update();
  settings::AssociationList* List() const { return list_; }

 private:
  settings::AssociationList* list_ = nullptr;
};

// The Edit Association dialog (60 x 9): the extension (checked: it must start with "."),
// the command (checked: not blank), the check box.
std::unique_ptr<ui::Dialog> MakeEditAssociationDialog();

// The File Associations dialog: the table as a list, Add, Edit, Delete, OK and Cancel. It
// edits its own copy of the table; the caller takes the copy over on OK.
class FileAssociationsDialog : public ui::Dialog {
 public:
  explicit FileAssociationsDialog(std::string initial_extension);
  void HandleEvent(ui::Event& e) override;
  AssociationListView* ListView() const { return list_; }

 private:
  // Each gives the ending command of the dialog or box it ran.
  uint16_t AddItem();
  uint16_t EditItem();
  uint16_t DeleteItem();

  std::string initial_extension_;
  AssociationListView* list_ = nullptr;
};

// Edits the program's table of associations (the preferences' own) in the File
// Associations dialog; Add proposes `initial_extension` (at most 4 bytes are taken). OK
// replaces the table by the edited copy; Cancel leaves it as it was.
void EditAssociations(std::string_view initial_extension);

// The extension of a file's path with its dot ("C:\DOCS\REPORT.TXT" gives ".TXT"), or
// empty when its name holds no dot after its first character.
std::string FileExtension(std::string_view dos_path);

// Opens a listed file (a full DOS path): a program (a regular file its owner may run) is
// run with the parameters asked in the Execute Program dialog; any other file is opened
// with the command associated with its extension, the dialog asked first when the
// association wants it. No association: text 7005.
void OpenFile(std::string_view dos_path);

// Shows a listed file with the external viewer of the preferences; none installed: text
// 7009.
void ViewExternally(std::string_view dos_path);

}  // namespace qv::app
