/*
 * Implements menus: the item searches, the item builders, the tracking loop shared by the bar and
 * the boxes, and the layout of each. Track is a modal loop that reads its own events. When an
 * item's submenu is to open, OpenSub inserts a borrowed MenuBox into the application, runs that
 * box's Track recursively and then removes it, and the returned Exit tells the caller what to do
 * next: move sideways, stay, close every menu, or report a chosen command. A press on an enclosing
 * menu is put back in the queue and flagged through menu_handoff so that the right level reads it
 * again.
 */
#include "framework/ui/menu.h"

#include <algorithm>

#include "framework/ui/program.h"
#include "framework/ui/ui_state.h"
#include "host/national_case.h"

namespace qv::ui {
namespace {
// Normal, disabled, shortcut, selected, selected disabled, selected shortcut.
constexpr char kMenuPalette[] = "\x02\x03\x04\x05\x06\x07";
}  // namespace

// The search is depth-first, so a submenu is searched before the items that follow it, and the
// first match in that order wins when a command appears twice.
MenuItem* Menu::FindItem(uint16_t command) {
  for (MenuItem& i : items) {
    if (i.subMenu) {
      if (MenuItem* f = i.subMenu->FindItem(command)) return f;
    } else if (!i.IsLine() && i.command == command) {
      return &i;
    }
  }
  return nullptr;
}

MenuItem* Menu::FindKey(uint16_t keyCode) {
  // Key code 0 means that an item has no shortcut, so it must never match.
  if (keyCode == 0) return nullptr;
  for (MenuItem& i : items) {
    if (i.subMenu) {
      if (MenuItem* f = i.subMenu->FindKey(keyCode)) return f;
    } else if (!i.IsLine() && i.keyCode == keyCode) {
      return &i;
    }
  }
  return nullptr;
}

MenuItem MakeItem(std::string name, uint16_t command, uint16_t keyCode, uint16_t helpCtx,
                  std::string param) {
  MenuItem i;
  i.name = std::move(name);
  i.command = command;
  i.keyCode = keyCode;
  i.helpCtx = helpCtx;
  i.param = std::move(param);
  // The disabled flag reflects the command set when the item is made; UpdateItems keeps it current
  // afterwards.
  i.disabled = !View::CommandEnabled(command);
  return i;
}

MenuItem MakeSubMenu(std::string name, std::unique_ptr<Menu> menu, uint16_t helpCtx) {
  MenuItem i;
  i.name = std::move(name);
  i.subMenu = std::move(menu);
  i.helpCtx = helpCtx;
  return i;
}

// A default item has an empty name, which IsLine treats as a separator.
MenuItem MakeLine() { return MenuItem{}; }

std::unique_ptr<Menu> MakeMenu(std::vector<MenuItem> items) {
  auto m = std::make_unique<Menu>();
  m->items = std::move(items);
  return m;
}

MenuView::MenuView(const Rect& r, Menu* m, MenuView* parent)
    : View(r), menu(m), parentMenu(parent) {
  eventMask |= evBroadcast;
}

Palette MenuView::GetPalette() const { return Palette(kMenuPalette, 6); }

uint16_t MenuView::GetHelpCtx() {
  if (menu && current >= 0 && size_t(current) < menu->items.size() &&
      menu->items[size_t(current)].helpCtx)
    return menu->items[size_t(current)].helpCtx;
  // An item without its own help context defers to the parent menu's current item, and at the top
  // to the view's own helpCtx.
  return parentMenu ? parentMenu->GetHelpCtx() : helpCtx;
}

void MenuView::UpdateItems() {
  if (!menu) return;
  // Walks the whole tree recursively and redraws this view only when some item's disabled flag
  // actually changed.
  struct Walk {
    static bool Run(Menu& m) {
      bool changed = false;
      for (MenuItem& i : m.items) {
        if (i.subMenu) {
          changed |= Run(*i.subMenu);
        } else if (!i.IsLine()) {
          bool d = !CommandEnabled(i.command);
          if (d != i.disabled) {
            i.disabled = d;
            changed = true;
          }
        }
      }
      return changed;
    }
  };
  if (Walk::Run(*menu)) DrawView();
}

int MenuView::FindHot(char32_t c) const {
  // The character is upper-cased with NationalUpCase before it is compared with HotKeyOf of each
  // name; separators are skipped.
  c = NationalUpCase(c);
  for (size_t i = 0; i < menu->items.size(); ++i)
    if (!menu->items[i].IsLine() && HotKeyOf(menu->items[i].name) == c) return int(i);
  return -1;
}

int MenuView::NextItem(int from, int dir) const {
  int n = int(menu->items.size());
  if (n == 0) return -1;
  int i = from;
  for (int step = 0; step < n; ++step) {
    // The double modulo wraps negative indices: with 5 items, going from 0 in direction -1 gives
    // ((-1)%5+5)%5 = 4. At most n steps are tried, so if every item is a separator, from is
    // returned unchanged.
    i = ((i + dir) % n + n) % n;
    if (!menu->items[size_t(i)].IsLine()) return i;
  }
  return from;
}

MenuView::Exit MenuView::OpenSub(int item, uint16_t& command, bool fromKey) {
  MenuItem& it = menu->items[size_t(item)];
  Program* app = Program::application;
  if (!it.subMenu || !app) return Exit::kCancel;
  Rect at = SubMenuBounds(item);
  Rect limits = app->GetExtent();
  MenuBox box(MenuBox::Fit(at.a, *it.subMenu, limits), it.subMenu.get(), this);
  app->InsertBorrowed(&box);
  // Opened by a key, the box starts on its first non-separator item; otherwise nothing is
  // highlighted.
  box.current = fromKey ? box.NextItem(-1, 1) : -1;
  Exit r = box.Track(command, false);
  // The box is a local, so it must leave the application's view list before this function returns.
  app->Remove(&box);
  app->RequestRedraw();
  return r;
}

MenuView::Exit MenuView::Track(uint16_t& command, bool openAtOnce) {
  Program* app = Program::application;
  if (!menu || menu->items.empty()) return Exit::kCancel;
  if (current < 0 && !Horizontal()) current = -1;
  DrawView();
  bool open = openAtOnce;
  for (;;) {
    if (app && app->Aborting()) return Exit::kCancel;
    // open is a one-shot request, cleared before the submenu runs so that coming back does not
    // reopen it unless a branch below sets it again.
    if (open && current >= 0 && menu->items[size_t(current)].subMenu) {
      open = false;
      Exit r = OpenSub(current, command, true);
      // A press that the submenu put back and that lies inside this view clears the flag, so this
      // level's GetEvent reads that press next.
      if (r == Exit::kElsewhere && FrameworkState().menu_handoff &&
          MouseInView(FrameworkState().menu_handoff_where)) {
        FrameworkState().menu_handoff = false;
        DrawView();
        continue;  // the press is read again here
      }
      if (r == Exit::kChosen || r == Exit::kElsewhere) return r;
      // On the bar, Left or Right out of a box moves to the neighbouring item and opens its box at
      // once; in a box, Left comes back here, and Right is passed upward so that the bar can move
      // on.
      if (r == Exit::kLeft || r == Exit::kRight) {
        if (Horizontal()) {
          current = NextItem(current, r == Exit::kLeft ? -1 : 1);
          open = true;
          DrawView();
          continue;
        }
        if (r == Exit::kLeft) {
          DrawView();
          continue;  // back in this box
        }
        return r;
      }
      // Esc in a submenu closes only that submenu, and tracking goes on at this level.
      if (Horizontal() && r == Exit::kCancel) {
        DrawView();
        continue;
      }
      DrawView();
      continue;
    }
    Event e;
    GetEvent(e);
    if (e.what == evNothing) {
      if (app && app->Aborting()) return Exit::kCancel;
      continue;
    }
    if (e.what == evCommand) {
      // A key the status line turned into its command (Alt+X, F2) while a menu is open:
      // every menu closes and the command is carried out as if no menu had been open.
      FrameworkState().menu_handoff = false;
      PutEvent(e);
      return Exit::kElsewhere;
    }
    if (e.what == evKeyDown) {
      uint16_t k = e.keyDown.keyCode;
      bool prevKey = Horizontal() ? k == kbLeft : k == kbUp;
      bool nextKey = Horizontal() ? k == kbRight : k == kbDown;
      if (prevKey || nextKey) {
        // With nothing selected, Up or Left starts from 0 going back and Down or Right starts from
        // -1 going forward, which lands on the last or the first selectable item.
        current = NextItem(current < 0 ? (prevKey ? 0 : -1) : current, prevKey ? -1 : 1);
        DrawView();
      } else if (!Horizontal() && (k == kbLeft || k == kbRight)) {
        // In a box, Right on an item with a submenu opens it; otherwise Left and Right leave the
        // box so that the bar can switch items.
        if (k == kbRight && current >= 0 && menu->items[size_t(current)].subMenu) {
          open = true;
          continue;
        }
        return k == kbLeft ? Exit::kLeft : Exit::kRight;
      } else if (k == kbHome || k == kbEnd) {
        // Home starts before the first item and goes forward; End starts at 0 and goes back,
        // wrapping to the last non-separator item.
        current = NextItem(k == kbHome ? -1 : 0, k == kbHome ? 1 : -1);
        DrawView();
      } else if (k == kbEnter || (Horizontal() && k == kbDown)) {
        if (current < 0) continue;
        MenuItem& it = menu->items[size_t(current)];
        if (it.subMenu) {
          open = true;
        } else if (!it.disabled) {
          command = it.command;
          return Exit::kChosen;
        }
      } else if (k == kbEsc) {
        return Exit::kCancel;
      } else if (k == kbF10 && Horizontal()) {
        return Exit::kCancel;
      } else {
        // An Alt+letter, or failing that the plain character, selects an item by its hot letter.
        char32_t c = CharOfAltKey(k);
        if (!c) c = e.keyDown.ch;
        int hot = c ? FindHot(c) : -1;
        if (hot < 0 && parentMenu && CharOfAltKey(k)) {
          // Alt+letter of the bar while a box is open: the bar takes it.
          PutEvent(e);
          return Exit::kElsewhere;
        }
        if (hot >= 0) {
          current = hot;
          DrawView();
          MenuItem& it = menu->items[size_t(hot)];
          if (it.subMenu) {
            open = true;
          } else if (!it.disabled) {
            command = it.command;
            return Exit::kChosen;
          }
        } else if (MenuItem* sc = Program::application && Program::application->menuBar
                                      ? Program::application->menuBar->menu->FindKey(k)
                                      : nullptr) {
          if (!sc->disabled) {
            command = sc->command;
            return Exit::kChosen;
          }
        }
      }
    } else if (e.what & (evMouseDown | evMouseMove | evMouseUp | evMouseAuto)) {
      int at = ItemAt(e.mouse.where);
      if (!MouseInView(e.mouse.where)) {
        if (e.what == evMouseDown) {
          // A press on an enclosing menu goes back to it; anywhere else closes every menu.
          for (MenuView* p = parentMenu; p; p = p->parentMenu)
            if (p->MouseInView(e.mouse.where)) {
              PutEvent(e);
              FrameworkState().menu_handoff = true;
              FrameworkState().menu_handoff_where = e.mouse.where;
              return Exit::kElsewhere;
            }
          FrameworkState().menu_handoff = false;
          return Exit::kElsewhere;
        }
        // Moves and releases outside the view are ignored; only a press leaves it.
        continue;
      }
      if (at != current && at >= 0) {
        current = at;
        DrawView();
        // Dragging across the bar opens each item's box as it is reached, but a release does not.
        if (Horizontal() && e.what != evMouseUp && menu->items[size_t(at)].subMenu) open = true;
      }
      // A release over a box item opens its submenu or chooses the item; a press on an item with a
      // submenu opens it at once.
      if (e.what == evMouseUp && at >= 0) {
        MenuItem& it = menu->items[size_t(at)];
        if (it.subMenu) {
          if (!Horizontal()) open = true;
        } else if (!it.disabled) {
          command = it.command;
          return Exit::kChosen;
        }
      } else if (e.what == evMouseDown && at >= 0 && menu->items[size_t(at)].subMenu) {
        open = true;
      }
    }
  }
}

uint16_t MenuView::Execute() {
  uint16_t command = 0;
  // Only kChosen gives back the command; every other exit gives 0.
  Exit r = Track(command, false);
  return r == Exit::kChosen ? command : 0;
}

// ---- MenuBar ----

MenuBar::MenuBar(const Rect& r, std::unique_ptr<Menu> m)
    : MenuView(r, m.get(), nullptr), owned_(std::move(m)) {
  // The bar follows its owner's right edge, and ofPreProcess lets it see F10, Alt+letters and
  // shortcuts before the focused view does.
  growMode = gfGrowHiX;
  options |= ofPreProcess;
}

int MenuBar::ItemX(int item) const {
  int x = 1;
  // Each item takes its CStrLen plus one space on each side, starting at column 1; for example,
  // names 4 and 5 columns wide put item 1 at 1 + 6 = 7.
  for (int i = 0; i < item; ++i) x += CStrLen(menu->items[size_t(i)].name) + 2;
  return x;
}

void MenuBar::Draw() {
  uint16_t normal = GetColor(0x0301), disabled = GetColor(0x0202), selected = GetColor(0x0604),
           selDisabled = GetColor(0x0505);
  DrawBuffer b(size.x);
  b.MoveChar(0, U' ', uint8_t(normal), size.x);
  int x = 1;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& it = menu->items[i];
    int w = CStrLen(it.name);
    // An item is highlighted only while tracking_hint_ is set, which is during Open, so the bar
    // shows no selection at rest.
    bool sel = int(i) == current && (state & sfFocused || current >= 0) && tracking_hint_;
    uint16_t c = it.disabled ? (sel ? selDisabled : disabled) : (sel ? selected : normal);
    b.MoveChar(x, U' ', uint8_t(c), w + 2);
    b.MoveCStr(x + 1, it.name, c);
    x += w + 2;
  }
  WriteLine(0, 0, size.x, 1, b);
}

