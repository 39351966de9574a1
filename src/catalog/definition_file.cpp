/*
 * Loads and saves a BackupSet as a definition file, and derives the names of the files kept beside
 * it: the .BAK copy, the .LCK lock and each process's .$$$ temporary. A load peeks at the first
 * code, reads the object, and then reads the host trailer after it. If the load fails, CurrentSet
 * is put back as it was. A save puts the object and the encoder's trailer into the temporary and
 * syncs it. It then moves the old definition to .BAK and renames the temporary into place. Each
 * failing step fills a DefinitionError through SetError. CheckStoredForm reuses load and store to
 * compare a file with a fresh store of its set.
 */
#include "catalog/definition_file.h"

#include <algorithm>
#include <span>

#include "base/program_state.h"
#include "catalog/host_trailer.h"
#include "framework/stream/host_file_stream.h"
#include "host/host.h"
#include "host/national_case.h"

namespace qv::catalog {

namespace {

// Byte limit for DefinitionBaseName; the cut keeps whole characters.
constexpr size_t kMaxBaseName = 64;
// Program string numbers passed to ProgramStrings().Format for the lock messages; the NoPid forms
// take only the shown name.
constexpr uint16_t kInUseText = 7292, kInUseNoPidText = 7293, kNoLockText = 7294;
constexpr uint16_t kMediaInUseText = 7296, kMediaInUseNoPidText = 7297, kNoMediaLockText = 7298;

// Where the last component of a DOS path starts.
size_t LastComponent(std::string_view name) { return DosNameStart(name); }

// Only the last component's extension is replaced, because a dot found before the component start
// is ignored. "C:\A.B\FILE" with ".BAK" keeps the whole name and gives "C:\A.B\FILE.BAK";
// "C:\A.B\X.BDF" gives "C:\A.B\X.BAK".
std::string WithExtension(std::string_view name, std::string_view extension) {
  size_t start = LastComponent(name);
  size_t dot = name.rfind('.');
  std::string_view stem =
      dot != std::string_view::npos && dot >= start ? name.substr(0, dot) : name;
  std::string out(stem);
  out += extension;
  return out;
}

// Phrases used by DefinitionError::Text; the return after the switch covers a value outside the
// enumeration.
const char* StepText(DefinitionStep step) {
  switch (step) {
    case DefinitionStep::kNone:
      return "no error";
    case DefinitionStep::kOpen:
      return "cannot open";
    case DefinitionStep::kRead:
      return "cannot read";
    case DefinitionStep::kFormat:
      return "not a valid definition file";
    case DefinitionStep::kCreate:
      return "cannot create";
    case DefinitionStep::kWrite:
      return "cannot write";
    case DefinitionStep::kBackup:
      return "cannot keep the previous definition as";
    case DefinitionStep::kReplace:
      return "cannot replace";
  }
  return "error";
}

// Overwrites every field, so a reused error keeps nothing from an earlier step; a null error is
// allowed and ignored.
void SetError(DefinitionError* error, DefinitionStep step, std::string_view file,
              IoResult io = IoResult::kOk, stream::StreamStatus status = stream::StreamStatus::kOk,
              int64_t position = -1) {
  if (!error) return;
  error->step = step;
  error->file = std::string(file);
  error->io = io;
  error->status = status;
  error->position = position;
}

// Counts any failure to read the attributes as absent, not only a missing file.
bool Exists(std::string_view path) {
  uint8_t attr = 0;
  return Ok(CurrentHost().GetAttr(path, &attr));
}

}  // namespace

// Builds "file: step (io): status at byte N" and leaves out each part that carries nothing: an
// empty file name, an OK host result, an OK stream status or a negative position.
std::string DefinitionError::Text() const {
  std::string text = file.empty() ? std::string() : file + ": ";
  text += StepText(step);
  if (step == DefinitionStep::kBackup) text += " .BAK";
  if (!Ok(io)) {
    text += " (";
    text += IoResultText(io);
    text += ")";
  }
  if (status != stream::StreamStatus::kOk) {
    text += ": ";
    text += stream::StreamStatusText(status);
    if (position >= 0) text += " at byte " + std::to_string(position);
  }
  return text;
}

// For "C:\WORK\QV.DATA.BDF" the last component is cut at its first dot, so the result is "QV".
std::string DefinitionBaseName(std::string_view file_name) {
  std::string_view last = file_name.substr(LastComponent(file_name));
  last = last.substr(0, last.find('.'));
  return std::string(stream::CutAtCharBoundary(last, kMaxBaseName));
}

std::string BackupCopyName(std::string_view file_name) { return WithExtension(file_name, ".BAK"); }

std::string LockFileName(std::string_view file_name) { return WithExtension(file_name, ".LCK"); }

bool LockDefinition(std::string_view file_name, std::unique_ptr<HostLock>* lock,
                    std::string* message) {
  message->clear();
  const std::string name = LockFileName(file_name);
  LockAttempt attempt = CurrentHost().TakeLock(name, lock);
  const std::string shown(file_name.substr(LastComponent(file_name)));
  switch (attempt.outcome) {
    case LockAttempt::Outcome::kTaken: {
      // No other run works on the definition now: what a killed one left is garbage.
      RemoveStaleTemporaries(file_name);
      // The upper-cased lock name is noted once, so that IsDefinitionWorkFile can recognise this
      // run's own lock even without a .BDF beside it.
      std::vector<std::string>& own = OwnLockFiles();
      const std::string upper = NationalUpCaseText(name);
      if (std::find(own.begin(), own.end(), upper) == own.end()) own.push_back(upper);
      return true;
    }
    case LockAttempt::Outcome::kHeldByAnother: {
      // Both values are built; the form without a pid formats only the first, the shown name.
      FormatValue values[] = {FormatValue::Text(shown), FormatValue::Number(attempt.holder_pid)};
      *message = attempt.holder_pid > 0
                     ? ProgramStrings().Format(kInUseText, values)
                     : ProgramStrings().Format(kInUseNoPidText, std::span(values, 1));
      return false;
    }
    // Where no lock can be taken, the work goes on unlocked; the warning names the lock file and
    // the host's error number.
    case LockAttempt::Outcome::kUnsupported: {
      FormatValue values[] = {FormatValue::Text(name), FormatValue::Number(ToInt(attempt.error))};
      *message = ProgramStrings().Format(kNoLockText, values);
      return true;
    }
  }
  return true;
}

bool LockMedia(char drive, std::unique_ptr<HostLock>* lock, std::string* message) {
  message->clear();
  LockAttempt attempt = CurrentHost().TakeMediaLock(drive, lock);
  // The drive is shown as "C:" in messages.
  const std::string shown = std::string(1, drive) + ":";
  switch (attempt.outcome) {
    case LockAttempt::Outcome::kTaken:
      return true;
    case LockAttempt::Outcome::kHeldByAnother: {
      FormatValue values[] = {FormatValue::Text(shown), FormatValue::Number(attempt.holder_pid)};
      *message = attempt.holder_pid > 0
                     ? ProgramStrings().Format(kMediaInUseText, values)
                     : ProgramStrings().Format(kMediaInUseNoPidText, std::span(values, 1));
      return false;
    }
    case LockAttempt::Outcome::kUnsupported: {
      // These results mean a missing or unwritable medium, so the call returns true without a lock
      // or a message.
      if (attempt.error == IoResult::kDriveNotReady || attempt.error == IoResult::kWriteProtected ||
          attempt.error == IoResult::kAccessDenied)
        return true;
      FormatValue values[] = {FormatValue::Text(shown), FormatValue::Number(ToInt(attempt.error))};
      *message = ProgramStrings().Format(kNoMediaLockText, values);
      return true;
    }
  }
  return true;
}

// The process id in the name keeps the temporaries of two processes apart; RemoveStaleTemporaries
// and IsDefinitionWorkFile read it back from the name.
std::string SaveTemporaryName(std::string_view file_name) {
  return WithExtension(file_name, "-" + std::to_string(CurrentProcessId()) + ".$$$");
}

int RemoveStaleTemporaries(std::string_view file_name) {
  Host& host = CurrentHost();
  const size_t start = LastComponent(file_name);
  std::string dir(file_name.substr(0, start));
  // The directory part loses its trailing backslash before listing; a bare file name lists the
  // current directory ".".
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  if (dir.empty()) dir = ".";
  // The stem is the last component without its extension, upper-cased so that matching ignores
  // case: "qvdata.bdf" gives "QVDATA".
  const std::string stem = NationalUpCaseText(WithExtension(file_name.substr(start), ""));
  const std::string mine = std::to_string(CurrentProcessId());
  Host::DirectoryNames names;
  if (!Ok(host.ListNames(dir, "*.$$$", &names))) return 0;
  int removed = 0;
  for (const std::string& name : names.files) {
    const std::string upper = NationalUpCaseText(name);
    // Keeps only names that start with the stem and end in ".$$$"; the size test keeps both
    // compares in range.
    if (upper.size() < stem.size() + 4 || upper.compare(0, stem.size(), stem) != 0 ||
        upper.compare(upper.size() - 4, 4, ".$$$") != 0)
      continue;
    // What lies between the stem and ".$$$": nothing (the fixed name of earlier versions)
    // or "-" and the pid of the run that wrote it.
    const std::string_view middle =
        std::string_view(upper).substr(stem.size(), upper.size() - 4 - stem.size());
    const bool earlier = middle.empty();
    const bool of_a_run = middle.size() > 1 && middle[0] == '-' &&
                          middle.find_first_not_of("0123456789", 1) == std::string_view::npos;
    // Erases a name with no middle part, or one whose pid is not this process's. In process 4242,
    // "QVDATA-12.$$$" goes, while "QVDATA-4242.$$$" (this run's own save) and "QVDATA-X.$$$" stay.
    if (!earlier && !(of_a_run && middle.substr(1) != mine)) continue;
    // The directory is joined again unless it was "."; a failed erase is not counted.
    if (Ok(host.Erase((dir == "." ? std::string() : dir + "\\") + name))) ++removed;
  }
  return removed;
}

bool IsDefinitionWorkFile(std::string_view dir, std::string_view name) {
  const size_t dot = name.rfind('.');
  // Asked of every file a reading of the drives meets: most leave at once.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 4) return false;
  const std::string extension = NationalUpCaseText(name.substr(dot + 1));
  std::string_view stem = name.substr(0, dot);
  if (extension == "$$$") {
    // "NAME-4242": the pid of the run that writes it.
    const size_t dash = stem.rfind('-');
    // Only a dash followed by digits is cut off: "A-42.$$$" has the stem "A", while "A-B.$$$"
    // keeps "A-B".
    if (dash != std::string_view::npos && dash + 1 < stem.size() &&
        stem.find_first_not_of("0123456789", dash + 1) == std::string_view::npos)
      stem = stem.substr(0, dash);
  } else if (extension != "LCK") {
    return false;
  }
  std::string path(dir);
  if (!path.empty() && path.back() != '\\') path += '\\';
  // This run's own lock is matched on the upper-cased full path that LockDefinition noted. It
  // counts even when no definition is beside it.
  if (extension == "LCK") {
    const std::vector<std::string>& own = OwnLockFiles();
    if (std::find(own.begin(), own.end(), NationalUpCaseText(path + std::string(name))) !=
        own.end())
      return true;
  }
  // Otherwise the file counts only when "stem.BDF" exists in the same directory.
  path += stem;
  path += ".BDF";
  uint8_t attr = 0;
  return Ok(CurrentHost().GetAttr(path, &attr));
}

std::unique_ptr<BackupSet> LoadDefinition(stream::ByteStream& bytes, DefinitionError* error,
                                          int64_t* object_end) {
  // Kept so that a failed load can put CurrentSet back, since a load may change it.
  BackupSet* previous = CurrentSet();
  stream::ObjectStream in(bytes);
  const int64_t start = bytes.Position();
  // The file must hold a BackupSet: anything else is refused before it is loaded.
  uint16_t code = in.ReadWord();
  if (in.ok() && code != codes::kBackupSet) {
    in.SetError(stream::StreamStatus::kFormatError, code);
  } else if (in.ok() && !bytes.Seek(start)) {
    in.SetError(stream::StreamStatus::kReadError);
  }
  std::unique_ptr<BackupSet> set;
  // The load notes where each directory and version goes as it makes them, for the host
  // information after the catalog.
  LoadedHostEntries loaded;
  if (in.ok()) {
    // While the scope lives, the set's load records where its directories and versions go, into
    // loaded for ReadHostTrailer.
    LoadingHostEntriesScope noting(&loaded);
    set = in.GetAs<BackupSet>();
  }
  if (!in.ok() || !set) {
    set.reset();
    SetCurrentSet(previous);
    // A null set on a healthy stream is reported as a format error; a read error becomes the kRead
    // step.
    stream::StreamStatus status = in.ok() ? stream::StreamStatus::kFormatError : in.status();
    SetError(error,
             status == stream::StreamStatus::kReadError ? DefinitionStep::kRead
                                                        : DefinitionStep::kFormat,
             "", IoResult::kOk, status, in.error_position());
    return nullptr;
  }
  // What follows the catalog is this host's information about its entries, or nothing.
  const int64_t after_object = bytes.Position();
  std::string problem;
  // A trailer that cannot be used does not fail the load. Its problem becomes the set's
  // load_notice, and object_end then stops right after the object.
  const bool whole = ReadHostTrailer(*set, bytes, &problem, loaded);
  if (!whole) set->load_notice = problem;
  if (object_end) *object_end = whole ? bytes.Position() : after_object;
  // Success clears any error the caller passed in.
  if (error) *error = DefinitionError{};
  return set;
}

std::unique_ptr<BackupSet> LoadDefinitionFile(std::string_view file_name, DefinitionError* error) {
  stream::HostFileStream file;
  IoResult r = file.Open(file_name, stream::HostFileStream::Mode::kRead);
  if (!Ok(r)) {
    SetError(error, DefinitionStep::kOpen, file_name, r);
    return nullptr;
  }
  DefinitionError local;
  std::unique_ptr<BackupSet> set = LoadDefinition(file, &local);
  // The file is closed before the checks below, which still read file.result().
  file.Close();  // read only: nothing to lose
  if (!set) {
    local.file = std::string(file_name);
    // A medium that failed is the cause, whatever the stream made of the missing bytes.
    if (!Ok(file.result()) && file.result() != IoResult::kDiskRead) {
      local.step = DefinitionStep::kRead;
      local.io = file.result();
    } else if (local.status == stream::StreamStatus::kReadError) {
      // A stream read error with no host failure means the bytes ended inside the object; it is
      // shown as a disk read.
      local.io = IoResult::kDiskRead;
    }
    if (error) *error = local;
    return nullptr;
  }
  if (error) *error = DefinitionError{};
  return set;
}

// Uses the same encoding as SaveDefinitionFile, but into memory. The encoder builds the trailer
// while the object is put, and the trailer is appended after it.
std::vector<uint8_t> StoreDefinition(const BackupSet& set, stream::StreamStatus* status) {
  stream::MemoryStream mem;
  stream::ObjectStream out(mem);
  HostEntryEncoder encoder(set);
  {
    // The scope ends before Finish is called, once the whole object has been put.
    StoringHostEntriesScope encoding(&encoder);
    out.Put(&set);
  }
  if (status) *status = out.status();
  std::vector<uint8_t> bytes = mem.TakeBytes();
  const std::vector<uint8_t> trailer = encoder.Finish();
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  return bytes;
}

bool SaveDefinitionFile(BackupSet& set, std::string_view file_name, const SaveOptions& options,
                        DefinitionError* error) {
  Host& host = CurrentHost();
  DosPath resolved;
  // The name is resolved first, so that the .BAK and the temporary are built from the resolved
  // path of the file that is replaced.
  IoResult r = host.ResolvePath(file_name, &resolved);
  if (!Ok(r)) {
    SetError(error, DefinitionStep::kCreate, file_name, r);
    return false;
  }
  const std::string name = resolved.ToString();
  const std::string backup = BackupCopyName(name);
  const std::string temp = SaveTemporaryName(name);

  // 1. The new contents, whole and on the medium, under the temporary name.
  {
    stream::HostFileStream file;
    // A definition lists every name of the drives it backs up: for its owner's eyes only.
    r = file.Open(temp, stream::HostFileStream::Mode::kCreate, FileAccess::kOwnerOnly);
    if (!Ok(r)) {
      SetError(error, DefinitionStep::kCreate, temp, r);
      return false;
    }
    stream::ObjectStream out(file);
    // The host information is encoded as the catalog is written, in its order.
    HostEntryEncoder encoder(set);
    {
      StoringHostEntriesScope encoding(&encoder);
      out.Put(&set);
    }
    const std::vector<uint8_t> trailer = encoder.Finish();
    bool written =
        out.ok() && (trailer.empty() || file.Write(trailer.data(), trailer.size())) && file.Sync();
    bool closed = file.Close();
    if (!written || !closed) {
      // A failure without a host result is reported as a disk write.
      IoResult io = Ok(file.result()) ? IoResult::kDiskWrite : file.result();
      // A stream failure of our own making (an unregistered class) is a format error.
      stream::StreamStatus status = out.status() == stream::StreamStatus::kWriteError
                                        ? stream::StreamStatus::kOk
                                        : out.status();
      // A stream status that is kept is the cause, so the host result is dropped from the error.
      if (status != stream::StreamStatus::kOk) io = IoResult::kOk;
      SetError(error, DefinitionStep::kWrite, temp, io, status);
      // The partial temporary is removed; at this point the definition and its .BAK are as they
      // were.
      host.Erase(temp);
      return false;
    }
  }

  // 2. The previous definition becomes the ".BAK" (an older one goes first).
  if (Exists(name)) {
    bool kept = false;
    // A name that already ends in .BAK would be its own backup. No rename is tried, and the step
    // fails unless replace_without_backup is set.
    if (backup != name) {
      r = IoResult::kOk;
      if (Exists(backup)) r = host.Erase(backup);
      if (Ok(r)) r = host.Rename(name, backup);
      kept = Ok(r);
    }
    if (!kept) {
      if (!options.replace_without_backup) {
        SetError(error, DefinitionStep::kBackup, backup == name ? name : backup, r);
        host.Erase(temp);
        return false;
      }
      // Only with replace_without_backup is the old definition erased outright, leaving the name
      // free for the temporary.
      r = host.Erase(name);
      if (!Ok(r)) {
        SetError(error, DefinitionStep::kReplace, name, r);
        host.Erase(temp);
        return false;
      }
    }
  }

  // 3. The new file takes the name.
  r = host.Rename(temp, name);
  if (!Ok(r)) {
    SetError(error, DefinitionStep::kReplace, name, r);
    // Put the previous definition back under its name; the new one is lost, the old kept.
    if (!Exists(name) && Exists(backup) && backup != name) host.Rename(backup, name);
    host.Erase(temp);
    return false;
  }
  // The flag is cleared only after the rename, so a failed save leaves the set marked modified.
  set.modified = false;
  if (error) *error = DefinitionError{};
  return true;
}

// Loads the bytes and stores the set again as A, then compares A with the object's bytes. It then
// loads A and stores it as B, to see whether A reproduces itself.
bool CheckStoredForm(const std::vector<uint8_t>& file_bytes, StoredFormCheck* check) {
  *check = StoredFormCheck{};
  BackupSet* previous = CurrentSet();
  stream::MemoryStream in(file_bytes);
  int64_t end = 0;
  std::unique_ptr<BackupSet> set = LoadDefinition(in, &check->error, &end);
  if (!set) {
    // As loading the file reports it: its bytes ended inside an object.
    if (check->error.status == stream::StreamStatus::kReadError)
      check->error.io = IoResult::kDiskRead;
    return false;
  }
  check->object_bytes = end;
  // For a 1000-byte file whose object and trailer end at 960, trailing_bytes is 40.
  check->trailing_bytes = static_cast<int64_t>(file_bytes.size()) - end;
  stream::StreamStatus status;
  std::vector<uint8_t> a = StoreDefinition(*set, &status);
  // The set is freed; CurrentSet is put back further on, because each load made its set current.
  set.reset();
  if (status != stream::StreamStatus::kOk) {
    SetCurrentSet(previous);
    check->error.step = DefinitionStep::kFormat;
    check->error.status = status;
    return false;
  }
  const size_t object_size = static_cast<size_t>(end);
  // The comparison runs up to the shorter length. If all those bytes match but the sizes differ,
  // first_difference is that shorter length.
  const size_t common = std::min(a.size(), object_size);
  auto mismatch =
      std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), file_bytes.begin());
  size_t first = static_cast<size_t>(mismatch.first - a.begin());
  check->equal = first == common && a.size() == object_size;
  if (!check->equal) check->first_difference = static_cast<int64_t>(first);

  stream::MemoryStream again_in(a);
  DefinitionError again_error;
  // A failed reload leaves stable false.
  std::unique_ptr<BackupSet> again = LoadDefinition(again_in, &again_error);
  if (again) {
    std::vector<uint8_t> b = StoreDefinition(*again, &status);
    check->stable = status == stream::StreamStatus::kOk && b == a;
  }
  again.reset();
  SetCurrentSet(previous);
  return true;
}

}  // namespace qv::catalog
