// Restoring: the blocks of the versions marked for restore are written back into their
// files, in place (the catalog's directory) or below the set's restore-to directory.
//
// Where a block goes and what it must be come from the catalog, never from the record: the
// record only supplies the bytes, and only when it agrees with the version it restores in
// what no catalog edit changes (block number, page count, the backed-up file size and
// time) and its data has the length the block must have. A version moved, merged or renamed
// in the catalog is therefore restored to its catalog place, and a record of another file
// or another run (whose checksum holds just as well) is refused.
#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>
#include <vector>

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

// A name or a directory path from the catalog may come from a hostile medium (a rebuild
// enters the names the records carry). Below a restore-to directory a "." or ".." component
// would take the file elsewhere; an empty name names no file (the host already keeps every
// path inside the drives).
bool SafeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('\\') == std::string_view::npos;
}

bool SafeRelativeDirectory(std::string_view path) {
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// The version's target: its catalog directory and name, or below the restore-to directory
// the directory's path without its drive ("C:\DOCS\A.TXT" goes to "<to>\DOCS\A.TXT"). False
// when the catalog's path cannot be written safely (the target is still set, for the
// reports).
bool TargetOf(const BackupSet& set, const FileVersion& version, std::string* target) {
  const std::string_view dir =
      version.dir_path != nullptr ? std::string_view(*version.dir_path) : std::string_view();
  const std::string_view name =
      version.name != nullptr ? std::string_view(*version.name) : std::string_view();
  bool safe = SafeName(name) && !dir.empty();
  if (set.restore_to.empty()) {
    *target = dir;
    // A root's path is "C:": without the "\" the name would be taken relative to the
    // drive's current directory, which the restore itself moves.
    if (target->empty() || target->back() != '\\') *target += '\\';
  } else {
    std::string_view below = HasDrivePrefix(dir) ? dir.substr(2) : dir;
    safe = safe && SafeRelativeDirectory(below);
    *target = set.restore_to;
    while (!target->empty() && target->back() == '\\') target->pop_back();
    if (!below.empty() && below.front() != '\\') *target += '\\';
    *target += below;
    if (target->back() != '\\') *target += '\\';
  }
  *target += name;
  return safe;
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
// False when the close failed.
bool CloseTarget(RunContext& run, const ErrorCode* code);
// Writes one restored block; `ref` names the version and the locator.
void RestoreOne(RunContext& run, Volume& v, BlockRef& ref);

RestoreState& StateOf(RunContext& run, FileVersion& version) {
  auto [it, inserted] = run.restore_states.try_emplace(&version);
  if (inserted) run.restore_begun.push_back(&version);
  return it->second;
}

// A version that will not be restored whole: reported unless a report of its blocks said so
// already, counted, its restore mark taken away.
void FailVersion(RunContext& run, FileVersion& version, RestoreState& state,
                 const std::string& target) {
  if (!state.reported) Report(ErrorCode::DVRM040, {target, state.bytes, version.backup_info.size});
  ++run.restore_tally.failed;
  version.SetRestoreMark('-');
  run.restore_states.erase(&version);
}

}  // namespace

BlockVerdict CheckBlock(const BlockRecord& record, const ChunkLocator& locator,
                        const FileVersion& version, BlockBuffers& buffers,
                        std::span<const uint8_t>* content) {
  if (VerifyBlockChecksum(record) == ChecksumState::kBad) return BlockVerdict::kDamaged;
  // The record must be this block of this version: a record of another file, or of another
  // run of the set, passes its checksum just as well. What a catalog edit changes (the
  // name, the directory, the drive, the version number) is not compared.
  const BlockHeader& h = record.Header;
  const int32_t size = version.backup_info.size;
  const int32_t block = locator.block_number;
  const int64_t length = BlockLength(size, block);
  if (h.BlockNumber != block || h.PageCount != locator.page_count || block < 1 ||
      block > RecordCount(size) || h.FileSize != size ||
      h.FileTime != static_cast<uint32_t>(version.backup_info.time) ||
      (h.Method == 0 && h.DataLength != length))
    return BlockVerdict::kNotTheBlock;
  if (h.Method == 0) {
    if (content != nullptr) *content = std::span<const uint8_t>(record.Data);
    return BlockVerdict::kSound;
  }
  int result = kExpandBadCode;
  if (h.Method >= 1 && h.Method <= 3) {
    std::copy(record.Data.begin(), record.Data.end(), buffers.source());
    result = ExpandBlock(record.Data.size(), buffers.pair());
  }
  if (result != kExpandDone || buffers.pair().TargetLength != length)
    return BlockVerdict::kDoesNotExpand;
  if (content != nullptr)
    *content = std::span<const uint8_t>(buffers.target(), buffers.pair().TargetLength);
  return BlockVerdict::kSound;
}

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

bool CloseTarget(RunContext& run, const ErrorCode* code) {
  int io = 0;
  if (run.restore_file) {
    io = ToInt(run.restore_file->Close());
    run.restore_file.reset();
    // The last target's close (DVRM025) has the target's message and no tone, a previous
    // one's (DVRM005) the write message.
    if (io != 0 && code != nullptr) Report(*code, {io, run.restore_target});
  }
  run.restore_target.clear();
  return io == 0;
}

}  // namespace

