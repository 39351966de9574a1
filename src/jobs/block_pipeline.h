// Read-ahead and compression of the backup run's blocks on a second thread.
//
// The run stores one block after another on the main thread: the catalog, the volumes,
// the reports and the application link stay there. While it stores a block, the pipeline
// has already read the next blocks (of the same file and of the files after it, in the
// run's order) and a worker thread compresses them, so that compressing overlaps reading
// and writing, with the set's method (LZW or zstd). Only the main thread calls the host: the
// pipeline opens and reads files when the run asks it for a block, never from the worker. The
// worker runs the compressor on buffers the pipeline owns and nothing else.
//
//   BlockPipeline pipeline(set);               // RunBackup: one for the whole run
//   IoResult opened;
//   if (pipeline.Begin(version, &opened)) {    // the version the run starts now
//     const PipelinedBlock* b = pipeline.Get(block, compress);   // 1, 2, ... in order
//     ... store b ...
//     pipeline.Release();                       // the block is done with
//     pipeline.End();                           // the version is done with (also early)
//   }
//
// Memory is fixed: kSlots pairs of block buffers, whatever the sizes of the files. What
// the pipeline read ahead for a file the run never gets to (a cancel) is dropped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "compress/block_codec.h"
#include "compress/block_compression.h"
#include "host/host.h"
#include "jobs/pending_walk.h"

namespace qv::jobs {

// The full path the run reads a version from: its directory path, "\" and its name.
std::string VersionPath(const catalog::FileVersion& version);
// Opens a version's file for the run. A path whose record form would pass 255 bytes is
// refused as kPathNotFound before anything is opened.
// A symbolic link is never opened: what its version stores is its target's text, which
// the catalog holds.
IoResult OpenForBackup(const catalog::FileVersion& version, const std::string& path,
                       std::unique_ptr<File>* file);

// One block as read (and compressed, when asked) ahead.
struct PipelinedBlock {
  const uint8_t* plain = nullptr;
  size_t length = 0;              // bytes asked for
  IoResult read = IoResult::kOk;  // a short read is kDiskRead
  const uint8_t* packed = nullptr;
  size_t packed_length = 0;  // valid when compressed
  bool compressed = false;
};

class BlockPipeline {
 public:
  static constexpr int kSlots = 4;
  // How many opened files may wait ahead of the run (files that failed to open, or are
  // empty, take no buffer).
  static constexpr size_t kFilesAhead = 64;

  explicit BlockPipeline(catalog::BackupSet& set);
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // The run starts `version`. True when the pipeline has it as its next file; *opened is
  // then the result of opening it. False when it has not (the catalog's order changed
  // under the read-ahead): the pipeline stops for the rest of the run and the run reads
  // the file itself.
  bool Begin(catalog::FileVersion& version, IoResult* opened);
  // Block `block` (1, 2, ... in order) of the version begun, compressed when `compress`.
  // Waits for the worker when it is compressing that block. Without `compress` the later
  // blocks of the file are not compressed ahead either. nullptr when the pipeline holds
  // no such block (only when asked out of order).
  const PipelinedBlock* Get(int64_t block, bool compress);
  // The block from Get is no longer needed.
  void Release();
  // The version begun is done with; its blocks not yet taken are dropped.
  void End();

 private:
  enum class SlotState : uint8_t { kFree, kQueued, kCompressing, kDone };
  struct Slot {
    Slot();
    std::unique_ptr<uint8_t[]> plain;
    std::unique_ptr<uint8_t[]> packed;
    BufferPair pair;
    const catalog::FileVersion* version = nullptr;
    int64_t block = 0;
    PipelinedBlock out;
    SlotState state = SlotState::kFree;
  };
  // A file the pipeline has opened (or failed to open) ahead of the run.
  struct FileAhead {
    catalog::FileVersion* version = nullptr;
    IoResult opened = IoResult::kOk;
    bool compress = false;  // blocks are compressed ahead while this holds
  };

  // The next pending version in the run's order (the run's walk), or nullptr at the end.
  catalog::FileVersion* NextPending();
  // Opens files and reads blocks into the free slots.
  void TopUp();
  void CloseReading();
  void PlainFromNowOn();
  // Stops the read-ahead for good: waits for the worker, drops every block and file.
  void Stop();
  void Worker();
  Slot& Head() { return slots_[head_]; }
  // The oldest slot waiting to be compressed; nullptr when none. Under mutex_.
  Slot* FirstQueued();

  catalog::BackupSet& set_;
  PendingWalk walk_;
  bool walked_ = false;   // the walk found every pending version
  bool stopped_ = false;  // Stop() was called

  std::deque<FileAhead> files_;  // front: the run's file (once begun) or the next one
  bool begun_ = false;           // the run has begun files_.front()
  // The file being read ahead.
  std::unique_ptr<File> reading_;
  catalog::FileVersion* reading_version_ = nullptr;
  FileAhead* reading_entry_ = nullptr;  // its entry in files_ (a deque keeps it in place)
  int64_t reading_size_ = 0;
  int64_t next_block_ = 0;  // the next block of it to read
  int64_t records_ = 0;     // its blocks (1 for an empty file)

  Slot slots_[kSlots];
  int head_ = 0;   // the oldest slot in use
  int count_ = 0;  // slots in use, from head_ on

  // The set's method: one compressor (with its library context) for each thread that
  // compresses, made once for the run.
  BlockCompressor compressor_;         // this thread's
  BlockCompressor worker_compressor_;  // the worker's

  std::mutex mutex_;  // guards the slots' state and the worker's flags
  std::condition_variable work_;
  std::condition_variable done_;
  bool quit_ = false;
  std::thread worker_;
};

}  // namespace qv::jobs
