// What the program's screens share for the whole run, in one place: the windows the program
// keeps one of (the job's status window, the Deletion Status window, the log window), the
// searches that run the idle work without waiting for input, and where the status views
// find the name of the file being worked on. Reached through Screens(); a test gets a
// fresh one for its scope with ScopedScreenState.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qv::catalog {
class SetStatistics;
}  // namespace qv::catalog

namespace qv::ui {
class Dialog;
}  // namespace qv::ui

namespace qv::app {

class TextViewerWindow;

// The status views' source of the file being worked on (null: none shown).
using CurrentPathSource = std::function<const std::string*(const catalog::SetStatistics&)>;

struct ScreenState {
  // The built-in Status and Deletion Status windows while open (not owned: the desktop
  // owns them; each empties its slot as it goes).
  ui::Dialog* status_window = nullptr;
  ui::Dialog* deletion_window = nullptr;
  // The error log's window while open (not owned, likewise).
  TextViewerWindow* log_window = nullptr;
  // File searches walking now, and the application's idle wait from before the first.
  int searches_walking = 0;
  int idle_wait_before = 0;
  // Set by a test or a front end of its own; empty: the running job's file.
  CurrentPathSource current_path_source;
  // Questions the running job waits on (a critical error, a disk prompt, a message box):
  // while any is open the status window says it waits, not what it last did.
  int questions_open = 0;
};

ScreenState& Screens();

// For one scope (a test), a fresh screen state; the one before comes back when it ends.
class ScopedScreenState {
 public:
  ScopedScreenState();
  ~ScopedScreenState();
  ScopedScreenState(const ScopedScreenState&) = delete;
  ScopedScreenState& operator=(const ScopedScreenState&) = delete;

 private:
  std::unique_ptr<ScreenState> saved_;
};

}  // namespace qv::app
