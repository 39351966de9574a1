// A volume file opened through the host layer (DOS paths, drives, the fault host in tests).
// Results are the host's I/O result codes as numbers (0 success, 100 a short read, 101 disk
// full, ...). The adapter remembers whether the last failure came from the seek or from
// the transfer, since the engine reports the two under different codes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"
#include "format/volume_format_file.h"

namespace qv::volume {

class HostVolumeFile : public VolumeFileIo {
 public:
  explicit HostVolumeFile(std::unique_ptr<File> file) : file_(std::move(file)) {}
  ~HostVolumeFile() override;

  // Opens an existing volume file (for reading and writing unless `mode` says otherwise);
  // its name is found as a volume file's name is (exactly, else with case ignored). `io`
  // receives the result.
  static std::unique_ptr<HostVolumeFile> Open(std::string_view dos_path, int& io,
                                              OpenMode mode = OpenMode::kReadWrite);
  // Creates (or empties) a volume file.
  static std::unique_ptr<HostVolumeFile> Create(std::string_view dos_path, int& io);

  int64_t Size() override;
  int ReadAt(int64_t offset, std::span<uint8_t> out) override;
  int WriteAt(int64_t offset, std::span<const uint8_t> bytes) override;

  // Forces what was written to the medium.
  int Flush();
  // Closes the file (flushing it when the verify switch is on). Later calls fail.
  int Close();
  bool last_failure_was_seek() const { return seek_failed_; }
  // The I/O result of the last Size() that failed (0: none has).
  int size_failure() const { return size_failure_; }
  const std::string& DosName() const { return file_->DosName(); }

 private:
  std::unique_ptr<File> file_;
  bool seek_failed_ = false;
  int size_failure_ = 0;
  bool closed_ = false;
};

}  // namespace qv::volume
