// The file dialog: an input line with a history list for the name, the files of the
// current directory that match the wildcard in two columns, followed by its directories
// and the drives, an information pane (the directory and wildcard; the focused entry's
// name, size, date and time) and the buttons. Everything goes through the current host:
// DOS paths over the mapped drives, names kept whole (up to 255 bytes; the input line
// scrolls).
//
// Typing a wildcard sets the wildcard (and the directory when it holds one); typing a
// directory or a drive ("D:") changes into it; a drive without a disk is reported and the
// list stays as it was. Enter on a directory or drive of the list changes into it, on a
// file ends the dialog as the default button does.
//
// Data record: the file name as an input line of 255 bytes (a length byte, then the
// text): 256 bytes. SetData gives the initial name or wildcard; GetData the full DOS path
// of the chosen file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/controls.h"
#include "framework/ui/history.h"
#include "framework/ui/scroll.h"
#include "framework/ui/window.h"

namespace qv::ui {

// Commands of the file and change-directory dialogs.
constexpr uint16_t cmFileOpen = 800, cmFileReplace = 801, cmFileClear = 802, cmFileInit = 803,
                   cmChangeDir = 804, cmDirClear = 805, cmRevert = 806;
// Broadcasts of the file dialog: the list's focus moved (info: the FileEntry), an entry
// was chosen by Enter or a double click.
constexpr uint16_t cmFileFocused = 807, cmFileDoubleClicked = 808;

// Options.
constexpr uint16_t fdOKButton = 0x0001, fdOpenButton = 0x0002, fdReplaceButton = 0x0004,
                   fdClearButton = 0x0008, fdHelpButton = 0x0010, fdNoLoadDir = 0x0100;

// The longest name the dialog keeps (bytes).
constexpr int kFileNameMax = 255;

struct FileEntry {
  enum Kind : uint8_t { kFile, kDirectory, kParent, kDrive };
  std::string name;  // the host name kept whole; a drive's letter and colon ("D:")
  Kind kind = kFile;
  uint8_t attr = 0;
  uint32_t time = 0;  // packed DOS time
  int64_t size = 0;
  bool IsDir() const { return kind != kFile; }
};

// The entries of one directory: files matching `wildcard` sorted by name, then the
// directories (".." first, not in a root), then one entry per mapped drive. False when the
// drive is not ready or the directory cannot be read (entries then empty).
bool ReadFileEntries(const std::string& directory, const std::string& wildcard,
                     std::vector<FileEntry>* entries);

class FileList : public ListViewer {
 public:
  FileList(const Rect& r, ScrollBar* hScrollBar);
  std::vector<FileEntry> entries;
  void NewList(std::vector<FileEntry> list);
  std::string GetText(int item, int maxChars) override;
  void FocusItem(int item) override;
  void SelectItem(int item) override;
  void HandleEvent(Event& e) override;
  const FileEntry* Focused() const;
  void Store(stream::ObjectStream& s) const override;
};

// The directory and wildcard on its first line; name, size (or "Directory"), date and
// time of the focused entry on the second.
class FileInfoPane : public View {
 public:
  explicit FileInfoPane(const Rect& r);
  std::string path;  // directory and wildcard
  FileEntry entry;
  bool hasEntry = false;
  void Draw() override;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;
  void Store(stream::ObjectStream& s) const override;
};

// The name line: follows the list's focus.
class FileInputLine : public InputLine {
 public:
  // `wildcard` (the dialog's, which outlives the line) follows a directory chosen in the
  // list; "*.*" while there is none.
  FileInputLine(const Rect& r, const std::string* wildcard);
  void SetWildcardSource(const std::string* wildcard) { wildcard_ = wildcard; }
  void HandleEvent(Event& e) override;
  void Store(stream::ObjectStream& s) const override;

 private:
  const std::string* wildcard_;
};

class FileDialog : public Dialog {
  struct LoadTag {};

 public:
  // An empty dialog for its loader to fill (the tag keeps it to the loader).
  explicit FileDialog(LoadTag);
  FileDialog(const std::string& wildcard, const std::string& title, const std::string& inputLabel,
             uint16_t options, uint8_t historyId);

  // The full DOS path of the name in the input line (resolved against the dialog's
  // directory); a wildcard or directory typed there is added as the dialog sees it.
  std::string GetFileName() const;
  const std::string& Directory() const { return directory_; }
  const std::string& Wildcard() const { return wildcard_; }
  // Reads the list again for the current directory and wildcard; false (and a message)
  // when its drive is not ready.
  bool ReadDirectory();
  // What a text typed into the name line does when the dialog is to end: a wildcard, a
  // directory or a drive is applied (false: the dialog goes on); a file name gives true.
  bool Apply(const std::string& text);

  // Where a further button goes: the next free place of the button column, at the
  // dialog's right edge (a caller adds "Preview" and the like there).
  Rect NextButtonBounds();

  size_t DataSize() override { return kFileNameMax + 1; }
  void GetData(void* rec) override;
  void SetData(const void* rec) override;
  void HandleEvent(Event& e) override;
  bool Valid(uint16_t command) override;

  // Stored form: the dialog's, then the wildcard, the default command and the next free
  // button row. A loaded dialog lists the current directory.
  void Store(stream::ObjectStream& s) const override;
  static std::unique_ptr<stream::Streamable> Load(stream::ObjectStream& s);

  FileInputLine* fileName = nullptr;
  FileList* fileList = nullptr;
  FileInfoPane* info = nullptr;

 private:
  // Changes to `dir` (full DOS directory) with `mask`; false when the drive is not ready
  // or the directory cannot be read.
  bool ChangeTo(const std::string& dir, const std::string& mask);
  std::string directory_;  // "C:\DOCS\" (ends in "\")
  std::string wildcard_;   // "*.BDF"
  uint16_t defaultCommand_ = cmFileOpen;
  int nextButtonY_ = 6;
};

// The name without its directory; the directory part with its trailing "\" (or "X:").
std::string FileNamePart(const std::string& path);
std::string DirectoryPart(const std::string& path);
bool HasWildcards(const std::string& name);

}  // namespace qv::ui
