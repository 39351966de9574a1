// qvtool prefs show | set NAME=VALUE ...: the preferences file QVPRO.PBR of the start
// directory, every preference by its name.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/program_preferences.h"
#include "command.h"
#include "framework/stream/string_list.h"
#include "host/drive_map.h"
#include "host/little_endian.h"
#include "host/national_case.h"
#include "job_session.h"
#include "settings/preferences.h"
#include "tool_host.h"

namespace qvtool {
namespace {

using qv::settings::Association;
using qv::settings::FormatTable;
using qv::settings::PreferenceBlock;
using qv::settings::Preferences;

// The block's preferences: name, byte offset in the block, width in bytes, largest value.
struct BlockField {
  // The name that show prints and set matches, case-sensitively.
  const char* name;
  int offset;
  // 1 or 2 bytes. A 2-byte field is little-endian: Show reads it with LoadU16, and Apply writes
  // the low byte first.
  int width;
  // Only set checks this limit. Show prints whatever the block holds.
  unsigned max;
  bool character;  // shown and set as one character
};
// The table order is the order show prints in. Offset 16 is in no entry, so neither show nor set
// reaches that byte.
const BlockField kBlockFields[] = {
    {"IncludeHiddenSystem", 0, 2, 0xFFFF, false}, {"SortMode", 2, 2, 3, false},
    {"SortDescending", 4, 2, 0xFFFF, false},      {"UpperCaseNames", 6, 2, 0xFFFF, false},
    {"ListColumns", 8, 2, 0xFFFF, false},         {"ExtendedLines", 10, 2, 0xFFFF, false},
    {"DecimalSeparator", 12, 1, 0xFF, true},      {"ThousandsSeparator", 13, 1, 0xFF, true},
    {"VerifyWrites", 14, 1, 0xFF, false},         {"OverwriteOnRestore", 15, 1, 0xFF, false},
    {"DefaultVersions", 17, 1, 0xFF, false},      {"MarkEmptyFiles", 18, 1, 0xFF, false},
    {"ErrorReportMode", 19, 1, 2, false},         {"ErrorLogDevice", 20, 1, 8, false},
    {"ErrorLogWindow", 21, 1, 0xFF, false},       {"ErrorLogFile", 22, 1, 0xFF, false},
};

// The string list of the resource file gives the default format entries.
qv::StringList LoadStrings() {
  std::string where;
  // On failure the reason is printed and an empty list is used. The command still goes on, only
  // without format defaults.
  if (auto list = LoadProgramStringList(&where)) return std::move(*list);
  std::fprintf(stderr, "qvtool: %s; format entries have no defaults\n", where.c_str());
  return {};
}

// Each byte becomes two upper-case digits, high nibble first; for example, 0x1F becomes "1F". An
// empty text gives an empty result.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// An odd length is rejected. The isxdigit test on the first character rejects a pair such as "+F"
// or " F", which strtol would otherwise accept. Empty text gives zero bytes.
std::optional<std::string> FromHex(const std::string& text) {
  if (text.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    char* end = nullptr;
    std::string pair = text.substr(i, 2);
    long v = std::strtol(pair.c_str(), &end, 16);
    if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return std::nullopt;
    out += static_cast<char>(v);
  }
  return out;
}

// Base 0 lets strtoul take "0x10" as 16 and "010" as 8. A leading '-' is refused, because strtoul
// would wrap it to a large value.
std::optional<unsigned long> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (*end != '\0' || text[0] == '-') return std::nullopt;
  return v;
}

void Show(const Preferences& p) {
  // The block is packed to its bytes, so every value printed is the byte the file holds at that
  // offset.
  auto block = p.block.Pack();
  for (const BlockField& f : kBlockFields) {
    unsigned v = f.width == 2 ? qv::LoadU16(&block[f.offset]) : block[f.offset];
    if (f.character)
      std::printf("%s=%c\n", f.name, static_cast<char>(v));
    else
      std::printf("%s=%u\n", f.name, v);
  }
  std::printf("ViewerPath=%s\n", p.viewer_path.c_str());
  std::printf("Palette=%s\n", Hex(p.palette).c_str());
  for (size_t i = 0; i < p.associations.size(); ++i) {
    const Association& a = p.associations.at(i);
    std::printf("Association[%s]=%s\n", a.extension.c_str(), a.command.c_str());
    std::printf("AssociationPrompt[%s]=%d\n", a.extension.c_str(), a.prompt_for_params ? 1 : 0);
  }
  // Entries are shown numbered from 1, while the arrays are 0-based; Apply subtracts 1 again.
  for (int i = 0; i < FormatTable::kEntries; ++i) {
    std::printf("FormatNames[%d]=%s\n", i + 1, p.formats.names[i].c_str());
    std::printf("FormatCommands[%d]=%s\n", i + 1, p.formats.commands[i].c_str());
  }
  std::printf("LastFormatIndex=%u\n", p.formats.last_index);
}

// "Name[key]" -> name and key.
bool SplitIndex(const std::string& name, std::string* base, std::string* key) {
  // The first '[' splits the name: "Association[.TXT]" gives "Association" and ".TXT". The name is
  // never empty here, because Apply refuses an '=' in first place.
  size_t open = name.find('[');
  if (open == std::string::npos || name.back() != ']') return false;
  *base = name.substr(0, open);
  *key = name.substr(open + 1, name.size() - open - 2);
  return true;
}

// Applies one NAME=VALUE; false with a reason.
bool Apply(const std::string& assignment, Preferences* p, std::string* why) {
  // Only the first '=' splits, so a value may itself hold '=' or be empty.
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    *why = "expected NAME=VALUE";
    return false;
  }
  std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  for (const BlockField& f : kBlockFields) {
    if (name != f.name) continue;
    unsigned long v;
    if (f.character) {
      if (value.size() != 1) {
        *why = "one character expected";
        return false;
      }
      v = static_cast<unsigned char>(value[0]);
    } else if (name == "ErrorLogDevice" && !Number(value)) {
      auto device = qv::DeviceFromName(value);
      if (!device && qv::NationalUpCaseText(value) != "NONE") {
        *why = "a device LPT1-LPT3, PRN, COM1-COM4, NONE or 0-8 expected";
        return false;
      }
      v = device ? static_cast<unsigned long>(*device) : 8;
    } else {
      auto n = Number(value);
      if (!n || *n > f.max) {
        *why = "a number from 0 to " + std::to_string(f.max) + " expected";
        return false;
      }
      v = *n;
    }
    // The block is round-tripped: it is packed, patched and unpacked. For example, 0x0102 in the
    // 2-byte field at offset 2 becomes bytes 02 01.
    auto block = p->block.Pack();
    block[f.offset] = static_cast<uint8_t>(v);
    if (f.width == 2) block[f.offset + 1] = static_cast<uint8_t>(v >> 8);
    p->block.Unpack(block);
    return true;
  }
  if (name == "ViewerPath") {
    if (value.size() > Preferences::kMaxViewerPath) {
      *why = "at most 79 bytes";
      return false;
    }
    p->viewer_path = value;
    return true;
  }
  if (name == "Palette") {
    auto bytes = FromHex(value);
    // 255 bytes is 510 hex digits. An empty value clears the palette.
    if (!bytes || bytes->size() > 255) {
      *why = "at most 255 bytes in hexadecimal expected";
      return false;
    }
    p->palette = *bytes;
    return true;
  }
  if (name == "LastFormatIndex") {
    auto n = Number(value);
    // Unlike the FormatNames keys, this index is 0-based and must stay below kEntries.
    if (!n || *n >= FormatTable::kEntries) {
      *why = "a number from 0 to 8 expected";
      return false;
    }
    p->formats.last_index = static_cast<uint16_t>(*n);
    return true;
  }
  std::string base, key;
  if (SplitIndex(name, &base, &key)) {
    if (base == "FormatNames" || base == "FormatCommands") {
      auto n = Number(key);
      if (!n || *n < 1 || *n > FormatTable::kEntries) {
        *why = "entries are numbered 1 to 9";
        return false;
      }
      bool names = base == "FormatNames";
      size_t max = names ? FormatTable::kMaxName : FormatTable::kMaxCommand;
      if (value.size() > max) {
        *why = "at most " + std::to_string(max) + " bytes";
        return false;
      }
      (names ? p->formats.names : p->formats.commands)[*n - 1] = value;
      return true;
    }
    if (base == "Association" || base == "AssociationPrompt") {
      // The key is upper-cased before it is compared with the stored extensions and before it is
      // stored.
      std::string ext = qv::NationalUpCaseText(key);
      if (ext.empty() || ext[0] != '.' || ext.size() > Association::kMaxExtension) {
        *why = "an extension such as .TXT (at most 4 bytes, dot first) expected";
        return false;
      }
      // at starts at size(), which means no match. If several entries share the extension, the
      // last one wins.
      size_t at = p->associations.size();
      for (size_t i = 0; i < p->associations.size(); ++i)
        if (p->associations.at(i).extension == ext) at = i;
      if (base == "Association") {
        if (value.empty()) {
          p->associations.RemoveAt(at);
        } else if (at < p->associations.size()) {
          p->associations.at(at).command = value;
        } else {
          // A new association starts without the parameter prompt.
          p->associations.Append(Association(ext, value, false));
        }
        return true;
      }
      // The prompt flag needs an existing association. An Association assignment earlier in the
      // same command counts, since assignments apply in order.
      if (at == p->associations.size()) {
        *why = "no association for " + ext;
        return false;
      }
      if (value != "0" && value != "1") {
        *why = "0 or 1 expected";
        return false;
      }
      p->associations.at(at).prompt_for_params = value == "1";
      return true;
    }
  }
  *why = "no such preference";
  return false;
}

