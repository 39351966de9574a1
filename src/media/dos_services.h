// Connects the engine to the host's DOS services once at start-up: the critical-error
// handler becomes the host's hook, and the country settings are derived from the host's
// country information. Both the desktop and qvtool call it before any other work.
#pragma once

namespace qv {

void InstallDosServices();

}  // namespace qv
