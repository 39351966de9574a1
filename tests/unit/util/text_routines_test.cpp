/*
 * Tests text helpers: national upper-casing, ASCII lower-casing, trimming and squeezing blanks,
 * padded digits, DOS date and time text shaped by a CountrySettingsRecord, attribute letters,
 * wildcard masks, and numbers with thousands separators. FormatDateTime takes a record explicitly
 * or, without one, reads the global CountrySettings. MatchMask and MatchFoldedMask run over the
 * same table; the latter gets text already decoded from UTF-8 and upper-cased per code point.
 */
#include "util/text_routines.h"

#include <gtest/gtest.h>

#include <climits>

#include "host/national_case.h"

namespace qv {
namespace {

// Packs a DOS date (high word) and time (low word); seconds are stored halved.
uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  // Worked example: Packed(1995, 3, 7, 14, 5, 8) gives date (15<<9)|(3<<5)|7 = 7783 and time
  // (14<<11)|(5<<5)|4 = 28836. An odd second loses one.
  const uint32_t date = ((year - 1980) << 9) | (month << 5) | day;
  const uint32_t time = (hour << 11) | (minute << 5) | (second / 2);
  return (date << 16) | time;
}

// Fields in order: date order, date separator, 24-hour clock, time separator, seconds separator,
// decimal, thousands.
const CountrySettingsRecord kUs{0, '/', false, ':', ':', '.', ','};
const CountrySettingsRecord kGerman{1, '.', true, ':', ':', ',', '.'};

TEST(TextRoutines, UpCaseTextFoldsNationalLetters) {
  EXPECT_EQ(UpCaseText("bär"), "BÄR");
  EXPECT_EQ(UpCaseText("señor"), "SEÑOR");
  EXPECT_EQ(UpCaseText("ä"), "Ä");
  EXPECT_EQ(UpCaseText("ñ"), "Ñ");
  // è and û lose their accents while é keeps its own, so the fold is decided letter by letter.
  EXPECT_EQ(UpCaseText("crème brûlée"), "CREME BRULÉE");
}

TEST(TextRoutines, LowerCaseAsciiTouchesOnlyAToZ) {
  EXPECT_EQ(LowerCaseAscii("README.TXT"), "readme.txt");
  // Letters outside A-Z and the punctuation on either side of A-Z and a-z come through unchanged.
  EXPECT_EQ(LowerCaseAscii("ÄÖÜ Az@[`{"), "ÄÖÜ az@[`{");
}

TEST(TextRoutines, TrimAndSqueeze) {
  struct Case {
    const char* in;
    const char* trimmed;
    const char* squeezed;
  } cases[] = {
      {" A B ", "A B", "AB"},
      {"", "", ""},
      {"   ", "", ""},
      {"*.* -*.BAK", "*.* -*.BAK", "*.*-*.BAK"},
      {"\tA ", "\tA", "\tA"},  // only the space is a blank
      {"  grüße  ", "grüße", "grüße"},
  };
  for (const Case& c : cases) {
    // Only the space counts as a blank: TrimBlanks drops it at both ends and SqueezeBlanks drops
    // every one.
    EXPECT_EQ(TrimBlanks(c.in), c.trimmed) << '"' << c.in << '"';
    EXPECT_EQ(SqueezeBlanks(c.in), c.squeezed) << '"' << c.in << '"';
  }
}

TEST(TextRoutines, TwoAndFourDigits) {
  // Widths are minimums: padding uses spaces, or zeros when asked, and longer numbers are never
  // cut.
  EXPECT_EQ(TwoDigits(7, false), " 7");
  EXPECT_EQ(TwoDigits(7, true), "07");
  EXPECT_EQ(TwoDigits(0, true), "00");
  EXPECT_EQ(TwoDigits(42, true), "42");
  EXPECT_EQ(TwoDigits(123, true), "123");
  EXPECT_EQ(FourDigits(7), "   7");
  EXPECT_EQ(FourDigits(1995), "1995");
  EXPECT_EQ(FourDigits(12345), "12345");
}

TEST(TextRoutines, FormatDateTimeInEveryOrder) {
  // t is 1995-03-07 14:05:08. Order 0 writes month/day/year, 1 day.month.year and 2
  // year-month-day. The time separator sits only between hour and minute, the seconds separator
  // before the seconds. Parts 0 give empty text.
  const uint32_t t = Packed(1995, 3, 7, 14, 5, 8);
  struct Case {
    CountrySettingsRecord country;
    unsigned parts;
    const char* want;
  } cases[] = {
      {kGerman, kDatePart, "07.03.95"},
      {kGerman, kDatePart | kTimePart, "07.03.95 14:05:08"},
      {kGerman, kTimePart, "14:05:08"},
      {kUs, kDatePart, "03/07/95"},
      {{2, '-', true, '.', '.', ',', '.'}, kDatePart | kTimePart, "95-03-07 14.05.08"},
      {{1, '.', true, 'h', ':', ',', '.'}, kTimePart, "14h05:08"},
      {kGerman, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(t, c.parts, c.country), c.want);
  // The year is its last two digits, also past 1999.
  EXPECT_EQ(FormatDateTime(Packed(2007, 12, 31, 0, 0, 0), kDatePart, kGerman), "31.12.07");
  EXPECT_EQ(FormatDateTime(Packed(1980, 1, 1, 0, 0, 0), kDatePart, kUs), "01/01/80");
}

// Hour 0 stays 00 rather than becoming 12; 12 takes 'p' and 13 becomes 01p. The suffix follows the
// seconds with no space.
TEST(TextRoutines, TwelveHourClock) {
  struct Case {
    int hour, minute, second;
    const char* want;
  } cases[] = {
      {0, 5, 8, "00:05:08a"},   {11, 59, 58, "11:59:58a"}, {12, 0, 0, "12:00:00p"},
      {13, 30, 0, "01:30:00p"}, {23, 0, 0, "11:00:00p"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(Packed(1995, 3, 7, c.hour, c.minute, c.second), kTimePart, kUs),
              c.want);
}

TEST(TextRoutines, FormatDateTimeReadsTheGlobalSettings) {
  const CountrySettingsRecord saved = CountrySettings;
  CountrySettings = kGerman;
  EXPECT_EQ(FormatDateTime(Packed(1995, 3, 7, 0, 0, 0), kDatePart), "07.03.95");
  CountrySettings = saved;
}

TEST(TextRoutines, FormatDateTimeSurvivesGarbage) {
  // Fields out of range are written as they are, never read past anything.
  EXPECT_EQ(FormatDateTime(0xFFFFFFFF, kDatePart | kTimePart, kUs), "15/31/07 19:63:62p");
  EXPECT_EQ(FormatDateTime(0, kDatePart | kTimePart, kGerman), "00.00.80 00:00:00");
}

// Bits 01h, 20h, 04h and 02h each own a column as R, A, S, H, with a middle dot when clear. Bit
// 08h replaces the whole text with "vol ", and bit 10h shows nothing.
TEST(TextRoutines, AttributeText) {
  struct Case {
    uint8_t attr;
    const char* want;
  } cases[] = {
      {0x00, "····"}, {0x01, "R···"}, {0x20, "·A··"}, {0x04, "··S·"}, {0x02, "···H"},
      {0x27, "RASH"}, {0x21, "RA··"}, {0x08, "vol "}, {0x28, "vol "}, {0x10, "····"},
  };
  for (const Case& c : cases) EXPECT_EQ(AttributeText(c.attr), c.want) << int(c.attr);
  // The middle dot is pinned by code point U+00B7 so the source file's encoding cannot hide a
  // different character.
  EXPECT_EQ(AttributeText(0), "\u00B7\u00B7\u00B7\u00B7");
}

TEST(TextRoutines, MatchMask) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"README", "*.*", true},
      {"README", "*.BAK", false},
      {"AB", "???", true},
      {"ABC", "A?C", true},
      {"AC", "A?C", false},
      {"FILE.BAK", "*.BAK", true},
      {"FILE.BAK", "*.BA", false},
      {"FILE.BAK", "*.B*", true},
      {"FILE.BAK", "*", false},  // "*" stops at the dot, the extension is left over
      {"FILE", "*", true},
      {"FILE.TXT", "FILE", false},
      {"FILE", "FILE.", true},
      {"FILE", "FILE.*", true},
      {"FILE.TXT", "????????.???", true},
      {"FILE.TXT", "FI?E.T?T", true},
      {"FILEXTXT", "FILE.TXT", false},
      {"", "*.*", true},
      {"", "", true},
      {"A", "", false},
      {"A~1.TMP", "*.~*", false},
      {"DATA.~01", "*.~*", true},
      {"ABCDEF", "A*X", true},  // what follows "*" up to the next dot is passed over
      // Case is folded on both sides, national letters included.
      {"readme.txt", "*.TXT", true},
      {"README.TXT", "read*.txt", true},
      {"bär.txt", "BÄR.*", true},
      {"BÄR.TXT", "bär.txt", true},
      {"señor", "SEÑOR", true},
      {"bar", "bär", false},
      // "?" takes one character, not one byte.
      {"bär", "b?r", true},
      {"日本.txt", "??.TXT", true},
      {"日本.txt", "?.TXT", false},
  };
  // The same walk over texts folded beforehand gives the same answers.
  auto fold = [](std::string_view text) {
    // DecodeUtf8 advances pos past one code point each call. Each code point is upper-cased alone,
    // giving the form MatchFoldedMask expects.
    std::u32string out;
    size_t pos = 0;
    while (pos < text.size()) out.push_back(NationalUpCase(DecodeUtf8(text, pos)));
    return out;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchMask(c.name, c.mask), c.match) << c.name << " / " << c.mask;
    EXPECT_EQ(MatchFoldedMask(fold(c.name), fold(c.mask)), c.match) << c.name << " / " << c.mask;
  }
}

