// JSON strings for texts that may hold any bytes (names from a catalog, a medium or a
// resource file). Valid UTF-8 is kept as it is; quote and backslash are escaped, control
// characters (C0, DEL and C1) are written as \b \f \n \r \t or \u00XX; a byte that is not
// part of valid UTF-8 is written as \udcXX, XX its value in hex. U+DC80 to U+DCFF are lone
// low surrogates, which no real character encodes to, so a reader tells such a byte from
// a character and can turn it back into the byte (Python's "surrogateescape" does exactly
// that). The output is always valid JSON.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Appends `bytes` as a quoted JSON string, escaped as described above.
void AppendJsonString(std::string& out, std::string_view bytes);

inline std::string JsonString(std::string_view bytes) {
  std::string out;
  AppendJsonString(out, bytes);
  return out;
}

}  // namespace qv