int MenuBar::ItemAt(Point global) const {
  Point p = MakeLocal(global);
  if (p.y != 0) return -1;
  int x = 1;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    int w = CStrLen(menu->items[i].name) + 2;
    if (p.x >= x && p.x < x + w) return int(i);
    x += w;
  }
  return -1;
}

Rect MenuBar::SubMenuBounds(int item) const {
  // A box opens on the row below the bar, one column left of where the item's cell starts.
  Point a = MakeGlobal({ItemX(item) - 1, 1});
  return Rect(a, a);
}

void MenuBar::Open(int item, bool dropDown) {
  // A negative item opens the bar on its first selectable item.
  current = item < 0 ? NextItem(-1, 1) : item;
  tracking_hint_ = true;
  uint16_t command = 0;
  Exit r = Track(command, dropDown);
  tracking_hint_ = false;
  current = -1;
  DrawView();
  if (Program::application) Program::application->RequestRedraw();
  // After the menus are closed and redrawn, the chosen command is posted only if it is still
  // enabled.
  if (r == Exit::kChosen && command && CommandEnabled(command)) PutEvent(Event::Command(command));
}

void MenuBar::HandleEvent(Event& e) {
  MenuView::HandleEvent(e);
  switch (e.what) {
    case evKeyDown: {
      uint16_t k = e.keyDown.keyCode;
      if (k == kbF10) {
        ClearEvent(e);
        Open(-1, false);
        return;
      }
      if (char32_t c = CharOfAltKey(k)) {
        int hot = FindHot(c);
        if (hot >= 0) {
          ClearEvent(e);
          Open(hot, true);
          return;
        }
      }
      if (MenuItem* it = menu->FindKey(k)) {
        // The key event is replaced by its command event, so the usual command routing carries it
        // to the focused view.
        if (!it->disabled && CommandEnabled(it->command)) e = Event::Command(it->command);
      }
      break;
    }
    case evMouseDown: {
      int at = ItemAt(e.mouse.where);
      ClearEvent(e);
      // A press on the bar outside every item opens it on the first item without dropping a menu
      // down.
      Open(at, at >= 0);
      break;
    }
    case evCommand:
      if (e.message.command == cmMenu) {
        ClearEvent(e);
        Open(-1, false);
      }
      break;
    case evBroadcast:
      if (e.message.command == cmCommandSetChanged) UpdateItems();
      break;
    default:
      break;
  }
}

