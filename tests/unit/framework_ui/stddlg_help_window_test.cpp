/*
 * Tests the help window against a help file compiled in memory from a three-topic source, where
 * the contents topic has two references near its top and a third far below. SetUp compiles and
 * serializes that source, then opens the bytes, so every test starts from the same topics. The
 * tests drive the viewer by keys, mouse and the help command. They check its current context,
 * selected reference, scroll offset, back stack and colours.
 */
#include "framework/stream/help_file.h"
#include "framework/ui/help_window.h"
#include "ui_fixture.h"

namespace qv::ui {
namespace {

// Twenty body lines lie between the first references and "Far down", so in a 12-row window the
// third reference is out of view and selecting it must scroll; the steps below expect the top line
// to become 10.
constexpr char kSource[] =
    ".topic 100 Contents\n"
    "See {Files:200} or {Disks:300}.\n"
    "line 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10\nline 11\nline 12\n"
    "line 13\nline 14\nline 15\nline 16\nline 17\nline 18\nline 19\nline 20\n"
    "Far down: {the end:300}\n"
    ".topic 200 Files\n"
    "Files topic. Back to {contents:100}.\n"
    ".topic 300 Disks\n"
    "Disks topic.\n";

class HelpTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::vector<HelpTopic> topics;
    HelpSyntaxError err;
    ASSERT_TRUE(CompileHelpSource(kSource, topics, err)) << err.message;
    auto bytes = SerializeHelp(topics);
    ASSERT_TRUE(file.OpenBytes(bytes)) << file.error();
  }
  HelpFile file;
};

TEST_F(HelpTest, TabMovesBetweenReferencesEnterFollowsBackReturns) {
  HelpWindow w(Rect(0, 0, 60, 12), file, 100);
  HelpViewer* v = w.viewer;
  EXPECT_EQ(v->Selected(), 0);
  // Each step presses key with shift, then expects the context, the selected reference index (-1
  // when the topic has none) and the first shown line. Tab runs 0, 1, 2 (scrolling to 10) and
  // wraps to 0 at the top; Shift+Tab wraps back to 2. Enter on it follows {the end:300}, a topic
  // without references. Back restores 100 with selection 2 and top 10. Two Shift+Tabs reach 0, and
  // Enter follows {Files:200}, whose one reference is then selected.
  struct Step {
    uint16_t key, shift;
    uint16_t context;
    int selected;
    int top;
  } steps[] = {
      {kbTab, 0, 100, 1, 0},       {kbTab, 0, 100, 2, 10},     {kbTab, 0, 100, 0, 0},
      {kbShiftTab, 0, 100, 2, 10}, {kbEnter, 0, 300, -1, 0},   {kbBack, 0, 100, 2, 10},
      {kbShiftTab, 0, 100, 1, 0},  {kbShiftTab, 0, 100, 0, 0}, {kbEnter, 0, 200, 0, 0},
  };
  for (const Step& s : steps) {
    Event e = Event::Key(s.key, s.shift);
    v->HandleEvent(e);
    EXPECT_EQ(v->Context(), s.context) << KeyName(s.key);
    EXPECT_EQ(v->Selected(), s.selected) << KeyName(s.key);
    EXPECT_EQ(v->delta.y, s.top) << KeyName(s.key);
  }
  // Back popped the jump into 300, so only the jump into 200 is left; Alt+F1 goes back through it
  // to 100.
  EXPECT_EQ(v->BackDepth(), 1u);
  Event altF1 = Event::Key(FunctionKey(1, kbAltShift));
  v->HandleEvent(altF1);
  EXPECT_EQ(v->Context(), 100);
  EXPECT_EQ(w.GetTitle(40), "Help: Contents");
}

