/*
 * Implements the copier: CopyFile reads each source into blocks queued in pending_, and Flush
 * writes the queue through WriteCopy when the budget runs out or at Finish. A source bigger than
 * the room left is read in parts, with continued_ and read_offset_ carrying the position between
 * passes; only the last queued copy can be partial, and Flush keeps it queued. state_ and the
 * program-wide CopyResult and CopyError tell whether writing is going on or to be retried (1),
 * given up (0) or finished (2). Once CopyError is set, WriteCopy writes nothing more. Progress,
 * prompts and error text go through the virtual operations.
 */
#include "errors/file_copier.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/program_state.h"
#include "errors/error_log.h"

namespace qv {

uint8_t& CopyResult() { return LastCopy().result; }
int16_t& CopyError() { return LastCopy().error; }

FileCopier::FileCopier(uint16_t capacity, uint64_t memory_budget) {
  // With no budget given and 8 MiB available, the budget is 8 MiB; with 64 MiB available it is
  // capped at kDefaultBudget, 16 MiB.
  uint64_t budget = memory_budget != 0
                        ? memory_budget
                        : std::min<uint64_t>(kDefaultBudget, CurrentHost().MemAvailable());
  // Each pass must be able to hold at least one byte beyond the reserve.
  budget_ = std::max<uint64_t>(budget, 2 * kMemoryReserve);
  CopyResult() = 1;
  CopyError() = 0;
  if (CurrentHost().LowMemory()) {
    // Only the base class's operation can run inside the constructor.
    FileCopier::ReportError(copy_code::kNoMemory);
    valid_ = false;
    return;
  }
  pending_.reserve(capacity);
}

FileCopier::~FileCopier() {
  if (!finished_) Finish();
}

void FileCopier::Finish() {
  finished_ = true;
  if (!pending_.empty()) Flush();
  // Only a run with no write failure moves from 1 to 2; after Retry or Abort at a write failure
  // CopyResult stays 1 or 0.
  if (CopyResult() == 1 && CopyError() == 0) CopyResult() = 2;
}

// Counts the bytes buffered over every queued copy, partial part included.
uint64_t FileCopier::HeldBytes() const {
  uint64_t held = 0;
  for (const PendingCopy& copy : pending_)
    for (const auto& block : copy.buffers) held += block.size();
  return held;
}

bool FileCopier::CopyFile(std::string_view source, std::string_view dest) {
  if (!valid_) return false;  // reported when it was made
  if (CurrentHost().LowMemory()) {
    ReportError(copy_code::kNoMemory);
    return false;
  }
  // A copy onto its own source would empty it before a later part is read.
  std::string source_host, dest_host;
  if (Ok(CurrentHost().HostPath(source, &source_host)) &&
      Ok(CurrentHost().HostPath(dest, &dest_host)) && source_host == dest_host) {
    ReportError(copy_code::kOpenWrite);
    return false;
  }
  PendingCopy queued;
  queued.source = std::string(source);
  queued.dest = std::string(dest);
  pending_.push_back(std::move(queued));
  // Every new copy reads from its start.
  read_offset_ = 0;
  continued_ = false;

  for (;;) {
    // Kept so that a failed read can put continued_ back and read the same part again.
    const bool was_continued = continued_;
    bool split = false;
    std::unique_ptr<File> file;
    last_result_ = CurrentHost().Open(source, OpenMode::kRead, &file);
    // A pass counts as good while state_ stays 2; a WriteCopy inside the Flush below sets it to 1
    // or 0, and the next pass sets it to 2 again.
    state_ = 2;
    while (!Ok(last_result_)) {
      if (!AskRetry(source, copy_code::kOpenRead)) {
        // A continued copy has parts written already: they are no whole copy.
        if (pending_.back().created) CurrentHost().Erase(dest);
        pending_.pop_back();
        return false;
      }
      last_result_ = CurrentHost().Open(source, OpenMode::kRead, &file);
    }
    PendingCopy& copy = pending_.back();
    IoResult r = IoResult::kOk;
    // read_offset_ was moved past the previous part by WriteCopy, so this part starts where that
    // one ended.
    if (continued_) {
      r = file->Seek(static_cast<int64_t>(read_offset_));
      copy.part_offset = read_offset_;
      copy.first_part = false;
      continued_ = false;
    }
    int64_t size = 0;
    if (Ok(r)) r = file->Size(&size);
    // A 100000-byte file with read_offset_ 61440 leaves 38560 bytes; a size at or below the offset
    // leaves 0.
    uint64_t left = size > 0 && static_cast<uint64_t>(size) > read_offset_
                        ? static_cast<uint64_t>(size) - read_offset_
                        : 0;
    copy.part_size = left;
    uint64_t held = HeldBytes();
    // When earlier copies fill the budget, room is 0: the pass reads nothing, the Flush below
    // writes and releases them, and the next pass gets the whole budget less the reserve.
    uint64_t room = held + kMemoryReserve < budget_ ? budget_ - held - kMemoryReserve : 0;
    if (copy.part_size > room) {
      copy.part_size = room;
      split = true;
      continued_ = true;
      copy.part_offset = read_offset_;
    }
    // Reads in blocks of at most 61440 bytes; a 100000-byte part becomes blocks of 61440 and
    // 38560.
    for (uint64_t done = 0; Ok(r) && done < copy.part_size;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, copy.part_size - done));
      std::vector<uint8_t> block(n);
      r = file->Read(block.data(), n, nullptr);
      if (!Ok(r)) break;
      copy.buffers.push_back(std::move(block));
      done += n;
      ReadProgress(source, static_cast<uint32_t>(n));
    }
    if (Ok(r)) r = file->GetTime(&copy.time);
    file->Close();
    // Attributes are taken from the first part only; later parts keep what it found.
    if (Ok(r) && copy.first_part) {
      uint8_t attr = 0;
      copy.attr_known = Ok(CurrentHost().GetAttr(source, &attr));
      copy.attr = attr & (kAttrReadOnly | kAttrExecute);
    }
    if (!Ok(r)) {
      // The source could not be read whole: retry this part, or give the copy up.
      last_result_ = r;
      copy.buffers.clear();
      continued_ = was_continued;
      if (AskRetry(source, copy_code::kRead)) continue;
      if (copy.created) CurrentHost().Erase(dest);
      pending_.pop_back();
      state_ = 0;
      return false;
    }
    // Writes every queued copy, this partial part included, which stays queued for the next pass.
    if (split) Flush();
    if (!continued_) break;
  }
  // True only when the final pass read whole and no Flush during earlier parts failed.
  return state_ == 2;
}

