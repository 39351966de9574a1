// The real host over POSIX (Linux): drives are host directories (QV_DRIVES), devices host
// paths (QV_DEVICES).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "host/host.h"

namespace qv {

// What a PosixHost is built from; FromEnvironment() fills it from the process.
struct PosixHostConfig {
  std::optional<std::string> drives;   // QV_DRIVES; unset or empty: C: is the working dir
  std::optional<std::string> devices;  // QV_DEVICES
  std::string working_dir;             // the host working directory at start (absolute)
  std::optional<uint64_t> heap_limit;  // QV_HEAP_LIMIT
};

class PosixHost final : public Host {
 public:
  // Builds the host, or returns nullptr with a one-line reason: a malformed QV_DRIVES or
  // QV_DEVICES entry, or a working directory on none of the mapped drives while every letter
  // from C: to Z: is taken (the program then ends with exit code 2). A working directory on
  // no mapped drive becomes, for this run, the first free letter from C: on. Creates
  // nothing on disk.
  static std::unique_ptr<PosixHost> Create(const PosixHostConfig& config, std::string* error);
  static std::unique_ptr<PosixHost> FromEnvironment(std::string* error);

  ~PosixHost() override;

  void BeginDeferredFlush() override;
  void FlushDeferred(std::vector<FlushFailure>* failures) override;
  void EndDeferredFlush(std::vector<FlushFailure>* failures) override;
  void BeginDirectoryCache() override;
  void EndDirectoryCache() override;
  std::vector<DriveInfo> Drives() override;
  DriveInfo Drive(char letter) override;
  char CurrentDrive() override;
  IoResult SetCurrentDrive(char letter) override;
  IoResult GetCurrentDir(char letter, std::string* dos_path) override;
  IoResult ChangeDir(std::string_view path) override;
  IoResult MakeDir(std::string_view path, FileAccess access = FileAccess::kShared) override;
  IoResult RemoveDir(std::string_view path) override;
  std::string StartDirectory() override;
  char StartDriveForRun() override;
  IoResult InsertDisk(char letter, int disk, bool blank) override;
  bool DiskInBox(char letter, int disk) override;
  void MediumChanged(char letter) override;
  IoResult ResolvePath(std::string_view path, DosPath* out) override;
  IoResult HostPath(std::string_view path, std::string* host_path) override;
  IoResult CanonicalName(std::string_view path, std::string* name) override;
  IoResult MatchName(std::string_view path, std::string* found) override;
  IoResult Open(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) override;
  IoResult Create(std::string_view path, std::unique_ptr<File>* file,
                  FileAccess access = FileAccess::kShared) override;
  LockAttempt TakeLock(std::string_view path, std::unique_ptr<HostLock>* lock) override;
  LockAttempt TakeMediaLock(char letter, std::unique_ptr<HostLock>* lock) override;
  IoResult CreateNew(std::string_view path, std::unique_ptr<File>* file,
                     FileAccess access = FileAccess::kShared) override;
  IoResult Erase(std::string_view path) override;
  IoResult Rename(std::string_view from, std::string_view to) override;
  IoResult Replace(std::string_view from, std::string_view to) override;
  IoResult GetAttr(std::string_view path, uint8_t* attr) override;
  IoResult SetAttr(std::string_view path, uint8_t attr) override;
  IoResult GetFileTime(std::string_view path, uint32_t* packed) override;
  IoResult SetFileTime(std::string_view path, uint32_t packed) override;
  IoResult MakeLink(std::string_view path, std::string_view target) override;
  IoResult SetHostStat(std::string_view path, const HostStat& stat, bool owner) override;
  bool SetsOwners() override;
  bool OwnerName(uint32_t uid, std::string* name) override;
  bool GroupName(uint32_t gid, std::string* name) override;
  bool OwnerNumber(std::string_view name, uint32_t* uid) override;
  bool GroupNumber(std::string_view name, uint32_t* gid) override;
  void RefuseLinksInPaths(bool on) override;
  IoResult FindFirst(std::string_view path, uint8_t attr, SearchRec* rec) override;
  IoResult FindNext(SearchRec* rec) override;
  IoResult ListNames(std::string_view dir_path, std::string_view mask,
                     DirectoryNames* out) override;
  IoResult FreeSpace(char letter, uint64_t* bytes) override;
  int CountryInfo(std::array<uint8_t, 32>* data) override;
  IoResult RunCommand(std::string_view command, int* exit_code) override;
  IoResult RunShell(std::string_view prompt, int* exit_code) override;
  std::string DevicePath(Device device) override;
  IoResult OpenDevice(Device device, std::unique_ptr<File>* file) override;
  void Bell() override;
  uint32_t MemAvailable() override;
  bool LowMemory() override;
  uint32_t Now() override;

  // The drive map in QV_DRIVES form, as child processes get it.
  std::string DriveMapText() const;

  struct Impl;

 private:
  struct Key {};  // only Create() builds a host

 public:
  explicit PosixHost(Key);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv
