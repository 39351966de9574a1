// The catalog's one way to the error log. Logging and the opening of a definition report
// their failures here; they reach the program's error log unless a test installs a hook of
// its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::catalog {

// One value for the message's format: a number or a text.
using LogValue = std::variant<int32_t, std::string>;
using LogValues = std::vector<LogValue>;

// (message number, values, message-box options, code) -> the answer: 10 OK, 11 Cancel,
// 12 Yes, 13 No when a box was shown, 0 when none was.
using LogReportHook = std::function<uint16_t(int message, const LogValues& values, uint16_t options,
                                             std::string_view code)>;

// Message-box options of the reports made here: error kind, OK button; information kind,
// OK button (a notice that reports no failure).
constexpr uint16_t kErrorBoxOk = 0x0401;
constexpr uint16_t kInformationBoxOk = 0x0402;

uint16_t ReportLogError(int message, const LogValues& values, uint16_t options,
                        std::string_view code);

// Installs `hook` (empty: the error log again); returns the previous one.
LogReportHook SetLogReportHook(LogReportHook hook);

// Installs a hook for one scope (tests).
class ScopedLogReportHook {
 public:
  explicit ScopedLogReportHook(LogReportHook hook) : previous_(SetLogReportHook(std::move(hook))) {}
  ~ScopedLogReportHook() { SetLogReportHook(std::move(previous_)); }
  ScopedLogReportHook(const ScopedLogReportHook&) = delete;
  ScopedLogReportHook& operator=(const ScopedLogReportHook&) = delete;

 private:
  LogReportHook previous_;
};

}  // namespace qv::catalog
