// The backup run: writes every pending file of a backup set to its media, block by block,
// and records each stored block in the catalog.
//
//   qv::jobs::BackupContext run(set);   // the set is the current set (BackupJob does this)
//   run.checkpoint = save_definition;
//   qv::jobs::RunBackup(run);
//
// The run walks the catalog (jobs/pending_walk.h), not the disk: logging has already decided
// what is pending. Files are read through the current host in 32768-byte blocks into the
// run's plain buffer; a block of a file named by the compression specification is compressed into
// the packed buffer by the set's method (LZW or zstd) and kept compressed only while it
// shrinks. Progress goes out as broadcasts (cm::kStatusRecord with the statistics record,
// cm::kLastBlockSaving with the last block's saving in percent, cm::kFileProgress with the
// file's percent) once per block; between blocks one
// waiting event is handed to the application, which is how a cancel reaches the run (AbortFlag). An
// empty file is stored as one record without data, so that restores and rebuilds find it.
// Within RunBackup the next blocks (of this file and the files after it) are read ahead and
// compressed on a second thread (jobs/block_pipeline.h); what is stored, and when, is the
// same.
//
// Reports (error log, error tone, OK box), after which the run goes on:
//   "FVDB000" 7065  the file cannot be opened (I/O result, full path); the version keeps
//                   its state
//   "FVDB005" 7066  a read fails or returns too few bytes (I/O result, 100 for a short
//                   read; full path); the version stays incomplete and the file is queued
//                   again for the next run
// and one after which it stops:
//   "FVDB010" 7067  the destination neither stored a block nor cancelled (a tape
//                   destination stores nothing): 101 and the full path; the file is queued
//                   again and the run ends as cancelled
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "compress/block_codec.h"
#include "volume/run_context.h"

namespace qv::jobs {

class BlockPipeline;

// A backup run's context: the engine's run state and what only the run knows, its
// read-ahead (present while RunBackup runs; BackupVersion called alone reads for itself).
class BackupContext : public volume::RunContext {
 public:
  using volume::RunContext::RunContext;
  BlockPipeline* pipeline = nullptr;
  // The compressor of the blocks this thread reads itself (without the read-ahead): made
  // on the first such block for the set's choice, and kept while the choice holds.
  BlockCompressor& compressor();

 private:
  std::unique_ptr<BlockCompressor> compressor_;
};

// The run over every drive of the set, in order; stops when AbortFlag is set. Afterwards
// the current volume is closed (its free list saved and the run's checkpoint called when it
// was stale).
void RunBackup(BackupContext& run);
// The steps of the run.
void BackupFile(BackupContext& run, catalog::FileEntry& file);
void BackupVersion(BackupContext& run, catalog::FileVersion& version);
// Fills the run's transfer record with the block in the run's buffers (`plain_length` bytes
// in the plain buffer, `packed_length` in the packed one) and stores it. True when the block
// was stored and its locator attached to the version; false when it was not (cancelled:
// AbortFlag is set).
bool WriteBlock(volume::RunContext& run, std::string_view path, int method, int32_t block,
                catalog::FileVersion& version, size_t plain_length, size_t packed_length);

}  // namespace qv::jobs