TEST(TextRoutines, MatchMaskKeepsInvalidBytesApart) {
  // A stray byte E4h is not the letter U+00E4 and only matches itself or "?".
  const std::string stray = "b\xe4r";
  EXPECT_FALSE(MatchMask(stray, "bär"));
  EXPECT_FALSE(MatchMask("bär", stray));
  // The stray byte still matches itself while b and r fold across case.
  EXPECT_TRUE(MatchMask(stray, "B\xe4R"));
  EXPECT_TRUE(MatchMask(stray, "b?r"));
  // Each invalid byte counts as one character for "?".
  EXPECT_TRUE(MatchMask("\xff\xfe", "??"));
}

TEST(TextRoutines, NumberText) {
  const CountrySettingsRecord blank{1, '.', true, ':', ':', ',', ' '};
  struct Case {
    int32_t n;
    const CountrySettingsRecord& country;
    const char* want;
  } cases[] = {
      {0, kUs, "0"},
      {999, kUs, "999"},
      {1000, kUs, "1,000"},
      {1234567, kUs, "1,234,567"},
      {1234567, kGerman, "1.234.567"},
      {1234567, blank, "1 234 567"},
      {-1, kUs, "-1"},
      {-999, kUs, "-999"},
      {-1000, kUs, "-1,000"},
      {-123456, kUs, "-123,456"},
      {999999999, kUs, "999,999,999"},
      {-123456789, kUs, "-123,456,789"},  // exactly 12 characters
      // Too wide with separators: written without them rather than cut to another number.
      {1000000000, kUs, "1000000000"},
      {INT32_MAX, kGerman, "2147483647"},
      {-999999999, kUs, "-999,999,999"},
      {-1000000000, kUs, "-1000000000"},
      {INT32_MIN, kUs, "-2147483648"},
  };
  // The results are checked against a 12-character limit. "1,000,000,000" would take 13, so that
  // value falls back to plain digits, while "-123,456,789" just fits.
  for (const Case& c : cases) {
    const std::string got = NumberText(c.n, c.country);
    EXPECT_EQ(got, c.want) << c.n;
    EXPECT_LE(got.size(), 12u) << c.n;
  }
}

}  // namespace
}  // namespace qv
