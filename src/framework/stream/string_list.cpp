/*
 * Formats numbered texts and moves the string list between three forms: source text, the stored
 * record and the in-memory map. FormatText walks a format once. It copies plain bytes, turns %%
 * into one percent sign, and hands each specifier ReadSpec recognises to Convert with the next
 * value. FormatConversions runs the same scan but collects only the letters. ParseStringListText
 * reads source lines through Unescape and a UTF-8 check into a StringList, and ReadStringListFile
 * feeds it a whole file. Serialize and Deserialize write and check the stored record that
 * FetchStringList reads from a resource file.
 */
#include "framework/stream/string_list.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "framework/stream/resource_file.h"
#include "host/little_endian.h"
#include "host/national_case.h"

namespace qv {

namespace {

// Upper bound for both width and precision; a larger number in a specifier is cut to this.
constexpr size_t kMaxWidth = 255;

// Counts UTF-8 code points by letting DecodeUtf8 advance pos once per character, so a multi-byte
// character counts once; Convert measures widths with it.
size_t CountChars(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) DecodeUtf8(s, pos);
  return n;
}

// The first `chars` characters of s, cut on a character boundary.
std::string_view FirstChars(std::string_view s, size_t chars) {
  size_t pos = 0;
  for (size_t n = 0; n < chars && pos < s.size(); ++n) DecodeUtf8(s, pos);
  return s.substr(0, pos);
}

// Builds the digits from the lowest up, inserting each at the front; the do-while loop makes 0
// give "0" rather than an empty text. Hex(255, true) is "FF" and Hex(-1, false) is "ffffffff".
std::string Hex(int64_t n, bool upper) {
  // Negative numbers show as the 32-bit pattern they have in a stored value.
  uint64_t u = n < 0 ? static_cast<uint32_t>(n) : static_cast<uint64_t>(n);
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[u % 16]);
    u /= 16;
  } while (u != 0);
  return out;
}

// Result of ReadSpec: the flags, width and precision of one specifier, its conversion letter, and
// where scanning resumes. valid stays false when no known letter follows, and end then marks how
// far the flags and digits went.
struct Spec {
  bool valid = false;
  bool left = false;
  bool zero = false;
  size_t width = 0;
  bool has_precision = false;
  size_t precision = 0;
  char conversion = 0;
  size_t end = 0;  // index just past the specifier
};

// Reads the specifier starting at format[start] == '%'.
Spec ReadSpec(std::string_view format, size_t start) {
  Spec spec;
  size_t i = start + 1;
  // Flags may come in any order and repeat. A leading 0 is taken as a flag, so in "%05d" the width
  // is 5 with zero padding.
  while (i < format.size() && (format[i] == '-' || format[i] == '0')) {
    (format[i] == '-' ? spec.left : spec.zero) = true;
    ++i;
  }
  // Accumulates digits into value, holding it at 100000 while reading so a long digit run cannot
  // overflow, then cuts it to kMaxWidth: "%300d" gets width 255.
  auto read_number = [&](size_t& value) {
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      value = std::min<size_t>(value * 10 + static_cast<size_t>(format[i] - '0'), 100000);
      ++i;
    }
    value = std::min(value, kMaxWidth);
  };
  read_number(spec.width);
  // A dot with no digits after it still sets a precision of 0, so "%.s" produces an empty text.
  if (i < format.size() && format[i] == '.') {
    ++i;
    spec.has_precision = true;
    read_number(spec.precision);
  }
  // Any other letter, or the end of the format, leaves valid false with end at that position.
  // FormatText then copies the specifier up to end unchanged and treats the following character as
  // ordinary format text.
  if (i < format.size()) {
    char c = format[i];
    if (c == 's' || c == 'd' || c == 'c' || c == 'x' || c == 'X') {
      spec.valid = true;
      spec.conversion = c;
      ++i;
    }
  }
  spec.end = i;
  return spec;
}

