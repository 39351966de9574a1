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

// The walk both matchers share. With i in the mask and j in the name, both from the start:
// "*" moves i to the next "." of the mask (or its end) and j to the next "." of the name;
// "?" moves both on by one (j stops at the end of the name); "." requires a "." in the
// name unless the name is used up, and moves both on; any other character must equal the
// name's. The name matches when the mask is used up and j has reached the end of the name.
// A Text gives size(), Take(pos) (the character at pos, pos moved past it) and
// NextDot(pos) (the position of the next "." at or after pos, or size()).
template <class MaskText, class NameText>
bool WalkMask(const MaskText& mask, const NameText& name) {
  size_t i = 0;
  size_t j = 0;
  const size_t mask_end = mask.size();
  const size_t name_end = name.size();
  while (i < mask_end) {
    const char32_t m = mask.Take(i);
    if (m == U'*') {
      i = mask.NextDot(i);
      j = name.NextDot(j);
    } else if (m == U'?') {
      if (j < name_end) name.Take(j);
    } else if (m == U'.') {
      if (j < name_end && name.Take(j) != U'.') return false;
    } else if (j >= name_end || name.Take(j) != m) {
      return false;
    }
  }
  return j >= name_end;
}

// A text of folded characters as the walk reads it.
class FoldedText {
 public:
  explicit FoldedText(std::u32string_view text) : text_(text) {}
  size_t size() const { return text_.size(); }
  char32_t Take(size_t& pos) const { return text_[pos++]; }
  size_t NextDot(size_t pos) const {
    const size_t dot = text_.find(U'.', pos);
    return dot == std::u32string_view::npos ? text_.size() : dot;
  }

 private:
  std::u32string_view text_;
};

// A UTF-8 text as the mask walk reads it: each character folded with NationalUpCase, or
// the raw byte with a flag bit when the byte is not valid UTF-8, so that a stray byte
// never equals the letter with the same number. Positions are byte offsets.
class FoldingUtf8 {
 public:
  static constexpr char32_t kRawByte = 0x80000000;
  explicit FoldingUtf8(std::string_view text) : text_(text) {}
  size_t size() const { return text_.size(); }
  char32_t Take(size_t& pos) const {
    // Most names and masks are ASCII: a byte below 80h is its own character.
    const unsigned char b = static_cast<unsigned char>(text_[pos]);
    if (b < 0x80) {
      ++pos;
      return b >= 'a' && b <= 'z' ? b - 32 : b;
    }
    bool valid = true;
    const char32_t c = DecodeUtf8(text_, pos, &valid);
    return valid ? NationalUpCase(c) : (kRawByte | c);
  }
  // "." is a single byte in UTF-8 and never part of a longer sequence.
  size_t NextDot(size_t pos) const {
    const size_t dot = text_.find('.', pos);
    return dot == std::string_view::npos ? text_.size() : dot;
  }

 private:
  std::string_view text_;
};

}  // namespace

bool MatchMask(std::string_view name, std::string_view mask) {
  return WalkMask(FoldingUtf8(mask), FoldingUtf8(name));
}

bool MatchFoldedMask(std::u32string_view folded_name, std::u32string_view folded_mask) {
  return WalkMask(FoldedText(folded_mask), FoldedText(folded_name));
}

std::string NumberText(int64_t number, const CountrySettingsRecord& country) {
  constexpr size_t kMaxWidth = 12;
  // Work on the magnitude so the separator never lands between the sign and the digits.
  const uint64_t magnitude =
      number < 0 ? uint64_t{0} - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  if (number < 0) out += '-';
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += country.CountryThousands;
    out += digits[k];
  }
  // Ten digits with their separators and a sign take up to 14 columns; cutting them would
  // show another number, so such numbers go without separators (at most 11 columns for a
  // 32-bit figure; a larger one takes the columns it needs).
  if (out.size() > kMaxWidth) out = std::to_string(number);
  return out;
}

}  // namespace qv
