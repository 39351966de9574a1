// The status views of the job status windows, and the routines that open those windows.
//
// A status window is a CancellableStatusDialog stored in the resource file under a key of
// its own, holding status views, progress bars, static texts and a Cancel button. The job
// runs inside the command that started it; the engine updates the set's SetStatistics and
// broadcasts; each status view that listens to the code copies the figures it shows and
// redraws itself at once. Nothing here runs on a timer.
//
// The views have no palette of their own: their colours are entries of the owning dialog's
// palette (26 list normal, 29 list divider, 2 active frame). Their own fields are not
// stored: the stored form of every status view is the view's stored fields alone, so a
// loaded view shows zeros until its first broadcast.
//
//   class               code  fields (from SetStatistics offsets)               on   colour
//   BackupCountsView    "!1"  BackedUpFiles 16, PendingFiles 20,                167  26
//                             BackedUpBytes 64, PendingBytes 24
//   BackupFileView      "!2"  path, BlockNumber 86, Method 100,                 167  2
//                             BlockCount 101, FileSize 105
//   BackupVolumesView   "!3"  Estimate 116, VolumeCount 76, VolumesNeeded 80,   167  29
//                             VolumeNumber 84 (16 bits, signed)
//   RestoreCountsView   "!4"  BackedUpFiles 16, RestoreFiles 36,                167  26
//                             BackedUpBytes 64, RestoreBytes 40
//   RestoreFileView     "!5"  as BackupFileView                                 167  2
//   RestoreVolumesView  "!6"  Estimate 116, VolumeCount 76, VolumeNumber 84     167  29
//   BadBlockCountView   "!9"  BadBlocks (counts broadcasts, no redraw)          211  29
//   RebuildCountsView   "!:"  BackedUpFiles 16, BackedUpBytes 64                167  26
//   RebuildFileView     "!;"  as BackupFileView                                 194  2
//   VolumeNumberView    "!<"  VolumeNumber 84                                   167  29
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/state/screen_state.h"
#include "base/program_state.h"
#include "framework/stream/object_stream.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/view.h"

namespace qv::catalog {
class SetStatistics;
}

namespace qv::app {

class CancellableStatusDialog;

constexpr uint16_t kCodeBackupCountsView = stream::TypeCode('!', '1');
constexpr uint16_t kCodeBackupFileView = stream::TypeCode('!', '2');
constexpr uint16_t kCodeBackupVolumesView = stream::TypeCode('!', '3');
constexpr uint16_t kCodeRestoreCountsView = stream::TypeCode('!', '4');
constexpr uint16_t kCodeRestoreFileView = stream::TypeCode('!', '5');
constexpr uint16_t kCodeRestoreVolumesView = stream::TypeCode('!', '6');
constexpr uint16_t kCodeBadBlockCountView = stream::TypeCode('!', '9');
constexpr uint16_t kCodeRebuildCountsView = stream::TypeCode('!', ':');
constexpr uint16_t kCodeRebuildFileView = stream::TypeCode('!', ';');
constexpr uint16_t kCodeVolumeNumberView = stream::TypeCode('!', '<');

// The texts the views draw, from the program's string list.
namespace status_text {
constexpr uint16_t kFilesBackedUp = 7144, kBytesBackedUp = 7145, kFilesPending = 7146,
                   kBytesPending = 7147;
constexpr uint16_t kNoPath = 7152, kBlock = 7153, kFileSize = 7154, kOf = 7155, kBytes = 7156;
constexpr uint16_t kVolumeCount = 7157, kVolumesNeeded = 7158, kEstimate = 7159,
                   kVolumeNumber = 7160;
constexpr uint16_t kFilesToRestore = 7161, kBytesToRestore = 7162;
constexpr uint16_t kBadBlocks = 7166;
}  // namespace status_text

// The time text of an estimate in seconds: hours (NumberText), "h", minutes as two digits
// (125 gives "2h05").
std::string TimeText(int32_t seconds);

// A status view: copies its figures from the SetStatistics whose address a broadcast of
// its code carries, and redraws. A broadcast of that code without an address changes
// nothing.
class StatusView : public ui::View {
 public:
  explicit StatusView(const ui::Rect& bounds);
  void HandleEvent(ui::Event& e) override;
  void Draw() override;

  // The row texts as drawn, before the blanks around them: tests read them too.
  virtual std::vector<std::string> Rows() const = 0;

 protected:
  enum class Layout {
    kLeft,   // each text from column 0
    kRight,  // each text cut to 70 characters and ending at the right edge
  };
  virtual uint16_t UpdateCode() const { return cm::kStatusRecord; }
  virtual void Take(const catalog::SetStatistics& s) = 0;
  virtual Layout RowLayout() const = 0;
  virtual uint8_t Color() const = 0;
};

class BackupCountsView : public StatusView {
 public:
  using StatusView::StatusView;
  int64_t backedUpFiles = 0, pendingFiles = 0, backedUpBytes = 0, pendingBytes = 0;
  std::vector<std::string> Rows() const override;

 protected:
  void Take(const catalog::SetStatistics& s) override;
  Layout RowLayout() const override { return Layout::kLeft; }
  uint8_t Color() const override { return 26; }
};

class RestoreCountsView : public StatusView {
 public:
  using StatusView::StatusView;
  int64_t backedUpFiles = 0, restoreFiles = 0, backedUpBytes = 0, restoreBytes = 0;
  std::vector<std::string> Rows() const override;

