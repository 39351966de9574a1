#include "catalog/open_definition.h"

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>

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

namespace {

// The states of a catalog by full path, taken before a reading of the drives and put back
// after it. A file's states belong to its newest version as it was (its FileInfo): a file
// found changed has a new version, which is the reading's.
class HandMarks {
 public:
  explicit HandMarks(const BackupSet& set) {
    for (int32_t i = 0; i < set.DriveCount(); ++i)
      if (DriveEntry* drive = set.DriveAt(i)) Take(drive->root());
  }

  void Reapply(BackupSet& set) const {
    for (int32_t i = 0; i < set.DriveCount(); ++i)
      if (DriveEntry* drive = set.DriveAt(i)) Reapply(drive->root());
  }

 private:
  struct KeptFile {
    FileInfo info;
    StatusBlock status;
  };

  static std::string FileKey(const DirectoryEntry& directory, const FileEntry& file) {
    std::string key = directory.path();
    key += '\\';
    key += file.name();
    return key;
  }

  void Take(const DirectoryEntry& directory) {
    directories_[directory.path()] = directory.status;
    for (ListNode* p = directory.First(); p; p = p->Next()) {
      auto* entry = static_cast<CatalogEntry*>(p);
      if (entry->IsLink()) {
        Take(static_cast<SubdirLink*>(entry)->directory());
      } else if (const FileVersion* newest = static_cast<FileEntry*>(entry)->Newest()) {
        files_[FileKey(directory, *static_cast<FileEntry*>(entry))] = {newest->file_info,
                                                                       newest->status};
      }
    }
  }

  void Reapply(DirectoryEntry& directory) const {
    if (auto it = directories_.find(directory.path()); it != directories_.end()) {
      // Whether the directory is selected is the specifications' (applied by the reading).
      const uint8_t mark = directory.status.mark;
      directory.status = Merged(directory.status, it->second);
      directory.status.mark = mark;
    }
    for (ListNode* p = directory.First(); p; p = p->Next()) {
      auto* entry = static_cast<CatalogEntry*>(p);
      if (entry->IsLink()) {
        Reapply(static_cast<SubdirLink*>(entry)->directory());
        continue;
      }
      auto* file = static_cast<FileEntry*>(entry);
      FileVersion* newest = file->Newest();
      if (!newest) continue;
      auto it = files_.find(FileKey(directory, *file));
      if (it == files_.end() || !SameFile(it->second.info, newest->file_info)) continue;
      newest->status = Merged(newest->status, it->second.status);
    }
  }

  static bool SameFile(const FileInfo& a, const FileInfo& b) {
    return a.time == b.time && a.attr == b.attr && a.size == b.size;
  }

  // The states as they were, but for the restore mark of a file the reading found gone from
  // the disk: it stays selected for restore.
  static StatusBlock Merged(const StatusBlock& read, const StatusBlock& kept) {
    StatusBlock merged = kept;
    if (read.restore_mark != '-') merged.restore_mark = read.restore_mark;
    return merged;
  }

  std::unordered_map<std::string, KeptFile> files_;
  std::unordered_map<std::string, StatusBlock> directories_;
};

bool Prepare(BackupSet& set, double* time_factor, const std::function<void()>& rebuild_view,
             bool keep_hand_marks) {
  // A monotonic clock: the time of day runs backwards over midnight.
  auto start = std::chrono::steady_clock::now();
  std::optional<HandMarks> kept;
  if (keep_hand_marks) kept.emplace(set);
  bool complete = LogAllDrives(set);
  if (kept) {
    kept->Reapply(set);
    kept.reset();
    set.ComputeStatistics();
  }
  static const std::string kBlanks = "   ";
  App().Broadcast(cm::kShowMessage, EventInfo::Object(&kBlanks));
  if (rebuild_view) rebuild_view();
  auto elapsed = std::chrono::steady_clock::now() - start;
  int64_t hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10;
  if (time_factor != nullptr)
    *time_factor = ComputeTimeFactor(hundredths, set.statistics.Long(SetStatistics::kFiles));
  return complete && !stream::LowMemory();
}

}  // namespace

bool PrepareOpenedDefinition(BackupSet& set, double* time_factor,
                             const std::function<void()>& rebuild_view) {
  return Prepare(set, time_factor, rebuild_view, false);
}

bool RereadOpenDefinition(BackupSet& set, double* time_factor,
                          const std::function<void()>& rebuild_view) {
  return Prepare(set, time_factor, rebuild_view, true);
}

}  // namespace qv::catalog
