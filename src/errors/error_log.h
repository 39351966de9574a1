// The error log: where the program's reports go (base/report.h). Each report becomes one
// 80-byte line (the error code, then the message text) written to the destinations the
// preferences choose — the log window, the definition's .ERR file in the start directory, a
// printer or serial device — and, as the report mode says, is shown in a message box whose
// answer goes back to the caller. Also the Retry/Abort box of a DOS error.
//
// Log lines: 78 bytes of text padded with blanks, then CR LF. The log file is a plain
// text file of such lines; every opening of a definition that meets an error appends the
// header line and then its entries.
//
// The log window belongs to the application; the log reaches it with the three requests
// cm::kErrorLogOpen, cm::kErrorLogLine and cm::kErrorLogClose (base/commands.h).
//
//   qv::ErrorLog log;
//   qv::SetReportSink(&log);   // at start: every report goes to the log
//   ...
//   log.Close();               // when the definition is closed
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/report.h"
#include "framework/stream/string_list.h"
#include "host/host.h"

namespace qv {

inline constexpr size_t kLogLineBytes = 80;
inline constexpr char kLogHeader[] = "============================ ERROR LOG =====================";

// The 80-byte record of a text: at most 78 bytes of it (cut on a character boundary),
// blanks, CR LF.
std::string LogRecord(std::string_view text);

class ErrorLog : public ReportSink {
 public:
  ErrorLog() = default;
  ~ErrorLog() override;
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  uint16_t Log(const ReportEntry& entry) override;

  // Writes one entry: `code` (at most 8 bytes used, nothing added) followed directly by
  // string-list text `msg_key` formatted with `values`. Returns the box's answer (10 OK,
  // 11 Cancel, 12 Yes, 13 No), or 0 when no box was shown (report mode 1 or 2). An I/O
  // error on the log file or device lowers the report mode to 0 (kept in the preferences),
  // so the entry is shown in a box. The first entry after an opening opens the destinations
  // (and writes the header). An entry whose options hold no buttons (log_box::kLogOnly) is
  // never shown in a box.
  uint16_t Write(uint16_t msg_key, std::span<const FormatValue> values, uint16_t options,
                 std::string_view code);
  uint16_t Write(uint16_t msg_key, std::initializer_list<FormatValue> values, uint16_t options,
                 std::string_view code) {
    return Write(msg_key, std::span<const FormatValue>(values.begin(), values.size()), options,
                 code);
  }

  // Closes the destinations when the definition is closed; the next entry opens them again
  // (and writes a new header).
  void Close();
  bool opened() const { return opened_; }
  // ShowInLogWindow's work: false when the window is not open.
  bool WindowText(std::string_view text);

  // The log file's DOS path: the current definition's base name (QVDATA without one) and
  // ".ERR", in the start directory.
  static std::string FileName();

 private:
  void Open();

  bool opened_ = false;
  bool window_ = false;  // the application made the log window
  std::unique_ptr<File> file_;
  std::unique_ptr<File> device_;
};

// The installed error log (the report sink, when it is one): whether its destinations are
// open, and closing them when the definition is closed.
bool LogOpened();
void CloseLog();

// Writes `text`, a line for each of its lines, to the log window when the installed error
// log has it open (nowhere else: no file or device line, no box).
void ShowInLogWindow(std::string_view text);

// Runs the Retry/Abort question (cm::kRetryAbortBox); true for Retry.
bool AskRetryAbort(std::string_view title, std::string_view text);

// The Retry/Abort box of a DOS error: string-list text `error_number` followed by text
// 7127 with `name`. Returns 0 for Retry; 1 for Abort (and sets AbortFlag). Clears
// LastDosError.
uint16_t DosErrorBox(uint16_t error_number, std::string_view name);

}  // namespace qv