// ---- MenuBox ----

MenuBox::MenuBox(const Rect& r, Menu* m, MenuView* parent) : MenuView(r, m, parent) {
  state |= sfShadow;
}

Rect MenuBox::Fit(Point at, const Menu& menu, const Rect& limits) {
  // The width is at least 10; each item needs its name plus 2, its parameter plus 2, 3 more for a
  // submenu arrow, and 4 for the frame and margins. For example, "Open" with parameter "F3" needs
  // 4+2+2+2+4 = 14. The height is one row per item plus the top and bottom frame.
  int w = 10;
  for (const MenuItem& i : menu.items) {
    int iw = CStrLen(i.name) + 2;
    if (!i.param.empty()) iw += CStrLen(i.param) + 2;
    if (i.subMenu) iw += 3;
    w = std::max(w, iw + 4);
  }
  int h = int(menu.items.size()) + 2;
  Point a = at;
  // A box that would pass the right or bottom limit is shifted left or up, but never past the
  // limit's top-left corner.
  if (a.x + w > limits.b.x) a.x = std::max(limits.a.x, limits.b.x - w);
  if (a.y + h > limits.b.y) a.y = std::max(limits.a.y, limits.b.y - h);
  return Rect(a.x, a.y, a.x + w, a.y + h);
}

void MenuBox::Draw() {
  uint16_t normal = GetColor(0x0301), disabled = GetColor(0x0202), selected = GetColor(0x0604),
           selDisabled = GetColor(0x0505);
  uint8_t frame = uint8_t(normal);
  DrawBuffer b(size.x);
  b.MoveChar(0, U'─', frame, size.x);
  b.PutChar(0, U'┌');
  b.PutChar(size.x - 1, U'┐');
  WriteLine(0, 0, size.x, 1, b);
  // Items are drawn from row 1 and stop before the bottom frame row.
  for (size_t i = 0; i < menu->items.size() && int(i) + 1 < size.y - 1 + 1; ++i) {
    const MenuItem& it = menu->items[i];
    DrawBuffer r(size.x);
    if (it.IsLine()) {
      r.MoveChar(0, U'─', frame, size.x);
      r.PutChar(0, U'├');
      r.PutChar(size.x - 1, U'┤');
    } else {
      bool sel = int(i) == current;
      uint16_t c = it.disabled ? (sel ? selDisabled : disabled) : (sel ? selected : normal);
      r.MoveChar(0, U' ', uint8_t(c), size.x);
      r.MoveChar(0, U'│', frame, 1);
      r.MoveChar(size.x - 1, U'│', frame, 1);
      r.MoveCStr(2, it.name, c);
      if (it.subMenu) {
        r.MoveStr(size.x - 4, "►", uint8_t(c));
      } else if (!it.param.empty()) {
        int pw = CStrLen(it.param);
        // A parameter is right-aligned, leaving two blank columns before the right frame.
        r.MoveStr(size.x - 3 - pw, it.param, uint8_t(c));
      }
    }
    WriteLine(0, int(i) + 1, size.x, 1, r);
  }
  DrawBuffer e(size.x);
  e.MoveChar(0, U'─', frame, size.x);
  e.PutChar(0, U'└');
  e.PutChar(size.x - 1, U'┘');
  WriteLine(0, size.y - 1, size.x, 1, e);
}