void FileCopier::Flush() {
  // Only the last queued copy can be a partial part, so only it gets last set.
  for (size_t i = 0; i < pending_.size(); ++i) WriteCopy(pending_[i], i + 1 == pending_.size());
  // The partial copy stays queued so the next pass writes into the same destination at its new
  // part_offset.
  size_t keep = continued_ && !pending_.empty() ? 1 : 0;
  pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(keep));
}

void FileCopier::WriteCopy(PendingCopy& copy, bool last) {
  if (CopyError() != 0) {
    // After a write failure nothing more is written; the answer given then stands.
    if (last && continued_) read_offset_ += copy.part_size;
    copy.buffers.clear();
    return;
  }
  state_ = 1;
  std::unique_ptr<File> file;
  // The first part creates the destination with access_; later parts reopen it and seek to their
  // part_offset.
  IoResult r = copy.first_part ? CurrentHost().Create(copy.dest, &file, access_)
                               : CurrentHost().Open(copy.dest, OpenMode::kReadWrite, &file);
  if (Ok(r) && copy.first_part) copy.created = true;
  if (Ok(r)) r = file->Seek(static_cast<int64_t>(copy.part_offset));
  if (!Ok(r)) {
    if (file) file->Close();
    CopyError() = copy_code::kOpenWrite;
    state_ = AskRetry(copy.dest, copy_code::kOpenWrite) ? 1 : 0;
    // A destination made here, perhaps holding earlier parts, is no whole copy.
    if (copy.created) CurrentHost().Erase(copy.dest);
    continued_ = false;
    copy.buffers.clear();
    CopyResult() = state_;
    return;
  }
  // The read position moves past this part only once its destination is open for it.
  if (last && continued_) read_offset_ += copy.part_size;
  bool failed = false;
  for (auto& block : copy.buffers) {
    if (!failed) {
      size_t written = 0;
      IoResult w = file->Write(block.data(), block.size(), &written);
      if (written > 0) WriteProgress(copy.dest, static_cast<uint32_t>(written));
      if (!Ok(w)) {
        failed = true;
        CopyError() = copy_code::kWrite;
        state_ = AskRetry(copy.dest, copy_code::kWrite) ? 1 : 0;
        continued_ = false;
      }
    }
    // Swapping with an empty vector frees each block's memory as soon as it is written.
    std::vector<uint8_t>().swap(block);
  }
  copy.buffers.clear();
  if (failed) {
    file->Close();
    CurrentHost().Erase(copy.dest);
  } else {
    // A partial last part is not yet a whole copy: with three parts, only the third pass sets the
    // time and attributes and calls Written.
    const bool whole = !continued_ || !last;
    if (whole) file->SetTime(copy.time);
    IoResult c = file->Close();
    if (!Ok(c)) {
      // The data did not reach the medium: the same as a failed write.
      CopyError() = copy_code::kWrite;
      state_ = AskRetry(copy.dest, copy_code::kWrite) ? 1 : 0;
      continued_ = false;
      CurrentHost().Erase(copy.dest);
    } else if (whole) {
      // Permissions last: a read-only copy could not have been written. A file system that
      // keeps no permissions leaves the copy as it is.
      if (copy.attr_known) CurrentHost().SetAttr(copy.dest, copy.attr);
      Written(copy.source, copy.dest);
    }
  }
  // A successful write leaves 1 here; Finish turns it into 2.
  CopyResult() = state_;
}

