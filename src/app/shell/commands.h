// The commands of the desktop: what the menu bar, the status line, the launch bar and the
// hot keys send to the application, the broadcasts the application handles itself, and
// which commands need an open definition.
#pragma once

#include <cstdint>

#include "app/views/view_commands.h"
#include "base/commands.h"
#include "framework/ui/event.h"

namespace qv::app {

// Help contexts the application shows or sets.
constexpr uint16_t hcDefinitionFile = 2006, hcHelpIndex = 2017, hcHelpOnHelp = 2109,
                   hcPaletteFile = 2140, hcAltHeld = 9100, hcCtrlHeld = 9101, hcShiftHeld = 9102;

// The desktop's own commands that need an open definition: with every command of the
// window's panes (PaneCommands) they are enabled only while a definition window is open.
// Inspect, Select Format and Erase work on the open definition's destination drive.
inline constexpr uint16_t kDefinitionCommands[] = {
    cm::kExitToDirectory, cm::kSave,        cm::kSaveAs,    cm::kBackup,      cm::kRestore,
    cm::kRestoreTo,       cm::kSourceSetup, cm::kDestSetup, cm::kReuseDisk,   cm::kInspectDrive,
    cm::kSelectFormat,    cm::kEraseDrive,  cm::kRelog,     cm::kGlobalSetup, cm::kCompressSetup,
    cm::kIntegrity,       cm::kVersions};

// Commands enabled only while a definition window is open.
inline ui::CommandSet WindowCommands() {
  ui::CommandSet s = PaneCommands();
  for (uint16_t c : kDefinitionCommands) s.Enable(c);
  return s;
}

}  // namespace qv::app
