// Menus: the menu bar and the pull-down menu boxes. Items have a ~hot~ letter, an optional
// shortcut key that works anywhere, a right-hand parameter text the program can change,
// and are greyed while their command is disabled.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/ui/view.h"

namespace qv::ui {

struct Menu;

struct MenuItem {
  std::string name;  // empty: a separator line
  uint16_t command = 0;
  uint16_t keyCode = 0;
  uint16_t helpCtx = hcNoContext;
  std::string param;
  std::unique_ptr<Menu> subMenu;
  bool disabled = false;
  bool IsLine() const { return name.empty(); }
};

struct Menu {
  std::vector<MenuItem> items;
  int deflt = 0;
  // The item with this command, searched through the submenus; nullptr when none.
  MenuItem* FindItem(uint16_t command);
  MenuItem* FindKey(uint16_t keyCode);
};

MenuItem MakeItem(std::string name, uint16_t command, uint16_t keyCode = 0,
                  uint16_t helpCtx = hcNoContext, std::string param = {});
MenuItem MakeSubMenu(std::string name, std::unique_ptr<Menu> menu, uint16_t helpCtx = hcNoContext);
MenuItem MakeLine();
std::unique_ptr<Menu> MakeMenu(std::vector<MenuItem> items);

class MenuView : public View {
 public:
  MenuView(const Rect& r, Menu* menu, MenuView* parent);
  Menu* menu;
  MenuView* parentMenu;
  int current = -1;

  Palette GetPalette() const override;
  uint16_t GetHelpCtx() override;
  // Tracks keys and mouse until an item is chosen (its command) or the menu is left (0).
  uint16_t Execute() override;
  // The item under a global point, or -1.
  virtual int ItemAt(Point global) const = 0;
  // Where an item's submenu opens (global).
  virtual Rect SubMenuBounds(int item) const = 0;
  virtual bool Horizontal() const = 0;
  // Brings item names, keys and disabled states up to date with the command set.
  void UpdateItems();

 protected:
  enum class Exit { kChosen, kCancel, kLeft, kRight, kElsewhere };
  Exit Track(uint16_t& command, bool openAtOnce);
  int FindHot(char32_t c) const;
  int NextItem(int from, int dir) const;
  Exit OpenSub(int item, uint16_t& command, bool fromKey);
};

class MenuBar : public MenuView {
 public:
  MenuBar(const Rect& r, std::unique_ptr<Menu> menu);
  void Draw() override;
  void HandleEvent(Event& e) override;
  int ItemAt(Point global) const override;
  Rect SubMenuBounds(int item) const override;
  bool Horizontal() const override { return true; }
  // Opens the bar on an item (its menu dropped down) and carries out what is chosen.
  void Open(int item, bool dropDown);
  void Store(stream::ObjectStream& s) const override;

 private:
  std::unique_ptr<Menu> owned_;
  int ItemX(int item) const;
  bool tracking_hint_ = false;
};

class MenuBox : public MenuView {
 public:
  MenuBox(const Rect& r, Menu* menu, MenuView* parent);
  // Bounds that fit the menu's items with the top-left corner near `at`, inside `limits`.
  static Rect Fit(Point at, const Menu& menu, const Rect& limits);
  void Draw() override;
  int ItemAt(Point global) const override;
  Rect SubMenuBounds(int item) const override;
  bool Horizontal() const override { return false; }
  void Store(stream::ObjectStream& s) const override;
  // A box loaded from a stream owns its menu; one opened by a menu bar borrows it.
  std::unique_ptr<Menu> ownedMenu;
};

// A local menu: `menu` opened as a box with its top-left corner near `at` (global), kept
// on the screen, its items greyed where their command is disabled. Returns the command
// chosen, 0 when the menu was left. Without a program it returns 0 at once.
uint16_t PopupMenu(Point at, Menu& menu);

}  // namespace qv::ui
