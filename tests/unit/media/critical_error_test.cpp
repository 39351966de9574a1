/*
 * Tests the critical-error handler: the message chosen for each error code and drive, the 80-cell
 * bottom line built from it, and the exchange with a prompt. Each exchange test drives
 * CriticalErrorHandler through a scripted CriticalErrorPrompt that records its calls. The handler
 * swaps its line into the bottom row, hides the cursor and reads keys until Enter (0) or Escape
 * (1). It then restores the cursor and swaps the old row back. The fixture sends the stored last
 * DOS error into a static field, so Escape's 42 can be checked.
 */
#include "media/critical_error.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "host/critical_error.h"
#include "host/national_case.h"

namespace qv {
namespace {

// A screen of one bottom row and a keyboard that gives scripted keys, recording every call.
class ScriptedPrompt : public CriticalErrorPrompt {
 public:
  // Every cell starts as 'x' with attribute 0x17, so a cell the handler never swapped still holds
  // that value afterwards.
  ScriptedPrompt(int width, std::deque<int> keys) : keys_(std::move(keys)) {
    row.assign(width, PromptCell{U'x', 0x17});
  }

  bool SilentFail() override { return silent; }
  bool Monochrome() override { return mono; }
  int BottomRowWidth() override { return static_cast<int>(row.size()); }
  // Swapping instead of copying lets the second call put back exactly what the first one took. The
  // assertion fails the test if the handler passes more cells than the row has.
  void SwapBottomRow(std::span<PromptCell> cells) override {
    calls.push_back("swap " + std::to_string(cells.size()));
    ASSERT_LE(cells.size(), row.size());
    for (size_t k = 0; k < cells.size(); ++k) std::swap(cells[k], row[k]);
    // After the first swap the row holds the handler's line, so this snapshot is what stood on
    // screen while keys were read.
    if (calls.size() == 1) shown = row;
  }
  void HideCursor() override { calls.push_back("hide"); }
  void RestoreCursor() override { calls.push_back("restore"); }
  int ReadKey() override {
    calls.push_back("key");
    // An empty script returns -1, which the test of a vanished keyboard relies on.
    if (keys_.empty()) return -1;
    const int k = keys_.front();
    keys_.pop_front();
    return k;
  }

  // The characters of a row as text.
  static std::string Text(const std::vector<PromptCell>& cells) {
    std::string out;
    for (const PromptCell& c : cells) AppendUtf8(out, c.ch);
    return out;
  }

  bool silent = false;
  bool mono = false;
  std::vector<PromptCell> row;
  std::vector<PromptCell> shown;  // the row as it was while the question stood there
  std::vector<std::string> calls;

 private:
  std::deque<int> keys_;
};

// Records what the handler stores as the last DOS error, for the length of one test.
class CriticalErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stored = -1;
    // The lambda captures nothing, so it can pass the result only through the static stored. The
    // previous setter is kept and put back in TearDown.
    previous_ = SetLastDosErrorSetter([](int code) { stored = code; });
  }
  void TearDown() override { SetLastDosErrorSetter(previous_); }

  // -1 means nothing was stored during the test.
  static inline int stored = -1;

 private:
  LastDosErrorSetter previous_ = nullptr;
};

