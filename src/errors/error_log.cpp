#include "errors/error_log.h"

#include <vector>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "framework/stream/object_stream.h"
#include "host/critical_error.h"
#include "host/visible_text.h"

namespace qv {

namespace {

constexpr uint8_t kNoDevice = 8;
constexpr uint16_t kDosBoxTail = 7127;

settings::PreferenceBlock& Block() { return Prefs().block; }

// `text` cut to `width` bytes on a character boundary and padded with blanks to `width`.
std::string Fit(std::string_view text, size_t width) {
  std::string out(stream::CutAtCharBoundary(text, width));
  out.resize(width, ' ');
  return out;
}

// Writes one record; false on any I/O error (also when the destination never opened).
bool WriteRecord(File* file, const std::string& record) {
  return file != nullptr && Ok(file->Write(record.data(), record.size(), nullptr));
}

void LowerReportMode() { Block().error_report_mode = 0; }

MessageKind KindOf(uint16_t options) {
  switch (options & 0xFF) {
    case 0:
      return MessageKind::kWarning;
    case 2:
      return MessageKind::kInformation;
    case 3:
      return MessageKind::kConfirmation;
    default:
      return MessageKind::kError;
  }
}

}  // namespace

std::string LogRecord(std::string_view text) { return Fit(text, kLogLineBytes - 2) + "\r\n"; }

ErrorLog::~ErrorLog() { Close(); }

std::string ErrorLog::FileName() {
  const catalog::BackupSet* set = CurrentSet();
  std::string base = set != nullptr && !set->base_name.empty() ? set->base_name : "QVDATA";
  return CurrentHost().StartPath(base + ".ERR");
}

void ErrorLog::Open() {
  opened_ = true;
  if (Block().error_log_window) {
    const std::string header = Fit(kLogHeader, kLogLineBytes);
    window_ = App().DeliverCommand(cm::kErrorLogOpen, EventInfo::Object(&header));
  }
  const std::string record = LogRecord(kLogHeader);
  if (Block().error_log_file) {
    std::string name = FileName();
    IoResult r = CurrentHost().Open(name, OpenMode::kReadWrite, &file_);
    // Its lines name files and directories of the drives: private, as the definition is.
    if (!Ok(r)) r = CurrentHost().Create(name, &file_, FileAccess::kOwnerOnly);
    int64_t end = 0;
    if (Ok(r)) r = file_->Size(&end);
    if (Ok(r)) r = file_->Seek(end);
    if (!Ok(r) || !WriteRecord(file_.get(), record)) LowerReportMode();
  }
  if (Block().error_log_device < kNoDevice) {
    IoResult r = CurrentHost().OpenDevice(static_cast<Device>(Block().error_log_device), &device_);
    if (!Ok(r)) device_.reset();
    if (!WriteRecord(device_.get(), record)) LowerReportMode();
  }
}

uint16_t ErrorLog::Log(const ReportEntry& entry) {
  return Write(entry.info.message, entry.values, entry.info.options, entry.info.code);
}

uint16_t ErrorLog::Write(uint16_t msg_key, std::span<const FormatValue> values, uint16_t options,
                         std::string_view code) {
  std::string_view short_code = stream::CutAtCharBoundary(code, 8);
  if (Block().error_report_mode == 2) return 0;
  if (!opened_) Open();

  // A name among the values is shown, never obeyed: its line breaks would split the box's
  // text and the log window's line, so every value goes as its stand-ins; the message's own
  // line breaks stay.
  std::vector<FormatValue> visible;
  visible.reserve(values.size());
  for (const FormatValue& value : values)
    visible.push_back(value.is_text() ? FormatValue::Text(VisibleText(value.text())) : value);
  std::string text = std::string(short_code) + ProgramStrings().Format(msg_key, visible);
  if (Block().error_log_window && window_) {
    const std::string line = Fit(text, kLogLineBytes);
    App().DeliverCommand(cm::kErrorLogLine, EventInfo::Object(&line));
  }
  // A record is one line of a file or a printer: a name's control characters go as their
  // stand-ins, never as themselves.
  const std::string record = LogRecord(VisibleText(text));
  if (Block().error_log_file && !WriteRecord(file_.get(), record)) LowerReportMode();
  if (Block().error_log_device < kNoDevice && !WriteRecord(device_.get(), record))
    LowerReportMode();

  if (Block().error_report_mode != 0 || (options & 0xFF00) == 0) return 0;
  return App().MessageBox(text, KindOf(options), static_cast<uint16_t>(options & 0xFF00));
}

void ErrorLog::Close() {
  if (!opened_) return;
  if (window_) App().DeliverCommand(cm::kErrorLogClose, EventInfo::None());
  // A failed close loses nothing the caller could still act on: the lines were written.
  if (file_) file_->Close();
  if (device_) device_->Close();
  file_.reset();
  device_.reset();
  window_ = false;
  opened_ = false;
}

bool ErrorLog::WindowText(std::string_view text) {
  if (!opened_ || !window_) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Fit(text.substr(start, end - start), kLogLineBytes);
    App().DeliverCommand(cm::kErrorLogLine, EventInfo::Object(&line));
    start = end + 1;
  }
  return true;
}

void ShowInLogWindow(std::string_view text) {
  if (auto* log = dynamic_cast<ErrorLog*>(&Reports())) log->WindowText(text);
}

bool LogOpened() {
  const auto* log = dynamic_cast<const ErrorLog*>(&Reports());
  return log != nullptr && log->opened();
}

void CloseLog() {
  if (auto* log = dynamic_cast<ErrorLog*>(&Reports())) log->Close();
}

bool AskRetryAbort(std::string_view title, std::string_view text) {
  RetryAbortRequest request;
  request.title = std::string(title);
  request.text = std::string(text);
  if (App().DeliverCommand(cm::kRetryAbortBox, EventInfo::Object(&request)))
    return request.answer == cm::kOk;
  return App().MessageBox(text, MessageKind::kError, buttons::kOk | buttons::kCancel) == cm::kOk;
}

uint16_t DosErrorBox(uint16_t error_number, std::string_view name) {
  FormatValue value = FormatValue::Text(VisibleText(stream::CutAtCharBoundary(name, 79)));
  std::string text = ProgramStrings().Get(error_number) +
                     ProgramStrings().Format(kDosBoxTail, std::span(&value, 1));
  uint16_t result = 0;
  if (!AskRetryAbort("", text)) {
    AbortFlag() = true;
    result = 1;
  }
  SetLastDosError(0);
  return result;
}

}  // namespace qv