// Turns one value into text for one specifier, then applies precision and padding. A null value
// gives an empty body, so only the padding appears. A text given to %d or %x is copied as it is
// and counts as not numeric, so the precision cuts it and it is never zero-padded.
std::string Convert(const Spec& spec, const FormatValue* value) {
  std::string body;
  bool numeric = false;
  if (value != nullptr) {
    switch (spec.conversion) {
      case 's':
        body = value->is_text() ? value->text() : std::to_string(value->number());
        break;
      case 'd':
        numeric = !value->is_text();
        body = value->is_text() ? value->text() : std::to_string(value->number());
        break;
      case 'x':
      case 'X':
        numeric = !value->is_text();
        body = value->is_text() ? value->text() : Hex(value->number(), spec.conversion == 'X');
        break;
      case 'c':
        if (value->is_text()) {
          body = std::string(FirstChars(value->text(), 1));
        } else {
          int64_t n = value->number();
          // Numbers that are negative, above 10FFFFh or in the surrogate range D800h to DFFFh are
          // not code points and print as '?'.
          bool ok = n >= 0 && n <= 0x10FFFF && !(n >= 0xD800 && n <= 0xDFFF);
          AppendUtf8(body, ok ? static_cast<char32_t>(n) : U'?');
        }
        break;
    }
  }
  // The precision cuts texts only; for a number it does nothing, so "%.2d" with 12345 prints
  // 12345.
  if (spec.has_precision && !numeric) body = std::string(FirstChars(body, spec.precision));
  size_t length = CountChars(body);
  // The width is a minimum in characters, so a longer body is returned whole.
  if (length >= spec.width) return body;
  size_t pad = spec.width - length;
  if (spec.left) return body + std::string(pad, ' ');
  // Zeros go after a leading minus sign: -5 with "%04d" becomes "-005". Left alignment and texts
  // are padded with blanks.
  if (spec.zero && numeric) {
    size_t sign = (!body.empty() && body[0] == '-') ? 1 : 0;
    return body.substr(0, sign) + std::string(pad, '0') + body.substr(sign);
  }
  return std::string(pad, ' ') + body;
}

constexpr char kMagic[4] = {'Q', 'V', 'S', 'L'};
constexpr size_t kHeaderSize = 10;  // magic, version, count

}  // namespace

// Each valid specifier takes the next value in order whether or not one is left, and surplus
// values are ignored. A '%' at the very end of the format has no letter, so it is copied as it
// stands.
std::string FormatText(std::string_view format, std::span<const FormatValue> values) {
  std::string out;
  out.reserve(format.size());
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }
    Spec spec = ReadSpec(format, i);
    if (!spec.valid) {
      out.append(format.substr(i, spec.end - i));
      i = spec.end;
      continue;
    }
    // Running past the values gives Convert a null pointer rather than an index past the span.
    const FormatValue* value = next < values.size() ? &values[next] : nullptr;
    ++next;
    out += Convert(spec, value);
    i = spec.end;
  }
  return out;
}

// Scans exactly as FormatText does, so its letters match one to one the values FormatText would
// consume: "%5.2s and %%d" gives "s".
std::string FormatConversions(std::string_view format) {
  std::string conversions;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      ++i;
    } else if (i + 1 < format.size() && format[i + 1] == '%') {
      i += 2;
    } else {
      Spec spec = ReadSpec(format, i);
      if (spec.valid) conversions.push_back(spec.conversion);
      i = spec.end;
    }
  }
  return conversions;
}

// Missing numbers get a reference to one shared static empty string, so the result never refers to
// a temporary.
const std::string& StringList::Get(uint16_t number) const {
  static const std::string kEmpty;
  auto it = texts_.find(number);
  return it == texts_.end() ? kEmpty : it->second;
}

