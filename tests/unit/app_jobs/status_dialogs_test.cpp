// Opening, cancelling and closing the status windows: the job windows from a resource
// file, the built-in Status, Copy Status and Deletion Status windows, and their slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/backup_set.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/controls.h"
#include "status_fixture.h"

namespace qv::app {
namespace {

using ui::Rect;

// Builds a run of n spaces, used to spell the margins of centred status text.
std::string Blanks(int n) { return std::string(size_t(n), ' '); }

using OpenRoutine = CancellableStatusDialog* (*)(const ResourceFile&, ui::Group&);

// A job key and the routine that opens its window; Resources stores each window under its key and
// titles it with the key.
struct Routine {
  const char* key;
  OpenRoutine open;
};
// The four routines all open into the same status slot, so while one window stands the others must
// refuse.
const Routine kRoutines[] = {{"BackupStatus", OpenBackupStatus},
                             {"RestoreStatus", OpenRestoreStatus},
                             {"RebuildStatus", OpenRebuildStatus},
                             {"IntegrityStatus", OpenIntegrityStatus}};

// A small status window per key, each with a title naming its key.
std::vector<uint8_t> Resources(bool withRebuild = true) {
  ResourceWriter writer;
  std::string error;
  for (const Routine& r : kRoutines) {
    // Leaving RebuildStatus out gives the file the missing-window test needs.
    if (!withRebuild && std::string(r.key) == "RebuildStatus") continue;
    // The window is titled with its key, so a test can tell which resource was opened.
    CancellableStatusDialog d(Rect(0, 0, 50, 12), r.key);
    d.Insert(std::make_unique<BackupCountsView>(Rect(3, 1, 40, 5)));
    d.Insert(
        std::make_unique<ui::Button>(Rect(19, 9, 31, 11), "~C~ancel", ui::cmCancel, ui::bfNormal));
    // Each window is stored under its key, and Finish yields the bytes the fixture opens.
    EXPECT_TRUE(writer.Add(r.key, ui::StoreView(d), &error)) << error;
  }
  return writer.Finish();
}

class StatusDialogsTest : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    bytes_ = Resources();
    // The bytes are kept in the fixture, next to the resource file opened over them.
    ASSERT_TRUE(rez_.OpenBytes(bytes_)) << rez_.status().message;
  }
  // The desktop's windows, counted to check that each open adds exactly one and each close takes
  // it away.
  size_t Windows() const { return app->desktop->Children().size(); }
  template <class T>
  int Count(ui::Group& g) {
    return int(std::count_if(g.Children().begin(), g.Children().end(),
                             [](ui::View* v) { return dynamic_cast<T*>(v) != nullptr; }));
  }
  std::vector<uint8_t> bytes_;
  ResourceFile rez_;
};

TEST_F(StatusDialogsTest, EachRoutineOpensItsWindowOnceAtATime) {
  for (const Routine& r : kRoutines) {
    SCOPED_TRACE(r.key);
    size_t before = Windows();
    CancellableStatusDialog* w = r.open(rez_, *app->desktop);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title, r.key);
    // The opened window sits in the status slot.
    EXPECT_EQ(StatusSlot(), w);
    EXPECT_EQ(Windows(), before + 1);
    EXPECT_EQ(app->desktop->Current(), w);
    EXPECT_TRUE(w->GetState(ui::sfFocused));
    // Centred, drawn straight to the screen, neither movable nor closable.
    EXPECT_EQ(w->origin,
              (ui::Point{(app->desktop->size.x - 50) / 2, (app->desktop->size.y - 12) / 2}));
    EXPECT_EQ(w->options & ui::ofCentered, ui::ofCentered);
    EXPECT_EQ(w->options & ui::ofBuffered, 0);
    EXPECT_EQ(w->flags & (ui::wfMove | ui::wfClose), 0);

    // Any routine now returns at once and changes nothing.
    for (const Routine& again : kRoutines) {
      // While the slot is filled every routine, the one that opened the window included, returns
      // nullptr and leaves the slot and the window count as they were.
      EXPECT_EQ(again.open(rez_, *app->desktop), nullptr);
      EXPECT_EQ(StatusSlot(), w);
      EXPECT_EQ(Windows(), before + 1);
    }
    // OpenStatusWindow hands back the job window already in the slot rather than opening a Status
    // window.
    EXPECT_EQ(OpenStatusWindow(), w);

    // Closing takes the window off the desktop and empties the slot, so the next key's routine
    // starts from nothing.
    CloseStatusWindow();
    EXPECT_EQ(StatusSlot(), nullptr);
    EXPECT_EQ(Windows(), before);
    EXPECT_EQ(app->desktop->IndexOf(w), -1);
    CloseStatusWindow();  // an empty slot: nothing
    EXPECT_EQ(Windows(), before);
  }
}

