// The host information of what a backup run wrote, put on the media: one record
// (format/host_additions.h) per directory, holding the directory's own information when it
// is new or changed and that of every version backed up whole without a record yet. The
// catalog keeps each record's locator, so that a rebuild from the media finds the same
// modes, owners, times and links, and the pages go back once nothing refers to them.
#pragma once

#include "jobs/backup_run.h"

namespace qv::jobs {

// The records of one directory, written as the run leaves it (so that a run cut short later
// leaves on the media the information of the directories it finished).
void WriteHostRecordsOf(BackupContext& run, catalog::DirectoryEntry& dir);
// The records of every directory still without, at the end of a run that was not cancelled
// (the directories without pending files among them). Stops where the run is cancelled or
// a medium refuses a record (reported); what was written keeps its records.
void WriteHostRecords(BackupContext& run);

}  // namespace qv::jobs
