/*
 * Adapts a host-layer File to the engine's VolumeFileIo. Open and Create make the File through
 * CurrentHost() and wrap it. Each ReadAt and WriteAt then seeks and transfers, returning the
 * host's IoResult as an int and noting whether the seek was what failed.
 */
#include "format/host_volume_file.h"

namespace qv::volume {

HostVolumeFile::~HostVolumeFile() = default;

std::unique_ptr<HostVolumeFile> HostVolumeFile::Open(std::string_view dos_path, int& io,
                                                     OpenMode mode) {
  std::string found;
  std::string name(dos_path);
  // When the host finds a matching name, that name replaces the given one; otherwise the path is
  // opened as given.
  if (Ok(CurrentHost().MatchName(dos_path, &found))) name = found;
  std::unique_ptr<File> file;
  IoResult r = CurrentHost().Open(name, mode, &file);
  io = ToInt(r);
  if (!Ok(r) || !file) {
    // A failure that still maps to 0, or a success that produced no File, is reported as access
    // denied, so a null result never comes with io 0.
    if (io == 0) io = ToInt(IoResult::kAccessDenied);
    return nullptr;
  }
  return std::make_unique<HostVolumeFile>(std::move(file));
}

std::unique_ptr<HostVolumeFile> HostVolumeFile::Create(std::string_view dos_path, int& io) {
  std::unique_ptr<File> file;
  // A volume file holds copies of the files backed up, private ones among them.
  IoResult r = CurrentHost().Create(dos_path, &file, FileAccess::kOwnerOnly);
  io = ToInt(r);
  if (!Ok(r) || !file) {
    if (io == 0) io = ToInt(IoResult::kAccessDenied);
    return nullptr;
  }
  return std::make_unique<HostVolumeFile>(std::move(file));
}

int64_t HostVolumeFile::Size() {
  int64_t size = 0;
  // A closed file returns -1 without asking the host and leaves size_failure_ untouched.
  if (closed_) return -1;
  const IoResult r = file_->Size(&size);
  if (!Ok(r)) {
    size_failure_ = ToInt(r);
    return -1;
  }
  return size;
}

int HostVolumeFile::ReadAt(int64_t offset, std::span<uint8_t> out) {
  seek_failed_ = false;
  IoResult r = file_->Seek(offset);
  if (!Ok(r)) {
    seek_failed_ = true;
    return ToInt(r);
  }
  return ToInt(file_->Read(out.data(), out.size(), nullptr));
}

int HostVolumeFile::WriteAt(int64_t offset, std::span<const uint8_t> bytes) {
  seek_failed_ = false;
  IoResult r = file_->Seek(offset);
  if (!Ok(r)) {
    seek_failed_ = true;
    return ToInt(r);
  }
  size_t written = 0;
  r = file_->Write(bytes.data(), bytes.size(), &written);
  // A write that succeeded but moved fewer bytes than asked counts as a disk-write failure.
  if (Ok(r) && written != bytes.size()) r = IoResult::kDiskWrite;
  return ToInt(r);
}

int HostVolumeFile::Flush() { return ToInt(file_->Flush()); }

int HostVolumeFile::Close() {
  // A second Close returns 0 and does not touch the closed File.
  if (closed_) return 0;
  closed_ = true;
  return ToInt(file_->Close());
}

}  // namespace qv::volume
