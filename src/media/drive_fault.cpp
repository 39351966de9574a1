/*
 * Turns a host I/O result for a drive into a user message. DriveFaultText picks the string-list
 * text for the cause and formats it with the drive letter and a host folder; the changer and
 * writing variants first work out which folder to name by asking the host whether the box, its
 * parent or the drive root exists or can be written.
 */
#include "media/drive_fault.h"

#include <array>

#include "base/program_state.h"
#include "host/folder_access.h"

namespace qv {

namespace {

// The string-list texts: the drive letter, then the host folder.
constexpr uint16_t kMsgWriteProtected = 7301;
constexpr uint16_t kMsgAccessDenied = 7302;
constexpr uint16_t kMsgNotReady = 7303;
// What the disk prompt says the drive holds.
constexpr uint16_t kMsgHoldsWriteProtected = 7304;
constexpr uint16_t kMsgHoldsAccessDenied = 7305;

// Example: "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty string.
std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The box of a changer mapped as "DIR/*".
std::string BoxOf(const DriveInfo& drive) {
  std::string box = drive.map_root;
  if (box.size() >= 2 && box.compare(box.size() - 2, 2, "/*") == 0) box.resize(box.size() - 2);
  return box.empty() ? std::string("/") : box;
}

}  // namespace

std::string DriveFaultText(char drive, IoResult cause, const std::string& folder) {
  uint16_t message = 0;
  switch (cause) {
    case IoResult::kWriteProtected:
      message = kMsgWriteProtected;
      break;
    case IoResult::kAccessDenied:
      message = kMsgAccessDenied;
      break;
    case IoResult::kDriveNotReady:
      message = kMsgNotReady;
      break;
    default:
      return {};
  }
  const std::array<FormatValue, 2> values = {FormatValue::Text(std::string(1, drive)),
                                             FormatValue::Text(folder)};
  return ProgramStrings().Format(message, values);
}

std::string ChangerFaultText(const DriveInfo& drive, IoResult insert) {
  if (Ok(insert) || !drive.changer) return {};
  const std::string box = BoxOf(drive);
  const bool box_there = HostFolderExists(box);
  const std::string parent = Parent(box);
  switch (insert) {
    case IoResult::kDriveNotReady:
      if (box_there) return {};
      // The nearest missing folder is named: with box "/m/box" absent and "/m" absent too, the
      // text names "/m".
      return DriveFaultText(drive.letter, insert,
                            parent.empty() || HostFolderExists(parent) ? box : parent);
    case IoResult::kWriteProtected:
    case IoResult::kAccessDenied:
      // If the box is missing, its parent is where it could not be created, so the parent is
      // named.
      return DriveFaultText(drive.letter, insert, box_there || parent.empty() ? box : parent);
    default:
      return {};
  }
}

std::string WritingFaultText(const DriveInfo& drive) {
  if (!drive.ready) return {};
  const IoResult r = HostFolderWritable(drive.host_root);
  if (r != IoResult::kWriteProtected && r != IoResult::kAccessDenied) return {};
  return DriveFaultText(drive.letter, r, drive.host_root);
}

std::string DriveFaultContents(IoResult insert) {
  if (insert == IoResult::kWriteProtected) return ProgramStrings().Get(kMsgHoldsWriteProtected);
  if (insert == IoResult::kAccessDenied) return ProgramStrings().Get(kMsgHoldsAccessDenied);
  return {};
}

}  // namespace qv
