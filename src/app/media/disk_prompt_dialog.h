// The disk prompt: the dialog the volume engine's request for a disk opens (stored in the
// resource file under "PromptForDisk", of class DiskPromptDialog), the line that names the
// wanted disk, and what the answer does to AbortFlag. From the prompt the user may inspect,
// format or erase the disk in the drive without leaving it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/program_state.h"
#include "framework/stream/object_stream.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/controls.h"
#include "framework/ui/program.h"
#include "framework/ui/window.h"

namespace qv::app {

// The prompt's buttons cm::kInspect, cm::kFormat and cm::kErase become the application's
// commands cm::kInspectDrive, cm::kSelectFormat and cm::kEraseDrive (base/commands.h).

constexpr uint16_t kCodeDiskPromptDialog = stream::TypeCode('!', 'e');

// The request as the prompt command carries it: 6 bytes, packed.
#pragma pack(push, 1)
struct DiskPromptEventRecord {
  uint8_t blank;       // boolean: a blank formatted disk is wanted
  int32_t diskNumber;  // 1 for the first disk of the set
  char drive;          // upper-case letter of the destination drive
};
#pragma pack(pop)
static_assert(sizeof(DiskPromptEventRecord) == 6);

DiskPromptEventRecord PackDiskPrompt(const DiskPromptRecord& request);

// The line naming the wanted disk: "Please insert disk number 1 in drive A:".
std::string DiskPromptMessage(const DiskPromptEventRecord& request);

// A dialog whose Inspect, Format and Erase buttons (134, 135, 136) hand the application
// the commands 154, 156 and 155 at once and keep the prompt open; OK and Cancel end it.
// The line after "The disk in the drive:" says what the drive holds (DriveContents of the
// program state), again after each of those commands, which may have changed the disk.
class DiskPromptDialog : public ui::Dialog {
 public:
  using Dialog::Dialog;
  void HandleEvent(ui::Event& e) override;
  // Adds (or brings up to date) the line of what drive `drive` holds; blank when the program
  // state does not know it.
  void ShowDriveContents(char drive);

 private:
  ui::StaticText* contents_ = nullptr;  // owned by the dialog; not stored
  char drive_ = 0;
};

// Where that line stands, dialog-relative: after the resource's "The disk in the drive:".
inline constexpr int kDriveContentsColumn = 25;
inline constexpr int kDriveContentsRow = 4;

// The prompt: copies the 6-byte request at `record`, fetches "PromptForDisk", adds the
// message line at (2,2)-(58,3), sounds the question tone and runs the dialog modally
// without a data record. Cancel (and a prompt that cannot be fetched or made) sets
// AbortFlag, as does a missing request; any other ending leaves it as it was. Returns the
// ending command.
uint16_t PromptForDisk(ui::Program& program, const ResourceFile& resources, const void* record);

bool RegisterDiskPromptDialog(stream::TypeRegistry& registry = stream::TypeRegistry::Global());

}  // namespace qv::app