void BeginRestore(RunContext& run) {
  run.restore_states.clear();
  run.restore_begun.clear();
  run.restore_tally = {};
}

void EndRestore(RunContext& run) {
  // A version begun and still marked never came to its last block (that block was damaged,
  // missing or on a lost disk): it is not restored whole. After a cancel what was begun
  // stays as the user left it.
  if (!AbortFlag()) {
    for (FileVersion* version : run.restore_begun) {
      auto it = run.restore_states.find(version);
      if (it == run.restore_states.end() || !version->IsRestoreMarked()) continue;
      std::string target;
      TargetOf(run.set(), *version, &target);
      FailVersion(run, *version, it->second, target);
    }
  }
  run.restore_states.clear();
  run.restore_begun.clear();
}

void RestoreMarked(RunContext& run, Volume& v) {
  if (!v.IsDisk()) return;
  if (!v.block_refs()) return;
  BackupSet& set = run.set();
  SetStatistics& stats = set.statistics;
  CloseTarget(run, nullptr);
  // The blocks of one file in block order, the files in the order their blocks lie in the
  // list: a file's first block creates it, so none of its later blocks may come before it
  // (a rebuilt catalog lists blocks in page order, and reused pages put them anywhere).
  std::vector<BlockRef*> marked;
  std::unordered_map<const FileVersion*, size_t> file_order;
  for (ListNode* p = v.block_refs()->First(); p != nullptr; p = p->Next()) {
    auto* ref = static_cast<BlockRef*>(p);
    if (ref->version == nullptr || ref->locator == nullptr || !ref->version->IsRestoreMarked())
      continue;
    // "<BAD>" is no file: its pages are those of failed writes (a selection may have marked
    // it with everything else).
    if (set.IsBadPagesVersion(ref->version)) {
      ref->version->SetRestoreMark('-');
      continue;
    }
    marked.push_back(ref);
    file_order.try_emplace(ref->version, file_order.size());
  }
  std::stable_sort(marked.begin(), marked.end(), [&](const BlockRef* a, const BlockRef* b) {
    const size_t fa = file_order[a->version], fb = file_order[b->version];
    if (fa != fb) return fa < fb;
    return a->locator->block_number < b->locator->block_number;
  });
  // With the verify switch on, every restored file is flushed; the flushes of the volume's
  // files are put off to the end (or until enough are pending) so that they share their
  // waits for the medium. Each one that fails is reported as its close would have been,
  // before the run can report completion.
  DeferredFlushScope deferred(CurrentHost());
  for (BlockRef* ref : marked) {
    if (!ref->version->IsRestoreMarked()) continue;
    RestoreOne(run, v, *ref);
    if (AbortFlag()) break;
    const int32_t total = stats.Long(SetStatistics::kRunStartRestoreBytes);
    const int32_t left = stats.Long(SetStatistics::kRestoreBytes);
    TickElapsedSeconds();
    catalog::EstimateRunSeconds(stats, total, static_cast<int64_t>(total) - left);
    const int32_t percent =
        total > 0 ? RoundPercent((static_cast<double>(total) - left) * 100.0 / total) : 0;
    stats.SetWord(SetStatistics::kRunPercent, static_cast<int16_t>(percent));
    App().Broadcast(cm::kOverallProgress, EventInfo::Number(percent), BroadcastTarget::kDesktop);
  }
  if (run.restore_file) CloseTarget(run, &kLastClose);
  run.restore_target.clear();
  std::vector<FlushFailure> failures;
  deferred.End(&failures);
  for (const FlushFailure& f : failures) {
    Report(ErrorCode::DVRM005, {ToInt(f.result), f.name});
    // A file whose data may not have reached the medium is not restored.
    if (run.restore_tally.restored > 0) {
      --run.restore_tally.restored;
      ++run.restore_tally.failed;
    }
  }
}

