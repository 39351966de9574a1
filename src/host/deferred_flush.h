// The files whose flush a deferred-flush scope put off past their close (the host's side
// of Host::BeginDeferredFlush). A closed file's descriptor is handed over while its data
// is still being written; a flusher thread flushes the files in batches that share one
// wait for the medium, and FlushAll waits until every one is done and hands out the
// failures, in the order of the closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/unique_fd.h"

namespace qv {

class DeferredFlushes {
 public:
  DeferredFlushes();
  // A host that goes away with files pending flushes them without asking the
  // critical-error handler (whose screen may be gone by then).
  ~DeferredFlushes();
  DeferredFlushes(const DeferredFlushes&) = delete;
  DeferredFlushes& operator=(const DeferredFlushes&) = delete;

  // Whether a scope is open: a written file's close then defers its flush here.
  bool active() const { return depth_ > 0; }
  void Begin() { ++depth_; }
  // FlushAll, then ends the innermost scope; the flusher stops with the outermost one.
  void End(std::vector<FlushFailure>* failures);

  // Takes the descriptor of a closed file whose data is being written out. `name` is its
  // DOS path, `drive` its drive letter (0: no critical-error retries), `bytes` what this
  // descriptor wrote. Waits when the pending files reach Host::kDeferredFiles or
  // Host::kDeferredBytes, until half of them are flushed.
  void Add(UniqueFd fd, const std::string& name, char drive, uint64_t bytes);

  // Waits for every pending file to be flushed and closed; appends the failures, in the
  // order of the closes, to *failures. With `ask` a failure the critical-error handler is
  // asked about is retried while it answers retry.
  void FlushAll(std::vector<FlushFailure>* failures, bool ask = true);

 private:
  class Impl;

  int depth_ = 0;  // scopes open; touched by the scope's thread only
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv
