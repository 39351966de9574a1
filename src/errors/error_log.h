// The error log: every failure of a job is reported through ErrorLog, which writes one
// 80-byte line (the error code, then the message text) to the destinations the preferences
// choose — the log window, the definition's .ERR file in the start directory, a printer or
// serial device — and, as the report mode says, shows it in a message box and returns the
// answer. Also the Retry/Abort box of a DOS error and the three tones.
//
// Log lines: 78 bytes of text padded with blanks, then CR LF. The log file is a plain
// text file of such lines; every opening of a definition that meets an error appends the
// header line and then its entries.
//
// The log window belongs to the application; the engine reaches it with three commands
// delivered through App() (see cm::kErrorLogOpen and the two after it).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "catalog/app_link.h"
#include "framework/stream/string_list.h"

namespace qv {

namespace cm {
// Delivered (DeliverCommand) to the application, which owns the log window; the numbers
// lie above the program's own commands (101-229).
//   kErrorLogOpen  info = Object(const std::string*): the header line; the application
//                  creates the log window (80 x 15, centred, no close box) with that line
//                  as its first one. Handled (true) means the window exists.
//   kErrorLogLine  info = Object(const std::string*): an 80-byte line to append; the
//                  window extends its scroll range and redraws.
//   kErrorLogClose the application disposes of the log window.
//   kRetryAbortBox info = Object(RetryAbortRequest*): the application runs the Retry/Abort
//                  dialog (55 x 7, centred, title, text, "~R~etry" 10 default, "~A~bort" 11,
//                  help context) and puts the ending command into `answer`. Not handled:
//                  the engine shows a message box with OK (Retry) and Cancel (Abort).
constexpr uint16_t kErrorLogOpen = 230;
constexpr uint16_t kErrorLogLine = 231;
constexpr uint16_t kErrorLogClose = 232;
constexpr uint16_t kRetryAbortBox = 233;
}  // namespace cm

struct RetryAbortRequest {
  std::string title;
  std::string text;
  uint16_t help_context = 2128;
  uint16_t answer = cm::kCancel;  // 10 Retry, anything else Abort (Escape gives 11)
};

// Runs the Retry/Abort question; true for Retry.
bool AskRetryAbort(std::string_view title, std::string_view text);

// Message-box options of ErrorLog: the kind in the low byte (0 warning, 1 error,
// 2 information, 3 confirmation), the buttons (buttons::k*) in the high byte.
namespace log_box {
constexpr uint16_t kNotice = 0x0401;    // error, OK
constexpr uint16_t kOkCancel = 0x0C01;  // error, OK and Cancel
constexpr uint16_t kYesNo = 0x0301;     // error, Yes and No
constexpr uint16_t kConfirm = 0x0403;   // confirmation, OK
constexpr uint16_t kInformation = 0x0402;  // information, OK: a notice of no failure
}  // namespace log_box

inline constexpr size_t kLogLineBytes = 80;
inline constexpr char kLogHeader[] = "============================ ERROR LOG =====================";

// The 80-byte record of a text: at most 78 bytes of it (cut on a character boundary),
// blanks, CR LF.
std::string LogRecord(std::string_view text);

// Reports one failure. `code` (at most 8 bytes used, nothing added) is followed directly by
// string-list text `msg_key` formatted with `values`. Returns the box's answer (10 OK,
// 11 Cancel, 12 Yes, 13 No), or 0 when no box was shown (report mode 1 or 2). An I/O error
// on the log file or device lowers the report mode to 0 (kept in the preferences), so the
// entry is shown in a box.
uint16_t ErrorLog(uint16_t msg_key, std::span<const FormatValue> values, uint16_t options,
                  std::string_view code);
inline uint16_t ErrorLog(uint16_t msg_key, std::initializer_list<FormatValue> values,
                         uint16_t options, std::string_view code) {
  return ErrorLog(msg_key, std::span<const FormatValue>(values.begin(), values.size()), options,
                  code);
}

// Closes the destinations when the definition is closed; the next error opens them again
// (and writes a new header).
void CloseLog();
bool LogOpened();
// The log file's DOS path: the current definition's base name (QVDATA without one) and
// ".ERR", in the start directory.
std::string ErrorLogFileName();

// The Retry/Abort box of a DOS error: string-list text `error_number` followed by text
// 7127 with `name`. Returns 0 for Retry; 1 for Abort (and sets AbortFlag). Clears
// LastDosError.
uint16_t DosErrorBox(uint16_t error_number, std::string_view name);

// One terminal bell each (nothing without a terminal).
void ErrorTone();     // 330 Hz for 400 ms on a PC: before most error reports
void QuestionTone();  // 1100 Hz twice: before questions and notices asking the user to act
void DoneTone();      // 880 Hz, then 660 Hz: at the end of a backup, restore or rebuild

}  // namespace qv
