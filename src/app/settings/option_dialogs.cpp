/*
 * Editors for a backup set's options. Each builds a fixed-layout record from the set, runs the
 * named dialog through the caller's runner, then checks and normalises the answer before storing
 * it and marking the set modified. Text fields travel as length-prefixed records cut at a
 * character boundary. Most editors clear AbortFlag on entry and set it on cancel or on a blank
 * answer where one is required.
 */
#include "app/settings/option_dialogs.h"

#include <array>
#include <cstring>

#include "base/program_state.h"
#include "catalog/blocks.h"
#include "framework/stream/object_stream.h"
#include "framework/ui/event.h"
#include "util/text_routines.h"

namespace qv::app {

namespace {

using ui::cmOK;

// A string record: a length byte, then at most `Max` bytes.
template <size_t Max>
struct TextRecord {
  std::array<uint8_t, Max + 1> bytes{};
  explicit TextRecord(std::string_view text) {
    // The text is cut at a character boundary to at most Max bytes, so its length always fits in
    // the first byte.
    std::string_view cut = stream::CutAtCharBoundary(text, Max);
    bytes[0] = uint8_t(cut.size());
    std::memcpy(bytes.data() + 1, cut.data(), cut.size());
  }
  std::string Text() const {
    // The length is clamped so that a length byte above Max never reads past the record; in a
    // 10-byte record, a length of 200 still yields 10 bytes.
    size_t n = std::min<size_t>(bytes[0], Max);
    return std::string(reinterpret_cast<const char*>(bytes.data() + 1), n);
  }
  void* data() { return bytes.data(); }
};

using SpecRecord = TextRecord<255>;

bool IsBlank(std::string_view text) { return SqueezeBlanks(text).empty(); }

// The global and compression editors: true when `spec` was replaced.
bool EditSpec(const DialogRunner& run, std::string_view key, std::string& spec,
              catalog::BackupSet& set) {
  AbortFlag() = false;
  SpecRecord record(spec);
  // Cancel and an all-blank answer alike leave `spec` untouched and raise AbortFlag.
  if (run(key, record.data(), {}) == cmOK && !IsBlank(record.Text())) {
    spec = NormalisedSpec(record.Text());
    set.modified = true;
    return true;
  }
  AbortFlag() = true;
  return false;
}

}  // namespace

std::string NormalisedDrives(std::string_view text) {
  std::string out;
  for (char c : UpCaseText(text))
    if (c >= 'A' && c <= 'Z') out += c;
  return out;
}

std::string NormalisedSpec(std::string_view text) { return UpCaseText(TrimBlanks(text)); }

void EditSourceDrives(const DialogRunner& run, catalog::BackupSet& set) {
  AbortFlag() = false;
  SpecRecord record(set.source_drives);
  if (run("SourceDialog", record.data(), {}) != cmOK) {
    AbortFlag() = true;
    return;
  }
  std::string drives = NormalisedDrives(record.Text());
  // Text with no letters leaves the drives and the modified flag as they were, and AbortFlag stays
  // clear.
  if (drives.empty()) return;
  set.source_drives = drives;
  set.modified = true;
}

void EditDestination(const DialogRunner& run, catalog::BackupSet& set) {
  AbortFlag() = false;
  DestDialogRecord record;
  record.drive_length = 1;
  record.drive = set.dest_drive;
  // Any kind other than 'D' opens the dialog with tape selected.
  record.medium = set.dest_kind == 'D' ? 0 : 1;
  if (run("DestDialog", &record, {}) != cmOK) {
    AbortFlag() = true;
    return;
  }
  // The medium is stored before the drive is checked, so a blank drive still keeps the chosen kind
  // without marking the set modified.
  set.dest_kind = record.medium == 0 ? 'D' : 'T';
  std::string drive =
      SqueezeBlanks(std::string_view(&record.drive, std::min<uint8_t>(record.drive_length, 1)));
  if (drive.empty()) {
    AbortFlag() = true;
    return;
  }
  set.modified = true;
  set.dest_drive = UpCaseText(drive)[0];
}

bool EditGlobalSpec(const DialogRunner& run, catalog::BackupSet& set) {
  return EditSpec(run, "GlobalDialog", set.global_spec, set);
}

void EditCompressSpec(const DialogRunner& run, catalog::BackupSet& set) {
  AbortFlag() = false;
  CompressDialogRecord record;
  const SpecRecord masks(set.compress_spec);
  std::memcpy(record.masks, masks.bytes.data(), sizeof record.masks);
  record.method = set.compression.method == kMethodZstd ? 1 : 0;
  // Only zstd shows a level; for LZW the level field stays empty.
  if (set.compression.method == kMethodZstd) {
    const std::string level = std::to_string(set.compression.EffectiveLevel());
    record.level[0] = static_cast<uint8_t>(level.size());
    std::memcpy(record.level + 1, level.data(), level.size());
  }
  if (run("CompressDialog", &record, {}) != cmOK) {
    AbortFlag() = true;
    return;
  }
  CompressionChoice choice;
  if (record.method == 1) {
    choice.method = kMethodZstd;
    const std::string level = SqueezeBlanks(std::string_view(
        reinterpret_cast<const char*>(record.level + 1), std::min<uint8_t>(record.level[0], 2)));
    const bool digits =
        !level.empty() && level.find_first_not_of("0123456789") == std::string::npos;
    const int n = digits ? std::stoi(level) : 0;
    choice.level = static_cast<uint8_t>(n >= kZstdMinLevel && n <= kZstdMaxLevel ? n : 0);
  }
  // The levels are compared through EffectiveLevel, so a new choice that resolves to the current
  // level is not a change.
  if (choice.method != set.compression.method ||
      choice.EffectiveLevel() != set.compression.EffectiveLevel()) {
    set.compression = choice;
    set.modified = true;
  }
  const std::string text(reinterpret_cast<const char*>(record.masks + 1), record.masks[0]);
  // Blank masks abort, but a compression change made just above has already been stored.
  if (IsBlank(text)) {
    AbortFlag() = true;
    return;
  }
  set.compress_spec = NormalisedSpec(text);
  set.modified = true;
}

bool EditLocalSpec(const DialogRunner& run, catalog::DirectoryEntry& directory,
                   catalog::BackupSet& set) {
  // An empty local specification is shown as one blank; on OK, trimming turns that blank back into
  // empty.
  SpecRecord record(directory.local_spec.empty() ? std::string(" ") : directory.local_spec);
  if (run("LocalDialog", record.data(), {}) != cmOK) return false;
  std::string text = TrimBlanks(record.Text());
  directory.local_spec = text.empty() ? std::string() : UpCaseText(text);
  set.modified = true;
  return true;
}

void EditVersions(const DialogRunner& run, catalog::BackupSet& set) {
  TextRecord<10> record(std::to_string(set.statistics.versions()));
  if (run("VersionsDialog", record.data(), {}) != cmOK) return;
  std::string text = SqueezeBlanks(record.Text());
  if (text.empty()) return;
  set.modified = true;
  // More than nine characters, or any non-digit, is rejected before stoi, so the conversion cannot
  // overflow; "65" passes here but fails the 1 to 64 check.
  if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return;
  int n = std::stoi(text);
  if (n >= 1 && n <= 64) set.statistics.SetByte(catalog::SetStatistics::kVersions, uint8_t(n));
}

}  // namespace qv::app
