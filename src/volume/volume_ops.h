// The volume engine: what is done with a backup set's volumes on the media. Writing a block
// on a volume with room, asking for disks as needed (StoreBlock, NextVolume); reading,
// reclaiming and restoring blocks; rebuilding the catalog from the pages of the disks. The
// volumes and the volume set themselves are objects of the definition file
// (volset/volume_objects.h).
//
// Every operation that reaches past the volume it is given takes the run it belongs to
// (volume/run_context.h): the set it works on, whose destination drive, base name, volume
// number and statistics the operations read and change, and the run's own transfer area,
// buffers and restore state. Failures are reported (base/report.h) before an operation
// returns; a cancel travels in AbortFlag(). A checkpoint is the job's: the engine calls the
// run's checkpoint and says nothing to the application about saving.
//
// A disk volume keeps one file of 512-byte pages on the destination drive. The abstract
// volume and the tape volume keep none and answer every operation with a fixed result: no
// file opens, nothing is read, a write "succeeds" without storing anything.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/backup_set.h"
#include "format/host_additions.h"
#include "format/volume_format_file.h"
#include "volset/volume_objects.h"
#include "volume/run_context.h"

namespace qv::volume {

// ---- One volume ----------------------------------------------------------------------------

// Takes a run of `pages` pages out of the free list; its first page. The caller has made
// sure through HasFreeSpace that the run exists.
int32_t BestFit(Volume& volume, int16_t pages);
// Saves the free list when stale, closes the file (a failed close is reported, VCL000).
void Close(Volume& volume);
// Whether a run of `pages` pages is free, growing the open file on its disk when needed.
bool HasFreeSpace(RunContext& run, Volume& volume, int16_t pages);
// Whether a block of a discarded version lies on the volume.
bool HasObsolete(Volume& volume);
// Asks for the volume's disk (a blank formatted one when `blank`); the answer is AbortFlag.
void Mount(RunContext& run, Volume& volume, bool blank);
// Opens the existing volume file and loads its free list, asking for the disk again until
// it opens or the user cancels.
bool Open(RunContext& run, Volume& volume);
// Whether the drive is there but holds no file of the volume's name (another disk, or none
// of the set): a drive that is not ready or a file that cannot be read is not "absent".
bool VolumeFileAbsent(RunContext& run, Volume& volume);
// Creates the volume file on the blank disk in the drive. False when the disk cannot take
// it (the caller asks for another).
bool Prepare(RunContext& run, Volume& volume);
// Reads the record `locator` names into the run's transfer area. False when nothing sound
// was read.
bool ReadPage(RunContext& run, Volume& volume, const ChunkLocator& locator);
// Writes back every block on the volume of the versions marked for restore.
void RestoreMarked(RunContext& run, Volume& volume);

// What a record read for one block of a version is worth to a restore.
enum class BlockVerdict {
  kSound,          // its bytes are the block's: *content
  kDamaged,        // its checksum is wrong
  kNotTheBlock,    // a sound record, but not this block of this version (another file's,
                   // another run's, or one of the wrong length)
  kDoesNotExpand,  // compressed data that do not expand to the block's length
  kUnknownMethod,  // a sound record of the block, stored by a method this program does
                   // not know (a later program's)
};
// Checks the record read for `locator` of `version`: its checksum;
// that it is that block of that version (block number, page count, the backed-up size and
// time, the length its place in the file needs); that compressed data expand to that
// length (into `buffers`). `content` (may be null) receives the block's bytes when sound.
BlockVerdict CheckBlock(const BlockRecord& record, const ChunkLocator& locator,
                        const catalog::FileVersion& version, BlockBuffers& buffers,
                        std::span<const uint8_t>* content);
// Where the restore writes a version: its catalog directory and name, or below the set's
// restore-to directory.
std::string RestoreTarget(const catalog::BackupSet& set, const catalog::FileVersion& version);
// A restored file is written under a temporary name in its target's directory and renamed
// over the target only when it is whole: ".qv~", eight hex digits of `serial`, "~" and the
// target's name (cut so that the name stays within 255 bytes). A kill leaves at most such
// files; the next restore that writes into their directory removes them.
inline constexpr char kRestoreTemporaryPrefix[] = ".qv~";
inline constexpr size_t kRestoreTemporaryTagBytes = 13;  // ".qv~", 8 digits, "~"
std::string RestoreTemporaryName(std::string_view target, uint32_t serial);
// Whether a file name is one RestoreTemporaryName makes.
bool IsRestoreTemporary(std::string_view name);
// Whether the volume holds a block of a version marked for restore.
bool RestoreMe(Volume& volume);
// Writes the free list into the open file (flushed when the verify switch is on).
void SaveFreeList(Volume& volume);
// Gives the pages of the discarded versions' blocks back to the free list.
void ScratchObsolete(RunContext& run, Volume& volume);
// Stores the run's transfer record. On success `locator` holds its new locator; on failure
// it is empty (the pages are charged to "<BAD>").
bool WritePage(RunContext& run, Volume& volume, std::unique_ptr<ChunkLocator>& locator);
// Writes the encoded pages of an addition's record as WritePage writes a block.
bool WriteAdditionPages(RunContext& run, Volume& volume, const std::vector<uint8_t>& pages,
                        std::unique_ptr<ChunkLocator>& locator);
// Reads the addition's record at `locator` into `record`; false (nothing reported) when it
// cannot be read or is not sound, with *status saying why.
bool ReadAddition(RunContext& run, Volume& volume, const ChunkLocator& locator,
                  AdditionRecord* record, AdditionStatus* status);
// Scans the open volume file page by page and enters every sound block into the catalog;
// the free list becomes what the scan found.
void CreateMaster(RunContext& run, Volume& volume);

// ---- Which disk is in the drive ---------------------------------------------------------------

// Texts of the string list: what the drive holds (the disk prompt's line), and the reports of
// a volume file that cannot be opened because the drive holds another disk.
inline constexpr uint16_t kMsgWrongDiskForBackup = 7242;   // its number, the set, the wanted
inline constexpr uint16_t kMsgWrongDiskForRestore = 7243;  // the same
inline constexpr uint16_t kMsgWrongDiskForCheck = 7244;    // the same
inline constexpr uint16_t kMsgDiskOfAnotherSetReport = 7245;
inline constexpr uint16_t kMsgDiskOfThisSet = 7246;     // its number, the set's name
inline constexpr uint16_t kMsgDiskOfAnotherSet = 7247;  // its number, its name
inline constexpr uint16_t kMsgBlankDiskInDrive = 7248;
inline constexpr uint16_t kMsgNoDiskInDrive = 7249;

enum class SetIdentity { kThisSet, kAnotherSet, kUnknown };
// Whether the open volume file `file` is `volume` of `set`: a few of the records the catalog
// places on the volume are read at their pages, and the file is the set's when one of them
// is the block the catalog says (its number, pages, file size and time: what the backup
// wrote and no catalog edit changes), another set's when none is. kUnknown when the catalog
// places no block there or none could be read.
SetIdentity IdentityOf(const catalog::BackupSet& set, const Volume& volume, VolumeFileIo& file);

struct DiskInDrive {
  enum class Kind { kNotReady, kBlank, kOfThisSet, kOfAnotherSet };
  Kind kind = Kind::kNotReady;
  int disk = 0;          // the number its volume file's name gives
  std::string set_name;  // the base name of that file, as the disk has it
};
// What the set's destination drive holds now: no disk (not ready), no volume file, or the
// volume file of some set and number. Among several files, volume `wanted` of the set comes
// first, then another of the set's name, then the first other one.
DiskInDrive LookAtDrive(catalog::BackupSet& set, int wanted);
// The disk prompt's words for it: "disk 1 of WORK", "blank (no volume file)".
std::string DiskInDriveText(const DiskInDrive& in);

// ---- The free list in the volume file --------------------------------------------------------

// Reads the header and the extent chain of an open volume file; FreePages and
// LargestExtent are recomputed from the extents. A failure is reported (FRL000 to FRL003)
// and ends the load with the extents read so far; a damaged chain (one that loops, runs
// backwards or leaves the file) is cut where it goes wrong and reported. Given the volume
// whose file it is, a damaged chain is no failure: the list is made from the volume's
// catalog instead (every page after page 0 that none of its blocks occupies), which is what
// a run cut short between two checkpoints leaves; only a failing medium is reported then.
void LoadFromFile(FreeList& list, VolumeFileIo& file, const Volume* volume = nullptr);
// Writes the header (FirstFreePage set to the first extent) and the extent heads. Reported
// as FST001 to FST004. False on failure.
bool SaveToFile(FreeList& list, VolumeFileIo& file);

// ---- The volume set ------------------------------------------------------------------------

// Writes the run's transfer record on a volume with room, asking for disks as needed.
// `locator` is its new locator; empty when cancelled (AbortFlag). After more than 10240
// pages since the last checkpoint the current volume's free chain is saved and, when it
// was behind, the run's checkpoint is called.
void StoreBlock(RunContext& run, std::unique_ptr<ChunkLocator>& locator);
// The same for a record of an addition (format/host_additions.h), given as its encoded
// pages; its locator has block number 0.
void StoreAddition(RunContext& run, const std::vector<uint8_t>& pages,
                   std::unique_ptr<ChunkLocator>& locator);
// Leaves the current volume (its stale free chain saved and the run's checkpoint called)
// and makes the next one usable for writing, one that has room for `pages` if it can.
void NextVolume(RunContext& run, int16_t pages);
// Restores every block of the versions marked for restore, volume by volume. A file is
// restored only when every one of its blocks went in whole (the run's restore tally counts
// it); one that cannot be is reported and loses its restore mark.
void RestoreAll(RunContext& run);
// The restore's bookkeeping around RestoreMarked: BeginRestore empties it and the tally;
// EndRestore reports every file begun that never came to its last block (unless the
// restore was cancelled) and forgets them. RestoreAll calls both.
void BeginRestore(RunContext& run);
void EndRestore(RunContext& run);
// Reads disk after disk (until the prompt is cancelled) and rebuilds the catalog and the
// volumes from their pages. `redraw` (may be empty) runs after each volume.
void RebuildAll(RunContext& run, const std::function<void()>& redraw);

// The restore run of the run's set: every version marked for restore is written back; the
// counts of backed-up files and bytes are the same afterwards as before.
void RunRestore(RunContext& run);

}  // namespace qv::volume
