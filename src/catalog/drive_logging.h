// Logging: brings a set's catalog up to date with its source drives by reading their
// directory trees through the current host.
//
//   qv::catalog::LogAllDrives(set);   // reconcile, read every source drive, select, total
//
// New directories and files get entries, files that changed on disk get a new pending
// version, files with backups that are gone from disk stay in the catalog selected for
// restore, and drives that are no longer sources keep only what has backups.
//
// Reports (base/report.h; an error box with OK, no tone):
//   "DRL000" 7128  a directory's recorded path differs from the path logged (stored, given)
// and the names a reading skips, each written to the error log alone as it is met
// (ReportLogOnly); at the end of the reading one error box per code shows the first of them
// and, when there were more, text 7270 with how many more:
//   "DRL001" 7175  a host name holding U+F05C, which no DOS name tells apart from a held "\"
//                  (its host path); a "\" of a host name is held as U+F05C (host/dos_path.h)
//   "DRL002" 7176  a file or directory whose DOS path would exceed 255 bytes (the path)
//   "DRL004" 7178  a directory that cannot be read (the DOS result, the path); what the catalog
//                  holds of it stays, as for files that are gone
// and the notice of what a reading passed over (ReportUnlistedEntries, information box):
//   "DRL005" 7220  the numbers of links, sockets, pipes and devices not backed up
//
// Banner: the application gets broadcast cmShowMessage (209) with either the address of a
// std::string (valid during the broadcast only: the banner copies it), a number (the
// string-list entry to show) or nothing (clear the banner), each text followed by
// cmRefreshGadgets (228).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/backup_set.h"
#include "catalog/blocks.h"
#include "catalog/entries.h"

namespace qv::catalog {

namespace logging {
// The banner's text once every drive is read.
constexpr int kMsgLoggingDone = 7098;
// After the first skipped name of a code: how many more the reading skipped so.
constexpr uint16_t kMsgMoreSkipped = 7270;
// The longest DOS path the catalog stores (a short string).
constexpr size_t kMaxPathBytes = 255;
// Directory search attribute: every kind of entry.
constexpr uint8_t kAnyAttribute = 0x3F;
}  // namespace logging

// The three blocks of a new entry or version for a found name: FileInfo from the search
// (time, attribute, size), BackupInfo zero, status (selected, "+" when selected and a
// directory or not empty, else "-", then "-", "-", "-").
struct EntryBlocks {
  FileInfo file_info;
  BackupInfo backup_info;
  StatusBlock status;
};
EntryBlocks MakeBlocks(uint32_t time, uint8_t attr, int32_t size, bool selected);
// Whether logging selects a found name: none of the excluded attribute bits is set.
bool SelectedByAttributes(uint8_t attr);

// The whole logging run: drops drive entries that are blank or neither sources nor holding
// backup data, prunes the kept non-source drives, makes the set current, logs every source
// drive in the order of SourceDrives (stopping when memory runs low), shows 7098 on the
// banner, applies the global specification, sets every eligible file pending and
// recomputes the statistics. False when low memory stopped it; what was read stays.
// AbortFlag is cleared first; set meanwhile (the user cancelled), it stops the reading at
// the next directory: the directories
// and drives not read yet stay as the catalog had them, and no file is selected for
// restore (the files not reached would otherwise count as gone from the disk).
// set.unlisted counts and names what the reading passed over (no file or directory) and what
// a host rule refused (DRL001, DRL002).
bool LogAllDrives(BackupSet& set);

// The notice of what the last reading of `set` passed over, in the error log (nothing
// when it passed over nothing): the desktop's log tells the user that links, sockets,
// pipes and devices are not backed up.
void ReportUnlistedEntries(const BackupSet& set);

// Step one of LogAllDrives alone: the reconciliation of the drive entries with
// SourceDrives.
void ReconcileDrives(BackupSet& set);

// Brings one drive up to date, creating its entry when missing.
void LogDrive(BackupSet& set, char letter);

// Reads the directory `path` ("C:", "C:\DOCS") and everything below it into the empty
// `directory`.
void LogDirectory(std::string_view path, DirectoryEntry& directory);

// Updates the filled `directory` and everything below it from `path`.
void RelogDirectory(std::string_view path, DirectoryEntry& directory);

// Drops the entries without backup data and pre-selects the backed-up files for restore.
void PruneDirectory(DirectoryEntry& directory);

// Whether `letter` is one of the drive letters of `source_drives` (case ignored).
bool IsSourceDrive(std::string_view source_drives, char letter);

}  // namespace qv::catalog
