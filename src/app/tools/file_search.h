// Finding files by name: the search dialog asks for a mask and a directory, and a window on
// the desktop walks the tree below it while the desktop stays usable, listing every
// matching file with its full path as it is found. The walk goes depth first, the files
// of a directory before its subdirectories, and enters every subdirectory (hidden ones
// and those whose names hold a dot too). It advances in batches of steps, each batch
// bounded by time, on every idle pass of the application; Stop ends it and becomes Close.
// Enter on a file of the list (or a double click) hands it to the application, which
// shows it in the definition's window or in the text viewer (cm::kShowFoundFile).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ui/controls.h"
#include "framework/ui/scroll.h"
#include "framework/ui/window.h"
#include "host/host.h"

namespace qv::app {

// Texts: the window's title, the line naming the mask and the directory, the counts, the
// list's label, the stop and the close button.
constexpr uint16_t kSearchTitleText = 7110, kSearchForText = 7111, kSearchCountsText = 7112,
                   kSearchListText = 7113, kSearchStopText = 7114, kSearchCloseText = 7115;
// The line naming the mask and the directory once the walk has ended (both again).
constexpr uint16_t kSearchEndedText = 7268;
// The window while it walks, and once the walk has ended (its hint and topic say so).
constexpr uint16_t hcFileSearch = 2141, hcFileSearchEnded = 2175;

#pragma pack(push, 1)
// The record of "SearchDialog": the mask (at most 12 bytes), the start directory (a whole
// path, at most 255 bytes), each with its length first.
struct SearchDialogRecord {
  uint8_t mask_length = 0;
  char mask[12] = {};
  uint8_t start_length = 0;
  char start[255] = {};
};
#pragma pack(pop)
static_assert(sizeof(SearchDialogRecord) == 13 + 256);

// One directory on the walk's stack.
struct SearchNode {
  std::string path;                  // the directory's full DOS path, without a trailing "\"
  bool listed = false;               // its matching files are in the results
  std::vector<std::string> subdirs;  // its subdirectories' names, in byte order
  size_t next = 0;                   // the next subdirectory to enter
};

class FileSearchWindow : public ui::Dialog {
 public:
  // `start`: a full DOS path; a trailing "\" is dropped ("C:\" becomes "C:").
  FileSearchWindow(std::string mask, std::string start);
  ~FileSearchWindow() override;

  void HandleEvent(ui::Event& e) override;

  // Steps until `budget` has passed or the walk is over, then shows what was found.
  void RunBatch(std::chrono::microseconds budget);
  bool Searching() const { return !pending_.empty(); }
  const std::vector<std::string>& Results() const { return list_->items; }
  int32_t FilesFound() const { return counts_[0]; }
  int32_t DirsSearched() const { return counts_[1]; }

  // The time one idle pass may spend on the walk: short enough that a key waits no longer.
  static constexpr std::chrono::microseconds kBatchBudget{8000};

 private:
  // One step on the directory on top of the stack.
  void Step();
  void Finish();
  void ShowProgress();
  // The focused result goes to the application (cm::kShowFoundFile).
  void ShowFocusedFile();
  // The counts as the counts line takes them (8 bytes each).
  const int64_t* counts_64();

  std::string mask_;
  int32_t counts_[2] = {0, 0};  // files found, directories searched
  int64_t counts64_[2] = {0, 0};
  std::vector<SearchNode> pending_;
  ui::Button* action_ = nullptr;
  ui::StaticText* for_text_ = nullptr;
  std::string start_;
  ui::ParamText* counts_text_ = nullptr;
  ui::ListBox* list_ = nullptr;
  size_t shown_ = 0;  // results the list showed last
};

// The search command: `run` runs "SearchDialog" on its record (the mask "*.*" and the
// current directory of the current drive to start with); on OK the window goes on the
// desktop.
void StartFileSearch(const std::function<uint16_t(void* record)>& run);

}  // namespace qv::app
