/*
 * Lists the marked file versions of one catalog directory, one line each, and runs the list pane's
 * commands on them. A listing is built in steps. Fill clears the list and calls Step, which walks
 * entries and their versions. Step yields when a navigation key waits or its time slice runs out,
 * posts cm::kListingStep to resume, and at the end sorts with CompareItems and places the focus.
 * While listing it broadcasts the listed, directory and tag totals to the information views.
 * HandleEvent sends keys first to the type-ahead search, then to the pane's key table; commands
 * that need the focused file finish the listing first.
 */
#include "app/views/version_list.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

#include "app/fileops/file_dialogs.h"
#include "app/fileops/file_operations.h"
#include "app/tools/associations.h"
#include "app/viewer/hex_viewer.h"
#include "app/viewer/text_viewer.h"
#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "errors/error_log.h"
#include "errors/file_check.h"
#include "framework/ui/menu.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/program.h"
#include "host/national_case.h"
#include "host/visible_text.h"
#include "settings/preferences.h"
#include "util/text_routines.h"

namespace qv::app {

using catalog::DirectoryEntry;
using catalog::FileEntry;
using catalog::FileVersion;
using ui::Event;

namespace {

// Active normal, inactive normal, focused, selected, divider: the window's scroller text,
// its selected text, its frame icons and its scroll bar controls.
constexpr char kVersionListPalette[] = "\x06\x06\x07\x03\x05";

// Versions between two looks at the keyboard while listing, and between two updates of
// the information lines.
constexpr int kFillStep = 64;

// Width of the name column in GetText. Longer names are shortened in the middle by FitNameColumn;
// shorter ones are padded with blanks.
constexpr int kNameColumns = 16;
// Typed names are whole host names (up to the 255 bytes of a short string).
constexpr uint8_t kNameBytes = 255;

// The keys that make Step yield at once, so a move in the list or tree is handled before the
// listing goes on.
bool IsNavigationKey(uint16_t k) {
  switch (k) {
    case kbUp:
    case kbDown:
    case kbLeft:
    case kbRight:
    case kbPgUp:
    case kbPgDn:
    case kbHome:
    case kbEnd:
    case kbCtrlPgUp:
    case kbCtrlPgDn:
      return true;
    default:
      return false;
  }
}

// A version without a name compares as an empty name.
std::string_view NameView(const FileVersion& v) {
  return v.name ? ShownName(*v.name) : std::string_view();
}

// Byte order of two texts each given as two pieces, a proper prefix first; nothing is
// copied (a directory of 200,000 versions is sorted with millions of comparisons).
int CompareSplit(std::string_view a1, std::string_view a2, std::string_view b1,
                 std::string_view b2) {
  size_t na = a1.size() + a2.size(), nb = b1.size() + b2.size();
  size_t n = std::min(na, nb);
  size_t i = 0;
  size_t common = std::min(a1.size(), b1.size());
  // The first pieces are compared with one memcmp over their shared length, skipped when that
  // length is zero. After that, each side reads byte i from its first piece or, past its end, from
  // its second. Example: with a1 "AB", a2 "1", b1 "ABC" and b2 "", the first two bytes match, then
  // '1' from a2 meets 'C' from b1, so a sorts first.
  if (int c = common ? std::memcmp(a1.data(), b1.data(), common) : 0; c != 0) return c < 0 ? -1 : 1;
  i = common;
  for (; i < n; ++i) {
    auto ca = uint8_t(i < a1.size() ? a1[i] : a2[i - a1.size()]);
    auto cb = uint8_t(i < b1.size() ? b1[i] : b2[i - b1.size()]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When every shared byte is equal, the shorter text sorts first: "AB" comes before "AB1".
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

int CompareNames(const FileVersion& a, const FileVersion& b) {
  std::string_view na = NameView(a), nb = NameView(b);
  // Names that differ within their common length decide without their ages.
  size_t common = std::min(na.size(), nb.size());
  if (int c = common ? std::memcmp(na.data(), nb.data(), common) : 0; c != 0) return c < 0 ? -1 : 1;
  // Each version gets its age suffix through its own eight-char buffer, which lives until
  // CompareSplit returns. Names are then compared as the name followed by its suffix.
  char ba[8], bb[8];
  return CompareSplit(na, AgeSuffix(a, ba), nb, AgeSuffix(b, bb));
}

int CompareExtensions(const FileVersion& a, const FileVersion& b) {
  // A version without a name has an empty extension. Extensions compare bytewise, and on a shared
  // prefix the shorter one comes first.
  std::string_view ea = a.name ? catalog::ExtensionView(*a.name) : std::string_view();
  std::string_view eb = b.name ? catalog::ExtensionView(*b.name) : std::string_view();
  return CompareSplit(ea, {}, eb, {});
}

int CompareNumbers(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Mode 0 orders by name and age, 1 by extension and 2 by size; any other mode orders by time.
int CompareBy(int mode, const FileVersion& a, const FileVersion& b) {
  switch (mode) {
    case 0:
      return CompareNames(a, b);
    case 1:
      return CompareExtensions(a, b);
    case 2:
      return CompareNumbers(a.GetSize(), b.GetSize());
    default:
      return CompareNumbers(a.GetTime(), b.GetTime());
  }
}

const settings::PreferenceBlock& Block() { return Prefs().block; }

}  // namespace

// An item without a version compares equal to any item. Ties in the chosen mode are broken by
// modes 0 to 3 in turn, which tries the chosen mode once more. Descending order negates the final
// result, tie-breaks included: sorting by size, two equal sizes fall back to name order, reversed
// when descending.
int CompareItems(const VersionItem& a, const VersionItem& b) {
  if (!a.version || !b.version) return 0;
  int r = CompareBy(catalog::SortMode(), *a.version, *b.version);
  for (int i = 0; i < 4 && r == 0; ++i) r = CompareBy(i, *a.version, *b.version);
  return catalog::SortDescending() ? -r : r;
}

// At most six digits show. Up to 999,999 bytes appear in full, with a blank where a unit letter
// would stand; larger sizes appear in whole, truncated k, m or g. Example: 1,500,000 / 1024 =
// 1464, shown as "1464k". A volume label gets no size.
std::string SizeText(int64_t size, uint8_t attr) {
  if (attr & catalog::kAttrVolumeLabel) return {};
  if (size <= 999999) return NumberText(size) + " ";
  if (size / 1024 <= 99999) return NumberText(size / 1024) + "k";
  if (size / 1048576 <= 99999) return NumberText(size / 1048576) + "m";
  return NumberText(size / 1073741824) + "g";
}

// ---- VersionList ----

VersionList::VersionList(const ui::Rect& bounds, ui::ScrollBar* h, ui::ScrollBar* v,
                         catalog::BackupSet* set, WindowServices services)
    : ListViewer(bounds, 1, h, v), set_(set), services_(std::move(services)) {
  // Grows to the right and downward as the window is resized.
  growMode = ui::gfGrowHiX | ui::gfGrowHiY;
  helpCtx = 2021;
}

VersionList::~VersionList() = default;

ui::Palette VersionList::GetPalette() const { return ui::Palette(kVersionListPalette, 5); }

VersionItem* VersionList::FocusedItem() {
  // There is no item while the range is empty, which includes a listing that has not yet published
  // its items.
  if (focused < 0 || size_t(focused) >= items_.size() || range == 0) return nullptr;
  return &items_[size_t(focused)];
}

// Forgets the directory and any unfinished listing, and empties the list and its scroll position.
void VersionList::Reset() {
  items_.clear();
  directory_ = nullptr;
  listing_ = Listing{};
  focused = 0;
  topItem = 0;
  search_length_ = 0;
  if (hScrollBar) hScrollBar->SetValue(0);
  SetRange(0);
}

void VersionList::ShowDirectory(DirectoryEntry* directory) {
  directory_ = directory;
  items_.clear();
  focused = 0;
  topItem = 0;
  search_length_ = 0;
  SetRange(0);
  // A Fill that returns false while memory is low is reported to the application as out of memory.
  if (!Fill() && ui::LowMemory() && ui::Program::application)
    ui::Program::application->OutOfMemory();
}

// Starts a listing from the first entry. The listed totals are reset and broadcast at once, so the
// line shows zero before the first step. The reserve is the directory's entry count.
bool VersionList::Fill() {
  listed_ = {};
  items_.clear();
  listing_ = Listing{};
  listing_.active = true;
  SetRange(0);
  ui::Message(Owner(), ui::evBroadcast, cm::kListedTotals, &listed_);
  if (directory_) items_.reserve(size_t(directory_->Count()));
  return Step();
}

bool VersionList::Step() {
  // With no listing under way, as after a late kListingStep or kIdle, a step does nothing.
  if (!listing_.active) return true;
  ui::Program* app = ui::Program::application;
  // While FinishListing runs, neither a waiting key nor the time slice stops a step.
  auto keyWaiting = [this, app] {
    Event e;
    return !finishing_ && app && app->PeekEvent(e) && e.what == ui::evKeyDown &&
           IsNavigationKey(e.keyDown.keyCode);
  };
  const auto start = std::chrono::steady_clock::now();
  // True once slice_ms_ milliseconds have passed since this step began.
  auto overdue = [&] {
    return !finishing_ &&
           std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(slice_ms_);
  };
  // Where the last step stopped: by position, so that nothing held from it can dangle.
  const int32_t count = directory_ ? directory_->Count() : 0;
  int32_t ei = listing_.entry;
  catalog::ListNode* n = ei < count ? directory_->EntryAt(ei) : nullptr;
  // listing_.version is set back to 0 after each entry. Only the entry where the last step stopped
  // resumes part way through its versions.
  for (; n; n = n->Next(), ++ei, listing_.version = 0) {
    auto* entry = static_cast<catalog::CatalogEntry*>(n);
    // Links have no versions to list.
    if (entry->IsLink()) continue;
    auto* file = static_cast<FileEntry*>(entry);
    int32_t vi = listing_.version;
    catalog::ListNode* vn = vi < file->versions().Count() ? file->versions().At(vi) : nullptr;
    for (; vn; vn = vn->Next(), ++vi) {
      if (listing_.seen % kFillStep == 0) {
        bool key = keyWaiting();
        // The time limit counts only once this step is past where it started, so a resumed step
        // always lists a batch. Example: resumed at seen 128, the check at 128 ignores the time
        // and the next check comes at 192. A waiting navigation key stops the step even at its
        // start.
        if (key || (listing_.seen > listing_.step_start && overdue())) {
          listing_.entry = ei;
          listing_.version = vi;
          listing_.step_start = listing_.seen;
          Publish();
          // The rest is listed in later steps; a key that moves the tree elsewhere starts
          // another listing first.
          if (app) app->PutEvent(ui::Event::Broadcast(cm::kListingStep));
          // Returns false when a key cut the step short, true when only the time slice ended it.
          return !key;
        }
      }
      auto* v = static_cast<FileVersion*>(vn);
      // The directory totals count every version; the listed totals count only the marked ones,
      // which are the list's items.
      listing_.all.Add(v->GetSize());
      if (v->IsMarked()) {
        // Compared with the item before it while both are at hand: the entries come in
        // entry order, which is nearly always the items' order, and then no sort is due.
        if (listing_.in_order && !items_.empty() &&
            CompareItems(VersionItem{v, nullptr}, items_.back()) < 0)
          listing_.in_order = false;
        items_.push_back(VersionItem{v, nullptr});
        listed_.Add(v->GetSize());
        // Versions already tagged are announced so that TaggedTotalsLine counts them into its
        // totals.
        if (v->tag) ui::Message(Owner(), ui::evBroadcast, cm::kTagCounted, &items_.back());
      }
      // Every kFillStep versions, both information lines are brought up to date while the listing
      // goes on.
      if (++listing_.seen % kFillStep == 0) {
        ui::Message(Owner(), ui::evBroadcast, cm::kListedTotals, &listed_);
        ui::Message(Owner(), ui::evBroadcast, cm::kDirTotals, &listing_.all);
      }
    }
  }
  // Only a listing that found an item out of order is sorted. The stable sort keeps equal items in
  // entry order.
  if (!listing_.in_order) {
    auto less = [](const VersionItem& a, const VersionItem& b) { return CompareItems(a, b) < 0; };
    std::stable_sort(items_.begin(), items_.end(), less);
  }
  // Copied because listing_ is cleared below, before the final broadcast needs these totals.
  Totals all = listing_.all;
  // A refill puts the focus back where it was; a first listing leaves it where the user
  // moved it while the listing went on (the start of the list after a sort).
  bool restore = listing_.restore;
  // Example: a refill with keep_focus 40 over 30 items ends with the focus on item 29 after the
  // clamp below.
  int keep = restore ? listing_.keep_focus : (listing_.in_order ? focused : 0);
  int top = restore ? listing_.keep_top : (listing_.in_order ? topItem : 0);
  listing_ = Listing{};
  SetRange(int(items_.size()));
  if (range > 0) {
    // Clamped because the list may now be shorter than when the place was taken.
    topItem = std::clamp(top, 0, range - 1);
    FocusItem(std::clamp(keep, 0, range - 1));
  }
  ui::Message(Owner(), ui::evBroadcast, cm::kListedTotals, &listed_);
  ui::Message(Owner(), ui::evBroadcast, cm::kDirTotals, &all);
  DrawView();
  return true;
}

void VersionList::FinishListing() {
  // Runs the listing to its end at once. finishing_ turns off both reasons to yield, so a single
  // Step lists everything that remains.
  finishing_ = true;
  while (listing_.active) Step();
  finishing_ = false;
}

void VersionList::Publish() {
  // Items listed so far are shown while they are in their final order; otherwise the list
  // stays empty until the listing is sorted at its end.
  if (!listing_.in_order || int(items_.size()) == range) return;
  int keep = focused;
  SetRange(int(items_.size()));
  // A refill's saved focus is set once the shown items reach it, and only if it lies past the
  // current focus, so a user who moved further down keeps that place.
  if (range > 0 && listing_.keep_focus > keep && listing_.keep_focus < range) {
    FocusItem(listing_.keep_focus);
  }
  DrawView();
}

void VersionList::Refill() {
  // The focus and top row are read before Fill, which empties the range.
  int keep = focused;
  int top = topItem;
  if (!Fill()) {
    if (ui::LowMemory() && ui::Program::application) ui::Program::application->OutOfMemory();
  }
  // The focus comes back to where it was once the listing reaches it.
  if (listing_.active) {
    // Still listing: Publish and the end of Step put the saved place back.
    listing_.restore = true;
    listing_.keep_focus = keep;
    listing_.keep_top = top;
  } else if (range > 0) {
    // Listed in one step: the saved place is set here, clamped to the new length.
    topItem = std::clamp(top, 0, range - 1);
    FocusItem(std::clamp(keep, 0, range - 1));
    DrawView();
  }
}

// Sorts in the current mode and finds the previously focused version again by pointer, so the
// focus stays on the same file.
void VersionList::SortItems() {
  auto less = [](const VersionItem& a, const VersionItem& b) { return CompareItems(a, b) < 0; };
  VersionItem* f = FocusedItem();
  FileVersion* fv = f ? f->version : nullptr;
  std::stable_sort(items_.begin(), items_.end(), less);
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].version == fv) {
      FocusItem(int(i));
      break;
    }
  DrawView();
}

// Shortens a name in the middle so that name and suffix fit in columns. Example: a 20-column name
// with a 3-column suffix in 16 columns leaves room 16 - 3 - 1 = 12. The result is the first 6
// columns, "…", the last 6 columns and the suffix. With less than 2 columns of room, the whole
// text is cut at its end.
std::string FitNameColumn(std::string_view name, std::string_view suffix, int columns) {
  std::string whole = std::string(name) + std::string(suffix);
  int width = ui::TextWidth(whole);
  if (width <= columns) return whole;
  int room = columns - ui::TextWidth(suffix) - 1;  // for the name, "…" apart
  if (room < 2) return ui::TextPrefix(whole, columns);
  std::string n(name);
  int total = ui::TextWidth(n);
  int tail = room / 2, head = room - tail;
  std::string start = ui::TextPrefix(n, head);
  // The end: what follows the first total - tail columns, one character less when a wide
  // character straddles the cut.
  std::string end = n.substr(ui::TextPrefix(n, total - tail).size());
  if (ui::TextWidth(end) > tail) end = n.substr(ui::TextPrefix(n, total - tail + 1).size());
  return start + "\u2026" + end + std::string(suffix);
}

// Builds one list line: a tag sign or blank, the name column padded to kNameColumns, and the four
// state characters. Size, date, time and attributes follow as bits 0x01, 0x02, 0x04 and 0x08 of
// list_columns ask. The suffix is whatever Text() adds after the file name. An index out of range,
// an item without a version or an unmarked version gives an empty line.
std::string VersionList::GetText(int item, int maxChars) {
  if (item < 0 || size_t(item) >= items_.size()) return {};
  const VersionItem& it = items_[size_t(item)];
  const FileVersion* v = it.version;
  if (!v || !v->IsMarked()) return {};
  const settings::PreferenceBlock& p = Block();
  std::string file_name = it.FileName();
  std::string text = it.Text();
  std::string_view suffix = text.size() > file_name.size()
                                ? std::string_view(text).substr(file_name.size())
                                : std::string_view();
  std::string name = FitNameColumn(file_name, suffix, kNameColumns);
  name.append(size_t(kNameColumns - ui::TextWidth(name)), ' ');
  std::string state{v->status.backup_state, v->status.exclusion, v->status.discard_state,
                    v->status.restore_mark};
  // State characters other than letters and signs (a damaged file) show as "?".
  for (char& c : state)
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) c = '?';
  std::string line = v->tag ? "\u2666" : " ";
  line += name + " " + state;
  if (p.list_columns & 0x01) {
    std::string size = SizeText(catalog::CatalogSize(*v), v->file_info.attr);
    // The size is right-aligned in eight columns.
    line += " " + std::string(size.size() < 8 ? 8 - size.size() : 0, ' ') + size;
  }
  unsigned parts =
      (p.list_columns & 0x02 ? kDatePart : 0) | (p.list_columns & 0x04 ? kTimePart : 0);
  if (parts) line += " " + FormatDateTime(uint32_t(v->GetTime()), parts);
  if (p.list_columns & 0x08) line += " " + AttributeText(v->file_info.attr);
  // Lower-casing happens before the link target is added, which is why the target keeps its case.
  if (!p.upper_case_names) line = LowerCaseAscii(line);
  // A symbolic link shows where it points, as it is written (never lower-cased).
  if (v->host.IsLink()) line += " \u2192 " + VisibleText(v->host.link_target());
  // The finished line is cut to maxChars columns.
  return ui::TextPrefix(line, maxChars);
}

// Gaining the focus enables the file commands; losing it changes no commands here.
void VersionList::SetState(uint16_t flag, bool enable) {
  ListViewer::SetState(flag, enable);
  if (flag & ui::sfFocused) {
    if (enable) {
      EnableCommands(FileCommands());
    }
  }
}

void VersionList::SetTag(VersionItem& item, bool on) {
  // Nothing is broadcast when the tag already has the wanted value, so TaggedTotalsLine adds or
  // subtracts each version once per change.
  if (!item.version || bool(item.version->tag) == on) return;
  item.version->tag = on ? 1 : 0;
  ui::Message(Owner(), ui::evBroadcast, cm::kTagChanged, &item);
}

void VersionList::ToggleTag(VersionItem& item) {
  if (item.version) SetTag(item, !item.version->tag);
}

// Applies change to the focused version or to every item, as row.reach says. Only marked versions
// change, and a command that needs a backed-up version skips the others. For one version, a marked
// one that is not backed up gets a message instead; across all items such versions are passed over
// silently.
void VersionList::Mark(const PaneCommand& row, void (*change)(FileVersion& v)) {
  auto mark = [&row, change](FileVersion* v) {
    if (v && v->IsMarked() && (row.needs != Needs::kBackedUp || v->IsBackedUp())) change(*v);
  };
  if (row.reach == Reach::kOne) {
    VersionItem* item = FocusedItem();
    FileVersion* v = item ? item->version : nullptr;
    if (v && v->IsMarked() && row.needs == Needs::kBackedUp && !v->IsBackedUp()) {
      TellWhyNot(row, *v);
      return;
    }
    if (item) mark(item->version);
  } else {
    for (VersionItem& item : items_) mark(item.version);
  }
}

void VersionList::TellWhyNot(const PaneCommand& row, const FileVersion& v) {
  // The command as its menu line names it, without the hot key's marks.
  std::string command;
  // A tilde marks the hot key in the menu text and is left out.
  for (const char* c = row.listText; c && *c; ++c)
    if (*c != '~') command += *c;
  const std::array<FormatValue, 2> values = {FormatValue::Text(command),
                                             FormatValue::Text(v.GetText())};
  // An incomplete version and one that is simply not backed up get different messages.
  const uint16_t text = v.IsIncomplete() ? kIncompleteVersionText : kNotBackedUpVersionText;
  ui::MessageBox(ProgramStrings().Format(text, values), ui::mfInformation | ui::mfOKButton);
}

bool VersionList::MarkBackup(const PaneCommand& row) {
  // Only '-' and '+' swap; any other backup state stays as it is. An empty file changes only when
  // MarkEmptyFiles allows it. Returning true makes Run redraw the list.
  Mark(row, [](FileVersion& v) {
    char s = v.status.backup_state;
    bool sized = v.GetSize() != 0 || catalog::MarkEmptyFiles();
    if (sized && (s == '-' || s == '+')) v.SetBackupState(s == '-' ? '+' : '-');
  });
  return true;
}

bool VersionList::MarkExclusion(const PaneCommand& row) {
  // '-' becomes 'x' and any other state becomes '-'. The discard and restore marks below work the
  // same way with 'd' and 'r'.
  Mark(row, [](FileVersion& v) { v.SetExclusion(v.status.exclusion == '-' ? 'x' : '-'); });
  return true;
}

bool VersionList::MarkDiscard(const PaneCommand& row) {
  Mark(row, [](FileVersion& v) { v.SetDiscardState(v.status.discard_state == '-' ? 'd' : '-'); });
  return true;
}

bool VersionList::MarkRestore(const PaneCommand& row) {
  Mark(row, [](FileVersion& v) { v.SetRestoreMark(v.status.restore_mark == '-' ? 'r' : '-'); });
  return true;
}

bool VersionList::ToggleTags(const PaneCommand&) {
  // Inverts the tag of every item; SetTag broadcasts each change.
  for (VersionItem& item : items_) ToggleTag(item);
  return true;
}

bool VersionList::ClearTags(const PaneCommand&) {
  for (VersionItem& item : items_) SetTag(item, false);
  return true;
}

// Tags each item whose file name matches the typed mask. A cancelled box or a blank mask tags
// nothing, and tags are only ever set here, never cleared.
bool VersionList::TagByName(const PaneCommand&) {
  std::string pattern;
  if (ui::InputBox(ProgramStrings().Get(7105), ProgramStrings().Get(7106), pattern, kNameBytes) !=
      ui::cmOK)
    return true;
  pattern = TrimBlanks(pattern);
  if (pattern.empty()) return true;
  for (VersionItem& item : items_)
    if (item.version && MatchMask(item.FileName(), pattern)) SetTag(item, true);
  DrawView();
  return true;
}

bool VersionList::EditSpecs(const PaneCommand&) {
  // The tree edits its directory's specifications.
  ui::Message(Owner(), ui::evBroadcast, cm::kLocalSpecs, nullptr);
  // False: nothing in the list changed, so Run does not redraw.
  return false;
}

bool VersionList::Rename(const PaneCommand&) {
  RenameFocused();
  return true;
}

bool VersionList::Requeue(const PaneCommand&) {
  RequeueFocused();
  return true;
}

// Asks for a new name with the old one filled in. A blank or unchanged answer does nothing.
void VersionList::RenameFocused() {
  VersionItem* item = FocusedItem();
  if (!item || !directory_ || !item->version) return;
  std::string name = item->FileName();
  std::string answer = name;
  if (ui::InputBox(ProgramStrings().Get(7107) + name, ProgramStrings().Get(7108), answer,
                   kNameBytes) != ui::cmOK)
    return;
  answer = TrimBlanks(answer);
  if (answer.empty() || answer == name) return;
  if (!RenameInCatalog(*directory_, *item, true, answer)) {
    DrawView();  // a rename that found no entry shows the new name on the line
    return;
  }
  // The versions listed may have changed: list them again, then in their new order.
  Refill();
  ui::Message(Owner(), ui::evBroadcast, cm::kSortItems, this);
}

// Requeues only a backed-up file entry found by the version's name; links and unknown names are
// ignored. The kCatalogChanged broadcast makes the list refill and resets the listed and tagged
// totals.
void VersionList::RequeueFocused() {
  VersionItem* item = FocusedItem();
  if (!item || !directory_ || !item->version || !item->version->name) return;
  catalog::CatalogEntry* entry = directory_->FindEntry(*item->version->name);
  if (!entry || entry->IsLink()) return;
  auto* file = static_cast<FileEntry*>(entry);
  if (!file->IsBackedUp()) return;
  file->Requeue();
  ui::Message(Owner(), ui::evBroadcast, cm::kCatalogChanged, directory_);
}

std::string VersionList::PathOf(const VersionItem& item) const {
  // Joins the directory's path and the item's full name; with no directory, an empty path is used.
  return FilePath(directory_ ? directory_->path() : std::string(), item.FullName());
}

// Brings the range to the item count while keeping the place.
void VersionList::ItemsChanged() { SetRangeKeepingPlace(int(items_.size())); }

bool VersionList::View(const PaneCommand& row) {
  ui::Program* app = ui::Program::application;
  const std::string path = PathOf(*FocusedItem());
  // Nothing opens unless the application, its desktop and FileCheck on the path all allow it.
  // cm::kViewHex opens the hex viewer; any other row opens the text viewer.
  if (!app || !app->desktop || !FileCheck(path)) return false;
  if (row.command == cm::kViewHex)
    OpenHexViewer(*app->desktop, path);
  else
    OpenTextViewer(*app->desktop, path, {72, 15});
  return false;
}

bool VersionList::Open(const PaneCommand&) {
  OpenFile(PathOf(*FocusedItem()));
  return false;
}

bool VersionList::ViewExternal(const PaneCommand&) {
  ViewExternally(PathOf(*FocusedItem()));
  return false;
}

bool VersionList::Copy(const PaneCommand&) {
  // A successful copy broadcasts cm::kResort.
  if (CopyFiles(services_, directory_->path(), items_, focused))
    ui::Message(Owner(), ui::evBroadcast, cm::kResort, nullptr);
  return false;
}

bool VersionList::Delete(const PaneCommand&) {
  DeleteFiles(services_, directory_->path(), items_, focused);
  // After the deletion, the range is brought to the item count.
  ItemsChanged();
  return false;
}

bool VersionList::RenameFile(const PaneCommand&) {
  RenameFileCommand(*directory_, *FocusedItem());
  DrawView();
  return false;
}

bool VersionList::Attributes(const PaneCommand&) {
  VersionItem* item = FocusedItem();
  const std::string path = PathOf(*item);
  uint16_t attr = 0;
  int error = 0;
  std::unique_ptr<AttributesDialog> dialog;
  // Attributes that cannot be read are the DOS error they are: Retry or Abort.
  while (!(dialog = AttributesDialog::Make(path, &attr, &error)))
    if (DosErrorBox(uint16_t(error), path) != 0) return false;
  ui::Program* app = ui::Program::application;
  if (app && app->ExecuteDialog(*dialog, nullptr) == ui::cmOK)
    item->version->file_info.attr = uint8_t(attr);
  DrawView();
  return false;
}

bool VersionList::MasterAttributes(const PaneCommand&) {
  MasterIndexAttributesDialog dialog(*FocusedItem()->version);
  ui::Program* app = ui::Program::application;
  if (app && app->ExecuteDialog(dialog, nullptr) == ui::cmOK)
    ui::Message(app, ui::evBroadcast, cm::kCatalogChanged, directory_);
  DrawView();
  return false;
}

bool VersionList::Move(const PaneCommand&) {
  // A successful move broadcasts cm::kResort.
  if (MoveVersions(services_, *directory_, items_, focused))
    ui::Message(Owner(), ui::evBroadcast, cm::kResort, nullptr);
  return false;
}

// Commands that need the focused file first finish the listing, so the focus is on its final item.
// They stop if there is no directory or focused version. The row's member function returns whether
// the list must be redrawn.
void VersionList::Run(const PaneCommand& row) {
  if (!row.list) return;
  if (row.needs == Needs::kFocusedFile) {
    FinishListing();
    VersionItem* item = FocusedItem();
    if (!directory_ || !item || !item->version) return;
  }
  if ((this->*row.list)(row)) DrawView();
}

// Type-ahead search. The prefix is rebuilt from the first search_length_ columns of the focused
// item's text, upper-cased. Backspace drops its last column; any other key appends the typed
// character, up to 255 columns. The first item from the top whose upper-cased start equals the
// prefix takes the focus. Example: search_length_ 2 on "README" plus 'A' looks for "REA". With no
// match, the focus and search length stay.
void VersionList::Search(const Event& e) {
  std::string prefix;
  if (VersionItem* item = FocusedItem(); item && search_length_ > 0)
    prefix = NationalUpCaseText(ui::TextPrefix(item->Text(), search_length_));
  if (e.keyDown.keyCode == kbBack) {
    if (prefix.empty()) return;
    size_t cut = ui::TextPrefix(prefix, ui::TextWidth(prefix) - 1).size();
    prefix.resize(cut);
  } else {
    if (ui::TextWidth(prefix) >= 255) return;
    AppendUtf8(prefix, NationalUpCase(e.keyDown.ch));
  }
  int width = ui::TextWidth(prefix);
  auto matches = [&](size_t i) {
    return NationalUpCaseText(ui::TextPrefix(items_[i].Text(), width)) == prefix;
  };
  // A shorter prefix still fits the focused item: the focus stays.
  if (e.keyDown.keyCode == kbBack && FocusedItem() && matches(size_t(focused))) {
    search_length_ = width;
    last_focus_ = focused;
    SetCursor(1 + search_length_, focused - topItem);
    return;
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    if (matches(i)) {
      FocusItemNum(int(i));
      search_length_ = width;
      break;
    }
  }
  last_focus_ = focused;
  SetCursor(1 + search_length_, focused - topItem);
}

void VersionList::HandleEvent(Event& e) {
  // A focus moved by anything since the last event ends the search; broadcasts and empty events do
  // not count.
  if (e.what != ui::evBroadcast && e.what != ui::evNothing && focused != last_focus_)
    search_length_ = 0;
  const int before = focused;
  if (e.what == ui::evKeyDown && (state & ui::sfFocused)) {
    const uint16_t k = e.keyDown.keyCode;
    // Only while the list has the focus, type-ahead keys go to the search and then the pane's own
    // keys are tried. A key for a disabled command is still consumed.
    if (IsTypeAheadKey(e)) {
      Search(e);
      ClearEvent(e);
      return;
    }
    if (const PaneCommand* row = FindPaneKey(k, Panes::kList)) {
      ClearEvent(e);
      if (CommandEnabled(row->command)) Run(*row);
      return;
    }
  }
  ListViewer::HandleEvent(e);
  if (e.what == ui::evCommand) {
    uint16_t c = e.message.command;
    if (const PaneCommand* row = FindPaneCommand(c, Panes::kList)) {
      // A command found in the pane's table is cleared and run.
      ClearEvent(e);
      Run(*row);
    }
    switch (c) {
      case cm::kFileAssociations: {
        // From the list, Add proposes the focused file's extension ("." for a file that
        // has none).
        ClearEvent(e);
        const VersionItem* item = FocusedItem();
        std::string extension = kDefaultNewExtension;
        if (item != nullptr && item->version) {
          extension = UpCaseText(FileExtension(PathOf(*item)));
          if (extension.empty()) extension = ".";
        }
        EditAssociations(extension);
        break;
      }
      default:
        break;
    }
  } else if (e.what == ui::evBroadcast) {
    switch (e.message.command) {
      case cm::kShowItem:
        ShowDirectory(static_cast<DirectoryEntry*>(e.message.infoPtr));
        ClearEvent(e);
        break;
      case cm::kCatalogChanged:
        // Any catalog change lists the directory again and keeps the focus.
        Refill();
        break;
      case ui::cmListItemSelected:
        // Only this list's own selection toggles the focused item's tag.
        if (e.message.infoPtr == this) {
          if (VersionItem* item = FocusedItem()) ToggleTag(*item);
          DrawView();
        }
        break;
      case cm::kSortItems:
        SortItems();
        break;
      case cm::kListingStep:
      case cm::kIdle:
        if (listing_.active) {
          Event next;
          ui::Program* app = ui::Program::application;
          // kListingStep always takes the next step; kIdle takes one only when no other event
          // waits, so input goes first.
          if (e.message.command == cm::kListingStep || !app || !app->PeekEvent(next)) Step();
        }
        break;
      default:
        break;
    }
  }
  if (e.what != ui::evBroadcast) {
    // A move of the focus by anything but the search ends the search.
    if (focused != before) search_length_ = 0;
    // Taken after every non-broadcast event, so the check at the top sees only moves made between
    // events.
    last_focus_ = focused;
  }
}

}  // namespace qv::app
