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
#include "compress/block_codec.h"
#include "framework/stream/object_stream.h"
#include "host/dos_attributes.h"
#include "volume/volume_ops.h"

namespace qv::volume {

using catalog::BackupSet;
using catalog::DirectoryEntry;
using catalog::FileVersion;
using catalog::SetStatistics;

namespace {

int32_t RoundPercent(double value) { return static_cast<int32_t>(std::lround(value)); }

constexpr ErrorCode kClose = ErrorCode::DVRM005;
constexpr ErrorCode kLastClose = ErrorCode::DVRM025;
// Names tried for a file's temporary before its restore is given up.
constexpr int kTemporaryAttempts = 64;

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

// Makes the target's directory current, creating the missing levels. The catalog keeps no
// modes of directories, so a directory made here is its owner's alone (0700): what held
// private files is never opened to others by a restore.
bool EnterDirectory(const std::string& target) {
  size_t cut = target.find_last_of('\\');
  if (cut == std::string::npos) return true;
  std::string dir = target.substr(0, cut);
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  Host& host = CurrentHost();
  if (Ok(host.ChangeDir(dir))) return true;
  if (Ok(host.MakeDir(dir, FileAccess::kOwnerOnly)) && Ok(host.ChangeDir(dir))) return true;
  for (size_t pos = dir.find('\\', 3);; pos = dir.find('\\', pos + 1)) {
    std::string level = pos == std::string::npos ? dir : dir.substr(0, pos);
    host.MakeDir(level, FileAccess::kOwnerOnly);
    if (pos == std::string::npos) break;
  }
  return Ok(host.ChangeDir(dir));
}

// The directory part of a target ("D:\R\DOCS", or "D:" for a root), as ListNames takes it.
std::string DirectoryOf(const std::string& target) {
  const size_t cut = target.find_last_of('\\');
  return cut == std::string::npos ? std::string() : target.substr(0, cut);
}

// Removes a temporary file; one left read-only (its attributes are set before the rename)
// is made writable first, as only a writable file can be erased.
void DropTemporary(const std::string& temporary) {
  if (temporary.empty()) return;
  Host& host = CurrentHost();
  if (Ok(host.Erase(temporary))) return;
  if (Ok(host.SetAttr(temporary, 0))) host.Erase(temporary);
}

// The number of an owner or group `name` on this machine (`lookup`: Host::OwnerNumber or
// Host::GroupNumber), looked up once a run.
bool NumberOfName(std::unordered_map<std::string, int64_t>& known, const std::string& name,
                  bool (Host::*lookup)(std::string_view, uint32_t*), uint32_t* number) {
  auto [it, fresh] = known.try_emplace(name, -1);
  if (fresh) {
    uint32_t found = 0;
    if ((CurrentHost().*lookup)(name, &found)) it->second = found;
  }
  if (it->second < 0) return false;
  *number = static_cast<uint32_t>(it->second);
  return true;
}

// The host information to set back: owner and group by name where this machine knows the
// name, else by number.
HostStat StatToRestore(RunContext& run, const catalog::HostInfo& info) {
  HostStat stat = info.ToStat();
  if (const catalog::HostOwner* o = info.owner_entry()) {
    uint32_t number = 0;
    if (!o->user.empty() && NumberOfName(run.owner_numbers, o->user, &Host::OwnerNumber, &number))
      stat.uid = number;
    if (!o->group.empty() && NumberOfName(run.group_numbers, o->group, &Host::GroupNumber, &number))
      stat.gid = number;
  }
  return stat;
}

// Sets the entry's host information on `path` (the restored entry, before it takes its
// place): owner and group where the run may set them, then the mode, then the time. A
// file system that keeps no owners gets the rest. False, reported with `target`, when the
// mode or time could not be set.
bool SetHostInfo(RunContext& run, const catalog::HostInfo& info, const std::string& path,
                 const std::string& target) {
  Host& host = CurrentHost();
  const HostStat stat = StatToRestore(run, info);
  const bool owner = host.SetsOwners() && info.owner_entry() != nullptr;
  IoResult r = host.SetHostStat(path, stat, owner);
  if (!Ok(r) && owner) r = host.SetHostStat(path, stat, false);
  if (!Ok(r)) {
    Report(ErrorCode::DVRM020, {ToInt(r), target});
    return false;
  }
  return true;
}

bool AllZero(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// With overwriting off, a target that exists is replaced only at the user's word. True when
// the answer was no: the version is skipped, neither restored nor failed.
bool DeclinedReplace(RunContext& run, FileVersion& version, const std::string& target) {
  uint8_t attr = 0;
  if (Prefs().block.overwrite_on_restore != 0 || !Ok(CurrentHost().GetAttr(target, &attr)) ||
      Report(ErrorCode::DVRM010, {target}) == cm::kYes)
    return false;
  version.SetRestoreMark('-');
  run.restore_states.erase(&version);
  return true;
}

// The first time the run writes into a directory, the temporaries a killed restore left
// there go: none of this run's own exists there yet.
void SweepTemporaries(RunContext& run, const std::string& target) {
  const std::string dir = DirectoryOf(target);
  if (dir.empty() || !run.swept_directories.insert(dir).second) return;
  Host::DirectoryNames names;
  if (!Ok(CurrentHost().ListNames(dir, "*.*", &names))) return;
  for (const std::string& name : names.files)
    if (IsRestoreTemporary(name)) DropTemporary(dir + "\\" + name);
}

// A failure to write `target`: a full disk fails every file after the first, so it is shown
// once; the later ones go to the error log file, and all to the job's closing list.
void ReportWriteFailure(RunContext& run, ErrorCode code, IoResult r, const std::string& target) {
  if (r == IoResult::kDiskWrite && run.disk_full_reported) {
    ReportLogOnly(code, {ToInt(r), target});
    return;
  }
  if (r == IoResult::kDiskWrite) run.disk_full_reported = true;
  Report(code, {ToInt(r), target});
}

// Closes the restore's target; a failed close is reported with `code` (none: not reported).
// False when the close failed.
bool CloseTarget(RunContext& run, const ErrorCode* code);
// Closes the target of a file whose later blocks are still to come (on another disk); a
// failed close is reported with `code` and keeps the file from replacing its target.
void CloseUnfinished(RunContext& run, const ErrorCode* code);
// Writes one restored block; `ref` names the version and the locator.
void RestoreOne(RunContext& run, Volume& v, BlockRef& ref);
// Restores a symbolic link from its one block (its target's text).
void RestoreLink(RunContext& run, FileVersion& version, RestoreState& state,
                 const std::string& target, bool safe, std::span<const uint8_t> content);

RestoreState& StateOf(RunContext& run, FileVersion& version) {
  auto [it, inserted] = run.restore_states.try_emplace(&version);
  if (inserted) run.restore_begun.push_back(&version);
  return it->second;
}

// A version that will not be restored whole: reported unless a report of its blocks said so
// already, counted and named for the end of the job, its restore mark taken away. Its
// temporary file goes; what is under the target's name is left as it was.
void FailVersion(RunContext& run, FileVersion& version, RestoreState& state,
                 const std::string& target) {
  if (!state.reported)
    Report(ErrorCode::DVRM040, {target, state.bytes, catalog::BackedUpSize(version)});
  if (run.restore_file && run.restore_target == target) CloseTarget(run, nullptr);
  DropTemporary(state.temporary);
  ++run.restore_tally.failed;
  run.not_restored.push_back(target);
  version.SetRestoreMark('-');
  run.restore_states.erase(&version);
}

// A version whose file is whole under its temporary name (and, with the verify switch on,
// flushed): the temporary replaces the target. A failed rename leaves the target as it was.
void CommitVersion(RunContext& run, FileVersion& version) {
  auto it = run.restore_states.find(&version);
  if (it == run.restore_states.end()) return;
  RestoreState& state = it->second;
  const std::string target = state.target;
  const IoResult r = CurrentHost().Replace(state.temporary, target);
  if (!Ok(r)) {
    Report(ErrorCode::DVRM020, {ToInt(r), target});
    state.reported = true;
    FailVersion(run, version, state, target);
    return;
  }
  ++run.restore_tally.restored;
  run.restore_tally.restored_bytes += std::max<int64_t>(catalog::BackedUpSize(version), 0);
  if (version.dir_path != nullptr) run.restored_directories.insert(version.dir_path);
  version.SetRestoreMark('-');
  run.restore_states.erase(&version);
}

// Waits for the deferred flushes of the files closed so far, then renames every file that
// was waiting for its flush; one whose flush failed never replaces its target.
void CommitReady(RunContext& run, DeferredFlushScope* deferred) {
  std::vector<FlushFailure> failures;
  if (deferred != nullptr)
    deferred->End(&failures);
  else
    CurrentHost().FlushDeferred(&failures);
  for (const FlushFailure& f : failures) {
    for (auto& [version, state] : run.restore_states) {
      if (state.temporary != f.name) continue;
      Report(ErrorCode::DVRM005, {ToInt(f.result), state.target});
      state.failed = state.reported = true;
      break;
    }
  }
  std::vector<FileVersion*> ready;
  ready.swap(run.restore_ready);
  for (FileVersion* version : ready) {
    auto it = run.restore_states.find(version);
    if (it == run.restore_states.end()) continue;
    if (it->second.failed)
      FailVersion(run, *version, it->second, it->second.target);
    else
      CommitVersion(run, *version);
  }
}

}  // namespace

std::string RestoreTarget(const BackupSet& set, const FileVersion& version) {
  std::string target;
  TargetOf(set, version, &target);
  return target;
}

std::string RestoreTemporaryName(std::string_view target, uint32_t serial) {
  const size_t cut = target.find_last_of('\\');
  const std::string_view dir =
      cut == std::string_view::npos ? std::string_view() : target.substr(0, cut + 1);
  const std::string_view name = cut == std::string_view::npos ? target : target.substr(cut + 1);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(dir);
  out += kRestoreTemporaryPrefix;
  for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(serial >> shift) & 0xF];
  out += '~';
  // A host name holds 255 bytes at most; the target's name is there to tell a person whose
  // file it was, and may be cut.
  out += stream::CutAtCharBoundary(name, 255 - kRestoreTemporaryTagBytes);
  return out;
}

bool IsRestoreTemporary(std::string_view name) {
  const size_t prefix = std::char_traits<char>::length(kRestoreTemporaryPrefix);
  if (name.size() < kRestoreTemporaryTagBytes ||
      name.substr(0, prefix) != kRestoreTemporaryPrefix ||
      name[kRestoreTemporaryTagBytes - 1] != '~')
    return false;
  for (size_t i = prefix; i + 1 < kRestoreTemporaryTagBytes; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

BlockVerdict CheckBlock(const BlockRecord& record, const ChunkLocator& locator,
                        const FileVersion& version, BlockBuffers& buffers,
                        std::span<const uint8_t>* content) {
  if (VerifyBlockChecksum(record) == ChecksumState::kBad) return BlockVerdict::kDamaged;
  // The record must be this block of this version: a record of another file, or of another
  // run of the set, passes its checksum just as well. What a catalog edit changes (the
  // name, the directory, the drive, the version number) is not compared.
  const BlockHeader& h = record.Header;
  // A file of 2 GiB or more has its size held at the 32-bit limit in the record as in the
  // catalog; its blocks follow its true size.
  const int64_t size = catalog::BackedUpSize(version);
  const int32_t block = locator.block_number;
  const int64_t length = BlockLength(size, block);
  if (h.BlockNumber != block || h.PageCount != locator.page_count || block < 1 ||
      block > RecordCount(size) || h.FileSize != version.backup_info.size ||
      h.FileTime != static_cast<uint32_t>(version.backup_info.time) ||
      (h.Method == 0 && h.DataLength != length))
    return BlockVerdict::kNotTheBlock;
  if (h.Method == 0) {
    if (content != nullptr) *content = std::span<const uint8_t>(record.Data);
    return BlockVerdict::kSound;
  }
  const int result = ExpandStored(h.Method, record.Data.data(), record.Data.size(), buffers);
  if (result == kExpandUnknownMethod) return BlockVerdict::kUnknownMethod;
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

void CloseUnfinished(RunContext& run, const ErrorCode* code) {
  const std::string target = run.restore_target;
  if (CloseTarget(run, code)) return;
  for (auto& [version, state] : run.restore_states)
    if (state.target == target) state.failed = state.reported = true;
}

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
  run.restore_ready.clear();
  run.swept_directories.clear();
  run.restored_directories.clear();
  run.not_restored.clear();
  run.restore_tally = {};
}

namespace {

// The directory's target: its catalog path, or below the restore-to directory its path
// without the drive. False when it cannot be written safely or is a drive's root.
bool DirectoryTarget(const BackupSet& set, const DirectoryEntry& dir, std::string* target) {
  const std::string& path = dir.path();
  const std::string_view below = HasDrivePrefix(path) ? std::string_view(path).substr(2) : path;
  if (below.empty() || below == "\\") return false;
  if (set.restore_to.empty()) {
    *target = path;
    return true;
  }
  if (!SafeRelativeDirectory(below)) return false;
  *target = set.restore_to;
  while (!target->empty() && target->back() == '\\') target->pop_back();
  if (below.front() != '\\') *target += '\\';
  *target += below;
  return true;
}

// After the files: every directory the restore wrote into, every one above it, and every
// catalogued directory selected for restore (an empty one too) is there, with the mode,
// owner and time kept of it, set after what it holds (deepest first). True when this
// directory or one below was wanted.
bool RestoreDirectory(RunContext& run, DirectoryEntry& dir, bool root) {
  bool wanted = run.restored_directories.count(&dir.path()) > 0 ||
                (dir.status.restore_mark == 'r' && dir.host.known() && dir.HasBackupData());
  for (ListNode* p = dir.First(); p != nullptr; p = p->Next()) {
    auto* entry = static_cast<catalog::CatalogEntry*>(p);
    if (entry->IsLink() &&
        RestoreDirectory(run, static_cast<catalog::SubdirLink*>(entry)->directory(), false))
      wanted = true;
  }
  if (!wanted || root || AbortFlag()) return wanted;
  std::string target;
  if (!DirectoryTarget(run.set(), dir, &target)) return wanted;
  // A directory that no file needed is made here (its owner's alone until its mode is set).
  uint8_t attr = 0;
  if (!Ok(CurrentHost().GetAttr(target, &attr)) && !EnterDirectory(target + "\\")) {
    ReportWriteFailure(run, ErrorCode::DVRM015, IoResult::kPathNotFound, target);
    run.not_restored.push_back(target);
    return wanted;
  }
  if (dir.host.known()) SetHostInfo(run, dir.host, target, target);
  return wanted;
}

}  // namespace

void EndRestore(RunContext& run) {
  if (run.restore_file) CloseTarget(run, nullptr);
  // A version begun and still marked never came to its last block (that block was damaged,
  // missing or on a lost disk): it is not restored whole. After a cancel what was begun
  // stays marked as the user left it; its temporary file goes all the same.
  for (FileVersion* version : run.restore_begun) {
    auto it = run.restore_states.find(version);
    if (it == run.restore_states.end()) continue;
    if (!AbortFlag() && version->IsRestoreMarked()) {
      FailVersion(run, *version, it->second, it->second.target);
    } else {
      DropTemporary(it->second.temporary);
    }
  }
  run.restore_states.clear();
  run.restore_begun.clear();
  run.restore_ready.clear();
  if (AbortFlag()) return;
  BackupSet& set = run.set();
  DirectoryCacheScope kept(CurrentHost());
  for (int32_t i = 0; i < set.DriveCount(); ++i) {
    if (catalog::DriveEntry* drive = set.DriveAt(i)) RestoreDirectory(run, drive->root(), true);
  }
  run.restored_directories.clear();
}

namespace {

// The run's overall percentage from the bytes still marked for restore (and, with
// `estimate`, the time left from the throughput measured so far).
void ShowRunProgress(SetStatistics& stats, bool estimate) {
  const int64_t total = stats.Long(SetStatistics::kRunStartRestoreBytes);
  const int64_t left = stats.Long(SetStatistics::kRestoreBytes);
  if (estimate) catalog::EstimateRunSeconds(stats, total, static_cast<int64_t>(total) - left);
  const int32_t percent =
      total > 0 ? RoundPercent((static_cast<double>(total) - left) * 100.0 / total) : 0;
  stats.SetWord(SetStatistics::kRunPercent, static_cast<int16_t>(percent));
  App().Broadcast(cm::kOverallProgress, EventInfo::Number(percent), BroadcastTarget::kDesktop);
}

}  // namespace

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
  // With the verify switch on, every restored file is flushed before it replaces its
  // target; the flushes are put off until a batch of files is waiting (or the volume is
  // done) so that they share their waits for the medium. A file whose flush fails is
  // reported as its close would have been and never replaces its target.
  DeferredFlushScope deferred(CurrentHost());
  // The files of a directory are written one after another: it is looked up once.
  DirectoryCacheScope kept(CurrentHost());
  for (BlockRef* ref : marked) {
    if (!ref->version->IsRestoreMarked()) continue;
    RestoreOne(run, v, *ref);
    if (run.restore_ready.size() >= Host::kDeferredFiles) CommitReady(run, nullptr);
    if (AbortFlag()) break;
    TickElapsedSeconds();
    ShowRunProgress(stats, true);
  }
  // A file whose blocks go on on the next disk keeps its temporary file open no longer:
  // it is opened again for its next block.
  if (run.restore_file) CloseUnfinished(run, &kLastClose);
  run.restore_target.clear();
  // The files completed before a cancel are whole: they take their places all the same.
  CommitReady(run, &deferred);
  // A file counts as restored once it took its place: the figure follows the commits.
  ShowRunProgress(stats, false);
}

namespace {

void RestoreLink(RunContext& run, FileVersion& version, RestoreState& state,
                 const std::string& target, bool safe, std::span<const uint8_t> content) {
  Host& host = CurrentHost();
  const std::string text(content.begin(), content.end());
  // The media's text must be the catalog's target: anything else is another block.
  if (text != version.host.link_target()) {
    state.reported = true;
    Report(ErrorCode::DVRM035, {1, target});
    FailVersion(run, version, state, target);
    return;
  }
  IoResult r = IoResult::kPathNotFound;
  if (safe) {
    EnterDirectory(target);
    SweepTemporaries(run, target);
    if (DeclinedReplace(run, version, target)) return;
    // Made under a name of its own beside the target, which it replaces in one step.
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
      std::string temporary = RestoreTemporaryName(target, run.temporary_serial++);
      r = host.MakeLink(temporary, text);
      if (Ok(r)) {
        state.temporary = std::move(temporary);
        break;
      }
      if (r != IoResult::kAccessDenied) break;
    }
  }
  if (!Ok(r)) {
    ReportWriteFailure(run, ErrorCode::DVRM015, r, target);
    state.reported = true;
    FailVersion(run, version, state, target);
    return;
  }
  state.next_block = 2;
  state.bytes = static_cast<int64_t>(text.size());
  if (!SetHostInfo(run, version.host, state.temporary, target)) {
    state.reported = true;
    FailVersion(run, version, state, target);
    return;
  }
  CommitVersion(run, version);
}

void RestoreOne(RunContext& run, Volume& v, BlockRef& ref) {
  BackupSet& set = run.set();
  SetStatistics& stats = set.statistics;
  FileVersion& version = *ref.version;
  const ChunkLocator& locator = *ref.locator;
  const int64_t size = catalog::CatalogSize(version);
  const auto blocks = static_cast<int32_t>(BlockCount(size));
  stats.SetLong(SetStatistics::kBlockNumber, locator.block_number);
  stats.SetWord(SetStatistics::kLastBlockSaving, 0);
  stats.SetLong(SetStatistics::kFileSize, size);
  stats.SetLong(SetStatistics::kFileBlocks, blocks);

  // What was backed up: the content's size, which every record of it carries.
  const int64_t backed_up_size = catalog::BackedUpSize(version);
  const auto records = static_cast<int32_t>(RecordCount(backed_up_size));
  const int32_t block = locator.block_number;
  std::string target;
  const bool safe = TargetOf(set, version, &target);
  RestoreState& state = StateOf(run, version);
  state.target = target;
  // A block that cannot be written whole ends the file's restore at once: its temporary
  // file goes, and its later blocks are passed over (its mark is gone).
  auto block_failed = [&](ErrorCode code) {
    state.reported = true;
    Report(code, {block, target});
    FailVersion(run, version, state, target);
  };

  const bool read = ReadPage(run, v, locator);
  std::span<const uint8_t> content;
  const BlockVerdict verdict =
      read ? CheckBlock(run.transfer, locator, version, run.buffers, &content)
           : BlockVerdict::kDamaged;
  if (verdict == BlockVerdict::kDamaged) {
    state.reported = true;
    // The disk in hand, the file as the catalog knows it and the block: what a person needs
    // to find the damage.
    if (Report(ErrorCode::DVRM000, {static_cast<int32_t>(run.volumes().VolumeNumber()),
                                    set.base_name, version.CatalogPath(), block}) != cm::kOk)
      AbortFlag() = true;
    FailVersion(run, version, state, target);
    return;
  }
  if (AbortFlag()) return;
  // A block that is not this block of this version, or does not expand to its length,
  // writes nothing.
  if (verdict == BlockVerdict::kNotTheBlock) return block_failed(ErrorCode::DVRM035);
  if (verdict == BlockVerdict::kDoesNotExpand) return block_failed(ErrorCode::DVRM030);
  if (verdict == BlockVerdict::kUnknownMethod) {
    state.reported = true;
    Report(ErrorCode::DVRM045, {block, target, static_cast<int32_t>(run.transfer.Header.Method)});
    FailVersion(run, version, state, target);
    return;
  }

  // A file is only ever continued: its later blocks go into the file its first block made
  // in this run, never into whatever file of that name is there.
  if (block != 1 && state.next_block == 1) {
    FailVersion(run, version, state, target);
    return;
  }
  const uint8_t* bytes = content.data();
  const size_t count = content.size();
  if (version.host.IsLink()) {
    RestoreLink(run, version, state, target, safe, content);
    return;
  }

  if (run.restore_target != target || !run.restore_file) {
    if (run.restore_file) CloseUnfinished(run, &kClose);
    run.restore_target = target;
    Host& host = CurrentHost();
    IoResult r = IoResult::kPathNotFound;
    std::unique_ptr<File> file;
    if (safe) {
      EnterDirectory(target);
      SweepTemporaries(run, target);
    }
    if (safe && block == 1) {
      if (DeclinedReplace(run, version, target)) {
        run.restore_target.clear();
        return;
      }
      // The file is written under a name of its own beside the target, and replaces the
      // target only when it is whole: a name that is taken (another run's temporary, or a
      // user's file) is passed over for the next one. It is its owner's alone (0600) until
      // it is whole; then the version's modes are set, or, for a version that keeps none,
      // its attribute byte (execute for the owner where 40h says so, no write where 01h
      // does): never readable by others who could not read what was backed up.
      for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        std::string temporary = RestoreTemporaryName(target, run.temporary_serial++);
        r = host.CreateNew(temporary, &file, FileAccess::kOwnerOnly);
        if (Ok(r)) {
          state.temporary = std::move(temporary);
          break;
        }
        uint8_t taken = 0;
        if (!Ok(host.GetAttr(temporary, &taken))) break;
      }
    } else if (safe && !state.temporary.empty()) {
      r = host.Open(state.temporary, OpenMode::kReadWrite, &file);
    }
    if (!Ok(r) || !file) {
      ReportWriteFailure(run, ErrorCode::DVRM015, r, target);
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
  // A block of zeros of a file whose host information is kept is left as a hole (the
  // temporary file is new, so a hole reads as zeros): a sparse file stays sparse.
  const bool hole = version.host.known() && AllZero(bytes, count);
  IoResult r = IoResult::kOk;
  size_t written = count;
  if (!hole) {
    r = out.Seek(static_cast<int64_t>(block - 1) * kBlockSize);
    if (Ok(r)) r = out.Write(bytes, count, &written);
  }
  if (Ok(r) && written != count) r = IoResult::kDiskWrite;
  if (!Ok(r)) {
    // No room for the file beside the one it would replace, or a medium that fails: what
    // is under the target's name stays.
    ReportWriteFailure(run, ErrorCode::DVRM020, r, target);
    state.reported = true;
    FailVersion(run, version, state, target);
    App().HandleWaitingEvent();
    return;
  }
  state.bytes += static_cast<int64_t>(count);
  if (block == state.next_block) {
    ++state.next_block;
  } else if (block > state.next_block) {
    state.failed = true;  // the blocks between are missing
  }

  if (block >= records) {
    // The last block: the file gets the catalog's time and attributes, and is restored only
    // when every block went in whole and it has the catalogued length.
    const int64_t expected = std::max<int64_t>(backed_up_size, 0);
    int64_t file_length = -1;
    if (!Ok(out.Size(&file_length))) file_length = -1;
    // A file that ends in a hole gets its length.
    if (file_length >= 0 && file_length < expected && Ok(out.Seek(expected)) &&
        Ok(out.Truncate()) && !Ok(out.Size(&file_length)))
      file_length = -1;
    // The exact time kept with a version is set with its modes below.
    IoResult timed = version.host.known()
                         ? IoResult::kOk
                         : out.SetTime(static_cast<uint32_t>(version.file_info.time));
    if (!Ok(timed)) {
      Report(ErrorCode::DVRM020, {ToInt(timed), target});
      state.failed = state.reported = true;
    }
    if (!CloseTarget(run, &kClose)) state.failed = state.reported = true;
    run.restore_target.clear();
    // The attribute byte gives the modes of a version that keeps none of its own; the
    // modes kept with a version are set in full below.
    if (!state.failed && !version.host.known()) {
      IoResult attributed = CurrentHost().SetAttr(state.temporary, version.file_info.attr);
      if (!Ok(attributed)) {
        Report(ErrorCode::DVRM020, {ToInt(attributed), target});
        state.failed = state.reported = true;
      }
    }
    // The modes, owner and exact time kept with the version, over what the attributes gave.
    if (!state.failed && version.host.known() &&
        !SetHostInfo(run, version.host, state.temporary, target))
      state.failed = state.reported = true;
    const bool whole = !state.failed && state.next_block == records + 1 && file_length == expected;
    if (!whole) {
      if (file_length >= 0 && !state.failed) state.bytes = file_length;
      FailVersion(run, version, state, target);
    } else if (Verify()) {
      // Its flush is still to come (deferred): the rename waits for it.
      run.restore_ready.push_back(&version);
    } else {
      CommitVersion(run, version);
    }
    percent = blocks > 0 ? RoundPercent(block * 100.0 / blocks) : 100;
    stats.SetWord(SetStatistics::kFilePercent, static_cast<int16_t>(percent));
    App().Broadcast(cm::kStatusRecord, EventInfo::Object(&stats));
    App().Broadcast(cm::kFileProgress, EventInfo::Number(percent));
    App().DeliverCommand(cm::kUpdateGadgets, EventInfo::None());
  }
  App().HandleWaitingEvent();
}

}  // namespace

}  // namespace qv::volume