TEST_F(CriticalErrorTest, MessageTable) {
  struct Case {
    int code, drive;
    const char* want;
  } cases[] = {
      {0, 0, "Disk is write-protected in drive A"},
      {1, 1, "Critical disk error on drive B"},
      {2, 0, "Disk is not ready in drive A"},
      {3, 2, "Critical disk error on drive C"},
      {4, 3, "Data integrity error on drive D"},
      {5, 0, "Critical disk error on drive A"},
      {6, 0, "Seek error on drive A"},
      {7, 0, "Unknown media type in drive A"},
      {8, 0, "Sector not found on drive A"},
      {9, 0, "Printer out of paper"},
      {10, 25, "Write fault on drive Z"},
      {11, 0, "Read fault on drive A"},
      {12, 0, "Hardware failure on drive A"},
      {13, 0, "Bad memory image of FAT detected"},
      {14, 0, "Device access error"},
      {15, 1, "Insert diskette in drive B"},
      // Outside the table and the alphabet: the general message, no wrong letter.
      {16, 0, "Critical disk error on drive A"},
      {-1, 0, "Critical disk error on drive A"},
      {2, 26, "Disk is not ready in drive ?"},
      {2, -1, "Disk is not ready in drive ?"},
  };
  // Drive 0 is A. A code outside 0..15 gives the general message, and a drive outside 0..25 gives
  // '?' instead of a letter.
  for (const Case& c : cases) EXPECT_EQ(CriticalErrorMessage(c.code, c.drive), c.want);
  EXPECT_EQ(kCriticalErrorQuestion, "~Enter~ to Retry  ~Esc~ to Cancel");
}

TEST_F(CriticalErrorTest, LineLayout) {
  // The third argument packs two attributes: the high byte 0x4E marks the key names and the low
  // byte 0x4F the rest, as the highlight check below shows.
  const auto line = BuildCriticalErrorLine(2, 0, 0x4E4F);
  const std::vector<PromptCell> cells(line.begin(), line.end());
  const std::string text = ScriptedPrompt::Text(cells);
  const std::string want =
      "Disk is not ready in drive A                     Enter to Retry  Esc to Cancel  ";
  EXPECT_EQ(text, want);
  // The message starts at column 0 and the question at index 49, so the question ends at index 77
  // and two blanks remain.
  ASSERT_EQ(want.size(), 80u);
  // The question's last character is column 78; 79 and 80 stay blank.
  EXPECT_EQ(text.find_last_not_of(' '), 77u);
  EXPECT_EQ(text.find("Enter"), 49u);

  // Only the key names are highlighted.
  std::string lit;
  for (const PromptCell& c : line) {
    EXPECT_TRUE(c.attr == 0x4E || c.attr == 0x4F);
    // The tildes of the question are not shown; they only switch the highlight on for Enter and
    // Esc.
    lit += c.attr == 0x4E ? '^' : ' ';
  }
  EXPECT_EQ(lit, std::string(49, ' ') + "^^^^^           ^^^            ");
}

TEST_F(CriticalErrorTest, EnterRetriesAndIgnoresOtherKeys) {
  // 'a', 0x4B00, space and line feed are ignored. Enter ends the loop after five reads, so the
  // trailing Escape is never read.
  ScriptedPrompt prompt(80, {'a', 0x4B00, 32, 10, kKeyEnter, kKeyEscape});
  const std::vector<PromptCell> before = prompt.row;
  EXPECT_EQ(CriticalErrorHandler(2, 0, prompt), 0);
  // A retry stores no DOS error.
  EXPECT_EQ(stored, -1);
  EXPECT_EQ(prompt.calls, (std::vector<std::string>{"swap 80", "hide", "key", "key", "key", "key",
                                                    "key", "restore", "swap 80"}));
  EXPECT_EQ(prompt.row, before);  // the bottom row is back as it was
  EXPECT_EQ(ScriptedPrompt::Text(prompt.shown),
            "Disk is not ready in drive A                     Enter to Retry  Esc to Cancel  ");
}

TEST_F(CriticalErrorTest, EscapeFailsAndRecords42) {
  ScriptedPrompt prompt(80, {'y', kKeyEscape, kKeyEnter});
  // Drive 1 shows as B. Escape is the second key read, so the final Enter stays unread.
  EXPECT_EQ(CriticalErrorHandler(0, 1, prompt), 1);
  EXPECT_EQ(stored, 42);
  EXPECT_EQ(prompt.calls,
            (std::vector<std::string>{"swap 80", "hide", "key", "key", "restore", "swap 80"}));
  EXPECT_EQ(ScriptedPrompt::Text(prompt.shown).substr(0, 35),
            "Disk is write-protected in drive B ");
}

