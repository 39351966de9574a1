/*
 * Implements the change-directory dialog on top of the host's drive and path calls.
 * ResolveDirectory turns typed text into a full existing directory and shows a message box on
 * failure. ShowDirectory uses it, rebuilds the DirListBox tree through NewDirectory and copies the
 * result into the input line. The tree reports each focused entry to the dialog by broadcast,
 * which copies its path into the input line while that line is not selected. shown_ is the base
 * for relative names and original_ the target of Revert, and OK resolves the input again before
 * asking the host to change to it.
 */
#include "framework/ui/chdir_dialog.h"

#include <algorithm>

#include "framework/ui/msgbox.h"
#include "host/host.h"
#include "host/national_case.h"

namespace qv::ui {
namespace {

// A drive counts as usable only when it is both mapped and ready.
bool DriveReady(char letter) {
  DriveInfo d = CurrentHost().Drive(letter);
  return d.mapped && d.ready;
}

// The directory a text names, resolved against `base`; false when it is no directory
// (reported).
bool ResolveDirectory(const std::string& base, const std::string& text, std::string* out) {
  // Trailing backslashes are dropped but never below three characters, so "C:\DOCS\" becomes
  // "C:\DOCS" while "C:\" stays a root. An empty text fails without a message.
  std::string t = text;
  while (t.size() > 3 && t.back() == '\\') t.pop_back();
  if (t.empty()) return false;
  std::string full;
  if (t.size() >= 2 && t[1] == ':') {
    char letter = char(NationalUpCase(uint8_t(t[0])));
    if (!DriveReady(letter)) {
      MessageBox(std::string("Drive ") + letter + ": is not ready.", mfError | mfOKButton);
      return false;
    }
    // A bare "D:" becomes "D:.", a name relative to that drive for the host to resolve.
    full = t.size() == 2 ? t + "." : t;
  } else if (t[0] == '\\') {
    // A name starting with a backslash starts at the root of the base's drive: base "C:\DOCS" and
    // "\TMP" give "C:\TMP".
    full = base.substr(0, 2) + t;
  } else {
    // Anything else is relative to base with one separator between: base "C:\DOCS" and "OLD" give
    // "C:\DOCS\OLD".
    full = (base.back() == '\\' ? base : base + "\\") + t;
  }
  DosPath p;
  Host& host = CurrentHost();
  // The drive is checked again after resolving because a relative or rooted name reaches a drive
  // the first check did not see.
  bool ok = host.ResolvePath(full, &p) == IoResult::kOk && DriveReady(p.drive);
  if (ok && !p.IsRoot()) {
    // A typed name is found case-insensitively when no entry has exactly that name.
    std::string found;
    uint8_t attr = 0;
    // The matched entry must also carry the directory attribute, so a file's name fails like a
    // missing one; a root skips this check.
    ok = host.MatchName(p.ToString(), &found) == IoResult::kOk &&
         host.ResolvePath(found, &p) == IoResult::kOk &&
         host.GetAttr(p.ToString(), &attr) == IoResult::kOk && (attr & kAttrDirectory);
  }
  if (!ok) {
    MessageBox("Invalid directory: " + text, mfError | mfOKButton);
    return false;
  }
  *out = p.ToString();
  return true;
}

}  // namespace

// ---- DirListBox -----------------------------------------------------------------------

DirListBox::DirListBox(const Rect& r, ScrollBar* bar) : ListViewer(r, 1, nullptr, bar) {}

bool DirListBox::NewDirectory(const std::string& dir) {
  Host& host = CurrentHost();
  DosPath p;
  if (host.ResolvePath(dir, &p) != IoResult::kOk) return false;
  std::vector<Entry> list;
  for (const DriveInfo& d : host.Drives()) {
    std::string cur;
    // A drive that is not ready, or whose current directory cannot be read, is offered at its
    // root.
    if (!d.ready || host.GetCurrentDir(d.letter, &cur) != IoResult::kOk)
      cur = std::string(1, d.letter) + ":\\";
    list.push_back({std::string("[") + d.letter + ":]", cur, true});
  }
  DosPath walk;
  walk.drive = p.drive;
  list.push_back({walk.ToString(), walk.ToString(), false});
  std::string indent;
  for (const std::string& part : p.parts) {
    walk.parts.push_back(part);
    list.push_back({indent + "└─" + part, walk.ToString(), false});
    indent += "  ";
  }
  current = int(list.size()) - 1;
  std::vector<std::string> children;
  SearchRec rec;
  std::string base = p.ToString();
  if (base.back() != '\\') base += '\\';
  // The search asks for directories and the attribute test keeps only them, skipping . and ..
  // entries. Children keep the host's order, and the last gets the closing branch.
  IoResult r = host.FindFirst(base + "*.*", kAttrDirectory, &rec);
  for (; r == IoResult::kOk; r = host.FindNext(&rec))
    if ((rec.attr & kAttrDirectory) && rec.name != "." && rec.name != "..")
      children.push_back(rec.name);
  for (size_t i = 0; i < children.size(); ++i)
    list.push_back({indent + (i + 1 == children.size() ? "└─" : "├─") + children[i],
                    base + children[i], false});
  entries = std::move(list);
  topItem = 0;
  // Both the shown line and the focus move to dir; FocusItem also sends the focus broadcast that
  // the dialog may use to refill its input line.
  focused = current;
  SetRange(int(entries.size()));
  FocusItem(current);
  DrawView();
  return true;
}

std::string DirListBox::GetText(int item, int) { return entries[size_t(item)].text; }

// After the base class moves the focus, the owner gets the entry's address; that pointer is
// meaningful only until NewDirectory replaces entries.
void DirListBox::FocusItem(int item) {
  ListViewer::FocusItem(item);
  if (item >= 0 && item < int(entries.size()))
    Message(Owner(), evBroadcast, cmFileFocused, &entries[size_t(item)]);
}

// ---- ChDirDialog ----------------------------------------------------------------------

ChDirDialog::ChDirDialog(uint16_t opts, uint8_t historyId)
    : Dialog(Rect(0, 0, 60, 20), "Change Directory") {
  // The broadcast mask lets the dialog receive the tree's focus and selection broadcasts.
  options |= ofCentered;
  eventMask |= evBroadcast;
  dirInput = Add(std::make_unique<InputLine>(Rect(3, 3, 53, 4), kFileNameMax));
  Add(std::make_unique<Label>(Rect(2, 2, 20, 3), "Directory ~n~ame", dirInput));
  Add(std::make_unique<History>(Rect(53, 3, 56, 4), dirInput, historyId));
  auto* bar = Add(std::make_unique<ScrollBar>(Rect(43, 6, 44, 18)));
  dirList = Add(std::make_unique<DirListBox>(Rect(3, 6, 43, 18), bar));
  Add(std::make_unique<Label>(Rect(2, 5, 20, 6), "Directory ~t~ree", dirList));
  int y = 6;
  // Buttons stack down the right side from row 6, two rows apart, so an omitted Clear moves Cancel
  // and Help up one place.
  auto button = [&](const char* text, uint16_t cmd, uint8_t flags) {
    Add(std::make_unique<Button>(Rect(46, y, 58, y + 2), text, cmd, flags));
    y += 2;
  };
  button("O~K~", cmOK, bfDefault);
  button("~C~hdir", cmChangeDir, bfNormal);
  button("~R~evert", cmRevert, bfNormal);
  if (opts & cdClearButton) button("C~l~ear", cmDirClear, bfNormal);
  button("Cancel", cmCancel, bfNormal);
  if (opts & cdHelpButton) button("~H~elp", cmHelp, bfNormal);
  dirInput->Select();
  // With cdNoLoadDir, shown_ and original_ stay empty: ShowDirectory and Valid then resolve
  // against C:\, and Revert resolves an empty text, which fails silently.
  if (!(opts & cdNoLoadDir)) SetUpDialog();
}

void ChDirDialog::SetUpDialog() {
  std::string dir;
  if (CurrentHost().GetCurrentDir(0, &dir) != IoResult::kOk) dir = "C:\\";
  original_ = dir;
  shown_ = dir;
  dirList->NewDirectory(dir);
  dirInput->SetText(dir);
  dirInput->SelectAll(true);
}

bool ChDirDialog::ShowDirectory(const std::string& path) {
  std::string dir;
  // On failure the tree and input line stay as they were, the message already shown by
  // ResolveDirectory.
  if (!ResolveDirectory(shown_.empty() ? "C:\\" : shown_, path, &dir)) return false;
  shown_ = dir;
  dirList->NewDirectory(dir);
  dirInput->SetText(dir);
  dirInput->SelectAll(true);
  dirInput->DrawView();
  return true;
}

void ChDirDialog::ChangeDir() {
  // With the tree selected, the focused entry's path is used, which for a drive line is that
  // drive's current directory; otherwise the input line's text is used. The tree is selected again
  // afterwards so keyboard work continues in it.
  if ((dirList->state & sfSelected) && dirList->focused < int(dirList->entries.size())) {
    ShowDirectory(dirList->entries[size_t(dirList->focused)].dir);
    dirList->Select();
  } else {
    ShowDirectory(dirInput->data);
  }
}

void ChDirDialog::HandleEvent(Event& e) {
  // Enter is caught before the dialog sees it while the tree is selected, so it changes the shown
  // directory instead of pressing the default OK button.
  if (e.what == evKeyDown && e.keyDown.keyCode == kbEnter && (dirList->state & sfSelected)) {
    ClearEvent(e);
    ChangeDir();
    return;
  }
  Dialog::HandleEvent(e);
  if (e.what == evCommand) {
    switch (e.message.command) {
      case cmChangeDir:
        ClearEvent(e);
        ChangeDir();
        break;
      case cmRevert:
        ClearEvent(e);
        ShowDirectory(original_);
        break;
      case cmDirClear:
        // Ends the modal loop with cmDirClear without touching the host's current directory.
        EndModal(cmDirClear);
        ClearEvent(e);
        break;
      default:
        break;
    }
  } else if (e.what == evBroadcast) {
    if (e.message.command == cmListItemSelected && e.message.infoPtr == dirList) {
      ClearEvent(e);
      ChangeDir();
    } else if (e.message.command == cmFileFocused && e.message.infoPtr &&
               !(dirInput->state & sfSelected)) {
      dirInput->SetText(static_cast<DirListBox::Entry*>(e.message.infoPtr)->dir);
      dirInput->DrawView();
    }
  }
}

// For OK, the input is resolved against the shown directory and then made current by the host.
// Either failure keeps the dialog open, and a bad name leaves the input line selected with its
// text marked.
bool ChDirDialog::Valid(uint16_t command) {
  if (command != cmOK) return Dialog::Valid(command);
  if (!Dialog::Valid(command)) return false;
  std::string dir;
  if (!ResolveDirectory(shown_.empty() ? "C:\\" : shown_, dirInput->data, &dir)) {
    dirInput->Select();
    dirInput->SelectAll(true);
    return false;
  }
  if (CurrentHost().ChangeDir(dir) != IoResult::kOk) {
    MessageBox("Invalid directory: " + dir, mfError | mfOKButton);
    return false;
  }
  return true;
}

}  // namespace qv::ui
