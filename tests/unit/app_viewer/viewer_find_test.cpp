// Find in the viewers: the matcher, hexadecimal bytes, the stepped search through a file
// (chunk edges, both directions, both cases), and F7, n and N in the text and hex viewers.
#include "app/viewer/viewer_find.h"

#include <gtest/gtest.h>

#include <string>

#include "app/viewer/byte_search.h"
#include "app/viewer/hex_viewer.h"
#include "app_viewer/viewer_fixture.h"
#include "base/commands.h"

namespace qv::app {
namespace {

constexpr size_t npos = std::string_view::npos;

TEST(FindBytes, FindsExactlyOrIgnoringTheCaseOfLetters) {
  struct Case {
    const char* text;
    const char* pattern;
    bool ignore_case;
    size_t from;
    size_t want;
  };
  const Case cases[] = {
      {"hello world", "world", false, 0, 6},
      {"hello World", "world", false, 0, npos},
      {"hello World", "world", true, 0, 6},
      {"HELLO WORLD", "lo w", true, 0, 3},
      {"abcabc", "abc", false, 1, 3},
      {"abcabc", "ABC", true, 4, npos},
      {"a", "ab", true, 0, npos},
      {"x", "", false, 0, npos},
      // Only A to Z fold: other bytes match as they are.
      {"\xc3\x89t\xc3\xa9", "\xc3\xa9", true, 0, 3},
      {"12-34", "2-3", true, 0, 1},
      {"[@]`{", "`{", true, 0, 3},  // beside the letters, never folded onto them
      {"AAAAB", "aab", true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    EXPECT_EQ(FindBytes(c.text, c.pattern, c.ignore_case, c.from), c.want);
  }
}

TEST(ParseHexBytes, TakesPairsOfDigitsAndRefusesAnythingElse) {
  struct Case {
    const char* text;
    bool ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"0D 0A", true, "\r\n"},
      {"0d0a", true, "\r\n"},
      {" 4d 5A  90 ", true, "MZ\x90"},
      {"00", true, std::string(1, '\0')},
      {"0", false, ""},
      {"0 D", false, ""},
      {"zz", false, ""},
      {"", false, ""},
      {"   ", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = "unchanged";
    EXPECT_EQ(ParseHexBytes(c.text, &out), c.ok);
    EXPECT_EQ(out, c.ok ? c.bytes : "unchanged");
  }
}

class ByteSearchTest : public ViewerTest {
 protected:
  // Runs a search to its end; the match, or -1 when none.
  int64_t Search(const std::string& pattern, bool ignore_case, bool forward, uint64_t from) {
    ByteSearch s;
    IoResult error = IoResult::kOk;
    EXPECT_TRUE(s.Start("C:\\F.BIN", pattern, {ignore_case, forward}, from, &error));
    int steps = 0;
    while (s.Step(ByteSearch::kChunkBytes) == ByteSearch::State::kRunning) ++steps;
    EXPECT_LT(steps, 100);
    return s.state() == ByteSearch::State::kFound ? int64_t(s.Match()) : -1;
  }
};

TEST_F(ByteSearchTest, FindsMatchesAcrossChunksInBothDirections) {
  // Three chunks and a bit; "Needle" straddles the first chunk's end, "needle" lies in the
  // third chunk and at the very end.
  const size_t k = ByteSearch::kChunkBytes;
  std::string bytes(3 * k + 100, '.');
  const size_t straddle = k - 3, inside = 2 * k + 500, last = bytes.size() - 6;
  bytes.replace(straddle, 6, "Needle");
  bytes.replace(inside, 6, "needle");
  bytes.replace(last, 6, "needle");
  Write("F.BIN", bytes);
  struct Case {
    const char* name;
    bool ignore_case, forward;
    uint64_t from;
    int64_t want;
  };
  const Case cases[] = {
      {"first, any case", true, true, 0, int64_t(straddle)},
      {"first, exact", false, true, 0, int64_t(inside)},
      {"after the first", true, true, straddle + 1, int64_t(inside)},
      {"the last", true, true, inside + 1, int64_t(last)},
      {"none after the last", true, true, last + 1, -1},
      {"back from the end", true, false, bytes.size(), int64_t(last)},
      {"back from the last", true, false, last, int64_t(inside)},
      {"back from the second", true, false, inside, int64_t(straddle)},
      {"back, exact", false, false, inside, -1},
      {"back from the start", true, false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Search("needle", c.ignore_case, c.forward, c.from), c.want);
  }
  EXPECT_EQ(Search("absent", true, true, 0), -1);
}

TEST_F(ByteSearchTest, AMissingFileIsAnErrorAndAnEmptyPatternFindsNothing) {
  ByteSearch s;
  IoResult error = IoResult::kOk;
  EXPECT_FALSE(s.Start("C:\\NONE.BIN", "x", {}, 0, &error));
  EXPECT_NE(error, IoResult::kOk);
  Write("F.BIN", "abc");
  EXPECT_EQ(Search("", true, true, 0), -1);
  EXPECT_EQ(Search("abcd", true, true, 0), -1);
  EXPECT_EQ(Search("c", true, true, 5), -1);
}

class ViewerFindTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    strings_.Set(kFindProgressText, "Searching for %s: %d%%");
    strings_.Set(kFindNotFoundText, "%s was not found.");
    strings_.Set(kFindNotHexText, "%s is not hexadecimal.");
    strings_.Set(kFindReadErrorText, "cannot read at %s (%d)");
  }
  // The Find dialog answered: the text typed over what it shows, options by their keys.
  void Answer(const std::string& text, const std::string& option_keys = "") {
    screen->PushText(text);
    for (char c : option_keys) {
      switch (c) {
        case 'e':
          screen->PushKey(kbAltE);
          break;
        case 'b':
          screen->PushKey(kbAltB);
          break;
        case 'h':
          screen->PushKey(kbAltH);
          break;
        default:
          screen->PushKey(kbAltA);
          break;
      }
    }
    screen->PushKey(kbEnter);
  }
};

TEST_F(ViewerFindTest, TheTextViewerFindsForwardAndBackAndClosesOnEsc) {
  std::string text;
  for (int i = 0; i < 500; ++i)
    text += "line " + std::to_string(i) + (i % 100 == 7 ? " Target" : "") + "\n";
  Write("T.TXT", text);
  TextViewerWindow* w = OpenTextViewer(*app->desktop, "C:\\T.TXT");
  ASSERT_NE(w, nullptr);
  TextViewer& v = *w->Viewer();
  Pump();
  EXPECT_EQ(w->helpCtx, hcTextViewer);
  screen->PushKey(kbF7);
  Answer("target");
  Pump();
  ASSERT_TRUE(v.HasMatch());
  EXPECT_EQ(v.MatchOffset(), text.find("Target"));
  // Already in view: the view stays where it was.
  EXPECT_EQ(Rows(v)[7], "line 7 Target");
  EXPECT_EQ(v.Top(), 0u);
  // n: the next one; N: back to the first.
  screen->PushText("n");
  Pump();
  EXPECT_EQ(v.MatchOffset(), text.find("Target", text.find("Target") + 1));
  // Out of view: its line comes to the top.
  EXPECT_EQ(Rows(v)[0], "line 107 Target");
  screen->PushText("N");
  Pump();
  EXPECT_EQ(v.MatchOffset(), text.find("Target"));
  // Exact case finds nothing: told in a box, the match stays.
  screen->PushKey(kbF7);
  Answer("target", "e");
  screen->PushKey(kbEnter);  // the box
  Pump();
  EXPECT_EQ(v.MatchOffset(), text.find("Target"));
  // Backward (exact still on) from the first match: none before it.
  screen->PushKey(kbF7);
  Answer("Target", "b");
  screen->PushKey(kbEnter);  // the box
  Pump();
  EXPECT_EQ(v.MatchOffset(), text.find("Target"));
  // N now goes forward, n backward.
  screen->PushText("N");
  Pump();
  EXPECT_EQ(v.MatchOffset(), text.find("Target", text.find("Target") + 1));
  screen->PushText("n");
  Pump();
  EXPECT_EQ(v.MatchOffset(), text.find("Target"));
  EXPECT_EQ(app->desktop->Current(), w);
  screen->PushKey(kbEsc);
  Pump();
  EXPECT_EQ(app->desktop->Current(), nullptr);
}

TEST_F(ViewerFindTest, TheHexViewerFindsBytesAndText) {
  std::string bytes(70000, '\0');
  bytes.replace(40000, 4, "\x4d\x5a\x90\x00", 4);
  bytes.replace(50000, 5, "Hello");
  Write("F.BIN", bytes);
  HexViewerWindow* w = OpenHexViewer(*app->desktop, "C:\\F.BIN");
  ASSERT_NE(w, nullptr);
  HexViewer& v = *w->Viewer();
  Pump();
  EXPECT_EQ(w->helpCtx, hcHexViewer);
  screen->PushKey(kbF7);
  Answer("4d 5a 90", "h");
  Pump();
  ASSERT_TRUE(v.HasMatch());
  EXPECT_EQ(v.MatchOffset(), 40000u);
  EXPECT_LE(v.TopRow(), 40000u / 16);
  EXPECT_GT(v.TopRow() + uint64_t(v.size.y), 40000u / 16);
  // Not hexadecimal: told, nothing moves.
  screen->PushKey(kbF7);
  Answer("hello");
  screen->PushKey(kbEnter);  // the box
  Pump();
  EXPECT_EQ(v.MatchOffset(), 40000u);
  screen->PushKey(kbF7);
  Answer("hello", "a");
  Pump();
  EXPECT_EQ(v.MatchOffset(), 50000u);
  screen->PushKey(kbEsc);
  Pump();
  EXPECT_EQ(app->desktop->Current(), nullptr);
}

}  // namespace
}  // namespace qv::app
