// Every command and broadcast number of the program, each defined here and nowhere else.
// The menu bar, the status line and the dialogs of the resource file send them, the
// desktop handles them, and the engine sends its broadcasts and requests with them. The
// framework's own commands (1 quit, 10 OK, 52 command set changed, ...) keep their
// framework names; the four that answer a message box are named here after them.
#pragma once

#include <cstdint>

#include "framework/stream/commands.h"

namespace qv::cm {

// ---- The answers of a message box: the framework's commands --------------------------------
inline constexpr uint16_t kOk = ui::cmOK;          // 10
inline constexpr uint16_t kCancel = ui::cmCancel;  // 11
inline constexpr uint16_t kYes = ui::cmYes;        // 12
inline constexpr uint16_t kNo = ui::cmNo;          // 13

// ---- Commands of the menus, the status line and the views ----------------------------------
inline constexpr uint16_t kPalettePreview = 100;  // the palette file dialog's Preview button
inline constexpr uint16_t kDosShell = 101;
inline constexpr uint16_t kRunProgram = 102;
inline constexpr uint16_t kOpenFile = 103;  // run the listed file, or open it with its association
inline constexpr uint16_t kViewHex = 104;   // a hex view of the listed file
inline constexpr uint16_t kViewText = 105;  // a text view of the listed file
inline constexpr uint16_t kViewExternal = 106;  // the listed file in the external viewer
inline constexpr uint16_t kFileAssociations = 107;
// The File Associations dialog's Add, Edit and Delete buttons: the dialog answers them
// itself, so they may share the numbers of the commands above.
inline constexpr uint16_t kAddAssociation = kPalettePreview;
inline constexpr uint16_t kEditAssociation = kDosShell;
inline constexpr uint16_t kDeleteAssociation = kRunProgram;
inline constexpr uint16_t kCopyFiles = 108;
inline constexpr uint16_t kDeleteFiles = 109;
inline constexpr uint16_t kRenameFile = 110;
inline constexpr uint16_t kFileAttributes = 111;
inline constexpr uint16_t kTagToggle = 114;
inline constexpr uint16_t kTagClear = 115;
inline constexpr uint16_t kTagByName = 116;
inline constexpr uint16_t kBackupMarkDir = 117;
inline constexpr uint16_t kBackupMarkAll = 118;
inline constexpr uint16_t kExcludeDir = 119;
inline constexpr uint16_t kExcludeAll = 120;
inline constexpr uint16_t kDiscardDir = 121;
inline constexpr uint16_t kDiscardAll = 122;
inline constexpr uint16_t kRestoreMarkDir = 123;
inline constexpr uint16_t kRestoreMarkAll = 124;
inline constexpr uint16_t kExitToDirectory = 125;
inline constexpr uint16_t kGetExitDirectory = 126;  // broadcast: the text to fill in
inline constexpr uint16_t kSearch = 127;
inline constexpr uint16_t kToggleLines = 128;
inline constexpr uint16_t kViewerSetup = 129;
inline constexpr uint16_t kDisplayPrefs = 130;
inline constexpr uint16_t kSavePrefs = 131;
inline constexpr uint16_t kColors = 132;
inline constexpr uint16_t kLoadPrefs = 133;
// The buttons of the disk prompt, which become 154, 155 and 156 for the application.
inline constexpr uint16_t kInspect = 134;
inline constexpr uint16_t kFormat = 135;
inline constexpr uint16_t kErase = 136;
inline constexpr uint16_t kAboutAtStart = 139;
inline constexpr uint16_t kAbout = 141;
inline constexpr uint16_t kOpenDefault = 142;
inline constexpr uint16_t kOpen = 143;
inline constexpr uint16_t kSave = 144;  // also the engine's request to save the definition
inline constexpr uint16_t kSaveAs = 145;
inline constexpr uint16_t kBackup = 146;
inline constexpr uint16_t kRestore = 147;
inline constexpr uint16_t kRestoreTo = 148;
inline constexpr uint16_t kSourceSetup = 149;
inline constexpr uint16_t kDestSetup = 150;
inline constexpr uint16_t kToggleVerify = 151;
inline constexpr uint16_t kFormatSetup = 152;
inline constexpr uint16_t kReuseDisk = 153;
inline constexpr uint16_t kInspectDrive = 154;
inline constexpr uint16_t kSelectFormat = 155;
inline constexpr uint16_t kEraseDrive = 156;
inline constexpr uint16_t kRelog = 157;
inline constexpr uint16_t kLocalSpecs = 158;
inline constexpr uint16_t kGlobalSetup = 160;
inline constexpr uint16_t kCompressSetup = 161;
inline constexpr uint16_t kIntegrity = 162;
inline constexpr uint16_t kToggleOverwrite = 163;
// The volume engine's request for a disk (DiskPromptRecord); the answer is in AbortFlag.
inline constexpr uint16_t kPromptForDisk = 164;
inline constexpr uint16_t kVersions = 165;
inline constexpr uint16_t kRebuild = 168;
inline constexpr uint16_t kMoveToDirectory = 169;
inline constexpr uint16_t kRenameDir = 170;
inline constexpr uint16_t kMouse = 171;
inline constexpr uint16_t kPalette = 172;
inline constexpr uint16_t kUpdateGadgets = 173;  // delivered: the clock and memory redraw
// 173 as a broadcast the version list sends to its owner after a rename: the list sorts its
// items again.
inline constexpr uint16_t kSortItems = kUpdateGadgets;
inline constexpr uint16_t kHelpIndex = 207;
inline constexpr uint16_t kRebackupDir = 208;
inline constexpr uint16_t kLaunchBackup = 212;   // the launch bar's buttons, which send
inline constexpr uint16_t kLaunchRestore = 213;  // 214 and 215 to the application
inline constexpr uint16_t kOpenAndBackup = 214;
inline constexpr uint16_t kOpenAndRestore = 215;
inline constexpr uint16_t kMasterAttributes = 217;
inline constexpr uint16_t kToggleEmptyFiles = 220;
inline constexpr uint16_t kErrorLogPrefs = 229;

// ---- Broadcasts ------------------------------------------------------------------------------
// Information: nothing, an object's address (EventInfo::Object) or a number.
inline constexpr uint16_t kStatusChanged = 166;   // the status window redraws StatusText()
inline constexpr uint16_t kStatusRecord = 167;    // the SetStatistics record
inline constexpr uint16_t kCatalogChanged = 174;  // nothing: the views read the catalog again
inline constexpr uint16_t kShowItem = 176;
inline constexpr uint16_t kTagChanged = 177;
inline constexpr uint16_t kTagCounted = 178;
inline constexpr uint16_t kMarkToggled = 179;         // the version or directory
inline constexpr uint16_t kExclusionChanged = 180;    // the version or directory
inline constexpr uint16_t kRestoreMarkChanged = 182;  // the version
inline constexpr uint16_t kSetChanged = 183;          // the SetStatistics record (desktop)
inline constexpr uint16_t kBackupMarkChanged = 184;   // the version
inline constexpr uint16_t kIdle = 186;                // nothing: the views' periodic work
inline constexpr uint16_t kTreeIgnored = 188;         // a broadcast the tree consumes unseen
inline constexpr uint16_t kStopSearch = 190;
// The progress bars: each bar takes a value (set), a new total (limit) and an amount to add.
inline constexpr uint16_t kCopyProgress = 191;
inline constexpr uint16_t kCopyProgressLimit = 192;
inline constexpr uint16_t kCopyProgressAdd = 193;  // bytes copied / 2
inline constexpr uint16_t kFileProgress = 194;     // percent of the file (or the record)
inline constexpr uint16_t kFileProgressLimit = 195;
inline constexpr uint16_t kFileProgressAdd = 196;
inline constexpr uint16_t kVolumeProgress = 197;  // percent of the volume, or the page
inline constexpr uint16_t kVolumeProgressLimit = 198;
inline constexpr uint16_t kVolumeProgressAdd = 199;
inline constexpr uint16_t kOverallProgress = 200;  // percent of the run (desktop)
inline constexpr uint16_t kOverallProgressLimit = 201;
inline constexpr uint16_t kOverallProgressAdd = 202;
inline constexpr uint16_t kLastBlockSaving = 203;   // number: statistics offset 98
inline constexpr uint16_t kVersionScratched = 206;  // the version whose blocks were reclaimed
inline constexpr uint16_t kShowMessage = 209;       // the banner: a std::string, a text number, or
                                                    // nothing to clear it
inline constexpr uint16_t kResort = 210;
inline constexpr uint16_t kBadBlock = 211;  // the integrity check's damaged version
inline constexpr uint16_t kListedTotals = 218;
inline constexpr uint16_t kDirTotals = 219;
inline constexpr uint16_t kRefreshGadgets = 228;  // the clock and memory gadgets update
// Posted by the version list to itself: list the next step of a large directory.
inline constexpr uint16_t kListingStep = 0x4C53;
// Posted by a hex viewer to itself after drawing met a read failure: the box is shown from
// the event loop, never from inside a draw.
inline constexpr uint16_t kHexReadFailed = 0x4858;
// The viewers' Find (F7) and its repeats in the direction asked (Shift+F7, "n") and the
// other way ("N"); the status line of a viewer sends them to the viewer.
inline constexpr uint16_t kViewerFind = 0x5646;
inline constexpr uint16_t kViewerFindNext = 0x564E;
inline constexpr uint16_t kViewerFindPrevious = 0x5650;
// A file the file search found, chosen (Enter, a double click): the application shows it in
// the definition's window when the catalog holds it, else in the text viewer. Object: the
// file's full DOS path (const std::string*).
inline constexpr uint16_t kShowFoundFile = 0x4646;

// ---- Requests the engine delivers to the application (DeliverCommand) -------------------------
// Above the program's menu commands. The application owns the log window.
//   kErrorLogOpen  Object(const std::string*): the header line; the application creates the
//                  log window (80 x 15, centred, no close box) with that line as its first.
//                  Handled (true) means the window exists.
//   kErrorLogLine  Object(const std::string*): an 80-byte line to append; the window extends
//                  its scroll range and redraws.
//   kErrorLogClose the application disposes of the log window.
//   kRetryAbortBox Object(RetryAbortRequest*): the application runs the Retry/Abort dialog
//                  (55 x 7, centred, title, text, "~R~etry" 10 default, "~A~bort" 11, help
//                  context) and puts the ending command into `answer`. Not handled: the
//                  engine shows a message box with OK (Retry) and Cancel (Abort).
//   kJobEndList    Object(const JobEndList*): what went wrong in a job, by name, shown at its
//                  end whatever the error log's destinations: the application lists it in
//                  the log window (opened for it when needed). Handled (true) means listed;
//                  not handled, the job's closing box names them itself.
inline constexpr uint16_t kErrorLogOpen = 230;
inline constexpr uint16_t kErrorLogLine = 231;
inline constexpr uint16_t kErrorLogClose = 232;
inline constexpr uint16_t kRetryAbortBox = 233;
inline constexpr uint16_t kJobEndList = 234;

// ---- Help topics the menus send as commands ------------------------------------------------
inline constexpr uint16_t kHowToBackUp = 23080;
inline constexpr uint16_t kHowToRestore = 23082;
inline constexpr uint16_t kKeys = 23093;
inline constexpr uint16_t kHelpOnHelp = 23097;
inline constexpr uint16_t kDrives = 23098;
inline constexpr uint16_t kErrors = 23099;

}  // namespace qv::cm
