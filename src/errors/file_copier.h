// The file copier: copies whole files through memory, reading as much as the memory budget
// holds before writing a batch, so that a copy between two disks in one drive needs few
// disk changes. A file larger than the budget is copied in parts. Every failure asks
// Retry/Abort through AskRetry with the text of a negative code (ErrorText).
//
//   qv::FileCopier copier(1);
//   copier.CopyFile("C:\\WORK\\DATA.BDF", "A:\\DATA.BDF");
//   copier.Finish();
//   // CopyResult(): 2 written, 1 retry the batch, 0 the user gave up.
//
// A destination whose writing fails part-way is erased: a partial copy is never left
// looking like a whole one. The source is only ever read; a copy onto itself is refused.
// A whole copy keeps the source's time and its write and execute permissions (the
// read-only and execute attributes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/commands.h"
#include "host/host.h"

namespace qv {

// Program-wide results of the copier (one copier exists at a time; held by the program
// state, base/program_state.h):
//   CopyResult  1 while a copier works and after a write failure answered Retry; 2 after a
//               copier finished without a write failure; 0 after Abort at a write failure.
//   CopyError   0, or the code of the first write failure (-1 or -3).
uint8_t& CopyResult();
int16_t& CopyError();

namespace copy_code {
constexpr int16_t kOpenWrite = -1;   // "Unable to open for write access"
constexpr int16_t kOpenRead = -2;    // "Unable to open for read access"
constexpr int16_t kWrite = -3;       // "Unable to write to file.  Disk full?"
constexpr int16_t kNotFlushed = -4;  // "File never flushed from buffers"
constexpr int16_t kNotFound = -5;    // "File not found."
constexpr int16_t kRename = -6;      // "Unable to rename to final name."
constexpr int16_t kRead = -8;        // "Unable to read from file."
constexpr int16_t kNoMemory = -99;   // "Unable to allocate memory."
}  // namespace copy_code

class FileCopier {
 public:
  static constexpr size_t kBlockBytes = 61440;    // one buffer block
  static constexpr size_t kMemoryReserve = 4096;  // left free of the budget when reading
  static constexpr uint64_t kDefaultBudget = uint64_t{16} << 20;
  // The progress operations send cm::kStatusChanged (the status window redraws from
  // StatusText()) and cm::kCopyProgressAdd (a byte count for its bar).
  static constexpr uint16_t kReadingText = 7023;
  static constexpr uint16_t kWritingText = 7024;

  // `capacity`: the queue's initial size. `memory_budget`: bytes the copier may hold (0:
  // the default, at most what the host has available). Sets CopyResult 1, CopyError 0.
  // When memory is low the text of -99 is shown and the copier is not valid: it copies
  // nothing.
  explicit FileCopier(uint16_t capacity = 20, uint64_t memory_budget = 0);
  bool valid() const { return valid_; }
  // Finish() when it was not called; only the base class's operations then apply.
  virtual ~FileCopier();
  FileCopier(const FileCopier&) = delete;
  FileCopier& operator=(const FileCopier&) = delete;

  // Queues one copy, reading the source now, and writes the queue whenever the budget runs
  // short. True when the source was read completely and no pass failed.
  bool CopyFile(std::string_view source, std::string_view dest);
  // Who may read the copies made from now on: a copy of one of the program's own private
  // files (a definition lists every name it backs up) stays the owner's only.
  void set_access(FileAccess access) { access_ = access; }
  // Writes every queued copy, then releases all but a partially read one.
  void Flush();
  // Writes what is queued and settles CopyResult (1 with no write failure becomes 2).
  void Finish();

  // Overridable operations.
  // After each block read / written: StatusText() := text 7023 (7024) and the name, then
  // kStatusChanged and kProgressAdd with bytes / 2, so a whole copy adds its size once.
  virtual void ReadProgress(std::string_view name, uint32_t bytes);
  virtual void WriteProgress(std::string_view name, uint32_t bytes);
  // One line to standard output.
  virtual void ShowLine(std::string_view text);
  // The Retry/Abort question titled `name` with ErrorText(code); true for Retry.
  virtual bool AskRetry(std::string_view name, int16_t code);
  virtual void ReportError(int16_t code);
  virtual std::string ErrorText(int16_t code) const;
  // After a copy was written whole and closed (its time and permissions set): a caller
  // that queues several copies learns which of them reached the destination.
  virtual void Written(std::string_view /*source*/, std::string_view /*dest*/) {}

 private:
  struct PendingCopy {
    std::string source;
    std::string dest;
    uint32_t time = 0;
    uint8_t attr = 0;  // the source's read-only and execute bits, taken with its first part
    bool attr_known = false;
    uint64_t part_size = 0;
    std::vector<std::vector<uint8_t>> buffers;
    uint64_t part_offset = 0;
    bool first_part = true;
    bool created = false;  // this copier made the destination (only then is it erased)
  };

  void WriteCopy(PendingCopy& copy, bool last);
  uint64_t HeldBytes() const;

  bool continued_ = false;
  uint64_t read_offset_ = 0;  // bytes (64-bit: host files may pass 4 GiB)
  std::vector<PendingCopy> pending_;
  IoResult last_result_ = IoResult::kOk;
  uint8_t state_ = 2;
  uint64_t budget_;
  bool finished_ = false;
  bool valid_ = true;
  FileAccess access_ = FileAccess::kShared;
};

}  // namespace qv
