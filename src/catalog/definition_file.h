// Definition files: one BackupSet stored as the one object of an object stream ("!l" ...),
// read and written through the host (DOS paths, I/O results, the critical-error handler).
//
// Saving never puts the only good copy at risk. The new contents go to a temporary file
// beside the definition (its name, the process id, extension ".$$$"), which is forced to the medium
// and closed; only then is the old definition renamed to ".BAK" (an older ".BAK" erased first) and
// the temporary file renamed to the definition's name. Whenever the power is cut, the definition or
// its ".BAK" is whole, and the new contents are whole under one of the two names once the first
// rename is done.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/backup_set.h"
#include "framework/stream/byte_stream.h"
#include "framework/stream/object_stream.h"
#include "host/io_result.h"

namespace qv::catalog {

// The step of a load or a save that failed.
enum class DefinitionStep : uint8_t {
  kNone,
  kOpen,     // the definition file could not be opened
  kRead,     // the medium failed (or the file ended) while reading
  kFormat,   // the bytes are no definition: the stream's status says why
  kCreate,   // the temporary file could not be created
  kWrite,    // writing, flushing or closing the temporary file failed
  kBackup,   // the old ".BAK" could not be erased or the definition renamed to ".BAK"
  kReplace,  // the new file could not take the definition's name
};

struct DefinitionError {
  DefinitionStep step = DefinitionStep::kNone;
  IoResult io = IoResult::kOk;                              // the host's answer, when it failed
  stream::StreamStatus status = stream::StreamStatus::kOk;  // the object stream's status
  int64_t position = -1;                                    // byte of the stream failure
  std::string file;                                         // the file the step worked on

  bool failed() const { return step != DefinitionStep::kNone; }
  // One line for a log or a command-line tool: "C:\WORK\A.BDF: read error at byte 120 ...".
  std::string Text() const;
};

// The BackupSet's name for a definition file: its last path component up to its first ".",
// at most 64 bytes (cut on a character boundary).
std::string DefinitionBaseName(std::string_view file_name);
// The same path with the extension ".BAK" in place of the last component's extension.
std::string BackupCopyName(std::string_view file_name);
// The temporary name a save of this process writes to first: the definition's name, "-",
// the process id and the extension ".$$$" ("C:\WORK\QVDATA-4242.$$$"), so that two
// processes never write one file.
std::string SaveTemporaryName(std::string_view file_name);
// Erases the temporary files that saves of the definition by other processes left behind
// (a run that was killed), and the fixed-name one of earlier versions; for the holder of
// the definition's lock, which LockDefinition calls it for. Returns how many went.
int RemoveStaleTemporaries(std::string_view file_name);
// The lock file that keeps one run at a time on a definition: the same path with the
// extension ".LCK". Not the definition itself, which a save replaces.
std::string LockFileName(std::string_view file_name);
// Whether `name` in the directory `dir` (a DOS path) is a file the program keeps beside a
// definition there: its lock ("NAME.LCK") or a save's temporary ("NAME.$$$",
// "NAME-4242.$$$"), with "NAME.BDF" beside it. Such a file is never catalogued: a restore
// that renamed a new file over a held lock file would let a second run take a lock of its
// own, and a temporary is only ever half of a definition.
bool IsDefinitionWorkFile(std::string_view dir, std::string_view name);

// Takes the definition's lock for a job or an opening. True when the work may go on: with
// the lock in *lock, or, where no lock can be taken here, without one and with a warning in
// *message. False, with *message naming who holds it, when another run of the program has
// it; nothing was changed then.
bool LockDefinition(std::string_view file_name, std::unique_ptr<HostLock>* lock,
                    std::string* message);

// Takes the lock on the backup media of drive `drive` for a job that writes to them, the
// same way: false, with *message naming who holds it, when another run of the program has
// it. True otherwise: with the lock in *lock; without one, silently, when the medium is
// missing or cannot be written (the job meets that itself); without one and with a
// warning in *message where no lock can be taken.
bool LockMedia(char drive, std::unique_ptr<HostLock>* lock, std::string* message);

// Loads the one BackupSet of a definition file and the host information after it
// (host_trailer.h; one that cannot be used is said in the set's load_notice, and what is
// after the object is otherwise ignored). On failure
// returns nullptr and fills *error (when given); CurrentSet is then what it was before.
// On success the new set is CurrentSet (as every BackupSet load makes it) and its stored
// BaseName is kept as the file has it.
std::unique_ptr<BackupSet> LoadDefinitionFile(std::string_view file_name,
                                              DefinitionError* error = nullptr);
// The same from any byte stream (positioned at the object). `object_end`, when given,
// receives the stream position after the object and the host information read whole after
// it.
std::unique_ptr<BackupSet> LoadDefinition(stream::ByteStream& bytes, DefinitionError* error,
                                          int64_t* object_end = nullptr);

struct SaveOptions {
  // When the old definition cannot be renamed to ".BAK": false fails with kBackup and
  // leaves everything as it was (the caller may ask the user); true replaces the
  // definition without keeping a ".BAK".
  bool replace_without_backup = false;
};

// Writes the set to the file (a relative name resolves against the current directory now)
// with the ".BAK" rotation. On success the set's Modified flag is cleared. On failure the
// definition file and its ".BAK" are as they were (the temporary file is removed) and
// *error says which step failed.
bool SaveDefinitionFile(BackupSet& set, std::string_view file_name, const SaveOptions& options = {},
                        DefinitionError* error = nullptr);

// The stored form of a set in memory, as a definition file holds it.
std::vector<uint8_t> StoreDefinition(const BackupSet& set, stream::StreamStatus* status = nullptr);

// Whether a definition file is stored as the program would store it again.
struct StoredFormCheck {
  DefinitionError error;          // the file's bytes did not load
  int64_t object_bytes = 0;       // the bytes of the object and its host information
  int64_t trailing_bytes = 0;     // bytes after it (ignored by a load)
  bool equal = false;             // A (loaded and stored again) equals the object's bytes
  int64_t first_difference = -1;  // offset of the first differing byte (or the shorter end)
  bool stable = false;            // loading A and storing it gives A again
};
// False when the bytes do not load (check->error says why).
bool CheckStoredForm(const std::vector<uint8_t>& file_bytes, StoredFormCheck* check);

}  // namespace qv::catalog