TEST_F(HelpTest, ReferencesAreHighlightedAndFollowedByMouse) {
  auto* w = app->desktop->Add(std::make_unique<HelpWindow>(Rect(0, 0, 60, 12), file, 100));
  Pump();
  int x, y;
  ASSERT_TRUE(screen->Find("See Files or Disks.", &x, &y));
  const std::string& pal = app->PaletteBytes();
  // Palette entries are numbered from 1, so entry 133 is pal[132]. In "See Files or Disks." x+4
  // starts "Files" and x+13 starts "Disks".
  EXPECT_EQ(screen->AttrAt(x, y), uint8_t(pal[133 - 1]));       // text
  EXPECT_EQ(screen->AttrAt(x + 4, y), uint8_t(pal[135 - 1]));   // selected reference
  EXPECT_EQ(screen->AttrAt(x + 13, y), uint8_t(pal[134 - 1]));  // another reference
  // A click selects, a double click follows.
  screen->PushClick(x + 14, y);
  // The click on "Disks" only selects it, so "Files" drops back to the plain reference colour.
  Pump();
  EXPECT_EQ(w->viewer->Selected(), 1);
  EXPECT_EQ(screen->AttrAt(x + 4, y), uint8_t(pal[134 - 1]));
  screen->PushDoubleClick(x + 5, y);
  Pump();
  EXPECT_EQ(w->viewer->Context(), 200);
  EXPECT_TRUE(screen->Find("Files topic."));
  // Scrolling by keys and wheel.
  w->viewer->SwitchToTopic(100);
  screen->PushKey(kbPgDn);
  Pump();
  EXPECT_GT(w->viewer->delta.y, 0);
  EXPECT_FALSE(screen->Find("See Files"));
}

// A context absent from the file yields a placeholder topic with no references, yet Context still
// reports the requested number.
TEST_F(HelpTest, UnknownContextShowsNoHelp) {
  HelpWindow w(Rect(0, 0, 60, 12), file, 4242);
  EXPECT_EQ(w.viewer->Context(), 4242);
  EXPECT_EQ(w.viewer->Topic().text, "No help is available for this item.");
  EXPECT_EQ(w.viewer->Selected(), -1);
}

// An application that opens help on the help command, as the program does.
class HelpApp : public TestApp {
 public:
  HelpApp(screen::Backend& b, const HelpFile& f) : TestApp(b), file(f) {}
  // Catches cmHelp as GetEvent returns it, before any view can handle it. Only a true result from
  // ShowHelpWindow counts as an opened window. Clearing the event keeps the command from
  // travelling further.
  void GetEvent(Event& e) override {
    TestApp::GetEvent(e);
    if (e.what == evCommand && e.message.command == cmHelp) {
      ++requests;
      if (ShowHelpWindow(file, 100)) ++opened;
      ClearEvent(e);
    }
  }
  const HelpFile& file;
  int requests = 0, opened = 0;
};

TEST_F(HelpTest, F1InsideHelpOpensNoSecondWindow) {
  // The fixture's application is destroyed first, so the HelpApp built next on the same screen
  // takes over the input.
  app.reset();
  auto happ = std::make_unique<HelpApp>(*screen, file);
  happ->SetStopWhenIdle(true);
  happ->SetIdleWait(0);
  HelpApp* h = happ.get();
  // F1 opens help; F1 and the help command inside it open nothing; Esc closes it.
  screen->PushKey(kbF1);
  screen->PushKey(kbF1);
  screen->PushKey(kbEsc);
  bool sawHelp = false;
  // Records whether a help window was ever the modal view while input was read.
  screen->SetPollHook([&](const screen::HeadlessBackend&) {
    if (dynamic_cast<HelpWindow*>(h->ModalView())) sawHelp = true;
  });
  while (screen->Pending() > 0 || h->QueuedEvents() > 0) {
    Event e;
    h->GetEvent(e);
    if (e.what != evNothing) h->HandleEvent(e);
  }
  EXPECT_TRUE(sawHelp);
  // The second F1 and its help command came while help was open, so only the first one opened a
  // window.
  EXPECT_EQ(h->opened, 1);
  EXPECT_FALSE(HelpWindowActive());
  // Once closed, help opens again.
  screen->PushKey(kbF1);
  screen->PushKey(kbEsc);
  Event e;
  // One GetEvent is enough here. F1 becomes cmHelp, and ShowHelpWindow then reads the queued Esc
  // inside its own modal run before returning.
  h->GetEvent(e);
  EXPECT_EQ(h->opened, 2);
  happ.reset();
}

}  // namespace
}  // namespace qv::ui
