/*
 * Upper-cases UTF-8 text for name comparison. NationalUpCaseText decodes each character with
 * DecodeUtf8, folds it with NationalUpCase and re-encodes it with AppendUtf8. Any byte that does
 * not begin a valid sequence is copied through as it is. NationalUpCase folds ASCII by arithmetic
 * and looks accented letters up in kFolds, where several fold to an unaccented capital.
 */
#include "host/national_case.h"

namespace qv {
namespace {

// The accented letters of the national table and what they become.
struct Fold {
  char32_t from, to;
};
// Searched linearly in order, so a character listed twice would take its first entry. A character
// absent from the table keeps its case.
constexpr Fold kFolds[] = {
    {U'ü', U'Ü'}, {U'é', U'É'}, {U'â', U'A'}, {U'ä', U'Ä'}, {U'à', U'A'}, {U'å', U'Å'},
    {U'ç', U'Ç'}, {U'ê', U'E'}, {U'ë', U'E'}, {U'è', U'E'}, {U'ï', U'I'}, {U'î', U'I'},
    {U'ì', U'I'}, {U'æ', U'Æ'}, {U'ô', U'O'}, {U'ö', U'Ö'}, {U'ò', U'O'}, {U'û', U'U'},
    {U'ù', U'U'}, {U'ÿ', U'Y'}, {U'¢', U'¥'}, {U'ƒ', U'F'}, {U'á', U'A'}, {U'í', U'I'},
    {U'ó', U'O'}, {U'ú', U'U'}, {U'ñ', U'Ñ'}, {U'ª', U'A'}, {U'º', U'O'},
};

}  // namespace

char32_t NationalUpCase(char32_t c) {
  // Lower-case ASCII letters lie 32 above the capitals: 'q' (0x71) minus 32 gives 'Q' (0x51).
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c < 0x80) return c;
  for (const Fold& f : kFolds)
    if (f.from == c) return f.to;
  return c;
}

char32_t DecodeUtf8(std::string_view s, size_t& pos, bool* valid) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  int extra = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    ++pos;
    if (valid) *valid = true;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    c = b0 & 0x07;
  } else {
    extra = -1;
  }
  // Requires all continuation bytes to lie inside the text. For example, a lead byte 0xC3 as the
  // last byte has pos + 1 == size and fails. An extra of -1 (a stray continuation byte or 0xF8 and
  // above) fails here too.
  bool ok = extra > 0 && pos + extra < s.size();
  for (int i = 1; ok && i <= extra; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) ok = false;
    // A byte outside 10xxxxxx clears ok and ends the loop; the partly built c is then discarded.
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  // Reject overlong forms, surrogates and values past the Unicode range.
  if (ok) {
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin is indexed by extra. For example, C0 80 decodes to 0, which is below 0x80, so it is
    // rejected as overlong.
    if (c < kMin[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) ok = false;
  }
  if (!ok) {
    ++pos;
    if (valid) *valid = false;
    return b0;
  }
  pos += extra + 1;
  if (valid) *valid = true;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes cover values up to 0x7FF: é (0xE9) gives 0xC3 then 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string NationalUpCaseText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = pos;
    bool valid = true;
    char32_t c = DecodeUtf8(s, pos, &valid);
    if (!valid) {
      // Copies the raw byte rather than the decoded value. AppendUtf8 would turn a returned 0xC3
      // into the two bytes C3 83 and change the text.
      out += s[start];
      continue;
    }
    AppendUtf8(out, NationalUpCase(c));
  }
  return out;
}

}  // namespace qv
