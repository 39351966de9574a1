/*
 * Tests the formatting routine, the text form of the string list and its stored byte form.
 * FormatText fills printf-like specifiers from FormatValue items, and FormatConversions lists the
 * letters of the specifiers that take values. ParseStringListText and ReadStringListFile turn
 * numbered lines into a StringList or report a syntax error with its line. Serialize and
 * Deserialize turn a list into the signed, versioned record that kStoredSample spells out, and
 * Deserialize refuses damaged copies. Each test builds its own inputs, so no state passes between
 * tests.
 */
#include "framework/stream/string_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

using V = FormatValue;

// One formatting check: the format, the values it consumes in order, and the expected text, or
// null when only the length of the result is checked.
struct FormatCase {
  const char* format;
  std::vector<FormatValue> values;
  const char* expected;
};

// Example "[%05d]" with -42: the width of 5 counts the sign, so zero padding gives "-0042".
// Example "%x" with -1: the value is shown as 32 unsigned bits, so the result is "ffffffff".
TEST(FormatText, FillsSpecifiersLikeTheFrameworkRoutine) {
  const std::vector<FormatCase> cases = {
      {"plain text", {}, "plain text"},
      {"%s", {V::Text("abc")}, "abc"},
      {"%d", {V::Number(-42)}, "-42"},
      {"%c", {V::Number('A')}, "A"},
      {"%x/%X", {V::Number(255), V::Number(255)}, "ff/FF"},
      {"%x", {V::Number(-1)}, "ffffffff"},
      {"[%13s]", {V::Text("NAME.TXT")}, "[     NAME.TXT]"},
      {"[%-13s]", {V::Text("NAME.TXT")}, "[NAME.TXT     ]"},
      {"[%3d]", {V::Number(7)}, "[  7]"},
      {"[%-3d]", {V::Number(7)}, "[7  ]"},
      {"[%05d]", {V::Number(-42)}, "[-0042]"},
      {"%3d%%", {V::Number(5)}, "  5%"},
      {"100%%", {}, "100%"},
      {"[%.3s]", {V::Text("abcdef")}, "[abc]"},
      {"[%-6.2s]", {V::Text("abcdef")}, "[ab    ]"},
      {"%d of %s", {V::Number(3), V::Text("C:\\A")}, "3 of C:\\A"},
      {"[%2s]", {V::Text("a")}, "[ a]"},
      // Widths count characters, not bytes: "é" is one column.
      {"[%3s]", {V::Text("\xc3\xa9")}, "[  \xc3\xa9]"},
      {"[%.1s]", {V::Text("\xc3\xa9x")}, "[\xc3\xa9]"},
      {"%c", {V::Number(0xE9)}, "\xc3\xa9"},
      // Values of the other kind are converted, never refused.
      {"%s", {V::Number(12)}, "12"},
      {"%d", {V::Text("x")}, "x"},
      {"%c", {V::Text("xyz")}, "x"},
      {"%c", {V::Number(-5)}, "?"},
      // Too few values: the specifier yields only its padding.
      {"a%sb%dc", {}, "abc"},
      {"[%4d]", {}, "[    ]"},
      // Malformed specifiers are copied as they stand.
      {"%q", {V::Number(1)}, "%q"},
      {"50%", {}, "50%"},
      {"%-", {}, "%-"},
      {"%5", {}, "%5"},
      {"%5.z", {}, "%5.z"},
      // Extra values are ignored.
      {"%d", {V::Number(1), V::Number(2)}, "1"},
      // A huge width is capped instead of allocating without bound.
      {"%99999999999d", {V::Number(1)}, nullptr},
  };
  // A null expectation marks the huge-width case, which is checked only against the 255-character
  // cap.
  for (const FormatCase& c : cases) {
    std::string got = FormatText(c.format, c.values);
    if (c.expected == nullptr) {
      EXPECT_EQ(got.size(), 255u) << c.format;
    } else {
      EXPECT_EQ(got, c.expected) << c.format;
    }
  }
}

// Only value-taking specifiers give a letter. "%%" gives none, and malformed ones such as "%q" or
// a trailing "%" are dropped, so the third format yields an empty string.
TEST(FormatText, ConversionsListOneLetterPerValue) {
  EXPECT_EQ(FormatConversions("Error %d deleting %s."), "ds");
  EXPECT_EQ(FormatConversions("%3d%% of %-13s, %c"), "dsc");
  EXPECT_EQ(FormatConversions("100%% %q %"), "");
}

// Parses source that must be valid. A syntax error fails the calling test with its line and
// message, and the list is returned as far as it was filled.
StringList Parse(const std::string& source) {
  StringList list;
  StringListSyntaxError error;
  EXPECT_TRUE(ParseStringListText(source, list, error)) << error.line << ": " << error.message;
  return list;
}

