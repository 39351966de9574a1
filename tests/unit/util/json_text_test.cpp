#include "util/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(JsonText, StringsAreEscaped) {
  struct Case {
    std::string bytes;
    const char* json;
  } cases[] = {
      {"\\DOCS\\REPORT.TXT", R"("\\DOCS\\REPORT.TXT")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\t\n\r\b\f\x1b", R"("\t\n\r\b\f\u001b")"},
      {"\x7f", R"("\u007f")"},
      {"\xc2\x85", R"("\u0085")"},  // C1 control NEL, valid UTF-8
      {"b\xc3\xa4r \xe2\x82\xac \xf0\x9f\x98\x80", "\"b\xc3\xa4r \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xff", R"("\udcff")"},                      // not UTF-8 at all
      {"\x81x", R"("\udc81x")"},                    // stray continuation byte
      {"\xc3", R"("\udcc3")"},                      // sequence cut by the end
      {"\xc0\x80", R"("\udcc0\udc80")"},            // overlong NUL
      {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},  // an encoded surrogate
      {"\xe2\x82", R"("\udce2\udc82")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonString(out, c.bytes);
    EXPECT_EQ(out, c.json);
  }
}

}  // namespace
}  // namespace qv
