// The four job status windows of the resource file, built with the program's status views
// and progress bars.
#pragma once

#include <string>

#include "framework/stream/resource_file.h"

namespace qv::mkrez {

// Registers the classes the windows hold and adds "BackupStatus", "RestoreStatus",
// "RebuildStatus" and "IntegrityStatus" to `writer`.
bool AddStatusWindows(ResourceWriter& writer, std::string* error);

}  // namespace qv::mkrez