TEST(StringListText, ReadsPlainQuotedAndEscapedTexts) {
  StringList list = Parse(
      "# comment\n"
      "\n"
      "   # indented comment\n"
      "7001 Please wait...\r\n"
      "7015 \"Deleting \"\n"
      "7016  leading blank kept\n"
      "7017 \"\"\n"
      "7018 a\\nb\\cc\\x41\\\\ \\\"q\\\"\n"
      "7019 \"ends in a backslash \\\\\"\n"
      "7020 say \"hi\" inside\n"
      "1 File not found");
  // Eight numbered lines give eight entries, so comments and the blank line must not create any.
  EXPECT_EQ(list.size(), 8u);
  EXPECT_EQ(list.Get(7001), "Please wait...");
  EXPECT_EQ(list.Get(7015), "Deleting ");
  EXPECT_EQ(list.Get(7016), " leading blank kept");
  EXPECT_TRUE(list.Contains(7017));
  EXPECT_EQ(list.Get(7017), "");
  // The literal is split after "\x03" so that the following "c" is not taken as another hex digit
  // of that escape.
  EXPECT_EQ(list.Get(7018),
            "a\nb\x03"
            "cA\\ \"q\"");
  EXPECT_EQ(list.Get(7019), "ends in a backslash \\");
  EXPECT_EQ(list.Get(7020), "say \"hi\" inside");
  EXPECT_EQ(list.Get(1), "File not found");
  // An absent number reads as empty text, just as 7017 does, so only Contains tells an absent
  // entry from a stored empty one.
  EXPECT_EQ(list.Get(9999), "");
  EXPECT_FALSE(list.Contains(9999));
}

// Each case is one malformed source, the line the error must name, and a fragment its message must
// contain.
TEST(StringListText, ReportsTheLineOfEachSyntaxError) {
  struct Case {
    const char* source;
    int line;
    const char* message_part;
  };
  const Case cases[] = {
      {"7001 ok\nabc\n", 2, "number"},
      {"7001 ok\n 7002 indented\n", 2, "first column"},
      {"70000 too big\n", 1, "65535"},
      {"7001\n", 1, "text missing"},
      {"7001x\n", 1, "blank after"},
      {"7001 a\n\n7001 b\n", 3, "already defined on line 1"},
      {"7001 \"open\n", 1, "unterminated"},
      {"7001 \"\n", 1, "unterminated"},
      {"7001 \"escaped end\\\"\n", 1, "unterminated"},
      {"7001 \"in\"side\"\n", 1, "quote inside"},
      {"7001 bad \\q\n", 1, "unknown escape"},
      {"7001 end\\\n", 1, "backslash ends"},
      {"7001 \\x4\n", 1, "two hexadecimal"},
      {"7001 \\xZZ\n", 1, "two hexadecimal"},
      {"7001 \\xff\n", 1, "UTF-8"},
      {"7001 \xff\n", 1, "UTF-8"},
  };
  // Only the fragment is matched, so the wording around it can change without failing these cases.
  for (const Case& c : cases) {
    StringList list;
    StringListSyntaxError error;
    EXPECT_FALSE(ParseStringListText(c.source, list, error)) << c.source;
    EXPECT_EQ(error.line, c.line) << c.source;
    EXPECT_NE(error.message.find(c.message_part), std::string::npos)
        << c.source << " -> " << error.message;
  }
}

// A file that cannot be opened has no line to blame, so the error line is 0.
TEST(StringListText, AnUnreadableFileIsLineZero) {
  StringList list;
  StringListSyntaxError error;
  EXPECT_FALSE(ReadStringListFile("/nonexistent/strings.txt", list, error));
  EXPECT_EQ(error.line, 0);
}

// The stored form of {1: "ab", 7001: ""}, written down byte by byte.
// clang-format off
const std::vector<uint8_t> kStoredSample = {
    'Q', 'V', 'S', 'L',  // signature
    0x01, 0x00,          // version 1
    0x02, 0x00, 0x00, 0x00,  // two entries
    0x01, 0x00, 0x02, 0x00, 'a', 'b',  // number 1, length 2, "ab"
    0x59, 0x1B, 0x00, 0x00,            // number 7001, length 0
};
// clang-format on

TEST(StringListStored, MatchesTheWrittenDownBytes) {
  // The entries are set in descending order, yet Serialize must write 1 before 7001, as
  // kStoredSample does.
  StringList list;
  list.Set(7001, "");
  list.Set(1, "ab");
  EXPECT_EQ(list.Serialize(), kStoredSample);
  std::string error;
  // Reading the written-down bytes back must give the same number-to-text map.
  auto back = StringList::Deserialize(kStoredSample, &error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_EQ(back->texts(), list.texts());
}

// Every damaged copy must fail and leave a non-empty error text.
TEST(StringListStored, RefusesDamagedRecords) {
  // Overwrites bytes of a copy of the sample starting at offset at. The sample layout puts the
  // signature at 0, the version at 4, the count at 6, the first length at 12 and the second number
  // at 16.
  auto with = [](size_t at, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> v = kStoredSample;
    std::copy(bytes.begin(), bytes.end(), v.begin() + static_cast<std::ptrdiff_t>(at));
    return v;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Dropping the last three bytes cuts into the header of the second record.
  std::vector<uint8_t> truncated(kStoredSample.begin(), kStoredSample.end() - 3);
  std::vector<uint8_t> trailing = kStoredSample;
  trailing.push_back(0);
  // "count one too many" claims three entries when only two follow. "text past the end" gives the
  // first text a length of FFFFh. "numbers out of order" sets the second number to 1, so the
  // numbers no longer rise.
  const Case cases[] = {
      {"empty", {}},
      {"header cut", std::vector<uint8_t>(kStoredSample.begin(), kStoredSample.begin() + 9)},
      {"signature", with(0, {'X'})},
      {"version", with(4, {2})},
      {"huge count", with(6, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"count one too many", with(6, {3})},
      {"text past the end", with(12, {0xFF, 0xFF})},
      {"numbers out of order", with(16, {0x01, 0x00})},
      {"truncated", truncated},
      {"trailing byte", trailing},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(StringList::Deserialize(c.bytes, &error).has_value()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
}  // namespace qv
