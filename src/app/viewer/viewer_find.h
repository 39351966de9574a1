// Find in the text and hex viewers: the dialog that asks what to look for, and the search
// run from the viewer with its progress window, stopped by Esc.
//
// A search runs in slices of the file between two looks at the keyboard (at most every
// kLookMs milliseconds), so the screen answers while a large file is searched; once a search
// has run longer than kProgressAfterMs its window shows how far it has got.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::app {

// Help contexts of the viewers and of their Find dialog.
constexpr uint16_t hcTextViewer = 2171, hcHexViewer = 2172, hcViewerFind = 2173;

// Texts: the progress line (what, percent), not found (what), not hexadecimal bytes (what
// was typed), a read that failed (the offset, the I/O result).
constexpr uint16_t kFindProgressText = 7262, kFindNotFoundText = 7263, kFindNotHexText = 7264,
                   kFindReadErrorText = 7265;

struct FindRequest {
  std::string text;  // as typed
  bool exact_case = false;
  bool forward = true;
  bool hex = false;  // the text is hexadecimal bytes (the hex viewer's choice)
};

// Runs the Find dialog over *request (shown as it was, changed on OK). `hex_choice` adds the
// choice between text and hexadecimal bytes. False when cancelled or nothing was typed.
bool RunFindDialog(FindRequest* request, bool hex_choice);

// The bytes to look for: the text itself, or the bytes its hexadecimal digits give. False
// (the user told why) when hexadecimal bytes were asked for and the text is none.
bool FindPattern(const FindRequest& request, std::string* pattern);

enum class FindOutcome { kFound, kNotFound, kStopped, kFailed };

// Searches the file at `dos_path` for `pattern` (forward: from `from` on; backward: matches
// that start before `from`), showing progress after a while and stopping on Esc. A match's
// offset goes to *match. Not found and a failed read are told in a box; a stop is not.
FindOutcome RunFind(std::string_view dos_path, const std::string& pattern,
                    const FindRequest& request, uint64_t from, uint64_t* match);

// A count of bytes with the country's thousands separator, of any size.
std::string GroupedNumber(uint64_t n);

constexpr int kLookMs = 40;
constexpr int kProgressAfterMs = 150;

}  // namespace qv::app
