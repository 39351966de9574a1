// JSON output of the qvtool commands.
#pragma once

#include <string>
#include <string_view>

namespace qvtool {

// A JSON string for any bytes: valid UTF-8 passes as it is, control characters and the
// two specials are escaped, and a byte that is not part of valid UTF-8 becomes the
// character of the same number (\u00XX), so the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

inline std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

}  // namespace qvtool
