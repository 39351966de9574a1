#include "jobs/backup_run.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/program_state.h"
#include "catalog/selection.h"
#include "compress/block_compression.h"
#include "format/block_record.h"
#include "host/host.h"
#include "jobs/block_pipeline.h"
#include "jobs/host_records.h"
#include "jobs/job_frame.h"
#include "jobs/pending_walk.h"
#include "volume/volume_ops.h"

namespace qv::jobs {

using catalog::BackupSet;
using catalog::FileEntry;
using catalog::FileVersion;
using catalog::SetStatistics;

namespace {

void BroadcastProgress(const BackupSet& set) {
  const SetStatistics& s = set.statistics;
  App().Broadcast(cm::kStatusRecord, EventInfo::Object(&s));
  App().Broadcast(cm::kLastBlockSaving, EventInfo::Number(s.Word(SetStatistics::kLastBlockSaving)));
  App().Broadcast(cm::kFileProgress, EventInfo::Number(s.Word(SetStatistics::kFilePercent)));
}

void ReportFileError(ErrorCode code, IoResult result, const std::string& path) {
  Report(code, {ToInt(result), path});
  // Answering the report never ends the run.
  AbortFlag() = false;
}

// Fills the transfer record with `data` and stores it (WriteBlock's work).
bool StoreData(volume::RunContext& run, std::string_view path, int method, int32_t block,
               FileVersion& version, const uint8_t* data, size_t length);

int16_t Percent(int64_t part, int64_t whole) {
  if (whole <= 0) return 100;
  const int64_t p = std::llround(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
  return static_cast<int16_t>(std::clamp<int64_t>(p, 0, 100));
}

}  // namespace

void RunBackup(BackupContext& run) {
  BackupSet& set = run.set();
  SetStatistics& s = set.statistics;
  s.SetLong(SetStatistics::kRunStartPendingBytes, s.Long(SetStatistics::kPendingBytes));
  // Reserved once, so that filling the transfer record allocates nothing per block.
  run.transfer.Data.reserve(volume::kMaxDataLength);
  {
    BlockPipeline pipeline(set);
    run.pipeline = &pipeline;
    struct Leave {
      BackupContext& run;
      ~Leave() { run.pipeline = nullptr; }
    } leave{run};
    // The files of a directory are read one after another: it is looked up once.
    DirectoryCacheScope kept(CurrentHost());
    // The read-ahead walks the same way on its own, ahead of this walk.
    PendingWalk walk(set);
    catalog::DirectoryEntry* directory = nullptr;
    while (FileEntry* file = walk.Next()) {
      // A directory left behind gets its records now.
      if (directory != nullptr && walk.directory() != directory) {
        WriteHostRecordsOf(run, *directory);
        if (AbortFlag()) return;
      }
      directory = walk.directory();
      BackupFile(run, *file);
      if (AbortFlag()) return;
    }
  }
  WriteHostRecords(run);
  if (AbortFlag()) return;
  volume::Volume* current = set.volumes().current;
  if (current != nullptr && current->is_open()) {
    if (current->free_list_stale) {
      volume::SaveFreeList(*current);
      current->free_list_stale = false;
      run.Checkpoint();
    }
    volume::Close(*current);
  }
}

void BackupFile(BackupContext& run, FileEntry& file) {
  FileVersion* newest = file.Newest();
  if (newest == nullptr || !file.IsPending()) return;
  BackupVersion(run, *newest);
  // A version the run could not finish (cancelled, unreadable, or a block that could not
  // be stored) is queued again, so that the next run writes the file whole; its stored
  // blocks are released when the definition is next loaded.
  newest = file.Newest();
  if (newest != nullptr && newest->IsIncomplete()) {
    file.Requeue();
    App().Broadcast(cm::kCatalogChanged, EventInfo::None());
  }
}

void BackupVersion(BackupContext& run, FileVersion& version) {
  BackupSet& set = run.set();
  SetStatistics& s = set.statistics;
  set.modified = true;
  run.store_measure.file_plain_bytes = 0;
  s.SetLong(SetStatistics::kBlockNumber, 1);
  std::string& path = run.current_file_path;
  path = VersionPath(version);
  s.SetWord(SetStatistics::kLastBlockSaving, 0);
  s.SetWord(SetStatistics::kFilePercent, 0);
  const int64_t size = std::max<int64_t>(catalog::CatalogSize(version), 0);
  s.SetLong(SetStatistics::kFileSize, size);
  const int64_t blocks = volume::BlockCount(size);
  s.SetLong(SetStatistics::kFileBlocks, static_cast<int32_t>(blocks));
  s.SetByte(SetStatistics::kMethod, version.name != nullptr && set.CompressionWanted(*version.name)
                                        ? static_cast<uint8_t>(StoredMethod(set.compression))
                                        : 0);
  BroadcastProgress(set);

  // The file was opened and its blocks read (and compressed) ahead by the run's pipeline,
  // or is read here.
  BlockPipeline* pipeline = run.pipeline;
  IoResult opened = IoResult::kOk;
  std::unique_ptr<File> file;
  const bool piped = pipeline != nullptr && pipeline->Begin(version, &opened);
  if (!piped) opened = OpenForBackup(version, path, &file);
  if (!Ok(opened)) {
    ReportFileError(ErrorCode::FVDB000, opened, path);
    run.not_backed_up.push_back(path);
    if (piped) pipeline->End();
  } else {
    version.backup_info.stored_size = 0;
    version.status.backup_state = 'i';

    uint8_t* plain = run.plain_buffer();
    BufferPair& pair = run.buffers.pair();
    int64_t stored_size = 0;
    bool complete = true;
    // An empty file is stored as one record without data: without a record a restore could
    // not bring it back, nor a rebuild find it on the media.
    const int64_t records = volume::RecordCount(size);
    for (int64_t block = 1; block <= records; ++block) {
      const auto n = static_cast<size_t>(volume::BlockLength(size, block));
      const bool compress = s.Byte(SetStatistics::kMethod) != 0;
      const uint8_t* plain_data = plain;
      const uint8_t* packed_data = run.packed_buffer();
      size_t packed_length = n;
      IoResult read = IoResult::kOk;
      if (piped) {
        const PipelinedBlock* b = pipeline->Get(block, compress);
        if (b == nullptr || b->length != n) {
          read = IoResult::kDiskRead;
        } else {
          read = b->read;
          plain_data = b->plain;
          packed_data = b->packed;
          if (compress) packed_length = b->packed_length;
        }
      } else {
        // Only the catalogued size is taken: a file that grew since logging is cut there,
        // and one that shrank reads short.
        size_t got = 0;
        read = file->Read(plain, n, &got);
        if (Ok(read) && got < n) read = IoResult::kDiskRead;
        if (Ok(read) && compress) {
          run.compressor().Compress(n, pair);
          packed_length = pair.TargetLength;
        }
      }
      if (!Ok(read)) {
        ReportFileError(ErrorCode::FVDB005, read, path);
        run.not_backed_up.push_back(path);
        complete = false;
        break;
      }
      s.SetLong(SetStatistics::kBlockNumber, static_cast<int32_t>(block));
      if (s.Byte(SetStatistics::kMethod) != 0 && packed_length < n) {
        s.SetWord(SetStatistics::kLastBlockSaving,
                  static_cast<int16_t>((n - packed_length) * 100 / n));
        stored_size += static_cast<int64_t>(packed_length);
      } else {
        // A block that does not shrink is stored as it is. Under LZW it also ends compression
        // for the rest of the file, as the DOS form does; zstd tries every block, since a
        // large file may mix stretches that shrink with stretches that do not, and zstd
        // gives up on one that does not at little cost.
        s.SetWord(SetStatistics::kLastBlockSaving, 0);
        if (s.Byte(SetStatistics::kMethod) != kMethodZstd) s.SetByte(SetStatistics::kMethod, 0);
        stored_size += static_cast<int64_t>(n);
      }
      s.SetWord(SetStatistics::kFilePercent, Percent(block, records));
      TickElapsedSeconds();
      {
        // The bytes done count the blocks of the file being written too: a large file
        // would otherwise leave the run without a measure until its end.
        const int64_t start = s.Long(SetStatistics::kRunStartPendingBytes);
        const int64_t done =
            start - s.Long(SetStatistics::kPendingBytes) + run.store_measure.file_plain_bytes;
        catalog::EstimateRunSeconds(s, start, done);
      }
      BroadcastProgress(set);
      const int method = s.Byte(SetStatistics::kMethod);
      const bool packed = method != 0 && packed_length < n;
      const bool stored = StoreData(run, path, packed ? method : kMethodPlain,
                                    static_cast<int32_t>(block), version,
                                    packed ? packed_data : plain_data, packed ? packed_length : n);
      if (stored) {
        catalog::StoreMeasure& m = run.store_measure;
        m.plain_bytes += static_cast<int64_t>(n);
        m.data_bytes += static_cast<int64_t>(packed ? packed_length : n);
        m.page_bytes += static_cast<int64_t>(run.transfer.Header.PageCount) * volume::kPageSize;
        ++m.records;
        m.file_plain_bytes += static_cast<int64_t>(n);
      }
      if (piped) pipeline->Release();
      App().DeliverCommand(cm::kUpdateGadgets, EventInfo::None());
      App().HandleWaitingEvent();
      if (!stored && !AbortFlag()) {
        // The destination neither stored the block nor asked to stop (a tape destination
        // has no storage): no later block can fare better, and a run that went on would
        // end as if complete with nothing stored.
        Report(ErrorCode::FVDB010, {ToInt(IoResult::kDiskWrite), path});
        AbortFlag() = true;
      }
      // A cancel during the last block completes the file, but only once that block is
      // on the medium: a cancelled disk prompt leaves it unstored.
      if (!stored || (AbortFlag() && block != records)) {
        complete = false;
        break;
      }
      if (AbortFlag()) break;
    }
    if (piped)
      pipeline->End();
    else
      file->Close();
    if (complete) {
      version.SetBackupState('b');
      const auto stored32 = static_cast<int32_t>(std::min<int64_t>(stored_size, INT32_MAX));
      version.backup_info = {version.file_info.time, version.file_info.attr, version.file_info.size,
                             stored32};
      const int64_t start = s.Long(SetStatistics::kRunStartPendingBytes);
      const int64_t done = start - s.Long(SetStatistics::kPendingBytes);
      s.SetWord(SetStatistics::kRunPercent, Percent(done, start));
      App().Broadcast(cm::kOverallProgress, EventInfo::Number(s.Word(SetStatistics::kRunPercent)),
                      BroadcastTarget::kDesktop);
      s.Add(SetStatistics::kBackedUpFiles, 1);
      s.Add(SetStatistics::kCopiedBytes, size);
      s.Add(SetStatistics::kStoredBytes, stored32);
      App().Broadcast(cm::kStatusRecord, EventInfo::Object(&s));
    } else {
      // Cut short: discarded as loading the definition would find it, so that what is
      // saved now loads to the same bytes; the next backup takes its pages back.
      version.SetDiscardState('d');
    }
  }
  run.ClearCurrentFilePath();
  // Finished, its bytes are no longer pending; unfinished, they are pending again as a whole.
  run.store_measure.file_plain_bytes = 0;
  volume::VolumeSet& volumes = set.volumes();
  if (AbortFlag() && volumes.current != nullptr) {
    volume::Close(*volumes.current);
    volumes.current = nullptr;
  }
}

BlockCompressor& BackupContext::compressor() {
  if (!compressor_ || !(compressor_->choice() == set().compression))
    compressor_ = std::make_unique<BlockCompressor>(set().compression);
  return *compressor_;
}

bool WriteBlock(volume::RunContext& run, std::string_view path, int method, int32_t block,
                FileVersion& version, size_t plain_length, size_t packed_length) {
  const bool packed = method != 0 && packed_length < plain_length;
  return StoreData(run, path, method, block, version,
                   packed ? run.packed_buffer() : run.plain_buffer(),
                   packed ? packed_length : plain_length);
}

namespace {

bool StoreData(volume::RunContext& run, std::string_view path, int method, int32_t block,
               FileVersion& version, const uint8_t* data, size_t length) {
  BackupSet& set = run.set();
  volume::BlockRecord& record = run.transfer;
  volume::BlockHeader& h = record.Header;
  if (HasDrivePrefix(path)) {
    h.DriveLetter = static_cast<uint8_t>(path[0]);
    record.Path.assign(path.substr(2));
  } else {
    h.DriveLetter = 'C';
    record.Path.assign(path);
  }
  h.Version = version.version_number;
  h.Generation = set.generation;
  h.BlockNumber = block;
  h.Method = static_cast<int8_t>(method);
  record.Data.assign(data, data + length);
  h.FileTime = static_cast<uint32_t>(version.file_info.time);
  h.Attributes = version.file_info.attr;
  h.FileSize = version.file_info.size;
  if (!volume::FinishBlockHeader(record)) return false;
  volume::SetBlockChecksum(record);
  std::unique_ptr<volume::ChunkLocator> locator;
  volume::StoreBlock(run, locator);
  if (!locator) return false;
  set.AttachBlock(version, std::move(locator));
  return true;
}

}  // namespace

}  // namespace qv::jobs
