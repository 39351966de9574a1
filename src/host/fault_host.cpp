/*
 * Wraps another host and makes chosen calls fail on purpose. Each intercepted call computes the
 * full DOS path and drive of its target and goes through Guard. Guard asks Check for an injected
 * result, then either runs the real call or returns the failure, looping while the critical-error
 * handler answers retry. Files opened here are wrapped in WrappedFile, so their calls pass through
 * the same Guard, and their writes draw on the shared write budget. Written files closed inside a
 * deferred-flush scope are recorded in deferred_, so FlushDeferred can inject a kFlush fault for
 * each.
 */
#include "host/fault_host.h"

#include <algorithm>
#include <utility>

namespace qv {

// Forwards each call to the inner file through the owning host's Guard; it keeps a raw pointer to
// that host, which must outlive it.
class FaultHost::WrappedFile final : public File {
 public:
  WrappedFile(FaultHost* host, std::unique_ptr<File> inner)
      : host_(host), inner_(std::move(inner)) {
    const std::string& name = inner_->DosName();
    // Takes the drive from a name like "C:\WORK\A.TXT". A name without an "X:" prefix gives '\0',
    // which makes Guard skip both the not-ready test and the critical-error handler.
    drive_ = name.size() >= 2 && name[1] == ':' ? name[0] : '\0';
  }

  IoResult Read(void* buf, size_t n, size_t* got) override {
    if (got) *got = 0;
    IoResult injected = IoResult::kOk;
    IoResult r = host_->Guard(
        HostOp::kRead, Name(), drive_, false, false, [&] { return inner_->Read(buf, n, got); },
        &injected);
    // An injected kDiskRead still reads n / 2 bytes into buf, so the caller sees a short read
    // along with the failure. `injected` stays kOk when the call went through or a retry
    // succeeded.
    if (injected == IoResult::kDiskRead) {
      size_t half = 0;
      (void)inner_->Read(buf, n / 2, &half);
      if (got) *got = half;
    }
    return r;
  }

  IoResult Write(const void* buf, size_t n, size_t* written) override {
    if (written) *written = 0;
    IoResult injected = IoResult::kOk;
    IoResult r = host_->Guard(
        HostOp::kWrite, Name(), drive_, true, false,
        [&] {
          // One budget is shared by every file this host wrapped; files whose name lacks
          // path_contains write unmetered.
          Budget& b = host_->budget_;
          if (!b.active || Name().find(b.path_contains) == std::string::npos)
            return inner_->Write(buf, n, written);
          // Example: with 100 bytes left, a 60-byte write goes through and leaves 40. The next
          // 60-byte write writes 40, leaves 0 and returns kDiskWrite. From then on, every write of
          // one byte or more writes nothing and fails the same way.
          if (n <= b.bytes) {
            size_t done = 0;
            IoResult w = inner_->Write(buf, n, &done);
            // Subtracts what the inner file reports written, clamped so the count cannot wrap
            // below zero.
            b.bytes -= std::min<uint64_t>(b.bytes, done);
            if (written) *written = done;
            return w;
          }
          size_t done = 0;
          IoResult w = inner_->Write(buf, static_cast<size_t>(b.bytes), &done);
          b.bytes -= std::min<uint64_t>(b.bytes, done);
          if (written) *written = done;
          return Ok(w) ? IoResult::kDiskWrite : w;
        },
        &injected);
    // Set whether or not the write succeeded, so any attempted write makes the later close a
    // candidate for a deferred flush.
    wrote_ = true;
    // As in Read, an injected kDiskWrite still writes the first n / 2 bytes, giving a short write.
    if (injected == IoResult::kDiskWrite) {
      size_t done = 0;
      (void)inner_->Write(buf, n / 2, &done);
      if (written) *written = done;
    }
    return r;
  }

  IoResult Seek(int64_t pos) override {
    return host_->Guard(HostOp::kSeek, Name(), drive_, false, false,
                        [&] { return inner_->Seek(pos); });
  }
  // Not guarded: HostOp has no position operation.
  IoResult Position(int64_t* pos) override { return inner_->Position(pos); }
  IoResult Size(int64_t* size) override {
    return host_->Guard(HostOp::kSize, Name(), drive_, false, false,
                        [&] { return inner_->Size(size); });
  }
  IoResult Truncate() override {
    return host_->Guard(HostOp::kTruncate, Name(), drive_, true, false,
                        [&] { return inner_->Truncate(); });
  }
  IoResult Flush() override {
    return host_->Guard(HostOp::kFlush, Name(), drive_, true, false,
                        [&] { return inner_->Flush(); });
  }
  IoResult GetTime(uint32_t* packed) override {
    return host_->Guard(HostOp::kFileGetTime, Name(), drive_, false, false,
                        [&] { return inner_->GetTime(packed); });
  }
  IoResult SetTime(uint32_t packed) override {
    return host_->Guard(HostOp::kFileSetTime, Name(), drive_, true, false,
                        [&] { return inner_->SetTime(packed); });
  }
  IoResult Close() override {
    IoResult r =
        host_->Guard(HostOp::kClose, Name(), drive_, true, false, [&] { return inner_->Close(); });
    // A failed close still closes, as on the host.
    if (!Ok(r)) (void)inner_->Close();
    // Recorded only when the close succeeded, the file was written since opening, a scope is open
    // and Verify() holds. A name equal to the last recorded one is skipped, so back-to-back closes
    // of one file flush once.
    if (Ok(r) && wrote_ && host_->deferring_ > 0 && Verify() &&
        (host_->deferred_.empty() || host_->deferred_.back() != Name()))
      host_->deferred_.push_back(Name());
    // Reset so a later close of the same object with no new writes is not recorded.
    wrote_ = false;
    return r;
  }
  const std::string& DosName() const override { return inner_->DosName(); }

 private:
  const std::string& Name() const { return inner_->DosName(); }

  FaultHost* host_;
  std::unique_ptr<File> inner_;
  char drive_;
  bool wrote_ = false;  // written since opened: its close may defer a flush
};

FaultHost::FaultHost(Host* inner) : ForwardingHost(inner) {}
FaultHost::~FaultHost() = default;

// Each rule starts with seen at 0; rules are tried in the order added.
void FaultHost::AddFault(Fault fault) { rules_.push_back(Rule{std::move(fault), 0}); }
void FaultHost::ClearFaults() { rules_.clear(); }

void FaultHost::SetWriteBudget(std::string path_contains, uint64_t bytes) {
  budget_ = Budget{std::move(path_contains), bytes, true};
}

void FaultHost::SetNotReady(char letter, bool not_ready) {
  // Letters outside A to Z are ignored.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') not_ready_[letter - 'A'] = not_ready;
}

int FaultHost::Calls(HostOp op) const { return calls_[static_cast<size_t>(op)]; }

// Resolves through the inner host so faults match the absolute form: "A.TXT" in C:\WORK becomes
// "C:\WORK\A.TXT". If resolving fails, the path is matched as given.
std::string FaultHost::Full(std::string_view path) {
  DosPath p;
  if (Ok(inner()->ResolvePath(path, &p))) return p.ToString();
  return std::string(path);
}

char FaultHost::DriveOf(std::string_view path) {
  return DriveOfPath(path, inner()->CurrentDrive());
}

IoResult FaultHost::Check(HostOp op, std::string_view path, char drive) {
  // Counted before any test, so Calls includes not-ready and injected failures.
  ++calls_[static_cast<size_t>(op)];
  ++calls_[static_cast<size_t>(HostOp::kAny)];
  // Not-ready comes before every rule, and the rules' counts do not advance meanwhile.
  if (drive >= 'A' && drive <= 'Z' && not_ready_[drive - 'A']) return IoResult::kDriveNotReady;
  for (Rule& rule : rules_) {
    const Fault& f = rule.fault;
    if (f.op != HostOp::kAny && f.op != op) continue;
    if (!f.path_contains.empty() && path.find(f.path_contains) == std::string_view::npos) continue;
    ++rule.seen;
    // Example: nth 3, count 1 fails only the third match; nth 2, count -1 fails the second and all
    // later ones. The first rule that fires ends the loop, so later rules do not count that call.
    if (rule.seen >= f.nth && (f.count < 0 || rule.seen < f.nth + f.count)) return f.result;
  }
  return IoResult::kOk;
}

template <typename F>
IoResult FaultHost::Guard(HostOp op, std::string_view path, char drive, bool writing, bool dos_call,
                          F&& call, IoResult* injected_out) {
  // Cleared first, so the DOS error afterwards is either the real call's or the injected one.
  if (dos_call) SetLastDosError(0);
  for (;;) {
    // Each retry runs Check again, counting the call and advancing the rule. A rule with count 1
    // therefore fails once and lets the retry succeed.
    IoResult injected = Check(op, path, drive);
    if (Ok(injected)) return call();
    // Without a drive (commands, devices, names without a drive prefix) the handler is never asked
    // and the failure returns at once.
    if (!drive || !RetryAfterCriticalError(injected, drive, writing)) {
      if (injected_out) *injected_out = injected;
      // An error the handler already set is left in place.
      if (dos_call && LastDosError() == 0) SetLastDosError(ToInt(injected));
      return injected;
    }
  }
}

void FaultHost::BeginDeferredFlush() {
  // Counts nested scopes; WrappedFile::Close records names only while this is above zero.
  ++deferring_;
  inner()->BeginDeferredFlush();
}

void FaultHost::FlushDeferred(std::vector<FlushFailure>* failures) {
  // Marks where this call's reports begin, so the duplicate check looks only at failures added
  // now.
  const size_t first = failures->size();
  inner()->FlushDeferred(failures);
  // Taken out before the loop, so any names recorded during it start a fresh list; clear() gives
  // the moved-from vector a known empty state.
  std::vector<std::string> names = std::move(deferred_);
  deferred_.clear();
  for (const std::string& name : names) {
    IoResult r =
        Guard(HostOp::kFlush, name, DriveOf(name), true, false, [] { return IoResult::kOk; });
    if (Ok(r)) continue;
    bool reported = false;
    for (size_t i = first; i < failures->size(); ++i)
      if ((*failures)[i].name == name) reported = true;
    // A file the inner host already reported in this call is not reported twice.
    if (!reported) failures->push_back({name, r});
  }
}

void FaultHost::EndDeferredFlush(std::vector<FlushFailure>* failures) {
  // This host's recorded closes are flushed before the inner scope ends.
  FlushDeferred(failures);
  inner()->EndDeferredFlush(failures);
  // Never drops below zero, even when End comes without a Begin.
  if (deferring_ > 0) --deferring_;
}

std::vector<DriveInfo> FaultHost::Drives() {
  std::vector<DriveInfo> drives = inner()->Drives();
  for (DriveInfo& d : drives)
    if (not_ready_[d.letter - 'A']) d.ready = false;
  return drives;
}

DriveInfo FaultHost::Drive(char letter) {
  DriveInfo d = inner()->Drive(letter);
  // Only the ready flag changes; the inner host's other drive details pass through.
  if (d.letter >= 'A' && d.letter <= 'Z' && not_ready_[d.letter - 'A']) d.ready = false;
  return d;
}

// The path reaches the inner host as given; only fault matching uses the resolved form. ChangeDir,
// GetAttr, SetAttr, FindFirst and FindNext pass dos_call, so they maintain LastDosError.
IoResult FaultHost::ChangeDir(std::string_view path) {
  return Guard(HostOp::kChangeDir, Full(path), DriveOf(path), false, true,
               [&] { return inner()->ChangeDir(path); });
}
IoResult FaultHost::MakeDir(std::string_view path, FileAccess access) {
  return Guard(HostOp::kMakeDir, Full(path), DriveOf(path), true, false,
               [&] { return inner()->MakeDir(path, access); });
}
IoResult FaultHost::RemoveDir(std::string_view path) {
  return Guard(HostOp::kRemoveDir, Full(path), DriveOf(path), true, false,
               [&] { return inner()->RemoveDir(path); });
}
IoResult FaultHost::MatchName(std::string_view path, std::string* found) {
  return Guard(HostOp::kMatchName, Full(path), DriveOf(path), false, false,
               [&] { return inner()->MatchName(path, found); });
}

IoResult FaultHost::Open(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) {
  // Opening for anything but reading counts as writing for the handler. Only a successful open is
  // wrapped, so a failure leaves *file unset by this code.
  return Guard(HostOp::kOpen, Full(path), DriveOf(path), mode != OpenMode::kRead, false, [&] {
    std::unique_ptr<File> opened;
    IoResult r = inner()->Open(path, mode, &opened);
    if (Ok(r)) *file = std::make_unique<WrappedFile>(this, std::move(opened));
    return r;
  });
}

IoResult FaultHost::Create(std::string_view path, std::unique_ptr<File>* file, FileAccess access) {
  return Guard(HostOp::kCreate, Full(path), DriveOf(path), true, false, [&] {
    std::unique_ptr<File> opened;
    IoResult r = inner()->Create(path, &opened, access);
    if (Ok(r)) *file = std::make_unique<WrappedFile>(this, std::move(opened));
    return r;
  });
}

IoResult FaultHost::CreateNew(std::string_view path, std::unique_ptr<File>* file,
                              FileAccess access) {
  return Guard(HostOp::kCreate, Full(path), DriveOf(path), true, false, [&] {
    std::unique_ptr<File> opened;
    IoResult r = inner()->CreateNew(path, &opened, access);
    if (Ok(r)) *file = std::make_unique<WrappedFile>(this, std::move(opened));
    return r;
  });
}

IoResult FaultHost::Erase(std::string_view path) {
  return Guard(HostOp::kErase, Full(path), DriveOf(path), true, false,
               [&] { return inner()->Erase(path); });
}
IoResult FaultHost::Rename(std::string_view from, std::string_view to) {
  return Guard(HostOp::kRename, Full(from), DriveOf(from), true, false,
               [&] { return inner()->Rename(from, to); });
}
IoResult FaultHost::Replace(std::string_view from, std::string_view to) {
  // Matched against `to`, the file being replaced.
  return Guard(HostOp::kRename, Full(to), DriveOf(to), true, false,
               [&] { return inner()->Replace(from, to); });
}
IoResult FaultHost::GetAttr(std::string_view path, uint8_t* attr) {
  return Guard(HostOp::kGetAttr, Full(path), DriveOf(path), false, true,
               [&] { return inner()->GetAttr(path, attr); });
}
IoResult FaultHost::SetAttr(std::string_view path, uint8_t attr) {
  return Guard(HostOp::kSetAttr, Full(path), DriveOf(path), true, true,
               [&] { return inner()->SetAttr(path, attr); });
}
IoResult FaultHost::GetFileTime(std::string_view path, uint32_t* packed) {
  return Guard(HostOp::kGetFileTime, Full(path), DriveOf(path), false, false,
               [&] { return inner()->GetFileTime(path, packed); });
}
IoResult FaultHost::SetFileTime(std::string_view path, uint32_t packed) {
  return Guard(HostOp::kSetFileTime, Full(path), DriveOf(path), true, false,
               [&] { return inner()->SetFileTime(path, packed); });
}

namespace {
// The inner host's search state with the path it searches (for matching faults).
struct WrappedSearch final : SearchState {
  std::unique_ptr<SearchState> inner;
  std::string path;
};
}  // namespace

IoResult FaultHost::FindFirst(std::string_view path, uint8_t attr, SearchRec* rec) {
  // Cleared before Guard, so an injected failure leaves no state from an earlier search.
  rec->state.reset();
  rec->passed_over.clear();
  rec->unlisted.clear();
  return Guard(HostOp::kFindFirst, Full(path), DriveOf(path), false, true, [&] {
    IoResult r = inner()->FindFirst(path, attr, rec);
    // Wraps the inner state even when the inner search failed. It stores the resolved path so that
    // FindNext matches faults against the path FindFirst searched.
    auto wrapped = std::make_unique<WrappedSearch>();
    wrapped->inner = std::move(rec->state);
    wrapped->path = Full(path);
    rec->state = std::move(wrapped);
    return r;
  });
}

IoResult FaultHost::FindNext(SearchRec* rec) {
  auto* wrapped = dynamic_cast<WrappedSearch*>(rec->state.get());
  // A record not filled by this host's FindFirst ends the search with kNoMoreFiles.
  if (!wrapped) {
    SetLastDosError(ToInt(IoResult::kNoMoreFiles));
    return IoResult::kNoMoreFiles;
  }
  rec->passed_over.clear();
  rec->unlisted.clear();
  std::string path = wrapped->path;
  return Guard(HostOp::kFindNext, Full(path), DriveOf(path), false, true, [&] {
    // Swaps the inner host's own state into rec for the call and then swaps the wrapper back, so
    // the caller always holds the wrapper.
    std::unique_ptr<SearchState> outer = std::move(rec->state);
    rec->state = std::move(wrapped->inner);
    IoResult r = inner()->FindNext(rec);
    wrapped->inner = std::move(rec->state);
    rec->state = std::move(outer);
    return r;
  });
}

IoResult FaultHost::ListNames(std::string_view dir_path, std::string_view mask,
                              DirectoryNames* out) {
  // Calls the Host base version, not ForwardingHost's, which would hand the listing straight to
  // the inner host.
  return Host::ListNames(dir_path, mask, out);
}

IoResult FaultHost::FreeSpace(char letter, uint64_t* bytes) {
  // Drive 0 means the current drive; faults match its root, such as "A:\".
  if (!letter) letter = inner()->CurrentDrive();
  std::string root{letter, ':', '\\'};
  return Guard(HostOp::kFreeSpace, root, letter, false, false,
               [&] { return inner()->FreeSpace(letter, bytes); });
}

IoResult FaultHost::RunCommand(std::string_view command, int* exit_code) {
  return Guard(HostOp::kRunCommand, command, '\0', false, false,
               [&] { return inner()->RunCommand(command, exit_code); });
}
IoResult FaultHost::RunShell(std::string_view prompt, int* exit_code) {
  // The path is empty, so only faults with an empty path_contains reach the shell.
  return Guard(HostOp::kRunCommand, "", '\0', false, false,
               [&] { return inner()->RunShell(prompt, exit_code); });
}
IoResult FaultHost::OpenDevice(Device device, std::unique_ptr<File>* file) {
  // Matched against the device name, such as "LPT1".
  return Guard(HostOp::kOpenDevice, DeviceName(device), '\0', true, false, [&] {
    std::unique_ptr<File> opened;
    IoResult r = inner()->OpenDevice(device, &opened);
    if (Ok(r)) *file = std::make_unique<WrappedFile>(this, std::move(opened));
    return r;
  });
}
void FaultHost::Bell() { ++bells_; }
// True while SetLowMemory(true) holds or whenever the inner host reports low memory.
bool FaultHost::LowMemory() { return low_memory_ || inner()->LowMemory(); }

}  // namespace qv
