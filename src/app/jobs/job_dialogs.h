// The small dialogs of the media jobs, built in code: the rebuild dialog (name, drive, disk
// or tape) and the disk-number dialogs of the integrity check and of giving up a disk.
// Each runs modally on the program's desktop and answers what the job needs.
#pragma once

#include <memory>
#include <optional>

#include "framework/ui/program.h"
#include "framework/ui/window.h"
#include "jobs/media_jobs.h"

namespace qv::app {

// Texts of the string list.
namespace job_text {
inline constexpr uint16_t kReuseTitle = 7087, kCheckTitle = 7088, kDiskNumber = 7089,
                          kReuseNote = 7090, kRebuildTitle = 7092, kRebuildName = 7093,
                          kRebuildDrive = 7094;
}  // namespace job_text

// Help contexts of the dialogs.
inline constexpr uint16_t hcRebuildDialog = 2136, hcIntegrityDialog = 2130, hcReuseDialog = 2151;

// The dialogs as built, for the tests and the runners below.
std::unique_ptr<ui::Dialog> MakeRebuildDialog();
enum class DiskDialogKind { kIntegrity, kReuse };
std::unique_ptr<ui::Dialog> MakeDiskNumberDialog(DiskDialogKind kind, int volume_count);

// The rebuild dialog, starting from "QVDATA", "A", disk. The answer on OK; nothing on
// Cancel. The name comes back as typed (blanks trimmed), the drive upper-cased.
std::optional<jobs::RebuildRequest> RunRebuildDialog(ui::Program& program);
// The disk number chosen: 1 to `volume_count`; 0 when cancelled or not such a number.
int RunDiskNumberDialog(ui::Program& program, DiskDialogKind kind, int volume_count);

}  // namespace qv::app