namespace {

void RestoreOne(RunContext& run, Volume& v, BlockRef& ref) {
  BackupSet& set = run.set();
  SetStatistics& stats = set.statistics;
  FileVersion& version = *ref.version;
  const ChunkLocator& locator = *ref.locator;
  const int32_t size = version.file_info.size;
  const auto blocks = static_cast<int32_t>(BlockCount(size));
  stats.SetLong(SetStatistics::kBlockNumber, locator.block_number);
  stats.SetWord(SetStatistics::kLastBlockSaving, 0);
  stats.SetLong(SetStatistics::kFileSize, size);
  stats.SetLong(SetStatistics::kFileBlocks, blocks);

  auto finish = [&] {
    if (run.restore_file) CloseTarget(run, nullptr);
    run.restore_target.clear();
  };

  // What was backed up: the content's size, which every record of it carries.
  const int32_t backed_up_size = version.backup_info.size;
  const auto records = static_cast<int32_t>(RecordCount(backed_up_size));
  const int32_t block = locator.block_number;
  std::string target;
  const bool safe = TargetOf(set, version, &target);
  RestoreState& state = StateOf(run, version);
  auto block_failed = [&](ErrorCode code) {
    state.failed = true;
    state.reported = true;
    return Report(code, {block, target});
  };

  const bool read = ReadPage(run, v, locator);
  std::span<const uint8_t> content;
  const BlockVerdict verdict =
      read ? CheckBlock(run.transfer, locator, version, run.buffers, &content)
           : BlockVerdict::kDamaged;
  if (verdict == BlockVerdict::kDamaged) {
    state.failed = true;
    state.reported = true;
    if (Report(ErrorCode::DVRM000, {254, target}) != cm::kOk) AbortFlag() = true;
    return finish();
  }
  if (AbortFlag()) return finish();
  // A block that is not this block of this version, or does not expand to its length,
  // writes nothing.
  if (verdict == BlockVerdict::kNotTheBlock) {
    block_failed(ErrorCode::DVRM035);
    return finish();
  }
  if (verdict == BlockVerdict::kDoesNotExpand) {
    block_failed(ErrorCode::DVRM030);
    return finish();
  }

  // A file is only ever continued: its later blocks go into the file its first block made
  // in this run, never into whatever file of that name is there.
  if (block != 1 && state.next_block == 1) {
    FailVersion(run, version, state, target);
    return finish();
  }
  const uint8_t* bytes = content.data();
  const size_t count = content.size();

  if (run.restore_target != target || !run.restore_file) {
    if (run.restore_file) CloseTarget(run, &kClose);
    run.restore_target = target;
    Host& host = CurrentHost();
    IoResult r = IoResult::kPathNotFound;
    std::unique_ptr<File> file;
    if (safe) EnterDirectory(target);
    if (safe && block == 1) {
      uint8_t attr = 0;
      const bool exists = Ok(host.GetAttr(target, &attr));
      if (exists && Prefs().block.overwrite_on_restore == 0) {
        if (Report(ErrorCode::DVRM010, {target}) != cm::kYes) {
          // Skipped at the user's word: neither restored nor failed.
          version.SetRestoreMark('-');
          run.restore_states.erase(&version);
          run.restore_target.clear();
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
      state.reported = true;
      run.restore_target.clear();
      FailVersion(run, version, state, target);
      return;
    }
    run.restore_file = std::move(file);
    // The file is this run's from its first block on: later blocks continue it.
    if (block == 1) state.next_block = 2;
  }

  App().Broadcast(cm::kStatusRecord, EventInfo::Object(&stats));
  int32_t percent = blocks > 0 ? RoundPercent((block - 1) * 100.0 / blocks) : 0;
  stats.SetWord(SetStatistics::kFilePercent, static_cast<int16_t>(percent));
  App().Broadcast(cm::kFileProgress, EventInfo::Number(percent));

  File& out = *run.restore_file;
  IoResult r = out.Seek(static_cast<int64_t>(block - 1) * kBlockSize);
  size_t written = 0;
  if (Ok(r)) r = out.Write(bytes, count, &written);
  if (Ok(r) && written != count) r = IoResult::kDiskWrite;
  if (!Ok(r)) {
    Report(ErrorCode::DVRM020, {ToInt(r), target});
    state.failed = true;
    state.reported = true;
  } else {
    state.bytes += static_cast<int64_t>(count);
    if (block == state.next_block) {
      ++state.next_block;
    } else if (block > state.next_block) {
      state.failed = true;  // the blocks between are missing
    }
  }

  if (block >= records) {
    // The last block: the file gets the catalog's time and attributes, and is restored only
    // when every block went in whole and it has the catalogued length.
    int64_t file_length = -1;
    if (!Ok(out.Size(&file_length))) file_length = -1;
    IoResult timed = out.SetTime(static_cast<uint32_t>(version.file_info.time));
    if (!Ok(timed)) {
      Report(ErrorCode::DVRM020, {ToInt(timed), target});
      state.failed = state.reported = true;
    }
    if (!CloseTarget(run, &kClose)) state.failed = state.reported = true;
    IoResult attributed = CurrentHost().SetAttr(target, version.file_info.attr);
    if (!Ok(attributed)) {
      Report(ErrorCode::DVRM020, {ToInt(attributed), target});
      state.failed = state.reported = true;
    }
    const bool whole = !state.failed && state.next_block == records + 1 &&
                       file_length == static_cast<int64_t>(std::max(backed_up_size, 0));
    if (whole) {
      ++run.restore_tally.restored;
      run.restore_tally.restored_bytes += std::max(backed_up_size, 0);
      version.SetRestoreMark('-');
      run.restore_states.erase(&version);
    } else {
      if (file_length >= 0 && !state.failed) state.bytes = file_length;
      FailVersion(run, version, state, target);
    }
    percent = blocks > 0 ? RoundPercent(block * 100.0 / blocks) : 100;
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
