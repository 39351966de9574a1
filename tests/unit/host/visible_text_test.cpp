// What a terminal or a log line is given of a name: every control character as the glyph the
// screen draws for it, never as itself.
#include "host/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(VisibleText, ControlCharactersBecomeTheirStandIns) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // text is kept as it is
      {"a\nb", "a\xE2\x97\x99" "b"},                              // LF: the PC glyph
      {"a\tb", "a\xE2\x97\x8B" "b"},                              // TAB
      {"\x1B[31mred", "\xE2\x86\x90[31mred"},                     // ESC never starts a sequence
      {"del\x7F", "del\xE2\x8C\x82"},                             // DEL: the house
      {"csi\xC2\x9B" "2J", "csi\xC2\xB7" "2J"},                   // a C1 control: a middle dot
      {"bad\xFF", "bad\xC2\xA0"},                                  // no UTF-8: its CP437 glyph
      {std::string("nul\0x", 5), "nul x"},
      // The "\" a host name holds (U+F05C): a double backslash, never a separator.
      {std::string("a\xEF\x81\x9Cx") + "2db", std::string("a\xE2\x91\x8Ax") + "2db"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VisibleText(c.in), c.out) << c.in;
    for (unsigned char b : VisibleText(c.in)) EXPECT_FALSE(b < 0x20 || b == 0x7F) << c.in;
  }
}

}  // namespace
}  // namespace qv
