/*
 * Shows a backup set's catalog as an outline and runs the tree pane's commands on it. Each outline
 * node is a PersistentObject: the set is the root, and FolderCount/FolderAt supply the children,
 * which are drives or subdirectory links. Every cursor move goes through AfterMove, which places
 * the text cursor and broadcasts cm::kShowItem so the list follows. Keys and commands are matched
 * against the PaneCommand table, and Run calls the row's handler; a true result broadcasts
 * cm::kCatalogChanged. HandleEvent and Search share search_length_ (the typed prefix width) and
 * last_focus_ (the line the cursor was on when the last event ended).
 */
#include "app/views/directory_tree.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/fileops/file_operations.h"
#include "app/jobs/status_dialogs.h"
#include "app/views/version_list.h"
#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "catalog/entry_moves.h"
#include "catalog/selection.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/program.h"
#include "host/national_case.h"
#include "util/text_routines.h"

namespace qv::app {

using catalog::BackupSet;
using catalog::CatalogEntry;
using catalog::DirectoryEntry;
using catalog::DriveEntry;
using catalog::FileEntry;
using catalog::FileVersion;
using catalog::PersistentObject;
using catalog::SubdirLink;
using ui::Event;

namespace {

// Longest text the input boxes of this file accept.
constexpr uint8_t kNameBytes = 255;
constexpr uint16_t kPleaseWait = 7001;

// Unchecked cast: every node the outline hands back came from GetRoot or GetChild, which yield
// only PersistentObjects.
PersistentObject* AsNode(ui::OutlineViewer::Node n) { return static_cast<PersistentObject*>(n); }

// The directory a node stands for: a drive's root, a link's directory, the set's first
// drive's root.
DirectoryEntry* DirectoryOfNode(PersistentObject* node) {
  // A set with no drives, or a node of any other kind that is not a DirectoryEntry, yields null.
  if (!node) return nullptr;
  if (auto* set = dynamic_cast<BackupSet*>(node)) {
    DriveEntry* d = set->DriveAt(0);
    return d ? &d->root() : nullptr;
  }
  if (auto* drive = dynamic_cast<DriveEntry*>(node)) return &drive->root();
  if (auto* link = dynamic_cast<SubdirLink*>(node)) return &link->directory();
  return dynamic_cast<DirectoryEntry*>(node);
}

// The directories from the drive's root down to the parent of `target`, in that order.
std::vector<DirectoryEntry*> AncestorsOf(const BackupSet& set, const DirectoryEntry& target) {
  // Found by path prefix, per drive. For target "C:\DOCS\A" under root "C:\", the root is pushed,
  // then "C:\DOCS" (the target's path continues with a "\"), then the target matches and [root,
  // DOCS] is returned. A drive's root itself gives an empty chain, and so does a target on no
  // drive.
  std::vector<DirectoryEntry*> chain;
  for (int32_t d = 0; d < set.DriveCount(); ++d) {
    DirectoryEntry* dir = &set.DriveAt(d)->root();
    // Each drive starts a fresh chain, so a failed descent on one drive leaves nothing behind.
    chain.clear();
    while (dir) {
      if (dir == &target) return chain;
      chain.push_back(dir);
      DirectoryEntry* next = nullptr;
      const std::string& path = target.path();
      // The first matching subdirectory wins; when none matches, the descent on this drive ends.
      for (int32_t i = 0, n = dir->FolderCount(); i < n && !next; ++i) {
        // A directory's folders are taken to be subdirectory links.
        DirectoryEntry& sub = static_cast<SubdirLink*>(dir->FolderAt(i))->directory();
        const std::string& p = sub.path();
        if (&sub == &target ||
            (path.size() > p.size() && path.compare(0, p.size(), p) == 0 && path[p.size()] == '\\'))
          next = &sub;
      }
      dir = next;
    }
  }
  return {};
}

// Calls `f` on every file of the directory and all below it.
template <class F>
void ForEachFile(DirectoryEntry& dir, F&& f) {
  // Links are descended into; every other entry is treated as a file.
  for (catalog::ListNode* n = dir.First(); n; n = n->Next()) {
    auto* e = static_cast<CatalogEntry*>(n);
    if (e->IsLink())
      ForEachFile(static_cast<SubdirLink*>(e)->directory(), f);
    else
      f(*static_cast<FileEntry*>(e));
  }
}

}  // namespace

// Without the services' editor, blank input clears the specification and other text is stored in
// upper case, so "  *.txt " becomes "*.TXT". The set is marked modified only when the box was
// confirmed.
bool EditLocalSpec(const WindowServices& services, DirectoryEntry& directory) {
  if (services.edit_local_spec) return services.edit_local_spec(directory);
  std::string text = directory.local_spec;
  if (ui::InputBox(ProgramStrings().Get(7190), ProgramStrings().Get(7191), text, kNameBytes) !=
      ui::cmOK)
    return false;
  text = TrimBlanks(text);
  directory.local_spec = text.empty() ? std::string() : UpCaseText(text);
  catalog::MarkCurrentSetModified();
  return true;
}

DirectoryTree::DirectoryTree(const ui::Rect& bounds, ui::ScrollBar* h, ui::ScrollBar* v,
                             BackupSet* set, WindowServices services)
    : OutlineViewer(bounds, h, v), set_(set), services_(std::move(services)) {
  growMode = ui::gfGrowHiY;
  helpCtx = 2021;
  Update();
  SetCursor(0, 0);
  ShowCursor();
}

ui::Palette DirectoryTree::GetPalette() const { return OutlineViewer::GetPalette(); }

// Writes the scroller, the focused line, and then an empty, expanded root. A stream read back as a
// framework outline therefore gets no lines that point into the catalog.
void DirectoryTree::Store(stream::ObjectStream& s) const {
  Scroller::Store(s);
  s.WriteLongint(foc);
  // An outline's root without children: text, expanded, count.
  s.WriteStr("");
  s.WriteBool(true);
  s.WriteWord(0);
}

DirectoryTree::Node DirectoryTree::GetRoot() { return set_; }
int DirectoryTree::GetNumChildren(Node node) { return node ? AsNode(node)->FolderCount() : 0; }
DirectoryTree::Node DirectoryTree::GetChild(Node node, int i) {
  return node ? AsNode(node)->FolderAt(i) : nullptr;
}
// For example, a link to "C:\DOCS\WORK" shows "WORK"; drives and the set show their own names.
std::string DirectoryTree::GetText(Node node) {
  if (!node) return {};
  // A subdirectory shows the part of its path after the last "\\": a ":" there belongs to
  // the host name.
  if (auto* link = dynamic_cast<SubdirLink*>(AsNode(node))) {
    const std::string& p = link->directory().path();
    size_t slash = p.rfind('\\');
    return slash == std::string::npos ? p : p.substr(slash + 1);
  }
  return AsNode(node)->GetName();
}
bool DirectoryTree::IsExpanded(Node node) {
  return node && AsNode(node)->NodeExpanded(AsNode(node));
}
bool DirectoryTree::HasChildren(Node node) { return node && AsNode(node)->FolderCount() > 0; }
void DirectoryTree::Adjust(Node node, bool expand) {
  if (node) AsNode(node)->SetExpanded(AsNode(node), expand);
}

PersistentObject* DirectoryTree::NodeAt(int line) const { return AsNode(GetNode(line)); }

DirectoryEntry* DirectoryTree::DirectoryOf(int line) const { return DirectoryOfNode(NodeAt(line)); }

// The lines can shrink, so the cursor is clamped to the last line (0 when there are none).
void DirectoryTree::RebuildLines() {
  Update();
  if (foc >= LineCount()) foc = std::max(0, LineCount() - 1);
  DrawView();
}

// The type-ahead state is dropped along with the position.
void DirectoryTree::ResetCursor() {
  search_length_ = 0;
  last_focus_ = 0;
  foc = 0;
  ScrollTo(0, 0);
  SetCursor(0, 0);
  DrawView();
}

void DirectoryTree::SetState(uint16_t flag, bool enable) {
  OutlineViewer::SetState(flag, enable);
  // While the tree has the focus, the list's file commands are disabled.
  if ((flag & ui::sfFocused) && enable) {
    DisableCommands(FileCommands());
  }
  if (flag & (ui::sfFocused | ui::sfActive | ui::sfSelected)) DrawView();
}

// Works by widening the outline until the target's line appears, without needing the ancestor
// chain. For want "C:\DOCS\A", "C:\" leads to it (it ends in "\") and "C:\DOCS" leads to it (the
// next character is "\"), but "C:\DO" does not.
bool DirectoryTree::FocusDirectory(const DirectoryEntry& directory) {
  const std::string& want = directory.path();
  // A directory on the way: its path, then a "\\" (a drive's root ends in one already).
  auto leads_to = [&want](const std::string& path) {
    if (want.compare(0, path.size(), path) != 0) return false;
    return want.size() == path.size() || path.back() == '\\' || want[path.size()] == '\\';
  };
  // Each pass opens the deepest line on the way; a catalog is no deeper than its lines.
  for (int pass = 0; pass <= LineCount(); ++pass) {
    int best = -1;
    size_t best_length = 0;
    for (int line = 0; line < LineCount(); ++line) {
      const DirectoryEntry* d = DirectoryOf(line);
      if (d == &directory) {
        FocusLine(line);
        last_focus_ = foc;
        AfterMove();
        DrawView();
        return true;
      }
      // The ">=" makes a later line of equal depth win.
      if (d && leads_to(d->path()) && d->path().size() >= best_length) {
        best = line;
        best_length = d->path().size();
      }
    }
    // The deepest ancestor is already open yet the target has no line, so it cannot be reached.
    if (best < 0 || IsExpanded(GetNode(best))) return false;
    Adjust(GetNode(best), true);
    Update();
  }
  return false;
}

void DirectoryTree::ShowCursorItem(bool toApplication) {
  // The set's line sends a null directory, even though DirectoryOf(0) names the first drive's
  // root. The receiver of a null directory is left to decide what to show.
  DirectoryEntry* dir = foc == 0 ? nullptr : DirectoryOf(foc);
  ui::View* target = Owner();
  if (toApplication && ui::Program::application) target = ui::Program::application;
  ui::Message(target, ui::evBroadcast, cm::kShowItem, dir);
}

void DirectoryTree::AfterMove() {
  // The cursor sits after the tree graph and the typed prefix, shifted by the horizontal scroll.
  int x = GraphWidth(foc) + search_length_ - delta.x;
  SetCursor(x, foc - delta.y);
  ShowCursorItem(false);
}

// The prefix is rebuilt from the cursor line's own text, so it always matches that line's
// case-folded start. Backspace drops one column; any other key adds one character, up to 255
// columns. When no line matches, neither the cursor nor search_length_ changes.
void DirectoryTree::Search(const Event& e) {
  std::string prefix;
  if (search_length_ > 0)
    prefix = NationalUpCaseText(ui::TextPrefix(GetText(GetNode(foc)), search_length_));
  if (e.keyDown.keyCode == kbBack) {
    if (prefix.empty()) return;
    prefix.resize(ui::TextPrefix(prefix, ui::TextWidth(prefix) - 1).size());
  } else {
    if (ui::TextWidth(prefix) >= 255) return;
    AppendUtf8(prefix, NationalUpCase(e.keyDown.ch));
  }
  int width = ui::TextWidth(prefix);
  auto matches = [&](int line) {
    return NationalUpCaseText(ui::TextPrefix(GetText(GetNode(line)), width)) == prefix;
  };
  // A shorter prefix still fits the line under the cursor: it stays there.
  if (e.keyDown.keyCode == kbBack && matches(foc)) {
    search_length_ = width;
    return;
  }
  // The search runs from the top, so the first matching line wins, not the next one after the
  // cursor.
  for (int line = 0; line < LineCount(); ++line) {
    if (matches(line)) {
      search_length_ = width;
      FocusLine(line);
      break;
    }
  }
}

// Only the newest version of each file carries the tag. A toggle flips it and a clear removes it;
// by name, a file whose name matches the pattern is tagged and tags already set stay. A broadcast
// goes out only for a version whose tag changed, with no item text.
void DirectoryTree::TagSubtree(uint16_t command, DirectoryEntry& dir, const std::string& pattern) {
  ForEachFile(dir, [&](FileEntry& file) {
    FileVersion* v = file.Newest();
    if (!v) return;
    bool on = v->tag != 0;
    bool want = on;
    if (command == cm::kTagToggle)
      want = !on;
    else if (command == cm::kTagClear)
      want = false;
    else if (!on && MatchMask(file.GetName(), pattern))
      want = true;
    if (want == on) return;
    v->tag = want ? 1 : 0;
    VersionItem item{v, nullptr};
    ui::Message(Owner(), ui::evBroadcast, cm::kTagChanged, &item);
  });
}

void DirectoryTree::LocalSpecs() {
  DirectoryEntry* dir = CursorDirectory();
  if (!dir || !set_ || !EditLocalSpec(services_, *dir)) return;
  // When a directory's own specification is "-*.*", its line is collapsed; the set's line never
  // is.
  if (TrimBlanks(dir->local_spec) == "-*.*") {
    if (PersistentObject* node = NodeAt(foc); node && !dynamic_cast<BackupSet*>(node))
      node->SetExpanded(node, false);
  }
  // The specifications in force above the directory: the set's, then those of every
  // ancestor that has its own. The directory adds its own.
  std::vector<catalog::SpecList> parsed;
  parsed.push_back(catalog::ParseSpecList(set_->global_spec));
  for (DirectoryEntry* a : AncestorsOf(*set_, *dir))
    if (!a->local_spec.empty()) parsed.push_back(catalog::ParseSpecList(a->local_spec));
  // Pointers are taken only after `parsed` is complete, because further push_backs could move its
  // elements.
  std::vector<const catalog::SpecList*> lists;
  for (const catalog::SpecList& l : parsed) lists.push_back(&l);
  // Order matters: the set's global specification first, then the ancestors from the root
  // downward, then the directory's own.
  dir->ApplySelection(lists);
  set_->ComputeStatistics();
  RebuildLines();
  if (ui::Program::application)
    ui::Message(ui::Program::application, ui::evBroadcast, cm::kShowItem, dir);
  ui::Message(Owner(), ui::evBroadcast, cm::kSetChanged, &set_->statistics);
}

// The drive roots (no name) and the set's line are left alone.
void DirectoryTree::RenameDirectory() {
  DirectoryEntry* dir = CursorDirectory();
  if (!dir || !set_) return;
  std::string old_path = dir->path();
  std::string name = dir->GetName();
  // A drive's root has no name: renaming it would move the drive's whole tree below a
  // directory that does not exist.
  if (name.empty()) return;
  std::string answer = name;
  if (ui::InputBox(ProgramStrings().Get(7107) + old_path, ProgramStrings().Get(7108), answer,
                   kNameBytes) != ui::cmOK)
    return;
  answer = TrimBlanks(answer);
  if (answer.empty() || answer == name) return;
  // One component only: a separator would make the directory a deeper path whose parents
  // the catalog does not have.
  if (answer.find_first_of("\\/:") != std::string::npos || answer.find('\0') != std::string::npos ||
      answer == "." || answer == "..") {
    ui::MessageBox(FormatWith(7192, answer), ui::mfError | ui::mfOKButton);
    return;
  }
  // For example, old path "C:\DOCS\OLD" with name "OLD" keeps 8 bytes, "C:\DOCS\", so the result
  // is "C:\DOCS\NEW". The minimum of 3 keeps "C:\" for a directory directly under a drive's root.
  size_t keep = old_path.size() - std::min(old_path.size(), name.size());
  keep = std::max<size_t>(keep, std::min<size_t>(3, old_path.size()));
  std::string path = old_path.substr(0, keep);
  if (path.empty() || path.back() != '\\') path += '\\';
  path += answer;
  // Two directories of one path would share one place on the disk.
  std::vector<DirectoryEntry*> up = AncestorsOf(*set_, *dir);
  // Only a directory with a parent is checked; the parent is searched under the full new path.
  if (!up.empty() && up.back()->FindEntry(path)) {
    ui::MessageBox(FormatWith(7193, path), ui::mfError | ui::mfOKButton);
    return;
  }
  // The whole subtree takes the new path before the parent's link is moved to its new place in the
  // order.
  set_->RepathTree(path, *dir);
  // The link in the parent takes its place in the order under the new name.
  if (!up.empty()) {
    for (int32_t i = 0, n = up.back()->FolderCount(); i < n; ++i) {
      auto* link = static_cast<SubdirLink*>(up.back()->FolderAt(i));
      if (&link->directory() == dir) {
        catalog::Reposition(*up.back(), *link);
        break;
      }
    }
  }
  catalog::MarkCurrentSetModified();
  RebuildLines();
  ShowCursorItem(false);
}

void DirectoryTree::MoveDirectory() {
  // The set's own line stands for no directory here.
  DirectoryEntry* dir = foc == 0 ? nullptr : CursorDirectory();
  if (!dir || !MoveDirectoryData(services_, *dir)) return;
  // The lines first (the moved directory's line named a node that is gone), then the list
  // (it showed versions that may be gone), before anything draws.
  Update();
  if (foc >= LineCount()) foc = std::max(0, LineCount() - 1);
  last_focus_ = foc;
  ShowCursorItem(false);
  FocusLine(foc);
  AfterMove();
  set_->ComputeStatistics();
  ui::Message(Owner(), ui::evBroadcast, cm::kSetChanged, &set_->statistics);
  DrawView();
}

// A status window is opened only when none is open, and only one opened here is closed again.
void DirectoryTree::Resort() {
  if (!set_) return;
  PersistentObject* at = NodeAt(foc);
  bool opened = false;
  if (!StatusSlot() && OpenStatusWindow()) {
    opened = true;
    ShowStatus(ProgramStrings().Get(kPleaseWait));
  }
  set_->Sort(catalog::SortMode());
  if (opened) CloseStatusWindow();
  Update();
  // The cursor stays on its directory, wherever the sort put it.
  for (int line = 0; line < LineCount(); ++line)
    if (NodeAt(line) == at) {
      FocusLine(line);
      break;
    }
  last_focus_ = foc;
  DrawView();
  // The application is told as well as the owner.
  ShowCursorItem(true);
}

DirectoryEntry* DirectoryTree::MarkTarget(const PaneCommand& row) const {
  if (row.reach != Reach::kAll) return CursorDirectory();
  return set_->DriveCount() > 0 ? &set_->DriveAt(0)->root() : nullptr;
}

bool DirectoryTree::MarkBackup(const PaneCommand& row) {
  if (DirectoryEntry* d = MarkTarget(row)) {
    // Target state '-' turns into '+'; any other state turns into '-'. For every drive, the first
    // drive's root decides the state.
    char state = d->status.backup_state == '-' ? '+' : '-';
    row.reach == Reach::kAll ? set_->SetBackupStateAll(state) : d->SetBackupStateAll(state);
  }
  // Always true, so Run broadcasts cm::kCatalogChanged even when no directory was marked.
  return true;
}

bool DirectoryTree::MarkExclusion(const PaneCommand& row) {
  if (DirectoryEntry* d = MarkTarget(row)) {
    char state = d->status.exclusion == '-' ? 'x' : '-';
    row.reach == Reach::kAll ? set_->SetExclusionAll(state) : d->SetExclusionAll(state);
  }
  return true;
}

bool DirectoryTree::MarkDiscard(const PaneCommand& row) {
  if (DirectoryEntry* d = MarkTarget(row)) {
    char state = d->status.discard_state == '-' ? 'd' : '-';
    row.reach == Reach::kAll ? set_->SetDiscardStateAll(state) : d->SetDiscardStateAll(state);
  }
  return true;
}

bool DirectoryTree::MarkRestore(const PaneCommand& row) {
  DirectoryEntry* d = MarkTarget(row);
  if (!d) return true;
  // A directory loses its marks when it holds any; the set follows its first drive's root.
  if (row.reach == Reach::kAll)
    set_->SetRestoreMarkAll(d->status.restore_mark == '-' ? 'r' : '-');
  else
    d->SetRestoreMarkAll(d->ContainsRestoreMarked() ? '-' : 'r');
  return true;
}

bool DirectoryTree::Tag(const PaneCommand& row) {
  if (DirectoryEntry* dir = CursorDirectory()) TagSubtree(row.command, *dir, {});
  return true;
}

// Cancelling or entering a blank pattern returns false, so no catalog-changed broadcast follows.
bool DirectoryTree::TagByName(const PaneCommand& row) {
  DirectoryEntry* dir = CursorDirectory();
  if (!dir) return false;
  std::string pattern;
  if (ui::InputBox(ProgramStrings().Get(7105), ProgramStrings().Get(7106), pattern, kNameBytes) !=
      ui::cmOK)
    return false;
  pattern = TrimBlanks(pattern);
  if (pattern.empty()) return false;
  TagSubtree(row.command, *dir, pattern);
  return true;
}

// LocalSpecs does its own broadcasts, so Run must not add one.
bool DirectoryTree::EditSpecs(const PaneCommand&) {
  LocalSpecs();
  return false;
}

bool DirectoryTree::Rename(const PaneCommand&) {
  // Redraw and kShowItem already happen inside RenameDirectory.
  RenameDirectory();
  return false;
}

bool DirectoryTree::Requeue(const PaneCommand&) {
  if (DirectoryEntry* dir = CursorDirectory()) set_->RequeueBackedUp(*dir);
  return true;
}

bool DirectoryTree::Move(const PaneCommand&) {
  MoveDirectory();
  return false;
}

void DirectoryTree::Run(const PaneCommand& row) {
  if (!set_ || !row.tree) return;
  DirectoryEntry* dir = CursorDirectory();
  // The directory is taken before the handler runs, so the broadcast names the directory that was
  // under the cursor when the command started.
  if ((this->*row.tree)(row)) ui::Message(Owner(), ui::evBroadcast, cm::kCatalogChanged, dir);
}

void DirectoryTree::HandleEvent(Event& e) {
  // The cursor was moved elsewhere since this handler last ran, so the typed prefix no longer
  // belongs to this line.
  if (e.what != ui::evBroadcast && e.what != ui::evNothing && foc != last_focus_)
    search_length_ = 0;
  const int before = foc;
  bool searched = false;
  if (e.what == ui::evKeyDown && (state & ui::sfFocused)) {
    const uint16_t k = e.keyDown.keyCode;
    if (IsTypeAheadKey(e)) {
      Search(e);
      searched = true;
      ClearEvent(e);
    } else if (e.keyDown.ch == U'\\') {
      Node node = GetNode(foc);
      if (node && HasChildren(node) && !IsExpanded(node)) {
        Adjust(node, true);
        Update();
      }
      ClearEvent(e);
    } else if (const PaneCommand* row = FindPaneKey(k, Panes::kTree)) {
      ClearEvent(e);
      // The key is consumed even when its command is disabled.
      if (CommandEnabled(row->command)) Run(*row);
    }
  }
  // The tree's own keys are handled before the outline viewer's, so the viewer never sees them.
  if (e.what != ui::evNothing) OutlineViewer::HandleEvent(e);
  switch (e.what) {
    case ui::evCommand:
      if (const PaneCommand* row = FindPaneCommand(e.message.command, Panes::kTree)) {
        ClearEvent(e);
        Run(*row);
      }
      break;
    case ui::evBroadcast:
      switch (e.message.command) {
        // The cursor directory's path goes into the caller's string; the set's line answers
        // nothing and leaves the event for others.
        case cm::kGetExitDirectory:
          if (foc != 0 && e.message.infoPtr) {
            if (DirectoryEntry* dir = CursorDirectory()) {
              *static_cast<std::string*>(e.message.infoPtr) = dir->path();
              ClearEvent(e);
            }
          }
          // Broadcasts return early: they never move the cursor or end a search.
          return;
        case cm::kResort:
          Resort();
          return;
        case cm::kLocalSpecs:
          // The list passes the command on.
          ClearEvent(e);
          LocalSpecs();
          return;
        case cm::kTreeIgnored:
        default:
          return;
      }
    default:
      break;
  }
  // A move of the cursor by anything but the search ends the search.
  if (foc != before && !searched) search_length_ = 0;
  if (foc != before || searched) AfterMove();
  last_focus_ = foc;
}

}  // namespace qv::app
