// The host: one interface over every service the program asks of the operating system
// (what DOS, the BIOS and the devices gave the program on a PC). Engine code calls the
// current host as DOS code calls DOS:
//
//   std::unique_ptr<qv::File> f;
//   qv::IoResult r = qv::CurrentHost().Open("A:\\WORK.001", qv::OpenMode::kRead, &f);
//
// Every path is a DOS path ("C:\DOCS\REPORT.TXT", or relative to the current drive and
// directory); the host translates it to a host path below the drive's root and never
// reads or writes outside the drives. Every call returns an I/O result (io_result.h); none
// throws. Calls that meet a hardware error (a drive without a disk, a read-only medium,
// EIO) ask the critical-error handler first (critical_error.h) and repeat while it
// answers retry.
//
// Implementations: PosixHost (posix_host.h), the real one, and FaultHost (fault_host.h),
// which wraps another host and injects failures for tests. A wrapper derives from
// ForwardingHost (forwarding_host.h), which passes every call on, and overrides only the
// calls it changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/critical_error.h"
#include "host/dos_path.h"
#include "host/dos_time.h"
#include "host/drive_map.h"
#include "host/io_result.h"

namespace qv {

enum class OpenMode : uint8_t { kRead, kWrite, kReadWrite };

// Who may read and write a file that Create makes.
enum class FileAccess : uint8_t {
  kShared,     // 0666 less the umask, as any program's files (restored files, copies)
  kOwnerOnly,  // 0600 whatever the umask, also for a file that existed: the program's own
               // files that hold copies of private files or list every name (volume
               // files, definitions, preferences, error logs)
};

// An exclusive lock on a lock file, held until the object is destroyed; the kernel releases
// it when the process ends, however it ends. Programs started meanwhile do not inherit it.
class HostLock {
 public:
  virtual ~HostLock() = default;
};

// The media lock's file name (hidden, as every name that starts with ".").
inline constexpr char kMediaLockName[] = ".QVPRO.LCK";

// What taking a lock came to.
struct LockAttempt {
  enum class Outcome : uint8_t {
    kTaken,          // this process holds the lock
    kHeldByAnother,  // another process holds it; nothing was changed
    kUnsupported,    // no lock could be taken (the file system keeps none, or the lock
                     // file can be neither made nor opened): `error` says why
  };
  Outcome outcome = Outcome::kTaken;
  int holder_pid = 0;              // kHeldByAnother: the pid the holder wrote; 0 unknown
  IoResult error = IoResult::kOk;  // kUnsupported: the I/O result met
};

// An open file. Closing by destruction is silent; call Close() to learn whether the data
// reached the medium. A file must not outlive the host that opened it.
class File {
 public:
  virtual ~File() = default;

