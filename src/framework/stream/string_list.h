// The string list: the program's numbered texts (messages, labels, status-line hints and
// the texts of DOS error numbers), and the formatter that fills a text's specifiers from a
// list of values.
//
// Source form (resources/strings.txt, read by ParseStringListText): one text per line,
//   NUMBER TEXT          the text is the rest of the line after the first blank
//   NUMBER "TEXT"        the same, quoted so that leading and trailing blanks are visible
// with escapes \\ \" \n (line break) \c (03h, the centring control character) \xHH.
// Lines that are empty or start with '#' are comments. Numbers are 0 to 65535, each once.
//
// Stored form (the "Strings" record of the resource file, Serialize/Deserialize), all
// numbers little-endian:
//   "QVSL"  u16 version (1)  u32 count  then count times: u16 number, u16 length, bytes
// with the numbers strictly ascending.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One value for a format specifier: a number (%d %c %x) or a text (%s). A value of the
// other kind is converted rather than refused, so a mismatched text never crashes.
class FormatValue {
 public:
  static FormatValue Number(int64_t n) { return FormatValue(n, {}, false); }
  static FormatValue Text(std::string_view s) { return FormatValue(0, std::string(s), true); }

  bool is_text() const { return is_text_; }
  int64_t number() const { return number_; }
  const std::string& text() const { return text_; }

 private:
  FormatValue(int64_t n, std::string s, bool is_text)
      : number_(n), text_(std::move(s)), is_text_(is_text) {}
  int64_t number_;
  std::string text_;
  bool is_text_;
};

// Fills the specifiers of `format` from `values`, in order:
//   %[-][0][width][.precision](s|d|c|x|X)   and %% for a percent sign.
// '-' aligns left within the width, '0' pads numbers with zeros, the precision cuts a
// text to that many characters. Widths and precisions count characters (UTF-8 code
// points) and are capped at 255. A specifier without a value left produces nothing but
// its padding; a malformed specifier is copied as it stands.
std::string FormatText(std::string_view format, std::span<const FormatValue> values);

// The conversion letters of the specifiers of `format`, in order ("ds" for "%d of %s"):
// one letter per value the text takes (%% takes none).
std::string FormatConversions(std::string_view format);

class StringList {
 public:
  // The text of `number`, or an empty text when the list has none.
  const std::string& Get(uint16_t number) const;
  bool Contains(uint16_t number) const { return texts_.count(number) != 0; }
  void Set(uint16_t number, std::string text) { texts_[number] = std::move(text); }
  size_t size() const { return texts_.size(); }
  const std::map<uint16_t, std::string>& texts() const { return texts_; }

  // Get(number) with its specifiers filled from `values`.
  std::string Format(uint16_t number, std::span<const FormatValue> values) const {
    return FormatText(Get(number), values);
  }

  std::vector<uint8_t> Serialize() const;
  // Reads the stored form with bounds checks; on failure returns nothing and says why.
  static std::optional<StringList> Deserialize(std::span<const uint8_t> bytes, std::string* error);

 private:
  std::map<uint16_t, std::string> texts_;
};

struct StringListSyntaxError {
  int line = 0;  // 1-based line of the source text
  std::string message;
};

// Parses the source form into `out` (which is cleared first). Returns false at the first
// syntax error, described in `error`.
bool ParseStringListText(std::string_view source, StringList& out, StringListSyntaxError& error);

// Reads and parses a source file; an unreadable file is reported as line 0.
bool ReadStringListFile(const std::string& path, StringList& out, StringListSyntaxError& error);

class ResourceFile;
// The key the string list is stored under in the resource file.
inline constexpr char kStringListKey[] = "Strings";
// Fetches the string list from an open resource file; nothing when the record is missing
// or damaged (the program then cannot start), with the reason in `error`.
std::optional<StringList> FetchStringList(const ResourceFile& file, std::string* error);

}  // namespace qv
