// The dialogs that edit a definition's options: the source drives, the destination, the
// global, local and compression specifications and the number of versions kept. Each
// fills its record from the definition, runs its dialog from the resource file, cleans
// the answer up and stores it, marking the definition modified.
//
// Records (a string record is a length byte and its bytes):
//   "SourceDialog"    string of at most 255 bytes                        256 bytes
//   "DestDialog"      string of at most 1 byte (the drive letter), u16 medium (0 disk,
//                     1 tape), 3 bytes set to 0 and never read            7 bytes
//   "GlobalDialog", "LocalDialog", "CompressDialog"
//                     string of at most 255 bytes                         256 bytes
//   "VersionsDialog"  string of at most 10 bytes (the number in decimal)  11 bytes
//
// The source, destination, global and compression editors clear AbortFlag first and set it
// when the user cancels or leaves the answer empty where one is needed, so that a caller
// walking a new definition through its setup stops at the first dialog left that way.
// The local and versions editors never touch AbortFlag.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "framework/ui/window.h"

namespace qv::app {

// Runs the resource dialog `key` modally on `record` (its fields set before, read back
// after OK), after `prepare` (when given) has added what the caller adds; returns the
// ending command, cmCancel when the dialog cannot be fetched or memory is low.
using DialogPrepare = std::function<void(ui::Dialog&)>;
using DialogRunner =
    std::function<uint16_t(std::string_view key, void* record, const DialogPrepare& prepare)>;

#pragma pack(push, 1)
struct DestDialogRecord {
  uint8_t drive_length = 0;
  char drive = 0;
  uint16_t medium = 0;  // 0 disk, 1 tape
  uint8_t spare[3] = {0, 0, 0};
};
static_assert(sizeof(DestDialogRecord) == 7);

// The compression dialog's record: the masks of the files to compress, then the method and
// the level.
struct CompressDialogRecord {
  uint8_t masks[256] = {};  // a length byte, then the text
  uint16_t method = 0;      // 0 LZW, 1 zstd
  uint8_t level[3] = {};    // a length byte, then up to two digits; empty: the default
};
#pragma pack(pop)
static_assert(sizeof(CompressDialogRecord) == 261);

// The texts as the editors store them.
// Drive letters: national upper case, every character that is not A to Z dropped ("c:, d
// e" gives "CDE").
std::string NormalisedDrives(std::string_view text);
// A specification: the outer blanks removed, the inner ones kept (they separate the
// masks), national upper case.
std::string NormalisedSpec(std::string_view text);

void EditSourceDrives(const DialogRunner& run, catalog::BackupSet& set);
void EditDestination(const DialogRunner& run, catalog::BackupSet& set);
// True when the global include list was replaced; the caller then applies the selection again.
bool EditGlobalSpec(const DialogRunner& run, catalog::BackupSet& set);
// True when the user confirmed the dialog. Blanks remove the directory's own
// specification, so that it follows the ones above it again. Marks `set` modified.
bool EditLocalSpec(const DialogRunner& run, catalog::DirectoryEntry& directory,
                   catalog::BackupSet& set);
void EditCompressSpec(const DialogRunner& run, catalog::BackupSet& set);
// A count from 1 to 64 is taken; anything else leaves the old one without a message (the
// definition still counts as modified when something was typed).
void EditVersions(const DialogRunner& run, catalog::BackupSet& set);

}  // namespace qv::app
