// The view tree. A view is a rectangle of the screen that draws itself and handles events;
// a group is a view that owns other views, kept in Z-order. Bounds are in the owner's
// coordinates. Views draw through palettes (palette.h) into the program's cell buffer;
// a view whose area no other view covers is drawn at once, otherwise the screen is
// redrawn as a whole before it is shown next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/screen/cell_buffer.h"
#include "framework/stream/object_stream.h"
#include "framework/ui/event.h"
#include "framework/ui/geometry.h"
#include "framework/ui/palette.h"

namespace qv::ui {

using screen::Cell;

// State flags.
constexpr uint16_t sfVisible = 0x001, sfCursorVis = 0x002, sfCursorIns = 0x004, sfShadow = 0x008,
                   sfActive = 0x010, sfSelected = 0x020, sfFocused = 0x040, sfDragging = 0x080,
                   sfDisabled = 0x100, sfModal = 0x200, sfDefault = 0x400, sfExposed = 0x800;
// Option flags.
constexpr uint16_t ofSelectable = 0x001, ofTopSelect = 0x002, ofFirstClick = 0x004,
                   ofFramed = 0x008, ofPreProcess = 0x010, ofPostProcess = 0x020,
                   ofBuffered = 0x040, ofTileable = 0x080, ofCenterX = 0x100, ofCenterY = 0x200,
                   ofCentered = 0x300, ofValidate = 0x400;
// Grow modes: which edges follow the owner's bottom-right corner when it moves.
constexpr uint8_t gfGrowLoX = 0x01, gfGrowLoY = 0x02, gfGrowHiX = 0x04, gfGrowHiY = 0x08,
                  gfGrowAll = 0x0F, gfGrowRel = 0x10;
// Drag modes.
constexpr uint8_t dmDragMove = 0x01, dmDragGrow = 0x02, dmLimitLoX = 0x10, dmLimitLoY = 0x20,
                  dmLimitHiX = 0x40, dmLimitHiY = 0x80, dmLimitAll = 0xF0;

// One row (or block) of cells built before it is written to a view.
class DrawBuffer {
 public:
  explicit DrawBuffer(int width) : cells_(size_t(width > 0 ? width : 0)) {}
  int Width() const { return int(cells_.size()); }
  Cell* Data() { return cells_.data(); }
  const Cell* Data() const { return cells_.data(); }
  Cell& operator[](int i) { return cells_[size_t(i)]; }
  // Fills count cells from x; attr 0 keeps the cells' attributes, ch 0 their characters.
  void MoveChar(int x, char32_t ch, uint8_t attr, int count);
  // UTF-8 text from x; returns the columns written.
  int MoveStr(int x, std::string_view utf8, uint8_t attr, int maxColumns = -1);
  // Text with ~shortcut~ marks: low byte of attrs for plain, high byte for marked text.
  int MoveCStr(int x, std::string_view utf8, uint16_t attrs);
  void PutAttribute(int x, uint8_t attr);
  void PutChar(int x, char32_t ch);

 private:
  std::vector<Cell> cells_;
};

// Columns of UTF-8 text, and of text with ~ marks (the marks take no column).
int TextWidth(std::string_view utf8);
int CStrLen(std::string_view utf8);
// The shortcut letter of a ~marked~ text, upper-cased; 0 when none.
char32_t HotKeyOf(std::string_view utf8);
// The first `columns` columns of UTF-8 text.
std::string TextPrefix(std::string_view utf8, int columns);
// As much of UTF-8 text as fits in `columns` without cutting a word: the whole text when it
// fits, else the words before the last blank that fits (trailing blanks dropped); empty
// when not even its first word fits.
std::string WordPrefix(std::string_view utf8, int columns);

class Group;
class Program;

// The shadow under windows and dialogs: columns to the right, rows below (2 and 1; the
// 43/50-line mode uses 1 column, and 0 turns shadows off).
Point ShadowSize();
void SetShadowSize(Point size);

class View : public stream::Streamable {
 public:
  explicit View(const Rect& bounds);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Geometry.
  Point origin, size, cursor;
  uint8_t growMode = 0;
  uint8_t dragMode = dmLimitLoY;
  uint16_t helpCtx = hcNoContext;
  uint16_t state = sfVisible;
  uint16_t options = 0;
  uint16_t eventMask = evMouseDown | evKeyDown | evCommand;

