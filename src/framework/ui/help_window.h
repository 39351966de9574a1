// The help window: shows the topic of a help context from a HelpFile, scrolls it, and
// leads from topic to topic through the cross-references, which are shown in the
// keyword colour, the selected one in the selected-keyword colour.
//
// Keys: Tab / Shift+Tab select the next / previous reference (and scroll it into view),
// Enter follows the selected one, Alt+F1 or Backspace goes back to the topic shown before,
// the arrows, PgUp / PgDn, Home / End and Ctrl+PgUp / Ctrl+PgDn scroll, Esc closes. A click
// selects a reference, a double click follows it. F1 (and the help command) inside a help
// window does nothing: no second help window is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/stream/help_file.h"
#include "framework/ui/scroll.h"
#include "framework/ui/window.h"

namespace qv::ui {

class HelpViewer : public Scroller {
 public:
  HelpViewer(const Rect& r, ScrollBar* h, ScrollBar* v, const HelpFile& file, uint16_t context);

  // Shows a topic (the "no help" text for a context the file lacks); the topic shown
  // until now goes on the back stack unless `remember` is false.
  void SwitchToTopic(uint16_t context, bool remember = true);
  // Back to the topic shown before; false when there is none.
  bool GoBack();
  // Selects the next or previous reference, wrapping around.
  void SelectRef(int step);
  // Follows the selected reference; false when there is none.
  bool FollowSelected();

  uint16_t Context() const { return context_; }
  const HelpTopic& Topic() const { return *topic_; }
  int Selected() const { return selected_; }  // index into Topic().refs, -1 for none
  size_t BackDepth() const { return back_.size(); }
  // The line and column where a reference starts.
  Point RefPosition(int ref) const;

  void Draw() override;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;

 private:
  struct Visit {
    uint16_t context;
    Point delta;
    int selected;
  };
  int RefAt(Point textPos) const;  // the reference under a text position, or -1
  void ScrollToRef(int ref);
  const HelpFile& file_;
  const HelpTopic* topic_ = nullptr;
  HelpTopic missing_;
  uint16_t context_ = 0;
  int selected_ = -1;
  std::vector<size_t> line_starts_;  // byte offsets of the lines in the text
  std::vector<Visit> back_;
};

class HelpWindow : public Window {
 public:
  HelpWindow(const Rect& r, const HelpFile& file, uint16_t context);
  HelpViewer* viewer = nullptr;
  std::string GetTitle(int maxSize) const override;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;
};

// Runs a help window on `context` modally on the desktop, unless one is already shown
// (the help key pressed inside help). Returns false when it showed nothing.
bool ShowHelpWindow(const HelpFile& file, uint16_t context);
// True while ShowHelpWindow runs.
bool HelpWindowActive();

}  // namespace qv::ui