int Run(const std::vector<std::string>& args) {
  // show takes no further word; set needs at least one assignment.
  if (args.empty() || (args[0] != "show" && args[0] != "set") ||
      (args[0] == "show" && args.size() != 1) || (args[0] == "set" && args.size() < 2)) {
    std::fprintf(stderr, "usage: qvtool prefs show | set NAME=VALUE ...\n");
    return 2;
  }
  if (!SetUpHost()) return 2;
  qv::StringList strings = LoadStrings();
  Preferences prefs;
  std::string path = qv::PreferencesPath();
  qv::settings::ReadReport report = qv::settings::ReadPreferencesFile(path, strings, &prefs);
  // Only these two outcomes block set. With any other outcome, such as a missing file, set works
  // from whatever the read left in prefs.
  bool damaged = report.outcome == qv::settings::ReadOutcome::kBadSignature ||
                 report.outcome == qv::settings::ReadOutcome::kDamaged;
  if (args[0] == "show") {
    if (report.outcome != qv::settings::ReadOutcome::kRead)
      std::fprintf(stderr, "qvtool: %s: %s; the defaults are shown\n", path.c_str(),
                   report.outcome == qv::settings::ReadOutcome::kMissing ? "no file"
                                                                         : report.message.c_str());
    Show(prefs);
    // show exits 1 only for a damaged file. A missing file still gives 0.
    return damaged ? 1 : 0;
  }
  if (damaged) {
    // Never overwrite what may still be the user's only copy of the settings.
    std::fprintf(stderr, "qvtool: %s: %s; remove it to start from the defaults\n", path.c_str(),
                 report.message.c_str());
    return 1;
  }
  // Each assignment changes the copy in memory. The first failure exits 2 before anything is
  // written, so the file stays as it was, and a later assignment to the same name overrides an
  // earlier one.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string why;
    if (!Apply(args[i], &prefs, &why)) {
      std::fprintf(stderr, "qvtool: %s: %s\n", args[i].c_str(), why.c_str());
      return 2;
    }
  }
  qv::IoResult error = qv::IoResult::kOk;
  // The file is written once, after every assignment has been applied.
  if (!qv::settings::WritePreferencesFile(path, prefs, &error)) {
    std::fprintf(stderr, "qvtool: %s cannot be written: %s (%d)\n", path.c_str(),
                 qv::IoResultText(error), qv::ToInt(error));
    return 1;
  }
  return 0;
}

// The static registrar adds "prefs" to the command table when the program starts.
const CommandRegistrar kPrefs({
    "prefs",
    "show | set NAME=VALUE ...",
    "Shows the preferences of QVPRO.PBR in the start directory, one NAME=VALUE a line,\n"
    "or changes them there: block fields by name (ErrorLogDevice also LPT1..COM4, NONE),\n"
    "ViewerPath, Palette (hex), FormatNames[1-9], FormatCommands[1-9], LastFormatIndex,\n"
    "Association[.EXT]=COMMAND (empty removes), AssociationPrompt[.EXT]=0|1.",
    Run,
});

}  // namespace
}  // namespace qvtool
