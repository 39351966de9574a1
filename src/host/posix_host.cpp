#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <malloc.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "host/country.h"
#include "host/deferred_flush.h"
#include "host/directory_cache.h"
#include "host/national_case.h"
#include "host/unique_fd.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps its own count; malloc statistics see none of it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

extern char** environ;

namespace qv {
namespace {

// Bytes the files of a capped drive take. The tree is walked once; the program's own
// writes, truncations and erasures keep the count up to date, so a write never walks the
// tree and a restore of many small files walks it at most once every kCapRecount. The
// count is taken afresh when no file of the drive is open for writing and it is older than
// that (the medium may have been changed from outside meanwhile).
struct CapAccount {
  uint64_t cap = 0;
  uint64_t used = 0;
  int writers = 0;
  bool counted = false;
  std::chrono::steady_clock::time_point counted_at;
};
constexpr std::chrono::seconds kCapRecount{2};

// Apparent size of every regular file below a directory; links are not followed.
uint64_t TreeSize(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  uint64_t total = 0;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code e2;
    fs::file_status st = it->symlink_status(e2);
    if (!e2 && fs::is_regular_file(st)) {
      uintmax_t size = it->file_size(e2);
      if (!e2) total += size;
    }
  }
  return total;
}

// Opens a path below a directory without leaving it: ".." and links that would climb
// out fail with EXDEV. Falls back to a plain openat on kernels without openat2.
int OpenBeneath(int dirfd, const std::string& rel, int flags, bool no_links = false) {
  static bool have_openat2 = true;
  if (have_openat2) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (no_links ? RESOLVE_NO_SYMLINKS : 0);
    long fd = syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    have_openat2 = false;
  }
  return openat(dirfd, rel.c_str(), flags | O_CLOEXEC);
}

// Errors on the way to an entry's directory: a missing directory, a file where a
// directory should be, a link leading out of the drive all mean "path not found".
IoResult DirectoryError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EXDEV:
    case ENAMETOOLONG:
      return IoResult::kPathNotFound;
    default:
      return IoResultFromErrno(err, ErrnoSite::kDirectory);
  }
}

uint8_t AttrOf(std::string_view name, const struct stat& st) {
  uint8_t attr = 0;
  if (name.size() > 1 && name[0] == '.' && name != "..") attr |= kAttrHidden;
  if (S_ISDIR(st.st_mode)) return attr | kAttrDirectory;
  attr |= kAttrArchive;
  if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
  if (st.st_mode & S_IXUSR) attr |= kAttrExecute;
  return attr;
}

bool Listed(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }

HostStat::Kind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return HostStat::Kind::kFile;
  if (S_ISDIR(st.st_mode)) return HostStat::Kind::kDirectory;
  if (S_ISLNK(st.st_mode)) return HostStat::Kind::kLink;
  return HostStat::Kind::kNone;
}

// The host information of an entry found in `dir` under `name`; a link's target is read
// (a link that changed meanwhile may give a target of another length: the text counts).
void FillHostStat(int dir, const char* name, const struct stat& st, HostStat* out) {
  out->kind = KindOf(st);
  out->mode = static_cast<uint16_t>(st.st_mode & 07777);
  out->uid = st.st_uid;
  out->gid = st.st_gid;
  out->mtime_sec = st.st_mtim.tv_sec;
  out->mtime_nsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  out->size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
  out->link_target.clear();
  if (out->kind != HostStat::Kind::kLink) return;
  char buf[4096];
  const ssize_t n = readlinkat(dir, name, buf, sizeof buf);
  if (n > 0) out->link_target.assign(buf, static_cast<size_t>(n));
  out->size = static_cast<int64_t>(out->link_target.size());
}

// Repeats a call while it fails with a hardware error and the critical-error handler
// answers retry; `afresh` (given the drive) runs before each repeat, so that the call meets
// the drive as it is now, not as it was when the question was asked.
template <typename F, typename A>
IoResult WithRetryAfresh(char drive, bool writing, F&& call, A&& afresh) {
  for (;;) {
    IoResult r = call();
    if (Ok(r) || !drive || !RetryAfterCriticalError(r, drive, writing)) return r;
    afresh(drive);
  }
}

// The same for an open file: its drive's medium is the one it was opened on.
template <typename F>
IoResult WithRetry(char drive, bool writing, F&& call) {
  return WithRetryAfresh(drive, writing, std::forward<F>(call), [](char) {});
}

std::string JoinHost(const std::string& root, const std::string& rel) {
  if (rel.empty()) return root;
  if (root == "/") return "/" + rel;
  return root + "/" + rel;
}

// LastDosError for a directory or attribute call: 0 on success; on failure the result,
// unless the critical-error handler has stored its own code (42) meanwhile.
IoResult SetDosError(IoResult r) {
  if (Ok(r))
    SetLastDosError(0);
  else if (LastDosError() == 0)
    SetLastDosError(ToInt(r));
  return r;
}

uint64_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
#endif
}

}  // namespace

// ---- Files -------------------------------------------------------------------------------

namespace {

class PosixFile final : public File {
 public:
  PosixFile(UniqueFd fd, bool writable, std::string dos_name, char drive,
            std::shared_ptr<CapAccount> account, int64_t size, DeferredFlushes* deferred)
      : fd_(std::move(fd)),
        writable_(writable),
        dos_name_(std::move(dos_name)),
        drive_(drive),
        account_(std::move(account)),
        size_(size),
        deferred_(deferred) {
    if (account_) ++account_->writers;
  }
  ~PosixFile() override { (void)Close(); }

  IoResult Read(void* buf, size_t n, size_t* got) override {
    if (!fd_.valid()) return IoResult::kInvalidHandle;
    size_t total = 0;
    IoResult r = WithRetry(drive_, false, [&] {
      while (total < n) {
        ssize_t k = ::read(fd_.get(), static_cast<char*>(buf) + total, n - total);
        if (k < 0) {
          if (errno == EINTR) continue;
          return IoResultFromErrno(errno);
        }
        if (k == 0) break;
        total += static_cast<size_t>(k);
      }
      return IoResult::kOk;
    });
    if (got) *got = total;
    if (Ok(r) && !got && total < n) return IoResult::kDiskRead;
    return r;
  }

  IoResult Write(const void* buf, size_t n, size_t* written) override {
    if (written) *written = 0;
    if (!fd_.valid()) return IoResult::kInvalidHandle;
    if (!writable_) return IoResult::kAccessDenied;
    size_t total = 0;
    IoResult r = WithRetry(drive_, true, [&] {
      // Only a capped file needs its position (a device has none).
      off_t pos = account_ ? lseek(fd_.get(), 0, SEEK_CUR) : 0;
      if (pos < 0) return IoResultFromErrno(errno);
      size_t allowed = n - total;
      bool capped = false;
      if (account_) {
        uint64_t avail = account_->cap > account_->used ? account_->cap - account_->used : 0;
        uint64_t limit_end = static_cast<uint64_t>(size_) + avail;  // furthest byte allowed
        uint64_t room = limit_end > static_cast<uint64_t>(pos) ? limit_end - pos : 0;
        if (room < allowed) {
          allowed = static_cast<size_t>(room);
          capped = true;
        }
      }
      size_t done = 0;
      IoResult result = IoResult::kOk;
      while (done < allowed) {
        ssize_t k =
            ::write(fd_.get(), static_cast<const char*>(buf) + total + done, allowed - done);
        if (k < 0) {
          if (errno == EINTR) continue;
          result = IoResultFromErrno(errno);
          break;
        }
        done += static_cast<size_t>(k);
      }
      written_ += done;
      if (account_) Grew(static_cast<int64_t>(pos) + static_cast<int64_t>(done));
      total += done;
      if (Ok(result) && capped) result = IoResult::kDiskWrite;
      return result;
    });
    if (written) *written = total;
    return r;
  }

  IoResult Seek(int64_t pos) override {
    if (!fd_.valid()) return IoResult::kInvalidHandle;
    if (pos < 0) return IoResult::kAccessDenied;
    if (lseek(fd_.get(), static_cast<off_t>(pos), SEEK_SET) < 0) return IoResultFromErrno(errno);
    return IoResult::kOk;
  }

