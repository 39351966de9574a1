/*
 * Builds the global country settings record from a country code and an optional 32-byte host
 * country-information buffer. DeriveCountrySettings checks each buffer value against the few
 * values it accepts and, when the value is not one of them, takes the field from the per-code
 * helper tables below. InitCountrySettings stores the result in CountrySettings. Code 0 returns
 * the defaults and ignores the buffer.
 */
#include "util/country_settings.h"

#include <algorithm>
#include <initializer_list>

#include "host/little_endian.h"

namespace qv {

CountrySettingsRecord CountrySettings;

namespace {

bool In(uint16_t code, std::initializer_list<uint16_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool OneOf(char c, std::initializer_list<char> allowed) {
  return std::find(allowed.begin(), allowed.end(), c) != allowed.end();
}

// The countries that write 1.234,5 rather than 1,234.5.
bool CommaDecimal(uint16_t code) {
  return code == 2 || (code >= 31 && code <= 40) || code == 42 || (code >= 45 && code <= 60) ||
         (code >= 62 && code <= 999);
}

uint8_t DateOrderFor(uint16_t code) {
  if (code == 1) return 0;
  if (In(code, {2, 36, 37, 38, 42, 46, 48})) return 2;
  return 1;
}

char DateSeparatorFor(uint16_t code) {
  if (In(code, {2, 31, 36, 37, 38, 42, 45, 46, 48, 351})) return '-';
  if (In(code, {33, 41, 47, 49, 358})) return '.';
  return '/';
}

char TimeSeparatorFor(uint16_t code) {
  if (code == 41) return ',';
  if (In(code, {39, 45, 46, 358})) return '.';
  if (code == 33) return 'h';
  return ':';
}

char SecondsSeparatorFor(uint16_t code) {
  if (code == 41) return ',';
  if (In(code, {39, 45, 46, 358})) return '.';
  return ':';
}

}  // namespace

CountrySettingsRecord DeriveCountrySettings(uint16_t code,
                                            const uint8_t dosInfo[kCountryInfoSize]) {
  CountrySettingsRecord s;
  if (code == 0) return s;

  // Without data every value counts as implausible; NUL is never a plausible separator.
  auto byte = [&](int offset) -> char {
    return dosInfo ? static_cast<char>(dosInfo[offset]) : '\0';
  };
  // -1 when there is no buffer, so the 0..2 range test below fails and the code decides.
  const int dateFormat = dosInfo ? LoadU16(dosInfo + kCountryDateFormat) : -1;

  // Example: a stored word of 1 gives DateOrder 1. A word of 5 falls back to DateOrderFor, which
  // gives 0 for code 1.
  s.DateOrder =
      (dateFormat >= 0 && dateFormat <= 2) ? static_cast<uint8_t>(dateFormat) : DateOrderFor(code);
  const char date = byte(kCountryDateSeparator);
  s.DateSeparator = OneOf(date, {'-', '.', '/'}) ? date : DateSeparatorFor(code);
  // The host tells whether its locale writes times with AM/PM (0 twelve-hour, 1 24-hour);
  // any other value, or no data, leaves it to the country code.
  const int timeFormat = dosInfo ? dosInfo[kCountryTimeFormat] : -1;
  // The whole byte is compared with 0 and 1, so a value such as 3 falls back to the code. Without
  // a usable byte, only codes 1 and 3 get the 12-hour clock.
  s.Clock24 = (timeFormat == 0 || timeFormat == 1) ? timeFormat == 1 : !(code == 1 || code == 3);
  const char time = byte(kCountryTimeSeparator);
  s.TimeSeparator = OneOf(time, {',', '.', ':', 'h'}) ? time : TimeSeparatorFor(code);
  // The buffer is never consulted here: the seconds separator always comes from the country code.
  s.SecondsSeparator = SecondsSeparatorFor(code);
  const char decimal = byte(kCountryDecimal);
  s.CountryDecimal = OneOf(decimal, {',', '.'}) ? decimal : (CommaDecimal(code) ? ',' : '.');
  const char thousands = byte(kCountryThousands);
  // The accepted thousands separators are blank, apostrophe, comma and point. A NUL from a missing
  // buffer is none of them.
  s.CountryThousands =
      OneOf(thousands, {' ', '\'', ',', '.'}) ? thousands : (CommaDecimal(code) ? '.' : ',');
  return s;
}

void InitCountrySettings(uint16_t countryCode, const uint8_t dosInfo[kCountryInfoSize]) {
  CountrySettings = DeriveCountrySettings(countryCode, dosInfo);
}

}  // namespace qv
