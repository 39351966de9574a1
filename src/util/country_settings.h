// How dates, times and numbers are written for the user's country. One global record,
// derived once at start-up from the host's country information and its country code.
#pragma once

#include <cstdint>

namespace qv {

struct CountrySettingsRecord {
  uint8_t DateOrder = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char DateSeparator = '/';
  bool Clock24 = true;  // false: 12-hour clock with "a" or "p"
  char TimeSeparator = ':';
  char SecondsSeparator = ':';
  char CountryDecimal = '.';
  char CountryThousands = ',';

  bool operator==(const CountrySettingsRecord&) const = default;
};

// The settings every routine reads; holds the compiled-in defaults until
// InitCountrySettings runs.
extern CountrySettingsRecord CountrySettings;

// Byte offsets in the 32-byte country-information buffer (the DOS "get country
// information" layout).
inline constexpr int kCountryInfoSize = 32;
inline constexpr int kCountryDateFormat = 0x00;  // 16-bit word, little-endian
inline constexpr int kCountryThousands = 0x07;
inline constexpr int kCountryDecimal = 0x09;
inline constexpr int kCountryDateSeparator = 0x0B;
inline constexpr int kCountryTimeSeparator = 0x0D;
// Bit 0: the 24-hour clock (clear when the host locale writes times with AM/PM).
inline constexpr int kCountryTimeFormat = 0x11;

// Country code 0 (unknown) keeps every default. Otherwise each field comes from dosInfo
// when its value there is plausible, else from the country code. dosInfo may be null:
// then every field comes from the country code.
CountrySettingsRecord DeriveCountrySettings(uint16_t countryCode,
                                            const uint8_t dosInfo[kCountryInfoSize]);

// Sets the global record; called once during start-up before any window exists.
void InitCountrySettings(uint16_t countryCode, const uint8_t dosInfo[kCountryInfoSize]);

}  // namespace qv
