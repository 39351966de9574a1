/*
 * Reads the backup run's files ahead of the run, on the calling thread, into a ring of kSlots
 * buffer pairs, and has a worker thread compress the queued blocks. Each slot moves from kFree to
 * kQueued (or straight to kDone when it needs no compressing), then to kCompressing and kDone, and
 * back to kFree through Release, End or Stop. files_ holds the run's order of opened files, and
 * its front is the one Begin accepted. mutex_ guards the slot states and count_, work_ wakes the
 * worker, and done_ wakes a thread waiting for a block. End and Stop wait until no slot they drop
 * is still being compressed.
 */
#include "jobs/block_pipeline.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstring>

#include "format/block_record.h"
#include "host/dos_path.h"

namespace qv::jobs {

using catalog::FileEntry;
using catalog::FileVersion;

namespace {

// The bytes of the record's path: the full path after its drive and colon.
size_t RecordPathBytes(std::string_view path) {
  // The record leaves out the drive and its colon, so "C:\A\B" (6 bytes) counts as 4.
  return HasDrivePrefix(path) ? path.size() - 2 : path.size();
}

// A link's target as the bytes of a file that is read once.
class TargetText final : public File {
 public:
  explicit TargetText(std::string text, std::string name)
      : text_(std::move(text)), name_(std::move(name)) {}
  // Copies what remains from pos_, so a position at or past the end gives 0 bytes. Example: for 10
  // bytes of text, pos_ 8 and n 5, k is 2. A short read is kDiskRead only when no count is asked
  // for; otherwise the caller compares the count itself, as TopUp does.
  IoResult Read(void* buf, size_t n, size_t* got) override {
    const size_t k = std::min(n, text_.size() - std::min(pos_, text_.size()));
    if (k > 0) std::memcpy(buf, text_.data() + pos_, k);
    pos_ += k;
    if (got != nullptr) *got = k;
    return got == nullptr && k < n ? IoResult::kDiskRead : IoResult::kOk;
  }
  IoResult Write(const void*, size_t, size_t* written) override {
    if (written != nullptr) *written = 0;
    return IoResult::kAccessDenied;
  }
  // A position beyond the text is accepted; reads from there give nothing.
  IoResult Seek(int64_t pos) override {
    if (pos < 0) return IoResult::kAccessDenied;
    pos_ = static_cast<size_t>(pos);
    return IoResult::kOk;
  }
  IoResult Position(int64_t* pos) override {
    *pos = static_cast<int64_t>(pos_);
    return IoResult::kOk;
  }
  IoResult Size(int64_t* size) override {
    *size = static_cast<int64_t>(text_.size());
    return IoResult::kOk;
  }
  IoResult Truncate() override { return IoResult::kAccessDenied; }
  IoResult Flush() override { return IoResult::kOk; }
  IoResult GetTime(uint32_t* packed) override {
    *packed = 0;
    return IoResult::kOk;
  }
  IoResult SetTime(uint32_t) override { return IoResult::kAccessDenied; }
  IoResult Close() override { return IoResult::kOk; }
  const std::string& DosName() const override { return name_; }

 private:
  std::string text_;
  std::string name_;
  size_t pos_ = 0;
};

}  // namespace

// A version without a directory path gives a path that starts with "\".
std::string VersionPath(const FileVersion& version) {
  std::string path = version.dir_path != nullptr ? *version.dir_path : std::string();
  path += '\\';
  if (version.name != nullptr) path += *version.name;
  return path;
}

IoResult OpenForBackup(const FileVersion& version, const std::string& path,
                       std::unique_ptr<File>* file) {
  // A record path beyond 255 bytes could not be stored; such a path is refused before
  // anything is read, as the host refuses a name that is too long.
  if (RecordPathBytes(path) > static_cast<size_t>(volume::kMaxPathLength))
    return IoResult::kPathNotFound;
  // The length check comes first, so a link whose path is too long is refused as well.
  if (version.host.IsLink()) {
    *file = std::make_unique<TargetText>(version.host.link_target(), path);
    return IoResult::kOk;
  }
  return CurrentHost().Open(path, OpenMode::kRead, file);
}

BlockPipeline::Slot::Slot()
    : plain(std::make_unique<uint8_t[]>(kCompressSourceSize)),
      packed(std::make_unique<uint8_t[]>(kCompressTargetSize)) {
  // The pair points at the slot's own buffers: compressing writes into packed and leaves its
  // length in pair.TargetLength.
  pair.Source = plain.get();
  pair.Target = packed.get();
}

BlockPipeline::BlockPipeline(catalog::BackupSet& set)
    : set_(set), walk_(set), compressor_(set.compression), worker_compressor_(set.compression) {
  // The thread starts in the constructor's body, after every member, both compressors included,
  // has been built.
  worker_ = std::thread([this] {
    // Signals (Ctrl+C, a closed terminal) go to the main thread, which serves them.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    Worker();
  });
}

BlockPipeline::~BlockPipeline() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that the worker's wait predicate sees it. Queued blocks are then left
    // uncompressed.
    quit_ = true;
  }
  work_.notify_all();
  worker_.join();
  CloseReading();
}