  // Reads up to n bytes at the file position. With `got`, a read that ends early (at the
  // end of the file) succeeds and *got counts the bytes; without it (nullptr) a read of
  // fewer than n bytes fails with kDiskRead (the bytes read are still in `buf`).
  virtual IoResult Read(void* buf, size_t n, size_t* got) = 0;
  // Writes n bytes at the file position. A medium that fills up (the file system or the
  // drive's cap) writes what fits and fails with kDiskWrite; *written (when given) counts
  // what was written in either case.
  virtual IoResult Write(const void* buf, size_t n, size_t* written) = 0;
  // Moves to an absolute byte position (past the end is allowed, as on DOS).
  virtual IoResult Seek(int64_t pos) = 0;
  virtual IoResult Position(int64_t* pos) = 0;
  virtual IoResult Size(int64_t* size) = 0;
  // Cuts the file at the current position.
  virtual IoResult Truncate() = 0;
  // Forces the written data to the medium (fdatasync).
  virtual IoResult Flush() = 0;
  // The modification time, packed DOS local time.
  virtual IoResult GetTime(uint32_t* packed) = 0;
  // Sets the modification time; it is set again when the file is closed, so writes after
  // this call do not move it (as on DOS, where the time is written at close).
  virtual IoResult SetTime(uint32_t packed) = 0;
  // Closes the file, flushing it first when it was written and the verify switch is on
  // (inside a deferred-flush scope that flush may come later: Host::BeginDeferredFlush).
  // Every later call fails with kInvalidHandle.
  virtual IoResult Close() = 0;
  // The DOS path the file was opened by.
  virtual const std::string& DosName() const = 0;
};

// State of a running directory search, owned by the host implementation that began it.
class SearchState {
 public:
  virtual ~SearchState() = default;
};

// What this host keeps of an entry beyond its DOS fields.
struct HostStat {
  enum class Kind : uint8_t { kNone, kFile, kDirectory, kLink };
  Kind kind = Kind::kNone;  // kNone: nothing is known
  uint16_t mode = 0;        // the twelve permission bits (07777)
  uint32_t uid = 0;
  uint32_t gid = 0;
  int64_t mtime_sec = 0;  // the modification time, seconds since 1970 (UTC)
  uint32_t mtime_nsec = 0;
  int64_t size = 0;         // bytes; a link's: its target's length
  std::string link_target;  // a link's target text, as the link holds it
};

// One entry found by FindFirst / FindNext (DOS's SearchRec).
struct SearchRec {
  std::string name;   // the host name, case and length kept
  uint8_t attr = 0;   // kAttr* bits
  uint32_t time = 0;  // packed DOS local time of the last modification
  int64_t size = 0;   // bytes (a file of 2 GiB or more keeps its real size here)
  HostStat host;      // the entry's kind, mode, owner, exact time and a link's target
  // `name` is the DOS form of the host name: each "\" it holds is U+F05C (dos_path.h).
  // Host names matching the mask that hold U+F05C themselves (no DOS name tells them apart
  // from a held "\") and were passed over: FindFirst lists every one of its directory,
  // FindNext none. Logging reports them.
  std::vector<std::string> passed_over;
  // Entries matching the mask that are no regular file or directory and so are never
  // listed (links, sockets, pipes, devices): FindFirst names every one of its directory,
  // FindNext none. Logging counts them.
  struct Unlisted {
    enum class Kind : uint8_t { kLink, kSocket, kPipe, kDevice };
    std::string name;
    Kind kind;
  };
  std::vector<Unlisted> unlisted;
  std::unique_ptr<SearchState> state;
};

// What a drive letter stands for.
struct DriveInfo {
  char letter = 'C';
  bool mapped = false;    // false: a drive without a disk
  std::string map_root;   // the root as mapped (for a changer the box, shown with "/*")
  std::string host_root;  // the directory that is the drive's root now (a changer's disk)
  uint64_t cap = 0;       // bytes, 0 = none
  bool changer = false;
  int disk = 0;        // the changer's disk that is in (1, 2, ...), 0 for other drives
  bool ready = false;  // mapped and the root exists
};

// A file whose flush, deferred past its close, failed: its DOS path and the I/O result.
struct FlushFailure {
  std::string name;
  IoResult result = IoResult::kOk;
};

class Host {
 public:
  virtual ~Host() = default;

  // ---- Deferred flushing ----------------------------------------------------------------
  // Writing many files with the verify switch on costs one wait for the medium per file
  // when each close flushes. Inside a deferred-flush scope (Begin..End, scopes nest) the
  // close of a written file only starts writing its data out and returns; the host keeps
  // the file open and pending. The host flushes and closes pending files in the
  // background, in batches that share one wait for the medium (each file's data written,
  // then one commit of its file system), and FlushDeferred waits until every one is done.
  // At most kDeferredFiles files or kDeferredBytes written bytes are pending: the close
  // that reaches either waits until half of them are flushed. Closes of the same file (a
  // file opened again for each piece written) keep one pending flush while no other file
  // was closed between them; the newest close waits for the next one. The guarantee
  // stays: each written file is flushed before FlushDeferred or EndDeferredFlush returns,
  // and each one whose flush failed is reported there, with its name, in the order of the
  // closes. A host that defers nothing (the defaults) flushes at every close and reports
  // nothing here.
  static constexpr size_t kDeferredFiles = 512;
  static constexpr uint64_t kDeferredBytes = uint64_t{128} << 20;
  virtual void BeginDeferredFlush() {}
  // Flushes and closes every pending file; appends the failures (those of flushes that a
  // full list forced earlier included) to *failures.
  virtual void FlushDeferred(std::vector<FlushFailure>* failures) { (void)failures; }
  // FlushDeferred, then ends the innermost scope.
  virtual void EndDeferredFlush(std::vector<FlushFailure>* failures) { (void)failures; }

