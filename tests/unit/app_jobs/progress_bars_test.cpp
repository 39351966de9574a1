// The progress bars: scale, ticks, labels and fill at several values, the broadcasts each
// class listens to, the overall bar's limit, the percent text and the stored form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/ui/msgbox.h"
#include "status_fixture.h"

namespace qv::app {
namespace {

using ui::Rect;

// Builds a run of n spaces; the label rows and the blank rows of an undrawn bar are spelled with
// it.
std::string Blanks(int n) { return std::string(size_t(n), ' '); }

// Adds nothing of its own to the status fixture.
class ProgressBarsTest : public StatusTest {};

TEST_F(ProgressBarsTest, ScaleBarDrawsTicksLabelsAndFill) {
  // Each label row is as wide as its bar: 1 + 14 + 2 + 11 + 3 = 31, so "50" starts at column 15,
  // under the middle cross; in the 13- and 12-column rows it starts at column 6, where their
  // crosses stand.
  const std::string labels31 = "0" + Blanks(14) + "50" + Blanks(11) + "100";
  const std::string labels13 = "0" + Blanks(5) + "50" + Blanks(2) + "100";
  const std::string labels12 = "0" + Blanks(5) + "50" + Blanks(1) + "100";
  struct Case {
    int width;
    int32_t total, reached;
    std::string row0, row1;
  };
  // The fill is rounded: 50 of 100 over 31 cells is 15.5 and draws 16, 30 of 100 over 13 cells is
  // 3.9 and draws 4, and 7 of 7 fills all 12.
  const Case cases[] = {
      // 30 divides by 10: ticks at every tenth but the middle, where the cross is.
      {31, 100, 0, "├──┴──┴──┴──┴──┼──┴──┴──┴──┴──┤", labels31},
      {31, 100, 50, "████████████████──┴──┴──┴──┴──┤", labels31},
      {31, 100, 100, "███████████████████████████████", labels31},
      // Past the total the bar is full and no more.
      {31, 100, 250, "███████████████████████████████", labels31},
      // 12 divides by 4, not by 10: ticks at the quarters.
      {13, 100, 0, "├──┴──┼──┴──┤", labels13},
      {13, 100, 30, "████──┼──┴──┤", labels13},
      // 11 divides by neither: the cross alone.
      {12, 100, 0, "├─────┼────┤", labels12},
      {12, 7, 7, "████████████", labels12},
      // No total: 0 %.
      {31, 0, 40, "├──┴──┴──┴──┴──┼──┴──┴──┴──┴──┤", labels31},
      // A negative value draws no bar.
      {31, 100, -1, Blanks(31), Blanks(31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.reached));
    // Each case gets a fresh bar, and the owner it was placed in is destroyed at the end of the
    // case, so no case draws over another.
    auto* bar = Place(std::make_unique<FileProgressBar>(Rect(0, 0, c.width, 2), c.total));
    // The value is set directly rather than broadcast, so the full redraw requested next is what
    // puts it on the screen.
    bar->reached = c.reached;
    app->RequestRedraw();
    EXPECT_EQ(Shown(*bar), (std::vector<std::string>{c.row0, c.row1}));
    // Only the top-left cell's colour is checked, against entry 7 of the dialog attributes.
    EXPECT_EQ(AttrOf(*bar, 0, 0), DialogAttr(7));
    app->desktop->Destroy(bar->Owner());
  }
}

TEST_F(ProgressBarsTest, EachClassMovesOnItsOwnCodes) {
  struct Case {
    const char* name;
    // A factory rather than an object, so each case places a fresh bar of its own class.
    std::function<std::unique_ptr<ProgressBar>()> make;
    // The code that sets the value, the one that sets the total and the one that adds to the
    // value.
    BarCodes codes;
  };
  // The fifteen codes 191 to 205 fall in runs of three, one run per class, each run in the order
  // set value, set total, add.
  const Case cases[] = {
      {"ProgressBar",
       [] { return std::make_unique<ProgressBar>(Rect(0, 0, 31, 2), 100); },
       {191, 192, 193}},
      {"FileProgressBar",
       [] { return std::make_unique<FileProgressBar>(Rect(0, 0, 31, 2), 100); },
       {194, 195, 196}},
      {"VolumeProgressBar",
       [] { return std::make_unique<VolumeProgressBar>(Rect(0, 0, 31, 2), 100); },
       {197, 198, 199}},
      {"OverallProgressBar",
       [] { return std::make_unique<OverallProgressBar>(Rect(0, 0, 31, 3), 100); },
       {200, 201, 202}},
      {"PercentText",
       [] { return std::make_unique<PercentText>(Rect(0, 0, 31, 1), 100); },
       {203, 204, 205}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressBar* bar = Place(c.make());
    // Every code of the family but the bar's own leaves it alone.
    for (uint16_t code = 191; code <= 205; ++code) {
      // Only the twelve codes of the other classes are broadcast, each carrying 77.
      if (code == c.codes.setValue || code == c.codes.setTotal || code == c.codes.add) continue;
      Broadcast(code, EventInfo::Number(77));
    }
    EXPECT_EQ(bar->total, 100);
    EXPECT_EQ(bar->reached, 0);

    Broadcast(c.codes.setValue, EventInfo::Number(40));
    EXPECT_EQ(bar->reached, 40);
    // Setting the total starts the bar again.
    Broadcast(c.codes.setTotal, EventInfo::Number(60));
    EXPECT_EQ(bar->total, 60);
    EXPECT_EQ(bar->reached, 0);
    // Three adds of 10 from 0 give 30, which against the total of 60 is 50 percent.
    for (int i = 0; i < 3; ++i) Broadcast(c.codes.add, EventInfo::Number(10));
    EXPECT_EQ(bar->reached, 30);
    EXPECT_EQ(bar->Percent(), 50);
    // An address is not a number: it moves nothing.
    int32_t something = 99;
    Broadcast(c.codes.setValue, EventInfo::Object(&something));
    EXPECT_EQ(bar->reached, 30);
    app->desktop->Destroy(bar->Owner());
  }
}

TEST_F(ProgressBarsTest, HalfOfTheTotalDrawsHalfTheBarAtOnce) {
  auto* bar = Place(std::make_unique<FileProgressBar>(Rect(0, 0, 31, 2), 100));
  // Flush draws the empty bar once; no redraw is requested after this, so each later change on the
  // screen is drawn by the bar itself.
  app->Flush();
  // 195 sets the file bar's total and 196 adds to it: 30 reached of a total of 60 is half, 16 of
  // the 31 cells.
  Broadcast(195, EventInfo::Number(60));
  for (int i = 0; i < 3; ++i) Broadcast(196, EventInfo::Number(10));
  // No full redraw: the bar drew itself when its value changed.
  EXPECT_EQ(Shown(*bar)[0], "████████████████──┴──┴──┴──┴──┤");
  // Setting the total again puts the value back to 0, and the bar redraws itself empty.
  Broadcast(195, EventInfo::Number(60));
  EXPECT_EQ(Shown(*bar)[0], "├──┴──┴──┴──┴──┼──┴──┴──┴──┴──┤");
}

TEST_F(ProgressBarsTest, OverallBarDrawsShadeScaleAndLabels) {
  // The tens row of a 51-cell bar: each number starts under its tick, five columns apart, and
  // "100" ends at the right edge.
  const std::string tens = "0   10   20   30   40   50   60   70   80   90  100";
  struct Case {
    int width;
    int32_t reached;
    std::vector<std::string> rows;
  };
  // 50 of 100 over 51 cells is 25.5 and fills 26; 500 fills all 51 and no more; at 13 cells the
  // ticks fall every three columns and the labels are quarters, with "100" running into "75"; a
  // negative value blanks all three rows.
  const Case cases[] = {
      {51,
       0,
       {"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
        "├────┬────┬────┬────┬────┬────┬────┬────┬────┬────┤", tens}},
      {51,
       50,
       {"██████████████████████████░░░░░░░░░░░░░░░░░░░░░░░░░",
        "├────┬────┬────┬────┬────┬────┬────┬────┬────┬────┤", tens}},
      {51,
       500,
       {"███████████████████████████████████████████████████",
        "├────┬────┬────┬────┬────┬────┬────┬────┬────┬────┤", tens}},
      {13, 100, {"█████████████", "├──┬──┬──┬──┤", "0 25 50 75100"}},
      {13, -5, {Blanks(13), Blanks(13), Blanks(13)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.reached));
    auto* bar = Place(std::make_unique<OverallProgressBar>(Rect(0, 0, c.width, 3), 100));
    // The overall bar takes its value from cm::kOverallProgress.
    Broadcast(cm::kOverallProgress, EventInfo::Number(c.reached));
    EXPECT_EQ(Shown(*bar), c.rows);
    // The shaded row is drawn in entry 2 of the dialog attributes, not the entry 7 of the file
    // bar.
    EXPECT_EQ(AttrOf(*bar, 0, 0), DialogAttr(2));
    app->desktop->Destroy(bar->Owner());
  }
}

TEST_F(ProgressBarsTest, OverallBarPastSeventyCellsReportsInsteadOfDrawing) {
  std::string box;
  // The hook runs whenever the screen is polled, so it sees the error box while it is up and keeps
  // its title.
  screen->SetPollHook([this, &box](const screen::HeadlessBackend&) {
    if (auto* d = dynamic_cast<ui::Window*>(app->ModalView())) box = d->title;
  });
  auto* bar = Place(std::make_unique<OverallProgressBar>(Rect(0, 0, 76, 3), 100), 78, 5);
  Broadcast(cm::kOverallProgress, EventInfo::Number(92));  // 70 cells: still drawn
  EXPECT_EQ(box, "");
  std::string row;
  // 92 of 100 over 76 cells is 69.92, rounded to 70: reaching the limit itself still draws.
  for (int i = 0; i < 76; ++i) row += i < 70 ? "█" : "░";
  EXPECT_EQ(Shown(*bar)[0], row);
  Broadcast(cm::kOverallProgress, EventInfo::Number(100));  // 76 cells
  EXPECT_EQ(box, ui::MessageBoxTitle(ui::mfError));
  // The report stays readable from the bar after its box has gone, with the bar's width 76 as FS.
  EXPECT_EQ(bar->InvalidText(), "Backup percent invalid CV=100, MV=100, PD=100, FS=76");
  app->RequestRedraw();
  // After the report the bar draws nothing, on any of its three rows.
  EXPECT_EQ(Shown(*bar), (std::vector<std::string>(3, Blanks(76))));
}

TEST_F(ProgressBarsTest, PercentTextIsThreeColumnsAndASign) {
  struct Case {
    int32_t total, reached;
    const char* text;
  };
  // Rounded to the nearest: 1/3 is 33, 2/3 is 67 and 1/200 is 0.5, shown as 1; four digits push
  // the sign right, leaving one trailing blank; a total of 0 shows 0.
  const Case cases[] = {{100, 7, "  7%  "}, {100, 100, "100%  "}, {100, 1234, "1234% "},
                        {0, 50, "  0%  "},  {3, 1, " 33%  "},     {3, 2, " 67%  "},
                        {200, 1, "  1%  "}};
  for (const Case& c : cases) {
    auto* text = Place(std::make_unique<PercentText>(Rect(0, 0, 6, 1), c.total));
    Broadcast(203, EventInfo::Number(c.reached));
    EXPECT_EQ(Shown(*text)[0], c.text) << c.total << " " << c.reached;
    // Column 5, a trailing blank, still carries the dialog colour, so all six columns are painted.
    EXPECT_EQ(AttrOf(*text, 5, 0), DialogAttr(2));
    app->desktop->Destroy(text->Owner());
  }
}

TEST_F(ProgressBarsTest, SeparatorIsOneRowOfLine) {
  auto* line = Place(std::make_unique<SeparatorLine>(Rect(0, 0, 8, 1)));
  EXPECT_EQ(Shown(*line)[0], "────────");
  EXPECT_EQ(AttrOf(*line, 3, 0), DialogAttr(2));
}

TEST_F(ProgressBarsTest, StoredFormCarriesTotalAndReached) {
  // Origin (2,3) and corner (33,5) are stored as a size of 31 by 2.
  FileProgressBar bar(Rect(2, 3, 33, 5), 100);
  bar.reached = 42;
  const std::vector<uint8_t> expected = {
      0x21, 0x22,         // "!\""
      2,    0,    3, 0,   // origin
      31,   0,    2, 0,   // size
      0,    0,    0, 0,   // cursor
      0x00, 0x20,         // grow mode, drag mode (limit low y)
      0,    0,            // help context
      0x01, 0x00,         // state: visible
      0,    0,            // options
      0x11, 0x03,         // event mask: mouse down, key down, command, broadcast
      100,  0,    0, 0,   // Total
      42,   0,    0, 0};  // Reached
  EXPECT_EQ(ui::StoreView(bar), expected);

  struct Case {
    const char* name;
    std::unique_ptr<ui::View> view;
    uint16_t code;
  };
  std::vector<Case> cases;
  // Each stored class carries its own two-byte code at the start of its record, all with 0x21 as
  // the first byte.
  cases.push_back({"file", std::make_unique<FileProgressBar>(Rect(0, 0, 31, 2), 100), 0x2221});
  cases.push_back({"volume", std::make_unique<VolumeProgressBar>(Rect(0, 0, 31, 2), 9), 0x2321});
  cases.push_back({"overall", std::make_unique<OverallProgressBar>(Rect(0, 0, 51, 3), 8), 0x2421});
  cases.push_back({"percent", std::make_unique<PercentText>(Rect(0, 0, 5, 1), 7), 0x2521});
  cases.push_back({"separator", std::make_unique<SeparatorLine>(Rect(0, 0, 9, 1)), 0x2621});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A negative value is stored and loaded as it stands, though it draws nothing.
    if (auto* b = dynamic_cast<ProgressBar*>(c.view.get())) b->reached = -3;
    std::vector<uint8_t> bytes = ui::StoreView(*c.view);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, c.code);
    std::unique_ptr<ui::View> back = ui::LoadView(bytes);
    ASSERT_TRUE(back);
    const ui::View& loaded = *back;
    const ui::View& stored = *c.view;
    // Loading gives back the same class, and storing that again gives the same bytes.
    EXPECT_EQ(typeid(loaded), typeid(stored));
    EXPECT_EQ(ui::StoreView(*back), bytes);
  }
  // A record cut inside Reached does not load.
  std::vector<uint8_t> cut(expected.begin(), expected.end() - 1);
  EXPECT_EQ(ui::LoadView(cut), nullptr);
  // The plain bar is not stored.
  ProgressBar plain(Rect(0, 0, 5, 2), 1);
  // The base class has no stored form, so StoreView gives no bytes.
  EXPECT_TRUE(ui::StoreView(plain).empty());
}

}  // namespace
}  // namespace qv::app
