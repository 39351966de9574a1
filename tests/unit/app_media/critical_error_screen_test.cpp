/*
 * These tests drive qv::CriticalErrorHandler on the headless screen once a
 * ScopedScreenCriticalErrorPrompt has been installed on the application. Keys are queued first;
 * the handler then asks its question on row 24, waits for Enter or Esc, and puts the row back as
 * it was. A poll hook, called while the handler waits, captures the row and its attributes as
 * shown. The last test reaches the handler through a host that reports drive C not ready.
 */
#include "app/media/critical_error_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "framework_ui/ui_fixture.h"
#include "host/critical_error.h"
#include "host/fault_host.h"
#include "host/host.h"

namespace qv::ui {
namespace {

class CriticalErrorScreen : public UiTest {
 protected:
  // Row 24 is where the prompt appears.
  std::string BottomRow() { return screen->RowText(24); }
};

TEST_F(CriticalErrorScreen, AsksOnTheBottomRowAndPutsItBack) {
  ScopedScreenCriticalErrorPrompt installed(*app);
  const std::string before = BottomRow();
  std::string asked;
  uint8_t attr = 0, keyAttr = 0;
  // The hook runs while the handler waits, so the question is still on the screen when it is
  // captured.
  screen->SetPollHook([&](const screen::HeadlessBackend& h) {
    asked = h.RowText(24);
    attr = h.AttrAt(0, 24);
    // This is the attribute of the first cell of the "Enter" key name, which differs from the rest
    // of the row.
    keyAttr = h.AttrAt(static_cast<int>(asked.find("Enter")), 24);
  });
  screen->PushText("x");  // any other key is ignored
  screen->PushKey(kbEnter);
  // Code 2 with drive 0 names drive A; Enter answers 0.
  EXPECT_EQ(qv::CriticalErrorHandler(2, 0), 0);
  screen->SetPollHook(nullptr);
  EXPECT_EQ(asked.substr(0, 29), "Disk is not ready in drive A ");
  // The question ends one column before the right edge of the 80-column row.
  EXPECT_EQ(asked.substr(48, 30), " Enter to Retry  Esc to Cancel");
  EXPECT_EQ(asked.find_last_not_of(' '), 77u);
  EXPECT_EQ(attr, 0x4F);
  EXPECT_EQ(keyAttr, 0x4E);
  EXPECT_EQ(BottomRow(), before);
}

TEST_F(CriticalErrorScreen, EscapeFailsTheCallAndLeaves42) {
  ScopedScreenCriticalErrorPrompt installed(*app);
  const std::string before = BottomRow();
  // Clearing the error first shows that the 42 comes from this call.
  SetLastDosError(0);
  screen->PushKey(kbEsc);
  EXPECT_EQ(qv::CriticalErrorHandler(0, 2), 1);
  EXPECT_EQ(LastDosError(), 42);
  EXPECT_EQ(BottomRow(), before);
}

TEST_F(CriticalErrorScreen, SilentSwitchFailsWithoutTouchingTheScreen) {
  ScopedScreenCriticalErrorPrompt installed(*app);
  // When silent, the handler answers 1 without polling for a key, and nothing is drawn.
  installed.prompt().SetSilent(true);
  bool polled = false;
  screen->SetPollHook([&](const screen::HeadlessBackend&) { polled = true; });
  EXPECT_EQ(qv::CriticalErrorHandler(2, 0), 1);
  screen->SetPollHook(nullptr);
  EXPECT_FALSE(polled);
}

TEST_F(CriticalErrorScreen, ADriveWithoutADiskIsRetriedFromTheBottomRow) {
  // The host asks the handler; Enter retries (the disk is still missing), Esc gives up
  // with "not ready".
  ScopedScreenCriticalErrorPrompt installed(*app);
  // FaultHost wraps the current host, and only drive C is made not ready.
  FaultHost host(&CurrentHost());
  ScopedHost scoped(&host);
  host.SetNotReady('C', true);
  // The previous hook is kept so it can be restored at the end.
  CriticalErrorHook previous = SetCriticalErrorHandler(
      [](int code, int drive) { return qv::CriticalErrorHandler(code, drive); });
  screen->PushKey(kbEnter);
  screen->PushKey(kbEsc);
  std::unique_ptr<File> f;
  // The open asks the handler. Enter retries while the disk is still missing, the handler asks
  // again, and Esc ends the open with kDriveNotReady.
  EXPECT_EQ(host.Open("C:\\ANY.TXT", OpenMode::kRead, &f), IoResult::kDriveNotReady);
  // Both queued keys were read, so Enter did not end the call.
  EXPECT_EQ(screen->Pending(), 0u);
  SetCriticalErrorHandler(previous);
}

}  // namespace
}  // namespace qv::ui