TEST_F(CriticalErrorTest, KeyboardGoneCountsAsEscape) {
  // After 'q' the script is empty and ReadKey returns -1, which the handler treats like Escape,
  // storing 42.
  ScriptedPrompt prompt(80, {'q'});
  EXPECT_EQ(CriticalErrorHandler(11, 0, prompt), 1);
  EXPECT_EQ(stored, 42);
  EXPECT_EQ(prompt.calls.back(), "swap 80");
}

TEST_F(CriticalErrorTest, SwapsOnlyTheCellsTheRowHas) {
  struct Case {
    int width;
    size_t swapped;
  } cases[] = {{80, 80}, {132, 80}, {60, 60}, {1, 1}, {0, 0}};
  for (const Case& c : cases) {
    ScriptedPrompt prompt(c.width, {kKeyEnter});
    const std::vector<PromptCell> before = prompt.row;
    EXPECT_EQ(CriticalErrorHandler(2, 0, prompt), 0);
    EXPECT_EQ(prompt.calls.front(), "swap " + std::to_string(c.swapped)) << c.width;
    EXPECT_EQ(prompt.row, before) << c.width;
    const std::string shown = ScriptedPrompt::Text(prompt.shown);
    const std::string full =
        "Disk is not ready in drive A                     Enter to Retry  Esc to Cancel  ";
    EXPECT_EQ(shown.substr(0, c.swapped), full.substr(0, c.swapped)) << c.width;
    // Cells past the 80th are never touched.
    for (size_t k = c.swapped; k < prompt.shown.size(); ++k)
      EXPECT_EQ(prompt.shown[k], (PromptCell{U'x', 0x17})) << c.width << " " << k;
  }
}

TEST_F(CriticalErrorTest, MonochromeUsesTheMonochromePair) {
  ScriptedPrompt prompt(80, {kKeyEnter});
  prompt.mono = true;
  CriticalErrorHandler(2, 0, prompt);
  // In monochrome the handler uses kSysErrorMonoAttr in the same layout: the low byte for plain
  // text (cells 0 and 55) and the high byte for the key name at cell 49.
  EXPECT_EQ(prompt.shown[0].attr, kSysErrorMonoAttr & 0xFF);
  EXPECT_EQ(prompt.shown[49].attr, kSysErrorMonoAttr >> 8);
  EXPECT_EQ(prompt.shown[55].attr, kSysErrorMonoAttr & 0xFF);
}

TEST_F(CriticalErrorTest, SilentSwitchFailsWithoutTouchingTheScreen) {
  ScriptedPrompt prompt(80, {kKeyEnter});
  prompt.silent = true;
  // The silent switch gives Cancel (1) with no prompt call and no stored error.
  EXPECT_EQ(CriticalErrorHandler(2, 0, prompt), 1);
  EXPECT_TRUE(prompt.calls.empty());
  EXPECT_EQ(stored, -1);
}

TEST_F(CriticalErrorTest, WithoutATerminalEveryErrorFails) {
  NoTerminalPrompt none;
  EXPECT_EQ(CriticalErrorHandler(2, 0, none), 1);
  // The program-wide entry uses the no-terminal prompt until a screen installs its own.
  EXPECT_EQ(CriticalErrorHandler(2, 0), 1);
  ScriptedPrompt prompt(80, {kKeyEnter});
  SetCriticalErrorPrompt(&prompt);
  EXPECT_EQ(CriticalErrorHandler(2, 0), 0);
  SetCriticalErrorPrompt(nullptr);
  EXPECT_EQ(CriticalErrorHandler(2, 0), 1);
  EXPECT_EQ(stored, -1);
}

// A plain TEST with no fixture, so the host's own setter stays in place and LastDosError reads the
// 42 back.
TEST(CriticalErrorHandler, EscapeLeavesTheHostsLastDosErrorAt42) {
  SetLastDosError(0);
  ScriptedPrompt prompt(80, {kKeyEscape});
  EXPECT_EQ(CriticalErrorHandler(2, 0, prompt), 1);
  EXPECT_EQ(LastDosError(), 42);
}

}  // namespace
}  // namespace qv