// Writes the four signature bytes, version 1, and the 32-bit count as its low then high 16-bit
// halves, which is its little-endian form. Then follows one entry per text in the ascending order
// the map iterates in.
std::vector<uint8_t> StringList::Serialize() const {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  AppendU16(out, 1);
  uint32_t count = static_cast<uint32_t>(texts_.size());
  AppendU16(out, count & 0xFFFF);
  AppendU16(out, count >> 16);
  for (const auto& [number, text] : texts_) {
    // Texts longer than a 16-bit length are cut; the source reader never makes one.
    size_t length = std::min<size_t>(text.size(), 0xFFFF);
    AppendU16(out, number);
    AppendU16(out, static_cast<uint32_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return out;
}

// Checks each length against the bytes left before reading it. A record is accepted only with
// version 1, strictly ascending numbers and no bytes left over. error, when given, receives the
// reason prefixed with "string list: ".
std::optional<StringList> StringList::Deserialize(std::span<const uint8_t> bytes,
                                                  std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<StringList> {
    if (error != nullptr) *error = "string list: " + why;
    return std::nullopt;
  };
  if (bytes.size() < kHeaderSize) return fail("record shorter than its header");
  if (!std::equal(kMagic, kMagic + 4, bytes.begin())) return fail("bad signature");
  if (LoadU16(bytes.data() + 4) != 1) return fail("unknown version");
  uint32_t count = LoadU32(bytes.data() + 6);
  // Every entry takes at least 4 bytes: refuse counts the record cannot hold before
  // looping over them.
  if (count > (bytes.size() - kHeaderSize) / 4) return fail("count exceeds the record");
  StringList list;
  size_t pos = kHeaderSize;
  // Starting at -1 lets number 0 come first; the signed comparison with the previous number
  // refuses both repeats and descending numbers.
  int32_t previous = -1;
  for (uint32_t n = 0; n < count; ++n) {
    if (bytes.size() - pos < 4) return fail("entry header past the end");
    uint32_t number = LoadU16(bytes.data() + pos);
    uint32_t length = LoadU16(bytes.data() + pos + 2);
    pos += 4;
    if (static_cast<int32_t>(number) <= previous) return fail("numbers out of order");
    if (bytes.size() - pos < length) return fail("text past the end");
    // Because the numbers were checked to ascend, each entry belongs at the end of the map, and
    // the hint makes each insertion constant time.
    list.texts_.emplace_hint(
        list.texts_.end(), static_cast<uint16_t>(number),
        std::string(reinterpret_cast<const char*>(bytes.data() + pos), length));
    pos += length;
    previous = static_cast<int32_t>(number);
  }
  // Trailing bytes make the record invalid even when all count entries read cleanly.
  if (pos != bytes.size()) return fail("bytes after the last entry");
  return list;
}

namespace {

// Sets v to the value of one hexadecimal digit of either case; for any other character it returns
// false and leaves v alone.
bool HexDigit(char c, int& v) {
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  else
    return false;
  return true;
}

// Rejects the text at the first character DecodeUtf8 flags as invalid; an empty text passes.
bool ValidUtf8(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    bool valid = true;
    DecodeUtf8(s, pos, &valid);
    if (!valid) return false;
  }
  return true;
}

// Unescapes `raw`; on failure returns false with the reason.
bool Unescape(std::string_view raw, bool quoted, std::string& out, std::string& why) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '"' && quoted) {
      why = "a quote inside a quoted text must be written \\\"";
      return false;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= raw.size()) {
      why = "a backslash ends the text (write \\\\ for one backslash)";
      return false;
    }
    char e = raw[++i];
    switch (e) {
      case '\\':
        out.push_back('\\');
        break;
      case '"':
        out.push_back('"');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'c':
        out.push_back('\x03');
        break;
      case 'x': {
        int hi = 0, lo = 0;
        // Both digits must lie inside raw, so "\x4" at the end of the text fails.
        if (i + 2 >= raw.size() || !HexDigit(raw[i + 1], hi) || !HexDigit(raw[i + 2], lo)) {
          why = "\\x needs two hexadecimal digits";
          return false;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        why = std::string("unknown escape \\") + e;
        return false;
    }
  }
  return true;
}

}  // namespace

