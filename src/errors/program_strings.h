// The program's string list as the engine reaches it: the application installs the list it
// fetched from the resource file at start-up; until then (and in tools that have none) an
// empty list answers every number with an empty text.
#pragma once

#include <string>

#include "framework/stream/string_list.h"

namespace qv {

const StringList& ProgramStrings();
// Installs `list` (not owned; it must outlive its use). nullptr goes back to the empty list.
void SetProgramStrings(const StringList* list);

// The program-wide cancel flag: the user cancelled or a fatal error occurred and the
// running operation must stop. Whoever starts an operation clears it.
bool& AbortFlag();

// The one line of text that the status windows show (at most 255 bytes by use).
std::string& StatusText();

}  // namespace qv