int MenuBox::ItemAt(Point global) const {
  Point p = MakeLocal(global);
  // Only the interior maps to items, with row 1 being item 0; separator rows are not hit targets.
  if (p.x < 1 || p.x >= size.x - 1 || p.y < 1 || p.y >= size.y - 1) return -1;
  int i = p.y - 1;
  if (size_t(i) >= menu->items.size() || menu->items[size_t(i)].IsLine()) return -1;
  return i;
}

Rect MenuBox::SubMenuBounds(int item) const {
  // A submenu opens near this box's right edge, level with the item's row.
  Point a = MakeGlobal({size.x - 3, item + 1});
  return Rect(a, a);
}

uint16_t PopupMenu(Point at, Menu& menu) {
  Program* app = Program::application;
  if (!app || menu.items.empty()) return 0;
  MenuBox box(MenuBox::Fit(at, menu, app->GetExtent()), &menu, nullptr);
  // The disabled flags are refreshed from the current command set before the box is shown.
  box.UpdateItems();
  // The first non-separator item starts highlighted; with no parent menu, an unmatched Alt+letter
  // is not handed on to another menu.
  for (size_t i = 0; i < menu.items.size(); ++i)
    if (!menu.items[i].IsLine()) {
      box.current = int(i);
      break;
    }
  app->InsertBorrowed(&box);
  uint16_t command = box.Execute();
  app->Remove(&box);
  app->RequestRedraw();
  return command;
}

}  // namespace qv::ui
