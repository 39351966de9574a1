// The status windows on the headless screen: a program with the status classes
// registered, short texts in the program's string list, and helpers that read a view's
// cells back as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/jobs/progress_bars.h"
#include "app/jobs/status_dialogs.h"
#include "app/jobs/status_views.h"
#include "app/state/screen_state.h"
#include "base/program_state.h"
#include "framework/stream/string_list.h"
#include "framework/ui/palette.h"
#include "framework/ui/view_stream.h"
#include "framework_ui/ui_fixture.h"

namespace qv::app {

class StatusTest : public ui::UiTest {
 protected:
  // A fresh state of the screens (the status and log windows' slots) for each test.
  qv::app::ScopedScreenState screen_state_;
  static void SetUpTestSuite() {
    ui::RegisterViewTypes();
    RegisterStatusWindowClasses();
  }
  void SetUp() override {
    ui::UiTest::SetUp();
    // Short texts keep the expected rows readable; each names its number's role.
    const std::pair<uint16_t, const char*> texts[] = {
        {7144, "BF "},     {7145, "BB "},   {7146, "PF "},  {7147, "PB "},    {7148, "M1 "},
        {7149, "M2 "},     {7150, "M3 "},   {7151, "M0 "},  {7152, "(none)"}, {7153, "Block "},
        {7154, ", size "}, {7155, " of "},  {7156, " B"},   {7157, "Disks "}, {7158, "Need "},
        {7159, "Time "},   {7160, "Disk "}, {7161, "RF "},  {7162, "RB "},    {7163, "E1 "},
        {7164, "E2 "},     {7165, "R0 "},   {7166, "Bad "}, {7167, "P1 "},    {7168, "P2 "},
        {7169, "P3 "},     {7170, "P0 "},   {7171, "E3 "},  {7310, "MZ "},    {7311, "EZ "},
        {7312, "PZ "},
    };
    for (const auto& [number, text] : texts) strings_.Set(number, text);
    SetProgramStrings(&strings_);
    AbortFlag() = false;
  }
  void TearDown() override {
    CloseStatusWindow();
    CloseDeletionWindow();
    SetProgramStrings(nullptr);
    SetCurrentPathSource(nullptr);
    AbortFlag() = false;
    ui::UiTest::TearDown();
  }

  // A status dialog on the desktop holding `view` at (1,1) of its inside.
  template <class V>
  V* Place(std::unique_ptr<V> view, int width = 0, int height = 0) {
    auto* raw = view.get();
    int w = width ? width : view->size.x + 2, h = height ? height : view->size.y + 2;
    auto dialog = std::make_unique<CancellableStatusDialog>(ui::Rect(0, 1, w, 1 + h), "Test");
    dialog->flags = 0;
    view->MoveTo(1, 1);
    dialog->Insert(std::move(view));
    app->desktop->Insert(std::move(dialog));
    return raw;
  }
  void Broadcast(uint16_t command, const EventInfo& info) {
    ui::Event e = BroadcastEvent(command, info);
    app->HandleEvent(e);
  }
  // The view's rows as shown on the screen.
  std::vector<std::string> Shown(const ui::View& v) {
    app->Flush();
    ui::Point at = v.MakeGlobal({0, 0});
    std::vector<std::string> rows;
    for (int y = 0; y < v.size.y; ++y) rows.push_back(Cols(at.y + y, at.x, v.size.x));
    return rows;
  }
  // The attribute a colour number of a gray dialog gives on the screen.
  uint8_t DialogAttr(uint8_t color) {
    uint8_t entry = uint8_t(ui::GrayDialogPalette()[color - 1]);
    return uint8_t(app->GetPalette()[entry - 1]);
  }
  uint8_t AttrOf(const ui::View& v, int x, int y) {
    ui::Point at = v.MakeGlobal({x, y});
    return screen->AttrAt(at.x, at.y);
  }

  StringList strings_;
};

// Text padded with blanks to `width` columns (on the right, or on the left).
inline std::string PadRight(std::string s, int width) {
  int n = ui::TextWidth(s);
  if (n < width) s.append(size_t(width - n), ' ');
  return s;
}
inline std::string PadLeft(const std::string& s, int width) {
  int n = ui::TextWidth(s);
  return n < width ? std::string(size_t(width - n), ' ') + s : s;
}

}  // namespace qv::app
