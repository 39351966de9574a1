// The catalog of the scale benchmarks: 1,000,000 files in 50,000 directories, one
// directory (C:\TOP000) holding 200,000 of them, every file backed up in one block. Built
// in memory, as logging and a load would leave it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "catalog/backup_set.h"
#include "volset/volume_objects.h"

namespace qv::bench {

using namespace qv::catalog;

constexpr int kFiles = 1'000'000;
constexpr int kTopDirs = 100;
constexpr int kSubdirsPerTop = 499;  // 100 + 100 * 499 = 50,000 directories
constexpr int kBigDirFiles = 200'000;

// A name order that is not the entry order, so that insertion is not always at the end.
inline uint32_t Scramble(uint32_t i, uint32_t n) {
  return static_cast<uint32_t>((i * 2654435761ull) % n);
}

// The host information a backup here keeps with a file: its owner, mode, exact time, size
// and the record of its directory on the media.
inline HostInfo FileHostInfo(uint32_t k, int32_t size, uint32_t record) {
  static const HostOwner kOwner{1000, 1000, "user", "users"};
  HostInfo info = HostInfo::Make(HostStat::Kind::kFile, 0644, &kOwner, 1700000000 + k,
                                 k * 7919u % 1000000000u, size, {});
  info.record = record;
  return info;
}

inline std::unique_ptr<FileEntry> MakeFile(const std::string& name, const DirectoryEntry& dir,
                                           uint32_t k, uint32_t record = 0) {
  FileInfo fi{static_cast<int32_t>(0x5A000000 + (k % 86400)), 0x20,
              static_cast<int32_t>(k % 1'000'000)};
  BackupInfo bi{fi.time, fi.attr, fi.size, fi.size / 2};
  StatusBlock st;
  st.backup_state = 'b';
  auto file = std::make_unique<FileEntry>(name, fi, bi, st, 1, &dir.path());
  if (record != 0) file->Newest()->host = FileHostInfo(k, fi.size, record);
  file->Newest()->chunks().Append(
      std::make_unique<volume::ChunkLocator>(static_cast<int32_t>(k + 1), 1, 1, 1));
  return file;
}

// With a set, each file gets host information and the directory a record of it.
inline void AddFiles(DirectoryEntry& dir, int count, uint32_t& serial, BackupSet* set = nullptr) {
  uint32_t record = 0;
  if (set != nullptr) {
    record = set->AddHostRecord(std::make_unique<volume::ChunkLocator>(
        0, int16_t{1}, static_cast<int32_t>(2'000'000 + record), uint8_t{4}));
    static const HostOwner kOwner{1000, 1000, "user", "users"};
    dir.host = HostInfo::Make(HostStat::Kind::kDirectory, 0755, &kOwner, 1700000000, 1, 0, {});
    dir.host.record = record;
  }
  char name[32];
  for (int i = 0; i < count; ++i) {
    uint32_t k = Scramble(static_cast<uint32_t>(i), static_cast<uint32_t>(count) | 1u);
    static const char* const kExt[] = {"TXT", "DOC", "EXE", "BAK", "DAT", "C"};
    std::snprintf(name, sizeof name, "F%07u.%s", k, kExt[(serial + k) % 6]);
    dir.Insert(MakeFile(name, dir, serial++, record));
  }
}

inline std::unique_ptr<SubdirLink> MakeDir(const std::string& path) {
  FileInfo fi{0x5A000000, 0x10, 0};
  return std::make_unique<SubdirLink>(path, fi, BackupInfo{}, StatusBlock{}, 1);
}

// With `host_info`, as a backup here leaves it: host information on every version and
// directory, one record of it per directory.
inline std::unique_ptr<BackupSet> BuildCatalog(bool host_info = false) {
  RegisterEngineTypes();
  auto set = std::make_unique<BackupSet>("C", "*.* -*.BAK -*.~* -*.TMP", "*.DOC *.TXT");
  set->base_name = "SCALE";
  set->volumes().Append(std::make_unique<volume::DiskVolume>());
  auto drive = std::make_unique<DriveEntry>("C:\\", 'C', 1);
  DirectoryEntry& root = drive->root();
  uint32_t serial = 0;
  int dirs = 0;
  const int small_dirs = kTopDirs * kSubdirsPerTop + kTopDirs - 1;
  const int per_dir = (kFiles - kBigDirFiles) / small_dirs;
  int left = kFiles - kBigDirFiles - per_dir * small_dirs;
  char path[64];
  for (int t = 0; t < kTopDirs; ++t) {
    std::snprintf(path, sizeof path, "C:\\TOP%03d", t);
    auto top_link = MakeDir(path);
    DirectoryEntry& top = top_link->directory();
    top.has_subdirs = true;
    ++dirs;
    if (t == 0) {
      AddFiles(top, kBigDirFiles, serial, host_info ? set.get() : nullptr);
    } else {
      AddFiles(top, per_dir + left, serial, host_info ? set.get() : nullptr);
      left = 0;
    }
    for (int s = 0; s < kSubdirsPerTop; ++s) {
      std::snprintf(path, sizeof path, "C:\\TOP%03d\\SUB%04d", t, s);
      auto link = MakeDir(path);
      AddFiles(link->directory(), per_dir, serial, host_info ? set.get() : nullptr);
      top.Insert(std::move(link));
      ++dirs;
    }
    root.Insert(std::move(top_link));
  }
  root.has_subdirs = true;
  set->AddDrive(std::move(drive));
  if (serial != kFiles || dirs != 50'000) std::abort();
  return set;
}

}  // namespace qv::bench
