/*
 * A backup set definition's window. It owns the BackupSet and makes it the current set while the
 * window lives. Around the set it lays out a directory tree and a version list, with their scroll
 * bars, and totals lines and panels below them. The constructor builds views only when memory is
 * not low, and BuildViews stops after the tree if memory runs low midway. So any pane pointer may
 * be null, and the methods check them before use. Layout recomputes every rectangle from the
 * window size, with the same formulas BuildViews uses, on each bounds change. The window asks
 * before a modified definition is left, and opens a pane's local menu from the keyboard.
 */
#include "app/views/backup_set_window.h"

#include <algorithm>

#include "app/viewer/log_window.h"
#include "app/views/directory_tree.h"
#include "app/views/info_views.h"
#include "app/views/version_list.h"
#include "app/views/view_commands.h"
#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/definition_file.h"
#include "catalog/entries.h"
#include "errors/error_log.h"
#include "framework/ui/menu.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/program.h"
#include "framework/ui/scroll.h"
#include "framework/ui/view_stream.h"
#include "host/visible_text.h"

namespace qv::app {

using ui::Rect;

namespace {

// The commands that ask before a changed definition is left.
bool LeavesDefinition(uint16_t command) {
  // Quitting, closing and going back to the directory all leave the definition.
  return command == ui::cmQuit || command == ui::cmClose || command == cm::kExitToDirectory;
}

// `r` kept within `limits` and never inside out, so that a window made very small still
// lays its views out (some then have no room at all).
Rect Fit(Rect r, const Rect& limits) {
  // a is clamped into the limits first, then b between a and the limit, so b is never less than a.
  // With limits 0..20 and r at 25..30, both a and b become 20: an empty rectangle, not an inverted
  // one.
  r.a.x = std::clamp(r.a.x, limits.a.x, limits.b.x);
  r.b.x = std::clamp(r.b.x, r.a.x, limits.b.x);
  r.a.y = std::clamp(r.a.y, limits.a.y, limits.b.y);
  r.b.y = std::clamp(r.b.y, r.a.y, limits.b.y);
  return r;
}

std::unique_ptr<stream::Streamable> LoadAsWindow(stream::ObjectStream& s) {
  auto w = std::make_unique<ui::Window>(Rect(0, 0, 16, 6), std::string(), ui::wnNoNumber);
  // Null when the window fields cannot be read from the stream.
  if (!ui::LoadWindowFields(s, *w)) return nullptr;
  return w;
}

}  // namespace

bool RegisterBackupSetViews(stream::TypeRegistry& registry) {
  // Both registrations are made before the results are combined, so a failure of the first does
  // not skip the second.
  bool window = registry.Register(kCodeBackupSetWindow, typeid(BackupSetWindow), "BackupSetWindow",
                                  LoadAsWindow);
  bool tree = registry.Register(kCodeDirectoryTree, typeid(DirectoryTree), "DirectoryTree",
                                ui::LoadOutlineView);
  return window && tree;
}

BackupSetWindow::BackupSetWindow(Rect bounds, std::string file_name, std::string_view drives,
                                 std::string_view include_spec, std::string_view compress_spec,
                                 int number, WindowServices services)
    : BackupSetWindow(bounds, file_name,
                      std::make_unique<catalog::BackupSet>(drives, include_spec, compress_spec),
                      number, std::move(services)) {
  // The base name comes from the stored name, set by the constructor delegated to.
  set_->base_name = catalog::DefinitionBaseName(file_name_);
}

BackupSetWindow::BackupSetWindow(Rect bounds, std::string file_name,
                                 std::unique_ptr<catalog::BackupSet> set, int number,
                                 WindowServices services)
    : Window(bounds, file_name, number),
      file_name_(std::move(file_name)),
      set_(std::move(set)),
      services_(std::move(services)) {
  helpCtx = hcBackupSetWindow;
  options |= ui::ofTileable;
  // The set becomes current at once; the destructor clears it only if it is still this set.
  qv::SetCurrentSet(set_.get());
  // Short of memory the window gets no views at all, and every pane pointer stays null.
  if (!ui::LowMemory()) BuildViews();
}

BackupSetWindow::~BackupSetWindow() {
  // The log window goes with the definition it logged.
  if (LogOpened()) CloseLog();
  // A job's list of what went wrong may have opened it without the log.
  CloseLogWindow();
  // Another window's set, made current later, is left alone.
  if (qv::CurrentSet() == set_.get()) qv::SetCurrentSet(nullptr);
  // The views go after the set (the group's destructor); none of them reads it on the way.
}

std::unique_ptr<BackupSetWindow> BackupSetWindow::Load(std::string_view file_name, Rect bounds,
                                                       int number, WindowServices services) {
  catalog::DefinitionError error;
  std::unique_ptr<catalog::BackupSet> set = catalog::LoadDefinitionFile(file_name, &error);
  if (!set) {
    ui::MessageBox(FormatWith(kCannotOpenText, error.Text()), ui::mfError | ui::mfOKButton);
    return nullptr;
  }
  // Opened all the same: what it could not take of the host information is said once.
  if (!set->load_notice.empty())
    ui::MessageBox(std::string(file_name) + ": " + VisibleText(set->load_notice),
                   ui::mfWarning | ui::mfOKButton);
  return std::make_unique<BackupSetWindow>(bounds, std::string(file_name), std::move(set), number,
                                           std::move(services));
}

void BackupSetWindow::SetFileName(std::string name) {
  if (name != file_name_) {
    file_name_ = std::move(name);
    title = file_name_;
    if (frame) frame->DrawView();
  }
  // The base name is refreshed even when the name itself is unchanged.
  if (set_) set_->base_name = catalog::DefinitionBaseName(file_name_);
}

void BackupSetWindow::BuildViews() {
  const int W = size.x, H = size.y;
  // A is the tree's right edge and L sets the list's left edge. With W=80, A=23 and L=22, so the
  // tree covers columns 1 to 21, its bar is column 22, the list runs from 23 to 78 and its bar is
  // column 79.
  const int A = W / 3 - 3, L = W / 3 - 4;
  tree_v_ = Add(std::make_unique<ui::ScrollBar>(Rect(A - 1, 1, A, H - 9)));
  tree_v_->growMode = ui::gfGrowHiY;
  tree_h_ = Add(std::make_unique<ui::ScrollBar>(Rect(2, H - 9, A - 2, H - 8)));
  tree_h_->growMode = ui::gfGrowLoY | ui::gfGrowHiY;
  auto tree = std::make_unique<DirectoryTree>(Rect(1, 1, A - 1, H - 9), tree_h_, tree_v_,
                                              set_.get(), services_);
  tree->options |= ui::ofFramed | ui::ofFirstClick;
  tree_ = Add(std::move(tree));
  // Memory ran low after the tree, so the window has only the tree and its bars.
  if (ui::LowMemory()) return;

  list_v_ = Add(std::make_unique<ui::ScrollBar>(Rect(W - 1, 1, W, H - 9)));
  list_h_ = Add(std::make_unique<ui::ScrollBar>(Rect(L + 2, H - 9, W - 2, H - 8)));
  list_h_->SetParams(0, 0, 40, std::max(1, W - L - 4), 1);
  auto list = std::make_unique<VersionList>(Rect(L + 1, 1, W - 1, H - 9), list_h_, list_v_,
                                            set_.get(), services_);
  list->options |= ui::ofFramed;
  list_ = Add(std::move(list));

  // M is the start of the right half, rounded up: W=81 gives 41.
  const int M = W - W / 2;
  // This starts 39 columns left of M and may fall outside the frame in a narrow window; Layout
  // below fits it.
  dir_line_ = Add(std::make_unique<DirectoryTotalsLine>(Rect(M - 39, H - 8, W - 39, H - 6)));
  listed_line_ = Add(std::make_unique<ListedTotalsLine>(Rect(M, H - 8, W - 1, H - 7)));
  tagged_line_ = Add(std::make_unique<TaggedTotalsLine>(Rect(M, H - 7, W - 1, H - 6)));
  catalog_panel_ = Add(std::make_unique<CatalogTotalsPanel>(Rect(M, H - 6, W - 1, H - 1)));
  selection_panel_ =
      Add(std::make_unique<SelectionTotalsPanel>(Rect(1, H - 6, W / 2, H - 1), &set_->statistics));
  for (size_t i = 0; i < CatalogTotalsPanel::kOffsets.size(); ++i)
    catalog_panel_->figures[i] = set_->statistics.Long(CatalogTotalsPanel::kOffsets[i]);
  // The views were made at unfitted rectangles; Layout fits them into the window at once.
  Layout();
  tree_->Select();
}

void BackupSetWindow::Layout() {
  if (!tree_) return;
  const int W = size.x, H = size.y;
  const int A = W / 3 - 3, L = W / 3 - 4, M = W - W / 2;
  // The scroll bars may lie on the frame; the other views stay inside it (in a narrow
  // window the directory line would start left of the frame).
  auto place = [this](ui::View* v, Rect r) {
    // A null view casts to null, so it counts as no bar and is then skipped.
    bool bar = dynamic_cast<ui::ScrollBar*>(v) != nullptr;
    // Scroll bars are fitted to the whole extent so they can lie on the frame, and other views to
    // the interior.
    if (v) v->Locate(Fit(r, bar ? GetExtent() : Interior()));
  };
  place(tree_v_, Rect(A - 1, 1, A, H - 9));
  place(tree_h_, Rect(2, H - 9, A - 2, H - 8));
  place(tree_, Rect(1, 1, A - 1, H - 9));
  place(list_v_, Rect(W - 1, 1, W, H - 9));
  place(list_h_, Rect(L + 2, H - 9, W - 2, H - 8));
  place(list_, Rect(L + 1, 1, W - 1, H - 9));
  place(dir_line_, Rect(M - 39, H - 8, W - 39, H - 6));
  place(listed_line_, Rect(M, H - 8, W - 1, H - 7));
  place(tagged_line_, Rect(M, H - 7, W - 1, H - 6));
  place(catalog_panel_, Rect(M, H - 6, W - 1, H - 1));
  place(selection_panel_, Rect(1, H - 6, W / 2, H - 1));
}

void BackupSetWindow::ChangeBounds(const Rect& bounds) {
  Window::ChangeBounds(bounds);
  Layout();
  DrawView();
}

void BackupSetWindow::ResetViews() {
  if (tree_) tree_->ResetCursor();
  if (list_) list_->Reset();
}

void BackupSetWindow::RebuildLines() {
  if (tree_) tree_->RebuildLines();
}

catalog::PersistentObject* BackupSetWindow::CursorNode() const {
  return tree_ ? tree_->NodeAt(tree_->foc) : nullptr;
}

catalog::DirectoryEntry* BackupSetWindow::CursorDirectory() const {
  return tree_ ? tree_->CursorDirectory() : nullptr;
}

bool BackupSetWindow::ShowFile(const std::string& dos_path) {
  if (!set_ || !tree_ || !list_) return false;
  const size_t slash = dos_path.rfind('\\');
  // The path is split at its last backslash; a path with none, or ending in one, names no file.
  if (slash == std::string::npos || slash + 1 >= dos_path.size()) return false;
  std::string dir_path = dos_path.substr(0, slash);
  // A drive's root is written with its "\\" ("C:\\").
  if (dir_path.size() == 2 && dir_path[1] == ':') dir_path += '\\';
  catalog::DirectoryEntry* dir = set_->FindDirectory(dir_path);
  if (!dir) return false;
  catalog::CatalogEntry* entry = dir->FindEntry(dos_path.substr(slash + 1));
  // Links are rejected, since any other entry is taken to be a file entry here.
  if (!entry || entry->IsLink()) return false;
  const catalog::FileVersion* newest = static_cast<catalog::FileEntry*>(entry)->Newest();
  // The tree must move its focus to the file's directory before the list is shown.
  if (!newest || !tree_->FocusDirectory(*dir)) return false;
  list_->ShowDirectory(dir);
  // The listing is finished first so that Items holds every version when it is searched.
  list_->FinishListing();
  const std::vector<VersionItem>& items = list_->Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].version == newest) list_->FocusItemNum(int(i));
  list_->Select();
  list_->DrawView();
  return true;
}