  Group* Owner() const { return owner_; }
  Rect GetBounds() const { return Rect(origin, origin + size); }
  Rect GetExtent() const { return Rect(0, 0, size.x, size.y); }
  // The part of the view that its owners leave visible, in its own coordinates.
  Rect GetClipRect() const;
  void Locate(Rect bounds);
  virtual void ChangeBounds(const Rect& bounds);
  virtual void CalcBounds(Rect& bounds, Point delta);
  virtual void SizeLimits(Point& min, Point& max);
  void MoveTo(int x, int y);
  void GrowTo(int x, int y);
  void SetBounds(const Rect& bounds);
  Point MakeGlobal(Point p) const;
  Point MakeLocal(Point p) const;
  bool MouseInView(Point global) const;
  bool ContainsMouse(const Event& e) const;

  // Drawing.
  virtual void Draw();
  void DrawView();
  // Draws the view when the screen is next shown, not now: for a view whose figures change
  // many times between two frames (a job's counts and bars), only the last is drawn.
  void DrawSoon();
  // True (once) when the view asked to be drawn at the next frame.
  bool TakeDrawSoon() {
    bool soon = draw_soon_;
    draw_soon_ = false;
    return soon;
  }
  // True when some cell of the view can be seen.
  bool Exposed() const;
  virtual Palette GetPalette() const { return {}; }
  uint8_t MapColor(uint8_t color) const;
  // Two colour numbers (low byte, high byte) mapped to two attributes.
  uint16_t GetColor(uint16_t colors) const;
  void WriteBuf(int x, int y, int w, int h, const Cell* cells);
  void WriteBuf(int x, int y, int w, int h, const DrawBuffer& b) { WriteBuf(x, y, w, h, b.Data()); }
  void WriteLine(int x, int y, int w, int h, const DrawBuffer& b);
  void WriteChar(int x, int y, char32_t ch, uint8_t color, int count);
  void WriteStr(int x, int y, std::string_view utf8, uint8_t color);

  // Cursor.
  void SetCursor(int x, int y);
  void ShowCursor() { SetState(sfCursorVis, true); }
  void HideCursor() { SetState(sfCursorVis, false); }
  void NormalCursor() { SetState(sfCursorIns, false); }
  void BlockCursor() { SetState(sfCursorIns, true); }

  // Events.
  virtual void HandleEvent(Event& e);
  void ClearEvent(Event& e);
  virtual void GetEvent(Event& e);
  virtual void PutEvent(const Event& e);
  bool EventAvail();
  // Waits for the next key or mouse event of `mask` (used while tracking the mouse).
  bool MouseEvent(Event& e, uint16_t mask);
  void KeyEvent(Event& e);

  // States.
  virtual void SetState(uint16_t flag, bool enable);
  bool GetState(uint16_t flags) const { return (state & flags) == flags; }
  void Select();
  bool Focus();
  void Show();
  void Hide();
  void MakeFirst();
  void PutInFrontOf(View* target);
  View* NextView() const;
  View* PrevView() const;
  bool Visible() const;
  virtual void Awaken() {}

  // Modal execution.
  virtual bool Valid(uint16_t command);
  virtual uint16_t Execute();
  virtual void EndModal(uint16_t command);
  View* TopView();

  // Data records.
  virtual size_t DataSize() { return 0; }
  virtual void GetData(void* /*rec*/) {}
  virtual void SetData(const void* /*rec*/) {}

  virtual uint16_t GetHelpCtx();

  // Dragging by mouse (mode dmDragMove or dmDragGrow) or by keyboard.
  void DragView(Event& e, uint8_t mode, Rect limits, Point minSize, Point maxSize);

