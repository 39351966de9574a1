/*
 * Holds the volume engine's report and tone hooks in function-local statics. It also forwards the
 * abort flag and the overwrite-on-restore preference to program-wide state. By default,
 * ReportError converts each ReportValue into the error log's FormatValue and calls ErrorLog.
 * SoundTone plays the error log's tones unless a sounder is installed. Tests swap either hook and
 * get the previous one back to restore it.
 */
#include "volume/report.h"

#include <vector>

#include "errors/error_log.h"
#include "errors/program_strings.h"
#include "settings/preferences.h"

namespace qv::volume {
namespace {

// Until a test installs another, reports go to the program's error log.
uint16_t ToErrorLog(int message, std::span<const ReportValue> values, uint16_t options,
                    std::string_view code) {
  std::vector<FormatValue> converted;
  converted.reserve(values.size());
  for (const ReportValue& v : values)
    converted.push_back(v.is_text ? FormatValue::Text(v.text) : FormatValue::Number(v.number));
  return ErrorLog(static_cast<uint16_t>(message), converted, options, code);
}

ErrorReporter& Reporter() {
  // Initialised on first use, so the hook is set before any report goes through it.
  static ErrorReporter reporter = &ToErrorLog;
  return reporter;
}

ToneSounder& Sounder() {
  static ToneSounder sounder;
  return sounder;
}

}  // namespace

ErrorReporter SetErrorReporter(ErrorReporter reporter) {
  ErrorReporter previous = std::move(Reporter());
  // An empty reporter is replaced by the error-log one, so Reporter() is never empty and
  // ReportError can call it without a check.
  Reporter() = reporter ? std::move(reporter) : ErrorReporter(&ToErrorLog);
  return previous;
}

uint16_t ReportError(int message, std::span<const ReportValue> values, uint16_t options,
                     std::string_view code) {
  return Reporter()(message, values, options, code);
}

ToneSounder SetToneSounder(ToneSounder sounder) {
  ToneSounder previous = std::move(Sounder());
  // Unlike the reporter, the sounder may be set empty; SoundTone then falls back to the error
  // log's tones.
  Sounder() = std::move(sounder);
  return previous;
}

void SoundTone(Tone tone) {
  if (Sounder()) {
    Sounder()(tone);
    return;
  }
  switch (tone) {
    case Tone::kError:
      ErrorTone();
      break;
    case Tone::kQuestion:
      QuestionTone();
      break;
    case Tone::kDone:
      DoneTone();
      break;
  }
}

bool AbortFlag() { return qv::AbortFlag(); }
void SetAbortFlag(bool on) { qv::AbortFlag() = on; }
bool OverwriteOnRestore() { return settings::Prefs().block.overwrite_on_restore != 0; }
// The preference is stored as 1 or 0.
void SetOverwriteOnRestore(bool on) { settings::Prefs().block.overwrite_on_restore = on ? 1 : 0; }

}  // namespace qv::volume
