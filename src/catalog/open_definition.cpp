#include "catalog/open_definition.h"

#include <chrono>
#include <string>

#include "base/program_state.h"
#include "catalog/drive_logging.h"
#include "framework/stream/object_stream.h"

namespace qv::catalog {

double ComputeTimeFactor(int64_t elapsed_hundredths, int32_t files) {
  if (files <= 0) return kMaxTimeFactor;
  if (elapsed_hundredths <= 0) elapsed_hundredths = 1;
  double factor =
      static_cast<double>(elapsed_hundredths) * 6.0 / static_cast<double>(files) / 1048576.0;
  if (factor > kMaxTimeFactor || factor == 0.0) factor = kMaxTimeFactor;
  return factor;
}

bool PrepareOpenedDefinition(BackupSet& set, double* time_factor,
                             const std::function<void()>& rebuild_view) {
  // A monotonic clock: the time of day runs backwards over midnight.
  auto start = std::chrono::steady_clock::now();
  bool complete = LogAllDrives(set);
  static const std::string kBlanks = "   ";
  App().Broadcast(cm::kShowMessage, EventInfo::Object(&kBlanks));
  if (rebuild_view) rebuild_view();
  auto elapsed = std::chrono::steady_clock::now() - start;
  int64_t hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10;
  if (time_factor != nullptr)
    *time_factor = ComputeTimeFactor(hundredths, set.statistics.Long(SetStatistics::kFiles));
  return complete && !stream::LowMemory();
}

}  // namespace qv::catalog
