// The engine's link to the desktop: banner texts, mark broadcasts, commands the engine
// delivers (a checkpoint save, the disk prompt), message boxes, and the look at the
// terminal between two steps of long work (Esc, keys typed ahead, a status window's
// Cancel).
#include "app/shell/desktop_link.h"

#include <gtest/gtest.h>

#include "app/jobs/status_dialogs.h"
#include "app/views/view_commands.h"
#include "catalog/definition_file.h"
#include "catalog/entries.h"
#include "errors/error_log.h"
#include "shell_fixture.h"

namespace qv::app {
namespace {

using namespace qv::ui;

class DesktopLinkTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteFile("c/DOCS/a.txt", "hello");
    Start({"c:"});
    ASSERT_NE(Set(), nullptr);
  }
};

TEST_F(DesktopLinkTest, TheBannerTakesATextANumberOrNothing) {
  std::string text = "Now logging C:\\DOCS";
  App().Broadcast(cm::kShowMessage, EventInfo::Object(&text));
  EXPECT_EQ(app_->bannerView->Message(), text);
  App().Broadcast(cm::kShowMessage, EventInfo::Number(7098));
  EXPECT_EQ(app_->bannerView->Message(), ProgramResources::Get().strings().Get(7098));
  App().Broadcast(cm::kShowMessage, EventInfo::None());
  EXPECT_EQ(app_->bannerView->Message(), "");
}

TEST_F(DesktopLinkTest, AMarkChangedByTheUserMakesTheDefinitionModified) {
  catalog::FileVersion* v = nullptr;
  catalog::DirectoryEntry& root = Set()->DriveAt(0)->root();
  for (catalog::ListNode* p = root.First(); p; p = p->Next()) {
    auto* e = static_cast<catalog::CatalogEntry*>(p);
    if (e->IsLink())
      for (catalog::ListNode* q = static_cast<catalog::SubdirLink*>(e)->directory().First(); q;
           q = q->Next())
        v = static_cast<catalog::FileEntry*>(q)->Newest();
  }
  ASSERT_NE(v, nullptr);
  Set()->modified = false;
  v->SetBackupState('-');
  EXPECT_TRUE(Set()->modified);
}

TEST_F(DesktopLinkTest, ACheckpointSaveIsCarriedOutByTheDesktop) {
  Set()->modified = true;
  EXPECT_TRUE(App().DeliverCommand(cm::kSave, EventInfo::None()));
  EXPECT_FALSE(Set()->modified);
  EXPECT_NE(catalog::LoadDefinitionFile("C:\\QVDATA.BDF"), nullptr);
}

TEST_F(DesktopLinkTest, MessageBoxesAnswerWithTheButtonChosen) {
  screen_->PushKey(kbEnter);
  EXPECT_EQ(
      App().MessageBox("Replace it?", MessageKind::kConfirmation, buttons::kOk | buttons::kCancel),
      cmOK);
  screen_->PushKey(kbEsc);
  EXPECT_EQ(
      App().MessageBox("Replace it?", MessageKind::kConfirmation, buttons::kOk | buttons::kCancel),
      cmCancel);
  EXPECT_TRUE(Saw("Confirm"));
}

TEST_F(DesktopLinkTest, TheDiskPromptIsTheDesktopsAndCancelReachesAbortFlag) {
  AbortFlag() = false;
  DiskPromptRecord r;
  r.disk_number = 2;
  r.drive = 'A';
  screen_->PushKey(kbEsc);
  App().PromptForDisk(r);
  EXPECT_TRUE(Saw("Please insert disk number 2 in drive A:"));
  EXPECT_TRUE(AbortFlag());
  AbortFlag() = false;
  screen_->PushKey(kbEnter);
  App().PromptForDisk(r);
  EXPECT_FALSE(AbortFlag());
}

