// The jobs that work from the backup media rather than from the source drives: rebuilding a
// lost definition from its disks, checking every block of one disk, and giving up one disk
// of the set. They drive the volume engine and the catalog; their dialogs and status windows
// are the desktop's (the dialogs' answer rules are functions here, the windows are hooks).
// Messages, tones and boxes go through App(), the error log and the engine's tones.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/backup_set.h"
#include "jobs/job_frame.h"

namespace qv::jobs {

// Message numbers of the string list.
namespace media_msg {
inline constexpr uint16_t kBadBlock = 7085;       // block number, directory, file name
inline constexpr uint16_t kDiskSound = 7086;      // no damaged block on the disk
inline constexpr uint16_t kBadBlockCount = 7116;  // number of damaged blocks
inline constexpr uint16_t kUnfinished = 7295;     // number of blocks, the file's path
inline constexpr uint16_t kBadHostRecord = 7278;  // page, directory, why
inline constexpr uint16_t kUnknownMethod = 7314;  // block number, directory, name, method
}  // namespace media_msg

// The rebuild dialog's record.
struct RebuildRequest {
  std::string name = "QVDATA";
  char drive = 'A';
  bool tape = false;
};

// Rebuilds the catalog of `set` from the disks in `request.drive`: the set's volumes, drives
// and source drives are emptied, the destination becomes the request's drive and kind, and
// disk after disk is read (each asked for) until a prompt is cancelled. The caller has made
// and named the set (its base name names the volume files read) and saves it afterwards.
// `redraw` runs after each volume (may be empty). A version whose blocks on the disks read
// do not make the whole file is marked incomplete, and their number is reported (DVCM09).
// kCancelled when not even the first disk could be read, so that nothing was rebuilt.
JobResult RebuildJob(catalog::BackupSet& set, const RebuildRequest& request,
                     const StatusWindowHooks& hooks = {}, const std::function<void()>& redraw = {});

// Reads every block recorded on disk `disk` (1 for the first) and verifies it. Each damaged
// block is shown in an error box and makes its version incomplete ("i"); at the end one box
// gives the count of damaged blocks, or says that there were none. The blocks of a version
// whose backup never finished (cancelled, stopped by a full disk or a kill) are no damage:
// they are not checked, and one box a file says how many there are and that their pages
// will be reused. A disk that cannot be
// opened is asked for again until the user cancels (kCancelled, no result box).
// `errors_found` (may be null) receives the number of damaged blocks. Outside 1 to the
// number of volumes nothing happens and the result is kCompleted.
JobResult IntegrityJob(catalog::BackupSet& set, int disk, int* errors_found,
                       const StatusWindowHooks& hooks = {});

// Gives up disk `disk`: its blocks leave the catalog (their versions become incomplete and
// discarded), the volume will be prepared afresh when it is next written, and every file
// whose newest version is now incomplete gets a new pending version. Outside 1 to the
// number of volumes nothing happens. Always kCompleted.
JobResult ReuseDiskJob(catalog::BackupSet& set, int disk);

// The disk-number dialog's answer rule: the text without its surrounding blanks, as a
// decimal number from 1 to `volume_count`; 0 (no effect) for anything else.
int ParseDiskNumber(std::string_view text, int volume_count);

}  // namespace qv::jobs
