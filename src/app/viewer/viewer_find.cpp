/*
 * Carries out Find for the viewers: RunFindDialog fills a FindRequest from the dialog, FindPattern
 * turns it into the bytes to look for, and RunFind drives a ByteSearch over the file chunk by
 * chunk until it finds, misses, fails or is stopped. After each chunk it checks the clock, and it
 * looks at the keyboard only when kLookMs have passed since the last look. The FindProgress window
 * appears only once the search has run for kProgressAfterMs. That window lives on RunFind's stack,
 * so it is removed however the loop ends, including an Esc stop. Not found and read errors are
 * told in message boxes here, not by the caller.
 */
#include "app/viewer/viewer_find.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "app/viewer/byte_search.h"
#include "base/program_state.h"
#include "framework/ui/controls.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/program.h"
#include "framework/ui/window.h"
#include "host/visible_text.h"
#include "util/country_settings.h"

namespace qv::app {

using ui::Rect;

namespace {

// The text as a box shows it: quoted, a name's own line breaks as stand-ins.
std::string Quoted(std::string_view text) { return "\"" + VisibleText(text) + "\""; }

// The window that tells how far a long search has got.
class FindProgress {
 public:
  explicit FindProgress(std::string what) : what_(std::move(what)) {}
  ~FindProgress() {
    // Only a window that was actually shown and is still inserted is destroyed, so a search that
    // ended before any progress was shown leaves nothing to remove.
    if (window_ && window_->Owner()) window_->Owner()->Destroy(window_);
  }
  void Show(int percent) {
    ui::Program* app = ui::Program::application;
    if (!app || !app->desktop) return;
    const std::array<FormatValue, 2> values = {FormatValue::Text(what_),
                                               FormatValue::Number(percent)};
    const std::string line = ProgramStrings().Format(kFindProgressText, values);
    // The dialog is made on the first Show only; later calls just replace the line, so a short
    // search never shows a window at all.
    if (!window_) {
      auto d = std::make_unique<ui::Dialog>(Rect(0, 0, 52, 5), "Find");
      d->options |= ui::ofCentered;
      // Move and close are cleared so the window cannot be dragged or closed while the search
      // still holds text_.
      d->flags &= uint8_t(~(ui::wfMove | ui::wfClose));
      text_ = d->Add(std::make_unique<ui::StaticText>(Rect(2, 2, 50, 3), line));
      window_ = d.get();
      app->desktop->Insert(std::move(d));
    }
    text_->text = line;
    // Only the text is redrawn, and Flush pushes it to the terminal, because no event loop runs
    // while the search does.
    text_->DrawView();
    app->Flush();
  }

 private:
  std::string what_;
  ui::Dialog* window_ = nullptr;
  ui::StaticText* text_ = nullptr;
};

// Esc waiting at the terminal; other input met meanwhile is dropped, as a busy program's is.
bool EscPressed() {
  ui::Program* app = ui::Program::application;
  if (!app) return false;
  ui::Event e;
  bool esc = false;
  // Every pending event is drained, so an Esc anywhere in the queue counts even when other keys
  // came after it.
  while (app->PollInput(e))
    if (e.what == ui::evKeyDown && e.keyDown.keyCode == kbEsc) esc = true;
  return esc;
}

}  // namespace

std::string GroupedNumber(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t k = 0; k < digits.size(); ++k) {
    // A separator goes before each group of three digits counted from the right: for 1234567 (7
    // digits), k=1 leaves 6 and k=4 leaves 3, giving 1,234,567 with a comma separator.
    if (k > 0 && (digits.size() - k) % 3 == 0) out += CountrySettings.CountryThousands;
    out += digits[k];
  }
  return out;
}