TEST_F(StatusDialogsTest, RestoreWindowNamesTheRestoreDirectory) {
  catalog::BackupSet set("C", "*.*", "");
  struct Case {
    bool current;
    std::string directory;
    const char* line;  // nullptr: no line
  };
  // A line appears only with a current set whose restore_to holds more than blanks; without a
  // current set even a real directory gives none.
  const Case cases[] = {
      {true, "", nullptr},
      {true, "    ", nullptr},
      {false, "D:\\OUT", nullptr},
      {true, "D:\\OUT", "Restoring to: D:\\OUT"},
      // Stored as it stands, blanks and all.
      {true, " E:\\RESTORED FILES ", "Restoring to:  E:\\RESTORED FILES "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    set.restore_to = c.directory;
    // Makes the set current, or leaves no set current at all.
    qv::SetCurrentSet(c.current ? &set : nullptr);
    CancellableStatusDialog* w = OpenRestoreStatus(rez_, *app->desktop);
    ASSERT_NE(w, nullptr);
    std::vector<ui::StaticText*> texts;
    for (ui::View* v : w->Children())
      if (auto* t = dynamic_cast<ui::StaticText*>(v)) texts.push_back(t);
    if (!c.line) {
      EXPECT_TRUE(texts.empty());
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0]->text, c.line);
      // The line stands on row 5 of the window and is one row high.
      EXPECT_EQ(texts[0]->origin.y, 5);
      EXPECT_EQ(texts[0]->size.y, 1);
      // The whole line shows on row 5 of the window.
      app->Flush();
      // The line's screen position, used to read it back from the screen.
      ui::Point at = texts[0]->MakeGlobal({0, 0});
      EXPECT_EQ(Cols(at.y, at.x, ui::TextWidth(c.line)), c.line);
    }
    // A second open while this one stands adds no line.
    set.restore_to = "F:\\OTHER";
    size_t children = w->Children().size();
    // A second open returns nullptr and adds nothing, though restore_to has changed.
    EXPECT_EQ(OpenRestoreStatus(rez_, *app->desktop), nullptr);
    EXPECT_EQ(w->Children().size(), children);
    CloseStatusWindow();
  }
  // No set is left current once the local set goes out of scope.
  qv::SetCurrentSet(nullptr);
}

TEST_F(StatusDialogsTest, MissingWindowIsReportedAndOpensNothing) {
  ResourceFile partial;
  // The resource bytes without RebuildStatus.
  std::vector<uint8_t> bytes = Resources(false);
  ASSERT_TRUE(partial.OpenBytes(bytes));
  std::string box;
  // The hook gathers the static text of any modal box while it is shown, so the report can be
  // searched for the key.
  screen->SetPollHook([this, &box](const screen::HeadlessBackend&) {
    if (auto* d = dynamic_cast<ui::Group*>(app->ModalView()))
      for (ui::View* v : d->Children())
        if (auto* t = dynamic_cast<ui::StaticText*>(v)) box += t->GetText();
  });
  size_t before = Windows();
  EXPECT_EQ(OpenRebuildStatus(partial, *app->desktop), nullptr);
  EXPECT_NE(box.find("RebuildStatus"), std::string::npos) << box;
  EXPECT_EQ(StatusSlot(), nullptr);
  EXPECT_EQ(Windows(), before);
  // Another key in the same file still opens: the failure concerns the missing key alone.
  EXPECT_NE(OpenIntegrityStatus(partial, *app->desktop), nullptr);
}

