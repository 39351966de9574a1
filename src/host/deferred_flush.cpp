#include "host/deferred_flush.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "host/critical_error.h"
#include "host/io_result.h"

namespace qv {

// The files whose flush a deferred-flush scope put off past their close. The descriptors
// stay open until flushed. A flusher takes every file waiting as one batch: it commits the
// batch's file system once (syncfs: the data of every file written together, then one
// journal commit and one cache flush of the disk for the whole batch, where a flush per
// file waits for the medium once per file), then asks each file for the write-back errors
// it met. Only when that commit fails is each file of the file system flushed on its own,
// to tell which of them failed. The newest close is held back while the scope goes on:
// the next close is often the same file again (a file opened for each piece written), and
// one flush then covers both. Only the thread of the scope asks the critical-error
// handler: a flush that failed in the flusher is asked about (and retried) when the
// failures are handed out.
class DeferredFlushes::Impl {
 public:
  ~Impl() {
    std::vector<FlushFailure> dropped;
    FlushAll(&dropped, false);
    StopFlusher();
  }

  void Add(UniqueFd fd, const std::string& name, char drive, uint64_t bytes) {
    struct stat st;
    const bool known = fstat(fd.get(), &st) == 0;
    StartFlusher();
    std::unique_lock lock(mutex_);
    Pending* same = nullptr;
    if (known) {
      for (Pending& p : queue_)
        if (p.dev == st.st_dev && p.ino == st.st_ino) same = &p;
    }
    if (same) {
      // The newer descriptor's flush covers the file's data written through the older one
      // (fdatasync works on the file, and reports write-back errors not seen yet).
      if (::close(same->fd.release()) != 0 && errno != EINTR)
        done_.push_back({same->seq, same->name, same->drive, IoResultFromErrno(errno), {}});
      same->fd = std::move(fd);
      same->name = name;
      same->drive = drive;
      same->bytes += bytes;
    } else {
      Pending p;
      p.fd = std::move(fd);
      p.name = name;
      p.drive = drive;
      p.bytes = bytes;
      p.seq = next_seq_++;
      if (known) {
        p.known = true;
        p.dev = st.st_dev;
        p.ino = st.st_ino;
      }
      queue_.push_back(std::move(p));
    }
    bytes_ += bytes;
    // The flusher waits for a full batch or its gathering time: waking it for less only
    // costs both threads a switch (a restore closes its target after every block).
    if (BatchReady()) work_.notify_all();
    // At most kDeferredFiles files (descriptors) and kDeferredBytes of unflushed data wait;
    // the close that finds more waits until the flushers are below both again.
    if (queue_.size() + flushing_ >= Host::kDeferredFiles || bytes_ >= Host::kDeferredBytes) {
      ++draining_;
      work_.notify_all();
      done_cv_.wait(lock, [&] {
        return queue_.size() + flushing_ < Host::kDeferredFiles / 2 &&
               bytes_ < Host::kDeferredBytes / 2;
      });
      --draining_;
    }
  }

  void FlushAll(std::vector<FlushFailure>* failures, bool ask) {
    std::vector<Flushed> done;
    {
      std::unique_lock lock(mutex_);
      if (!flusher_.joinable()) {
        // No flusher (none started, or it is gone): flush here.
        std::vector<Pending> batch;
        while (!queue_.empty()) {
          batch.push_back(std::move(queue_.front()));
          queue_.pop_front();
        }
        FlushBatch(batch, &done_);
      } else {
        ++draining_;
        work_.notify_all();
        done_cv_.wait(lock, [&] { return queue_.empty() && flushing_ == 0; });
        --draining_;
      }
      bytes_ = 0;
      done.swap(done_);
    }
    std::sort(done.begin(), done.end(),
              [](const Flushed& a, const Flushed& b) { return a.seq < b.seq; });
    for (Flushed& f : done) {
      IoResult r = f.result;
      if (f.fd.valid()) {
        // The flush failed: the handler may ask for the medium and a retry.
        while (!Ok(r) && ask && f.drive && RetryAfterCriticalError(r, f.drive, true))
          r = Sync(f.fd.get());
        if (::close(f.fd.release()) != 0 && Ok(r) && errno != EINTR) r = IoResultFromErrno(errno);
      }
      if (!Ok(r)) failures->push_back({f.name, r});
    }
  }

