#include "app/jobs/status_dialogs.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "app/jobs/progress_bars.h"
#include "app/state/screen_state.h"
#include "base/program_state.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/program.h"
#include "framework/ui/view_stream.h"
#include "host/visible_text.h"

namespace qv::app {

using ui::Rect;

namespace {

constexpr size_t kMaxStatusText = 255;

// A window leaving by any road (the desktop closing everything at exit included) must not
// leave its slot pointing at it.
void Forget(const ui::Dialog* window) {
  if (Screens().status_window == window) Screens().status_window = nullptr;
  if (Screens().deletion_window == window) Screens().deletion_window = nullptr;
}

ui::Dialog* OpenBuiltIn(ui::Dialog*& slot, int width, int height, const char* title,
                        const int32_t* copy_total) {
  if (slot) return slot;
  ui::Program* program = ui::Program::application;
  if (!program || !program->desktop) return nullptr;
  auto window = std::make_unique<StatusDialog>(Rect(0, 0, width, height), title);
  window->options |= ui::ofCentered;
  window->options &= uint16_t(~ui::ofBuffered);
  window->flags &= uint8_t(~(ui::wfMove | ui::wfClose));
  window->Insert(std::make_unique<StatusTextLine>(Rect(2, 2, 38, 3)));
  if (copy_total) {
    // One row high: only the bar's line shows, between its two ends' labels.
    window->Insert(std::make_unique<ProgressBar>(Rect(5, 4, 36, 5), *copy_total));
    window->Insert(std::make_unique<ui::StaticText>(Rect(2, 4, 4, 5), "0%"));
    window->Insert(std::make_unique<ui::StaticText>(Rect(37, 4, 41, 5), "100%"));
  }
  StatusText().clear();
  ui::Dialog* raw = window.get();
  std::unique_ptr<ui::View> valid = program->ValidView(std::move(window));
  if (!valid) return nullptr;
  program->desktop->Insert(std::move(valid));
  slot = raw;
  return raw;
}

void CloseSlot(ui::Dialog*& slot) {
  ui::Dialog* window = slot;
  if (!window) return;
  slot = nullptr;
  // Destroyed once the event in progress is done: the close may come from a handler that
  // runs inside the window's own event handling.
  if (ui::Group* owner = window->Owner()) owner->Destroy(window);
}

void Show(ui::Dialog* window, std::string_view text) {
  // The line is wrapped at its line breaks: a name's own are drawn as their stand-ins.
  StatusText() = VisibleText(stream::CutAtCharBoundary(text, kMaxStatusText));
  if (window) ui::Message(window, ui::evBroadcast, cm::kStatusChanged, nullptr);
}

}  // namespace

// ---- StatusDialog ----

StatusDialog::~StatusDialog() { Forget(this); }

void StatusDialog::HandleEvent(ui::Event& e) {
  Dialog::HandleEvent(e);
  if (e.what == ui::evBroadcast && e.message.command == cm::kStatusChanged) DrawSoon();
}

// ---- CancellableStatusDialog ----

CancellableStatusDialog::~CancellableStatusDialog() { Forget(this); }

void CancellableStatusDialog::HandleEvent(ui::Event& e) {
  // Taken before the dialog's own handling, which clears a Cancel command when the window
  // is modal (the jobs make it so): the user's request to stop must not be lost with it.
  const bool command = e.what == ui::evCommand && e.message.command == ui::cmCancel;
  const bool press = e.what == ui::evBroadcast && e.message.command == ui::cmRecordHistory;
  Dialog::HandleEvent(e);
  if (e.what == ui::evBroadcast && e.message.command == cm::kStatusChanged) DrawSoon();
  if (command && std::exchange(answered_press_, false)) return;
  if (press) {
    AskToStop();
    answered_press_ = true;
  } else if (command) {
    AskToStop();
  }
}

void CancellableStatusDialog::AskToStop() {
  if (AbortFlag()) return;
  const std::array<FormatValue, 1> values = {FormatValue::Text(JobName(*this))};
  const std::string question = ProgramStrings().Format(kMsgStopJob, values);
  WaitingOnQuestion waiting;
  // Esc on the question is the same as No: the job goes on.
  if (ui::MessageBox(question, ui::mfConfirmation | ui::mfYesButton | ui::mfNoButton) ==
      ui::cmYes) {
    AbortFlag() = true;
    stop_confirmed_ = true;
  }
}

std::string JobName(const ui::Dialog& window) {
  std::string name = window.title;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name;
}

bool CancellableStatusDialog::Valid(uint16_t) { return AbortFlag(); }

// ---- StatusTextLine ----

StatusTextLine::StatusTextLine(const Rect& bounds) : ParamText(bounds, "\x03%s", 1) {}

std::string StatusTextLine::GetText() const {
  // The parameter is taken afresh at every draw: StatusText() may have been reassigned
  // (and its characters moved) since the line was last drawn.
  int64_t param = int64_t(reinterpret_cast<intptr_t>(StatusText().c_str()));
  return ui::FormatParams(text, &param, 1);
}

// ---- slots ----

ui::Dialog* StatusSlot() { return Screens().status_window; }
ui::Dialog* DeletionSlot() { return Screens().deletion_window; }
void FillStatusSlot(ui::Dialog* window) { Screens().status_window = window; }

namespace {

void RedrawStatusSlot() {
  if (ui::Dialog* window = StatusSlot(); window && window->GetState(ui::sfVisible))
    window->DrawView();
}

}  // namespace

WaitingOnQuestion::WaitingOnQuestion() {
  if (Screens().questions_open++ == 0) RedrawStatusSlot();
}

WaitingOnQuestion::~WaitingOnQuestion() {
  if (--Screens().questions_open == 0) RedrawStatusSlot();
}

bool JobWaitingOnQuestion() { return Screens().questions_open > 0; }

ui::Dialog* OpenStatusWindow() {
  return OpenBuiltIn(Screens().status_window, 40, 5, "Status", nullptr);
}

ui::Dialog* OpenCopyStatusWindow(int32_t total) {
  return OpenBuiltIn(Screens().status_window, 43, 7, "Copy Status", &total);
}

ui::Dialog* OpenDeletionStatusWindow() {
  return OpenBuiltIn(Screens().deletion_window, 40, 5, "Deletion Status", nullptr);
}

void CloseStatusWindow() { CloseSlot(Screens().status_window); }
void CloseDeletionWindow() { CloseSlot(Screens().deletion_window); }

void ShowStatus(std::string_view text) { Show(Screens().status_window, text); }
void ShowDeletionStatus(std::string_view text) { Show(Screens().deletion_window, text); }

bool RegisterStatusDialogs(stream::TypeRegistry& registry) {
  return registry.Register(kCodeCancellableStatusDialog, typeid(CancellableStatusDialog),
                           "CancellableStatusDialog", ui::LoadAsDialog<CancellableStatusDialog>);
}

}  // namespace qv::app
