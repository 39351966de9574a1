/*
 * Runs a file dialog over the host's drive-letter paths, with an input line, a list of files,
 * subdirectories and drives, and an information pane. The subviews cooperate through owner
 * broadcasts. FileList sends cmFileFocused with a pointer to the focused entry, which the pane
 * copies and the input line turns into text, and cmFileDoubleClicked, which the dialog acts on.
 * Typed or chosen text goes through Apply. Apply either relists another directory or wildcard
 * through ChangeTo and returns false, keeping the dialog open, or accepts a file name. ChangeTo
 * keeps directory_ ending in a backslash, and directory_ with wildcard_ forms the pane's path.
 */
#include "framework/ui/file_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/ui/msgbox.h"
#include "host/host.h"
#include "host/national_case.h"

namespace qv::ui {
namespace {

// Dialog entry 30: the information pane.
constexpr char kInfoPanePalette[] = "\x1E";

bool DriveReady(char letter) {
  DriveInfo d = CurrentHost().Drive(letter);
  // A drive counts as ready only when it is both mapped and ready.
  return d.mapped && d.ready;
}

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

// A typed text made absolute against the dialog's directory, without touching the disk.
bool ResolveAgainst(const std::string& directory, const std::string& text, DosPath* out) {
  std::string full;
  if (text.size() >= 2 && text[1] == ':')
    full = text;  // a drive: its own current directory serves for a relative rest
  else if (!text.empty() && text[0] == '\\')
    full = directory.substr(0, 2) + text;
  else
    full = directory + text;
  Host& host = CurrentHost();
  if (host.ResolvePath(full, out) != IoResult::kOk) return false;
  // A typed name is found case-insensitively when no entry has exactly that name.
  // A new name keeps its own case; its directory is found as above.
  if (out->IsRoot()) return true;
  std::string found;
  DosPath matched;
  if (host.MatchName(out->ToString(), &found) == IoResult::kOk) {
    if (host.ResolvePath(found, &matched) == IoResult::kOk) *out = matched;
    return true;
  }
  DosPath dir = *out;
  // out is not the root here, so it has a last part to pop; only the directory is matched and the
  // typed name is reattached unchanged.
  dir.parts.pop_back();
  if (!dir.IsRoot() && host.MatchName(dir.ToString(), &found) == IoResult::kOk &&
      host.ResolvePath(found, &matched) == IoResult::kOk) {
    matched.parts.push_back(out->parts.back());
    *out = matched;
  }
  return true;
}

bool IsDirectory(const DosPath& p) {
  if (p.IsRoot()) return true;
  uint8_t attr = 0;
  // A failed attribute read counts as not a directory.
  return CurrentHost().GetAttr(p.ToString(), &attr) == IoResult::kOk && (attr & kAttrDirectory);
}

void NotReady(char letter) {
  MessageBox(std::string("Drive ") + letter + ": is not ready.", mfError | mfOKButton);
}

}  // namespace

std::string FileNamePart(const std::string& path) { return path.substr(DosNameStart(path)); }

std::string DirectoryPart(const std::string& path) { return path.substr(0, DosNameStart(path)); }

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

bool ReadFileEntries(const std::string& directory, const std::string& wildcard,
                     std::vector<FileEntry>* entries) {
  entries->clear();
  Host& host = CurrentHost();
  // The directory must start with a drive letter and colon, and that drive must be ready.
  if (directory.size() < 2 || directory[1] != ':' || !DriveReady(directory[0])) return false;
  std::string dir = WithSlash(directory);
  SearchRec rec;
  // First pass: files matching the wildcard, with directories skipped.
  IoResult r = host.FindFirst(dir + wildcard, kAttrReadOnly | kAttrArchive, &rec);
  for (; r == IoResult::kOk; r = host.FindNext(&rec)) {
    if (rec.attr & kAttrDirectory) continue;
    entries->push_back({rec.name, FileEntry::kFile, rec.attr, rec.time, rec.size});
  }
  // Running out of matches, or finding none, ends the pass normally; any other result empties the
  // list and reports failure.
  if (r != IoResult::kNoMoreFiles && r != IoResult::kFileNotFound) {
    entries->clear();
    return false;
  }
  SearchRec drec;
  // Second pass lists every directory whatever the wildcard, leaving out "." and marking ".." as
  // the parent, then every host drive is added after them.
  r = host.FindFirst(dir + "*.*", kAttrDirectory, &drec);
  for (; r == IoResult::kOk; r = host.FindNext(&drec)) {
    if (!(drec.attr & kAttrDirectory) || drec.name == ".") continue;
    entries->push_back({drec.name, drec.name == ".." ? FileEntry::kParent : FileEntry::kDirectory,
                        drec.attr, drec.time, 0});
  }
  for (const DriveInfo& d : host.Drives())
    entries->push_back({std::string(1, d.letter) + ":", FileEntry::kDrive, 0, 0, 0});
  return true;
}

// ---- FileList -------------------------------------------------------------------------

FileList::FileList(const Rect& r, ScrollBar* bar) : ListViewer(r, 2, nullptr, bar) {
  eventMask |= evBroadcast;
}

void FileList::NewList(std::vector<FileEntry> list) {
  entries = std::move(list);
  topItem = 0;
  focused = 0;
  SetRange(int(entries.size()));
  if (range > 0)
    FocusItem(0);
  else
    Message(Owner(), evBroadcast, cmFileFocused, nullptr);
  DrawView();
}

std::string FileList::GetText(int item, int) {
  const FileEntry& f = entries[size_t(item)];
  switch (f.kind) {
    case FileEntry::kFile:
      return f.name;
    case FileEntry::kDirectory:
    case FileEntry::kParent:
      // Directories get a trailing backslash and drives brackets, e.g. "[A:]".
      return f.name + "\\";
    case FileEntry::kDrive:
      return "[" + f.name + "]";
  }
  return f.name;
}

void FileList::FocusItem(int item) {
  ListViewer::FocusItem(item);
  // The pointer is into entries and holds only until NewList replaces the list.
  if (item >= 0 && item < int(entries.size()))
    Message(Owner(), evBroadcast, cmFileFocused, &entries[size_t(item)]);
}

void FileList::SelectItem(int item) {
  if (item >= 0 && item < int(entries.size()))
    Message(Owner(), evBroadcast, cmFileDoubleClicked, &entries[size_t(item)]);
}

void FileList::HandleEvent(Event& e) { ListViewer::HandleEvent(e); }

const FileEntry* FileList::Focused() const {
  if (focused < 0 || focused >= int(entries.size())) return nullptr;
  return &entries[size_t(focused)];
}

// ---- FileInfoPane ---------------------------------------------------------------------

FileInfoPane::FileInfoPane(const Rect& r) : View(r) { eventMask |= evBroadcast; }

Palette FileInfoPane::GetPalette() const { return Palette(kInfoPanePalette, 1); }

void FileInfoPane::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what == evBroadcast && e.message.command == cmFileFocused) {
    hasEntry = e.message.infoPtr != nullptr;
    // The entry is copied, since the list it points into can be replaced.
    if (hasEntry) entry = *static_cast<const FileEntry*>(e.message.infoPtr);
    DrawView();
  }
}

