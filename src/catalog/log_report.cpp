/*
 * Sends catalog log reports through a replaceable hook whose default, ToErrorLog, turns each
 * number or text value into a FormatValue and calls the program's ErrorLog.
 */
#include "catalog/log_report.h"

#include <utility>

#include "errors/error_log.h"

namespace qv::catalog {

namespace {

uint16_t ToErrorLog(int message, const LogValues& values, uint16_t options,
                    std::string_view code) {
  std::vector<FormatValue> converted;
  converted.reserve(values.size());
  for (const LogValue& v : values) {
    if (const auto* n = std::get_if<int32_t>(&v))
      converted.push_back(FormatValue::Number(*n));
    else
      converted.push_back(FormatValue::Text(std::get<std::string>(v)));
  }
  return ErrorLog(static_cast<uint16_t>(message), converted, options, code);
}

LogReportHook& Hook() {
  static LogReportHook hook = &ToErrorLog;
  return hook;
}

}  // namespace

uint16_t ReportLogError(int message, const LogValues& values, uint16_t options,
                        std::string_view code) {
  return Hook()(message, values, options, code);
}

LogReportHook SetLogReportHook(LogReportHook hook) {
  // An empty hook puts the default back; the hook held before is returned, so a caller can restore
  // it.
  return std::exchange(Hook(), hook ? std::move(hook) : LogReportHook(&ToErrorLog));
}

}  // namespace qv::catalog