// Stops at the first bad line, leaving out with the texts of the lines before it. Lines may end in
// CR LF, and lines that are blank or whose first non-blank is '#' are skipped. Only one blank
// after the number is a separator and any further blanks belong to the text, so "5  a" stores "
// a".
bool ParseStringListText(std::string_view source, StringList& out, StringListSyntaxError& error) {
  out = StringList();
  // Remembers the line that defined each number, for the duplicate message.
  std::map<uint16_t, int> defined_on;
  int line_number = 0;
  size_t start = 0;
  auto fail = [&](const std::string& why) {
    error.line = line_number;
    error.message = why;
    return false;
  };
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    // An indented line that is not a comment is refused rather than trimmed.
    if (first != 0) return fail("a text line must start with its number in the first column");
    size_t i = 0;
    uint32_t number = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
      number = number * 10 + static_cast<uint32_t>(line[i] - '0');
      // Checked after each digit, so the value never exceeds 65535 and 65536 fails on its last
      // digit; leading zeros are accepted, so 007 is 7.
      if (number > 0xFFFF) return fail("number above 65535");
      ++i;
    }
    if (i == 0) return fail("expected a number at the start of the line");
    if (i == line.size()) return fail("text missing after the number (write \"\" for none)");
    if (line[i] != ' ' && line[i] != '\t') return fail("expected a blank after the number");
    std::string_view raw = line.substr(i + 1);
    bool quoted = !raw.empty() && raw.front() == '"';
    if (quoted) {
      // The closing quote is the last character, unless an odd run of backslashes
      // escapes it.
      bool closed = raw.size() >= 2 && raw.back() == '"';
      if (closed) {
        size_t backslashes = 0;
        // Counts the backslashes just before the closing quote, never looking at index 0, the
        // opening quote. In a quote, two backslashes and a quote, the run is 2, so the text closes
        // and holds one backslash. In a quote, a, backslash and quote, the run is 1 and the last
        // quote is escaped.
        for (size_t k = raw.size() - 1; k > 1 && raw[k - 1] == '\\'; --k) ++backslashes;
        closed = backslashes % 2 == 0;
      }
      if (!closed) return fail("unterminated quoted text");
      // Strips both quotes; a text of just two quotes leaves raw empty.
      raw = raw.substr(1, raw.size() - 2);
    }
    std::string text, why;
    if (!Unescape(raw, quoted, text, why)) return fail(why);
    // Validity is checked on the unescaped bytes, so escapes cannot produce invalid UTF-8.
    if (!ValidUtf8(text)) return fail("the text is not valid UTF-8");
    // The duplicate check runs only after the text proved valid, so a bad text on a repeated
    // number is reported as its own syntax error.
    auto [it, inserted] = defined_on.emplace(static_cast<uint16_t>(number), line_number);
    if (!inserted) {
      return fail("number " + std::to_string(number) + " is already defined on line " +
                  std::to_string(it->second));
    }
    out.Set(static_cast<uint16_t>(number), std::move(text));
  }
  return true;
}

bool ReadStringListFile(const std::string& path, StringList& out, StringListSyntaxError& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error.line = 0;
    error.message = "cannot open " + path;
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return ParseStringListText(buffer.str(), out, error);
}

// The record found under kStringListKey goes to Deserialize, which does all checking; a missing
// record is reported here with the same "string list: " prefix.
std::optional<StringList> FetchStringList(const ResourceFile& file, std::string* error) {
  auto record = file.Get(kStringListKey);
  if (!record) {
    if (error != nullptr) *error = "string list: no record \"Strings\" in the resource file";
    return std::nullopt;
  }
  return StringList::Deserialize(*record, error);
}

}  // namespace qv
