// The program's stored views: the menu bar, the status line, the about box and the plain
// dialogs, each built here with the framework's classes and added under its key.
#pragma once

#include <string>

#include "framework/stream/resource_file.h"

namespace qv::mkrez {

// Registers the view classes it stores, builds every view and adds it to `writer`.
bool AddProgramViews(ResourceWriter& writer, std::string* error);
// The same for the file, colour and mouse dialogs and the disk prompt.
bool AddStandardDialogs(ResourceWriter& writer, std::string* error);

}  // namespace qv::mkrez