void FileInfoPane::Draw() {
  uint8_t c = MapColor(1);
  for (int y = 0; y < size.y; ++y) {
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', c, size.x);
    if (y == 0) {
      // Long paths keep their end, which names the place.
      std::string p = path;
      int w = size.x - 2;
      if (TextWidth(p) > w) {
        // Whole UTF-8 characters are removed from the front until the path fits w - 1 columns,
        // leaving one for the ellipsis: at width 20, w is 18 and a 25-column path keeps its last
        // 17 columns after "…".
        while (!p.empty() && TextWidth(p) > w - 1) {
          size_t i = 1;
          while (i < p.size() && (uint8_t(p[i]) & 0xC0) == 0x80) ++i;
          p.erase(0, i);
        }
        p = "…" + p;
      }
      b.MoveStr(1, p, c);
    } else if (y == 1 && hasEntry) {
      std::string right;
      if (entry.kind == FileEntry::kFile) {
        char buf[64];
        DosDateTime t = UnpackDosDateTime(entry.time);
        std::snprintf(buf, sizeof buf, "%12lld  %04d-%02d-%02d  %02d:%02d",
                      static_cast<long long>(entry.size), t.year, t.month, t.day, t.hour, t.minute);
        right = buf;
      } else if (entry.kind == FileEntry::kDrive) {
        right = "Drive";
      } else {
        DosDateTime t = UnpackDosDateTime(entry.time);
        char buf[64];
        std::snprintf(buf, sizeof buf, "   Directory  %04d-%02d-%02d  %02d:%02d", t.year, t.month,
                      t.day, t.hour, t.minute);
        right = buf;
      }
      int rw = TextWidth(right);
      // The name gets the columns left after the right-hand text and three margin columns; a name
      // too long for them has its last visible column replaced by "…".
      int nameW = std::max(0, size.x - rw - 3);
      b.MoveStr(1, entry.name, c, nameW);
      if (TextWidth(entry.name) > nameW && nameW > 0) b.PutChar(nameW, U'…');
      // The right-hand text ends one column before the edge, but never starts left of column 1.
      b.MoveStr(std::max(1, size.x - rw - 1), right, c);
    }
    WriteLine(0, y, size.x, 1, b);
  }
}

