// Scroll bars, the scroller, list viewers and list boxes, and the outline viewer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/ui/view.h"

namespace qv::ui {

class ScrollBar : public View {
 public:
  explicit ScrollBar(const Rect& r);  // vertical when one column wide
  int value = 0, minVal = 0, maxVal = 0, pgStep = 1, arStep = 1;

  void SetParams(int value, int min, int max, int pgStep, int arStep);
  void SetValue(int v) { SetParams(v, minVal, maxVal, pgStep, arStep); }
  void SetRange(int min, int max) { SetParams(value, min, max, pgStep, arStep); }
  void SetStep(int pg, int ar) { SetParams(value, minVal, maxVal, pg, ar); }
  bool Vertical() const { return size.x == 1; }
  // Keys that move the value (arrows, pages, ends); true when the key was one of them.
  bool HandleKey(uint16_t keyCode);
  // Tells the owner that the value changed.
  virtual void ScrollDraw();

  void Draw() override;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;
  void Store(stream::ObjectStream& s) const override;

 private:
  int IndicatorPos() const;
  int Part(Point local) const;
};

class Scroller : public View {
 public:
  Scroller(const Rect& r, ScrollBar* hScrollBar, ScrollBar* vScrollBar);
  Point delta, limit;
  ScrollBar* hScrollBar;
  ScrollBar* vScrollBar;

  void ScrollTo(int x, int y);
  void SetLimit(int x, int y);
  virtual void ScrollDraw();
  void HandleEvent(Event& e) override;
  void ChangeBounds(const Rect& bounds) override;
  Palette GetPalette() const override;
  void Store(stream::ObjectStream& s) const override;
  void ResolveLinks(const std::vector<View*>& siblings) override;

 protected:
  void SyncBars();
};

class ListViewer : public View {
 public:
  ListViewer(const Rect& r, int numCols, ScrollBar* hScrollBar, ScrollBar* vScrollBar);
  int numCols;
  int topItem = 0, focused = 0, range = 0;
  ScrollBar* hScrollBar;
  ScrollBar* vScrollBar;

  virtual std::string GetText(int item, int maxChars) = 0;
  virtual bool IsSelected(int item) { return item == focused; }
  virtual void FocusItem(int item);
  // Space or a double click: broadcasts cmListItemSelected to the owner.
  virtual void SelectItem(int item);
  void FocusItemNum(int item);
  void SetRange(int range);
  // The items changed under the list: the new range, with the top and the focused item
  // kept where they were as far as the range allows (at 0 when it is empty).
  void SetRangeKeepingPlace(int range);

  void Draw() override;
  void HandleEvent(Event& e) override;
  void ChangeBounds(const Rect& bounds) override;
  Palette GetPalette() const override;
  void SetState(uint16_t flag, bool enable) override;
  void Store(stream::ObjectStream& s) const override;
  void ResolveLinks(const std::vector<View*>& siblings) override;

 private:
  int ItemAt(Point local) const;
};

#pragma pack(push, 1)
// The data record of a list box: the items (copied in by SetData, given back unchanged by
// GetData) and the focused one.
struct ListBoxRec {
  const std::vector<std::string>* items;
  uint16_t selection;
};
#pragma pack(pop)
static_assert(sizeof(ListBoxRec) == sizeof(void*) + 2);

class ListBox : public ListViewer {
 public:
  ListBox(const Rect& r, int numCols, ScrollBar* vScrollBar);
  std::vector<std::string> items;
  void NewList(std::vector<std::string> items);
  std::string GetText(int item, int maxChars) override;
  size_t DataSize() override { return sizeof(ListBoxRec); }
  void GetData(void* rec) override;
  void SetData(const void* rec) override;

 private:
  const std::vector<std::string>* source_ = nullptr;
};

// A tree of nodes shown with graph lines. The tree is reached only through the node
// operations, so any structure can stand behind it. Colours: normal, focused, selected,
// not expanded.
class OutlineViewer : public Scroller {
 public:
  using Node = void*;
  OutlineViewer(const Rect& r, ScrollBar* hScrollBar, ScrollBar* vScrollBar);
  int foc = 0;

  // Node operations.
  virtual Node GetRoot() = 0;
  virtual int GetNumChildren(Node node) = 0;
  virtual Node GetChild(Node node, int i) = 0;
  virtual std::string GetText(Node node) = 0;
  virtual bool IsExpanded(Node node) = 0;
  virtual bool HasChildren(Node node) = 0;
  virtual void Adjust(Node node, bool expand) = 0;

  virtual void Focused(int line) { foc = line; }
  virtual void Selected(int /*line*/) {}
  virtual bool IsSelected(int line) { return line == foc; }

  // Rebuilds the lines after the tree or an expansion changed.
  void Update();
  void ExpandAll(Node node);
  Node GetNode(int line) const;
  int LineCount() const { return int(lines_.size()); }
  int Level(int line) const;
  // The graph characters in front of a line's text, and their width in columns.
  std::string GetGraph(int line) const;
  int GraphWidth(int line) const;
  // Moves the focus to a line (clamped) and scrolls it into view.
  void FocusLine(int line);

  void Draw() override;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;

 private:
  // A line knows its parent's line: the graph of a line is found by walking up to the
  // root (a tree of 50,000 directories is built again in a few milliseconds).
  struct Line {
    Node node;
    int parent;  // line of the parent node, -1 for the root
    int level;
    bool last;  // the last child of its parent
  };
  void Build(Node node, int level, int parent, bool last);
  std::vector<Line> lines_;
};

// An outline over a tree it owns.
struct OutlineNode {
  std::string text;
  std::vector<std::unique_ptr<OutlineNode>> children;
  bool expanded = true;
  OutlineNode* Add(std::string t) {
    children.push_back(std::make_unique<OutlineNode>());
    children.back()->text = std::move(t);
    return children.back().get();
  }
};

class Outline : public OutlineViewer {
 public:
  Outline(const Rect& r, ScrollBar* h, ScrollBar* v, std::unique_ptr<OutlineNode> root);
  std::unique_ptr<OutlineNode> root;
  Node GetRoot() override { return root.get(); }
  int GetNumChildren(Node n) override;
  Node GetChild(Node n, int i) override;
  std::string GetText(Node n) override;
  bool IsExpanded(Node n) override;
  bool HasChildren(Node n) override;
  void Adjust(Node n, bool expand) override;
  void Store(stream::ObjectStream& s) const override;
};

}  // namespace qv::ui
