#include "volume/report.h"

#include "host/host.h"

namespace qv::volume {
namespace {
ErrorReporter& Reporter() {
  static ErrorReporter reporter;
  return reporter;
}
ToneSounder& Sounder() {
  static ToneSounder sounder;
  return sounder;
}
bool abort_flag = false;
bool overwrite_on_restore = false;
}  // namespace

ErrorReporter SetErrorReporter(ErrorReporter reporter) {
  ErrorReporter previous = std::move(Reporter());
  Reporter() = std::move(reporter);
  return previous;
}

uint16_t ReportError(int message, std::span<const ReportValue> values, uint16_t options,
                     std::string_view code) {
  if (!Reporter()) return answer::kNone;
  return Reporter()(message, values, options, code);
}

ToneSounder SetToneSounder(ToneSounder sounder) {
  ToneSounder previous = std::move(Sounder());
  Sounder() = std::move(sounder);
  return previous;
}

void SoundTone(Tone tone) {
  if (Sounder()) {
    Sounder()(tone);
    return;
  }
  CurrentHost().Bell();
}

bool AbortFlag() { return abort_flag; }
void SetAbortFlag(bool on) { abort_flag = on; }
bool OverwriteOnRestore() { return overwrite_on_restore; }
void SetOverwriteOnRestore(bool on) { overwrite_on_restore = on; }

}  // namespace qv::volume
