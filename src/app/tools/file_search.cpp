#include "app/tools/file_search.h"

#include <array>
#include <cstring>
#include <memory>

#include "app/state/screen_state.h"
#include "base/commands.h"
#include "base/program_state.h"
#include "framework/ui/program.h"
#include "host/dos_attributes.h"
#include "host/dos_path.h"
#include "util/text_routines.h"

namespace qv::app {

namespace {

using namespace qv::ui;

// While a search walks, the application runs its idle work without waiting for input
// between passes: the walk advances only there.
void WalkStarted() {
  if (Screens().searches_walking++ == 0 && Program::application != nullptr) {
    Screens().idle_wait_before = Program::application->IdleWait();
    Program::application->SetIdleWait(0);
  }
}

void WalkEnded() {
  if (--Screens().searches_walking == 0 && Program::application != nullptr)
    Program::application->SetIdleWait(Screens().idle_wait_before);
}

std::string Text(uint16_t key) { return ProgramStrings().Get(key); }

// The mask and directory line: text 7111 with both.
std::string SearchForText(const std::string& mask, const std::string& start) {
  FormatValue values[] = {FormatValue::Text(mask), FormatValue::Text(start)};
  return ProgramStrings().Format(kSearchForText, values);
}

constexpr int kButtonRow = 15, kButtonWidth = 11;

// The close button answers to its window alone: its press reaches the window as a
// broadcast, so it stays usable whether or not the command set has cmClose on (it is off
// while a menu runs, for one).
class CloseButton : public Button {
 public:
  CloseButton(const Rect& r, std::string title)
      : Button(r, std::move(title), cmClose, bfDefault | bfBroadcast) {
    state &= uint16_t(~sfDisabled);
  }
  void HandleEvent(Event& e) override {
    if (e.what == evBroadcast && e.message.command == cmCommandSetChanged) return;
    Button::HandleEvent(e);
  }
};

}  // namespace

FileSearchWindow::FileSearchWindow(std::string mask, std::string start)
    : Dialog(Rect(0, 0, 60, 18), Text(kSearchTitleText)), mask_(std::move(mask)) {
  options |= ofCentered;
  helpCtx = hcFileSearch;
  eventMask |= evBroadcast | evProgram;
  if (start.size() > 2 && start.back() == '\\') start.pop_back();
  if (start.size() == 3 && start[1] == ':' && start[2] == '\\') start.resize(2);

  start_ = start;
  for_text_ = Add(std::make_unique<StaticText>(Rect(2, 2, 58, 4), SearchForText(mask_, start)));
  counts_text_ = Add(std::make_unique<ParamText>(Rect(2, 4, 40, 6), Text(kSearchCountsText), 2));
  counts_text_->SetData(counts_64());
  auto* bar = Add(std::make_unique<ScrollBar>(Rect(57, 8, 58, 14)));
  list_ = Add(std::make_unique<ListBox>(Rect(2, 8, 57, 14), 1, bar));
  Insert(std::make_unique<Label>(Rect(2, 7, 20, 8), Text(kSearchListText), list_));
  action_ =
      Add(std::make_unique<Button>(Rect((60 - kButtonWidth) / 2, kButtonRow,
                                        (60 - kButtonWidth) / 2 + kButtonWidth, kButtonRow + 2),
                                   Text(kSearchStopText), cm::kStopSearch, bfDefault));
  action_->Select();

  SearchNode root;
  root.path = std::move(start);
  pending_.push_back(std::move(root));
  WalkStarted();
}

FileSearchWindow::~FileSearchWindow() {
  if (!pending_.empty()) WalkEnded();
}

const int64_t* FileSearchWindow::counts_64() {
  counts64_[0] = counts_[0];
  counts64_[1] = counts_[1];
  return counts64_;
}

void FileSearchWindow::Step() {
  SearchNode& n = pending_.back();
  if (!n.listed) {
    // The directory's matching files in one read of it, and the subdirectories to enter
    // (every one, whatever its name holds). A directory that cannot be read adds nothing.
    Host::DirectoryNames names;
    CurrentHost().ListNames(n.path, mask_, &names);
    for (const std::string& name : names.files) list_->items.push_back(n.path + "\\" + name);
    counts_[0] += int32_t(names.files.size());
    n.subdirs = std::move(names.dirs);
    n.listed = true;
    return;
  }
  if (n.next < n.subdirs.size()) {
    SearchNode child;
    child.path = n.path + "\\" + n.subdirs[n.next++];
    pending_.push_back(std::move(child));
    return;
  }
  pending_.pop_back();
  ++counts_[1];
  if (pending_.empty()) Finish();
}

void FileSearchWindow::RunBatch(std::chrono::microseconds budget) {
  const auto end = std::chrono::steady_clock::now() + budget;
  while (!pending_.empty()) {
    // A step reads a whole directory: the clock is read after each.
    Step();
    if (std::chrono::steady_clock::now() >= end) break;
  }
  ShowProgress();
}

void FileSearchWindow::ShowProgress() {
  counts_text_->SetData(counts_64());
  counts_text_->DrawView();
  if (list_->items.size() != shown_) {
    shown_ = list_->items.size();
    list_->SetRange(int(shown_));
    // The list follows what is found: its last line stays in view.
    list_->FocusItemNum(int(shown_) - 1);
  }
}

void FileSearchWindow::Finish() {
  if (!pending_.empty()) pending_.clear();
  if (action_ == nullptr) return;
  WalkEnded();
  // Taking out the focused button must not take the desktop's focus from this window.
  const bool was_current = Owner() != nullptr && Owner()->Current() == this;
  const Rect r = action_->GetBounds();
  Destroy(action_);
  const int x = (size.x - kButtonWidth) / 2;
  action_ = nullptr;
  auto* close = Add(std::make_unique<CloseButton>(Rect(x, r.a.y, x + kButtonWidth, r.a.y + 2),
                                                  Text(kSearchCloseText)));
  close->Select();
  if (was_current && Owner() != nullptr && Owner()->Current() != this) Select();
  // The window says that the walk is over, and so do its hint and its help.
  FormatValue values[] = {FormatValue::Text(mask_), FormatValue::Text(start_)};
  for_text_->text = ProgramStrings().Format(kSearchEndedText, values);
  helpCtx = hcFileSearchEnded;
  ShowProgress();
  DrawView();
}

void FileSearchWindow::ShowFocusedFile() {
  if (list_->range <= 0 || list_->focused < 0 || size_t(list_->focused) >= list_->items.size())
    return;
  const std::string path = list_->items[size_t(list_->focused)];
  if (Program::application != nullptr)
    Message(Program::application, evCommand, cm::kShowFoundFile, const_cast<std::string*>(&path));
}

void FileSearchWindow::HandleEvent(Event& e) {
  if (e.what == evProgram) {
    // The idle pass: the next batch of the walk. Other windows get the event as well.
    if (!pending_.empty()) RunBatch(kBatchBudget);
    return;
  }
  // Enter on a file of the list (or a double click on it) shows that file; Enter elsewhere
  // is the default button's.
  if (e.what == evKeyDown && e.keyDown.keyCode == kbEnter && Current() == list_ &&
      list_->range > 0) {
    ClearEvent(e);
    ShowFocusedFile();
    return;
  }
  if (e.what == evBroadcast && e.message.command == cmListItemSelected &&
      e.message.infoPtr == list_) {
    ClearEvent(e);
    ShowFocusedFile();
    return;
  }
  Dialog::HandleEvent(e);
  if (e.what == evCommand) {
    switch (e.message.command) {
      case cm::kStopSearch:
        Finish();
        ClearEvent(e);
        break;
      case cmCancel:
        // Esc: stops a walk, closes a finished one.
        if (!(state & sfModal)) {
          ClearEvent(e);
          if (!pending_.empty())
            Finish();
          else
            Close();
        }
        break;
      default:
        break;
    }
  } else if (e.what == evBroadcast && e.message.command == cmClose) {
    // The close button broadcasts its command: the window closes the ordinary way.
    ClearEvent(e);
    Close();
  }
}

void StartFileSearch(const std::function<uint16_t(void* record)>& run) {
  SearchDialogRecord record;
  record.mask_length = 3;
  std::memcpy(record.mask, "*.*", 3);
  std::string start;
  if (Ok(CurrentHost().GetCurrentDir(0, &start))) {
    start.resize(std::min<size_t>(start.size(), sizeof record.start));
    record.start_length = uint8_t(start.size());
    std::memcpy(record.start, start.data(), start.size());
  }
  if (run(&record) != cmOK) return;
  std::string mask(record.mask, record.mask_length);
  std::string typed(record.start, record.start_length);
  if (TrimBlanks(mask).empty()) mask = "*.*";
  DosPath full;
  if (!Ok(CurrentHost().ResolvePath(typed.empty() ? start : typed, &full))) full.drive = 0;
  std::string path = full.drive ? full.ToString() : typed;
  if (Program::application != nullptr)
    Program::application->InsertWindow(std::make_unique<FileSearchWindow>(mask, path));
}

}  // namespace qv::app
