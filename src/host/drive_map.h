// The drive map (QV_DRIVES) and the device map (QV_DEVICES) as text, parsed without
// touching the disk. A malformed entry gives one line that names it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One entry of QV_DRIVES: "L=/abs/root", "L=/abs/root:1440K" or a media changer
// "L=/abs/box/*:1440K".
struct DriveSpec {
  char letter = 'C';  // upper case
  std::string root;   // absolute, without a trailing "/" (except "/" itself); for a
                      // changer the folder that holds the DISK-NNN folders
  uint64_t cap = 0;   // bytes; 0 = no cap
  bool changer = false;
};

// Parses a size: decimal bytes with an optional K, M or G (1024, 1024², 1024³; either
// case). False for an empty text, other characters, zero or an overflow.
bool ParseDriveSize(std::string_view text, uint64_t* bytes);

// Parses a whole QV_DRIVES value ("C=/home/me,A=/media/backup:1440K"); blanks around
// entries and empty entries are ignored. On failure `error` is one line naming the bad
// entry and `drives` is untouched.
bool ParseDriveMap(std::string_view text, std::vector<DriveSpec>* drives, std::string* error);

// Renders a map back into QV_DRIVES form (children inherit the map the program runs with).
std::string FormatDriveMap(const std::vector<DriveSpec>& drives);

// The folder name of disk n of a changer: "DISK-001", "DISK-1000".
std::string ChangerDiskName(int n);

// The DOS devices and their host paths.
enum class Device { kLpt1, kLpt2, kLpt3, kPrn, kCom1, kCom2, kCom3, kCom4 };
constexpr int kDeviceCount = 8;

struct DeviceMap {
  // Defaults: /dev/lp0-2, /dev/lp0 for PRN, /dev/ttyS0-3.
  DeviceMap();
  std::array<std::string, kDeviceCount> paths;
  const std::string& PathOf(Device d) const { return paths[static_cast<int>(d)]; }
};

// "LPT1", "prn", "COM3" (case ignored; a trailing ":" allowed) to a device.
std::optional<Device> DeviceFromName(std::string_view name);
const char* DeviceName(Device d);

// Parses QV_DEVICES ("LPT1=/dev/usb/lp0,COM1=/dev/ttyUSB0") over the defaults.
bool ParseDeviceMap(std::string_view text, DeviceMap* devices, std::string* error);

}  // namespace qv
