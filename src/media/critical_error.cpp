/*
 * Builds and runs the critical-error prompt. CriticalErrorMessage fills a table text with the
 * drive letter and cuts it to 63 characters, BuildCriticalErrorLine lays that text and the
 * question into an 80-cell row, and CriticalErrorHandler swaps the row onto the screen, waits for
 * Enter or Escape, swaps it back and answers. The prompt and the last-DOS-error setter live in
 * program-wide slots that SetCriticalErrorPrompt and SetLastDosErrorSetter replace.
 */
#include "media/critical_error.h"

#include <algorithm>

#include "base/program_state.h"
#include "host/critical_error.h"
#include "host/national_case.h"

namespace qv {

const std::string_view kCriticalErrorMessages[kCriticalErrorCodes] = {
    "Disk is write-protected in drive %c",
    "Critical disk error on drive %c",
    "Disk is not ready in drive %c",
    "Critical disk error on drive %c",
    "Data integrity error on drive %c",
    "Critical disk error on drive %c",
    "Seek error on drive %c",
    "Unknown media type in drive %c",
    "Sector not found on drive %c",
    "Printer out of paper",
    "Write fault on drive %c",
    "Read fault on drive %c",
    "Hardware failure on drive %c",
    "Bad memory image of FAT detected",
    "Device access error",
    "Insert diskette in drive %c",
};

namespace {

constexpr size_t kMaxMessageChars = 63;
constexpr int kGeneralDiskError = 1;
constexpr int kCancelledDosError = 42;

}  // namespace

std::string CriticalErrorMessage(int code, int drive) {
  // Out-of-range codes fall back to code 1, so code 99 on drive 2 gives "Critical disk error on
  // drive C".
  if (code < 0 || code >= kCriticalErrorCodes) code = kGeneralDiskError;
  const char letter = (drive >= 0 && drive < 26) ? static_cast<char>('A' + drive) : '?';
  std::string out;
  const std::string_view format = kCriticalErrorMessages[code];
  for (size_t k = 0; k < format.size(); ++k) {
    // Only "%c" is replaced; a lone '%' is copied as it is. Code 2 with drive 0 gives "Disk is not
    // ready in drive A".
    if (format[k] == '%' && k + 1 < format.size() && format[k + 1] == 'c') {
      out += letter;
      ++k;
    } else {
      out += format[k];
    }
  }
  // Cut on a character boundary: the table is ASCII, but the cut must stay sound whatever
  // the texts become.
  size_t pos = 0;
  size_t chars = 0;
  while (pos < out.size() && chars < kMaxMessageChars) {
    DecodeUtf8(out, pos);
    ++chars;
  }
  out.resize(pos);
  return out;
}

std::array<PromptCell, kCriticalErrorLineWidth> BuildCriticalErrorLine(int code, int drive,
                                                                       uint16_t attributePair) {
  const uint8_t normal = attributePair & 0xFF;
  const uint8_t highlight = attributePair >> 8;
  std::array<PromptCell, kCriticalErrorLineWidth> line;
  line.fill(PromptCell{U' ', normal});

  const std::string message = CriticalErrorMessage(code, drive);
  size_t pos = 0;
  for (size_t col = 0; pos < message.size() && col < line.size(); ++col)
    line[col].ch = DecodeUtf8(message, pos);

  // The question ends one cell before the right edge: column 78 counting from 1, index 77.
  const size_t shown =
      kCriticalErrorQuestion.size() -
      std::count(kCriticalErrorQuestion.begin(), kCriticalErrorQuestion.end(), '~');
  // The question has 33 characters, 4 of them tildes, so 29 are shown: col starts at 78 - 29 = 49
  // and the last character lands at index 77.
  size_t col = static_cast<size_t>(kCriticalErrorLineWidth - 2) - shown;
  bool lit = false;
  for (char c : kCriticalErrorQuestion) {
    if (c == '~') {
      lit = !lit;
      continue;
    }
    line[col++] = PromptCell{static_cast<char32_t>(c), lit ? highlight : normal};
  }
  return line;
}

int CriticalErrorHandler(int code, int drive, CriticalErrorPrompt& prompt) {
  if (prompt.SilentFail()) return 1;

  auto line = BuildCriticalErrorLine(code, drive, prompt.AttributePair(prompt.Monochrome()));
  // Only the first BottomRowWidth cells are swapped, at most 80; on a 40-column row the question,
  // which starts at index 49, never appears.
  const size_t width =
      static_cast<size_t>(std::clamp(prompt.BottomRowWidth(), 0, kCriticalErrorLineWidth));
  std::span<PromptCell> cells(line.data(), width);

  // The same span is swapped twice: the first call shows the line and leaves the old row in cells,
  // the second puts the old row back.
  prompt.SwapBottomRow(cells);
  prompt.HideCursor();
  int key = 0;
  do {
    key = prompt.ReadKey();
  } while (key != kKeyEnter && key != kKeyEscape && key >= 0);
  prompt.RestoreCursor();
  prompt.SwapBottomRow(cells);

  if (key == kKeyEnter) return 0;
  // Escape, or a keyboard that can answer no more: nobody can ask for a retry.
  const LastDosErrorSetter record = LastDosErrorRecorder();
  (record != nullptr ? record : &SetLastDosError)(kCancelledDosError);
  return 1;
}

int CriticalErrorHandler(int code, int drive) {
  // The no-terminal prompt keeps no state: one made for the call answers as any other.
  NoTerminalPrompt no_terminal;
  // The slot holds the pointer SetCriticalErrorPrompt last stored; null falls back to the local
  // no-terminal prompt, which answers 1 at once.
  CriticalErrorPrompt* installed = CriticalPrompt();
  return CriticalErrorHandler(code, drive, installed != nullptr ? *installed : no_terminal);
}

void SetCriticalErrorPrompt(CriticalErrorPrompt* prompt) { CriticalPrompt() = prompt; }

LastDosErrorSetter SetLastDosErrorSetter(LastDosErrorSetter setter) {
  const LastDosErrorSetter previous = LastDosErrorRecorder();
  LastDosErrorRecorder() = setter;
  return previous != nullptr ? previous : &SetLastDosError;
}

}  // namespace qv
