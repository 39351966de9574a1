/*
 * Checks that locale conventions become a 32-byte country record, that a locale name gives a
 * country code with QV_COUNTRY taking precedence over the locale in the environment, and that
 * shell quoting keeps every byte literal.
 */
#include "host/country.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/host.h"

namespace qv {
namespace {

TEST(CountryData, BuiltFromTheLocaleConventions) {
  struct Case {
    LocaleConventions c;
    // A zero date_sep or time_sep marks a separator that is not ASCII, for which the record must
    // hold the fallback instead.
    uint8_t order, thousands, decimal, date_sep, time_sep, clock24;
  } cases[] = {
      // de_DE
      {{"%d.%m.%Y", "%T", ",", ".", "-€"}, 1, '.', ',', '.', ':', 1},
      // en_US
      {{"%m/%d/%Y", "%r", ".", ",", "-$"}, 0, ',', '.', '/', ':', 0},
      // ja_JP
      {{"%Y年%m月%d日", "%H時%M分%S秒", ".", ",", "-￥"}, 2, ',', '.', 0, 0, 1},
      // sv_SE: ISO dates, a no-break space between thousands
      {{"%F", "%H:%M:%S", ",", "\u00a0", "+kr"}, 2, ' ', ',', '-', ':', 1},
      // fr_FR: narrow no-break space
      {{"%d/%m/%Y", "%H:%M:%S", ",", "\u202f", "+€"}, 1, ' ', ',', '/', ':', 1},
      // C
      {{"%m/%d/%y", "%H:%M:%S", ".", "", ""}, 0, 0, '.', '/', ':', 1},
      // fi_FI: time with "."
      {{"%d.%m.%Y", "%H.%M.%S", ",", " ", "+€"}, 1, ' ', ',', '.', '.', 1},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 32> d = CountryDataFrom(c.c);
    SCOPED_TRACE(std::string(c.c.date_format));
    // The order byte follows the date format: month first gives 0, day first 1, year first (also
    // "%F") 2.
    EXPECT_EQ(d[0], c.order);
    EXPECT_EQ(d[1], 0);
    // The no-break spaces of sv_SE and fr_FR come out as a plain space; the empty thousands text
    // of C gives 0.
    EXPECT_EQ(d[0x07], c.thousands);
    EXPECT_EQ(d[0x08], 0);
    EXPECT_EQ(d[0x09], c.decimal);
    EXPECT_EQ(d[0x0B], c.date_sep ? c.date_sep : '/') << "a non-ASCII separator falls back";
    EXPECT_EQ(d[0x0D], c.time_sep ? c.time_sep : ':');
    // Only bit 0 is checked: "%r" gives 0, every other time format here gives 1.
    EXPECT_EQ(d[0x11] & 1, c.clock24);
  }
  std::array<uint8_t, 32> us = CountryDataFrom({"%m/%d/%Y", "%r", ".", ",", "-$"});
  // For "-$" byte 2 holds '$' and byte 3 is zero.
  EXPECT_EQ(us[2], '$');
  EXPECT_EQ(us[3], 0);
}

TEST(CountryCode, TelephoneCodeOfTheTerritory) {
  struct Case {
    const char* locale;
    int code;
  } cases[] = {
      {"de_DE.UTF-8", 49},
      {"en_US.UTF-8", 1},
      {"fr_CA.UTF-8", 2},
      {"en_CA", 1},
      {"fr_FR@euro", 33},
      {"sv_SE", 46},
      {"fi_FI.UTF-8", 358},
      {"pt_PT", 351},
      {"C", 0},
      {"C.UTF-8", 0},
      {"POSIX", 0},
      {"xx_ZZ", 0},
      {"en", 0},
  };
  // Codeset and "@" modifier do not change the code, fr_CA and en_CA differ so the language can
  // matter, and C, POSIX, an unknown territory or none give 0.
  for (const Case& c : cases) EXPECT_EQ(CountryCodeOfLocale(c.locale), c.code) << c.locale;
}

TEST(CountryCode, QvCountryWins) {
  setenv("QV_COUNTRY", "41", 1);
  EXPECT_EQ(CountryCodeFromEnvironment(), 41);
  std::array<uint8_t, 32> data;
  // A value that is not a number is passed over, so the code comes from LC_ALL.
  setenv("QV_COUNTRY", "junk", 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(CountryCodeFromEnvironment(), 49);
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(CountryCodeFromEnvironment(), 0);
  data = CountryDataFromEnvironment();
  EXPECT_EQ(data[0x09], '.');
  unsetenv("QV_COUNTRY");
  unsetenv("LC_ALL");
}

TEST(QuoteForShell, EveryByteStaysLiteral) {
  EXPECT_EQ(QuoteForShell("/home/me/a b"), "'/home/me/a b'");
  // An embedded quote closes the quoting, adds an escaped quote and reopens it.
  EXPECT_EQ(QuoteForShell("it's"), "'it'\\''s'");
  EXPECT_EQ(QuoteForShell(""), "''");
  EXPECT_EQ(QuoteForShell("$(rm -rf ~);`x`"), "'$(rm -rf ~);`x`'");
}

}  // namespace
}  // namespace qv