  // ---- Directories kept open ------------------------------------------------------------
  // Inside a directory-cache scope (Begin..End, scopes nest) the host may keep the
  // directories it looked up open and find the next entry of one of them without walking
  // its path again. A directory renamed or removed through the host, another disk put in,
  // or a Retry after a failure drops what is kept; a change made by another program is
  // seen only once the scope ends. Only the thread that began the scope is served. For jobs
  // that work through many entries of a tree the program itself is writing or reading; the
  // defaults keep nothing.
  virtual void BeginDirectoryCache() {}
  virtual void EndDirectoryCache() {}

  // ---- Drives and the current directory --------------------------------------------
  // Every mapped drive in letter order.
  virtual std::vector<DriveInfo> Drives() = 0;
  // Any letter A-Z (upper or lower case); an unmapped letter gives mapped = false.
  virtual DriveInfo Drive(char letter) = 0;
  virtual char CurrentDrive() = 0;
  // Makes a mapped drive current (kDriveNotReady for an unmapped letter).
  virtual IoResult SetCurrentDrive(char letter) = 0;
  // The current directory of a drive (0 = the current drive) as a full DOS path: "C:\" or
  // "C:\DOCS". Sets LastDosError.
  virtual IoResult GetCurrentDir(char letter, std::string* dos_path) = 0;
  // Changes the current directory of the path's drive; a path with a drive letter also
  // makes that drive current. Sets LastDosError.
  virtual IoResult ChangeDir(std::string_view path) = 0;
  // kShared: 0777 less the umask; kOwnerOnly: 0700 (a restore's directories, whose modes
  // the backup did not keep).
  virtual IoResult MakeDir(std::string_view path, FileAccess access = FileAccess::kShared) = 0;
  // Removes an empty directory (not a root, not a drive's current directory).
  virtual IoResult RemoveDir(std::string_view path) = 0;
  // The directory that was current when the program started ("C:\WORK"), where the
  // program keeps its own files whatever directory is current later.
  virtual std::string StartDirectory() = 0;
  // The letter mapped to the start directory for this run alone, when no mapped drive held
  // it; 0 when a mapped drive did. The programs say so on their start.
  virtual char StartDriveForRun() { return 0; }
  // The DOS path of one of the program's own files in the start directory
  // ("C:\WORK\QVPRO.PBR").
  std::string StartPath(std::string_view name);

  // ---- Media changers -----------------------------------------------------------------
  // Puts disk n (from 1) of a changer drive in. With `blank` the disk's folder is made when
  // the box does not hold it yet, and the box's own folder too when its parent exists (a
  // box whose parent is missing stands for a medium that is not mounted: the drive is not
  // ready, so nothing lands on the file system under an empty mount point); otherwise a
  // disk the box does not hold stays out and the drive is not ready (kDriveNotReady).
  // kAccessDenied for a drive that is no changer.
  virtual IoResult InsertDisk(char letter, int disk, bool blank) = 0;
  // Whether the box of a changer drive holds disk n.
  virtual bool DiskInBox(char letter, int disk) = 0;
  // The disk in the drive may be another one now (a disk prompt was answered): what the
  // host keeps of the medium, the room its files take on a capped drive, is taken afresh.
  virtual void MediumChanged(char letter) { (void)letter; }

