// A host that passes every call to another host: the base of a host that changes a few
// calls of the one it wraps (FaultHost) and overrides only those. Files and searches are
// the inner host's own.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace qv {

// Each virtual call goes to inner_ with its arguments unchanged and returns the inner result. A
// subclass overrides only the calls it alters and reaches the wrapped host through inner().
class ForwardingHost : public Host {
 public:
  // `inner` is not owned and must outlive this host and every file opened through it.
  explicit ForwardingHost(Host* inner) : inner_(inner) {}

  // Deferred-flush scopes belong wholly to the inner host. A subclass that keeps its own per-scope
  // state overrides all three calls together, as FaultHost does.
  void BeginDeferredFlush() override { inner_->BeginDeferredFlush(); }
  void FlushDeferred(std::vector<FlushFailure>* failures) override {
    inner_->FlushDeferred(failures);
  }
  void EndDeferredFlush(std::vector<FlushFailure>* failures) override {
    inner_->EndDeferredFlush(failures);
  }

  // Directory caching is left wholly to the inner host.
  void BeginDirectoryCache() override { inner_->BeginDirectoryCache(); }
  void EndDirectoryCache() override { inner_->EndDirectoryCache(); }

  std::vector<DriveInfo> Drives() override { return inner_->Drives(); }
  DriveInfo Drive(char letter) override { return inner_->Drive(letter); }
  char CurrentDrive() override { return inner_->CurrentDrive(); }
  IoResult SetCurrentDrive(char letter) override { return inner_->SetCurrentDrive(letter); }
  IoResult GetCurrentDir(char letter, std::string* dos_path) override {
    return inner_->GetCurrentDir(letter, dos_path);
  }
  LockAttempt TakeLock(std::string_view path, std::unique_ptr<HostLock>* lock) override {
    return inner_->TakeLock(path, lock);
  }
  IoResult MakeLink(std::string_view path, std::string_view target) override {
    return inner_->MakeLink(path, target);
  }
  IoResult SetHostStat(std::string_view path, const HostStat& stat, bool owner) override {
    return inner_->SetHostStat(path, stat, owner);
  }
  bool SetsOwners() override { return inner_->SetsOwners(); }
  bool OwnerName(uint32_t uid, std::string* name) override { return inner_->OwnerName(uid, name); }
  bool GroupName(uint32_t gid, std::string* name) override { return inner_->GroupName(gid, name); }
  bool OwnerNumber(std::string_view name, uint32_t* uid) override {
    return inner_->OwnerNumber(name, uid);
  }
  bool GroupNumber(std::string_view name, uint32_t* gid) override {
    return inner_->GroupNumber(name, gid);
  }
  void RefuseLinksInPaths(bool on) override { inner_->RefuseLinksInPaths(on); }
  LockAttempt TakeMediaLock(char letter, std::unique_ptr<HostLock>* lock) override {
    return inner_->TakeMediaLock(letter, lock);
  }
  IoResult ChangeDir(std::string_view path) override { return inner_->ChangeDir(path); }
  // Default arguments follow the static type of the call: through a Host pointer, the defaults
  // declared in Host apply, not these.
  IoResult MakeDir(std::string_view path, FileAccess access = FileAccess::kShared) override {
    return inner_->MakeDir(path, access);
  }
  IoResult RemoveDir(std::string_view path) override { return inner_->RemoveDir(path); }
  std::string StartDirectory() override { return inner_->StartDirectory(); }
  char StartDriveForRun() override { return inner_->StartDriveForRun(); }

  IoResult InsertDisk(char letter, int disk, bool blank) override {
    return inner_->InsertDisk(letter, disk, blank);
  }
  bool DiskInBox(char letter, int disk) override { return inner_->DiskInBox(letter, disk); }
  void MediumChanged(char letter) override { inner_->MediumChanged(letter); }