  IoResult Position(int64_t* pos) override {
    if (!fd_.valid()) return IoResult::kInvalidHandle;
    off_t p = lseek(fd_.get(), 0, SEEK_CUR);
    if (p < 0) return IoResultFromErrno(errno);
    *pos = p;
    return IoResult::kOk;
  }

  IoResult Size(int64_t* size) override {
    if (!fd_.valid()) return IoResult::kInvalidHandle;
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) return IoResultFromErrno(errno);
    *size = st.st_size;
    return IoResult::kOk;
  }

  IoResult Truncate() override {
    if (!fd_.valid()) return IoResult::kInvalidHandle;
    if (!writable_) return IoResult::kAccessDenied;
    return WithRetry(drive_, true, [&] {
      off_t pos = lseek(fd_.get(), 0, SEEK_CUR);
      if (pos < 0) return IoResultFromErrno(errno);
      if (account_ && pos > size_) {
        uint64_t avail = account_->cap > account_->used ? account_->cap - account_->used : 0;
        if (static_cast<uint64_t>(pos - size_) > avail) return IoResult::kDiskWrite;
      }
      if (ftruncate(fd_.get(), pos) != 0) return IoResultFromErrno(errno);
      if (account_ && pos < size_)
        account_->used -= std::min<uint64_t>(account_->used, size_ - pos);
      if (account_ && pos > size_) account_->used += static_cast<uint64_t>(pos - size_);
      size_ = pos;
      return IoResult::kOk;
    });
  }

  IoResult Flush() override {
    if (!fd_.valid()) return IoResult::kInvalidHandle;
    return WithRetry(drive_, true, [&] {
      if (fdatasync(fd_.get()) != 0 && errno != EINVAL) return IoResultFromErrno(errno);
      return IoResult::kOk;
    });
  }

  IoResult GetTime(uint32_t* packed) override {
    if (!fd_.valid()) return IoResult::kInvalidHandle;
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) return IoResultFromErrno(errno);
    *packed = DosTimeFromHost(st.st_mtime);
    return IoResult::kOk;
  }

  IoResult SetTime(uint32_t packed) override {
    if (!fd_.valid()) return IoResult::kInvalidHandle;
    pending_time_ = packed;
    has_pending_time_ = true;
    return ApplyTime();
  }

  IoResult Close() override {
    if (!fd_.valid()) return IoResult::kInvalidHandle;
    IoResult r = IoResult::kOk;
    const bool defer = writable_ && Verify() && deferred_ && deferred_->active();
    if (writable_ && Verify() && !defer) r = Flush();
    if (has_pending_time_) {
      IoResult t = ApplyTime();
      if (Ok(r)) r = t;
    }
    if (defer) {
      // The flusher starts the write-back and waits for it: started here, it would wait
      // for the file system's journal whenever a flusher commits it.
      deferred_->Add(std::move(fd_), dos_name_, drive_, written_);
    } else if (::close(fd_.release()) != 0 && Ok(r) && errno != EINTR) {
      r = IoResultFromErrno(errno);
    }
    if (account_) --account_->writers;
    account_.reset();
    return r;
  }

  const std::string& DosName() const override { return dos_name_; }

 private:
  void Grew(int64_t end) {
    if (end <= size_) return;
    if (account_) account_->used += static_cast<uint64_t>(end - size_);
    size_ = end;
  }

  IoResult ApplyTime() {
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = 0;
    times[1].tv_sec = HostTimeFromDos(pending_time_);
    times[1].tv_nsec = 0;
    if (futimens(fd_.get(), times) != 0) return IoResultFromErrno(errno);
    return IoResult::kOk;
  }

  UniqueFd fd_;
  bool writable_;
  std::string dos_name_;
  char drive_;                           // 0 for a device: no critical-error retries
  std::shared_ptr<CapAccount> account_;  // set only for a file written on a capped drive
  int64_t size_;
  uint32_t pending_time_ = 0;
  bool has_pending_time_ = false;
  DeferredFlushes* deferred_;  // the host's; nullptr for a device
  uint64_t written_ = 0;       // bytes written through this descriptor
};

}  // namespace

// ---- The host ----------------------------------------------------------------------------

struct DriveState {
  DriveSpec spec;
  bool mapped = false;
  int disk = 1;  // a changer's disk that is in
  // A blank disk was asked for and could not be made (the box's parent was missing): a
  // look at the drive afresh makes it once the parent is there.
  bool blank_pending = false;
  std::string cur_dir = "\\";  // DosPath::DirString() form
  std::shared_ptr<CapAccount> account;

  std::string HostRoot() const {
    if (!spec.changer) return spec.root;
    return JoinHost(spec.root, ChangerDiskName(disk));
  }
};

struct PosixHost::Impl {
  // First member: destroyed last, after nothing that could still close into it.
  DeferredFlushes deferred;
  std::array<DriveState, 26> drives;
  char current = 'C';
  DosPath start;
  DeviceMap devices;
  std::optional<uint64_t> heap_limit;
  std::vector<DriveSpec> specs;  // the map as parsed, plus the start drive when it was added
  char start_for_run = 0;        // the letter added for the start directory, or 0

  DriveState* State(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return nullptr;
    return &drives[letter - 'A'];
  }

