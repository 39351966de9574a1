/*
 * Draws the information views of the backup-set window. Each InfoView subclass builds its rows in
 * Rows(), and InfoView::Draw paints them over a blank background. The figures come from
 * broadcasts: the version list's listed, directory and tag totals, and the set's statistics
 * record. FigureRow and FitPathRow make a row fit a width by giving bytes in a unit or dropping
 * middle directories before cutting anything. CatalogTotalsPanel copies its figures from each
 * statistics broadcast. SelectionTotalsPanel keeps a pointer to the record and reads it again on
 * each mark broadcast.
 */
#include "app/views/info_views.h"

#include <algorithm>

#include "app/views/version_list.h"
#include "base/program_state.h"
#include "catalog/entries.h"
#include "util/text_routines.h"

namespace qv::app {

using catalog::FileVersion;
using catalog::SetStatistics;
using ui::Event;

namespace {

// Looks up a text in the program's string list by its number.
std::string T(uint16_t number) { return ProgramStrings().Get(number); }

// "label bytes 7133 count 7134" in `width` columns. A row too wide gives the bytes in KB,
// MB or GB, the first unit that keeps them to four digits (rounded up, so that a few bytes
// never show as none), then leaves the bytes out, so that no figure is ever cut.
std::string FigureRow(const std::string& label, int64_t bytes, int64_t count, int width) {
  // The count and its text are built once and end every form of the row.
  const std::string files = NumberText(count) + T(info_text::kFiles);
  std::string row = label + NumberText(bytes) + T(info_text::kBytes) + files;
  if (ui::TextWidth(row) <= width) return row;
  int64_t amount = bytes;
  uint16_t unit = info_text::kKilobytes;
  const uint16_t units[] = {info_text::kKilobytes, info_text::kMegabytes, info_text::kGigabytes};
  for (uint16_t u : units) {
    unit = u;
    // Rounds up one unit per pass and stops at the first amount under 10000. Example: 5,000,000
    // bytes gives (5,000,000 + 1023) / 1024 = 4883 KB. After gigabytes the loop ends whatever the
    // amount.
    amount = (amount + 1023) / 1024;
    if (amount < 10000) break;
  }
  row = label + NumberText(amount) + T(unit) + files;
  if (ui::TextWidth(row) <= width) return row;
  // Still too wide with a unit: the byte figure is left out entirely.
  row = label + files;
  if (ui::TextWidth(row) <= width) return row;
  return ui::WordPrefix(row, width);
}

// The version a mark broadcast carries; the panel only checks that it is there.
const FileVersion* VersionOf(const Event& e) {
  return static_cast<const FileVersion*>(e.message.infoPtr);
}

}  // namespace

// Example: with "C:\A\BB\CCC" too wide, the head is the label, "C:\" and "…". Parts are then added
// from the right ("\CCC", then "\BB\CCC") until the next one no longer fits.
std::string FitPathRow(const std::string& label, const std::string& path, int width) {
  std::string row = label + path;
  if (ui::TextWidth(row) <= width) return row;
  size_t root = path.find('\\');
  // A path with no backslash cannot be shortened in the middle and is simply cut.
  if (root == std::string::npos) return ui::TextPrefix(row, width);
  std::string head = label + path.substr(0, root + 1) + "\u2026";
  std::string tail;
  for (size_t end = path.size(); end > root + 1;) {
    size_t cut = path.rfind('\\', end - 1);
    std::string part = path.substr(cut, end - cut);  // "\NAME"
    if (ui::TextWidth(head + part + tail) > width) break;
    tail = part + tail;
    end = cut;
  }
  if (tail.empty()) {
    // The last directory alone is too long: its start.
    size_t last = path.rfind('\\');
    // With only one backslash there is nothing between drive and name to elide, so the row is cut.
    if (last == root) return ui::TextPrefix(row, width);
    // The max keeps the room from going negative when the head alone fills the width.
    tail = ui::TextPrefix(path.substr(last), std::max(0, width - ui::TextWidth(head)));
  }
  return head + tail;
}

// ---- InfoView ----

InfoView::InfoView(const ui::Rect& bounds) : View(bounds) {
  // Lets the totals broadcasts reach the view.
  eventMask = ui::evBroadcast;
  // Attached to the window's bottom edge: the layout places it again on every resize.
  growMode = ui::gfGrowLoY | ui::gfGrowHiY;
}

void InfoView::Draw() {
  // Colour 6 of the window: the text of its scrolling views.
  uint8_t color = MapColor(6);
  std::vector<std::string> rows = Rows();
  // Rows beyond the view's height are not drawn; lines without a row stay blank.
  for (int y = 0; y < size.y; ++y) {
    ui::DrawBuffer b(size.x);
    b.MoveChar(0, U' ', color, size.x);
    if (size_t(y) < rows.size()) b.MoveStr(0, rows[size_t(y)], color, size.x);
    WriteLine(0, y, size.x, 1, b);
  }
}

// ---- DirectoryTotalsLine ----

DirectoryTotalsLine::DirectoryTotalsLine(const ui::Rect& bounds) : InfoView(bounds) {}

void DirectoryTotalsLine::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what == ui::evBroadcast && e.message.command == cm::kDirTotals && e.message.infoPtr) {
    // The totals are copied, so the sender may change its own copy afterwards.
    totals = *static_cast<const Totals*>(e.message.infoPtr);
    DrawView();
    // The totals broadcast ends at this view.
    ClearEvent(e);
  }
}

