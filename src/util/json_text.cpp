/*
 * Walks the bytes one decoded character at a time and appends each one either as its own bytes or
 * as an escape, inside a pair of quotes.
 */
#include "util/json_text.h"

#include "host/national_case.h"

namespace qv {
namespace {

void AppendUnicodeEscape(std::string& out, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t start = pos;
    bool valid = true;
    const char32_t c = DecodeUtf8(bytes, pos, &valid);
    if (!valid) {
      // DecodeUtf8 steps over one byte when the bytes at `start` are no character.
      AppendUnicodeEscape(out, 0xDC00u + static_cast<unsigned char>(bytes[start]));
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          AppendUnicodeEscape(out, static_cast<unsigned>(c));
        } else {
          // The character is copied as its original bytes from `start` to `pos`, so a multi-byte
          // sequence is kept exactly and never re-encoded.
          out.append(bytes.substr(start, pos - start));
        }
    }
  }
  out += '"';
}

}  // namespace qv
