#include "catalog/log_report.h"

#include <utility>

namespace qv::catalog {

namespace {
LogReportHook& Hook() {
  static LogReportHook hook;
  return hook;
}
}  // namespace

uint16_t ReportLogError(int message, const LogValues& values, uint16_t options,
                        std::string_view code) {
  const LogReportHook& hook = Hook();
  return hook ? hook(message, values, options, code) : 0;
}

LogReportHook SetLogReportHook(LogReportHook hook) {
  return std::exchange(Hook(), std::move(hook));
}

}  // namespace qv::catalog
