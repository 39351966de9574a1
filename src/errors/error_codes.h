// The program's error-code vocabulary: every code a failure is reported with, the message
// it shows, its box and the tone sounded before it. Codes are quoted exactly, trailing
// blanks included: a code ending in a blank separates itself from its message.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "errors/error_log.h"

namespace qv {

enum class Tone : uint8_t { kNone, kError, kQuestion };

struct ErrorCodeInfo {
  const char* code;
  uint16_t key;      // string-list message
  uint16_t options;  // log_box::*
  Tone tone;
};

// clang-format off
inline constexpr ErrorCodeInfo kErrorCodes[] = {
    {"PFL000", 7069, log_box::kNotice, Tone::kError},
    {"PFS000", 7068, log_box::kNotice, Tone::kError},
    {"FRL000 ", 7122, log_box::kNotice, Tone::kError},
    {"FRL001 ", 7122, log_box::kNotice, Tone::kError},
    {"FRL002 ", 7122, log_box::kNotice, Tone::kError},
    {"FRL003 ", 7122, log_box::kNotice, Tone::kError},
    {"FST001 ", 7123, log_box::kNotice, Tone::kError},
    {"FST002 ", 7123, log_box::kNotice, Tone::kError},
    {"FST003 ", 7123, log_box::kNotice, Tone::kError},
    {"FST004 ", 7123, log_box::kNotice, Tone::kError},
    {"VCL000 ", 7124, log_box::kNotice, Tone::kError},
    {"DVFS000", 7029, log_box::kNotice, Tone::kError},
    {"DVFS001 ", 7121, log_box::kNotice, Tone::kError},
    {"DVOP001 ", 7029, log_box::kNotice, Tone::kError},
    {"DVOP002 ", 7072, log_box::kNotice, Tone::kError},
    {"DVPP000 ", 7070, log_box::kNotice, Tone::kError},
    {"DVPP001 ", 7071, log_box::kNotice, Tone::kError},
    {"DVPP002 ", 7120, log_box::kNotice, Tone::kError},
    {"DVPP003 ", 7029, log_box::kNotice, Tone::kError},
    {"DVPP004 ", 7120, log_box::kNotice, Tone::kError},
    {"DVP005 ", 7120, log_box::kNotice, Tone::kError},
    {"DVRP001 ", 7069, log_box::kNotice, Tone::kError},
    {"DVSO001 ", 7029, log_box::kNotice, Tone::kError},
    {"DVSO002 ", 7072, log_box::kNotice, Tone::kError},
    {"DVWP001 ", 7068, log_box::kOkCancel, Tone::kError},
    {"DVWP002 ", 7068, log_box::kOkCancel, Tone::kError},
    {"DVCM01 ", 7068, log_box::kOkCancel, Tone::kError},
    {"DVCM02 ", 7069, log_box::kOkCancel, Tone::kError},
    {"DVCM03 ", 7069, log_box::kOkCancel, Tone::kError},
    {"DVCM04 ", 7069, log_box::kOkCancel, Tone::kError},
    {"DVCM05 ", 7069, log_box::kOkCancel, Tone::kError},
    {"DVCM06 ", 7130, log_box::kOkCancel, Tone::kError},
    {"DVRM000", 7066, log_box::kOkCancel, Tone::kError},
    {"DVRM005", 7068, log_box::kNotice, Tone::kError},
    {"DVRM010", 7031, log_box::kYesNo, Tone::kQuestion},
    {"DVRM015", 7067, log_box::kNotice, Tone::kError},
    {"DVRM020", 7067, log_box::kNotice, Tone::kError},
    {"DVRM025", 7067, log_box::kNotice, Tone::kNone},
    {"BDRM000", 7091, log_box::kConfirm, Tone::kQuestion},
    {"FVDB000", 7065, log_box::kNotice, Tone::kError},
    {"FVDB005", 7066, log_box::kNotice, Tone::kError},
    // The backup run: a destination that stores nothing (a tape).
    {"FVDB010", 7067, log_box::kNotice, Tone::kError},
    {"DRL000", 7128, log_box::kNotice, Tone::kNone},
    // Drive logging of names and files this host cannot catalogue.
    {"DRL001", 7175, log_box::kNotice, Tone::kNone},  // a name holding "\"
    {"DRL002", 7176, log_box::kNotice, Tone::kNone},  // a DOS path over 255 bytes
    {"DRL003", 7177, log_box::kNotice, Tone::kNone},  // a file of 2 GiB or more
    {"DRL004", 7178, log_box::kNotice, Tone::kNone},  // a directory that cannot be read
    // What a reading of the drives passed over: a notice, no failure.
    {"DRL005", 7220, log_box::kInformation, Tone::kNone},
};
// clang-format on

// The entry of a code (exact, blanks included), or nullptr.
const ErrorCodeInfo* FindErrorCode(std::string_view code);

// Sounds the code's tone, then ErrorLog with its message and box. An unknown code is
// reported as an error notice with no message text. Returns ErrorLog's answer.
uint16_t ReportCode(std::string_view code, std::span<const FormatValue> values);
inline uint16_t ReportCode(std::string_view code, std::initializer_list<FormatValue> values) {
  return ReportCode(code, std::span<const FormatValue>(values.begin(), values.size()));
}

}  // namespace qv
