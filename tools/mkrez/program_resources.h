// The program's stored views: the menu bar, the status line, the about box and the plain
// dialogs, each built here with the framework's classes and added under its key.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/stream/resource_file.h"
#include "framework/ui/view.h"

namespace qv::mkrez {

// Views to store, each under its key.
using KeyedViews = std::vector<std::pair<std::string, std::unique_ptr<ui::View>>>;
// Stores each view and adds it to `writer` under its key; false (with *error) at the first
// that cannot be stored or added.
bool StoreViews(ResourceWriter& writer, const KeyedViews& views, std::string* error);

// Registers the view classes it stores, builds every view and adds it to `writer`.
bool AddProgramViews(ResourceWriter& writer, std::string* error);
// The same for the file, colour and mouse dialogs and the disk prompt.
bool AddStandardDialogs(ResourceWriter& writer, std::string* error);

}  // namespace qv::mkrez
