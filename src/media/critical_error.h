// The critical-error handler: when a drive is not ready, write-protected or fails to read
// or write, the bottom screen row asks "Enter to Retry  Esc to Cancel" and the answer
// decides whether the failed call is repeated. The screen itself is reached only through
// CriticalErrorPrompt, which the screen layer implements.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// The message of each critical-error code; "%c" stands for the drive letter. Codes 0 to 12
// are the DOS critical-error codes, 13 to 15 raised by the program's own checks.
inline constexpr int kCriticalErrorCodes = 16;
extern const std::string_view kCriticalErrorMessages[kCriticalErrorCodes];

// The tildes mark the key names drawn in the highlighted attribute.
inline constexpr std::string_view kCriticalErrorQuestion = "~Enter~ to Retry  ~Esc~ to Cancel";

// The message for code and drive (0 = A), at most 63 characters. Codes outside the table
// give the general disk-error message; drives beyond Z show "?".
std::string CriticalErrorMessage(int code, int drive);

// One screen cell: a character and its colour attribute.
struct PromptCell {
  char32_t ch = U' ';
  uint8_t attr = 0;
  bool operator==(const PromptCell&) const = default;
};

inline constexpr int kCriticalErrorLineWidth = 80;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;

// System-error attribute pairs: the low byte for the text, the high byte for the
// highlighted key names.
inline constexpr uint16_t kSysErrorColorAttr = 0x4E4F;  // white / yellow on red
inline constexpr uint16_t kSysErrorMonoAttr = 0x0F70;   // black on grey / bright on black

// What the handler needs of the screen and the keyboard. It must work while the program is
// in the middle of any other call: no events, no dialogs, no file access.
class CriticalErrorPrompt {
 public:
  virtual ~CriticalErrorPrompt() = default;
  // The program's switch that makes critical errors fail at once without a word.
  virtual bool SilentFail() = 0;
  virtual bool Monochrome() = 0;
  // The attribute pair for the screen kind; the screen may override the defaults.
  virtual uint16_t AttributePair(bool monochrome) {
    return monochrome ? kSysErrorMonoAttr : kSysErrorColorAttr;
  }
  // Number of cells in the bottom screen row.
  virtual int BottomRowWidth() = 0;
  // Exchanges cells with the first cells.size() cells of the bottom row and shows the
  // result; a second call with the same span puts the row back.
  virtual void SwapBottomRow(std::span<PromptCell> cells) = 0;
  virtual void HideCursor() = 0;
  // Gives the cursor back the shape it had before HideCursor.
  virtual void RestoreCursor() = 0;
  // Blocks for one key: kKeyEnter, kKeyEscape or any other code. A negative value means
  // no key can come any more (the terminal is gone).
  virtual int ReadKey() = 0;
};

// For tools and tests without a terminal: every critical error fails at once.
class NoTerminalPrompt final : public CriticalErrorPrompt {
 public:
  bool SilentFail() override { return true; }
  bool Monochrome() override { return false; }
  int BottomRowWidth() override { return 0; }
  void SwapBottomRow(std::span<PromptCell>) override {}
  void HideCursor() override {}
  void RestoreCursor() override {}
  int ReadKey() override { return -1; }
};

// The 80-cell question line: blanks in the text attribute, the message from the first
// column, the question ending one column before the right edge.
std::array<PromptCell, kCriticalErrorLineWidth> BuildCriticalErrorLine(int code, int drive,
                                                                       uint16_t attributePair);

// Answers 0 to retry the failed call, 1 to fail it. On Escape (or when the keyboard is
// gone) it records 42 as the last DOS error before answering 1.
int CriticalErrorHandler(int code, int drive, CriticalErrorPrompt& prompt);

// The same with the prompt installed for the whole program (a NoTerminalPrompt until
// SetCriticalErrorPrompt names another); this is what the host's critical-error hook
// calls. The prompt is not owned and must outlive its installation; null reinstalls the
// no-terminal prompt.
int CriticalErrorHandler(int code, int drive);
void SetCriticalErrorPrompt(CriticalErrorPrompt* prompt);

// Where the handler records the cancel: the host's LastDosError unless a test names
// another. Null restores the host's. Returns the setter it replaces.
using LastDosErrorSetter = void (*)(int code);
LastDosErrorSetter SetLastDosErrorSetter(LastDosErrorSetter setter);

}  // namespace qv
