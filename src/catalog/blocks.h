// The raw blocks of the catalog: copied in and out whole, stored exactly as held.
//   FileInfo    9 bytes: Time (longint, DOS packed), Attr (byte), Size (longint)
//   BackupInfo 13 bytes: Time, Attr, Size, StoredSize (longint)
//   StatusBlock 5 bytes: Mark (byte, non-zero true), BackupState, Exclusion, DiscardState,
//                        RestoreMark (characters)
//   SetStatistics 120 bytes: counters named by their byte offsets (see below)
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "framework/stream/object_stream.h"
#include "host/little_endian.h"

namespace qv::catalog {

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolumeLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

struct FileInfo {
  int32_t time = 0;
  uint8_t attr = 0;
  int32_t size = 0;

  void Read(stream::ObjectStream& s) {
    time = s.ReadLongint();
    attr = s.ReadByte();
    size = s.ReadLongint();
  }
  void Write(stream::ObjectStream& s) const {
    s.WriteLongint(time);
    s.WriteByte(attr);
    s.WriteLongint(size);
  }
  bool operator==(const FileInfo&) const = default;
};

struct BackupInfo {
  int32_t time = 0;
  uint8_t attr = 0;
  int32_t size = 0;
  int32_t stored_size = 0;

  void Read(stream::ObjectStream& s) {
    time = s.ReadLongint();
    attr = s.ReadByte();
    size = s.ReadLongint();
    stored_size = s.ReadLongint();
  }
  void Write(stream::ObjectStream& s) const {
    s.WriteLongint(time);
    s.WriteByte(attr);
    s.WriteLongint(size);
    s.WriteLongint(stored_size);
  }
  bool operator==(const BackupInfo&) const = default;
};

struct StatusBlock {
  uint8_t mark = 1;  // kept as the byte it was read as, so a block is stored as it came
  char backup_state = '-';
  char exclusion = '-';
  char discard_state = '-';
  char restore_mark = '-';

  bool marked() const { return mark != 0; }
  void Read(stream::ObjectStream& s) {
    mark = s.ReadByte();
    backup_state = static_cast<char>(s.ReadByte());
    exclusion = static_cast<char>(s.ReadByte());
    discard_state = static_cast<char>(s.ReadByte());
    restore_mark = static_cast<char>(s.ReadByte());
  }
  void Write(stream::ObjectStream& s) const {
    s.WriteByte(mark);
    s.WriteByte(static_cast<uint8_t>(backup_state));
    s.WriteByte(static_cast<uint8_t>(exclusion));
    s.WriteByte(static_cast<uint8_t>(discard_state));
    s.WriteByte(static_cast<uint8_t>(restore_mark));
  }
  bool operator==(const StatusBlock&) const = default;
};

inline bool IsBackupStateChar(char c) { return c == '+' || c == '-' || c == 'b' || c == 'i'; }
inline bool IsExclusionChar(char c) { return c == '-' || c == 'x'; }
inline bool IsDiscardChar(char c) { return c == '-' || c == '?' || c == 'd'; }
inline bool IsRestoreChar(char c) { return c == '-' || c == 'r'; }

// The 120-byte statistics record, held as its bytes. Fields are longints unless the offset
// table says otherwise; the constants name each offset.
//
// The stored longints are 32-bit; the figures they hold (bytes above all) are not bounded so
// here. Every longint is therefore also held as a 64-bit value in memory, which is what
// Long returns and what the counters add to; the stored bytes follow it, held at the
// 32-bit limits instead of wrapping (StoredLong reads them, as the file has them).
class SetStatistics {
 public:
  static constexpr size_t kBytes = 120;
  enum Offset : size_t {
    kDrives = 0,
    kReserved4 = 4,
    kFiles = 8,
    kMarkedFiles = 12,
    kBackedUpFiles = 16,
    kPendingFiles = 20,
    kPendingBytes = 24,
    kRunStartPendingBytes = 28,  // work
    kRunStartRestoreBytes = 32,  // work
    kRestoreFiles = 36,
    kRestoreBytes = 40,
    kExcludedFiles = 44,
    kExcludedBytes = 48,
    kReserved52 = 52,
    kTotalBytes = 56,
    kMarkedBytes = 60,
    kCopiedBytes = 64,
    kStoredBytes = 68,
    kEstimatedStoredBytes = 72,
    kVolumeCount = 76,
    kEstimatedVolumes = 80,
    kVolumeNumber = 84,       // 2 bytes, work
    kBlockNumber = 86,        // work
    kCurrentPathRef = 90,     // 4 meaningless bytes
    kBaseNameRef = 94,        // 4 meaningless bytes
    kLastBlockSaving = 98,    // 2 bytes, work
    kMethod = 100,            // 1 byte, work
    kFileBlocks = 101,        // work
    kFileSize = 105,          // work
    kFilePercent = 109,       // 2 bytes, work
    kVolumePercent = 111,     // 2 bytes, work
    kRunPercent = 113,        // 2 bytes, work
    kVersions = 115,          // 1 byte
    kEstimatedSeconds = 116,  // work
  };

  int64_t Long(size_t offset) const { return wide_[offset]; }
  int32_t StoredLong(size_t offset) const { return LoadI32(&bytes_[offset]); }
  void SetLong(size_t offset, int64_t value) {
    wide_[offset] = value;
    StoreI32(&bytes_[offset], Held(value));
  }
  void Add(size_t offset, int64_t amount) { SetLong(offset, wide_[offset] + amount); }
  int16_t Word(size_t offset) const { return LoadI16(&bytes_[offset]); }
  void SetWord(size_t offset, int16_t value) {
    StoreU16(&bytes_[offset], static_cast<uint16_t>(value));
  }
  uint8_t Byte(size_t offset) const { return bytes_[offset]; }
  void SetByte(size_t offset, uint8_t value) { bytes_[offset] = value; }
  void Zero(size_t from, size_t to_inclusive) {
    std::memset(bytes_.data() + from, 0, to_inclusive + 1 - from);
    Widen();
  }

  uint8_t versions() const { return bytes_[kVersions]; }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

  void Read(stream::ObjectStream& s) {
    s.Read(bytes_.data(), kBytes);
    Widen();
  }
  void Write(stream::ObjectStream& s) const { s.Write(bytes_.data(), kBytes); }

 private:
  static int32_t Held(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  }
  // The 64-bit values from the stored bytes, after the bytes changed as a whole.
  void Widen() {
    for (size_t offset : kLongOffsets) wide_[offset] = LoadI32(&bytes_[offset]);
  }
  static constexpr size_t kLongOffsets[] = {kDrives,
                                            kReserved4,
                                            kFiles,
                                            kMarkedFiles,
                                            kBackedUpFiles,
                                            kPendingFiles,
                                            kPendingBytes,
                                            kRunStartPendingBytes,
                                            kRunStartRestoreBytes,
                                            kRestoreFiles,
                                            kRestoreBytes,
                                            kExcludedFiles,
                                            kExcludedBytes,
                                            kReserved52,
                                            kTotalBytes,
                                            kMarkedBytes,
                                            kCopiedBytes,
                                            kStoredBytes,
                                            kEstimatedStoredBytes,
                                            kVolumeCount,
                                            kEstimatedVolumes,
                                            kBlockNumber,
                                            kCurrentPathRef,
                                            kBaseNameRef,
                                            kFileBlocks,
                                            kFileSize,
                                            kEstimatedSeconds};
  std::array<uint8_t, kBytes> bytes_{};
  // Indexed by a longint's offset; only those entries are used.
  std::array<int64_t, kBytes> wide_{};
};

}  // namespace qv::catalog
