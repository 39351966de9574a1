// The small text routines the dialogs, lists and status views share. Texts are UTF-8;
// wherever a length counts screen columns it counts characters, not bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos_attributes.h"
#include "util/country_settings.h"

namespace qv {

// NationalUpCase on every character.
std::string UpCaseText(std::string_view text);

// A to Z become a to z; every other byte is kept (UTF-8 sequences are untouched).
std::string LowerCaseAscii(std::string_view text);

// Blanks are the space character only.
std::string TrimBlanks(std::string_view text);
// Every blank removed.
std::string SqueezeBlanks(std::string_view text);

// The number right-aligned in at least 2 columns; zeroFill turns a leading blank into "0".
// A number wider than the field is written whole.
std::string TwoDigits(int number, bool zeroFill);
// The number right-aligned in at least 4 columns.
std::string FourDigits(int number);

// Which parts FormatDateTime writes.
inline constexpr unsigned kDatePart = 1;
inline constexpr unsigned kTimePart = 2;

// packed: the DOS date in the high word and the DOS time in the low word.
std::string FormatDateTime(uint32_t packed, unsigned parts,
                           const CountrySettingsRecord& country = CountrySettings);

// Four characters: "vol " for a volume label, else R, A, S, H in that order, each a
// middle dot (U+00B7) when its bit is clear.
std::string AttributeText(uint8_t attributes);

// DOS mask matching ("*" runs to the next "." of name and mask, "?" is any character or
// none at the end), character by character, with both sides folded by NationalUpCase.
// Bytes that are not valid UTF-8 match only the same bytes.
bool MatchMask(std::string_view name, std::string_view mask);
// The same walk over a name and a mask folded beforehand (a selection folds each name once
// and matches it against many masks).
bool MatchFoldedMask(std::u32string_view folded_name, std::u32string_view folded_mask);

// Decimal text with the thousands separator of `country`, at most 12 characters. A number
// whose grouped text would not fit is written without separators rather than cut.
std::string NumberText(int64_t number, const CountrySettingsRecord& country = CountrySettings);

}  // namespace qv
