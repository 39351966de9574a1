/*
 * Turns the QV_DRIVES and QV_DEVICES texts into a DriveSpec list and a DeviceMap, and renders a
 * drive list back into QV_DRIVES text. Both parsers split the text on commas with SplitEntries,
 * trim each entry and check it. They build the result in a local, so the caller's output changes
 * only when every entry passes. The first bad entry stops parsing and is named in `error`. Sizes
 * go through ParseDriveSize and roots through NormalizeRoot, so FormatDriveMap writes a canonical
 * form with caps in plain bytes.
 */
#include "host/drive_map.h"

#include <cstdio>

namespace qv {
namespace {

// Strips only spaces and tabs from both ends; an all-blank text becomes empty, which the callers
// drop or reject.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> SplitEntries(std::string_view text) {
  std::vector<std::string_view> entries;
  size_t pos = 0;
  // "<=" lets the piece after the last comma be read. An empty text gives one empty piece, which
  // is dropped, so the result is empty. Example: "C=/a, ,A=/b," gives "C=/a" and "A=/b".
  while (pos <= text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view e = Trim(text.substr(pos, end - pos));
    if (!e.empty()) entries.push_back(e);
    pos = end + 1;
  }
  return entries;
}

// Collapses "//" and "." and strips a trailing "/"; ".." is kept as written (the host
// resolves it), since a root is the user's own choice.
std::string NormalizeRoot(std::string_view root) {
  std::string out;
  size_t pos = 0;
  while (pos < root.size()) {
    size_t end = root.find('/', pos);
    if (end == std::string_view::npos) end = root.size();
    std::string_view part = root.substr(pos, end - pos);
    pos = end + 1;
    // Skipping empty and "." parts collapses repeats: "/home//me/./" becomes "/home/me". "/" or
    // "//" gives no parts and falls back to "/".
    if (part.empty() || part == ".") continue;
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

std::string Quoted(std::string_view entry) {
  std::string out;
  out.reserve(entry.size() + 2);
  out += '"';
  out.append(entry);
  out += '"';
  return out;
}

}  // namespace

// Example: "1440K" sets unit to 1024, leaves "1440", and stores 1474560 bytes. "K" alone is empty
// once the suffix is removed, so it fails.
bool ParseDriveSize(std::string_view text, uint64_t* bytes) {
  if (text.empty()) return false;
  uint64_t unit = 1;
  char last = text.back();
  if (last == 'K' || last == 'k') unit = 1024;
  if (last == 'M' || last == 'm') unit = 1024 * 1024;
  if (last == 'G' || last == 'g') unit = 1024 * 1024 * 1024;
  if (unit != 1) text.remove_suffix(1);
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Stops before value * 10 + 9 could pass UINT64_MAX, so a long digit string fails instead of
    // wrapping.
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // The second test keeps value * unit within 64 bits.
  if (value == 0 || value > UINT64_MAX / unit) return false;
  *bytes = value * unit;
  return true;
}

bool ParseDriveMap(std::string_view text, std::vector<DriveSpec>* drives, std::string* error) {
  std::vector<DriveSpec> result;
  bool seen[26] = {};
  for (std::string_view entry : SplitEntries(text)) {
    auto fail = [&](const char* why) {
      *error = "QV_DRIVES: bad entry " + Quoted(entry) + ": " + why;
      return false;
    };
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) return fail("expected LETTER=/absolute/directory");
    std::string_view letter = Trim(entry.substr(0, eq));
    std::string_view value = Trim(entry.substr(eq + 1));
    if (letter.size() != 1 ||
        !((letter[0] >= 'A' && letter[0] <= 'Z') || (letter[0] >= 'a' && letter[0] <= 'z')))
      return fail("the drive must be one letter A to Z");
    DriveSpec spec;
    // Clearing bit 0x20 upper-cases an ASCII letter, so "c" and "C" count as the same drive in
    // `seen`.
    spec.letter = static_cast<char>(letter[0] & ~0x20);
    if (seen[spec.letter - 'A']) return fail("the drive letter is mapped twice");
    seen[spec.letter - 'A'] = true;
    // A size follows the last ":" of the value; a root holding ":" cannot be mapped.
    std::string_view root = value;
    // Without a colon there is no size and cap stays 0, meaning no cap.
    size_t colon = value.rfind(':');
    if (colon != std::string_view::npos) {
      root = value.substr(0, colon);
      if (!ParseDriveSize(value.substr(colon + 1), &spec.cap))
        return fail("the size must be a positive number of bytes, or with K, M or G");
    }
    if (root.size() >= 2 && root.substr(root.size() - 2) == "/*") {
      spec.changer = true;
      root.remove_suffix(2);
      if (root.empty()) root = "/";
    }
    if (root.empty() || root.front() != '/') return fail("the root must be an absolute directory");
    if (root.find('*') != std::string_view::npos)
      return fail("only a media changer may end in \"/*\"");
    spec.root = NormalizeRoot(root);
    result.push_back(std::move(spec));
  }
  *drives = std::move(result);
  return true;
}

std::string FormatDriveMap(const std::vector<DriveSpec>& drives) {
  std::string out;
  for (const DriveSpec& d : drives) {
    if (!out.empty()) out += ',';
    out += d.letter;
    out += '=';
    out += d.root;
    if (d.changer) out += d.root == "/" ? "*" : "/*";
    if (d.cap) out += ':' + std::to_string(d.cap);
  }
  return out;
}

// "%03d" pads to at least three digits: 7 gives "DISK-007", 1000 gives "DISK-1000".
std::string ChangerDiskName(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "DISK-%03d", n);
  return buf;
}

