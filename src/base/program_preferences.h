// The program's preferences file: QVPRO.PBR in the start directory, read at start and
// written at exit (and on the menu's commands), with the program's messages; and the
// menu's three switches.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The start directory's QVPRO.PBR.
std::string PreferencesPath();

// Reads QVPRO.PBR into Prefs() with the program's string list; true when a valid file was
// read. A file that is present but not valid is first copied, owner-only, to the same name
// with ".BAD" added and text 7290 shown in an error box (when the copy fails, 7291, and the
// file is never written over in this run); then, as for a missing file, the block, viewer
// path and associations keep their values, the format table takes its defaults and hidden
// and empty files are switched on (settings::SetNewFileDefaults). Hands
// the verify switch to the host.
bool ReadPreferences();
// Writes Prefs() to QVPRO.PBR; on failure shows text 7021 with the I/O result. False without
// a word while a damaged file could not be kept aside.
bool WritePreferences();

// The menu's switches: cm::kToggleVerify (151) VerifyWrites, cm::kToggleOverwrite (163)
// OverwriteOnRestore, cm::kToggleEmptyFiles (220) MarkEmptyFiles. ToggleSwitch inverts one
// in Prefs() and returns its new state (151 also hands it to the host); false for any other
// command.
bool SwitchOn(uint16_t command);
bool ToggleSwitch(uint16_t command);

}  // namespace qv