TEST_F(StatusDialogsTest, EveryWayOfCancellingAsksAndYesSetsTheAbortFlag) {
  using Screen = screen::HeadlessBackend;
  using Window = CancellableStatusDialog;
  struct Case {
    const char* name;
    bool modal;
    // The question comes within the act itself: its answer must be typed before.
    bool asks_at_once;
    std::function<void(Screen&, ui::Program&, Window&)> act;
  };
  // Finds the first Button child, the Cancel button Resources inserted.
  auto button = [](Window& w) {
    for (ui::View* v : w.Children())
      if (auto* b = dynamic_cast<ui::Button*>(v)) return b;
    return static_cast<ui::Button*>(nullptr);
  };
  // Esc, the "c" of ~C~ancel and the click queue input that Pump reads, so the answer is typed
  // after; pressing the button and the broadcast ask during the call, so the answer must be queued
  // first.
  const Case cases[] = {
      {"Esc", false, false, [](Screen& s, ui::Program&, Window&) { s.PushKey(kbEsc); }},
      {"Esc while modal", true, false, [](Screen& s, ui::Program&, Window&) { s.PushKey(kbEsc); }},
      {"hot key", false, false, [](Screen& s, ui::Program&, Window&) { s.PushText("c"); }},
      {"click", false, false,
       [button](Screen& s, ui::Program&, Window& w) {
         ui::Point p = button(w)->MakeGlobal({3, 0});
         s.PushClick(p.x, p.y);
       }},
      {"button pressed", false, true,
       [button](Screen&, ui::Program&, Window& w) { button(w)->Press(); }},
      {"cancel command", true, false,
       [](Screen&, ui::Program& p, Window&) { p.PutEvent(ui::Event::Command(ui::cmCancel)); }},
      {"broadcast 60", false, true,
       [](Screen&, ui::Program&, Window& w) {
         ui::Message(&w, ui::evBroadcast, ui::cmRecordHistory, nullptr);
       }},
  };
  // Each way is tried with the answers No, Esc and Yes (in that order): only Yes stops.
  struct Answer {
    const char* name;
    std::function<void(Screen&)> type;
    bool stops;
  };
  const Answer answers[] = {
      {"No", [](Screen& s) { s.PushText("n"); }, false},
      {"Esc", [](Screen& s) { s.PushKey(kbEsc); }, false},
      {"Yes", [](Screen& s) { s.PushText("y"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no stop requested.
    AbortFlag() = false;
    Window* w = OpenBackupStatus(rez_, *app->desktop);
    ASSERT_NE(w, nullptr);
    if (c.modal) w->SetState(ui::sfModal, true);
    app->Flush();
    // All three answers go to the same window in turn; No and Esc leave the flag false, so the
    // next answer is still asked.
    for (const Answer& a : answers) {
      SCOPED_TRACE(a.name);
      // It will not close while the job has not been asked to stop.
      EXPECT_FALSE(w->Valid(ui::cmClose));
      // The answer is queued ahead of the act only when the act itself asks.
      if (c.asks_at_once) a.type(*screen);
      c.act(*screen, *app, *w);
      if (!c.asks_at_once) a.type(*screen);
      Pump();
      EXPECT_EQ(AbortFlag(), a.stops);
      // The window will close exactly when the flag is set.
      EXPECT_EQ(w->Valid(ui::cmClose), a.stops);
    }
    // The modal state is cleared before the window is closed.
    w->SetState(ui::sfModal, false);
    CloseStatusWindow();
  }
}

TEST_F(StatusDialogsTest, TheStopQuestionNamesTheJobByItsWindow) {
  // JobName supplies the word put in place of %s.
  strings_.Set(kMsgStopJob, "Stop the %s after the current block?");
  const std::pair<const char*, const char*> cases[] = {
      {"Backup", "backup"}, {"Integrity Check", "integrity check"}, {"Rebuild", "rebuild"}};
  for (const auto& [title, name] : cases) {
    CancellableStatusDialog w(Rect(0, 0, 40, 8), title);
    // The job's name is its window title in lower case.
    EXPECT_EQ(JobName(w), name);
  }
  // Asked once a stop is already under way, nothing is asked (no key is waiting here).
  CancellableStatusDialog w(Rect(0, 0, 40, 8), "Backup");
  AbortFlag() = true;
  w.AskToStop();
  EXPECT_TRUE(AbortFlag());
  EXPECT_EQ(screen->Pending(), 0u);
}

TEST_F(StatusDialogsTest, BuiltInWindowsShareTheStatusTextAndKeepTheirSlots) {
  // The built-in Status window is 40 by 5 and, like the job windows, cannot be moved or closed.
  ui::Dialog* status = OpenStatusWindow();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->title, "Status");
  EXPECT_EQ(status->size, (ui::Point{40, 5}));
  EXPECT_EQ(status->flags & (ui::wfMove | ui::wfClose), 0);
  size_t windows = Windows();
  EXPECT_EQ(OpenStatusWindow(), status);
  // With the slot filled, the copy window's routine also returns the Status window, and no window
  // is added.
  EXPECT_EQ(OpenCopyStatusWindow(500), status);  // the slot holds one of the two
  EXPECT_EQ(Windows(), windows);

  // The text is 18 characters, so in 36 columns it gets (36 - 18) / 2 = 9 blanks on each side.
  ShowStatus("Erasing A:\\OLD.001");
  app->Flush();
  ui::Point line = status->MakeGlobal({2, 2});
  // Centred in its 36 columns.
  EXPECT_EQ(Cols(line.y, line.x, 36), Blanks(9) + "Erasing A:\\OLD.001" + Blanks(9));

  // The deletion window has a slot of its own.
  ui::Dialog* deletion = OpenDeletionStatusWindow();
  ASSERT_NE(deletion, nullptr);
  EXPECT_NE(deletion, status);
  EXPECT_EQ(deletion->title, "Deletion Status");
  EXPECT_EQ(OpenDeletionStatusWindow(), deletion);
  // Closing the deletion window empties its own slot and leaves the status slot alone.
  CloseDeletionWindow();
  EXPECT_EQ(DeletionSlot(), nullptr);
  EXPECT_EQ(StatusSlot(), status);

  CloseStatusWindow();
  EXPECT_EQ(Windows(), windows - 1);
  // A window that leaves the desktop some other way empties its slot too.
  ui::Dialog* again = OpenStatusWindow();
  ASSERT_NE(again, nullptr);
  // Taking the window off the desktop and destroying it empties the slot as well.
  std::unique_ptr<ui::View> taken = app->desktop->Remove(again);
  taken.reset();
  EXPECT_EQ(StatusSlot(), nullptr);
}

TEST_F(StatusDialogsTest, CopyStatusBarAddsHalfOnReadingAndHalfOnWriting) {
  // The copy window is 43 by 7, and its bar runs from column 5 to 36: 31 cells.
  ui::Dialog* copy = OpenCopyStatusWindow(10000);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->size, (ui::Point{43, 7}));
  ProgressBar* bar = nullptr;
  for (ui::View* v : copy->Children())
    if (auto* b = dynamic_cast<ProgressBar*>(v)) bar = b;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetBounds(), Rect(5, 4, 36, 5));
  EXPECT_EQ(bar->total, 10000);
  app->Flush();
  ui::Point row = copy->MakeGlobal({2, 4});
  // "0% ", then the 31 cells of the bar, then " 100%": 3 + 31 + 5 = 39 columns.
  EXPECT_EQ(Cols(row.y, row.x, 39), "0% ├──┴──┴──┴──┴──┼──┴──┴──┴──┴──┤ 100%");

  // One read and one write of a 10,000-byte file, as the copier reports them.
  for (uint16_t text : {7023, 7024}) {
    // Each step sets a new status text, announces it, then adds half the total through 193, the
    // add code of the plain bar: 5000 + 5000 reaches 10000.
    StatusText() = std::to_string(text) + " C:\\DATA.BDF";
    Broadcast(cm::kStatusChanged, EventInfo::None());
    Broadcast(193, EventInfo::Number(10000 / 2));
  }
  EXPECT_EQ(bar->reached, 10000);
  app->Flush();
  std::string full;
  for (int i = 0; i < 31; ++i) full += "█";
  EXPECT_EQ(Cols(row.y, row.x, 39), "0% " + full + " 100%");
  // Opening again keeps the old total.
  EXPECT_EQ(OpenCopyStatusWindow(77), copy);
  EXPECT_EQ(bar->total, 10000);
}

TEST_F(StatusDialogsTest, NoWindowWhenMemoryIsLowAndTheWorkGoesOn) {
  // The probe reports low memory for this single open only.
  stream::SetLowMemoryProbe([] { return true; });
  ui::Dialog* w = OpenStatusWindow();
  stream::SetLowMemoryProbe(nullptr);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(StatusSlot(), nullptr);
  // With no window, ShowStatus still keeps the text.
  ShowStatus("goes nowhere");
  EXPECT_EQ(StatusText(), "goes nowhere");
  // Once the probe is cleared the window opens as usual.
  EXPECT_NE(OpenStatusWindow(), nullptr);
}

}  // namespace
}  // namespace qv::app