TEST_F(DesktopLinkTest, BetweenStepsEscCancelsAndTypedKeysWait) {
  AbortFlag() = false;
  auto* link = static_cast<DesktopLink*>(&App());
  Type("x");
  screen_->PushKey(kbEsc);
  Type("y");
  link->Pump(true);
  EXPECT_TRUE(AbortFlag());
  // The other keys wait for the event loop.
  EXPECT_EQ(app_->QueuedEvents(), 2u);
  Event e;
  ASSERT_TRUE(app_->GetWaitingEvent(e));
  EXPECT_EQ(e.keyDown.ch, U'x');
  // A second look within the interval takes nothing.
  AbortFlag() = false;
  screen_->PushKey(kbEsc);
  link->Pump();
  EXPECT_FALSE(AbortFlag());
}

// Counts the broadcasts of one command that reach it.
class BroadcastProbe : public View {
 public:
  BroadcastProbe(uint16_t command) : View(Rect(0, 0, 1, 1)), command_(command) {
    eventMask |= evBroadcast;
  }
  void HandleEvent(Event& e) override {
    if (e.what == evBroadcast && e.message.command == command_) ++seen;
    View::HandleEvent(e);
  }
  int seen = 0;

 private:
  uint16_t command_;
};

TEST_F(DesktopLinkTest, AJobsFiguresGoToItsStatusWindowAlone) {
  auto* probe = app_->desktop->Add(std::make_unique<BroadcastProbe>(cm::kFileProgress));
  App().Broadcast(cm::kFileProgress, EventInfo::Number(40));
  EXPECT_EQ(probe->seen, 1);
  // With a status window open, the figures sent for every block reach it and nothing else;
  // other broadcasts still reach every window.
  auto window = std::make_unique<CancellableStatusDialog>(Rect(0, 0, 40, 8), "Backup Status");
  auto* in_window = window->Add(std::make_unique<BroadcastProbe>(cm::kFileProgress));
  Dialog* raw = window.get();
  app_->desktop->Insert(std::move(window));
  FillStatusSlot(raw);
  App().Broadcast(cm::kFileProgress, EventInfo::Number(50));
  EXPECT_EQ(probe->seen, 1);
  EXPECT_EQ(in_window->seen, 1);
  auto* other = app_->desktop->Add(std::make_unique<BroadcastProbe>(cm::kCatalogChanged));
  App().Broadcast(cm::kCatalogChanged, EventInfo::None());
  EXPECT_EQ(other->seen, 1);
  CloseStatusWindow();
  app_->desktop->Destroy(probe);
  app_->desktop->Destroy(other);
}

TEST_F(DesktopLinkTest, AWaitingEventGoesToTheStatusWindow) {
  // A job's status window: its Cancel (Esc) asks, and Yes sets AbortFlag between two steps.
  AbortFlag() = false;
  auto window = std::make_unique<CancellableStatusDialog>(Rect(0, 0, 40, 8), "Backup Status");
  window->Insert(std::make_unique<Button>(Rect(14, 4, 26, 6), "Cancel", cmCancel, bfNormal));
  window->options |= ofCentered;
  Dialog* raw = window.get();
  app_->desktop->Insert(std::move(window));
  FillStatusSlot(raw);
  screen_->PushKey(kbEsc);
  Type("y");
  for (int i = 0; i < 3 && !AbortFlag(); ++i) App().HandleWaitingEvent();
  EXPECT_TRUE(AbortFlag());
  AbortFlag() = false;
  // Between two steps Esc reaches the same question; No lets the job go on.
  auto* link = static_cast<DesktopLink*>(&App());
  screen_->PushKey(kbEsc);
  Type("n");
  link->Pump(true);
  EXPECT_FALSE(AbortFlag());
  screen_->PushKey(kbEsc);
  Type("y");
  link->ResetPumpTimer();
  link->Pump(true);
  EXPECT_TRUE(AbortFlag());
  AbortFlag() = false;
  CloseStatusWindow();
}

}  // namespace
}  // namespace qv::app
