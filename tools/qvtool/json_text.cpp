/*
 * Builds a quoted JSON string by decoding the text one UTF-8 character at a time and either
 * escaping that character or copying its original bytes.
 */
#include "json_text.h"

#include <cstdio>

#include "host/national_case.h"

namespace qvtool {

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    bool valid = true;
    char32_t c = qv::DecodeUtf8(text, pos, &valid);
    char buf[8];
    if (!valid) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c) & 0xFF);
      out += buf;
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      // Copying the source bytes from start to pos keeps a valid multi-byte character exactly as
      // it was.
      out.append(text.substr(start, pos - start));
    }
  }
  out += '"';
}

}  // namespace qvtool