// ---- FileInputLine --------------------------------------------------------------------

FileInputLine::FileInputLine(const Rect& r, const std::string* wildcard)
    : InputLine(r, kFileNameMax), wildcard_(wildcard) {
  eventMask |= evBroadcast;
}

void FileInputLine::HandleEvent(Event& e) {
  InputLine::HandleEvent(e);
  // Only while the line is not selected, so focus changes in the list do not overwrite what the
  // user is typing; a file gives its name, a directory its name plus "\" and the wildcard, a drive
  // e.g. "A:*.*".
  if (e.what == evBroadcast && e.message.command == cmFileFocused && !(state & sfSelected) &&
      e.message.infoPtr) {
    const auto* f = static_cast<const FileEntry*>(e.message.infoPtr);
    static const std::string kAll = "*.*";
    const std::string& wildcard = wildcard_ ? *wildcard_ : kAll;
    switch (f->kind) {
      case FileEntry::kFile:
        SetText(f->name);
        break;
      case FileEntry::kDirectory:
      case FileEntry::kParent:
        SetText(f->name + "\\" + wildcard);
        break;
      case FileEntry::kDrive:
        SetText(f->name + wildcard);
        break;
    }
    DrawView();
  }
}

// ---- FileDialog -----------------------------------------------------------------------