  void StopFlusher() {
    if (!flusher_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    flusher_.join();
  }

 private:
  // One flusher thread: batches follow one another, each gathering while the one before
  // is committed.
  static constexpr size_t kBatchFiles = 128;
  static constexpr uint64_t kBatchBytes = uint64_t{16} << 20;
  static constexpr std::chrono::milliseconds kGatherTime{50};

  struct Pending {
    UniqueFd fd;
    std::string name;
    char drive = '\0';
    bool known = false;  // dev and ino hold the file's identity
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t bytes = 0;
    uint64_t seq = 0;  // order of the first close
  };
  // A file whose flush is over. The descriptor stays open when the flush failed, for a
  // retry on the scope's thread.
  struct Flushed {
    uint64_t seq = 0;
    std::string name;
    char drive = '\0';
    IoResult result = IoResult::kOk;
    UniqueFd fd;
  };

  static IoResult Sync(int fd) {
    if (fdatasync(fd) != 0 && errno != EINVAL) return IoResultFromErrno(errno);
    return IoResult::kOk;
  }

  // Waits until the file's dirty pages are written (no journal commit, no cache flush of
  // the disk); a write-back error of the file, met here or in a commit before, is reported
  // here. False where the call does not apply: the file then takes a flush of its own.
  static bool WaitWritten(int fd, IoResult* result) {
    if (sync_file_range(fd, 0, 0,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER) == 0) {
      *result = IoResult::kOk;
      return true;
    }
    if (errno == EINVAL || errno == ESPIPE || errno == ENOSYS) return false;
    *result = IoResultFromErrno(errno);
    return true;
  }

  static Flushed Finish(Pending& p, IoResult r) {
    Flushed f{p.seq, std::move(p.name), p.drive, r, {}};
    if (!Ok(f.result)) {
      f.fd = std::move(p.fd);
    } else if (::close(p.fd.release()) != 0 && errno != EINTR) {
      f.result = IoResultFromErrno(errno);
    }
    return f;
  }

  // Flushes a batch: one commit per file system writes every file's data (the disk gets
  // the whole batch's writes at once, where writing and waiting file by file leaves it idle
  // between files), then each file is asked for the write-back errors it met.
  static void FlushBatch(std::vector<Pending>& batch, std::vector<Flushed>* out) {
    std::vector<IoResult> result(batch.size(), IoResult::kOk);
    std::vector<bool> own(batch.size(), false);  // takes a flush of its own
    std::vector<bool> committed(batch.size(), false);
    for (size_t i = 0; i < batch.size(); ++i) {
      if (!batch[i].known || committed[i]) continue;
      // One commit covers every file of the batch on this file system.
      const bool synced = syncfs(batch[i].fd.get()) == 0;
      for (size_t j = i; j < batch.size(); ++j) {
        if (!batch[j].known || committed[j] || batch[j].dev != batch[i].dev) continue;
        committed[j] = true;
        // A failed commit does not say which file it failed: each flushes on its own.
        if (!synced) own[j] = true;
      }
    }
    for (size_t i = 0; i < batch.size(); ++i) {
      if (!own[i]) own[i] = !batch[i].known || !WaitWritten(batch[i].fd.get(), &result[i]);
      if (own[i] && Ok(result[i])) result[i] = Sync(batch[i].fd.get());
      out->push_back(Finish(batch[i], result[i]));
    }
  }

  void StartFlusher() {
    if (flusher_.joinable()) return;
    std::lock_guard lock(mutex_);
    stop_ = false;
    flusher_ = std::thread([this] {
      // Signals (Ctrl+C, a closed terminal) go to the main thread, which serves them.
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      Flusher();
    });
  }

  // Enough waits for a batch of its own (the newest close always waits for the next one).
  bool BatchReady() const {
    return queue_.size() > 1 && (queue_.size() > kBatchFiles || bytes_ >= kBatchBytes);
  }

  void Flusher() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // A batch gathers until it is large enough or has waited kGatherTime, so that one
      // commit covers many files (each commit holds up the file system's other writers
      // for a moment). The newest close waits for the next one unless the scope drains.
      work_.wait_for(lock, kGatherTime,
                     [&] { return stop_ || (draining_ && !queue_.empty()) || BatchReady(); });
      if (queue_.empty() || (!draining_ && queue_.size() <= 1)) {
        if (stop_) return;
        continue;
      }
      // Everything waiting but the newest close, or everything when draining.
      const size_t take = draining_ ? queue_.size() : queue_.size() - 1;
      std::vector<Pending> batch;
      batch.reserve(take);
      uint64_t batch_bytes = 0;
      for (size_t i = 0; i < take; ++i) {
        batch_bytes += queue_.front().bytes;
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
      flushing_ += static_cast<int>(batch.size());
      lock.unlock();
      std::vector<Flushed> flushed;
      flushed.reserve(batch.size());
      FlushBatch(batch, &flushed);
      lock.lock();
      flushing_ -= static_cast<int>(batch.size());
      bytes_ -= std::min(bytes_, batch_bytes);
      for (Flushed& f : flushed) done_.push_back(std::move(f));
      done_cv_.notify_all();
    }
  }

  std::thread flusher_;

  std::mutex mutex_;                 // guards everything below
  std::condition_variable work_;     // a file to flush, a drain or the end
  std::condition_variable done_cv_;  // a flush is over
  std::deque<Pending> queue_;        // closed, not yet taken by a flusher
  int flushing_ = 0;                 // taken, being flushed
  int draining_ = 0;                 // waiters that need the newest close flushed too
  bool stop_ = false;
  uint64_t bytes_ = 0;  // written through the queued and the flushing descriptors
  uint64_t next_seq_ = 0;
  std::vector<Flushed> done_;  // over, not yet handed out
};

DeferredFlushes::DeferredFlushes() : impl_(std::make_unique<Impl>()) {}
DeferredFlushes::~DeferredFlushes() = default;

void DeferredFlushes::End(std::vector<FlushFailure>* failures) {
  impl_->FlushAll(failures, true);
  if (depth_ > 0 && --depth_ == 0) impl_->StopFlusher();
}

void DeferredFlushes::Add(UniqueFd fd, const std::string& name, char drive, uint64_t bytes) {
  impl_->Add(std::move(fd), name, drive, bytes);
}

void DeferredFlushes::FlushAll(std::vector<FlushFailure>* failures, bool ask) {
  impl_->FlushAll(failures, ask);
}

}  // namespace qv
