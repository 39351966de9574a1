/*
 * Looks up a code in kErrorCodes by exact match, blanks included, then sounds that entry's tone
 * and logs its message key, box and code.
 */
#include "errors/error_codes.h"

namespace qv {

const ErrorCodeInfo* FindErrorCode(std::string_view code) {
  for (const ErrorCodeInfo& info : kErrorCodes)
    if (code == info.code) return &info;
  return nullptr;
}

uint16_t ReportCode(std::string_view code, std::span<const FormatValue> values) {
  const ErrorCodeInfo* info = FindErrorCode(code);
  if (info == nullptr) {
    ErrorTone();
    // An unknown code still reaches the log, as an error-toned notice with message key 0.
    return ErrorLog(0, values, log_box::kNotice, code);
  }
  if (info->tone == Tone::kError) ErrorTone();
  if (info->tone == Tone::kQuestion) QuestionTone();
  return ErrorLog(info->key, values, info->options, info->code);
}

}  // namespace qv
