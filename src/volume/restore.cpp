// Restoring: the blocks of the versions marked for restore are written back into their
// files, in place (the catalog's directory) or below the set's restore-to directory.
#include <algorithm>
#include <cmath>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "compress/block_compression.h"
#include "host/dos_attributes.h"
#include "volume/volume_ops.h"

namespace qv::volume {

using catalog::BackupSet;
using catalog::FileVersion;
using catalog::SetStatistics;

namespace {

int32_t RoundPercent(double value) { return static_cast<int32_t>(std::lround(value)); }

constexpr ErrorCode kClose = ErrorCode::DVRM005;
constexpr ErrorCode kLastClose = ErrorCode::DVRM025;

bool IsSeparator(char c) { return c == '\\' || c == ':'; }

// The path a block record carries may come from a hostile medium. Below a restore-to
// directory it must stay there: a drive, a "." or ".." component or an empty name would
// take it elsewhere (the host already keeps every path inside the drives).
bool SafeRecordPath(std::string_view path) {
  if (path.empty() || path.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  bool any = false;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    if (!part.empty()) any = true;
    if (end == path.size() && part.empty()) return false;  // a trailing "\": no file name
    start = end + 1;
  }
  return any;
}

std::string_view FileNamePart(std::string_view path) {
  size_t cut = path.find_last_of(":\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Makes the target's directory current, creating the missing levels.
bool EnterDirectory(const std::string& target) {
  size_t cut = target.find_last_of('\\');
  if (cut == std::string::npos) return true;
  std::string dir = target.substr(0, cut);
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  Host& host = CurrentHost();
  if (Ok(host.ChangeDir(dir))) return true;
  if (Ok(host.MakeDir(dir)) && Ok(host.ChangeDir(dir))) return true;
  for (size_t pos = dir.find('\\', 3);; pos = dir.find('\\', pos + 1)) {
    std::string level = pos == std::string::npos ? dir : dir.substr(0, pos);
    host.MakeDir(level);
    if (pos == std::string::npos) break;
  }
  return Ok(host.ChangeDir(dir));
}

// Closes the restore's target; a failed close is reported with `code` (none: not reported).
void CloseTarget(const ErrorCode* code);
// Writes one restored block; `ref` names the version and the locator.
void RestoreOne(Volume& v, BlockRef& ref);

}  // namespace

bool RestoreMe(Volume& v) {
  if (!v.IsDisk()) return false;
  if (!v.block_refs()) return false;
  for (ListNode* p = v.block_refs()->First(); p != nullptr; p = p->Next()) {
    auto* ref = static_cast<BlockRef*>(p);
    if (ref->version != nullptr && ref->version->IsRestoreMarked()) return true;
  }
  return false;
}

namespace {

void CloseTarget(const ErrorCode* code) {
  VolumeSet& vs = WorkingSet().volumes();
  if (vs.restore_file) {
    int io = ToInt(vs.restore_file->Close());
    vs.restore_file.reset();
    // The last target's close (DVRM025) has the target's message and no tone, a previous
    // one's (DVRM005) the write message.
    if (io != 0 && code != nullptr) Report(*code, {io, vs.restore_target});
  }
  vs.restore_target.clear();
}

}  // namespace

void RestoreMarked(Volume& v) {
  if (!v.IsDisk()) return;
  if (!v.block_refs()) return;
  BackupSet& set = WorkingSet();
  SetStatistics& stats = set.statistics;
  CloseTarget(nullptr);
  // With the verify switch on, every restored file is flushed; the flushes of the volume's
  // files are put off to the end (or until enough are pending) so that they share their
  // waits for the medium. Each one that fails is reported as its close would have been,
  // before the run can report completion.
  DeferredFlushScope deferred(CurrentHost());
  ListNode* p = v.block_refs()->First();
  while (p != nullptr) {
    auto* ref = static_cast<BlockRef*>(p);
    p = p->Next();
    if (ref->version == nullptr || !ref->version->IsRestoreMarked()) continue;
    RestoreOne(v, *ref);
    if (AbortFlag()) break;
    const int32_t total = stats.Long(SetStatistics::kRunStartRestoreBytes);
    const int32_t left = stats.Long(SetStatistics::kRestoreBytes);
    const int32_t percent =
        total > 0 ? RoundPercent((static_cast<double>(total) - left) * 100.0 / total) : 0;
    stats.SetWord(SetStatistics::kRunPercent, static_cast<int16_t>(percent));
    App().Broadcast(cm::kOverallProgress, EventInfo::Number(percent), BroadcastTarget::kDesktop);
  }
  if (set.volumes().restore_file) CloseTarget(&kLastClose);
  set.volumes().restore_target.clear();
  std::vector<FlushFailure> failures;
  deferred.End(&failures);
  for (const FlushFailure& f : failures) Report(ErrorCode::DVRM005, {ToInt(f.result), f.name});
}

namespace {

void RestoreOne(Volume& v, BlockRef& ref) {
  BackupSet& set = WorkingSet();
  VolumeSet& vs = set.volumes();
  SetStatistics& stats = set.statistics;
  FileVersion& version = *ref.version;
  const ChunkLocator& locator = *ref.locator;
  const int32_t size = version.file_info.size;
  const int32_t blocks =
      static_cast<int32_t>((static_cast<int64_t>(std::max(size, 0)) + kBlockSize - 1) / kBlockSize);
  stats.SetLong(SetStatistics::kBlockNumber, locator.block_number);
  stats.SetWord(SetStatistics::kLastBlockSaving, 0);
  stats.SetLong(SetStatistics::kFileSize, size);
  stats.SetLong(SetStatistics::kFileBlocks, blocks);

  auto finish = [&] {
    if (vs.restore_file) CloseTarget(nullptr);
    vs.restore_target.clear();
  };

  const bool read = ReadPage(v, locator);
  BlockRecord& record = vs.transfer;
  const bool valid = read && VerifyBlockChecksum(record) != ChecksumState::kBad &&
                     record.Header.BlockNumber == locator.block_number &&
                     record.Header.PageCount == locator.page_count;
  if (!valid) {
    if (Report(ErrorCode::DVRM000, {254, vs.restore_target}) != cm::kOk) AbortFlag() = true;
    return finish();
  }
  if (AbortFlag()) return finish();

  // The file goes where the catalog has it: its directory's path and its file's name. After
  // a rename or a move in the catalog they differ from the path the block record carries,
  // and the catalog's are the ones the user sees and chose. A version that no file owns
  // (none is made so) falls back on the record's path.
  std::string relative;  // "\DOCS\A.TXT": the path without its drive
  std::string_view name = FileNamePart(record.Path);
  if (version.name != nullptr && version.dir_path != nullptr) {
    std::string_view dir = *version.dir_path;
    if (size_t colon = dir.find(':'); colon != std::string_view::npos) dir.remove_prefix(colon + 1);
    relative = dir;
    if (relative.empty() || relative.back() != '\\') relative += '\\';
    relative += *version.name;
    name = *version.name;
  } else {
    relative = record.Path;
  }
  std::string target;
  bool safe = true;
  if (!set.restore_to.empty()) {
    safe = SafeRecordPath(relative);
    target = set.restore_to;
    if (!target.empty() && target.back() == '\\' && !relative.empty() && relative.front() == '\\')
      target.pop_back();
    else if (!target.empty() && !IsSeparator(target.back()) && !relative.empty() &&
             relative.front() != '\\')
      target += '\\';
    target += relative;
  } else {
    safe = !name.empty() && name != "." && name != ".." &&
           name.find_first_of(":\\") == std::string_view::npos;
    target = version.dir_path != nullptr ? *version.dir_path : std::string();
    // A root's path is "C:": without the "\" the name would be taken relative to the
    // drive's current directory, which the restore itself moves.
    if (!target.empty() && target.back() != '\\') target += '\\';
    target += name;
  }

  if (vs.restore_target != target || !vs.restore_file) {
    if (vs.restore_file) CloseTarget(&kClose);
    vs.restore_target = target;
    Host& host = CurrentHost();
    IoResult r = IoResult::kPathNotFound;
    std::unique_ptr<File> file;
    if (safe) EnterDirectory(target);
    if (safe && locator.block_number == 1) {
      uint8_t attr = 0;
      const bool exists = Ok(host.GetAttr(target, &attr));
      if (exists && Prefs().block.overwrite_on_restore == 0) {
        if (Report(ErrorCode::DVRM010, {target}) != cm::kYes) {
          version.SetRestoreMark('-');
          vs.restore_target.clear();
          return;
        }
      }
      r = host.Create(target, &file);
      if (!Ok(r) && exists && (attr & kAttrReadOnly) != 0) {
        if (Ok(host.SetAttr(target, static_cast<uint8_t>(attr & ~kAttrReadOnly))))
          r = host.Create(target, &file);
      }
    } else if (safe) {
      r = host.Open(target, OpenMode::kReadWrite, &file);
    }
    if (!Ok(r) || !file) {
      Report(ErrorCode::DVRM015, {ToInt(r), target});
      version.SetRestoreMark('-');
      vs.restore_target.clear();
      return;
    }
    vs.restore_file = std::move(file);
  }

  App().Broadcast(cm::kStatusRecord, EventInfo::Object(&stats));
  int32_t percent = blocks > 0 ? RoundPercent((locator.block_number - 1) * 100.0 / blocks) : 0;
  stats.SetWord(SetStatistics::kFilePercent, static_cast<int16_t>(percent));
  App().Broadcast(cm::kFileProgress, EventInfo::Number(percent));

  const uint8_t* bytes = record.Data.data();
  size_t length = record.Header.DataLength;
  BlockBuffers& buffers = set.buffers();
  if (record.Header.Method >= 1 && record.Header.Method <= 3) {
    std::copy(record.Data.begin(), record.Data.end(), buffers.source());
    int result = ExpandBlock(record.Data.size(), buffers.pair());
    bytes = buffers.target();
    length = result == kExpandDone ? buffers.pair().TargetLength : 0;
  }
  File& out = *vs.restore_file;
  IoResult r = out.Seek(static_cast<int64_t>(locator.block_number - 1) * kBlockSize);
  size_t written = 0;
  if (Ok(r)) r = out.Write(bytes, length, &written);
  if (Ok(r) && written != length) r = IoResult::kDiskWrite;
  if (!Ok(r)) {
    Report(ErrorCode::DVRM020, {ToInt(r), target});
  }

  if (locator.block_number >= blocks) {
    out.SetTime(static_cast<uint32_t>(version.file_info.time));
    CloseTarget(&kClose);
    version.SetRestoreMark('-');
    CurrentHost().SetAttr(target, version.file_info.attr);
    percent = blocks > 0 ? RoundPercent(locator.block_number * 100.0 / blocks) : 100;
    stats.SetWord(SetStatistics::kFilePercent, static_cast<int16_t>(percent));
    App().Broadcast(cm::kStatusRecord, EventInfo::Object(&stats));
    App().Broadcast(cm::kFileProgress, EventInfo::Number(percent));
    App().DeliverCommand(cm::kUpdateGadgets, EventInfo::None());
  }
  App().HandleWaitingEvent();
  finish();
}

}  // namespace

}  // namespace qv::volume
