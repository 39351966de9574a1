#include "app/media/disk_prompt_dialog.h"

#include <algorithm>
#include <cstring>

#include "base/program_state.h"
#include "errors/error_log.h"
#include "framework/ui/controls.h"
#include "framework/ui/view_stream.h"
#include "host/host.h"
#include "media/drive_fault.h"

namespace qv::app {

using namespace qv::ui;

DiskPromptEventRecord PackDiskPrompt(const DiskPromptRecord& request) {
  DiskPromptEventRecord r;
  r.blank = request.blank ? 1 : 0;
  r.diskNumber = request.disk_number;
  r.drive = request.drive;
  return r;
}

std::string DiskPromptMessage(const DiskPromptEventRecord& request) {
  std::string number = std::to_string(request.diskNumber);
  std::string drive(1, request.drive);
  if (request.blank)
    return "Please insert a blank formatted disk (#" + number + ") in drive " + drive + ":";
  return "Please insert disk number " + number + " in drive " + drive + ":";
}

void DiskPromptDialog::HandleEvent(Event& e) {
  Dialog::HandleEvent(e);
  if (e.what != evCommand) return;
  uint16_t command = 0;
  switch (e.message.command) {
    case cm::kInspect:
      command = cm::kInspectDrive;
      break;
    case cm::kErase:
      command = cm::kEraseDrive;
      break;
    case cm::kFormat:
      command = cm::kSelectFormat;
      break;
    default:
      return;
  }
  ClearEvent(e);
  Message(Program::application, evCommand, command, nullptr);
  if (drive_ != 0) ShowDriveContents(drive_);
}

void DiskPromptDialog::ShowDriveContents(char drive) {
  drive_ = drive;
  const DriveContentsText& contents = DriveContents();
  std::string text = contents ? contents(drive) : std::string();
  if (contents_ == nullptr) {
    const int right = std::max(kDriveContentsColumn + 1, size.x - 2);
    auto line = std::make_unique<StaticText>(
        Rect(kDriveContentsColumn, kDriveContentsRow, right, kDriveContentsRow + 1), text);
    contents_ = line.get();
    Insert(std::move(line));
  } else if (contents_->text != text) {
    contents_->text = std::move(text);
    contents_->DrawView();
  }
}

uint16_t PromptForDisk(Program& program, const ResourceFile& resources, const void* record) {
  if (!record) {
    AbortFlag() = true;
    return cmCancel;
  }
  DiskPromptEventRecord request;
  std::memcpy(&request, record, sizeof request);
  // A media changer puts the wanted disk in first (a blank one is made when the box lacks
  // it); the user then only confirms. A disk the box does not hold leaves the drive not
  // ready, and the prompt says which disk to put there.
  Host& host = CurrentHost();
  // A box that exists but cannot be written is said as such, not as a drive without a disk.
  std::string fault;
  if (host.Drive(request.drive).changer)
    fault =
        DriveFaultContents(host.InsertDisk(request.drive, request.diskNumber, request.blank != 0));
  const DriveContentsText before = DriveContents();
  if (!fault.empty())
    DriveContents() = [&host, before, fault](char drive) {
      if (host.Drive(drive).ready) return before ? before(drive) : std::string();
      return fault;
    };
  std::unique_ptr<DiskPromptDialog> dialog = resources.Get<DiskPromptDialog>("PromptForDisk");
  uint16_t answer = cmCancel;
  if (dialog) {
    dialog->Insert(std::make_unique<StaticText>(Rect(2, 2, 58, 3), DiskPromptMessage(request)));
    dialog->ShowDriveContents(request.drive);
    SoundTone(Tone::kQuestion);
    answer = program.ExecuteDialog(*dialog, nullptr);
  }
  DriveContents() = before;
  if (answer == cmCancel) AbortFlag() = true;
  return answer;
}

bool RegisterDiskPromptDialog(stream::TypeRegistry& registry) {
  return registry.Register(kCodeDiskPromptDialog, typeid(DiskPromptDialog), "DiskPromptDialog",
                           LoadAsDialog<DiskPromptDialog>);
}

}  // namespace qv::app