FileVersion* BlockPipeline::NextPending() {
  FileEntry* file = walk_.Next();
  return file != nullptr ? file->Newest() : nullptr;
}

void BlockPipeline::CloseReading() {
  if (reading_) reading_->Close();
  reading_.reset();
  reading_version_ = nullptr;
  reading_entry_ = nullptr;
}

// Goes on until the ring is full, kFilesAhead files wait, the walk ends, or the pipeline has
// stopped. A file that fails to open still gets its files_ entry, so that Begin can hand over the
// result, but it takes no slot.
void BlockPipeline::TopUp() {
  if (stopped_) return;
  for (;;) {
    if (!reading_) {
      if (walked_ || files_.size() >= kFilesAhead) return;
      FileVersion* version = NextPending();
      if (version == nullptr) {
        walked_ = true;
        return;
      }
      FileAhead ahead;
      ahead.version = version;
      ahead.compress = version->name != nullptr && set_.CompressionWanted(*version->name);
      std::unique_ptr<File> file;
      ahead.opened = OpenForBackup(*version, VersionPath(*version), &file);
      files_.push_back(ahead);
      // Nothing is read from an unopened file; the loop goes on to the next pending one.
      if (!Ok(ahead.opened)) continue;
      reading_ = std::move(file);
      reading_version_ = version;
      reading_entry_ = &files_.back();
      // A negative catalogued size is read as 0, which gives the file's single record without
      // data.
      reading_size_ = std::max<int64_t>(catalog::CatalogSize(*version), 0);
      records_ = volume::RecordCount(reading_size_);
      next_block_ = 1;
    }
    if (count_ == kSlots) return;
    // The free slot after the used ones, for example head_ 3 and count_ 2 give slot (3 + 2) % 4 =
    // 1.
    Slot& slot = slots_[(head_ + count_) % kSlots];
    // Only the catalogued size is taken: a file that grew since logging is cut there, and
    // one that shrank reads short.
    const auto n = static_cast<size_t>(volume::BlockLength(reading_size_, next_block_));
    size_t got = 0;
    IoResult read = reading_->Read(slot.plain.get(), n, &got);
    if (Ok(read) && got < n) read = IoResult::kDiskRead;
    slot.version = reading_version_;
    slot.block = next_block_;
    slot.out = PipelinedBlock{slot.plain.get(), n, read, slot.packed.get(), 0, false};
    const bool compress = Ok(read) && reading_entry_->compress;
    {
      std::lock_guard lock(mutex_);
      // A slot that needs no compressing is kDone at once, so the worker never picks it up. Only
      // count_ changes under the lock, because the worker looks only at slots within count_.
      slot.state = compress ? SlotState::kQueued : SlotState::kDone;
      ++count_;
    }
    if (compress) work_.notify_one();
    // After a failed read no more blocks of the file are read. Closing after the last block lets
    // the next turn of the loop open the next file.
    if (!Ok(read) || next_block_ == records_)
      CloseReading();
    else
      ++next_block_;
  }
}

bool BlockPipeline::Begin(FileVersion& version, IoResult* opened) {
  if (stopped_) return false;
  TopUp();
  // When the run's order differs from the read-ahead, everything read ahead is dropped, because
  // blocks of other files may already sit in the slots.
  if (files_.empty() || files_.front().version != &version) {
    Stop();
    return false;
  }
  begun_ = true;
  *opened = files_.front().opened;
  return true;
}

