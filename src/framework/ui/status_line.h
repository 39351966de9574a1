// The status line: key hints for the current help context, chosen from status
// definitions that each cover a range of help contexts, and a hint text at the right.
#pragma once

#include <string>
#include <vector>

#include "framework/ui/view.h"

namespace qv::ui {

struct StatusItem {
  std::string text;  // with a ~key~ mark; empty: a key binding that is not shown
  uint16_t keyCode = 0;
  uint16_t command = 0;
};

struct StatusDef {
  uint16_t min = 0, max = 0xFFFF;
  std::vector<StatusItem> items;
};

class StatusLine : public View {
 public:
  StatusLine(const Rect& r, std::vector<StatusDef> defs);
  std::vector<StatusDef> defs;
  // Columns at the right that a gadget of the program covers (not stored): items and the
  // hint end a blank before them.
  int reserveRight = 0;

  void Draw() override;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;
  // The hint for a help context; empty by default.
  virtual std::string Hint(uint16_t helpCtx);
  // Follows the help context of the view in charge; redraws when it changed.
  void Update();
  uint16_t CurrentHelpCtx() const { return help_ctx_; }
  const StatusDef* CurrentDef() const { return current_; }
  void Store(stream::ObjectStream& s) const override;
  // After `defs` changed.
  void DefsChanged() { FindItems(); }

 private:
  void FindItems();
  int ItemAt(Point local) const;
  const StatusDef* current_ = nullptr;
  uint16_t help_ctx_ = 0xFFFF;
  int pressed_ = -1;
};

}  // namespace qv::ui
