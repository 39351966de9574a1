// The user's preferences, kept apart from any definition in QVPRO.PBR in the start
// directory: the preference block, the viewer path, the screen palette, the file
// associations and the format table.
//
// QVPRO.PBR, all numbers little-endian ("short string" = length byte, then the bytes):
//   signature        15 bytes: "QVPRO.PBR 0001" / "0002" / "0003" / "1117" (version 1-4),
//                    then 1Ah
//   block            18 bytes (versions 1, 2), 19 (version 3), 23 (version 4): the leading
//                    bytes of the 23-byte block below; the bytes not stored keep their values
//   reserved         version 1: 8 bytes and two byte strings (length byte, bytes);
//                    versions 2-4: 12 bytes and three byte strings. Skipped on reading,
//                    written as zeros (each string as a single 0 byte)
//   viewer path      80 bytes: length byte and 79 bytes, the unused tail included
//   palette          short string (length 0: none)
//   associations     u16 count, u16 limit, u16 delta, then count object references: type
//                    code 1001, extension as 5 bytes (length byte and 4 bytes, unused tail
//                    included), command as short string, prompt-for-parameters as 1 byte
//   format entries   nine times: name (short string), command (short string); a part
//                    that is empty or blank is written as a single 0 byte
//   last format      u16, the 0-based entry chosen last
// The writer always writes version 4.
//
// The block, 23 bytes:
//   0 IncludeHiddenSystem u16   2 SortMode u16   4 SortDescending u16
//   6 UpperCaseNames u16   8 ListColumns u16   10 ExtendedLines u16
//   12 DecimalSeparator   13 ThousandsSeparator   14 VerifyWrites   15 OverwriteOnRestore
//   16 reserved   17 DefaultVersions   18 MarkEmptyFiles   19 ErrorReportMode
//   20 ErrorLogDevice   21 ErrorLogWindow   22 ErrorLogFile
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/stream/object_stream.h"
#include "framework/stream/string_list.h"
#include "host/io_result.h"

namespace qv::settings {

struct PreferenceBlock {
  static constexpr size_t kSize = 23;

  uint16_t include_hidden_system = 0;  // hidden and system files take part in scans
  uint16_t sort_mode = 0;              // 0 name, 1 extension, 2 size, 3 date and time
  uint16_t sort_descending = 0;
  uint16_t upper_case_names = 0;   // 0: file lines shown with A-Z in lower case
  uint16_t list_columns = 0x00FF;  // bit 0 size, 1 date, 2 time, 3 attributes
  uint16_t extended_lines = 0;     // 100h in the 43/50-line mode
  uint8_t decimal_separator = '.';
  uint8_t thousands_separator = ',';
  uint8_t verify_writes = 1;
  uint8_t overwrite_on_restore = 1;
  uint8_t reserved = 1;  // kept as read
  uint8_t default_versions = 1;
  uint8_t mark_empty_files = 0;
  uint8_t error_report_mode = 0;  // 0 log and box, 1 log only, 2 nothing
  uint8_t error_log_device = 8;   // 0-7 LPT1 LPT2 LPT3 PRN COM1-COM4, 8 none
  uint8_t error_log_window = 0;
  uint8_t error_log_file = 0;

  std::array<uint8_t, kSize> Pack() const;
  // Takes the first `bytes.size()` bytes of the packed form (at most 23); the fields they
  // do not cover keep their values.
  void Unpack(std::span<const uint8_t> bytes);

  bool operator==(const PreferenceBlock&) const = default;
};

// One file association. Stored as type code 1001.
class Association : public stream::Streamable {
 public:
  static constexpr uint16_t kTypeCode = 1001;
  static constexpr size_t kMaxExtension = 4;  // bytes

  Association() = default;
  Association(std::string extension, std::string command, bool prompt_for_params);

  std::string extension;  // with its dot, upper case (".TXT"; "." for no extension)
  std::string command;    // the command line that opens such a file
  bool prompt_for_params = false;

  void Store(stream::ObjectStream& stream) const override;
  static std::unique_ptr<Association> Load(stream::ObjectStream& stream);
  bool operator==(const Association& other) const {
    return extension == other.extension && command == other.command &&
           prompt_for_params == other.prompt_for_params;
  }
};

// The program's associations in insertion order. Stored as type code 1002 (the
// collection's form: count, limit, delta, then each item as an object reference); the
// preferences file holds the same form without the list's own type code.
class AssociationList : public stream::Streamable {
 public:
  static constexpr uint16_t kTypeCode = 1002;

  AssociationList() = default;
  AssociationList(const AssociationList& other);
  AssociationList& operator=(const AssociationList& other);
  AssociationList(AssociationList&&) = default;
  AssociationList& operator=(AssociationList&&) = default;

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const Association& at(size_t i) const { return *items_[i]; }
  Association& at(size_t i) { return *items_[i]; }
  void Append(Association item);
  void RemoveAt(size_t i);
  void Clear() { items_.clear(); }
  // The first item whose extension equals `extension` (case ignored), or whose extension
  // is "." when `extension` is empty; nullptr when none.
  const Association* Find(std::string_view extension) const;

  // The collection's growth figures, kept so that a file reads back unchanged.
  uint16_t limit = 10;
  uint16_t delta = 5;

