/*
 * Checks how DeriveCountrySettings builds a CountrySettingsRecord from a country code and an
 * optional block of country information bytes, and that InitCountrySettings stores that result in
 * the global CountrySettings. Two helpers build the byte block: one where nothing is plausible,
 * and one with a chosen date format, separators and time format at fixed offsets. The tests cover
 * the compiled-in defaults, code 0 keeping them, the fallback for each code, which byte values are
 * accepted, and how the date format word maps to an order. The test that changes the global saves
 * it first and restores it afterwards.
 */
#include "util/country_settings.h"

#include <gtest/gtest.h>

#include <array>

namespace qv {
namespace {

using Info = std::array<uint8_t, kCountryInfoSize>;

// Country information where no value is plausible: date format FFFFh, separators FFh.
Info Implausible() {
  Info info;
  // fill sets every byte, so the array that was left uninitialised holds no indeterminate values.
  info.fill(0xFF);
  return info;
}

// The date format goes in as a little-endian word at offsets 0 and 1, so 2 becomes bytes 02h 00h.
// Thousands, decimal, date and time separators go at 7, 9, 0Bh and 0Dh. Every other byte stays
// zero because the array is value-initialised.
Info WithData(uint16_t dateFormat, char thousands, char decimal, char date, char time,
             uint8_t timeFormat = 1) {
  Info info{};
  info[kCountryTimeFormat] = timeFormat;
  info[0] = dateFormat & 0xFF;
  info[1] = dateFormat >> 8;
  info[7] = static_cast<uint8_t>(thousands);
  info[9] = static_cast<uint8_t>(decimal);
  info[0x0B] = static_cast<uint8_t>(date);
  info[0x0D] = static_cast<uint8_t>(time);
  return info;
}

TEST(CountrySettings, CompiledInDefaults) {
  // A default-constructed record carries the compiled-in defaults that code 0 and
  // InitCountrySettings(0, ...) must reproduce.
  const CountrySettingsRecord d;
  EXPECT_EQ(d.DateOrder, 0);
  EXPECT_EQ(d.DateSeparator, '/');
  EXPECT_TRUE(d.Clock24);
  EXPECT_EQ(d.TimeSeparator, ':');
  EXPECT_EQ(d.SecondsSeparator, ':');
  EXPECT_EQ(d.CountryDecimal, '.');
  EXPECT_EQ(d.CountryThousands, ',');
}

TEST(CountrySettings, CodeZeroKeepsDefaultsWhateverTheData) {
  const Info info = WithData(2, '.', ',', '-', '.');
  // The data is fully plausible, yet code 0 still yields the defaults. The null pointer shows code
  // 0 accepts a missing block.
  EXPECT_EQ(DeriveCountrySettings(0, info.data()), CountrySettingsRecord{});
  EXPECT_EQ(DeriveCountrySettings(0, nullptr), CountrySettingsRecord{});
}

TEST(CountrySettings, FallbacksByCountryCode) {
  struct Case {
    uint16_t code;
    CountrySettingsRecord want;  // order, date sep, 24h, time sep, seconds sep, decimal, thousands
  } cases[] = {
      {1, {0, '/', false, ':', ':', '.', ','}},  {2, {2, '-', true, ':', ':', ',', '.'}},
      {3, {1, '/', false, ':', ':', '.', ','}},  {30, {1, '/', true, ':', ':', '.', ','}},
      {31, {1, '-', true, ':', ':', ',', '.'}},  {33, {1, '.', true, 'h', ':', ',', '.'}},
      {36, {2, '-', true, ':', ':', ',', '.'}},  {39, {1, '/', true, '.', '.', ',', '.'}},
      {40, {1, '/', true, ':', ':', ',', '.'}},  {41, {1, '.', true, ',', ',', '.', ','}},
      {42, {2, '-', true, ':', ':', ',', '.'}},  {44, {1, '/', true, ':', ':', '.', ','}},
      {45, {1, '-', true, '.', '.', ',', '.'}},  {46, {2, '-', true, '.', '.', ',', '.'}},
      {47, {1, '.', true, ':', ':', ',', '.'}},  {48, {2, '-', true, ':', ':', ',', '.'}},
      {49, {1, '.', true, ':', ':', ',', '.'}},  {60, {1, '/', true, ':', ':', ',', '.'}},
      {61, {1, '/', true, ':', ':', '.', ','}},  {62, {1, '/', true, ':', ':', ',', '.'}},
      {351, {1, '-', true, ':', ':', ',', '.'}}, {358, {1, '.', true, '.', '.', ',', '.'}},
      {999, {1, '/', true, ':', ':', ',', '.'}}, {1000, {1, '/', true, ':', ':', '.', ','}},
  };
  // All-0xFF data rejects every field, so each code must give exactly what it gives with no data
  // at all.
  const Info junk = Implausible();
  for (const Case& c : cases) {
    EXPECT_EQ(DeriveCountrySettings(c.code, junk.data()), c.want) << "country " << c.code;
    EXPECT_EQ(DeriveCountrySettings(c.code, nullptr), c.want) << "country " << c.code;
  }
}

TEST(CountrySettings, PlausibleDataWinsOverTheCountryCode) {
  // Every value here is plausible, so country 49 takes order 2, '-', 'h', '.' and '\'' from the
  // data. Only the seconds separator ':' still comes from 49's fallback.
  const Info info = WithData(2, '\'', '.', '-', 'h');
  const CountrySettingsRecord s = DeriveCountrySettings(49, info.data());
  EXPECT_EQ(s, (CountrySettingsRecord{2, '-', true, 'h', ':', '.', '\''}));
  // The clock follows the host's time format (a locale with AM/PM), else the country code;
  // the seconds separator follows the country code only.
  EXPECT_TRUE(DeriveCountrySettings(1, info.data()).Clock24);
  EXPECT_FALSE(DeriveCountrySettings(49, WithData(2, '.', ',', '.', ':', 0).data()).Clock24);
  EXPECT_FALSE(DeriveCountrySettings(1, WithData(2, '.', ',', '.', ':', 7).data()).Clock24);
  // The data's time separator ':' does not reach the seconds separator, which stays country 39's
  // '.'.
  EXPECT_EQ(DeriveCountrySettings(39, WithData(0, ',', '.', '/', ':').data()).SecondsSeparator,
            '.');
}

TEST(CountrySettings, WhichValuesArePlausible) {
  // Country 44 falls back to 1, "/", ":", "." and ","; each row changes one value of
  // otherwise implausible data and says whether it is taken.
  struct Case {
    int offset;
    uint8_t value;
    bool taken;
  } cases[] = {
      {0x0B, '-', true},  {0x0B, '.', true},  {0x0B, '/', true},   {0x0B, ':', false},
      {0x0B, 0, false},   {0x0D, ',', true},  {0x0D, '.', true},   {0x0D, ':', true},
      {0x0D, 'h', true},  {0x0D, '-', false}, {0x09, ',', true},   {0x09, '.', true},
      {0x09, ' ', false}, {0x07, ' ', true},  {0x07, '\'', true},  {0x07, ',', true},
      {0x07, '.', true},  {0x07, '_', false}, {0x07, 0xC2, false},
  };
  for (const Case& c : cases) {
    Info info = Implausible();
    // Only one byte differs from all-0xFF. Any field the code rejects must therefore come out as
    // country 44's fallback.
    info[c.offset] = c.value;
    const CountrySettingsRecord s = DeriveCountrySettings(44, info.data());
    // Offsets 0Bh, 0Dh and 09h pick their fields. Every other offset in the table is 07h, the
    // thousands separator.
    const char got = c.offset == 0x0B   ? s.DateSeparator
                     : c.offset == 0x0D ? s.TimeSeparator
                     : c.offset == 0x09 ? s.CountryDecimal
                                        : s.CountryThousands;
    const char fallback = c.offset == 0x0B   ? '/'
                          : c.offset == 0x0D ? ':'
                          : c.offset == 0x09 ? '.'
                                             : ',';
    EXPECT_EQ(got, c.taken ? static_cast<char>(c.value) : fallback)
        << "offset " << c.offset << " value " << int(c.value);
  }
}

// The word is compared whole. 0x0102 gives 1, country 44's fallback, rather than the 2 its low
// byte alone would give.
TEST(CountrySettings, DateFormatIsTheWholeWord) {
  struct Case {
    uint16_t word;
    uint8_t order;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {0x0100, 1}, {0x0002 | 0x0100, 1}};
  for (const Case& c : cases) {
    Info info = Implausible();
    info[0] = c.word & 0xFF;
    info[1] = c.word >> 8;
    EXPECT_EQ(DeriveCountrySettings(44, info.data()).DateOrder, c.order) << c.word;
  }
}

TEST(CountrySettings, InitSetsTheGlobalRecord) {
  // The saved copy is put back at the end so later tests read the record they started with.
  const CountrySettingsRecord saved = CountrySettings;
  const Info junk = Implausible();
  InitCountrySettings(49, junk.data());
  EXPECT_EQ(CountrySettings, (CountrySettingsRecord{1, '.', true, ':', ':', ',', '.'}));
  // Code 0 resets every field to the defaults rather than keeping what country 49 set.
  InitCountrySettings(0, junk.data());
  EXPECT_EQ(CountrySettings, CountrySettingsRecord{});
  CountrySettings = saved;
}

}  // namespace
}  // namespace qv