 protected:
  void Take(const catalog::SetStatistics& s) override;
  Layout RowLayout() const override { return Layout::kLeft; }
  uint8_t Color() const override { return 26; }
};

class RebuildCountsView : public StatusView {
 public:
  using StatusView::StatusView;
  int64_t backedUpFiles = 0, backedUpBytes = 0;
  std::vector<std::string> Rows() const override;

 protected:
  void Take(const catalog::SetStatistics& s) override;
  Layout RowLayout() const override { return Layout::kLeft; }
  uint8_t Color() const override { return 26; }
};

// The file being worked on (row 0: the method label and the path) and its block (row 1).
class FileStatusView : public StatusView {
 public:
  using StatusView::StatusView;
  // The path as it was at the last broadcast; nothing when no file was being worked on.
  // (A copy, not a reference: the engine may release its text before the next redraw.)
  std::optional<std::string> path;
  int32_t blockNumber = 0;
  uint8_t method = 0;  // 0 stored, 1 to 3 compressed by that method
  int64_t blockCount = 0, fileSize = 0;
  std::vector<std::string> Rows() const override;

 protected:
  void Take(const catalog::SetStatistics& s) override;
  Layout RowLayout() const override { return Layout::kLeft; }
  uint8_t Color() const override { return 2; }
  // The string-list number of the label of methods 1, 2, 3 and any other.
  virtual uint16_t MethodText(uint8_t method) const = 0;
};

class BackupFileView : public FileStatusView {
 public:
  using FileStatusView::FileStatusView;

 protected:
  uint16_t MethodText(uint8_t method) const override;
};

class RestoreFileView : public FileStatusView {
 public:
  using FileStatusView::FileStatusView;

 protected:
  uint16_t MethodText(uint8_t method) const override;
};

class RebuildFileView : public FileStatusView {
 public:
  using FileStatusView::FileStatusView;

 protected:
  uint16_t UpdateCode() const override { return cm::kFileProgress; }
  uint16_t MethodText(uint8_t method) const override;
};

class BackupVolumesView : public StatusView {
 public:
  using StatusView::StatusView;
  int32_t estimate = 0, volumeCount = 0, volumesNeeded = 0, volumeNumber = 0;
  std::vector<std::string> Rows() const override;

 protected:
  void Take(const catalog::SetStatistics& s) override;
  Layout RowLayout() const override { return Layout::kRight; }
  uint8_t Color() const override { return 29; }
};

class RestoreVolumesView : public StatusView {
 public:
  using StatusView::StatusView;
  int32_t estimate = 0, volumeCount = 0, volumeNumber = 0;
  std::vector<std::string> Rows() const override;

 protected:
  void Take(const catalog::SetStatistics& s) override;
  Layout RowLayout() const override { return Layout::kRight; }
  uint8_t Color() const override { return 29; }
};

class VolumeNumberView : public StatusView {
 public:
  using StatusView::StatusView;
  int32_t volumeNumber = 0;
  std::vector<std::string> Rows() const override;

 protected:
  void Take(const catalog::SetStatistics& s) override;
  Layout RowLayout() const override { return Layout::kRight; }
  uint8_t Color() const override { return 29; }
};

// Counts cm::kBadBlock broadcasts; the count shows the next time the view is drawn.
class BadBlockCountView : public StatusView {
 public:
  using StatusView::StatusView;
  int32_t badBlocks = 0;
  void HandleEvent(ui::Event& e) override;
  std::vector<std::string> Rows() const override;

 protected:
  void Take(const catalog::SetStatistics&) override {}
  Layout RowLayout() const override { return Layout::kRight; }
  uint8_t Color() const override { return 29; }
};

// Where the file views find the full path of the file being worked on, for the record a
// broadcast carries: the record's own reference field is four bytes, too narrow for a host
// address, so the engine's side answers instead. nullptr: no file. The default answers the
// backup run's current file while a backup has one, else the current set's restore target
// while a restore has one open, else nothing; tests install their own with
// SetCurrentPathSource (an empty function restores the default).
void SetCurrentPathSource(CurrentPathSource source);

// Registers the ten status view classes; true when all were new to the registry.
bool RegisterStatusViews(stream::TypeRegistry& registry = stream::TypeRegistry::Global());
// Everything a stored status window holds that is the program's own: the status views,
// the progress bars and the cancellable dialog. True when all were new.
bool RegisterStatusWindowClasses(stream::TypeRegistry& registry = stream::TypeRegistry::Global());

// The resource keys of the four job status windows.
inline constexpr char kBackupStatusKey[] = "BackupStatus";
inline constexpr char kRestoreStatusKey[] = "RestoreStatus";
inline constexpr char kRebuildStatusKey[] = "RebuildStatus";
inline constexpr char kIntegrityStatusKey[] = "IntegrityStatus";

// Open the job's status window from `resources` into `desktop`, centred, unbuffered, not
// movable or closable, focused, and put it in the status slot (status_dialogs.h). Each
// returns nullptr at once, changing nothing, when the slot already holds a window. A key
// missing from the resource file is reported in an error box and opens nothing; a record
// that cannot be loaded ends the program as any damaged resource does.
CancellableStatusDialog* OpenBackupStatus(const ResourceFile& resources, ui::Group& desktop);
// Also shows "Restoring to: " and the current set's restore directory when it has one.
CancellableStatusDialog* OpenRestoreStatus(const ResourceFile& resources, ui::Group& desktop);
CancellableStatusDialog* OpenRebuildStatus(const ResourceFile& resources, ui::Group& desktop);
CancellableStatusDialog* OpenIntegrityStatus(const ResourceFile& resources, ui::Group& desktop);

}  // namespace qv::app
