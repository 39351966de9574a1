// National upper case: the one case fold that every name comparison of the program uses
// (directory search masks, selection specifications, type-ahead, MatchMask). It maps a-z
// and the accented letters of the PC's national upper-case table, taken as the Unicode
// characters they are; every other character is returned unchanged.
#pragma once

#include <string>
#include <string_view>

namespace qv {

char32_t NationalUpCase(char32_t c);

// UTF-8 in, UTF-8 out; bytes that are not valid UTF-8 are passed through unchanged.
std::string NationalUpCaseText(std::string_view utf8);

// Decodes one character at text[pos] and advances pos. Invalid bytes decode as
// themselves (a code point below 256 flagged by `valid` = false) and advance by one.
char32_t DecodeUtf8(std::string_view text, size_t& pos, bool* valid = nullptr);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace qv