namespace {
// Indexed by the Device value, so the order matches the enum.
const char* const kDeviceNames[kDeviceCount] = {"LPT1", "LPT2", "LPT3", "PRN",
                                                "COM1", "COM2", "COM3", "COM4"};
}

DeviceMap::DeviceMap()
    : paths{"/dev/lp0",   "/dev/lp1",   "/dev/lp2",   "/dev/lp0",
            "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"} {}

const char* DeviceName(Device d) { return kDeviceNames[static_cast<int>(d)]; }

std::optional<Device> DeviceFromName(std::string_view name) {
  // Only the input is case-folded; the table is already upper case. "com3:" matches kCom3.
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  for (int i = 0; i < kDeviceCount; ++i) {
    std::string_view known = kDeviceNames[i];
    if (name.size() != known.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) {
      char c = name[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      same = c == known[k];
    }
    if (same) return static_cast<Device>(i);
  }
  return std::nullopt;
}

bool ParseDeviceMap(std::string_view text, DeviceMap* devices, std::string* error) {
  // Starts from the caller's map, so devices not named keep their current paths.
  DeviceMap result = *devices;
  bool seen[kDeviceCount] = {};
  for (std::string_view entry : SplitEntries(text)) {
    auto fail = [&](const char* why) {
      *error = "QV_DEVICES: bad entry " + Quoted(entry) + ": " + why;
      return false;
    };
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) return fail("expected DEVICE=/absolute/path");
    std::optional<Device> d = DeviceFromName(Trim(entry.substr(0, eq)));
    if (!d) return fail("the device must be LPT1, LPT2, LPT3, PRN, COM1, COM2, COM3 or COM4");
    int i = static_cast<int>(*d);
    if (seen[i]) return fail("the device is mapped twice");
    seen[i] = true;
    std::string_view path = Trim(entry.substr(eq + 1));
    if (path.empty() || path.front() != '/') return fail("the path must be absolute");
    // Only the leading "/" is checked; the trimmed path is stored as written.
    result.paths[i] = std::string(path);
  }
  *devices = std::move(result);
  return true;
}

}  // namespace qv
