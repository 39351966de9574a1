// Country information from the host locale: the DOS country code and the 32-byte DOS
// country-information buffer, built from a locale's conventions.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qv {

// The locale's text conventions that the buffer is built from (nl_langinfo values).
struct LocaleConventions {
  std::string_view date_format = "%m/%d/%y";  // D_FMT
  std::string_view time_format = "%H:%M:%S";  // T_FMT
  std::string_view decimal = ".";             // RADIXCHAR
  std::string_view thousands;                 // THOUSEP
  std::string_view currency;                  // CRNCYSTR (with its leading -, + or .)
};

std::array<uint8_t, 32> CountryDataFrom(const LocaleConventions& conventions);

// The DOS country code (telephone code) of a locale name ("de_DE.UTF-8" gives 49,
// "fr_CA" gives 2, Canadian French on DOS); 0 for "C", "POSIX" and unknown territories.
int CountryCodeOfLocale(std::string_view locale_name);

// QV_COUNTRY when it is a number from 0 to 999, else the code of the locale named by
// LC_ALL, LC_TIME or LANG (the first one set).
int CountryCodeFromEnvironment();

// The buffer for the locale the environment names (C conventions when that locale is not
// installed).
std::array<uint8_t, 32> CountryDataFromEnvironment();

}  // namespace qv