FileDialog::FileDialog(const std::string& wildcard, const std::string& title,
                       const std::string& inputLabel, uint16_t opts, uint8_t historyId)
    : Dialog(Rect(0, 0, 66, 21), title) {
  options |= ofCentered;
  wildcard_ = "*.*";
  fileName = Add(std::make_unique<FileInputLine>(Rect(3, 3, 59, 4), &wildcard_));
  // The label's width comes from CStrLen, so its tildes take no columns.
  Add(std::make_unique<Label>(Rect(2, 2, 3 + CStrLen(inputLabel) + 1, 3), inputLabel, fileName));
  Add(std::make_unique<History>(Rect(59, 3, 62, 4), fileName, historyId));
  auto* bar = Add(std::make_unique<ScrollBar>(Rect(3, 15, 50, 16)));
  fileList = Add(std::make_unique<FileList>(Rect(3, 6, 50, 15), bar));
  Add(std::make_unique<Label>(Rect(2, 5, 10, 6), "~F~iles", fileList));

  // Buttons stack two rows apart in columns 52 to 64, starting at row 6.
  int y = 6;
  bool defaultSet = false;
  auto button = [&](const char* text, uint16_t cmd, bool isDefault) {
    Add(std::make_unique<Button>(Rect(52, y, 64, y + 2), text, cmd,
                                 isDefault ? bfDefault : bfNormal));
    y += 2;
  };
  // Only the first of Open, OK and Replace that is present becomes the default button; with none
  // of them an OK button is added as the default.
  if (opts & fdOpenButton) {
    button("~O~pen", cmFileOpen, true);
    defaultSet = true;
  }
  if (opts & fdOKButton) {
    button("O~K~", cmOK, !defaultSet);
    if (!defaultSet) defaultCommand_ = cmOK;
    defaultSet = true;
  }
  if (opts & fdReplaceButton) {
    if (!defaultSet) defaultCommand_ = cmFileReplace;
    button("~R~eplace", cmFileReplace, !defaultSet);
    defaultSet = true;
  }
  if (opts & fdClearButton) button("~C~lear", cmFileClear, false);
  if (!defaultSet) {
    button("O~K~", cmOK, true);
    defaultCommand_ = cmOK;
  }
  button("Cancel", cmCancel, false);
  if (opts & fdHelpButton) button("~H~elp", cmHelp, false);

  // The next free button row, advanced by NextButtonBounds.
  nextButtonY_ = y;
  info = Add(std::make_unique<FileInfoPane>(Rect(1, 17, 65, 20)));
  fileName->Select();

  std::string dir;
  if (CurrentHost().GetCurrentDir(0, &dir) != IoResult::kOk) dir = "C:\\";
  directory_ = WithSlash(dir);
  std::string initial = wildcard.empty() ? std::string("*.*") : wildcard;
  if (!(opts & fdNoLoadDir)) {
    Apply(initial);
    // If nothing got listed, the start directory is listed with the current wildcard instead.
    if (fileList->range == 0 && fileList->entries.empty()) ChangeTo(directory_, wildcard_);
  } else if (HasWildcards(FileNamePart(initial))) {
    // Not listed yet; the wildcard is kept for when it is (a stored dialog).
    wildcard_ = FileNamePart(initial);
  }
}

bool FileDialog::ChangeTo(const std::string& dir, const std::string& mask) {
  std::vector<FileEntry> list;
  // Drive and read checks come first, so a failed change leaves the directory, wildcard and list
  // as they were.
  if (dir.size() < 2 || !DriveReady(dir[0])) {
    NotReady(dir.empty() ? '?' : dir[0]);
    return false;
  }
  if (!ReadFileEntries(dir, mask, &list)) {
    MessageBox("Cannot read the directory " + dir + ".", mfError | mfOKButton);
    return false;
  }
  directory_ = WithSlash(dir);
  wildcard_ = mask;
  info->path = directory_ + wildcard_;
  fileList->NewList(std::move(list));
  fileName->SetText(wildcard_);
  fileName->SelectAll(true);
  fileName->DrawView();
  info->DrawView();
  return true;
}

Rect FileDialog::NextButtonBounds() {
  Rect r(52, nextButtonY_, 64, nextButtonY_ + 2);
  nextButtonY_ += 2;
  return r;
}

bool FileDialog::ReadDirectory() { return ChangeTo(directory_, wildcard_); }

bool FileDialog::Apply(const std::string& text) {
  // Returns true only for a file name in an existing directory; every drive, directory or wildcard
  // change returns false, so Valid keeps the dialog open.
  if (text.empty()) return false;
  // A drive alone: its current directory.
  if (text.size() == 2 && text[1] == ':') {
    char letter = char(NationalUpCase(uint8_t(text[0])));
    if (!DriveReady(letter)) {
      NotReady(letter);
      return false;
    }
    std::string dir;
    if (CurrentHost().GetCurrentDir(letter, &dir) != IoResult::kOk)
      dir = std::string(1, letter) + ":\\";
    ChangeTo(dir, wildcard_);
    return false;
  }
  if (text.size() >= 2 && text[1] == ':' && !DriveReady(char(NationalUpCase(uint8_t(text[0]))))) {
    NotReady(char(NationalUpCase(uint8_t(text[0]))));
    return false;
  }
  DosPath p;
  if (!ResolveAgainst(directory_, text, &p)) {
    MessageBox("Invalid drive or directory: " + text, mfError | mfOKButton);
    return false;
  }
  std::string name = p.IsRoot() ? std::string() : p.parts.back();
  // A wildcard in the last part lists its parent with that mask, e.g. "C:\WORK\*.TXT" lists
  // C:\WORK with "*.TXT".
  if (HasWildcards(name)) {
    DosPath dir = p;
    dir.parts.pop_back();
    if (!IsDirectory(dir)) {
      MessageBox("Invalid drive or directory: " + text, mfError | mfOKButton);
      return false;
    }
    ChangeTo(dir.ToString(), name);
    return false;
  }
  if (IsDirectory(p)) {
    ChangeTo(p.ToString(), wildcard_);
    return false;
  }
  DosPath dir = p;
  dir.parts.pop_back();
  if (!IsDirectory(dir)) {
    MessageBox("Invalid file name: " + text, mfError | mfOKButton);
    return false;
  }
  // A longer path could only be handed on cut, and a cut name may be another file.
  if (p.ToString().size() > size_t(kFileNameMax)) {
    MessageBox("The name is too long: the full path may hold 255 bytes.", mfError | mfOKButton);
    return false;
  }
  return true;
}

