// The error log's window and the Retry/Abort question, as the engine asks for them through
// the application link (commands 230-233, errors/error_log.h). The application hands those
// commands to HandleLogCommand.
//
// The log window is a text viewer on no file: 80 by 15, centred on the desktop, movable,
// resizable and zoomable but without a close box, its first line the log's header and
// every entry a line after it. It lives until the definition is closed.
#pragma once

#include <cstdint>
#include <string>

#include "base/program_state.h"
#include "errors/error_log.h"

namespace qv::ui {
class Desktop;
}

namespace qv::app {

class TextViewerWindow;

constexpr uint16_t hcRetryAbort = 2128;

// Creates the log window on the desktop with `header` as its first line; false when it
// cannot be made (no desktop, memory low): the log then skips the window. A log window
// already open is kept.
bool OpenLogWindow(ui::Desktop& desktop, const std::string& header);
// Appends one line (the log's 80-character line) and extends the range; nothing without
// a log window.
void AppendLogLine(const std::string& line);
// Disposes of the log window, if any.
void CloseLogWindow();
TextViewerWindow* LogWindow();

// Runs the Retry/Abort dialog (55 columns, centred, "~R~etry" the default giving 10,
// "~A~bort" giving 11; Escape counts as Abort) and puts the ending command into
// request.answer. The text wraps over as many rows as it needs.
void RunRetryAbort(RetryAbortRequest& request);

// The application's handling of the engine's commands 230-233 (see errors/error_log.h);
// true when the command was one of them and was carried out.
bool HandleLogCommand(uint16_t command, const EventInfo& info);

}  // namespace qv::app
