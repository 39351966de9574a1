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

constexpr uint8_t kNameBytes = 255;
constexpr uint16_t kPleaseWait = 7001;

PersistentObject* AsNode(ui::OutlineViewer::Node n) { return static_cast<PersistentObject*>(n); }

// The directory a node stands for: a drive's root, a link's directory, the set's first
// drive's root.
DirectoryEntry* DirectoryOfNode(PersistentObject* node) {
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
  std::vector<DirectoryEntry*> chain;
  for (int32_t d = 0; d < set.DriveCount(); ++d) {
    DirectoryEntry* dir = &set.DriveAt(d)->root();
    chain.clear();
    while (dir) {
      if (dir == &target) return chain;
      chain.push_back(dir);
      DirectoryEntry* next = nullptr;
      const std::string& path = target.path();
      for (int32_t i = 0, n = dir->FolderCount(); i < n && !next; ++i) {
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
  for (catalog::ListNode* n = dir.First(); n; n = n->Next()) {
    auto* e = static_cast<CatalogEntry*>(n);
    if (e->IsLink())
      ForEachFile(static_cast<SubdirLink*>(e)->directory(), f);
    else
      f(*static_cast<FileEntry*>(e));
  }
}

}  // namespace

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

void DirectoryTree::RebuildLines() {
  Update();
  if (foc >= LineCount()) foc = std::max(0, LineCount() - 1);
  DrawView();
}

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
  if ((flag & ui::sfFocused) && enable) {
    DisableCommands(UnbuiltViewCommands());
    DisableCommands(FileCommands());
  }
  if (flag & (ui::sfFocused | ui::sfActive | ui::sfSelected)) DrawView();
}

void DirectoryTree::ShowCursorItem(bool toApplication) {
  DirectoryEntry* dir = foc == 0 ? nullptr : DirectoryOf(foc);
  ui::View* target = Owner();
  if (toApplication && ui::Program::application) target = ui::Program::application;
  ui::Message(target, ui::evBroadcast, cmShowItem, dir);
}

void DirectoryTree::AfterMove() {
  int x = GraphWidth(foc) + search_length_ - delta.x;
  SetCursor(x, foc - delta.y);
  ShowCursorItem(false);
}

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
  for (int line = 0; line < LineCount(); ++line) {
    if (matches(line)) {
      search_length_ = width;
      FocusLine(line);
      break;
    }
  }
}

void DirectoryTree::TagSubtree(uint16_t command, DirectoryEntry& dir, const std::string& pattern) {
  ForEachFile(dir, [&](FileEntry& file) {
    FileVersion* v = file.Newest();
    if (!v) return;
    bool on = v->tag != 0;
    bool want = on;
    if (command == cmTagToggle)
      want = !on;
    else if (command == cmTagClear)
      want = false;
    else if (!on && MatchMask(file.GetName(), pattern))
      want = true;
    if (want == on) return;
    v->tag = want ? 1 : 0;
    VersionItem item{v, nullptr};
    ui::Message(Owner(), ui::evBroadcast, cmTagChanged, &item);
  });
}

void DirectoryTree::LocalSpecs() {
  DirectoryEntry* dir = CursorDirectory();
  if (!dir || !set_ || !EditLocalSpec(services_, *dir)) return;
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
  std::vector<const catalog::SpecList*> lists;
  for (const catalog::SpecList& l : parsed) lists.push_back(&l);
  dir->ApplySelection(lists);
  set_->ComputeStatistics();
  RebuildLines();
  if (ui::Program::application)
    ui::Message(ui::Program::application, ui::evBroadcast, cmShowItem, dir);
  ui::Message(Owner(), ui::evBroadcast, cmSetChanged, &set_->statistics);
}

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
  size_t keep = old_path.size() - std::min(old_path.size(), name.size());
  keep = std::max<size_t>(keep, std::min<size_t>(3, old_path.size()));
  std::string path = old_path.substr(0, keep);
  if (path.empty() || path.back() != '\\') path += '\\';
  path += answer;
  // Two directories of one path would share one place on the disk.
  std::vector<DirectoryEntry*> up = AncestorsOf(*set_, *dir);
  if (!up.empty() && up.back()->FindEntry(path)) {
    ui::MessageBox(FormatWith(7193, path), ui::mfError | ui::mfOKButton);
    return;
  }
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
  ui::Message(Owner(), ui::evBroadcast, cmSetChanged, &set_->statistics);
  DrawView();
}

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
  ShowCursorItem(true);
}

