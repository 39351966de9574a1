// The commands of the desktop: what the menu bar, the status line, the launch bar and the
// hot keys send to the application, the broadcasts the application handles itself, and
// which commands need an open definition.
#pragma once

#include <cstdint>

#include "app/views/view_commands.h"
#include "framework/ui/event.h"

namespace qv::app {

// The window's and the views' commands and broadcasts are in view_commands.h.
// clang-format off
constexpr uint16_t
    cmDosShell = 101, cmRunProgram = 102, cmFileAssociations = 107, cmSearch = 127,
    cmToggleLines = 128, cmViewerSetup = 129, cmDisplayPrefs = 130, cmSavePrefs = 131,
    cmColors = 132, cmLoadPrefs = 133, cmAboutAtStart = 139, cmAbout = 141,
    cmOpenDefault = 142, cmOpen = 143, cmSave = 144, cmSaveAs = 145, cmBackup = 146,
    cmRestore = 147, cmRestoreTo = 148, cmSourceSetup = 149, cmDestSetup = 150,
    cmToggleVerify = 151, cmFormatSetup = 152, cmReuseDisk = 153, cmRelog = 157,
    cmGlobalSetup = 160, cmCompressSetup = 161, cmIntegrity = 162, cmToggleOverwrite = 163,
    cmVersions = 165, cmRebuild = 168, cmPalette = 172, cmUpdateGadgets = 173,
    cmHelpIndex = 207, cmShowMessage = 209, cmLaunchBackup = 212, cmLaunchRestore = 213,
    cmOpenAndBackup = 214, cmOpenAndRestore = 215, cmToggleEmptyFiles = 220,
    cmRefreshGadgets = 228, cmErrorLogPrefs = 229;
// Help topics of the Help menu: each shows the topic of its own number, except 23097.
constexpr uint16_t cmHowToBackUp = 23080, cmHowToRestore = 23082, cmHelpKeys = 23093,
                   cmHelpOnHelp = 23097, cmHelpDrives = 23098, cmHelpErrors = 23099;
// clang-format on

// Help contexts the application shows or sets.
constexpr uint16_t hcDefinitionFile = 2006, hcHelpIndex = 2017, hcHelpOnHelp = 2109,
                   hcPaletteFile = 2140, hcAltHeld = 9100, hcCtrlHeld = 9101, hcShiftHeld = 9102;

// Commands enabled only while a definition window is open.
inline ui::CommandSet WindowCommands() {
  ui::CommandSet s;
  for (uint16_t c = 103; c <= 106; ++c) s.Enable(c);
  for (uint16_t c = 108; c <= 125; ++c) s.Enable(c);
  for (uint16_t c = 144; c <= 150; ++c) s.Enable(c);
  for (uint16_t c : {153, 157, 158, 160, 161, 162, 165, 169, 170, 208, 217}) s.Enable(c);
  return s;
}

// Commands whose work a later part of the program brings: they stay disabled (greyed in
// the menus and the status line, never delivered) until then, whether or not a
// definition is open. The launch bar's buttons follow the commands they send.
inline ui::CommandSet CommandsNotBuilt() {
  ui::CommandSet s;
  for (uint16_t c : {101, 102, 107, 127, 146, 147, 148, 152, 153, 154, 155, 156, 162, 168,
                     214, 215, 212, 213, 103, 106})
    s.Enable(c);
  return s;
}

}  // namespace qv::app
