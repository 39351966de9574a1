/*
 * Draws a window's border and interior, and turns mouse presses on the border into window commands
 * or drags. A window inserts its frame over its whole extent when built, and the frame receives
 * events through the window's Group::HandleEvent. Close and zoom presses come back to the window
 * as commands tagged with it, and Window::HandleEvent acts on them only when the tag is empty or
 * the window itself. Selecting a window makes it active and enables the commands its flags allow.
 * A dialog narrows those flags and routes Esc, Enter and its ending commands to the modal loop.
 */
#include "framework/ui/window.h"

#include <algorithm>
#include <climits>

#include "framework/ui/program.h"

namespace qv::ui {
namespace {
// Frame colours: passive frame, passive title, active frame, active title, icons.
constexpr char kFramePalette[] = "\x01\x01\x02\x02\x03";
}  // namespace

Frame::Frame(const Rect& r) : View(r) {
  // Growing with both high edges keeps the frame covering the whole window as the window is
  // resized.
  growMode = gfGrowHiX | gfGrowHiY;
  eventMask |= evBroadcast;
}

Palette Frame::GetPalette() const { return Palette(kFramePalette, 5); }

void Frame::SetState(uint16_t flag, bool enable) {
  View::SetState(flag, enable);
  // Draw chooses its line style and colours from both flags, so a change in either redraws at
  // once.
  if (flag & (sfActive | sfDragging)) DrawView();
}

void Frame::Draw() {
  auto* w = dynamic_cast<Window*>(Owner());
  bool active = (state & sfActive) != 0;
  bool dragging = (state & sfDragging) != 0;
  uint8_t frameAttr = MapColor(active ? 3 : 1);
  uint8_t titleAttr = MapColor(active ? 4 : 2);
  uint8_t iconAttr = MapColor(5);
  // Interior in the window's text colour where it has one (dialog static text, window
  // scroller text); the frame colour otherwise.
  uint8_t interior = frameAttr;
  if (Owner()) {
    Palette op = Owner()->GetPalette();
    if (op.size() >= 32)
      interior = Owner()->MapColor(6);
    else if (op.size() >= 6)
      interior = Owner()->MapColor(6);
  }
  // Double lines appear only for an active window that is not being dragged; an inactive or
  // dragged window gets single lines and no icons.
  const char32_t* set = (active && !dragging) ? U"╔═╗║╚╝" : U"┌─┐│└┘";
  if (dragging) frameAttr = MapColor(5);
  int wdt = size.x;
  DrawBuffer b(wdt);
  // Top row.
  b.MoveChar(0, set[1], frameAttr, wdt);
  b.PutChar(0, set[0]);
  b.PutChar(wdt - 1, set[2]);
  if (w) {
    // Ten columns are kept for corners, icons and the number. Width 30 gives maxTitle 20; an
    // 8-column title then gets tw 8 and x = (30-8-2)/2 = 10: a blank at 10, the text at 11..18 and
    // a blank at 19, centred.
    int maxTitle = wdt - 10;
    std::string t = w->GetTitle(maxTitle);
    if (!t.empty() && maxTitle > 0) {
      int tw = std::min(TextWidth(t), maxTitle);
      int x = (wdt - tw - 2) / 2;
      b.MoveChar(x, U' ', titleAttr, 1);
      b.MoveStr(x + 1, t, titleAttr, tw);
      b.MoveChar(x + 1 + tw, U' ', titleAttr, 1);
    }
    // Only numbers 1 to 9 are drawn, at column wdt-4, or at wdt-8 when an active zoomable window
    // shows its icon at wdt-5..wdt-3 (width 30: column 22 instead of 26).
    if (w->number > 0 && w->number < 10 && wdt > 8) {
      b.MoveChar(wdt - 4 - ((w->flags & wfZoom) && active ? 4 : 0), char32_t(U'0' + w->number),
                 frameAttr, 1);
    }
    if (active && !dragging) {
      // Columns 2..4 match the close hit test in HandleEvent.
      if ((w->flags & wfClose) && wdt > 6) b.MoveStr(2, "[■]", iconAttr);
      if ((w->flags & wfZoom) && wdt > 8) {
        Point mn, mx;
        w->SizeLimits(mn, mx);
        b.MoveStr(wdt - 5, w->size == mx ? "[↕]" : "[↑]", iconAttr);
      }
    }
  }
  WriteLine(0, 0, wdt, 1, b);
  // Sides and interior.
  DrawBuffer m(wdt);
  m.MoveChar(0, U' ', interior, wdt);
  m.MoveChar(0, set[3], frameAttr, 1);
  m.MoveChar(wdt - 1, set[3], frameAttr, 1);
  // One buffer serves every row between the top and bottom rows; a window of height 2 has no such
  // rows.
  if (size.y > 2) WriteLine(0, 1, wdt, size.y - 2, m);
  // Bottom row.
  if (size.y > 1) {
    DrawBuffer e(wdt);
    e.MoveChar(0, set[1], frameAttr, wdt);
    e.PutChar(0, set[4]);
    e.PutChar(wdt - 1, set[5]);
    // The grow mark takes the last two columns, the same area HandleEvent's grow test accepts.
    if (w && active && (w->flags & wfGrow) && wdt > 2) e.MoveStr(wdt - 2, "─┘", iconAttr);
    WriteLine(0, size.y - 1, wdt, 1, e);
  }
}

void Frame::HandleEvent(Event& e) {
  View::HandleEvent(e);
  auto* w = dynamic_cast<Window*>(Owner());
  if (!w || e.what != evMouseDown) return;
  Point m = MakeLocal(e.mouse.where);
  if (m.y == 0) {
    if ((w->flags & wfClose) && (state & sfActive) && m.x >= 2 && m.x <= 4) {
      // Mouse moves are swallowed until the button is released; the close is posted only if the
      // release is still on the top row inside the frame, so moving away cancels it.
      while (MouseEvent(e, evMouseMove)) {
      }
      if (MouseInView(e.mouse.where) && MakeLocal(e.mouse.where).y == 0) {
        // Tagging the command with the window keeps other windows from acting on it.
        Event c = Event::Command(cmClose, w);
        PutEvent(c);
      }
      ClearEvent(e);
      return;
    }
    // A double click anywhere on the top row zooms, and so does a single click on the icon columns
    // size.x-5..size.x-3.
    if ((w->flags & wfZoom) && (state & sfActive) &&
        (e.mouse.doubleClick || (m.x >= size.x - 5 && m.x <= size.x - 3))) {
      PutEvent(Event::Command(cmZoom, w));
      ClearEvent(e);
      return;
    }
    if (w->flags & wfMove) {
      // A move keeps the window inside its owner's extent, with kMinSize as the smallest size and
      // the owner's size as the largest.
      w->DragView(e, uint8_t(dmDragMove | w->dragMode), w->Owner()->GetExtent(), Window::kMinSize,
                  w->Owner()->size);
      ClearEvent(e);
    }
  } else if (m.x >= size.x - 2 && m.y == size.y - 1 && (w->flags & wfGrow)) {
    Point mn, mx;
    w->SizeLimits(mn, mx);
    w->DragView(e, uint8_t(dmDragGrow | w->dragMode), w->Owner()->GetExtent(), mn, mx);
    ClearEvent(e);
  }
}

Window::Window(const Rect& bounds, std::string t, int n)
    : Group(bounds), title(std::move(t)), number(n) {
  state |= sfShadow;
  options |= ofSelectable | ofTopSelect | ofTileable;
  growMode = gfGrowAll | gfGrowRel;
  // Insert hands the frame to the group, so frame is a non-owning pointer to it.
  frame = static_cast<Frame*>(Insert(std::make_unique<Frame>(GetExtent())));
}

std::string Window::GetTitle(int maxSize) const {
  if (maxSize <= 0) return {};
  return TextPrefix(title, maxSize);
}

Palette Window::GetPalette() const {
  switch (palette) {
    case wpCyanWindow:
      return CyanWindowPalette();
    case wpGrayWindow:
      return GrayWindowPalette();
    default:
      return BlueWindowPalette();
  }
}

void Window::Close() {
  // Subviews can refuse through Valid, and the window then stays as it is; a window without an
  // owner is never destroyed here.
  if (!Valid(cmClose)) return;
  if (Owner()) Owner()->Destroy(this);
}

void Window::SizeLimits(Point& min, Point& max) {
  View::SizeLimits(min, max);
  min = kMinSize;
}

void Window::Zoom() {
  Point mn, mx;
  SizeLimits(mn, mx);
  // From any other size, Zoom saves the bounds and fills the maximum size from the origin; at the
  // maximum size it returns to the saved bounds.
  if (size != mx) {
    zoomRect = GetBounds();
    Locate(Rect(0, 0, mx.x, mx.y));
  } else {
    Locate(zoomRect);
  }
}

void Window::HandleEvent(Event& e) {
  // The group runs first, so the focused subview can take a key or command before the window's own
  // handling below.
  Group::HandleEvent(e);
  if (e.what == evCommand) {
    switch (e.message.command) {
      case cmResize:
        if (flags & (wfMove | wfGrow)) {
          Point mn, mx;
          SizeLimits(mn, mx);
          // wfMove alone gives dragMode | dmDragMove; wfMove with wfGrow adds dmDragGrow too, so
          // one drag can both move and resize.
          uint8_t mode = uint8_t(dragMode | (flags & wfMove ? dmDragMove : 0) |
                                 (flags & wfGrow ? dmDragGrow : 0));
          if (Owner()) DragView(e, mode, Owner()->GetExtent(), mn, mx);
          ClearEvent(e);
        }
        break;
      case cmClose:
        if ((flags & wfClose) && (!e.message.infoPtr || e.message.infoPtr == this)) {
          ClearEvent(e);
          // A modal window is not destroyed; it ends its modal loop with cmCancel instead.
          if (!(state & sfModal))
            Close();
          else
            EndModal(cmCancel);
        }
        break;
      case cmZoom:
        if ((flags & wfZoom) && (!e.message.infoPtr || e.message.infoPtr == this)) {
          Zoom();
          ClearEvent(e);
        }
        break;
      default:
        break;
    }
  } else if (e.what == evKeyDown) {
    if (e.keyDown.keyCode == kbTab) {
      FocusNext(true);
      ClearEvent(e);
    } else if (e.keyDown.keyCode == kbShiftTab) {
      FocusNext(false);
      ClearEvent(e);
    }
  } else if (e.what == evBroadcast && e.message.command == cmSelectWindowNum &&
             e.message.infoPtr == reinterpret_cast<void*>(intptr_t(number)) &&
             (options & ofSelectable)) {
    // The broadcast carries a window number in infoPtr, and only a selectable window with that
    // number selects itself.
    Select();
    ClearEvent(e);
  }
}

void Window::SetState(uint16_t flag, bool enable) {
  Group::SetState(flag, enable);
  // Selection also sets sfActive. cmNext and cmPrev come with every window and the other commands
  // follow the flags; the set is enabled on selection and disabled when selection ends.
  if (flag == sfSelected) {
    SetState(sfActive, enable);
    CommandSet wc;
    wc.Enable(cmNext);
    wc.Enable(cmPrev);
    if (flags & (wfGrow | wfMove)) wc.Enable(cmResize);
    if (flags & wfClose) wc.Enable(cmClose);
    if (flags & wfZoom) wc.Enable(cmZoom);
    if (enable)
      EnableCommands(wc);
    else
      DisableCommands(wc);
  }
}

Dialog::Dialog(const Rect& bounds, std::string t) : Window(bounds, std::move(t), wnNoNumber) {
  // A dialog keeps its size when its owner resizes, is left out of tiling, and can move and close
  // but not grow or zoom; with wnNoNumber its frame shows no number.
  growMode = 0;
  options &= uint16_t(~ofTileable);
  flags = wfMove | wfClose;
  palette = wpGrayWindow;
}

Palette Dialog::GetPalette() const {
  switch (dialogPalette) {
    case dpBlueDialog:
      return BlueDialogPalette();
    case dpCyanDialog:
      return CyanDialogPalette();
    default:
      return GrayDialogPalette();
  }
}

void Dialog::HandleEvent(Event& e) {
  Window::HandleEvent(e);
  switch (e.what) {
    case evKeyDown:
      if (e.keyDown.keyCode == kbEsc) {
        // Esc becomes a posted cmCancel and Enter a posted cmDefault broadcast; clearing the key
        // afterwards keeps any other view from acting on it.
        e = Event::Command(cmCancel);
        PutEvent(e);
        ClearEvent(e);
      } else if (e.keyDown.keyCode == kbEnter) {
        e = Event::Broadcast(cmDefault);
        PutEvent(e);
        ClearEvent(e);
      }
      break;
    case evCommand:
      switch (e.message.command) {
        case cmOK:
        case cmCancel:
        case cmYes:
        case cmNo:
          // These four commands end only a modal dialog, with the command as the modal result; in
          // a modeless dialog they pass on.
          if (state & sfModal) {
            EndModal(e.message.command);
            ClearEvent(e);
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

bool Dialog::Valid(uint16_t command) {
  // Cancel is always allowed, so subviews cannot veto leaving a dialog that way.
  if (command == cmCancel) return true;
  return Group::Valid(command);
}

}  // namespace qv::ui
