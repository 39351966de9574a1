// A host for tests that wraps another one and makes chosen calls fail: the Nth call of an
// operation on a path, a medium that fills up in the middle of a write, a drive that goes
// "not ready". Injected hardware errors go through the critical-error handler like real
// ones, so "retry then success" and "fail" can both be shown.
//
//   qv::FaultHost faults(&real);
//   faults.AddFault({qv::HostOp::kWrite, "WORK.001", 3, 1, qv::IoResult::kDeviceFault});
//   qv::ScopedHost use(&faults);
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/forwarding_host.h"
#include "host/host.h"

namespace qv {

enum class HostOp : uint8_t {
  kAny,
  // Calls on a path
  kOpen,
  kCreate,
  kErase,
  kRename,
  kGetAttr,
  kSetAttr,
  kGetFileTime,
  kSetFileTime,
  kMakeDir,
  kRemoveDir,
  kChangeDir,
  kFindFirst,
  kFindNext,
  kMatchName,
  kFreeSpace,
  // Calls on an open file
  kRead,
  kWrite,
  kSeek,
  kSize,
  kTruncate,
  kFlush,
  kClose,
  kFileGetTime,
  kFileSetTime,
  // The rest
  kRunCommand,
  kOpenDevice,
  kCount
};

struct Fault {
  HostOp op = HostOp::kAny;
  std::string path_contains;  // the call's full DOS path ("C:\WORK\A.TXT", resolved against
                              // the current directory) must contain this (empty: any path)
  int nth = 1;                // the Nth matching call fails (1: the next one)
  int count = 1;              // that many matching calls in a row fail; -1: all from there
  IoResult result = IoResult::kDeviceFault;
  // For kRead with kDiskRead: half the bytes asked are read before the failure (a short
  // read); for kWrite with kDiskWrite: half are written (a short write).
};

class FaultHost final : public ForwardingHost {
 public:
  // `inner` is not owned and must outlive this host and every file opened through it.
  explicit FaultHost(Host* inner);
  ~FaultHost() override;

  void AddFault(Fault fault);
  void ClearFaults();
  // After `bytes` more bytes written to files whose DOS path contains `path_contains`
  // ("A:\" for a whole drive), a write is cut short and fails with kDiskWrite, and so does
  // every later one.
  void SetWriteBudget(std::string path_contains, uint64_t bytes);
  // While set, every call on the drive fails with kDriveNotReady (and asks the handler).
  void SetNotReady(char letter, bool not_ready);
  // Makes the low-memory test answer true (as a spent heap budget would) until cleared.
  void SetLowMemory(bool low) { low_memory_ = low; }
  // How many calls of an operation were made (kAny: all), injected failures included.
  int Calls(HostOp op) const;
  int Bells() const { return bells_; }

  // Deferred flushing goes to the inner host. A kFlush fault also reaches the deferred flush
  // of a file written through this host and closed inside a scope: FlushDeferred then
  // reports it for that file (once per run of closes of the same file).
  void BeginDeferredFlush() override;
  void FlushDeferred(std::vector<FlushFailure>* failures) override;
  void EndDeferredFlush(std::vector<FlushFailure>* failures) override;

  // The calls that faults reach; every other call goes to the inner host unchanged.
  std::vector<DriveInfo> Drives() override;
  DriveInfo Drive(char letter) override;
  IoResult ChangeDir(std::string_view path) override;
  IoResult MakeDir(std::string_view path, FileAccess access = FileAccess::kShared) override;
  IoResult RemoveDir(std::string_view path) override;
  IoResult MatchName(std::string_view path, std::string* found) override;
  IoResult Open(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) override;
  IoResult Create(std::string_view path, std::unique_ptr<File>* file,
                  FileAccess access = FileAccess::kShared) override;
  // A kCreate fault reaches CreateNew as well; a kRename fault reaches Replace, matched
  // against the path it replaces (`to`).
  IoResult CreateNew(std::string_view path, std::unique_ptr<File>* file,
                     FileAccess access = FileAccess::kShared) override;
  IoResult Erase(std::string_view path) override;
  IoResult Rename(std::string_view from, std::string_view to) override;
  IoResult Replace(std::string_view from, std::string_view to) override;
  IoResult GetAttr(std::string_view path, uint8_t* attr) override;
  IoResult SetAttr(std::string_view path, uint8_t attr) override;
  IoResult GetFileTime(std::string_view path, uint32_t* packed) override;
  IoResult SetFileTime(std::string_view path, uint32_t packed) override;
  IoResult FindFirst(std::string_view path, uint8_t attr, SearchRec* rec) override;
  IoResult FindNext(SearchRec* rec) override;
  // Lists through this host's own FindFirst and FindNext (the inner host's faster listing
  // would pass the search faults by).
  IoResult ListNames(std::string_view dir_path, std::string_view mask,
                     DirectoryNames* out) override;
  IoResult FreeSpace(char letter, uint64_t* bytes) override;
  IoResult RunCommand(std::string_view command, int* exit_code) override;
  IoResult RunShell(std::string_view prompt, int* exit_code) override;
  IoResult OpenDevice(Device device, std::unique_ptr<File>* file) override;
  // Counted, not rung.
  void Bell() override;
  bool LowMemory() override;

 private:
  class WrappedFile;
  struct Budget {
    std::string path_contains;
    uint64_t bytes = 0;
    bool active = false;
  };

  char DriveOf(std::string_view path);
  // The full DOS path that faults are matched against.
  std::string Full(std::string_view path);
  // The injected result for a call (kOk: let it through). Counts the call.
  IoResult Check(HostOp op, std::string_view path, char drive);
  // Runs `call` unless a failure is injected; repeats while an injected hardware error is
  // answered retry by the critical-error handler. `dos_call`: sets LastDosError.
  template <typename F>
  IoResult Guard(HostOp op, std::string_view path, char drive, bool writing, bool dos_call,
                 F&& call, IoResult* injected = nullptr);

  struct Rule {
    Fault fault;
    int seen = 0;
  };
  std::vector<Rule> rules_;
  std::array<int, static_cast<size_t>(HostOp::kCount)> calls_{};
  std::array<bool, 26> not_ready_{};
  Budget budget_;
  int deferring_ = 0;                  // open deferred-flush scopes
  std::vector<std::string> deferred_;  // written files closed in a scope, not yet flushed
  int bells_ = 0;
  bool low_memory_ = false;
};

}  // namespace qv