  // Puts the changer's disk in: its folder, and the box's when the box's parent exists, are
  // made for a blank disk. kDriveNotReady while the folder is missing and cannot be made.
  IoResult PutDiskIn(DriveState& d, bool blank) {
    std::string folder = d.HostRoot();
    struct stat st;
    d.blank_pending = false;
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return IoResult::kOk;
    if (!blank) return IoResult::kDriveNotReady;
    // The box is made on the first blank disk, but only inside a folder that exists: a box
    // whose parent is missing is a medium that is not mounted.
    if (::mkdir(d.spec.root.c_str(), 0777) != 0 && errno != EEXIST) {
      if (errno == ENOENT || errno == ENOTDIR) {
        d.blank_pending = true;
        return IoResult::kDriveNotReady;
      }
      return IoResultFromErrno(errno, ErrnoSite::kDirectory);
    }
    if (::mkdir(folder.c_str(), 0777) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        d.blank_pending = true;
        return IoResult::kDriveNotReady;
      }
      return IoResultFromErrno(errno, ErrnoSite::kDirectory);
    }
    return IoResult::kOk;
  }

  // The user answered Retry: whatever was mounted, made or freed on the drive meanwhile
  // counts. A changer's blank disk that could not be made is made now if it can be, and
  // the room on the medium is counted again (files open for writing keep their account).
  void LookAfresh(char letter) {
    dir_cache.Clear();
    DriveState* d = State(letter);
    if (d == nullptr || !d->mapped) return;
    d->account.reset();
    if (d->spec.changer && d->blank_pending) (void)PutDiskIn(*d, true);
  }

  template <typename F>
  IoResult WithRetry(char drive, bool writing, F&& call) {
    return WithRetryAfresh(drive, writing, std::forward<F>(call),
                           [this](char letter) { LookAfresh(letter); });
  }

  IoResult Resolve(std::string_view path, DosPath* out) {
    return ResolveDosPath(
        path, current, [&](char d) -> const std::string& { return State(d)->cur_dir; }, out);
  }

  // The drive's root directory, or kDriveNotReady when it has no disk.
  IoResult OpenRoot(const DriveState& d, UniqueFd* fd) {
    if (!d.mapped) return IoResult::kDriveNotReady;
    int f = ::open(d.HostRoot().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (f < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return IoResult::kDriveNotReady;
      return IoResultFromErrno(errno, ErrnoSite::kDirectory);
    }
    *fd = UniqueFd(f);
    return IoResult::kOk;
  }

  bool no_links = false;  // RefuseLinksInPaths
  DirectoryCache dir_cache;

  // The directory `rel` below the drive's root ("" for the root itself), opened O_PATH;
  // inside a directory-cache scope it is kept, under the disk's folder, the path and
  // whether links were refused on the way.
  IoResult DirectoryAt(DriveState& d, const std::string& rel, DirFd* out) {
    if (!d.mapped) return IoResult::kDriveNotReady;
    std::string key;
    if (dir_cache.active()) {
      key = d.HostRoot();
      key += '\0';
      key += rel;
      key += no_links ? '1' : '0';
      const int kept = dir_cache.Find(key);
      if (kept >= 0) {
        *out = DirFd::Kept(kept);
        return IoResult::kOk;
      }
    }
    UniqueFd fd;
    if (rel.empty()) {
      IoResult r = OpenRoot(d, &fd);
      if (!Ok(r)) return r;
    } else {
      DirFd root;
      IoResult r = DirectoryAt(d, std::string(), &root);
      if (!Ok(r)) return r;
      int f = OpenBeneath(root.get(), rel, O_PATH | O_DIRECTORY, no_links);
      if (f < 0) return DirectoryError(errno);
      fd = UniqueFd(f);
    }
    *out = dir_cache.active() ? DirFd::Kept(dir_cache.Keep(std::move(key), std::move(fd)))
                              : DirFd(std::move(fd));
    return IoResult::kOk;
  }

  // A resolved path with its directory open: for a root `leaf` is empty and `dir` is the
  // root itself; otherwise `dir` is the directory that holds `leaf`.
  struct Located {
    DosPath dos;
    DriveState* drive = nullptr;
    DirFd dir;
    std::string leaf;
  };

  IoResult Locate(std::string_view path, Located* loc, DosPath* resolved = nullptr) {
    IoResult r = Resolve(path, &loc->dos);
    if (!Ok(r)) return r;
    if (resolved) *resolved = loc->dos;
    loc->drive = State(loc->dos.drive);
    if (loc->dos.IsRoot()) {
      loc->leaf.clear();
      return DirectoryAt(*loc->drive, std::string(), &loc->dir);
    }
    DosPath parent = loc->dos;
    loc->leaf = HostNameOfDos(parent.parts.back());
    parent.parts.pop_back();
    return DirectoryAt(*loc->drive, parent.IsRoot() ? std::string() : parent.RelativeHostPath(),
                       &loc->dir);
  }

  // Opens a whole resolved directory path (root or below) for reading.
  IoResult OpenDir(const DosPath& dos, int flags, UniqueFd* out) {
    UniqueFd root;
    IoResult r = OpenRoot(*State(dos.drive), &root);
    if (!Ok(r)) return r;
    int f = OpenBeneath(root.get(), dos.IsRoot() ? "." : dos.RelativeHostPath(),
                        flags | O_DIRECTORY, no_links);
    if (f < 0) return DirectoryError(errno);
    *out = UniqueFd(f);
    return IoResult::kOk;
  }

  // The cap account of a capped drive, counted afresh when it may be stale; nullptr for a
  // drive without a cap.
  std::shared_ptr<CapAccount> Account(DriveState& d) {
    if (!d.spec.cap) return nullptr;
    if (!d.account) d.account = std::make_shared<CapAccount>();
    CapAccount& a = *d.account;
    auto now = std::chrono::steady_clock::now();
    if (!a.counted || (a.writers == 0 && now - a.counted_at > kCapRecount)) {
      a.cap = d.spec.cap;
      a.used = TreeSize(d.HostRoot());
      a.counted = true;
      a.counted_at = now;
    }
    return d.account;
  }

  IoResult OpenFile(std::string_view path, int flags, bool writable, bool create,
                    std::unique_ptr<File>* file, FileAccess access = FileAccess::kShared) {
    char drive = DriveOfPath(path, current);
    return WithRetry(drive, writable, [&] {
      Located loc;
      IoResult r = Locate(path, &loc);
      if (!Ok(r)) return r;
      if (loc.leaf.empty()) return IoResult::kAccessDenied;
      struct stat st;
      // Only a new file is made (O_EXCL): whatever is under the name already fails the open
      // (as access denied), and a new file is no device or pipe the open could wait on.
      const bool new_only = (flags & O_EXCL) != 0;
      bool existed = false;
      if (!new_only) {
        existed = fstatat(loc.dir.get(), loc.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (existed && !S_ISREG(st.st_mode)) return IoResult::kAccessDenied;
        // A read-only file (attribute 01h) is not written, even by a privileged user, as on
        // DOS.
        if (existed && writable && !(st.st_mode & S_IWUSR)) return IoResult::kAccessDenied;
        if (!existed && !create) {
          return errno == ENOENT ? IoResult::kFileNotFound : IoResultFromErrno(errno);
        }
      }
      const uint64_t old_size = existed ? static_cast<uint64_t>(st.st_size) : 0;
      std::shared_ptr<CapAccount> account;
      if (writable) account = Account(*loc.drive);
      const bool owner_only = access == FileAccess::kOwnerOnly;
      int f = openat(loc.dir.get(), loc.leaf.c_str(),
                     flags | O_NOFOLLOW | (new_only ? 0 : O_NONBLOCK) | O_CLOEXEC | O_NOCTTY,
                     owner_only ? 0600 : 0666);
      if (f < 0) return IoResultFromErrno(errno);
      UniqueFd fd(f);
      if (fstat(fd.get(), &st) != 0) return IoResultFromErrno(errno);
      if (!S_ISREG(st.st_mode)) return IoResult::kAccessDenied;
      // A file that existed keeps its mode through O_TRUNC: its new contents are private.
      if (owner_only && (st.st_mode & 0777) != 0600 && fchmod(fd.get(), 0600) != 0)
        return IoResultFromErrno(errno);
      if (!new_only) fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
      if (account && (flags & O_TRUNC) && existed)
        account->used -= std::min<uint64_t>(account->used, old_size);
      *file = std::make_unique<PosixFile>(std::move(fd), writable, loc.dos.ToString(),
                                          loc.dos.drive, std::move(account), st.st_size, &deferred);
      return IoResult::kOk;
    });
  }

  // Calls `op` on a located entry that exists as a regular file or directory (or, with
  // `links`, a symbolic link).
  template <typename Op>
  IoResult OnEntry(std::string_view path, bool writing, Op&& op, bool links = false) {
    char drive = DriveOfPath(path, current);
    return WithRetry(drive, writing, [&] {
      Located loc;
      IoResult r = Locate(path, &loc);
      if (!Ok(r)) return r;
      struct stat st;
      if (loc.leaf.empty()) {
        if (fstat(loc.dir.get(), &st) != 0) return IoResultFromErrno(errno);
      } else if (fstatat(loc.dir.get(), loc.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return IoResultFromErrno(errno);
      }
      if (!Listed(st) && !(links && S_ISLNK(st.st_mode))) return IoResult::kFileNotFound;
      return op(loc, st);
    });
  }
};

PosixHost::PosixHost(Key) : impl_(std::make_unique<Impl>()) {}
PosixHost::~PosixHost() = default;

void PosixHost::BeginDeferredFlush() { impl_->deferred.Begin(); }
void PosixHost::FlushDeferred(std::vector<FlushFailure>* failures) {
  impl_->deferred.FlushAll(failures);
}
void PosixHost::EndDeferredFlush(std::vector<FlushFailure>* failures) {
  impl_->deferred.End(failures);
}

void PosixHost::BeginDirectoryCache() { impl_->dir_cache.Begin(); }
void PosixHost::EndDirectoryCache() { impl_->dir_cache.End(); }

std::unique_ptr<PosixHost> PosixHost::Create(const PosixHostConfig& config, std::string* error) {
  auto host = std::make_unique<PosixHost>(Key{});
  Impl& im = *host->impl_;
  std::vector<DriveSpec> specs;
  bool explicit_map = config.drives && !config.drives->empty();
  if (explicit_map) {
    if (!ParseDriveMap(*config.drives, &specs, error)) return nullptr;
  }
  if (config.devices && !ParseDeviceMap(*config.devices, &im.devices, error)) return nullptr;
  if (!explicit_map) specs.push_back(DriveSpec{'C', config.working_dir, 0, false});
  for (const DriveSpec& s : specs) {
    DriveState& d = im.drives[s.letter - 'A'];
    d.spec = s;
    d.mapped = true;
  }

  // The current drive: the mapped drive whose root holds the working directory (the deepest
  // such root), its current directory the rest of the working directory.
  std::string cwd = config.working_dir;
  if (char* real = realpath(cwd.c_str(), nullptr)) {
    cwd = real;
    std::free(real);
  }
  size_t best_len = 0;
  bool found = false;
  for (DriveState& d : im.drives) {
    if (!d.mapped) continue;
    char* real = realpath(d.HostRoot().c_str(), nullptr);
    if (!real) continue;
    std::string root = real;
    std::free(real);
    std::string rest;
    if (cwd == root) {
      rest.clear();
    } else if (root == "/" || (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
                               cwd[root.size()] == '/')) {
      rest = cwd.substr(root == "/" ? 1 : root.size() + 1);
    } else {
      continue;
    }
    // A directory whose name holds U+F05C has no DOS name; one holding "\" has it held.
    if (HoldsHeldBackslash(rest)) continue;
    if (found && root.size() <= best_len) continue;  // ties: the first letter
    DosPath start;
    start.drive = d.spec.letter;
    std::string joined;
    for (char c : DosNameOfHost(rest)) joined += c == '/' ? '\\' : c;
    if (!Ok(ResolveDosPathIn("\\" + joined, d.spec.letter, "\\", &start))) continue;
    found = true;
    best_len = root.size();
    im.start = start;
  }
  if (!found) {
    // The working directory becomes, for this run, the first free letter from C: on.
    char free_letter = 0;
    for (char l = 'C'; l <= 'Z' && !free_letter; ++l)
      if (!im.drives[l - 'A'].mapped) free_letter = l;
    if (!free_letter) {
      *error = "QV_DRIVES: the working directory " + cwd +
               " is on none of the mapped drives and every letter from C: to Z: is taken; "
               "map a drive to a directory that holds it";
      return nullptr;
    }
    DriveSpec spec{free_letter, cwd, 0, false};
    specs.push_back(spec);
    std::sort(specs.begin(), specs.end(),
              [](const DriveSpec& a, const DriveSpec& b) { return a.letter < b.letter; });
    im.drives[free_letter - 'A'].spec = spec;
    im.drives[free_letter - 'A'].mapped = true;
    im.start = DosPath{free_letter, {}};
    // Without QV_DRIVES C: is simply the working directory: nothing to tell.
    if (explicit_map) im.start_for_run = free_letter;
  }
  im.current = im.start.drive;
  im.drives[im.current - 'A'].cur_dir = im.start.DirString();
  im.specs = std::move(specs);
  im.heap_limit = config.heap_limit;
  return host;
}

std::unique_ptr<PosixHost> PosixHost::FromEnvironment(std::string* error) {
  PosixHostConfig config;
  if (const char* v = std::getenv("QV_DRIVES")) config.drives = v;
  if (const char* v = std::getenv("QV_DEVICES")) config.devices = v;
  if (const char* v = std::getenv("QV_HEAP_LIMIT")) {
    char* end = nullptr;
    unsigned long long limit = std::strtoull(v, &end, 10);
    if (*v && end && *end == '\0') config.heap_limit = limit;
  }
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf)) {
    config.working_dir = buf;
  } else {
    *error = std::string("cannot read the working directory: ") + std::strerror(errno);
    return nullptr;
  }
  return Create(config, error);
}

