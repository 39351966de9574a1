/*
 * Builds the 32-byte DOS country buffer and the DOS country code from a host locale. The buffer
 * comes from the locale's date and time formats, separators and currency string, read through
 * nl_langinfo_l for the locale the environment names. The code comes from the territory part of a
 * locale name, and QV_COUNTRY overrides it. Small parsers scan strftime formats for separators,
 * field order and 12-hour conversions.
 */
#include "host/country.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/national_case.h"

namespace qv {
namespace {

// One separator byte: ASCII as it is; the Unicode blanks that locales use for grouping
// (no-break space, narrow no-break space, thin space) as a blank; anything else none.
uint8_t SeparatorByte(std::string_view s) {
  if (s.empty()) return 0;
  size_t pos = 0;
  // Only the first character counts: a grouping blank such as U+202F becomes ' ', and any other
  // non-ASCII character gives 0, meaning no separator.
  char32_t c = DecodeUtf8(s, pos);
  if (c < 0x80) return static_cast<uint8_t>(c);
  if (c == 0xA0 || c == 0x202F || c == 0x2009) return ' ';
  return 0;
}

// The first character between two conversions of a strftime format ("%d.%m.%Y" gives
// "."); %D, %F and %T count as their expansions.
uint8_t FormatSeparator(std::string_view fmt, char fallback) {
  // Trace "%d.%m.%Y": at i=0 conv is 'd', i moves to 1, and fmt[2] is '.', which is returned. A 0
  // from SeparatorByte keeps the scan going, so the fallback is used only when no conversion is
  // followed by a usable character.
  for (size_t i = 0; i + 1 < fmt.size(); ++i) {
    if (fmt[i] == '%') {
      char conv = fmt[i + 1];
      if (conv == 'D') return '/';
      if (conv == 'F') return '-';
      if (conv == 'T' || conv == 'R' || conv == 'r') return ':';
      ++i;
      // Skip the modifiers E and O (%Ey, %Om).
      if ((conv == 'E' || conv == 'O') && i + 1 < fmt.size()) ++i;
      if (i + 1 < fmt.size() && fmt[i + 1] != '%') {
        uint8_t b = SeparatorByte(fmt.substr(i + 1));
        if (b) return b;
      }
    }
  }
  return static_cast<uint8_t>(fallback);
}

// Returns 0 for month-day-year, 1 for day-month-year and 2 for year-month-day. "%d.%m.%Y" gives
// d=1, m=4, y=7, so d<m and 1; "%Y-%m-%d" gives y<m<d and 2; the default "%m/%d/%y" falls through
// to 0, as does a format with no day or month.
int DateOrder(std::string_view fmt) {
  // Positions of the day, month and year conversions.
  size_t d = std::string_view::npos, m = d, y = d;
  for (size_t i = 0; i + 1 < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    char c = fmt[++i];
    if ((c == 'E' || c == 'O') && i + 1 < fmt.size()) c = fmt[++i];
    if (c == 'D') return 0;
    if (c == 'F') return 2;
    if ((c == 'd' || c == 'e') && d == std::string_view::npos) d = i;
    if ((c == 'm' || c == 'b' || c == 'B' || c == 'h') && m == std::string_view::npos) m = i;
    if ((c == 'y' || c == 'Y' || c == 'C' || c == 'G') && y == std::string_view::npos) y = i;
  }
  if (y < m && m < d) return 2;
  if (d < m) return 1;
  return 0;
}

bool TwelveHour(std::string_view fmt) {
  return fmt.find("%p") != std::string_view::npos || fmt.find("%P") != std::string_view::npos ||
         fmt.find("%r") != std::string_view::npos || fmt.find("%I") != std::string_view::npos ||
         fmt.find("%l") != std::string_view::npos;
}

struct Territory {
  char code[3];
  int country;
};

// DOS country codes: the telephone codes, with DOS's own for the Americas.
const Territory kTerritories[] = {
    {"US", 1},   {"CA", 1},   {"AR", 54},  {"AT", 43},  {"AU", 61},  {"BE", 32},  {"BG", 359},
    {"BR", 55},  {"CH", 41},  {"CL", 56},  {"CN", 86},  {"CO", 57},  {"CZ", 42},  {"DE", 49},
    {"DK", 45},  {"EE", 372}, {"EG", 20},  {"ES", 34},  {"FI", 358}, {"FR", 33},  {"GB", 44},
    {"GR", 30},  {"HK", 852}, {"HR", 385}, {"HU", 36},  {"ID", 62},  {"IE", 353}, {"IL", 972},
    {"IN", 91},  {"IS", 354}, {"IT", 39},  {"JP", 81},  {"KR", 82},  {"LT", 370}, {"LU", 352},
    {"LV", 371}, {"MX", 52},  {"MY", 60},  {"NL", 31},  {"NO", 47},  {"NZ", 64},  {"PE", 51},
    {"PH", 63},  {"PL", 48},  {"PT", 351}, {"RO", 40},  {"RS", 381}, {"RU", 7},   {"SA", 966},
    {"SE", 46},  {"SG", 65},  {"SI", 386}, {"SK", 421}, {"TH", 66},  {"TR", 90},  {"TW", 886},
    {"UA", 380}, {"VE", 58},  {"VN", 84},  {"ZA", 27},
};

// LC_ALL wins over LC_TIME, which wins over LANG, and empty values are skipped; with none set the
// result is "C", which CountryCodeOfLocale maps to 0.
const char* LocaleNameFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "C";
}

}  // namespace

