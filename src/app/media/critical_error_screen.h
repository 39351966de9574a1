// The critical-error question on the real screen: the handler's line is exchanged with the
// bottom row of the program's screen, the keyboard is read directly from the terminal, and
// the row is put back afterwards. No view runs meanwhile and no event is queued.
#pragma once

#include <memory>

#include "app/jobs/status_dialogs.h"
#include "framework/ui/program.h"
#include "media/critical_error.h"

namespace qv {

class ScreenCriticalErrorPrompt final : public CriticalErrorPrompt {
 public:
  explicit ScreenCriticalErrorPrompt(ui::Program& program) : program_(program) {}

  // The switch that makes every critical error fail at once without a word (while the
  // screen belongs to a child process, for instance).
  void SetSilent(bool silent) { silent_ = silent; }

  bool SilentFail() override { return silent_; }
  bool Monochrome() override;
  int BottomRowWidth() override;
  void SwapBottomRow(std::span<PromptCell> cells) override;
  void HideCursor() override { cursor_hidden_ = true; }
  void RestoreCursor() override { cursor_hidden_ = false; }
  int ReadKey() override;

 private:
  void Show();

  ui::Program& program_;
  bool silent_ = false;
  bool cursor_hidden_ = false;
  bool swapped_ = false;
  std::unique_ptr<app::WaitingOnQuestion> waiting_;  // while the row is swapped in
  // A terminal resized while the question waits: applied once the row is given back.
  int resized_width_ = 0, resized_height_ = 0;
};

// Makes the prompt the one the critical-error handler uses, for as long as it lives.
class ScopedScreenCriticalErrorPrompt {
 public:
  explicit ScopedScreenCriticalErrorPrompt(ui::Program& program) : prompt_(program) {
    SetCriticalErrorPrompt(&prompt_);
  }
  ~ScopedScreenCriticalErrorPrompt() { SetCriticalErrorPrompt(nullptr); }
  ScopedScreenCriticalErrorPrompt(const ScopedScreenCriticalErrorPrompt&) = delete;
  ScopedScreenCriticalErrorPrompt& operator=(const ScopedScreenCriticalErrorPrompt&) = delete;
  ScreenCriticalErrorPrompt& prompt() { return prompt_; }

 private:
  ScreenCriticalErrorPrompt prompt_;
};

}  // namespace qv