namespace {
void Progress(uint16_t text, std::string_view name, uint32_t bytes) {
  StatusText() = ProgramStrings().Get(text) + std::string(name);
  App().Broadcast(cm::kStatusChanged, EventInfo::None());
  // Reading and writing each add half of the byte count, so a copy adds its size once to the bar.
  App().Broadcast(cm::kCopyProgressAdd, EventInfo::Number(static_cast<int32_t>(bytes / 2)));
}
}  // namespace

void FileCopier::ReadProgress(std::string_view name, uint32_t bytes) {
  Progress(kReadingText, name, bytes);
}
void FileCopier::WriteProgress(std::string_view name, uint32_t bytes) {
  Progress(kWritingText, name, bytes);
}

void FileCopier::ShowLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool FileCopier::AskRetry(std::string_view name, int16_t code) {
  return AskRetryAbort(name, ErrorText(code));
}

// Shows the error text as a line on standard output instead of asking Retry or Abort.
void FileCopier::ReportError(int16_t code) { ShowLine(ErrorText(code)); }

std::string FileCopier::ErrorText(int16_t code) const {
  switch (code) {
    case copy_code::kOpenWrite:
      return "Unable to open for write access";
    case copy_code::kOpenRead:
      return "Unable to open for read access";
    case copy_code::kWrite:
      return "Unable to write to file.  Disk full?";
    case copy_code::kNotFlushed:
      return "File never flushed from buffers";
    case copy_code::kNotFound:
      return "File not found.";
    case copy_code::kRename:
      return "Unable to rename to final name.";
    case copy_code::kRead:
      return "Unable to read from file.";
    case copy_code::kNoMemory:
      return "Unable to allocate memory.";
    default:
      return "Unknown error.";
  }
}

}  // namespace qv
