#include <array>

#include "framework/ui/color_dialog.h"
#include "framework/ui/program.h"
#include "ui_fixture.h"

namespace qv::ui {
namespace {

using Rec = std::array<uint8_t, 256>;

Rec PaletteRecord(const std::string& p) {
  Rec r{};
  r[0] = uint8_t(p.size());
  std::copy(p.begin(), p.end(), r.begin() + 1);
  return r;
}

TEST_F(UiTest, ColorGroupsCoverThePalette) {
  std::vector<bool> seen(136, false);
  for (const ColorGroup& g : DefaultColorGroups())
    for (const ColorItem& i : g.items) {
      ASSERT_GE(i.index, 1);
      ASSERT_LE(i.index, ColorPalette().size());
      EXPECT_FALSE(seen[i.index]) << g.name << " " << i.name;
      seen[i.index] = true;
    }
  EXPECT_TRUE(seen[1] && seen[2] && seen[32] && seen[62] && seen[135]);
}

TEST_F(UiTest, ColorDialogEditsThePaletteBytesByKeys) {
  const std::string& pal = ColorPalette();
  ColorDialog d("", DefaultColorGroups());
  // Group "Menus", item "Disabled" (entry 3); foreground one right, background one down
  // (four colours on).
  screen->PushKey(kbDown);
  screen->PushKey(kbAltI);
  screen->PushKey(kbDown);
  screen->PushKey(kbAltF);
  screen->PushKey(kbRight);
  screen->PushKey(kbAltB);
  screen->PushKey(kbDown);
  screen->PushKey(kbAltK);
  Rec rec = PaletteRecord(pal);
  EXPECT_EQ(app->ExecuteDialog(d, rec.data()), cmOK);
  EXPECT_EQ(d.CurrentEntry(), 3);
  uint8_t old = uint8_t(pal[2]);
  uint8_t want =
      uint8_t((old & 0x80) | ((((old >> 4) & 7) + 4) % 8) << 4 | ((old & 0x0F) + 1) % 16);
  ASSERT_EQ(rec[0], pal.size());
  EXPECT_EQ(rec[3], want);
  // Every other byte as it was.
  for (size_t i = 0; i < pal.size(); ++i) {
    if (i != 2) {
      EXPECT_EQ(rec[i + 1], uint8_t(pal[i])) << i;
    }
  }
  // The sample shows the new attribute.
  EXPECT_EQ(d.display->attr, want);
}

TEST_F(UiTest, ColorDialogByMouseAndCancel) {
  const std::string& pal = ColorPalette();
  auto* d = app->desktop->Add(std::make_unique<ColorDialog>(pal, DefaultColorGroups()));
  Pump();
  // Background swatch 2 (the third of the first row) of entry 1 (desktop).
  Point p = d->background->MakeGlobal({2 * 3 + 1, 0});
  screen->PushClick(p.x, p.y);
  Pump();
  EXPECT_EQ((uint8_t(d->palette[0]) >> 4) & 7, 2);
  EXPECT_EQ(uint8_t(d->palette[0]) & 0x0F, uint8_t(pal[0]) & 0x0F);
  Rec rec = PaletteRecord(pal);
  screen->PushKey(kbEsc);
  EXPECT_EQ(app->ExecuteDialog(*d, rec.data()), cmCancel);
  EXPECT_EQ(rec, PaletteRecord(pal));  // a cancelled dialog gives nothing back
}

}  // namespace
}  // namespace qv::ui
