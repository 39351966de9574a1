// Status windows: small modeless windows that stay on the desktop while work runs in the
// caller's code, redrawn by synchronous broadcasts since no event loop runs meanwhile.
//
// Two program-wide slots hold them. The status slot holds at most one of the Status and
// Copy Status windows and the job status windows (status_views.h); the deletion slot holds
// the Deletion Status window. The windows are owned by the desktop; a slot only refers to
// its window, and a window that goes away by any road empties its slot.
//
// The built-in windows show StatusText() on one centred line; Copy Status adds a progress
// bar (broadcasts 191 set / 192 total / 193 add) between "0%" and "100%".
#pragma once

#include <cstdint>
#include <string_view>

#include "base/commands.h"
#include "framework/stream/object_stream.h"
#include "framework/ui/controls.h"
#include "framework/ui/window.h"

namespace qv::app {

constexpr uint16_t kCodeCancellableStatusDialog = stream::TypeCode('!', '0');

// A dialog that redraws itself completely on cm::kStatusChanged.
class StatusDialog : public ui::Dialog {
 public:
  StatusDialog(const ui::Rect& bounds, std::string title) : Dialog(bounds, std::move(title)) {}
  ~StatusDialog() override;
  void HandleEvent(ui::Event& e) override;
};

// The class of the job status windows stored in the resource file. Redraws on
// cm::kStatusChanged; the Cancel command, or the broadcast a button sends its owner whenever
// it is pressed (60), asks whether to stop the job after the current block (AskToStop). Its
// validity test answers AbortFlag: it can only be closed once the user has asked to stop.
class CancellableStatusDialog : public ui::Dialog {
 public:
  CancellableStatusDialog(const ui::Rect& bounds, std::string title)
      : Dialog(bounds, std::move(title)) {}
  ~CancellableStatusDialog() override;
  void HandleEvent(ui::Event& e) override;
  bool Valid(uint16_t command) override;
  // Asks "Stop the <job> after the current block?" (the job named by the window's title);
  // Yes sets AbortFlag, No or Esc lets the job go on. Nothing when a stop was already asked.
  // The status window says meanwhile that the job waits on a question.
  void AskToStop();
  // The user answered Yes to that question (a job that ends for another cause, a disk
  // prompt cancelled at the end of a rebuild among them, was not stopped by this window).
  bool StopConfirmed() const { return stop_confirmed_; }

 private:
  bool stop_confirmed_ = false;
  // A button's press sends its broadcast and then queues its command: one question answers
  // both.
  bool answered_press_ = false;
};

// The string-list numbers of the stop question and of the closing box of a stopped job
// (each takes the job's name in lower case).
constexpr uint16_t kMsgStopJob = 7260;
constexpr uint16_t kMsgJobStopped = 7261;
// The job's name in the questions and boxes that speak of it: the status window's title in
// lower case ("Integrity Check" gives "integrity check").
std::string JobName(const ui::Dialog& window);

// The text line of the built-in windows: a centred parameter text whose one parameter is
// StatusText(), read whenever the line is drawn.
class StatusTextLine : public ui::ParamText {
 public:
  explicit StatusTextLine(const ui::Rect& bounds);
  std::string GetText() const override;
};

// The window in the status slot (a built-in status window or a job status window), or
// nullptr; the same for the deletion slot.
ui::Dialog* StatusSlot();
ui::Dialog* DeletionSlot();
// While it lives the job waits on a question: the status window (when one is open) says so
// at once, and shows its work again when the question is answered.
class WaitingOnQuestion {
 public:
  WaitingOnQuestion();
  ~WaitingOnQuestion();
  WaitingOnQuestion(const WaitingOnQuestion&) = delete;
  WaitingOnQuestion& operator=(const WaitingOnQuestion&) = delete;
};
bool JobWaitingOnQuestion();
// Puts an opened job status window in the status slot (the open routines of
// status_views.h do). The slot must be empty.
void FillStatusSlot(ui::Dialog* window);

// Open a built-in window on the program's desktop and return it; when its slot is already
// filled the window there is returned (Copy Status then keeps its bar's total). nullptr
// when no window could be made (no desktop, or memory is low): the slot stays empty, the
// broadcasts meant for it go nowhere and the work goes on.
ui::Dialog* OpenStatusWindow();
ui::Dialog* OpenCopyStatusWindow(int32_t total);
ui::Dialog* OpenDeletionStatusWindow();

// Remove the slot's window from the desktop, destroy it and empty the slot; nothing when
// the slot is empty.
void CloseStatusWindow();
void CloseDeletionWindow();

// StatusText() := text (cut to 255 bytes), then cm::kStatusChanged to the slot's window.
void ShowStatus(std::string_view text);
void ShowDeletionStatus(std::string_view text);

// Registers CancellableStatusDialog; true when it was new to the registry.
bool RegisterStatusDialogs(stream::TypeRegistry& registry = stream::TypeRegistry::Global());

}  // namespace qv::app