std::string FileDialog::GetFileName() const {
  DosPath p;
  // Text that cannot be resolved is joined to the directory unchanged.
  if (!ResolveAgainst(directory_, fileName->data, &p)) return directory_ + fileName->data;
  return p.ToString();
}

void FileDialog::GetData(void* rec) {
  auto* b = static_cast<uint8_t*>(rec);
  std::string name = GetFileName();
  if (name.size() > size_t(kFileNameMax)) name.resize(size_t(kFileNameMax));
  // The record is kFileNameMax + 1 bytes, a length byte then the name, zero-padded; "C:\A.TXT"
  // gives b[0] = 8.
  std::memset(b, 0, size_t(kFileNameMax) + 1);
  b[0] = uint8_t(name.size());
  std::memcpy(b + 1, name.data(), name.size());
}

void FileDialog::SetData(const void* rec) {
  const auto* b = static_cast<const uint8_t*>(rec);
  std::string text(reinterpret_cast<const char*>(b + 1), b[0]);
  if (text.empty()) return;
  std::string name = FileNamePart(text);
  // A wildcard or a bare drive is applied directly.
  if (HasWildcards(name) || (text.size() == 2 && text[1] == ':')) {
    Apply(text);
  } else {
    // A file name: show its directory with the current wildcard, keep the name.
    std::string dir = DirectoryPart(text);
    // A bare "C:" directory is applied as-is to use that drive's current directory; otherwise the
    // current wildcard is appended to list it.
    if (!dir.empty()) Apply(dir.size() == 2 ? dir : dir + wildcard_);
    fileName->SetText(name);
    fileName->SelectAll(true);
  }
}

void FileDialog::HandleEvent(Event& e) {
  Dialog::HandleEvent(e);
  if (e.what == evCommand) {
    switch (e.message.command) {
      case cmFileOpen:
      case cmFileReplace:
      case cmFileClear:
        // Dialog::HandleEvent has already run; these three commands end the modal loop with their
        // own number.
        EndModal(e.message.command);
        ClearEvent(e);
        break;
      default:
        break;
    }
  } else if (e.what == evBroadcast && e.message.command == cmFileDoubleClicked &&
             e.message.infoPtr) {
    // A copy: changing directory replaces the list the entry lives in.
    FileEntry f = *static_cast<const FileEntry*>(e.message.infoPtr);
    ClearEvent(e);
    switch (f.kind) {
      case FileEntry::kFile:
        fileName->SetText(f.name);
        // The chosen name goes through Valid like a typed one, via the default command.
        PutEvent(Event::Command(defaultCommand_));
        break;
      case FileEntry::kDirectory:
      case FileEntry::kParent:
        Apply(f.name + "\\" + wildcard_);
        break;
      case FileEntry::kDrive:
        Apply(f.name);
        break;
    }
  }
}

bool FileDialog::Valid(uint16_t command) {
  // Cancel and Clear skip file checks, as does cmValid.
  if (command == cmValid || command == cmCancel || command == cmFileClear) return true;
  if (!Dialog::Valid(command)) return false;
  if (!Apply(fileName->data)) {
    // After a failed check the input line is refocused with all its text selected for retyping.
    fileName->Select();
    fileName->SelectAll(true);
    return false;
  }
  return true;
}

}  // namespace qv::ui