  // FaultHost::Full uses this to build the resolved DOS path that faults match against.
  IoResult ResolvePath(std::string_view path, DosPath* out) override {
    return inner_->ResolvePath(path, out);
  }
  IoResult HostPath(std::string_view path, std::string* host_path) override {
    return inner_->HostPath(path, host_path);
  }
  IoResult CanonicalName(std::string_view path, std::string* name) override {
    return inner_->CanonicalName(path, name);
  }
  IoResult MatchName(std::string_view path, std::string* found) override {
    return inner_->MatchName(path, found);
  }

  // Returns the inner host's own file object unwrapped, so its later calls bypass this host.
  IoResult Open(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) override {
    return inner_->Open(path, mode, file);
  }
  IoResult Create(std::string_view path, std::unique_ptr<File>* file,
                  FileAccess access = FileAccess::kShared) override {
    return inner_->Create(path, file, access);
  }
  IoResult CreateNew(std::string_view path, std::unique_ptr<File>* file,
                     FileAccess access = FileAccess::kShared) override {
    return inner_->CreateNew(path, file, access);
  }
  IoResult Erase(std::string_view path) override { return inner_->Erase(path); }
  IoResult Rename(std::string_view from, std::string_view to) override {
    return inner_->Rename(from, to);
  }
  IoResult Replace(std::string_view from, std::string_view to) override {
    return inner_->Replace(from, to);
  }
  IoResult GetAttr(std::string_view path, uint8_t* attr) override {
    return inner_->GetAttr(path, attr);
  }
  IoResult SetAttr(std::string_view path, uint8_t attr) override {
    return inner_->SetAttr(path, attr);
  }
  IoResult GetFileTime(std::string_view path, uint32_t* packed) override {
    return inner_->GetFileTime(path, packed);
  }
  IoResult SetFileTime(std::string_view path, uint32_t packed) override {
    return inner_->SetFileTime(path, packed);
  }

  // rec holds the inner host's search state, and FindNext passes it back unchanged. A subclass
  // that replaces rec->state in FindFirst therefore also overrides FindNext.
  IoResult FindFirst(std::string_view path, uint8_t attr, SearchRec* rec) override {
    return inner_->FindFirst(path, attr, rec);
  }
  IoResult FindNext(SearchRec* rec) override { return inner_->FindNext(rec); }
  // Calls ListNames on inner_, so the listing never passes through this object's FindFirst or
  // FindNext overrides.
  IoResult ListNames(std::string_view dir_path, std::string_view mask,
                     DirectoryNames* out) override {
    return inner_->ListNames(dir_path, mask, out);
  }

  IoResult FreeSpace(char letter, uint64_t* bytes) override {
    return inner_->FreeSpace(letter, bytes);
  }
  // Returns whatever the inner host returns and fills the same 32-byte buffer.
  int CountryInfo(std::array<uint8_t, 32>* data) override { return inner_->CountryInfo(data); }

  IoResult RunCommand(std::string_view command, int* exit_code) override {
    return inner_->RunCommand(command, exit_code);
  }
  IoResult RunShell(std::string_view prompt, int* exit_code) override {
    return inner_->RunShell(prompt, exit_code);
  }

  std::string DevicePath(Device device) override { return inner_->DevicePath(device); }
  IoResult OpenDevice(Device device, std::unique_ptr<File>* file) override {
    return inner_->OpenDevice(device, file);
  }
  // Bell, memory and time queries also go straight through.
  void Bell() override { inner_->Bell(); }
  uint32_t MemAvailable() override { return inner_->MemAvailable(); }
  bool LowMemory() override { return inner_->LowMemory(); }
  uint32_t Now() override { return inner_->Now(); }

 protected:
  // Protected so that only subclasses reach the wrapped host. The pointer is used without a null
  // check, so it must not be null.
  Host* inner() const { return inner_; }

 private:
  // Not owned: nothing here deletes it.
  Host* inner_;
};

}  // namespace qv