  // ---- Paths ----------------------------------------------------------------------------
  // Resolves a path against the current drive and directory, without touching the disk.
  virtual IoResult ResolvePath(std::string_view path, DosPath* out) = 0;
  // The host path a DOS path stands for (kDriveNotReady for a drive without a disk).
  virtual IoResult HostPath(std::string_view path, std::string* host_path) = 0;
  // The canonical name: the resolved DOS path with its case kept ("C:\WORK\DATA.BDF");
  // for a drive's root the host root it stands for ("/home/me").
  virtual IoResult CanonicalName(std::string_view path, std::string* name) = 0;
  // Finds a name the way a typed name or a volume file's name is found: each component
  // exactly when such an entry exists, otherwise case-insensitively (the first such entry
  // in byte order). *found is the DOS path of the entry; kFileNotFound / kPathNotFound
  // when nothing matches.
  virtual IoResult MatchName(std::string_view path, std::string* found) = 0;

  // ---- Files ----------------------------------------------------------------------------
  // Opens an existing regular file. Links, devices and pipes inside a drive are refused
  // (kAccessDenied), and so is writing to a read-only file, whoever runs the program.
  virtual IoResult Open(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) = 0;
  // Creates a file for reading and writing, emptying one that exists (not a read-only one).
  virtual IoResult Create(std::string_view path, std::unique_ptr<File>* file,
                          FileAccess access = FileAccess::kShared) = 0;
  // Takes an exclusive lock on the file `path` without waiting, making the file (owner-only,
  // empty) when it is missing; whoever finds it held learns the holder's pid. The file is
  // never written and stays when the lock is released: it is the same file for every run.
  // A lock is the process's: taking it again in the same process succeeds. A host of this
  // process alone (the base) always grants it.
  virtual LockAttempt TakeLock(std::string_view path, std::unique_ptr<HostLock>* lock);
  // Takes the lock on the backup media of drive `letter` the same way: the file
  // kMediaLockName in a changer's box folder (made, as for a blank disk, when its parent
  // exists) or in a plain drive's root. One lock for every disk of a box, whichever is in.
  // kUnsupported with kDriveNotReady, kWriteProtected or kAccessDenied when the medium is
  // missing or cannot be written: a job that writes finds out for itself. No directory
  // search lists the file in a drive's root, so it is never taken for a disk's content.
  virtual LockAttempt TakeMediaLock(char letter, std::unique_ptr<HostLock>* lock);
  // Creates a file that is not there yet, for reading and writing: an entry of that name,
  // whatever it is (a file, a directory, a link), is left alone and gives kAccessDenied.
  virtual IoResult CreateNew(std::string_view path, std::unique_ptr<File>* file,
                             FileAccess access = FileAccess::kShared) = 0;
  // Erases a regular file; a read-only file or a directory gives kAccessDenied.
  virtual IoResult Erase(std::string_view path) = 0;
  // Renames a file or directory; never replaces an existing entry (kAccessDenied).
  // kNotSameDevice across drives.
  virtual IoResult Rename(std::string_view from, std::string_view to) = 0;
  // Renames a regular file (or a symbolic link, as itself) onto `to` in one step, replacing
  // what is there: a file (even a read-only one) or a link (the link itself, never what it
  // points to). Whatever happens
  // meanwhile, even the end of the process, `to` is either what it was or the renamed file.
  // A directory at `to` gives kAccessDenied; kNotSameDevice across drives.
  virtual IoResult Replace(std::string_view from, std::string_view to) = 0;
  // Attributes as the directory search shows them. Sets LastDosError.
  virtual IoResult GetAttr(std::string_view path, uint8_t* attr) = 0;
  // Changes permissions only: read-only on removes every write permission, off gives the
  // owner write permission; execute (40h) on adds execute where read is allowed, off
  // removes every execute permission (files only). Other bits are ignored. Sets
  // LastDosError.
  virtual IoResult SetAttr(std::string_view path, uint8_t attr) = 0;
  virtual IoResult GetFileTime(std::string_view path, uint32_t* packed) = 0;
  virtual IoResult SetFileTime(std::string_view path, uint32_t packed) = 0;