  // The stored form after the type code.
  void Store(stream::ObjectStream& stream) const override;
  static std::unique_ptr<AssociationList> Load(stream::ObjectStream& stream);
  // Reads the stored form into `out`; false (the stream's status set) on any fault.
  static bool LoadInto(stream::ObjectStream& stream, AssociationList* out);

  bool operator==(const AssociationList& other) const;

 private:
  std::vector<std::unique_ptr<Association>> items_;
};

// Registers 1001 and 1002. False when either was registered before.
bool RegisterSettingsTypes(stream::TypeRegistry& registry = stream::TypeRegistry::Global());

// The nine format entries: their names, the command lines ("%" stands for the drive) and
// the entry chosen last.
struct FormatTable {
  static constexpr int kEntries = 9;
  static constexpr size_t kMaxName = 32;          // bytes
  static constexpr size_t kMaxCommand = 42;       // bytes
  static constexpr uint16_t kNameText = 7031;     // + i (1-9): default name of entry i
  static constexpr uint16_t kCommandText = 7040;  // + i: default command of entry i
  static constexpr uint16_t kInitialLastIndex = 4;

  std::array<std::string, kEntries> names;     // FormatNames[1..9] at 0..8
  std::array<std::string, kEntries> commands;  // FormatCommands[1..9] at 0..8
  uint16_t last_index = kInitialLastIndex;     // LastFormatIndex, 0-based

  // Every entry from the string list (texts 7031+i and 7040+i).
  void SetDefaults(const StringList& strings);
  // The 684-byte record of the format-setup dialog: nine 33-byte names, then nine 43-byte
  // command lines (length byte first).
  std::array<uint8_t, 684> Record() const;
  void SetFromRecord(std::span<const uint8_t, 684> record);

  bool operator==(const FormatTable&) const = default;
};

struct Preferences {
  static constexpr size_t kMaxViewerPath = 79;  // bytes

  PreferenceBlock block;
  std::string viewer_path;
  std::string palette;  // the application's colour palette; empty: the built-in one
  AssociationList associations;
  FormatTable formats;

  bool operator==(const Preferences&) const = default;
};

inline constexpr char kPreferencesFileName[] = "QVPRO.PBR";
inline constexpr int kWrittenVersion = 4;
// 15 bytes: 14 characters and 1Ah. `version` 1 to 4.
std::array<uint8_t, 15> Signature(int version);

// Why a read gave the defaults.
enum class ReadOutcome {
  kRead,          // a valid file was read
  kMissing,       // no file, or it cannot be opened: defaults without a message
  kBadSignature,  // the first 15 bytes are no known signature
  kDamaged,       // a known signature, but the file ends early or holds impossible values
};

struct ReadReport {
  ReadOutcome outcome = ReadOutcome::kMissing;
  int version = 0;      // 1-4 once a signature matched
  std::string message;  // one line for the user, empty when read
};

// Reads a whole preferences file from its bytes into `prefs`. All or nothing: when the
// file is not valid, nothing of it is taken. After the call the format table has no empty
// entry: empty ones take their string-list defaults (on failure every entry does). Values
// that would index past their tables (SortMode above 3, ErrorReportMode above 2,
// ErrorLogDevice above 8, LastFormatIndex above 8) are read as their defaults.
ReadReport DecodePreferences(std::span<const uint8_t> bytes, const StringList& strings,
                             Preferences* prefs);
// The file, version 4.
std::vector<uint8_t> EncodePreferences(const Preferences& prefs);

// A preferences file's bytes, up to a limit past anything the writer makes.
IoResult ReadPreferencesBytes(std::string_view dos_path, std::vector<uint8_t>* bytes);
// What a new preferences file holds on this host beside the block's other values: hidden
// files (names starting with ".") and empty files are a Linux user's data, so both take
// part in a backup. The stored form's own defaults (PreferenceBlock{}) stay as they are.
void SetNewFileDefaults(PreferenceBlock* block);
// Reads a preferences file through the current host (`dos_path`, e.g. the start
// directory's QVPRO.PBR). An unreadable file counts as missing. When no valid file was read
// the block gets SetNewFileDefaults (a file that is read keeps its own values).
ReadReport ReadPreferencesFile(std::string_view dos_path, const StringList& strings,
                               Preferences* prefs);
// Writes version 4: whole into a file of the same name, "-", the process id and the
// extension ".$$$", which then replaces the old file. False with the I/O result in *error when it
// cannot be created or written; the old file is then untouched.
bool WritePreferencesFile(std::string_view dos_path, const Preferences& prefs, IoResult* error);

// The record the error-log preferences dialog exchanges: the report mode; the destinations
// (bit 0 window, bit 1 file, bit 2 a device is chosen); the device (0-7, 8 none).
struct ErrorLogPrefRecord {
  uint16_t mode = 0;
  uint16_t destinations = 0;
  uint16_t device = 8;
};
ErrorLogPrefRecord MakeErrorLogPrefRecord(const PreferenceBlock& block);
// After OK: a mode above 2 becomes 0; a device counts only with bit 2 set and below 8.
void ApplyErrorLogPrefRecord(const ErrorLogPrefRecord& record, PreferenceBlock* block);

}  // namespace qv::settings