void BackupSetWindow::HandleEvent(ui::Event& e) {
  // Only a command sent to no view in particular, or to this window, is asked about.
  if (e.what == ui::evCommand && LeavesDefinition(e.message.command) &&
      (e.message.infoPtr == nullptr || e.message.infoPtr == this)) {
    // The application carries the command out; this window only asks first.
    if (set_ && set_->modified &&
        ui::MessageBox(ProgramStrings().Get(kUnsavedChangesText),
                       ui::mfConfirmation | ui::mfOKCancel) != ui::cmOK)
      ClearEvent(e);
    // Confirmed or not, the window passes the command on no further; a refused one is cleared.
    return;
  }
  if (e.what == ui::evKeyDown &&
      (e.keyDown.keyCode == kLocalMenuKey || e.keyDown.keyCode == FunctionKey(10, kbAltShift))) {
    ui::View* pane = Current();
    // Short of memory the window has no list; no pane may be current at all.
    if (pane != nullptr && (pane == tree_ || pane == list_)) {
      ClearEvent(e);
      std::unique_ptr<ui::Menu> menu = LocalMenu(pane == tree_ ? Panes::kTree : Panes::kList);
      // The menu pops up at the pane's cursor in screen coordinates; 0 means it was dismissed.
      uint16_t command = ui::PopupMenu(pane->MakeGlobal(pane->cursor), *menu);
      if (command != 0) {
        ui::Event c = ui::Event::Command(command);
        // The chosen command goes straight to the pane the menu was opened for, not through the
        // window.
        pane->HandleEvent(c);
      }
      return;
    }
  }
  Window::HandleEvent(e);
}

}  // namespace qv::app
