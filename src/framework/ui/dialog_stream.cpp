// Stored forms of the standard dialogs (file, change-directory, colour), their own subviews
// and the history arrow. What a dialog shows of the disk or the palette is never stored: a
// loaded dialog reads the current directory, and the palette comes with its data record.
// A stored dialog whose parts are missing is refused, since its handlers rely on them.
#include <algorithm>

#include "framework/ui/chdir_dialog.h"
#include "framework/ui/color_dialog.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/history.h"
#include "framework/ui/view_stream.h"
#include "host/host.h"

namespace qv::ui {

using stream::ObjectStream;
using stream::Streamable;

namespace {

// One-cell bounds used only to construct views and dialogs that a load then fills from the stream.
const Rect kScratch(0, 0, 1, 1);

// The first subview of class T from the back, skipping `skip` of them.
template <class T>
T* FindChild(const Group& g, int skip = 0) {
  for (View* v : g.Children())
    if (auto* t = dynamic_cast<T*>(v)) {
      // Post-decrement: with skip 1 the first match only takes skip to 0 and is passed over, and
      // the second match is returned; nullptr comes back when fewer than skip + 1 children match.
      if (skip-- == 0) return t;
    }
  return nullptr;
}

// Returns nullptr when either the caller's field load failed or the stream went bad, so a
// half-read view is discarded rather than registered.
template <class T>
std::unique_ptr<Streamable> Loaded(ObjectStream& s, std::unique_ptr<T> v, bool ok) {
  if (!ok || !s.ok()) return nullptr;
  return v;
}

std::unique_ptr<Streamable> LoadHistory(ObjectStream& s) {
  auto v = std::make_unique<History>(kScratch, nullptr, 0);
  if (!LoadViewFields(s, *v)) return nullptr;
  // Only the sibling index is kept here; ResolveLinks turns it into the link pointer once the
  // owner's children all exist.
  v->linkIndex[0] = ReadSiblingIndex(s);
  // Read order matches History::Store: view fields, a word for the sibling index, then a byte for
  // the history id.
  v->historyId = s.ReadByte();
  return Loaded(s, std::move(v), true);
}

std::unique_ptr<Streamable> LoadFileInputLine(ObjectStream& s) {
  // Built with no wildcard source; FileDialog::Load points it at the dialog's wildcard afterwards,
  // and until then its broadcasts fall back to "*.*".
  auto v = std::make_unique<FileInputLine>(kScratch, nullptr);
  bool ok = LoadInputLineFields(s, *v);
  return Loaded(s, std::move(v), ok);
}

std::unique_ptr<Streamable> LoadFileList(ObjectStream& s) {
  auto v = std::make_unique<FileList>(kScratch, nullptr);
  bool ok = LoadListViewerFields(s, *v);
  return Loaded(s, std::move(v), ok);
}

std::unique_ptr<Streamable> LoadFileInfoPane(ObjectStream& s) {
  auto v = std::make_unique<FileInfoPane>(kScratch);
  bool ok = LoadViewFields(s, *v);
  return Loaded(s, std::move(v), ok);
}

std::unique_ptr<Streamable> LoadDirListBox(ObjectStream& s) {
  auto v = std::make_unique<DirListBox>(kScratch, nullptr);
  bool ok = LoadListViewerFields(s, *v);
  return Loaded(s, std::move(v), ok);
}

std::unique_ptr<Streamable> LoadColorSelector(ObjectStream& s) {
  auto v = std::make_unique<ColorSelector>(kScratch, ColorSelector::kForeground);
  if (!LoadViewFields(s, *v)) return nullptr;
  uint8_t kind = s.ReadByte();
  uint8_t color = s.ReadByte();
  if (!s.ok()) return nullptr;
  // Only the two kinds up to kBackground are accepted; any other byte fails the format.
  if (kind > ColorSelector::kBackground) {
    FailFormat(s);
    return nullptr;
  }
  v->kind = ColorSelector::Kind(kind);
  // The stored colour wraps into the selector's range, so with a Count() of 16 a stored 20 becomes
  // 4.
  v->color = uint8_t(color % v->Count());
  return v;
}

std::unique_ptr<Streamable> LoadColorDisplay(ObjectStream& s) {
  auto v = std::make_unique<ColorDisplay>(kScratch);
  if (!LoadViewFields(s, *v)) return nullptr;
  v->attr = s.ReadByte();
  return Loaded(s, std::move(v), true);
}

std::unique_ptr<Streamable> LoadColorNameList(ObjectStream& s) {
  auto v = std::make_unique<ColorNameList>(kScratch, nullptr);
  bool ok = LoadListViewerFields(s, *v);
  return Loaded(s, std::move(v), ok);
}

}  // namespace

// ---- history ----------------------------------------------------------------------------

void History::Store(ObjectStream& s) const {
  View::Store(s);
  // Written in the order LoadHistory reads: view fields, sibling index word, history id byte.
  s.WriteWord(StoredSiblingIndex(*this, link));
  s.WriteByte(historyId);
}

void History::ResolveLinks(const std::vector<View*>& siblings) {
  int i = linkIndex[0];
  // An index out of range, or a sibling that is not an InputLine, leaves the history unlinked
  // rather than failing.
  link = (i >= 0 && size_t(i) < siblings.size()) ? dynamic_cast<InputLine*>(siblings[size_t(i)])
                                                 : nullptr;
}

// ---- file dialog ------------------------------------------------------------------------

void FileList::Store(ObjectStream& s) const { ListViewer::Store(s); }
void FileInfoPane::Store(ObjectStream& s) const { View::Store(s); }
void FileInputLine::Store(ObjectStream& s) const { InputLine::Store(s); }

// An empty shell with scratch bounds and no title; Load fills it from the stream.
FileDialog::FileDialog(LoadTag) : Dialog(kScratch, std::string()) {}

void FileDialog::Store(ObjectStream& s) const {
  Dialog::Store(s);
  s.WriteStr(wildcard_);
  s.WriteWord(defaultCommand_);
  // The next button row is clamped into one word, so a negative value is stored as 0.
  s.WriteWord(uint16_t(std::clamp(nextButtonY_, 0, 0xFFFF)));
}

std::unique_ptr<Streamable> FileDialog::Load(ObjectStream& s) {
  auto d = std::make_unique<FileDialog>(LoadTag{});
  if (!LoadDialogFields(s, *d)) return nullptr;
  d->wildcard_ = s.ReadStr();
  d->defaultCommand_ = s.ReadWord();
  d->nextButtonY_ = s.ReadWord();
  if (!s.ok()) return nullptr;
  // Subviews are found by type among the children LoadDialogFields has just read.
  d->fileName = FindChild<FileInputLine>(*d);
  d->fileList = FindChild<FileList>(*d);
  d->info = FindChild<FileInfoPane>(*d);
  // The wildcard is a name pattern; the directory is always the current one.
  bool plainWildcard = d->wildcard_.find_first_of("\\:/") == std::string::npos;
  // All three subviews are required, and a wildcard carrying a path separator or drive is refused
  // with them.
  if (!d->fileName || !d->fileList || !d->info || !plainWildcard) {
    FailFormat(s);
    return nullptr;
  }
  if (d->wildcard_.empty()) d->wildcard_ = "*.*";
  // Focus broadcasts from the list then append this dialog's own wildcard to directory names.
  d->fileName->SetWildcardSource(&d->wildcard_);
  std::string dir;
  if (CurrentHost().GetCurrentDir(0, &dir) != IoResult::kOk) dir = "C:\\";
  // A trailing backslash lets directory_ + wildcard_ form a path, e.g. "C:\WORK" becomes
  // "C:\WORK\" and the pane shows "C:\WORK\*.*".
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  d->directory_ = dir;
  d->info->path = d->directory_ + d->wildcard_;
  // Quietly: a load shows no message boxes. A drive without a disk leaves the list empty
  // until the caller's data record or the user names another place.
  std::vector<FileEntry> entries;
  if (ReadFileEntries(d->directory_, d->wildcard_, &entries)) d->fileList->NewList(entries);
  d->fileName->SetText(d->wildcard_);
  return d;
}

// ---- change-directory dialog ------------------------------------------------------------

void DirListBox::Store(ObjectStream& s) const { ListViewer::Store(s); }

ChDirDialog::ChDirDialog(LoadTag) : Dialog(kScratch, std::string()) {}

std::unique_ptr<Streamable> ChDirDialog::Load(ObjectStream& s) {
  auto d = std::make_unique<ChDirDialog>(LoadTag{});
  if (!LoadDialogFields(s, *d)) return nullptr;
  d->dirInput = FindChild<InputLine>(*d);
  d->dirList = FindChild<DirListBox>(*d);
  if (!d->dirInput || !d->dirList) {
    FailFormat(s);
    return nullptr;
  }
  // Runs only after both subviews are found.
  d->SetUpDialog();
  return d;
}

// ---- colour dialog ----------------------------------------------------------------------

void ColorSelector::Store(ObjectStream& s) const {
  View::Store(s);
  s.WriteByte(uint8_t(kind));
  s.WriteByte(color);
}

void ColorDisplay::Store(ObjectStream& s) const {
  View::Store(s);
  s.WriteByte(attr);
}

void ColorNameList::Store(ObjectStream& s) const { ListViewer::Store(s); }

ColorDialog::ColorDialog(LoadTag) : Dialog(kScratch, std::string()) {}

void ColorDialog::Store(ObjectStream& s) const {
  Dialog::Store(s);
  // Group and item counts are single bytes, so at most 255 of each are written and any beyond are
  // dropped.
  size_t n = std::min<size_t>(groups.size(), 255);
  s.WriteByte(uint8_t(n));
  for (size_t g = 0; g < n; ++g) {
    s.WriteStr(groups[g].name);
    size_t items = std::min<size_t>(groups[g].items.size(), 255);
    s.WriteByte(uint8_t(items));
    for (size_t i = 0; i < items; ++i) {
      s.WriteStr(groups[g].items[i].name);
      s.WriteByte(groups[g].items[i].index);
    }
  }
}

bool ColorDialog::Wire() {
  // The first ColorNameList in child order is the group list and the second is the item list.
  groupList = FindChild<ColorNameList>(*this, 0);
  itemList = FindChild<ColorNameList>(*this, 1);
  foreground = background = nullptr;
  for (View* v : Children())
    if (auto* c = dynamic_cast<ColorSelector*>(v)) {
      // Only the first selector of each kind is used; later duplicates are ignored.
      if (c->kind == ColorSelector::kForeground && !foreground) foreground = c;
      if (c->kind == ColorSelector::kBackground && !background) background = c;
    }
  display = FindChild<ColorDisplay>(*this);
  // Wire fails before attaching any callback if one of the five subviews is missing.
  if (!groupList || !itemList || !foreground || !background || !display) return false;
  std::vector<std::string> names;
  for (const ColorGroup& cg : groups) names.push_back(cg.name);
  groupList->onFocus = [this](int i) { GroupFocused(i); };
  itemList->onFocus = [this](int i) { ItemFocused(i); };
  groupList->SetNames(std::move(names));
  GroupFocused(0);
  return true;
}

std::unique_ptr<Streamable> ColorDialog::Load(ObjectStream& s) {
  auto d = std::make_unique<ColorDialog>(LoadTag{});
  if (!LoadDialogFields(s, *d)) return nullptr;
  size_t n = s.ReadByte();
  // A group takes at least its name's length byte and its item count.
  if (n * 2 > size_t(s.Remaining())) {
    FailFormat(s);
    return nullptr;
  }
  // The loops also stop once the stream fails, and that failure is checked after them.
  for (size_t g = 0; g < n && s.ok(); ++g) {
    ColorGroup cg;
    cg.name = s.ReadStr();
    size_t items = s.ReadByte();
    // Each item needs at least its name's length byte and its index byte, hence two bytes per
    // item.
    if (items * 2 > size_t(s.Remaining())) {
      FailFormat(s);
      return nullptr;
    }
    for (size_t i = 0; i < items && s.ok(); ++i) {
      ColorItem item;
      item.name = s.ReadStr();
      item.index = s.ReadByte();
      cg.items.push_back(std::move(item));
    }
    d->groups.push_back(std::move(cg));
  }
  if (!s.ok()) return nullptr;
  if (!d->Wire()) {
    FailFormat(s);
    return nullptr;
  }
  return d;
}

// ---- registration -----------------------------------------------------------------------

bool RegisterStandardDialogTypes(stream::TypeRegistry& r) {
  bool all = true;
  auto reg = [&](uint16_t code, std::type_index type, const char* name, stream::LoadFunction f) {
    // Register runs before the && so every type is still registered after one fails; all ends
    // false if any registration failed.
    all = r.Register(code, type, name, f) && all;
  };
  reg(kCodeHistory, typeid(History), "History", LoadHistory);
  reg(kCodeFileInputLine, typeid(FileInputLine), "FileInputLine", LoadFileInputLine);
  reg(kCodeFileList, typeid(FileList), "FileList", LoadFileList);
  reg(kCodeFileInfoPane, typeid(FileInfoPane), "FileInfoPane", LoadFileInfoPane);
  reg(kCodeFileDialog, typeid(FileDialog), "FileDialog", FileDialog::Load);
  reg(kCodeDirListBox, typeid(DirListBox), "DirListBox", LoadDirListBox);
  reg(kCodeChDirDialog, typeid(ChDirDialog), "ChDirDialog", ChDirDialog::Load);
  reg(kCodeColorSelector, typeid(ColorSelector), "ColorSelector", LoadColorSelector);
  reg(kCodeColorDisplay, typeid(ColorDisplay), "ColorDisplay", LoadColorDisplay);
  reg(kCodeColorNameList, typeid(ColorNameList), "ColorNameList", LoadColorNameList);
  reg(kCodeColorDialog, typeid(ColorDialog), "ColorDialog", ColorDialog::Load);
  return all;
}

}  // namespace qv::ui