bool RunFindDialog(FindRequest* request, bool hex_choice) {
  ui::Program* app = ui::Program::application;
  if (!app) return false;
  // The hex choice takes two more rows; the buttons sit at height - 3 so they stay at the bottom
  // either way.
  const int height = hex_choice ? 13 : 11;
  auto d = std::make_unique<ui::Dialog>(Rect(0, 0, 56, height), "Find");
  d->options |= ui::ofCentered;
  d->helpCtx = hcViewerFind;
  auto* input = d->Add(std::make_unique<ui::InputLine>(Rect(3, 2, 53, 3), 255));
  d->Add(std::make_unique<ui::Label>(Rect(2, 1, 20, 2), "~T~ext to find", input));
  auto* options = d->Add(std::make_unique<ui::CheckBoxes>(
      Rect(3, 5, 27, 6), std::vector<std::string>{"~E~xact case"}));
  d->Add(std::make_unique<ui::Label>(Rect(2, 4, 20, 5), "~C~ase", options));
  auto* direction = d->Add(std::make_unique<ui::RadioButtons>(
      Rect(30, 5, 53, 7), std::vector<std::string>{"~F~orward", "~B~ackward"}));
  d->Add(std::make_unique<ui::Label>(Rect(29, 4, 45, 5), "~D~irection", direction));
  ui::RadioButtons* kind = nullptr;
  if (hex_choice) {
    kind = d->Add(std::make_unique<ui::RadioButtons>(
        Rect(3, 8, 27, 10), std::vector<std::string>{"~A~s text", "As ~h~ex bytes (0D 0A)"}));
    d->Add(std::make_unique<ui::Label>(Rect(2, 7, 20, 8), "~L~ook for", kind));
  }
  const int y = height - 3;
  d->Add(std::make_unique<ui::Button>(Rect(8, y, 20, y + 2), "O~K~", ui::cmOK, ui::bfDefault));
  d->Add(
      std::make_unique<ui::Button>(Rect(22, y, 34, y + 2), "Cancel", ui::cmCancel, ui::bfNormal));
  d->Add(std::make_unique<ui::Button>(Rect(36, y, 48, y + 2), "Help", ui::cmHelp, ui::bfNormal));
  input->SetText(request->text);
  // The previous text is shown selected, so typing replaces it while Enter searches for it again.
  input->SelectAll(true);
  options->value = request->exact_case ? 1 : 0;
  direction->value = request->forward ? 0 : 1;
  if (kind) kind->value = request->hex ? 1 : 0;
  input->Select();
  // An empty input counts as a cancel, and *request is left as it was.
  if (app->ExecuteDialog(*d, nullptr) != ui::cmOK || input->data.empty()) return false;
  request->text = input->data;
  request->exact_case = (options->value & 1) != 0;
  request->forward = direction->value == 0;
  // Without the hex choice, hex is always reset to false.
  request->hex = kind && kind->value == 1;
  return true;
}

bool FindPattern(const FindRequest& request, std::string* pattern) {
  if (!request.hex) {
    *pattern = request.text;
    // An empty text is refused without any message.
    return !pattern->empty();
  }
  if (ParseHexBytes(request.text, pattern)) return true;
  const std::array<FormatValue, 1> values = {FormatValue::Text(VisibleText(request.text))};
  ui::MessageBox(ProgramStrings().Format(kFindNotHexText, values), ui::mfError | ui::mfOKButton);
  return false;
}

FindOutcome RunFind(std::string_view dos_path, const std::string& pattern,
                    const FindRequest& request, uint64_t from, uint64_t* match) {
  using Clock = std::chrono::steady_clock;
  ByteSearch search;
  IoResult error = IoResult::kOk;
  const std::string what = request.hex ? request.text : Quoted(request.text);
  ByteSearch::Options options;
  // Case is folded only for text; hexadecimal bytes are always compared exactly.
  options.ignore_case = !request.exact_case && !request.hex;
  options.forward = request.forward;
  // When Start fails the loop is skipped, and the switch below reports whatever state Start left.
  if (search.Start(dos_path, pattern, options, from, &error)) {
    FindProgress progress(what);
    const Clock::time_point start = Clock::now();
    Clock::time_point look = start;
    while (search.Step(ByteSearch::kChunkBytes) == ByteSearch::State::kRunning) {
      const Clock::time_point now = Clock::now();
      // Between looks the loop keeps stepping without touching the keyboard, which keeps polling
      // cheap.
      if (now - look < std::chrono::milliseconds(kLookMs)) continue;
      look = now;
      // An Esc stop returns without a box.
      if (EscPressed()) return FindOutcome::kStopped;
      if (now - start >= std::chrono::milliseconds(kProgressAfterMs))
        progress.Show(search.Percent());
    }
  }
  switch (search.state()) {
    case ByteSearch::State::kFound:
      *match = search.Match();
      return FindOutcome::kFound;
    case ByteSearch::State::kNotFound: {
      const std::array<FormatValue, 1> values = {FormatValue::Text(what)};
      ui::MessageBox(ProgramStrings().Format(kFindNotFoundText, values),
                     ui::mfInformation | ui::mfOKButton);
      return FindOutcome::kNotFound;
    }
    default: {
      // The failing offset is shown with thousands separators, next to the I/O result as a number.
      const std::array<FormatValue, 2> values = {
          FormatValue::Text(GroupedNumber(search.ErrorOffset())),
          FormatValue::Number(ToInt(search.Error()))};
      ui::MessageBox(ProgramStrings().Format(kFindReadErrorText, values),
                     ui::mfError | ui::mfOKButton);
      return FindOutcome::kFailed;
    }
  }
}

}  // namespace qv::app
