// The change-directory dialog: an input line with a history list for the directory, the
// directory tree of the current drive (the drives first, then the path from the root to
// the shown directory, then its subdirectories), and the buttons OK, Chdir, Revert and,
// as asked, Clear (command 805) and Help. Chdir (or Enter / a double click in the tree)
// shows the chosen directory; choosing a drive shows its current directory; Revert goes
// back to the directory current when the dialog opened. OK makes the directory of the
// input line current (on its drive, which becomes the current drive) and ends the
// dialog; a directory that does not exist or a drive without a disk is reported and the
// dialog stays. Clear ends the dialog with cmDirClear and changes nothing. No data record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/ui/controls.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/history.h"
#include "framework/ui/scroll.h"
#include "framework/ui/window.h"

namespace qv::ui {

constexpr uint16_t cdNormal = 0x0000, cdNoLoadDir = 0x0001, cdHelpButton = 0x0002,
                   cdClearButton = 0x0004;

class DirListBox : public ListViewer {
 public:
  struct Entry {
    std::string text;  // as shown, with the tree lines
    std::string dir;   // full DOS path ("C:\", "C:\DOCS")
    bool drive = false;
  };
  DirListBox(const Rect& r, ScrollBar* vScrollBar);
  std::vector<Entry> entries;
  // Lists the drives, the path to `dir` and its subdirectories; focuses `dir`.
  bool NewDirectory(const std::string& dir);
  std::string GetText(int item, int maxChars) override;
  void FocusItem(int item) override;
  bool IsSelected(int item) override { return item == current; }
  int current = 0;  // the line of the shown directory
  void Store(stream::ObjectStream& s) const override;
};

class ChDirDialog : public Dialog {
  struct LoadTag {};

 public:
  // An empty dialog for its loader to fill (the tag keeps it to the loader).
  explicit ChDirDialog(LoadTag);
  ChDirDialog(uint16_t options, uint8_t historyId);

  // Shows a directory (full or relative to the shown one); false, with a message, when it
  // does not exist or its drive has no disk.
  bool ShowDirectory(const std::string& path);
  const std::string& Shown() const { return shown_; }
  // Reads the current directory of the host again (the dialog does it when built).
  void SetUpDialog();

  void HandleEvent(Event& e) override;
  bool Valid(uint16_t command) override;
  size_t DataSize() override { return 0; }
  void GetData(void*) override {}
  void SetData(const void*) override {}

  // Stored form: the dialog's. A loaded dialog shows the current directory.
  static std::unique_ptr<stream::Streamable> Load(stream::ObjectStream& s);

  InputLine* dirInput = nullptr;
  DirListBox* dirList = nullptr;

 private:
  void ChangeDir();
  std::string shown_;     // the directory the tree shows
  std::string original_;  // current when the dialog opened
};

}  // namespace qv::ui