  // The program-wide command set.
  static bool CommandEnabled(uint16_t command);
  static void EnableCommand(uint16_t command);
  static void DisableCommand(uint16_t command);
  static void EnableCommands(const CommandSet& commands);
  static void DisableCommands(const CommandSet& commands);
  static CommandSet GetCommands();
  static void SetCommands(const CommandSet& commands);
  static void SetCmdState(const CommandSet& commands, bool enable);
  static bool CommandSetChanged();
  static void ClearCommandSetChanged();

  virtual bool IsGroup() const { return false; }

  // Object streams (view_stream.cpp). Store writes the view's fields and then its class's;
  // links to siblings go out as indexes within the owner. A loaded view keeps the indexes
  // it read in `linkIndex` until its owner has loaded every subview and calls ResolveLinks.
  void Store(stream::ObjectStream& s) const override;
  virtual void ResolveLinks(const std::vector<View*>& /*siblings*/) {}
  int linkIndex[2] = {-1, -1};

  // Drawing machinery (used by groups and the program).
  void DrawInto(const Rect& globalClip);
  // The rectangle of the screen this view may draw into, global.
  Rect GlobalClip() const;
  // True when no view in front (or its shadow) covers any part of this one.
  bool Unobscured() const;

 private:
  friend class Group;
  Group* owner_ = nullptr;
  bool drawing_ = false;
  bool draw_soon_ = false;
  Rect draw_clip_;  // global, valid while drawing_
  Point draw_origin_;
};

// Sends an event to a view at once; returns the information pointer of the event when the
// receiver handled (cleared) it, nullptr otherwise.
void* Message(View* receiver, uint16_t what, uint16_t command, void* infoPtr);

enum class Phase { kFocused, kPreProcess, kPostProcess };
enum class SelectMode { kNormal, kEnter, kLeave };

class Group : public View {
 public:
  explicit Group(const Rect& bounds);
  ~Group() override;

  // Inserts in front of every other view (or before `target`, which then lies behind it).
  View* Insert(std::unique_ptr<View> view);
  View* InsertBefore(std::unique_ptr<View> view, View* target);
  template <class T>
  T* Add(std::unique_ptr<T> view) {
    return static_cast<T*>(Insert(std::move(view)));
  }
  // Inserts a view the caller keeps owning (a modal dialog during ExecView).
  void InsertBorrowed(View* view);
  // Takes a view out; returns it when the group owned it.
  std::unique_ptr<View> Remove(View* view);
  // Takes a view out and disposes of it once the event in progress is done.
  void Destroy(View* view);

  // Subviews, back to front.
  const std::vector<View*>& Children() const { return order_; }
  View* First() const { return order_.empty() ? nullptr : order_.back(); }  // front-most
  View* Current() const { return current_; }
  View* At(int index) const;            // 0 is the front-most
  int IndexOf(const View* view) const;  // 0 is the front-most, -1 when absent
  View* FirstThat(bool (*test)(View*, void*), void* arg) const;
  void SetCurrent(View* view, SelectMode mode);
  void SelectNext(bool forwards);
  bool FocusNext(bool forwards);
  void Redraw();
  void Lock() { ++lock_; }
  void Unlock();

  Phase phase = Phase::kFocused;
  uint16_t endState = 0;

  void Draw() override;
  void HandleEvent(Event& e) override;
  void ChangeBounds(const Rect& bounds) override;
  void SetState(uint16_t flag, bool enable) override;
  bool Valid(uint16_t command) override;
  uint16_t Execute() override;
  void EndModal(uint16_t command) override;
  virtual uint16_t ExecView(View* view);
  virtual void EventError(Event& /*e*/) {}
  uint16_t GetHelpCtx() override;
  size_t DataSize() override;
  void GetData(void* rec) override;
  void SetData(const void* rec) override;
  void Awaken() override;
  bool IsGroup() const override { return true; }
  void Store(stream::ObjectStream& s) const override;

  void MoveInFront(View* view, View* target);  // used by View::PutInFrontOf

 private:
  void DoHandle(View* child, Event& e);
  void FocusView(View* view, bool enable);
  void SelectView(View* view, bool enable);

  std::vector<View*> order_;  // back (index 0) to front
  std::vector<std::unique_ptr<View>> owned_;
  View* current_ = nullptr;
  int lock_ = 0;
};

}  // namespace qv::ui