  // ---- Host information -------------------------------------------------------------------
  // Makes a symbolic link `path` holding `target` (any text; it is never resolved). An entry
  // of that name is left alone and gives kAccessDenied. The base host makes none.
  virtual IoResult MakeLink(std::string_view path, std::string_view target);
  // Sets what `stat` keeps on the entry `path` (a file, a directory or a link), never
  // following a link: with `owner`, the owner and group first; then the mode (a link has
  // none; setuid and setgid are kept only with `owner`); then the modification time. The
  // first failure is returned; what came before it stays set.
  virtual IoResult SetHostStat(std::string_view path, const HostStat& stat, bool owner);
  // Whether owners and groups can be set (the program runs as root).
  virtual bool SetsOwners() { return false; }
  // The names of an owner and a group number on this machine; false when it has none.
  virtual bool OwnerName(uint32_t uid, std::string* name);
  virtual bool GroupName(uint32_t gid, std::string* name);
  // The numbers of an owner and a group name on this machine; false when it has none.
  virtual bool OwnerNumber(std::string_view name, uint32_t* uid);
  virtual bool GroupNumber(std::string_view name, uint32_t* gid);
  // While on, no path this host resolves goes through a symbolic link (a restore turns it on:
  // a link it made itself must never lead a later file elsewhere).
  virtual void RefuseLinksInPaths(bool on) { (void)on; }

  // ---- Directory search ---------------------------------------------------------------
  // `path` is a directory and a mask ("C:\DOCS\*.TXT"). Finds "." and ".." first (not in
  // a root), then the entries in byte order of their names: regular files and directories
  // only, names holding "\" passed over, filtered by the mask (MatchDosMask) and by
  // `attr` as DOS does: an entry with the hidden, system or directory bit is found only
  // when `attr` has that bit; attr = kAttrVolume alone finds nothing (there are no volume
  // labels). kNoMoreFiles when nothing is found. Set LastDosError.
  virtual IoResult FindFirst(std::string_view path, uint8_t attr, SearchRec* rec) = 0;
  virtual IoResult FindNext(SearchRec* rec) = 0;
  // What a walk through a directory needs, without the entries' attributes: `files` the
  // names of the entries that FindFirst with `mask` and kAttrAnyFile finds, `dirs` every
  // subdirectory (hidden ones too); "." and ".." left out, each list in byte order.
  // `dir_path` is a directory ("C:\DOCS", or "C:" for the root). The answers are those of
  // FindFirst and FindNext, on which this is built; a host may find them faster (from the
  // directory alone, without reading every entry's attributes). Sets LastDosError.
  struct DirectoryNames {
    std::vector<std::string> files, dirs;
  };
  virtual IoResult ListNames(std::string_view dir_path, std::string_view mask, DirectoryNames* out);

  // ---- Space ----------------------------------------------------------------------------
  // Free bytes of a drive (0 = current): what the file system has free, and for a capped
  // drive no more than the cap minus the apparent sizes of the files in its tree.
  virtual IoResult FreeSpace(char letter, uint64_t* bytes) = 0;
  // As DOS reports it: a signed 32-bit count (more than 2,147,483,647 counts as that
  // many), -1 for a drive without a disk.
  int32_t DiskFree(char letter);

  // ---- Country ------------------------------------------------------------------------
  // Fills the 32-byte DOS country-information buffer from the host locale (offset 0 the
  // date format word 0 m-d-y, 1 d-m-y, 2 y-m-d; 02h currency symbol; 07h thousands
  // separator; 09h decimal separator; 0Bh date separator; 0Dh time separator; 11h time
  // format, bit 0 = 24-hour clock; 16h list separator) and returns the DOS country code:
  // QV_COUNTRY when set, else the telephone code of the locale's territory, 0 for the C
  // locale (the compiled-in defaults then stand).
  virtual int CountryInfo(std::array<uint8_t, 32>* data) = 0;

  // ---- Programs ---------------------------------------------------------------------
  // Runs a command line through the interpreter named by COMSPEC (/bin/sh when unset) as
  // `interpreter -c command` ("/C " before the command is dropped), in the host directory
  // of the current DOS directory, and waits for it. *exit_code is its exit status (128 +
  // the signal number when a signal ended it); kFileNotFound when the interpreter cannot
  // be found. An empty command runs the DOS shell (RunShell without a prompt text).
  // Children get QV_DRIVES with the map the program runs with.
  virtual IoResult RunCommand(std::string_view command, int* exit_code) = 0;
  // Runs $SHELL (/bin/sh when unset) interactively, its prompt prefixed with `prompt`.
  virtual IoResult RunShell(std::string_view prompt, int* exit_code) = 0;

  // ---- Devices, tones, memory, clock -----------------------------------------------
  virtual std::string DevicePath(Device device) = 0;
  // Opens a printer or serial device for writing.
  virtual IoResult OpenDevice(Device device, std::unique_ptr<File>* file) = 0;
  // One terminal bell; nothing without a terminal.
  virtual void Bell() = 0;
  // The host's available memory in bytes, capped at 4,294,967,295.
  virtual uint32_t MemAvailable() = 0;
  // The framework's low-memory test: false, unless QV_HEAP_LIMIT gives the process a heap
  // budget and the heap in use has reached it.
  virtual bool LowMemory() = 0;
  // The current date and time, packed DOS local time.
  virtual uint32_t Now() = 0;
};

// This process's id: what makes a temporary file's name its own.
int CurrentProcessId();

// The process-wide host. Until one is set, the first call installs a PosixHost from the
// environment; if QV_DRIVES or QV_DEVICES is malformed, a host on which every drive is
// without a disk instead (every call fails with its I/O result), and HostInstallError()
// gives the one-line reason. The programs install their host at start themselves
// (InstallHostFromEnvironment) and end with that reason.
Host& CurrentHost();
const std::string& HostInstallError();
// Installs `host` (not owned; nullptr goes back to the default). Returns the previous one.
Host* SetCurrentHost(Host* host);

// Installs a PosixHost built from the environment as the current host. On a malformed
// QV_DRIVES / QV_DEVICES, or a working directory on no drive, returns false with a
// one-line reason (the caller prints it and exits with code 2); nothing is created.
bool InstallHostFromEnvironment(std::string* error);

// Makes a host current for one scope (tests).
class ScopedHost {
 public:
  explicit ScopedHost(Host* host) : previous_(SetCurrentHost(host)) {}
  ~ScopedHost() { SetCurrentHost(previous_); }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  Host* previous_;
};

// A deferred-flush scope of the current host. End() ends it and collects the failures;
// a scope left without End() still flushes, and its failures are dropped.
class DeferredFlushScope {
 public:
  explicit DeferredFlushScope(Host& host) : host_(&host) { host_->BeginDeferredFlush(); }
  ~DeferredFlushScope() {
    std::vector<FlushFailure> dropped;
    End(&dropped);
  }
  void End(std::vector<FlushFailure>* failures) {
    if (host_) host_->EndDeferredFlush(failures);
    host_ = nullptr;
  }
  DeferredFlushScope(const DeferredFlushScope&) = delete;
  DeferredFlushScope& operator=(const DeferredFlushScope&) = delete;

 private:
  Host* host_;
};

// A directory-cache scope of a host, ended when it goes.
class DirectoryCacheScope {
 public:
  explicit DirectoryCacheScope(Host& host) : host_(host) { host_.BeginDirectoryCache(); }
  ~DirectoryCacheScope() { host_.EndDirectoryCache(); }
  DirectoryCacheScope(const DirectoryCacheScope&) = delete;
  DirectoryCacheScope& operator=(const DirectoryCacheScope&) = delete;

 private:
  Host& host_;
};

// Quotes a host path (or any word) for /bin/sh, so that no name can change what the
// command does: 'it'\''s'.
std::string QuoteForShell(std::string_view word);

}  // namespace qv
