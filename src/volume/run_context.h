// What one run of the volume engine keeps while it works on a backup set, and nothing the
// definition file stores: the transfer record and its pages, the block buffers, the file the
// backup is reading, the restore's open target with its per-file state and tally, and the
// job's checkpoint. Each job makes one and passes it down to every engine operation; two
// runs over one set share none of it.
//
//   qv::volume::RunContext run(set);
//   run.checkpoint = [] { ... save the definition ... };
//   qv::volume::StoreBlock(run, locator);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog/backup_set.h"
#include "compress/block_compression.h"
#include "format/block_record.h"
#include "format/host_additions.h"
#include "host/host.h"

namespace qv::volume {

// How far the restore has come with a version whose file it has begun. The blocks of a file
// are written in order; a file is restored only when every one of its blocks was written
// whole and its length is the catalogued size.
struct RestoreState {
  std::string target;      // the file's DOS path, which it replaces when whole
  std::string temporary;   // the DOS path it is written under until then (empty: none yet)
  int32_t next_block = 1;  // the block that continues the file (1: none written yet)
  int64_t bytes = 0;       // bytes written into it
  bool failed = false;     // a block of it failed or is missing
  bool reported = false;   // that failure was reported already
};

// What the restore run has done: files restored whole (and their bytes), files that could
// not be (each reported). Reset when a restore starts.
struct RestoreTally {
  int32_t restored = 0;
  int64_t restored_bytes = 0;
  int32_t failed = 0;
};

// The job a run serves, for what its reports say ("the restore needs disk 2").
enum class RunJob { kBackup, kRestore, kCheck, kRebuild };

class RunContext {
 public:
  explicit RunContext(catalog::BackupSet& set) : set_(set) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  RunJob job = RunJob::kRestore;

  // The set the run works on, and its volumes.
  catalog::BackupSet& set() const { return set_; }
  VolumeSet& volumes() const { return set_.volumes(); }

  // The transfer area: the record being written (filled by the backup run before
  // StoreBlock) or read (ReadPage, for restore, check and rebuild).
  BlockRecord transfer;
  // The pages of the record being written or read, kept from block to block: a run
  // allocates nothing per block but its catalog objects.
  std::vector<uint8_t> transfer_pages;
  // The buffer pair: the plain buffer (Source) holds a block as read or as expanded, the
  // packed buffer (Target) a block as compressed.
  BlockBuffers buffers;
  uint8_t* plain_buffer() { return buffers.source(); }
  uint8_t* packed_buffer() { return buffers.target(); }

  // The full path of the file the backup run is reading, which statistics offset 90 stands
  // for in the status window; empty between files.
  std::string current_file_path;
  // Empties current_file_path and clears the set's offset 90.
  void ClearCurrentFilePath() {
    current_file_path.clear();
    set_.statistics.SetLong(catalog::SetStatistics::kCurrentPathRef, 0);
  }

  // The restore's open target file and its name (empty: none), kept from one block to the
  // next of the same file.
  std::string restore_target;
  std::unique_ptr<File> restore_file;
  std::unordered_map<const catalog::FileVersion*, RestoreState> restore_states;
  std::vector<catalog::FileVersion*> restore_begun;  // the versions begun, in order
  // Versions whole under their temporary names whose deferred flush is still to come: they
  // replace their targets once it succeeded.
  std::vector<catalog::FileVersion*> restore_ready;
  // The directories the restore has written into, each swept of stale temporaries once.
  std::unordered_set<std::string> swept_directories;
  // The catalog directories (by their Path objects) of the versions restored whole: they
  // and the directories above them get their modes and times at the end.
  std::unordered_set<const std::string*> restored_directories;
  // The next temporary name's serial: random at the start, so that two runs (or a run and
  // what a killed one left) seldom meet on a name.
  uint32_t temporary_serial = std::random_device{}();
  RestoreTally restore_tally;
  // The owner and group numbers of this machine looked up by name so far (-1: no such
  // name), so that a tree of one owner asks for it once, not once for every entry.
  std::unordered_map<std::string, int64_t> owner_numbers;
  std::unordered_map<std::string, int64_t> group_numbers;
  // The targets of the files not restored whole, in the order they failed, for the end of
  // the job.
  std::vector<std::string> not_restored;
  // The files a restore was asked for that have no whole backup to write (every version
  // left incomplete by a damaged block or an unfinished backup), by their catalog paths:
  // the caller that selected them fills it before the run, and the end of the job names
  // them with the files not restored whole.
  std::vector<std::string> not_restorable;
  // The records of host information a rebuild found, in the order found: entered into the
  // catalog once every disk is read (the blocks they describe may come later).
  struct FoundAddition {
    int16_t volume = 0;
    int32_t page = 0;
    AdditionRecord record;
  };
  std::vector<FoundAddition> found_additions;
  // A restore's target disk was found full: said once, the files after it only logged.
  bool disk_full_reported = false;
  // The files a backup could not read whole, in the order met, for the end of the job: they
  // stay to be backed up.
  std::vector<std::string> not_backed_up;

  // What the backup has measured of the blocks it stored, for the estimate of the disks the
  // set will need (catalog::EstimateVolumes).
  catalog::StoreMeasure store_measure;

  // Pages written since the last checkpoint.
  uint16_t pages_since_save = 0;
  // The job's save of the definition, called when the engine has brought the current
  // volume's free chain up to date at a checkpoint (empty: nothing is saved).
  std::function<void()> checkpoint;
  void Checkpoint() const {
    if (checkpoint) checkpoint();
  }

 private:
  catalog::BackupSet& set_;
};

}  // namespace qv::volume
