// The five information views at the bottom of the backup-set window. Each is a plain view
// that listens to broadcasts only and draws its rows from string-list texts and figures
// written by NumberText; rows wider than the view lose their end.
//
//   DirectoryTotalsLine   2 rows  7131 + the directory under the tree cursor (asked with
//                                 cm::kGetExitDirectory when drawn); 7132 bytes 7133 count 7134
//   ListedTotalsLine      1 row   7136 bytes 7133 count 7134
//   TaggedTotalsLine      1 row   7135 bytes 7133 count 7134
//   CatalogTotalsPanel    5 rows  the catalog's totals (statistics offsets 0, 56, 8, 60,
//                                 12, 52, 4)
//   SelectionTotalsPanel  5 rows  disks and what is marked (offsets 76, 64, 16, 24, 20,
//                                 40, 36, 48, 44); kept current from the mark broadcasts
//                                 between two recomputations, and written back to the
//                                 set's statistics
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/views/view_commands.h"
#include "catalog/blocks.h"
#include "framework/ui/view.h"

namespace qv::app {

// The string-list texts of the information views.
namespace info_text {
constexpr uint16_t kDirectory = 7131, kTotal = 7132, kBytes = 7133, kFiles = 7134, kTagged = 7135,
                   kSelected = 7136, kCatalog = 7137, kDrives = 7138, kInUse = 7139, kDisks = 7140,
                   kPending = 7141, kRestore = 7142, kExcluded = 7143;
// The byte figure in a unit, for a row too narrow for the bytes in full.
constexpr uint16_t kKilobytes = 7252, kMegabytes = 7253, kGigabytes = 7254;
}  // namespace info_text

// "label path" in `width` columns. A path too long keeps its drive and as many of its last
// directories as fit, "…" for the ones between (C:\…\DEEP\DIR); a last directory too long
// by itself shows its start.
std::string FitPathRow(const std::string& label, const std::string& path, int width);

class InfoView : public ui::View {
 public:
  explicit InfoView(const ui::Rect& bounds);
  void Draw() override;
  // The rows as drawn: a row of figures fits the view's width with a blank to spare before
  // the panel beside it (its bytes in a unit, or left out, when it would not); any other
  // row is cut to the width.
  virtual std::vector<std::string> Rows() const = 0;
};

class DirectoryTotalsLine : public InfoView {
 public:
  explicit DirectoryTotalsLine(const ui::Rect& bounds);
  Totals totals;
  void HandleEvent(ui::Event& e) override;
  void Draw() override;
  std::vector<std::string> Rows() const override;

 private:
  std::string path_;  // asked of the owner before each drawing
};

class ListedTotalsLine : public InfoView {
 public:
  using InfoView::InfoView;
  Totals totals;
  void HandleEvent(ui::Event& e) override;
  std::vector<std::string> Rows() const override;
};

class TaggedTotalsLine : public InfoView {
 public:
  using InfoView::InfoView;
  Totals totals;
  void HandleEvent(ui::Event& e) override;
  std::vector<std::string> Rows() const override;
};

class CatalogTotalsPanel : public InfoView {
 public:
  using InfoView::InfoView;
  static constexpr std::array<size_t, 7> kOffsets{0, 56, 8, 60, 12, 52, 4};
  std::array<int64_t, 7> figures{};
  void HandleEvent(ui::Event& e) override;
  std::vector<std::string> Rows() const override;
};

class SelectionTotalsPanel : public InfoView {
 public:
  // `statistics`: the set's record, which the panel draws (may be null until the first
  // cm::kSetChanged names it). The catalog keeps the record current; a mark or state broadcast
  // only asks for a redraw.
  SelectionTotalsPanel(const ui::Rect& bounds, catalog::SetStatistics* statistics);
  static constexpr std::array<size_t, 9> kOffsets{76, 64, 16, 24, 20, 40, 36, 48, 44};
  std::array<int64_t, 9> figures{};
  void HandleEvent(ui::Event& e) override;
  std::vector<std::string> Rows() const override;

 private:
  void Take(const catalog::SetStatistics& s);
  catalog::SetStatistics* statistics_;
};

}  // namespace qv::app
