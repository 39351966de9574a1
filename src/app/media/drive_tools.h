// Preparing the destination drive: looking at what is on its disk (Inspect Drive), emptying
// it (Erase, with the Deletion Status window), and formatting it by running one of the nine
// format entries of the preferences, which the format setup edits.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/commands.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/program.h"
#include "framework/ui/window.h"

namespace qv::app {

inline constexpr uint16_t kErasingText = 7015, kNoDiskFolderText = 7212;
inline constexpr uint16_t hcInspectDrive = 2168, hcSelectFormat = 2129;

// The Inspect Drive dialog: the files and directories of one directory of the drive in two
// columns, the focused entry's name, size and date below, and Erase, Format, Inspect and
// Cancel. Inspect (Enter) on a directory lists it; ".." goes up, never above the root.
class InspectDriveDialog : public ui::Dialog {
 public:
  explicit InspectDriveDialog(char drive);
  void HandleEvent(ui::Event& e) override;
  // Lists `directory` (ending in "\"), unless a critical error was just cancelled.
  void ShowDirectory(const std::string& directory);
  const std::string& Directory() const { return directory_; }

  ui::FileList* fileList = nullptr;
  ui::FileInfoPane* info = nullptr;

 private:
  void InspectFocused();
  std::string directory_;
  char drive_;
};

// Runs the Inspect Drive dialog on `drive`; Erase and Format in it close it and then erase
// the drive or open Select Format on it.
void InspectDrive(ui::Program& program, char drive);

// Deletes every file and directory below `path` (a directory, "A:" for the root), read-only
// files included; what cannot be removed is passed over. Each name is shown in the Deletion
// Status window (when one is open) before it goes.
void EraseTree(const std::string& path);
// EraseTree on the root of `drive` with the Deletion Status window open meanwhile.
void EraseDrive(char drive);

// The command of a format entry for `drive`: the first "%" becomes the drive's root as a
// host path quoted for the shell (for a media changer the folder of the disk in the drive,
// made when it is missing); cut to 80 bytes before. False, with the command unchanged,
// when the command has a "%" and the drive has no root to give.
bool FormatCommandFor(std::string_view entry, char drive, std::string* command);
// The Select Format dialog for `drive`; on OK the chosen entry becomes LastFormatIndex and
// its command runs. False when nothing ran.
bool SelectFormat(ui::Program& program, char drive);
// The format setup dialog ("FormatSetup") on a copy of the format table; OK keeps it.
void FormatSetup(ui::Program& program, const ResourceFile& resources);

}  // namespace qv::app