void DirectoryTotalsLine::Draw() {
  // The path is blank when there is no owner or no view answers the question.
  path_.clear();
  if (Owner()) {
    std::string path;
    if (ui::Message(Owner(), ui::evBroadcast, cm::kGetExitDirectory, &path)) path_ = path;
  }
  InfoView::Draw();
}

// Each row uses size.x - 1 columns, leaving a blank column before the panel beside it.
std::vector<std::string> DirectoryTotalsLine::Rows() const {
  return {FitPathRow(T(info_text::kDirectory), path_, size.x - 1),
          FigureRow(T(info_text::kTotal), totals.bytes, totals.count, size.x - 1)};
}

// ---- ListedTotalsLine ----

void ListedTotalsLine::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what != ui::evBroadcast) return;
  switch (e.message.command) {
    case cm::kListedTotals:
      if (!e.message.infoPtr) return;
      totals = *static_cast<const Totals*>(e.message.infoPtr);
      DrawView();
      ClearEvent(e);
      break;
    case cm::kCatalogChanged:
    case cm::kShowItem:
      // A new directory or a catalog change zeroes the line until the next listing reports. The
      // event is not cleared, so other views still receive it.
      totals = {};
      DrawView();
      break;
    case cm::kMarkToggled:
      // A mark toggle is consumed here without a redraw.
      ClearEvent(e);
      break;
    default:
      break;
  }
}

std::vector<std::string> ListedTotalsLine::Rows() const {
  return {FigureRow(T(info_text::kSelected), totals.bytes, totals.count, size.x - 1)};
}

// ---- TaggedTotalsLine ----

void TaggedTotalsLine::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what != ui::evBroadcast) return;
  switch (e.message.command) {
    case cm::kTagChanged:
    case cm::kTagCounted: {
      const auto* item = static_cast<const VersionItem*>(e.message.infoPtr);
      // Only marked versions count, the same versions the list shows.
      if (!item || !item->version || !item->version->IsMarked()) return;
      int32_t size = item->version->GetSize();
      if (item->version->tag) {
        totals.Add(size);
      } else {
        // An untagged version is taken back out of the totals.
        --totals.count;
        totals.bytes -= size;
      }
      DrawView();
      break;
    }
    case cm::kCatalogChanged:
    case cm::kShowItem:
      totals = {};
      DrawView();
      break;
    default:
      break;
  }
}

std::vector<std::string> TaggedTotalsLine::Rows() const {
  return {FigureRow(T(info_text::kTagged), totals.bytes, totals.count, size.x - 1)};
}

// ---- CatalogTotalsPanel ----

void CatalogTotalsPanel::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what == ui::evBroadcast && e.message.command == cm::kSetChanged && e.message.infoPtr) {
    const auto& s = *static_cast<const SetStatistics*>(e.message.infoPtr);
    // Reads one figure at each offset of kOffsets. The broadcast is left uncleared so other views
    // can take it too.
    for (size_t i = 0; i < kOffsets.size(); ++i) figures[i] = s.Long(kOffsets[i]);
    DrawView();
  }
}

std::vector<std::string> CatalogTotalsPanel::Rows() const {
  const auto& f = figures;
  // f[0] is the drive count; the remaining figures are bytes and count pairs.
  return {T(info_text::kCatalog), T(info_text::kDrives) + NumberText(f[0]) + T(info_text::kInUse),
          FigureRow(T(info_text::kTotal), f[1], f[2], size.x - 1),
          FigureRow(T(info_text::kSelected), f[3], f[4], size.x - 1),
          FigureRow(T(info_text::kTagged), f[5], f[6], size.x - 1)};
}

// ---- SelectionTotalsPanel ----

SelectionTotalsPanel::SelectionTotalsPanel(const ui::Rect& bounds, SetStatistics* statistics)
    : InfoView(bounds), statistics_(statistics) {
  // With no record yet, the figures stay zero until cm::kSetChanged.
  if (statistics_) Take(*statistics_);
}

void SelectionTotalsPanel::Take(const SetStatistics& s) {
  for (size_t i = 0; i < kOffsets.size(); ++i) figures[i] = s.Long(kOffsets[i]);
}

void SelectionTotalsPanel::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what != ui::evBroadcast) return;
  switch (e.message.command) {
    case cm::kSetChanged:
      if (!e.message.infoPtr) return;
      // A pointer is kept rather than a copy, so later mark broadcasts read the same record again.
      statistics_ = static_cast<SetStatistics*>(e.message.infoPtr);
      Take(*statistics_);
      DrawView();
      break;
    case cm::kBackupMarkChanged:
    case cm::kRestoreMarkChanged:
    case cm::kExclusionChanged:
    case cm::kVersionScratched:
      // The catalog has counted the change already (catalog/set_totals.h): draw its figures.
      if (!VersionOf(e) || !statistics_) return;
      Take(*statistics_);
      DrawView();
      break;
    default:
      break;
  }
}

std::vector<std::string> SelectionTotalsPanel::Rows() const {
  const auto& f = figures;
  // The total row is indented one column and given one column less, so it keeps the same right
  // edge as the other rows.
  return {T(info_text::kDisks) + NumberText(f[0]) + T(info_text::kInUse),
          " " + FigureRow(T(info_text::kTotal), f[1], f[2], size.x - 2),
          FigureRow(T(info_text::kPending), f[3], f[4], size.x - 1),
          FigureRow(T(info_text::kRestore), f[5], f[6], size.x - 1),
          FigureRow(T(info_text::kExcluded), f[7], f[8], size.x - 1)};
}

}  // namespace qv::app
