// Loads a BackupSet from arbitrary bytes. A load either fails with the stream's error status
// set or gives a set that every whole-catalog operation and the writer can work on; a set
// that stored once must load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "catalog/backup_set.h"
#include "framework/stream/byte_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  catalog::RegisterEngineTypes();
  stream::MemoryStream in(data, size);
  stream::ObjectStream is(in);
  std::unique_ptr<catalog::BackupSet> set = is.GetAs<catalog::BackupSet>();
  if (set != nullptr && !is.ok()) std::abort();  // a failed load yields nothing
  if (!set) return 0;  // a failure (status set) or an absent object (00 00)
  set->ComputeStatistics();
  set->ApplySelection();
  set->Sort(static_cast<int>(size % 4));
  stream::MemoryStream out;
  stream::ObjectStream os(out);
  os.Put(set.get());
  if (!os.ok()) std::abort();
  set.reset();
  stream::MemoryStream again(out.bytes());
  stream::ObjectStream as(again);
  if (!as.GetAs<catalog::BackupSet>()) std::abort();
  return 0;
}