std::string PosixHost::DriveMapText() const { return FormatDriveMap(impl_->specs); }

std::vector<DriveInfo> PosixHost::Drives() {
  std::vector<DriveInfo> out;
  for (const DriveState& d : impl_->drives)
    if (d.mapped) out.push_back(Drive(d.spec.letter));
  return out;
}

DriveInfo PosixHost::Drive(char letter) {
  DriveInfo info;
  DriveState* d = impl_->State(letter);
  if (!d) return info;
  info.letter = static_cast<char>('A' + (d - impl_->drives.data()));
  if (!d->mapped) return info;
  info.mapped = true;
  info.changer = d->spec.changer;
  info.map_root = d->spec.root;
  if (info.changer) info.map_root += d->spec.root == "/" ? "*" : "/*";
  info.host_root = d->HostRoot();
  info.cap = d->spec.cap;
  info.disk = info.changer ? d->disk : 0;
  struct stat st;
  info.ready = ::stat(info.host_root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return info;
}

char PosixHost::CurrentDrive() { return impl_->current; }

IoResult PosixHost::SetCurrentDrive(char letter) {
  DriveState* d = impl_->State(letter);
  if (!d || !d->mapped) return IoResult::kDriveNotReady;
  impl_->current = d->spec.letter;
  return IoResult::kOk;
}

IoResult PosixHost::GetCurrentDir(char letter, std::string* dos_path) {
  if (!letter) letter = impl_->current;
  DriveState* d = impl_->State(letter);
  if (!d) return SetDosError(IoResult::kPathNotFound);
  char l = static_cast<char>('A' + (d - impl_->drives.data()));
  DosPath p;
  p.drive = l;
  (void)ResolveDosPathIn(d->cur_dir, l, "\\", &p);
  *dos_path = p.ToString();
  return SetDosError(IoResult::kOk);
}

IoResult PosixHost::ChangeDir(std::string_view path) {
  SetLastDosError(0);
  char drive = DriveOfPath(path, impl_->current);
  bool has_letter = path.size() >= 2 && path[1] == ':';
  return SetDosError(impl_->WithRetry(drive, false, [&] {
    DosPath dos;
    IoResult r = impl_->Resolve(path, &dos);
    if (!Ok(r)) return r;
    DriveState* d = impl_->State(dos.drive);
    DirFd fd;
    r = impl_->DirectoryAt(*d, dos.IsRoot() ? std::string() : dos.RelativeHostPath(), &fd);
    if (!Ok(r)) return r;
    d->cur_dir = dos.DirString();
    if (has_letter) impl_->current = dos.drive;
    return IoResult::kOk;
  }));
}

IoResult PosixHost::MakeDir(std::string_view path, FileAccess access) {
  char drive = DriveOfPath(path, impl_->current);
  return impl_->WithRetry(drive, true, [&] {
    Impl::Located loc;
    IoResult r = impl_->Locate(path, &loc);
    if (!Ok(r)) return r;
    if (loc.leaf.empty()) return IoResult::kAccessDenied;
    const mode_t mode = access == FileAccess::kOwnerOnly ? 0700 : 0777;
    if (mkdirat(loc.dir.get(), loc.leaf.c_str(), mode) != 0)
      return IoResultFromErrno(errno, ErrnoSite::kDirectory);
    return IoResult::kOk;
  });
}

IoResult PosixHost::RemoveDir(std::string_view path) {
  char drive = DriveOfPath(path, impl_->current);
  // What is kept below the directory is looked up afresh.
  DirectoryCache::DropOnExit drop(impl_->dir_cache);
  return impl_->WithRetry(drive, true, [&] {
    Impl::Located loc;
    IoResult r = impl_->Locate(path, &loc);
    if (!Ok(r)) return r;
    if (loc.leaf.empty()) return IoResult::kAccessDenied;
    // DOS refuses to remove a drive's current directory.
    if (loc.drive->cur_dir == loc.dos.DirString()) return IoResult::kAccessDenied;
    if (unlinkat(loc.dir.get(), loc.leaf.c_str(), AT_REMOVEDIR) != 0)
      return IoResultFromErrno(errno, ErrnoSite::kDirectory);
    return IoResult::kOk;
  });
}

std::string PosixHost::StartDirectory() { return impl_->start.ToString(); }

char PosixHost::StartDriveForRun() { return impl_->start_for_run; }

IoResult PosixHost::InsertDisk(char letter, int disk, bool blank) {
  DriveState* d = impl_->State(letter);
  if (!d || !d->mapped) return IoResult::kDriveNotReady;
  if (!d->spec.changer || disk < 1) return IoResult::kAccessDenied;
  d->disk = disk;
  d->account.reset();  // another disk: its space is counted afresh
  impl_->dir_cache.Clear();
  return impl_->PutDiskIn(*d, blank);
}

void PosixHost::MediumChanged(char letter) {
  // Files still open for writing keep the old account; the drive counts the new medium.
  if (DriveState* d = impl_->State(letter)) d->account.reset();
  impl_->dir_cache.Clear();
}

bool PosixHost::DiskInBox(char letter, int disk) {
  DriveState* d = impl_->State(letter);
  if (!d || !d->mapped || !d->spec.changer || disk < 1) return false;
  struct stat st;
  std::string folder = JoinHost(d->spec.root, ChangerDiskName(disk));
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

IoResult PosixHost::ResolvePath(std::string_view path, DosPath* out) {
  return impl_->Resolve(path, out);
}

IoResult PosixHost::HostPath(std::string_view path, std::string* host_path) {
  DosPath dos;
  IoResult r = impl_->Resolve(path, &dos);
  if (!Ok(r)) return r;
  DriveState* d = impl_->State(dos.drive);
  if (!d->mapped) return IoResult::kDriveNotReady;
  *host_path = JoinHost(d->HostRoot(), dos.RelativeHostPath());
  return IoResult::kOk;
}

IoResult PosixHost::CanonicalName(std::string_view path, std::string* name) {
  name->clear();
  DosPath dos;
  IoResult r = impl_->Resolve(path, &dos);
  if (!Ok(r)) return r;
  if (!impl_->State(dos.drive)->mapped) return IoResult::kDriveNotReady;
  *name = dos.IsRoot() ? Drive(dos.drive).map_root : dos.ToString();
  return IoResult::kOk;
}

IoResult PosixHost::MatchName(std::string_view path, std::string* found) {
  char drive = DriveOfPath(path, impl_->current);
  return impl_->WithRetry(drive, false, [&] {
    DosPath dos;
    IoResult r = impl_->Resolve(path, &dos);
    if (!Ok(r)) return r;
    *found = dos.ToString();
    UniqueFd dir;
    r = impl_->OpenRoot(*impl_->State(dos.drive), &dir);
    if (!Ok(r)) return r;
    for (size_t i = 0; i < dos.parts.size(); ++i) {
      bool last = i + 1 == dos.parts.size();
      std::string& part = dos.parts[i];
      std::string host_part = HostNameOfDos(part);
      struct stat st;
      if (fstatat(dir.get(), host_part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !Listed(st)) {
        // No entry of exactly that name: the first one in byte order that matches with
        // case ignored.
        std::string want = NationalUpCaseText(part), best;
        int f = openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dp = f >= 0 ? fdopendir(f) : nullptr;
        if (!dp) {
          if (f >= 0) ::close(f);
          return IoResultFromErrno(errno, ErrnoSite::kDirectory);
        }
        while (struct dirent* e = readdir(dp)) {
          std::string_view n = e->d_name;
          if (n == "." || n == ".." || HoldsHeldBackslash(n)) continue;
          const std::string dos_name = DosNameOfHost(n);
          if ((best.empty() || dos_name < best) && NationalUpCaseText(dos_name) == want &&
              fstatat(dir.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && Listed(st))
            best = dos_name;
        }
        closedir(dp);
        if (best.empty()) return last ? IoResult::kFileNotFound : IoResult::kPathNotFound;
        part = best;
        host_part = HostNameOfDos(part);
        if (fstatat(dir.get(), host_part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
          return IoResultFromErrno(errno);
      }
      if (!last) {
        if (!S_ISDIR(st.st_mode)) return IoResult::kPathNotFound;
        int f = openat(dir.get(), host_part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (f < 0) return DirectoryError(errno);
        dir = UniqueFd(f);
      }
    }
    *found = dos.ToString();
    return IoResult::kOk;
  });
}

IoResult PosixHost::Open(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) {
  int flags = mode == OpenMode::kRead ? O_RDONLY : mode == OpenMode::kWrite ? O_WRONLY : O_RDWR;
  return impl_->OpenFile(path, flags, mode != OpenMode::kRead, false, file);
}

IoResult PosixHost::Create(std::string_view path, std::unique_ptr<File>* file, FileAccess access) {
  return impl_->OpenFile(path, O_RDWR | O_CREAT | O_TRUNC, true, true, file, access);
}

namespace {

// The lock on an open lock file: closing the file releases it.
class RecordLock : public HostLock {
 public:
  explicit RecordLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

// A POSIX record lock over the whole file: the kernel names its holder to whoever finds it
// taken (F_GETLK), so the file itself is never written. It stays empty and keeps its time,
// and a backup of a tree that holds the definition finds it unchanged run after run.
// Children the program starts do not inherit it. The program opens a lock file nowhere
// else (closing any other descriptor of it would release the lock). With `shared_when_read_only`
// a lock file that can only be read (a folder the user may not write, a read-only medium)
// still takes a shared lock, which keeps out every run that writes.
LockAttempt LockFileAt(int dir, const std::string& leaf, bool shared_when_read_only,
                       std::unique_ptr<HostLock>* lock) {
  LockAttempt attempt;
  auto unsupported = [&](IoResult r) {
    attempt.outcome = LockAttempt::Outcome::kUnsupported;
    attempt.error = r;
    return attempt;
  };
  const int flags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int f = openat(dir, leaf.c_str(), O_RDWR | O_CREAT | flags, 0600);
  bool writable = f >= 0;
  if (f < 0 && shared_when_read_only && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    f = openat(dir, leaf.c_str(), O_RDONLY | flags);
    writable = false;
  }
  if (f < 0) return unsupported(IoResultFromErrno(errno));
  UniqueFd fd(f);
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return unsupported(IoResult::kAccessDenied);
  struct flock want {};
  want.l_type = writable ? F_WRLCK : F_RDLCK;
  want.l_whence = SEEK_SET;
  if (fcntl(fd.get(), F_SETLK, &want) != 0) {
    if (errno != EACCES && errno != EAGAIN) return unsupported(IoResultFromErrno(errno));
    attempt.outcome = LockAttempt::Outcome::kHeldByAnother;
    struct flock held {};
    held.l_type = F_WRLCK;
    held.l_whence = SEEK_SET;
    if (fcntl(fd.get(), F_GETLK, &held) == 0 && held.l_type != F_UNLCK && held.l_pid > 0) {
      attempt.holder_pid = static_cast<int>(held.l_pid);
    } else {
      // Where the kernel does not say (a lock held over a network file system), the pid
      // the holder wrote.
      char text[24] = {};
      const ssize_t got = pread(fd.get(), text, sizeof text - 1, 0);
      if (got > 0) attempt.holder_pid = std::max(0, std::atoi(text));
    }
    return attempt;
  }
  if (writable) {
    // The holder's pid, for a person who looks (and for a reader the kernel tells nothing).
    // The lock is what counts: a failure to write it changes nothing.
    const std::string text = std::to_string(getpid()) + "\n";
    if (ftruncate(fd.get(), 0) == 0) (void)!pwrite(fd.get(), text.data(), text.size(), 0);
  }
  *lock = std::make_unique<RecordLock>(std::move(fd));
  return attempt;
}

}  // namespace

LockAttempt PosixHost::TakeLock(std::string_view path, std::unique_ptr<HostLock>* lock) {
  Impl::Located loc;
  IoResult r = impl_->Locate(path, &loc);
  if (Ok(r) && loc.leaf.empty()) r = IoResult::kAccessDenied;
  if (!Ok(r)) {
    LockAttempt attempt;
    attempt.outcome = LockAttempt::Outcome::kUnsupported;
    attempt.error = r;
    return attempt;
  }
  return LockFileAt(loc.dir.get(), loc.leaf, true, lock);
}

// The box folder is made as for a blank disk (only inside a folder that exists), so that
// two runs that find no box yet still meet on one lock file. A medium that cannot be
// written gets no lock: nothing will be written to it.
LockAttempt PosixHost::TakeMediaLock(char letter, std::unique_ptr<HostLock>* lock) {
  LockAttempt attempt;
  attempt.outcome = LockAttempt::Outcome::kUnsupported;
  DriveState* d = impl_->State(letter);
  if (!d || !d->mapped) {
    attempt.error = IoResult::kDriveNotReady;
    return attempt;
  }
  const std::string& folder = d->spec.root;
  if (d->spec.changer && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    attempt.error = errno == ENOENT || errno == ENOTDIR
                        ? IoResult::kDriveNotReady
                        : IoResultFromErrno(errno, ErrnoSite::kDirectory);
    return attempt;
  }
  int f = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (f < 0) {
    attempt.error = errno == ENOENT || errno == ENOTDIR
                        ? IoResult::kDriveNotReady
                        : IoResultFromErrno(errno, ErrnoSite::kDirectory);
    return attempt;
  }
  UniqueFd dir(f);
  return LockFileAt(dir.get(), kMediaLockName, false, lock);
}

IoResult PosixHost::CreateNew(std::string_view path, std::unique_ptr<File>* file,
                              FileAccess access) {
  return impl_->OpenFile(path, O_RDWR | O_CREAT | O_EXCL, true, true, file, access);
}

IoResult PosixHost::Erase(std::string_view path) {
  // A symbolic link is erased itself, never what it points to.
  {
    Impl::Located loc;
    struct stat st;
    if (Ok(impl_->Locate(path, &loc)) && !loc.leaf.empty() &&
        fstatat(loc.dir.get(), loc.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      if (unlinkat(loc.dir.get(), loc.leaf.c_str(), 0) != 0) return IoResultFromErrno(errno);
      return IoResult::kOk;
    }
  }
  return impl_->OnEntry(path, true, [&](Impl::Located& loc, const struct stat& st) {
    if (S_ISDIR(st.st_mode) || loc.leaf.empty()) return IoResult::kAccessDenied;
    if (!(st.st_mode & S_IWUSR)) return IoResult::kAccessDenied;  // read-only, as on DOS
    if (unlinkat(loc.dir.get(), loc.leaf.c_str(), 0) != 0) return IoResultFromErrno(errno);
    CapAccount* a = loc.drive->account.get();
    if (a && a->counted) a->used -= std::min<uint64_t>(a->used, static_cast<uint64_t>(st.st_size));
    return IoResult::kOk;
  });
}

IoResult PosixHost::Rename(std::string_view from, std::string_view to) {
  char drive = DriveOfPath(from, impl_->current);
  if (DriveOfPath(to, impl_->current) != drive) return IoResult::kNotSameDevice;
  // A directory renamed: what is kept below its old name is looked up afresh.
  DirectoryCache::DropOnExit drop(impl_->dir_cache);
  return impl_->OnEntry(from, true, [&](Impl::Located& src, const struct stat&) {
    if (src.leaf.empty()) return IoResult::kAccessDenied;
    Impl::Located dst;
    IoResult r = impl_->Locate(to, &dst);
    if (!Ok(r)) return r;
    if (dst.leaf.empty()) return IoResult::kAccessDenied;
    if (syscall(SYS_renameat2, src.dir.get(), src.leaf.c_str(), dst.dir.get(), dst.leaf.c_str(),
                RENAME_NOREPLACE) == 0)
      return IoResult::kOk;
    if (errno != EINVAL && errno != ENOSYS) return IoResultFromErrno(errno);
    // A file system without RENAME_NOREPLACE: check, then rename.
    struct stat st;
    if (fstatat(dst.dir.get(), dst.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      return IoResult::kAccessDenied;
    if (renameat(src.dir.get(), src.leaf.c_str(), dst.dir.get(), dst.leaf.c_str()) != 0)
      return IoResultFromErrno(errno);
    return IoResult::kOk;
  });
}

IoResult PosixHost::Replace(std::string_view from, std::string_view to) {
  char drive = DriveOfPath(from, impl_->current);
  if (DriveOfPath(to, impl_->current) != drive) return IoResult::kNotSameDevice;
  return impl_->OnEntry(
      from, true,
      [&](Impl::Located& src, const struct stat& st) {
        if (src.leaf.empty() || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
          return IoResult::kAccessDenied;
        Impl::Located dst;
        IoResult r = impl_->Locate(to, &dst);
        if (!Ok(r)) return r;
        if (dst.leaf.empty()) return IoResult::kAccessDenied;
        struct stat old;
        const bool existed =
            fstatat(dst.dir.get(), dst.leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        if (existed && S_ISDIR(old.st_mode)) return IoResult::kAccessDenied;
        if (renameat(src.dir.get(), src.leaf.c_str(), dst.dir.get(), dst.leaf.c_str()) != 0)
          return IoResultFromErrno(errno);
        // The replaced file's bytes leave the drive.
        CapAccount* a = dst.drive->account.get();
        if (existed && S_ISREG(old.st_mode) && a && a->counted)
          a->used -= std::min<uint64_t>(a->used, static_cast<uint64_t>(old.st_size));
        return IoResult::kOk;
      },
      true);
}

IoResult PosixHost::GetAttr(std::string_view path, uint8_t* attr) {
  SetLastDosError(0);
  return SetDosError(impl_->OnEntry(path, false, [&](Impl::Located& loc, const struct stat& st) {
    *attr = AttrOf(loc.leaf, st);
    return IoResult::kOk;
  }));
}

IoResult PosixHost::SetAttr(std::string_view path, uint8_t attr) {
  SetLastDosError(0);
  return SetDosError(impl_->OnEntry(path, true, [&](Impl::Located& loc, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return IoResult::kOk;  // directories keep their permissions
    mode_t mode = st.st_mode & 07777;
    if (attr & kAttrReadOnly)
      mode &= ~static_cast<mode_t>(0222);
    else
      mode |= S_IWUSR;
    if (attr & kAttrExecute)
      mode |= (mode & 0444) >> 2;
    else
      mode &= ~static_cast<mode_t>(0111);
    if (fchmodat(loc.dir.get(), loc.leaf.c_str(), mode, 0) != 0) return IoResultFromErrno(errno);
    return IoResult::kOk;
  }));
}

IoResult PosixHost::MakeLink(std::string_view path, std::string_view target) {
  char drive = DriveOfPath(path, impl_->current);
  return impl_->WithRetry(drive, true, [&] {
    Impl::Located loc;
    IoResult r = impl_->Locate(path, &loc);
    if (!Ok(r)) return r;
    if (loc.leaf.empty() || target.empty() || target.find('\0') != std::string_view::npos)
      return IoResult::kAccessDenied;
    if (symlinkat(std::string(target).c_str(), loc.dir.get(), loc.leaf.c_str()) != 0)
      return IoResultFromErrno(errno);
    return IoResult::kOk;
  });
}

IoResult PosixHost::SetHostStat(std::string_view path, const HostStat& stat, bool owner) {
  char drive = DriveOfPath(path, impl_->current);
  return impl_->WithRetry(drive, true, [&] {
    Impl::Located loc;
    IoResult r = impl_->Locate(path, &loc);
    if (!Ok(r)) return r;
    if (loc.leaf.empty()) return IoResult::kAccessDenied;  // a root keeps its own
    struct stat st;
    if (fstatat(loc.dir.get(), loc.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return IoResultFromErrno(errno);
    const bool link = S_ISLNK(st.st_mode);
    if (owner &&
        fchownat(loc.dir.get(), loc.leaf.c_str(), stat.uid, stat.gid, AT_SYMLINK_NOFOLLOW) != 0)
      return IoResultFromErrno(errno);
    if (!link) {
      // Without its owner a file must not become setuid or setgid for whoever restored it.
      const mode_t mode = stat.mode & (owner ? 07777 : 01777);
      if (fchmodat(loc.dir.get(), loc.leaf.c_str(), mode, 0) != 0) return IoResultFromErrno(errno);
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(stat.mtime_sec);
    times[1].tv_nsec = static_cast<long>(stat.mtime_nsec % 1000000000u);
    if (utimensat(loc.dir.get(), loc.leaf.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 &&
        !(link && errno == EOPNOTSUPP))
      return IoResultFromErrno(errno);
    return IoResult::kOk;
  });
}

bool PosixHost::SetsOwners() {
  static const bool privileged = geteuid() == 0;  // the run's user does not change
  return privileged;
}

bool PosixHost::OwnerName(uint32_t uid, std::string* name) {
  char buf[4096];
  struct passwd pw, *found = nullptr;
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) != 0 || found == nullptr) return false;
  *name = found->pw_name;
  return true;
}

bool PosixHost::GroupName(uint32_t gid, std::string* name) {
  char buf[4096];
  struct group gr, *found = nullptr;
  if (getgrgid_r(gid, &gr, buf, sizeof buf, &found) != 0 || found == nullptr) return false;
  *name = found->gr_name;
  return true;
}

bool PosixHost::OwnerNumber(std::string_view name, uint32_t* uid) {
  char buf[4096];
  struct passwd pw, *found = nullptr;
  const std::string text(name);
  if (getpwnam_r(text.c_str(), &pw, buf, sizeof buf, &found) != 0 || found == nullptr) return false;
  *uid = found->pw_uid;
  return true;
}

bool PosixHost::GroupNumber(std::string_view name, uint32_t* gid) {
  char buf[4096];
  struct group gr, *found = nullptr;
  const std::string text(name);
  if (getgrnam_r(text.c_str(), &gr, buf, sizeof buf, &found) != 0 || found == nullptr) return false;
  *gid = found->gr_gid;
  return true;
}

void PosixHost::RefuseLinksInPaths(bool on) { impl_->no_links = on; }

IoResult PosixHost::GetFileTime(std::string_view path, uint32_t* packed) {
  return impl_->OnEntry(path, false, [&](Impl::Located&, const struct stat& st) {
    *packed = DosTimeFromHost(st.st_mtime);
    return IoResult::kOk;
  });
}

IoResult PosixHost::SetFileTime(std::string_view path, uint32_t packed) {
  return impl_->OnEntry(path, true, [&](Impl::Located& loc, const struct stat&) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = HostTimeFromDos(packed);
    times[1].tv_nsec = 0;
    if (loc.leaf.empty()) return IoResult::kAccessDenied;  // a root has no time to set
    if (utimensat(loc.dir.get(), loc.leaf.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
      return IoResultFromErrno(errno);
    return IoResult::kOk;
  });
}

// ---- Directory search --------------------------------------------------------------------

namespace {

struct PosixSearch final : SearchState {
  UniqueFd dir;  // the directory searched, for fstatat
  // The matching names, each ended by a NUL so that fstatat takes it where it lies, and
  // where each starts, in the order they are found: "." and ".." first, then byte order.
  struct Name {
    size_t start;
    size_t size;
  };
  std::string text;
  std::vector<Name> names;
  size_t next = 0;
  uint8_t attr = 0;
  // The last modification time converted: the files of a directory often share one, and
  // the conversion to local time is the dearest step of an entry after the stat.
  time_t last_mtime = 0;
  uint32_t last_packed = 0;
  bool have_time = false;

  std::string_view View(const Name& n) const { return {text.data() + n.start, n.size}; }
  void Add(std::string_view name) {
    names.push_back(Name{text.size(), name.size()});
    text.append(name);
    text.push_back('\0');
  }
  uint32_t PackedTime(time_t mtime) {
    if (!have_time || mtime != last_mtime) {
      last_packed = DosTimeFromHost(mtime);
      last_mtime = mtime;
      have_time = true;
    }
    return last_packed;
  }
};

SearchRec::Unlisted::Kind UnlistedKindOf(unsigned char type) {
  switch (type) {
    case DT_LNK:
      return SearchRec::Unlisted::Kind::kLink;
    case DT_SOCK:
      return SearchRec::Unlisted::Kind::kSocket;
    case DT_FIFO:
      return SearchRec::Unlisted::Kind::kPipe;
    default:
      return SearchRec::Unlisted::Kind::kDevice;
  }
}

// The next entry of a search that passes the type and attribute filter.
IoResult NextEntry(PosixSearch& s, SearchRec* rec) {
  while (s.next < s.names.size()) {
    const std::string_view view = s.View(s.names[s.next++]);
    struct stat st;
    // The names are in their DOS form: one holding U+F05C has "\" on the host.
    const bool held = HoldsHeldBackslash(view);
    const char* host_name = view.data();
    std::string converted;
    if (held) {
      converted = HostNameOfDos(view);
      host_name = converted.c_str();
    }
    if (fstatat(s.dir.get(), host_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    const bool link = S_ISLNK(st.st_mode) && (s.attr & kAttrFindLinks) != 0;
    if (!Listed(st) && !link) continue;
    uint8_t attr = link ? static_cast<uint8_t>(AttrOf(view, st) & kAttrHidden) | kAttrArchive
                        : AttrOf(view, st);
    uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
    if (special & ~s.attr) continue;
    rec->name.assign(view);
    rec->attr = attr;
    rec->time = s.PackedTime(st.st_mtime);
    FillHostStat(s.dir.get(), host_name, st, &rec->host);
    rec->size = rec->host.size;
    return IoResult::kOk;
  }
  return IoResult::kNoMoreFiles;
}

// Reads the directory open at `dir` once, "." and ".." left out: `each` gets every entry's
// name and type (DT_*), the type asked of the entry itself only where the directory leaves
// it out, and DT_UNKNOWN for an entry gone meanwhile.
template <class Each>
IoResult ReadDirectory(int dir, Each&& each) {
  int f = dup(dir);
  DIR* dp = f >= 0 ? fdopendir(f) : nullptr;
  if (!dp) {
    if (f >= 0) ::close(f);
    return IoResultFromErrno(errno, ErrnoSite::kDirectory);
  }
  int read_error = 0;
  for (;;) {
    errno = 0;
    struct dirent* e = readdir(dp);
    if (!e) {
      read_error = errno;
      break;
    }
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        type = static_cast<unsigned char>(IFTODT(st.st_mode));
    }
    each(n, type);
  }
  closedir(dp);
  return read_error ? IoResultFromErrno(read_error, ErrnoSite::kDirectory) : IoResult::kOk;
}

}  // namespace

IoResult PosixHost::FindFirst(std::string_view path, uint8_t attr, SearchRec* rec) {
  SetLastDosError(0);
  rec->passed_over.clear();
  rec->unlisted.clear();
  rec->state.reset();
  char drive = DriveOfPath(path, impl_->current);
  return SetDosError(impl_->WithRetry(drive, false, [&] {
    DosPath dos;
    IoResult r = impl_->Resolve(path, &dos);
    if (!Ok(r)) return r;
    if (dos.IsRoot()) return IoResult::kPathNotFound;  // no mask
    DosMask mask(dos.parts.back());
    dos.parts.pop_back();
    auto search = std::make_unique<PosixSearch>();
    r = impl_->OpenDir(dos, O_RDONLY, &search->dir);
    if (!Ok(r)) return r;
    search->attr = attr;
    if (attr == kAttrVolume) return IoResult::kNoMoreFiles;  // no volume labels here
    if (!dos.IsRoot()) {
      for (const char* d : {".", ".."})
        if (mask.Matches(d)) search->Add(d);
    }
    const size_t dots = search->names.size();
    const bool root = dos.IsRoot();
    r = ReadDirectory(search->dir.get(), [&](std::string_view n, unsigned char type) {
      if (root && n == kMediaLockName) return;
      // Links, devices, pipes and sockets are never listed; they are named apart.
      const bool wanted_link = type == DT_LNK && (attr & kAttrFindLinks) != 0;
      if (type != DT_UNKNOWN && type != DT_REG && type != DT_DIR && !wanted_link) {
        if (mask.Matches(n)) rec->unlisted.push_back({std::string(n), UnlistedKindOf(type)});
        return;
      }
      // A name that holds U+F05C already could not be told from one whose "\" is held so.
      if (HoldsHeldBackslash(n)) {
        if (mask.Matches(n)) rec->passed_over.emplace_back(n);
        return;
      }
      if (n.find('\\') != std::string_view::npos) {
        const std::string dos_name = DosNameOfHost(n);
        if (mask.Matches(dos_name)) search->Add(dos_name);
        return;
      }
      if (mask.Matches(n)) search->Add(n);
    });
    if (!Ok(r)) return r;
    // Byte order of the names: string_view compares as unsigned characters.
    const PosixSearch& found = *search;
    std::sort(search->names.begin() + static_cast<std::ptrdiff_t>(dots), search->names.end(),
              [&found](const PosixSearch::Name& a, const PosixSearch::Name& b) {
                return found.View(a) < found.View(b);
              });
    std::sort(rec->passed_over.begin(), rec->passed_over.end());
    std::sort(
        rec->unlisted.begin(), rec->unlisted.end(),
        [](const SearchRec::Unlisted& a, const SearchRec::Unlisted& b) { return a.name < b.name; });
    r = NextEntry(*search, rec);
    rec->state = std::move(search);
    return r;
  }));
}

IoResult PosixHost::FindNext(SearchRec* rec) {
  SetLastDosError(0);
  rec->passed_over.clear();
  rec->unlisted.clear();
  auto* search = dynamic_cast<PosixSearch*>(rec->state.get());
  if (!search) return SetDosError(IoResult::kNoMoreFiles);
  return SetDosError(NextEntry(*search, rec));
}

// The directory is read once and its entries' types come from the directory itself: no
// entry is examined unless the file system leaves its type out.
IoResult PosixHost::ListNames(std::string_view dir_path, std::string_view mask_text,
                              DirectoryNames* out) {
  SetLastDosError(0);
  out->files.clear();
  out->dirs.clear();
  const std::string path = std::string(dir_path) + "\\" + std::string(mask_text);
  char drive = DriveOfPath(path, impl_->current);
  return SetDosError(impl_->WithRetry(drive, false, [&] {
    out->files.clear();
    out->dirs.clear();
    DosPath dos;
    IoResult r = impl_->Resolve(path, &dos);
    if (!Ok(r)) return r;
    if (dos.IsRoot()) return IoResult::kPathNotFound;
    DosMask mask(dos.parts.back());
    dos.parts.pop_back();
    UniqueFd fd;
    r = impl_->OpenDir(dos, O_RDONLY, &fd);
    if (!Ok(r)) return r;
    const bool root = dos.IsRoot();
    r = ReadDirectory(fd.get(), [&](std::string_view n, unsigned char type) {
      if (root && n == kMediaLockName) return;
      if ((type != DT_REG && type != DT_DIR) || HoldsHeldBackslash(n)) return;
      const std::string dos_name = DosNameOfHost(n);
      if (type == DT_DIR) out->dirs.push_back(dos_name);
      if (mask.Matches(dos_name)) out->files.push_back(dos_name);
    });
    if (!Ok(r)) return r;
    std::sort(out->files.begin(), out->files.end());
    std::sort(out->dirs.begin(), out->dirs.end());
    return IoResult::kOk;
  }));
}

// ---- Space, country, programs, devices, the rest ----------------------------------------

IoResult PosixHost::FreeSpace(char letter, uint64_t* bytes) {
  if (!letter) letter = impl_->current;
  DriveState* d = impl_->State(letter);
  if (!d) return IoResult::kDriveNotReady;
  return impl_->WithRetry(letter, false, [&] {
    UniqueFd root;
    IoResult r = impl_->OpenRoot(*d, &root);
    if (!Ok(r)) return r;
    struct statvfs vfs;
    if (fstatvfs(root.get(), &vfs) != 0) return IoResultFromErrno(errno);
    uint64_t free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (d->spec.cap) {
      uint64_t used = impl_->Account(*d)->used;
      uint64_t left = d->spec.cap > used ? d->spec.cap - used : 0;
      free_bytes = std::min(free_bytes, left);
    }
    *bytes = free_bytes;
    return IoResult::kOk;
  });
}

int PosixHost::CountryInfo(std::array<uint8_t, 32>* data) {
  *data = CountryDataFromEnvironment();
  return CountryCodeFromEnvironment();
}

namespace {

// Runs argv in `dir` with QV_DRIVES set to the map the program runs with, and waits.
IoResult Spawn(const std::vector<std::string>& argv, const std::string& dir,
               const std::vector<std::pair<std::string, std::string>>& env_set, int* exit_code) {
  std::vector<std::string> env_strings;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : env_set)
      replaced = replaced || (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                              entry[name.size()] == '=');
    if (!replaced) env_strings.emplace_back(entry);
  }
  for (const auto& [name, value] : env_set) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp, args;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (std::string& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  // As system() does: the child gets the keyboard signals, the program waits.
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      // The current directory is gone (a medium changed): start where the program is.
    }
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  IoResult r = IoResult::kOk;
  if (pid < 0) {
    r = IoResultFromErrno(errno);
  } else {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    *exit_code = WIFEXITED(status)     ? WEXITSTATUS(status)
                 : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                       : 1;
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return r;
}

// A program named without "/" is looked up along PATH; one with "/" must be executable.
bool Runnable(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    size_t end = dirs.find(':', pos);
    if (end == std::string_view::npos) end = dirs.size();
    std::string dir(dirs.substr(pos, end - pos));
    if (dir.empty()) dir = ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace

IoResult PosixHost::RunCommand(std::string_view command, int* exit_code) {
  std::string_view cmd = command;
  while (!cmd.empty() && cmd.front() == ' ') cmd.remove_prefix(1);
  if (cmd.size() >= 2 && cmd[0] == '/' && (cmd[1] == 'C' || cmd[1] == 'c') &&
      (cmd.size() == 2 || cmd[2] == ' ')) {
    cmd.remove_prefix(cmd.size() == 2 ? 2 : 3);
  }
  if (cmd.empty()) return RunShell("", exit_code);
  const char* comspec = std::getenv("COMSPEC");
  std::string interpreter = comspec && *comspec ? comspec : "/bin/sh";
  if (!Runnable(interpreter)) return IoResult::kFileNotFound;
  DosPath cur;
  std::string cwd;
  if (Ok(impl_->Resolve(std::string(1, impl_->current) + ":", &cur)))
    (void)HostPath(cur.ToString(), &cwd);
  return Spawn({interpreter, "-c", std::string(cmd)}, cwd, {{"QV_DRIVES", DriveMapText()}},
               exit_code);
}

IoResult PosixHost::RunShell(std::string_view prompt, int* exit_code) {
  const char* shell = std::getenv("SHELL");
  std::string program = shell && *shell ? shell : "/bin/sh";
  if (!Runnable(program)) return IoResult::kFileNotFound;
  DosPath cur;
  std::string cwd;
  if (Ok(impl_->Resolve(std::string(1, impl_->current) + ":", &cur)))
    (void)HostPath(cur.ToString(), &cwd);
  const char* ps1 = std::getenv("PS1");
  std::string base = ps1 && *ps1 ? ps1 : "$ ";
  std::string p(prompt);
  return Spawn({program, "-i"}, cwd,
               {{"QV_DRIVES", DriveMapText()}, {"PS1", p + base}, {"PROMPT", p + base}}, exit_code);
}

std::string PosixHost::DevicePath(Device device) { return impl_->devices.PathOf(device); }

IoResult PosixHost::OpenDevice(Device device, std::unique_ptr<File>* file) {
  const std::string& path = impl_->devices.PathOf(device);
  // Non-blocking while opening, so a serial port without carrier does not hang the program.
  int f = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (f < 0) return IoResultFromErrno(errno);
  fcntl(f, F_SETFL, fcntl(f, F_GETFL) & ~O_NONBLOCK);
  *file =
      std::make_unique<PosixFile>(UniqueFd(f), true, DeviceName(device), '\0', nullptr, 0, nullptr);
  return IoResult::kOk;
}

void PosixHost::Bell() {
  if (isatty(STDOUT_FILENO)) (void)!write(STDOUT_FILENO, "\a", 1);
}

uint32_t PosixHost::MemAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kb = 0;
  std::string unit;
  while (in >> key >> kb) {
    std::getline(in, unit);
    if (key == "MemAvailable:")
      return static_cast<uint32_t>(std::min<uint64_t>(kb * 1024, UINT32_MAX));
  }
  return 0;
}

bool PosixHost::LowMemory() { return impl_->heap_limit && AllocatedBytes() >= *impl_->heap_limit; }

uint32_t PosixHost::Now() { return DosTimeNow(); }

}  // namespace qv
