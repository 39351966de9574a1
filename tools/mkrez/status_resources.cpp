#include "tools/mkrez/status_resources.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/jobs/progress_bars.h"
#include "app/jobs/status_dialogs.h"
#include "app/jobs/status_views.h"
#include "framework/ui/controls.h"
#include "framework/ui/view_stream.h"
#include "tools/mkrez/program_resources.h"

namespace qv::mkrez {
namespace {

using namespace qv::app;
using qv::ui::Button;
using qv::ui::Rect;
using qv::ui::StaticText;

// Every bar of these windows is 51 cells wide: 50 divides by 10, so the scales carry a
// tick and a label at every tenth, and the overall bar stays within the 70 cells it can
// stand for.
constexpr int kBarLeft = 12, kBarRight = 63;
// The engine sends percents to the file, overall and saving figures; the volume bar of the
// rebuild and the integrity check gets its limit by broadcast before it moves.
constexpr int32_t kPercent = 100;

// The help context of the job status windows: their topic, and the status line's hint
// while a job runs (never the desktop's keys).
constexpr uint16_t hcJobStatus = 2169;

std::unique_ptr<CancellableStatusDialog> NewWindow(int width, int height, std::string title) {
  auto d = std::make_unique<CancellableStatusDialog>(Rect(0, 0, width, height), std::move(title));
  d->options |= ui::ofCentered;
  d->helpCtx = hcJobStatus;
  return d;
}

template <class Bar>
void AddBar(ui::Dialog& d, int y, const char* label, int rows) {
  d.Insert(std::make_unique<StaticText>(Rect(3, y, kBarLeft - 1, y + 1), label));
  d.Insert(std::make_unique<Bar>(Rect(kBarLeft, y, kBarRight, y + rows), kPercent));
}

// The one control: Cancel, reached by C or Esc; not the default button, so that a stray
// Enter does not stop a job.
void AddCancel(ui::Dialog& d, int y) {
  int x = (d.size.x - 12) / 2;
  d.Insert(
      std::make_unique<Button>(Rect(x, y, x + 12, y + 2), "~C~ancel", ui::cmCancel, ui::bfNormal));
}

std::unique_ptr<ui::View> BackupStatus() {
  auto d = NewWindow(76, 20, "Backup");
  d->Insert(std::make_unique<BackupCountsView>(Rect(3, 1, 39, 5)));
  d->Insert(std::make_unique<BackupVolumesView>(Rect(40, 1, 73, 5)));
  d->Insert(std::make_unique<SeparatorLine>(Rect(1, 5, 75, 6)));
  d->Insert(std::make_unique<BackupFileView>(Rect(3, 6, 73, 8)));
  AddBar<FileProgressBar>(*d, 9, "File", 2);
  d->Insert(std::make_unique<StaticText>(Rect(66, 9, 73, 10), "Saved"));
  d->Insert(std::make_unique<PercentText>(Rect(66, 10, 71, 11), kPercent));
  AddBar<VolumeProgressBar>(*d, 11, "Disk", 2);
  AddBar<OverallProgressBar>(*d, 13, "Overall", 3);
  AddCancel(*d, 17);
  return d;
}

// Row 5 stays free for the line naming the restore directory, which the window gets when
// it opens.
std::unique_ptr<ui::View> RestoreStatus() {
  auto d = NewWindow(76, 20, "Restore");
  d->Insert(std::make_unique<RestoreCountsView>(Rect(3, 1, 39, 5)));
  d->Insert(std::make_unique<RestoreVolumesView>(Rect(40, 1, 73, 4)));
  d->Insert(std::make_unique<SeparatorLine>(Rect(1, 6, 75, 7)));
  d->Insert(std::make_unique<RestoreFileView>(Rect(3, 7, 73, 9)));
  AddBar<FileProgressBar>(*d, 10, "File", 2);
  AddBar<OverallProgressBar>(*d, 13, "Overall", 3);
  AddCancel(*d, 17);
  return d;
}

std::unique_ptr<ui::View> RebuildStatus() {
  auto d = NewWindow(76, 13, "Rebuild");
  d->Insert(std::make_unique<RebuildCountsView>(Rect(3, 1, 39, 3)));
  d->Insert(std::make_unique<VolumeNumberView>(Rect(40, 1, 73, 3)));
  d->Insert(std::make_unique<SeparatorLine>(Rect(1, 3, 75, 4)));
  d->Insert(std::make_unique<RebuildFileView>(Rect(3, 4, 73, 6)));
  AddBar<VolumeProgressBar>(*d, 7, "Disk", 2);
  AddCancel(*d, 10);
  return d;
}

std::unique_ptr<ui::View> IntegrityStatus() {
  auto d = NewWindow(66, 10, "Integrity Check");
  d->Insert(std::make_unique<VolumeNumberView>(Rect(3, 1, 32, 3)));
  d->Insert(std::make_unique<BadBlockCountView>(Rect(33, 1, 63, 3)));
  AddBar<VolumeProgressBar>(*d, 4, "Blocks", 2);
  AddCancel(*d, 7);
  return d;
}

}  // namespace

bool AddStatusWindows(ResourceWriter& writer, std::string* error) {
  ui::RegisterViewTypes();
  RegisterStatusWindowClasses();
  KeyedViews views;
  views.emplace_back(kBackupStatusKey, BackupStatus());
  views.emplace_back(kRestoreStatusKey, RestoreStatus());
  views.emplace_back(kRebuildStatusKey, RebuildStatus());
  views.emplace_back(kIntegrityStatusKey, IntegrityStatus());
  return StoreViews(writer, views, error);
}

}  // namespace qv::mkrez