void DirectoryTree::Command(uint16_t command) {
  if (!set_) return;
  DirectoryEntry* dir = CursorDirectory();
  DirectoryEntry* first = set_->DriveCount() > 0 ? &set_->DriveAt(0)->root() : nullptr;
  bool changed = true;
  switch (command) {
    case cmTagToggle:
    case cmTagClear:
      if (dir) TagSubtree(command, *dir, {});
      break;
    case cmTagByName: {
      if (!dir) return;
      std::string pattern;
      if (ui::InputBox(ProgramStrings().Get(7105), ProgramStrings().Get(7106), pattern,
                       kNameBytes) != ui::cmOK)
        return;
      pattern = TrimBlanks(pattern);
      if (pattern.empty()) return;
      TagSubtree(command, *dir, pattern);
      break;
    }
    case cmBackupMarkDir:
      if (dir) dir->SetBackupStateAll(dir->status.backup_state == '-' ? '+' : '-');
      break;
    case cmBackupMarkAll:
      if (first) set_->SetBackupStateAll(first->status.backup_state == '-' ? '+' : '-');
      break;
    case cmExcludeDir:
      if (dir) dir->SetExclusionAll(dir->status.exclusion == '-' ? 'x' : '-');
      break;
    case cmExcludeAll:
      if (first) set_->SetExclusionAll(first->status.exclusion == '-' ? 'x' : '-');
      break;
    case cmDiscardDir:
      if (dir) dir->SetDiscardStateAll(dir->status.discard_state == '-' ? 'd' : '-');
      break;
    case cmDiscardAll:
      if (first) set_->SetDiscardStateAll(first->status.discard_state == '-' ? 'd' : '-');
      break;
    case cmRestoreMarkDir:
      if (dir) dir->SetRestoreMarkAll(dir->ContainsRestoreMarked() ? '-' : 'r');
      break;
    case cmRestoreMarkAll:
      if (first) set_->SetRestoreMarkAll(first->status.restore_mark == '-' ? 'r' : '-');
      break;
    case cmLocalSpecs:
      LocalSpecs();
      return;
    case cmRenameDir:
      RenameDirectory();
      return;
    case cmMoveToDirectory:
      MoveDirectory();
      return;
    case cmRebackupDir:
      if (dir) set_->RequeueBackedUp(*dir);
      break;
    default:
      changed = false;
      break;
  }
  if (changed) ui::Message(Owner(), ui::evBroadcast, cmCatalogChanged, dir);
}

void DirectoryTree::HandleEvent(Event& e) {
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
    } else if (const ViewKey* key = FindViewKey(k, true)) {
      ClearEvent(e);
      if (CommandEnabled(key->command)) Command(key->command);
    }
  }
  if (e.what != ui::evNothing) OutlineViewer::HandleEvent(e);
  switch (e.what) {
    case ui::evCommand:
      switch (e.message.command) {
        case cmTagToggle:
        case cmTagClear:
        case cmTagByName:
        case cmBackupMarkDir:
        case cmBackupMarkAll:
        case cmExcludeDir:
        case cmExcludeAll:
        case cmDiscardDir:
        case cmDiscardAll:
        case cmRestoreMarkDir:
        case cmRestoreMarkAll:
        case cmLocalSpecs:
        case cmRenameDir:
        case cmRebackupDir:
        case cmMoveToDirectory: {
          uint16_t c = e.message.command;
          ClearEvent(e);
          Command(c);
          break;
        }
        default:
          break;
      }
      break;
    case ui::evBroadcast:
      switch (e.message.command) {
        case cmGetExitDirectory:
          if (foc != 0 && e.message.infoPtr) {
            if (DirectoryEntry* dir = CursorDirectory()) {
              *static_cast<std::string*>(e.message.infoPtr) = dir->path();
              ClearEvent(e);
            }
          }
          return;
        case cmResort:
          Resort();
          return;
        case cmLocalSpecs:
          // The list passes the command on.
          ClearEvent(e);
          LocalSpecs();
          return;
        case cmTreeIgnored:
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
