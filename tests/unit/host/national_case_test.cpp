/*
 * Checks the national upper-case mapping: single code points map to Unicode capitals (some
 * accented letters lose their accent, letters outside the mapping stay as they are), and whole
 * UTF-8 strings are upper-cased while invalid or overlong byte sequences pass through unchanged.
 */
#include "host/national_case.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(NationalUpCase, MapsTheTableAsUnicodeLetters) {
  struct Case {
    char32_t in, out;
  } cases[] = {
      {U'a', U'A'}, {U'z', U'Z'}, {U'{', U'{'}, {U'ä', U'Ä'}, {U'ñ', U'Ñ'}, {U'é', U'É'},
      {U'à', U'A'}, {U'ü', U'Ü'}, {U'º', U'O'}, {U'Ä', U'Ä'}, {U'ß', U'ß'}, {U'ж', U'ж'},
  };
  // The code point is streamed as an int so a failure message shows its number.
  for (const Case& c : cases) EXPECT_EQ(NationalUpCase(c.in), c.out) << int(c.in);
}

TEST(NationalUpCase, TextKeepsInvalidBytes) {
  EXPECT_EQ(NationalUpCaseText("grüße.txt"), "GRÜßE.TXT");
  // The literal is split after each hex escape so that "\xff" does not absorb the following "b" as
  // another hex digit.
  EXPECT_EQ(NationalUpCaseText(std::string("a\xff"
                                           "b\xc3",
                                           4)),
            std::string("A\xff"
                        "B\xc3",
                        4));
  // An overlong encoding of "/" stays as its raw bytes.
  EXPECT_EQ(NationalUpCaseText("\xc0\xaf"), "\xc0\xaf");
}

}  // namespace
}  // namespace qv