std::array<uint8_t, 32> CountryDataFrom(const LocaleConventions& c) {
  std::array<uint8_t, 32> data{};
  data[0] = static_cast<uint8_t>(DateOrder(c.date_format));
  std::string_view cur = c.currency;
  // The leading -, + or . marks where the symbol goes and is not part of it. The symbol is copied
  // to offsets 2..5 only when it is at most four ASCII bytes, so a UTF-8 euro sign leaves the
  // field zero; offset 6 stays zero in every case.
  if (!cur.empty() && (cur[0] == '-' || cur[0] == '+' || cur[0] == '.')) cur.remove_prefix(1);
  bool ascii = cur.size() <= 4;
  for (char ch : cur) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) std::memcpy(&data[0x02], cur.data(), cur.size());
  data[0x07] = SeparatorByte(c.thousands);
  data[0x09] = SeparatorByte(c.decimal);
  data[0x0B] = FormatSeparator(c.date_format, '/');
  data[0x0D] = FormatSeparator(c.time_format, ':');
  data[0x0F] = c.currency.size() && c.currency[0] == '+' ? 1 : 0;  // symbol after the value
  data[0x10] = 2;                                                  // digits after the point
  data[0x11] = TwelveHour(c.time_format) ? 0 : 1;
  // The list separator is ';' when the decimal point is a comma, so the two never clash.
  data[0x16] = data[0x09] == ',' ? ';' : ',';
  return data;
}

int CountryCodeOfLocale(std::string_view name) {
  // language[_territory][.codeset][@modifier]
  size_t cut = name.find_first_of(".@");
  if (cut != std::string_view::npos) name = name.substr(0, cut);
  size_t us = name.find('_');
  // Only a two-character territory is looked up: "de_DE.UTF-8" is cut to "de_DE", its territory
  // "DE" gives 49; "C", "POSIX" and "en" have no '_' and give 0.
  if (us == std::string_view::npos || name.size() - us - 1 != 2) return 0;
  std::string_view lang = name.substr(0, us), terr = name.substr(us + 1);
  // Canadian French is checked before the table, which maps CA to 1.
  if (terr == "CA" && lang == "fr") return 2;
  for (const Territory& t : kTerritories)
    if (terr == t.code) return t.country;
  return 0;
}

int CountryCodeFromEnvironment() {
  const char* forced = std::getenv("QV_COUNTRY");
  if (forced && *forced) {
    char* end = nullptr;
    long v = std::strtol(forced, &end, 10);
    // The whole value must be a number from 0 to 999; "49x", "-1" and "1000" fall back to the
    // locale.
    if (end && *end == '\0' && v >= 0 && v <= 999) return static_cast<int>(v);
  }
  return CountryCodeOfLocale(LocaleNameFromEnvironment());
}

std::array<uint8_t, 32> CountryDataFromEnvironment() {
  // The empty name takes the locale from the environment. When that locale is not installed the C
  // locale is used, and if even that fails the struct's defaults are used.
  locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (!loc) return CountryDataFrom(LocaleConventions{});
  LocaleConventions c;
  // Each result is copied into a std::string before the next nl_langinfo_l call, since POSIX lets
  // a later call overwrite the returned string; the string_view fields then point into these
  // copies.
  std::string date = nl_langinfo_l(D_FMT, loc), time = nl_langinfo_l(T_FMT, loc);
  std::string dec = nl_langinfo_l(RADIXCHAR, loc), thou = nl_langinfo_l(THOUSEP, loc);
  std::string cur = nl_langinfo_l(CRNCYSTR, loc);
  c.date_format = date;
  c.time_format = time;
  c.decimal = dec;
  c.thousands = thou;
  c.currency = cur;
  std::array<uint8_t, 32> data = CountryDataFrom(c);
  freelocale(loc);
  return data;
}

}  // namespace qv
