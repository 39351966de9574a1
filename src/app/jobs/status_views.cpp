/*
 * Supplies the views inside the job status windows that the resource file stores, together with
 * the code that opens those windows. Each view takes a broadcast whose infoPtr points at the set's
 * SetStatistics record and copies the figures it shows in Take. On the next frame, Draw asks Rows
 * for one string per row and places each left- or right-aligned. File rows also show the current
 * path, taken from an installed CurrentPathSource or else from the run in progress. OpenJobStatus
 * loads a CancellableStatusDialog by key and puts it in the status slot and on the desktop.
 */
#include "app/jobs/status_views.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

#include "app/jobs/progress_bars.h"
#include "app/jobs/status_dialogs.h"
#include "app/state/screen_state.h"
#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/blocks.h"
#include "framework/ui/controls.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/view_stream.h"
#include "framework/ui/window.h"
#include "host/visible_text.h"
#include "jobs/backup_run.h"
#include "jobs/job_frame.h"
#include "util/text_routines.h"

namespace qv::app {

using catalog::SetStatistics;
using ui::Rect;

namespace {

// A right-aligned row is cut to this many characters before it is placed.
constexpr int kMaxRightText = 70;
// The method label of a file row is cut to this many characters.
constexpr int kMaxMethodLabel = 20;
// The label of a file row while the job waits on a question.
constexpr uint16_t kWaitingLabel = 7236;

// Shorthands for a string of the string list and for a number as text.
const std::string& S(uint16_t number) { return ProgramStrings().Get(number); }
std::string N(int64_t number) { return NumberText(number); }

// Answers only for the statistics record of the set whose run is in progress. Any other record, or
// no run at all, gives nullptr, and so does a run with neither a path nor a restore target.
const std::string* DefaultCurrentPath(const SetStatistics& record) {
  const volume::RunContext* run = jobs::RunInProgress();
  if (!run || &run->set().statistics != &record) return nullptr;
  // A backup names its file through the run's path text; a restore through the run's
  // restore target.
  const std::string& backing_up = run->current_file_path;
  if (!backing_up.empty()) return &backing_up;
  const std::string& target = run->restore_target;
  return target.empty() ? nullptr : &target;
}

CurrentPathSource& PathSource() { return Screens().current_path_source; }

const std::string* CurrentPath(const SetStatistics& record) {
  const CurrentPathSource& source = PathSource();
  // A source set through SetCurrentPathSource takes the place of the run's own path.
  return source ? source(record) : DefaultCurrentPath(record);
}

int32_t VolumeNumberOf(const SetStatistics& s) {
  return s.Word(SetStatistics::kVolumeNumber);  // 16 bits, widened with its sign
}

template <class T>
std::unique_ptr<stream::Streamable> LoadStatusView(stream::ObjectStream& s) {
  // The bounds are a placeholder that the stored view fields replace; these views store nothing
  // beyond those fields.
  auto view = std::make_unique<T>(Rect(0, 0, 1, 1));
  if (!ui::LoadViewFields(s, *view)) return nullptr;
  return view;
}

CancellableStatusDialog* OpenJobStatus(const ResourceFile& resources, ui::Group& desktop,
                                       const char* key, bool restore) {
  // An occupied status slot is not replaced: the job gets no window of its own, and the one
  // already there stays.
  if (StatusSlot()) return nullptr;
  std::unique_ptr<CancellableStatusDialog> window;
  // The typed Get runs only when the key exists; either failure leaves window empty.
  if (resources.Get(key)) window = resources.Get<CancellableStatusDialog>(key);
  if (!window) {
    // The job goes on without a window; the user learns why none is shown.
    ui::MessageBox(std::string("\x03The resource file holds no status window \"") + key + "\".",
                   ui::mfError | ui::mfOKButton);
    return nullptr;
  }
  CancellableStatusDialog* raw = window.get();
  // The slot points at the window before the desktop takes ownership, and the dialog's destructor
  // empties the slot again when the window goes.
  FillStatusSlot(raw);
  // Whatever the resource says, the window is centred and unbuffered, and it can be neither moved
  // nor closed from its frame.
  window->options |= ui::ofCentered;
  window->options &= uint16_t(~ui::ofBuffered);
  window->flags &= uint8_t(~(ui::wfMove | ui::wfClose));
  if (restore) {
    catalog::BackupSet* set = CurrentSet();
    // Only a restore whose target is non-blank after trimming gets the extra row.
    if (set && !TrimBlanks(set->restore_to).empty()) {
      // One row across the window's inside, so that the directory shows rather than
      // wrapping away below the row.
      Rect r(3, 5, std::max(4, window->size.x - 3), 6);
      window->Insert(
          std::make_unique<ui::StaticText>(r, "Restoring to: " + VisibleText(set->restore_to)));
    }
  }
  desktop.Insert(std::move(window));
  raw->Focus();
  return raw;
}

}  // namespace

std::string TimeText(int32_t seconds) {
  // The number of whole 60s goes before "h" and the remainder after it through TwoDigits: 125
  // gives "2h" followed by TwoDigits(5, true).
  return NumberText(seconds / 60) + "h" + TwoDigits(seconds % 60, true);
}

namespace {
// The estimate is 0 until the run has measured its throughput: nothing is shown before.
std::string EstimateText(int32_t seconds) {
  // A negative estimate shows nothing as well.
  return seconds > 0 ? TimeText(seconds) : std::string();
}
}  // namespace

// A source that tests false puts DefaultCurrentPath back in use.
void SetCurrentPathSource(CurrentPathSource source) { PathSource() = std::move(source); }

// ---- StatusView ----

StatusView::StatusView(const Rect& bounds) : View(bounds) { eventMask |= ui::evBroadcast; }

void StatusView::HandleEvent(ui::Event& e) {
  View::HandleEvent(e);
  // A broadcast with the view's code but no address carries no record and changes nothing.
  if (e.what == ui::evBroadcast && e.message.command == UpdateCode() && e.message.infoPtr) {
    Take(*static_cast<const SetStatistics*>(e.message.infoPtr));
    // Sent for every block: drawn once a frame, with the figures of the last.
    DrawSoon();
  }
}

void StatusView::Draw() {
  const uint8_t attr = MapColor(Color());
  // Rows comes from the subclass; entry i of the vector goes on row i of the view.
  const std::vector<std::string> rows = Rows();
  // Rows past the layout's are drawn blank too: nothing stale shows in a taller view.
  for (int y = 0; y < size.y; ++y) {
    ui::DrawBuffer b(size.x);
    b.MoveChar(0, U' ', attr, size.x);
    if (size_t(y) < rows.size()) {
      const std::string& text = rows[size_t(y)];
      if (RowLayout() == Layout::kLeft) {
        b.MoveStr(0, text, attr);
      } else {
        // A text wider than the view loses its start, never the figure at its end.
        std::string cut = ui::TextPrefix(text, kMaxRightText);
        // The cut text ends in the last column: in a view 30 wide, a text 20 wide starts at column
        // 10.
        b.MoveStr(size.x - ui::TextWidth(cut), cut, attr);
      }
    }
    WriteLine(0, y, size.x, 1, b);
  }
}

// ---- counts ----

void BackupCountsView::Take(const SetStatistics& s) {
  backedUpFiles = s.Long(SetStatistics::kBackedUpFiles);
  pendingFiles = s.Long(SetStatistics::kPendingFiles);
  backedUpBytes = s.Long(SetStatistics::kCopiedBytes);
  pendingBytes = s.Long(SetStatistics::kPendingBytes);
}

std::vector<std::string> BackupCountsView::Rows() const {
  using namespace status_text;
  // Top to bottom the rows read files backed up, bytes backed up, files pending and bytes pending,
  // each label taken from the string list.
  return {S(kFilesBackedUp) + N(backedUpFiles), S(kBytesBackedUp) + N(backedUpBytes),
          S(kFilesPending) + N(pendingFiles), S(kBytesPending) + N(pendingBytes)};
}

void RestoreCountsView::Take(const SetStatistics& s) {
  backedUpFiles = s.Long(SetStatistics::kBackedUpFiles);
  restoreFiles = s.Long(SetStatistics::kRestoreFiles);
  backedUpBytes = s.Long(SetStatistics::kCopiedBytes);
  restoreBytes = s.Long(SetStatistics::kRestoreBytes);
}

std::vector<std::string> RestoreCountsView::Rows() const {
  using namespace status_text;
  return {S(kFilesBackedUp) + N(backedUpFiles), S(kBytesBackedUp) + N(backedUpBytes),
          S(kFilesToRestore) + N(restoreFiles), S(kBytesToRestore) + N(restoreBytes)};
}

// Only two figures are kept, so a taller view shows its lower rows blank.
void RebuildCountsView::Take(const SetStatistics& s) {
  backedUpFiles = s.Long(SetStatistics::kBackedUpFiles);
  backedUpBytes = s.Long(SetStatistics::kCopiedBytes);
}

std::vector<std::string> RebuildCountsView::Rows() const {
  using namespace status_text;
  return {S(kFilesBackedUp) + N(backedUpFiles), S(kBytesBackedUp) + N(backedUpBytes)};
}

// ---- file rows ----

void FileStatusView::Take(const SetStatistics& s) {
  const std::string* current = CurrentPath(s);
  // The path is copied because the pointer refers to text that the run or the source owns; without
  // a path, the row shows kNoPath.
  path = current ? std::optional<std::string>(*current) : std::nullopt;
  blockNumber = s.Long(SetStatistics::kBlockNumber);
  // The method byte is kept raw, and each subclass's MethodText chooses the label for it.
  method = s.Byte(SetStatistics::kMethod);
  blockCount = s.Long(SetStatistics::kFileBlocks);
  fileSize = s.Long(SetStatistics::kFileSize);
}

std::vector<std::string> FileStatusView::Rows() const {
  using namespace status_text;
  // A job held up by a question is not working on its file: it waits for the answer.
  const uint16_t label = JobWaitingOnQuestion() ? kWaitingLabel : MethodText(method);
  // The label is cut to 20 characters and the path follows it directly; the second row joins
  // block, count and size with their labels.
  return {
      ui::TextPrefix(S(label), kMaxMethodLabel) + (path ? *path : S(kNoPath)),
      S(kBlock) + N(blockNumber) + S(kOf) + N(blockCount) + S(kFileSize) + N(fileSize) + S(kBytes)};
}

// Method 4 is zstd (compress/compression_method.h).
uint16_t BackupFileView::MethodText(uint8_t m) const {
  // Methods 1 to 4 each have their own string; any other value, 0 included, takes the last one.
  return m == 1 ? 7148 : m == 2 ? 7149 : m == 3 ? 7150 : m == 4 ? 7310 : 7151;
}
uint16_t RestoreFileView::MethodText(uint8_t m) const {
  return m == 1 ? 7163 : m == 2 ? 7164 : m == 3 ? 7171 : m == 4 ? 7311 : 7165;
}
uint16_t RebuildFileView::MethodText(uint8_t m) const {
  return m == 1 ? 7167 : m == 2 ? 7168 : m == 3 ? 7169 : m == 4 ? 7312 : 7170;
}

// ---- right-aligned figures ----

void BackupVolumesView::Take(const SetStatistics& s) {
  estimate = s.Long(SetStatistics::kEstimatedSeconds);
  volumeCount = s.Long(SetStatistics::kVolumeCount);
  volumesNeeded = s.Long(SetStatistics::kEstimatedVolumes);
  volumeNumber = VolumeNumberOf(s);
}

std::vector<std::string> BackupVolumesView::Rows() const {
  using namespace status_text;
  // The trailing blanks set the right margin: two after each count and one after the estimate,
  // whose text stays empty until the run has one.
  return {S(kVolumeCount) + N(volumeCount) + "  ", S(kVolumesNeeded) + N(volumesNeeded) + "  ",
          S(kEstimate) + EstimateText(estimate) + " ", S(kVolumeNumber) + N(volumeNumber) + "  "};
}

void RestoreVolumesView::Take(const SetStatistics& s) {
  estimate = s.Long(SetStatistics::kEstimatedSeconds);
  volumeCount = s.Long(SetStatistics::kVolumeCount);
  volumeNumber = VolumeNumberOf(s);
}

std::vector<std::string> RestoreVolumesView::Rows() const {
  using namespace status_text;
  return {S(kVolumeCount) + N(volumeCount) + "  ", S(kEstimate) + EstimateText(estimate) + " ",
          S(kVolumeNumber) + N(volumeNumber) + "  "};
}

void VolumeNumberView::Take(const SetStatistics& s) { volumeNumber = VolumeNumberOf(s); }

std::vector<std::string> VolumeNumberView::Rows() const {
  // The empty first row puts the number on the view's second row.
  return {"", S(status_text::kVolumeNumber) + N(volumeNumber) + "  "};
}

void BadBlockCountView::HandleEvent(ui::Event& e) {
  View::HandleEvent(e);
  // Counts each cm::kBadBlock broadcast without reading its info, and stops at INT32_MAX instead
  // of overflowing.
  if (e.what == ui::evBroadcast && e.message.command == cm::kBadBlock && badBlocks < INT32_MAX)
    ++badBlocks;
}

std::vector<std::string> BadBlockCountView::Rows() const {
  return {"", S(status_text::kBadBlocks) + N(badBlocks) + "  "};
}

// ---- registration and opening ----

bool RegisterStatusViews(stream::TypeRegistry& registry) {
  struct Entry {
    uint16_t code;
    std::type_index type;
    const char* name;
    stream::LoadFunction load;
  };
  // One row per stored view class, giving its type code, type, class name and loader.
  const Entry entries[] = {
      {kCodeBackupCountsView, typeid(BackupCountsView), "BackupCountsView",
       LoadStatusView<BackupCountsView>},
      {kCodeBackupFileView, typeid(BackupFileView), "BackupFileView",
       LoadStatusView<BackupFileView>},
      {kCodeBackupVolumesView, typeid(BackupVolumesView), "BackupVolumesView",
       LoadStatusView<BackupVolumesView>},
      {kCodeRestoreCountsView, typeid(RestoreCountsView), "RestoreCountsView",
       LoadStatusView<RestoreCountsView>},
      {kCodeRestoreFileView, typeid(RestoreFileView), "RestoreFileView",
       LoadStatusView<RestoreFileView>},
      {kCodeRestoreVolumesView, typeid(RestoreVolumesView), "RestoreVolumesView",
       LoadStatusView<RestoreVolumesView>},
      {kCodeBadBlockCountView, typeid(BadBlockCountView), "BadBlockCountView",
       LoadStatusView<BadBlockCountView>},
      {kCodeRebuildCountsView, typeid(RebuildCountsView), "RebuildCountsView",
       LoadStatusView<RebuildCountsView>},
      {kCodeRebuildFileView, typeid(RebuildFileView), "RebuildFileView",
       LoadStatusView<RebuildFileView>},
      {kCodeVolumeNumberView, typeid(VolumeNumberView), "VolumeNumberView",
       LoadStatusView<VolumeNumberView>},
  };
  bool all = true;
  // Each entry is registered even after a failure; the result is true only when all ten were new.
  for (const Entry& entry : entries)
    all &= registry.Register(entry.code, entry.type, entry.name, entry.load);
  return all;
}

bool RegisterStatusWindowClasses(stream::TypeRegistry& registry) {
  // The three results are held in variables first, so a failure does not skip the later
  // registrations as && would.
  bool views = RegisterStatusViews(registry);
  bool bars = RegisterProgressBars(registry);
  bool dialogs = RegisterStatusDialogs(registry);
  return views && bars && dialogs;
}

CancellableStatusDialog* OpenBackupStatus(const ResourceFile& resources, ui::Group& desktop) {
  return OpenJobStatus(resources, desktop, kBackupStatusKey, false);
}
CancellableStatusDialog* OpenRestoreStatus(const ResourceFile& resources, ui::Group& desktop) {
  // Only the restore window gets the row that names the target directory.
  return OpenJobStatus(resources, desktop, kRestoreStatusKey, true);
}
CancellableStatusDialog* OpenRebuildStatus(const ResourceFile& resources, ui::Group& desktop) {
  return OpenJobStatus(resources, desktop, kRebuildStatusKey, false);
}
CancellableStatusDialog* OpenIntegrityStatus(const ResourceFile& resources, ui::Group& desktop) {
  return OpenJobStatus(resources, desktop, kIntegrityStatusKey, false);
}

}  // namespace qv::app
