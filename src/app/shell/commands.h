// The commands of the desktop: what the menu bar, the status line, the launch bar and the
// hot keys send to the application, the broadcasts the application handles itself, and
// which commands need an open definition.
#pragma once

#include <cstdint>

#include "app/views/view_commands.h"
#include "base/commands.h"
#include "framework/ui/event.h"

namespace qv::app {

// The numbers are the program's (base/commands.h); the names below are the desktop's. The
// window's and the views' own are in view_commands.h.
// clang-format off
constexpr uint16_t
    cmDosShell = cm::kDosShell, cmRunProgram = cm::kRunProgram,
    cmFileAssociations = cm::kFileAssociations, cmSearch = cm::kSearch,
    cmToggleLines = cm::kToggleLines, cmViewerSetup = cm::kViewerSetup,
    cmDisplayPrefs = cm::kDisplayPrefs, cmSavePrefs = cm::kSavePrefs, cmColors = cm::kColors,
    cmLoadPrefs = cm::kLoadPrefs, cmAboutAtStart = cm::kAboutAtStart, cmAbout = cm::kAbout,
    cmOpenDefault = cm::kOpenDefault, cmOpen = cm::kOpen, cmSave = cm::kSave,
    cmSaveAs = cm::kSaveAs, cmBackup = cm::kBackup, cmRestore = cm::kRestore,
    cmRestoreTo = cm::kRestoreTo, cmSourceSetup = cm::kSourceSetup, cmDestSetup = cm::kDestSetup,
    cmToggleVerify = cm::kToggleVerify, cmFormatSetup = cm::kFormatSetup,
    cmReuseDisk = cm::kReuseDisk, cmRelog = cm::kRelog, cmGlobalSetup = cm::kGlobalSetup,
    cmCompressSetup = cm::kCompressSetup, cmIntegrity = cm::kIntegrity,
    cmToggleOverwrite = cm::kToggleOverwrite, cmVersions = cm::kVersions,
    cmRebuild = cm::kRebuild, cmMouse = cm::kMouse, cmPalette = cm::kPalette,
    cmUpdateGadgets = cm::kUpdateGadgets, cmHelpIndex = cm::kHelpIndex,
    cmShowMessage = cm::kShowMessage, cmLaunchBackup = cm::kLaunchBackup,
    cmLaunchRestore = cm::kLaunchRestore, cmOpenAndBackup = cm::kOpenAndBackup,
    cmOpenAndRestore = cm::kOpenAndRestore, cmToggleEmptyFiles = cm::kToggleEmptyFiles,
    cmRefreshGadgets = cm::kRefreshGadgets, cmErrorLogPrefs = cm::kErrorLogPrefs,
    cmPromptForDisk = cm::kPromptForDisk;
// Help topics of the Help menu: each shows the topic of its own number, except 23097.
constexpr uint16_t cmHowToBackUp = cm::kHowToBackUp, cmHowToRestore = cm::kHowToRestore,
                   cmHelpKeys = cm::kKeys, cmHelpOnHelp = cm::kHelpOnHelp,
                   cmHelpDrives = cm::kDrives, cmHelpErrors = cm::kErrors;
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
  // Inspect, Select Format and Erase work on the open definition's destination drive.
  for (uint16_t c : {154, 155, 156}) s.Enable(c);
  return s;
}

// Commands whose work a later part of the program brings: they stay disabled (greyed in
// the menus and the status line, never delivered) until then, whether or not a
// definition is open. The launch bar's buttons follow the commands they send.
inline ui::CommandSet CommandsNotBuilt() { return ui::CommandSet{}; }

}  // namespace qv::app