const PipelinedBlock* BlockPipeline::Get(int64_t block, bool compress) {
  TopUp();
  if (!begun_ || count_ == 0) return nullptr;
  Slot& slot = Head();
  // The head must be this very block. Anything else, such as a block asked out of order, is
  // refused rather than searched for.
  if (slot.version != files_.front().version || slot.block != block) return nullptr;
  if (!compress) PlainFromNowOn();
  std::unique_lock lock(mutex_);
  // Rather than wait, this thread compresses too: the head when the worker has not got to
  // it, else a later block while the worker is on the head.
  while (slot.state != SlotState::kDone) {
    Slot* mine = slot.state == SlotState::kQueued ? &slot : FirstQueued();
    if (mine == nullptr) {
      // New queued slots come only from this thread, so the wait ends when the worker finishes the
      // head.
      done_.wait(lock, [&] { return slot.state == SlotState::kDone || FirstQueued() != nullptr; });
      continue;
    }
    mine->state = SlotState::kCompressing;
    // Compressing is done without the lock, so the worker can take other slots meanwhile. The
    // kCompressing state keeps End and Stop from freeing the slot.
    lock.unlock();
    compressor_.Compress(mine->out.length, mine->pair);
    lock.lock();
    mine->out.packed_length = mine->pair.TargetLength;
    mine->out.compressed = true;
    mine->state = SlotState::kDone;
  }
  lock.unlock();
  // A head kept plain because its file's compress flag was off when the block was read is
  // compressed here when the run asks for it. A failed read is never compressed.
  if (compress && !slot.out.compressed && Ok(slot.out.read)) {
    compressor_.Compress(slot.out.length, slot.pair);
    slot.out.packed_length = slot.pair.TargetLength;
    slot.out.compressed = true;
  }
  return &slot.out;
}

void BlockPipeline::PlainFromNowOn() {
  // A block that does not shrink ends compression for the rest of its file: the blocks
  // still to be read of it are not compressed ahead.
  if (!files_.empty() && reading_entry_ == &files_.front()) reading_entry_->compress = false;
}

BlockPipeline::Slot* BlockPipeline::FirstQueued() {
  for (int i = 0; i < count_; ++i) {
    Slot& s = slots_[(head_ + i) % kSlots];
    if (s.state == SlotState::kQueued) return &s;
  }
  return nullptr;
}

void BlockPipeline::Release() {
  std::lock_guard lock(mutex_);
  // Release is called on the head that Get returned, which is kDone, so no wait for the worker is
  // needed.
  if (count_ == 0) return;
  Head().state = SlotState::kFree;
  head_ = (head_ + 1) % kSlots;
  --count_;
}

void BlockPipeline::End() {
  if (!begun_ || files_.empty()) return;
  const FileVersion* version = files_.front().version;
  {
    std::unique_lock lock(mutex_);
    // Drops the version's blocks from the head on, waiting out any the worker or Get is
    // compressing.
    while (count_ > 0 && Head().version == version) {
      done_.wait(lock, [&] { return Head().state != SlotState::kCompressing; });
      Head().state = SlotState::kFree;
      head_ = (head_ + 1) % kSlots;
      --count_;
    }
  }
  if (reading_version_ == version) CloseReading();
  files_.pop_front();
  begun_ = false;
}

void BlockPipeline::Stop() {
  {
    std::unique_lock lock(mutex_);
    while (count_ > 0) {
      done_.wait(lock, [&] { return Head().state != SlotState::kCompressing; });
      Head().state = SlotState::kFree;
      head_ = (head_ + 1) % kSlots;
      --count_;
    }
  }
  CloseReading();
  files_.clear();
  begun_ = false;
  stopped_ = true;
}

void BlockPipeline::Worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Slot* first = nullptr;
    Slot* second = nullptr;
    // first and second are reset on each check, and the two oldest queued slots are taken in ring
    // order.
    work_.wait(lock, [&] {
      if (quit_) return true;
      first = second = nullptr;
      for (int i = 0; i < count_; ++i) {
        Slot& s = slots_[(head_ + i) % kSlots];
        if (s.state != SlotState::kQueued) continue;
        if (first == nullptr) {
          first = &s;
        } else {
          second = &s;
          break;
        }
      }
      return first != nullptr;
    });
    // quit_ wins even over queued work.
    if (quit_) return;
    first->state = SlotState::kCompressing;
    if (second != nullptr) second->state = SlotState::kCompressing;
    lock.unlock();
    if (second != nullptr)
      worker_compressor_.CompressTwo(first->out.length, first->pair, second->out.length,
                                     second->pair);
    else
      worker_compressor_.Compress(first->out.length, first->pair);
    lock.lock();
    for (Slot* s : {first, second}) {
      if (s == nullptr) continue;
      s->out.packed_length = s->pair.TargetLength;
      s->out.compressed = true;
      s->state = SlotState::kDone;
    }
    // All waiters are woken because Get, End and Stop may each be waiting on a different slot.
    done_.notify_all();
  }
}

}  // namespace qv::jobs
