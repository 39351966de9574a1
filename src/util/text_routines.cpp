#include "util/text_routines.h"

#include "host/national_case.h"

namespace qv {

std::string UpCaseText(std::string_view text) { return NationalUpCaseText(text); }

std::string LowerCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string SqueezeBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

namespace {

std::string RightAligned(int number, size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

}  // namespace

std::string TwoDigits(int number, bool zeroFill) {
  std::string out = RightAligned(number, 2);
  if (zeroFill && out[0] == ' ') out[0] = '0';
  return out;
}

std::string FourDigits(int number) { return RightAligned(number, 4); }

std::string FormatDateTime(uint32_t packed, unsigned parts, const CountrySettingsRecord& country) {
  const unsigned date = packed >> 16;
  const unsigned time = packed & 0xFFFF;
  std::string out;
  if (parts & kDatePart) {
    const int day = date & 0x1F;
    const int month = (date >> 5) & 0x0F;
    const int year = 1980 + static_cast<int>(date >> 9);
    const std::string d = TwoDigits(day, true);
    const std::string m = TwoDigits(month, true);
    const std::string y = TwoDigits(year % 100, true);
    const char sep = country.DateSeparator;
    switch (country.DateOrder) {
      case 1:
        out = d + sep + m + sep + y;
        break;
      case 2:
        out = y + sep + m + sep + d;
        break;
      default:
        out = m + sep + d + sep + y;
        break;
    }
  }
  if (parts & kTimePart) {
    if (!out.empty()) out += ' ';
    const int hours = time >> 11;
    const int minutes = (time >> 5) & 0x3F;
    const int seconds = (time & 0x1F) * 2;
    const int shown = (!country.Clock24 && hours > 12) ? hours - 12 : hours;
    out += TwoDigits(shown, true);
    out += country.TimeSeparator;
    out += TwoDigits(minutes, true);
    out += country.SecondsSeparator;
    out += TwoDigits(seconds, true);
    if (!country.Clock24) out += hours < 12 ? 'a' : 'p';
  }
  return out;
}

std::string AttributeText(uint8_t attributes) {
  if (attributes & kAttrVolume) return "vol ";
  static constexpr std::string_view kDot = "\u00B7";
  struct Bit {
    uint8_t mask;
    char letter;
  };
  static constexpr Bit kBits[] = {
      {kAttrReadOnly, 'R'}, {kAttrArchive, 'A'}, {kAttrSystem, 'S'}, {kAttrHidden, 'H'}};
  std::string out;
  for (const Bit& b : kBits) {
    if (attributes & b.mask)
      out += b.letter;
    else
      out += kDot;
  }
  return out;
}

namespace {

// One character of a name or mask as MatchMask compares it: the folded code point, or the
// raw byte with a flag bit when the byte is not valid UTF-8, so that a stray byte never
// equals the letter with the same number.
constexpr char32_t kRawByte = 0x80000000;

char32_t FoldedAt(std::string_view text, size_t& pos) {
  bool valid = true;
  const char32_t c = DecodeUtf8(text, pos, &valid);
  return valid ? NationalUpCase(c) : (kRawByte | c);
}

// The next "." at or after pos, or the end; "." is a single byte in UTF-8 and never part
// of a longer sequence.
size_t NextDot(std::string_view text, size_t pos) {
  const size_t dot = text.find('.', pos);
  return dot == std::string_view::npos ? text.size() : dot;
}

}  // namespace

bool MatchMask(std::string_view name, std::string_view mask) {
  // i and j are byte offsets of character starts; j == name.size() means j has passed the
  // end of the name, which is all the algorithm ever asks of positions beyond it.
  size_t i = 0;
  size_t j = 0;
  while (i < mask.size()) {
    const char m = mask[i];
    if (m == '*') {
      i = NextDot(mask, i);
      j = NextDot(name, j);
    } else if (m == '?') {
      ++i;
      if (j < name.size()) DecodeUtf8(name, j);
    } else if (m == '.') {
      if (j < name.size()) {
        if (name[j] != '.') return false;
        ++j;
      }
      ++i;
    } else {
      if (j >= name.size()) return false;
      if (FoldedAt(mask, i) != FoldedAt(name, j)) return false;
    }
  }
  return j >= name.size();
}

std::string NumberText(int32_t number, const CountrySettingsRecord& country) {
  constexpr size_t kMaxWidth = 12;
  // Work on the magnitude so the separator never lands between the sign and the digits.
  const int64_t wide = number;
  const std::string digits = std::to_string(wide < 0 ? -wide : wide);
  std::string out;
  if (number < 0) out += '-';
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += country.CountryThousands;
    out += digits[k];
  }
  // Ten digits with their separators and a sign take up to 14 columns; cutting them would
  // show another number, so such numbers go without separators (at most 11 columns).
  if (out.size() > kMaxWidth) out = std::to_string(number);
  return out;
}

}  // namespace qv
