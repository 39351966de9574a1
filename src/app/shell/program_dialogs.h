// The program's own dialog classes that the resource file holds: the disk prompt ("!e"),
// the mouse dialog ("!7") and its double-click test area ("!8").
#pragma once

#include "framework/stream/object_stream.h"

namespace qv::app {

// Registers the three classes; true when all were new to the registry.
bool RegisterProgramDialogs(stream::TypeRegistry& registry = stream::TypeRegistry::Global());

}  // namespace qv::app
