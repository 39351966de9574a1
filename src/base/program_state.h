// The program-wide state, every piece reached one way: the functions below. Nothing else in
// the engine keeps state for the whole run; objects own what serves their own work.
//
//   the application link        App(), SetAppLink()
//   where reports and tones go  Reports(), SetReportSink()       (base/report.h)
//   the open definition         CurrentSet(), SetCurrentSet()
//   the cancel flag             AbortFlag()
//   the status windows' text    StatusText()
//   the string list             ProgramStrings(), SetProgramStrings()
//   the preferences             Prefs()                           (settings/preferences.h)
//   the running job's clock     ElapsedSeconds(), TickElapsedSeconds(), SetSecondsClock()
//   the opening's measure       TimeFactor()
//   the copy-on-close switch    CopyDefinitionOnClose()
//   a damaged preferences file  PreferencesFileHeld()
//   the file copier's outcome   LastCopy()                        (errors/file_copier.h)
//   what the drive holds        DriveContents()
//   the critical-error prompt   CriticalPrompt(), LastDosErrorRecorder()
//                                                                 (media/critical_error.h)
//
// The host (host/host.h, CurrentHost()) is the host layer's own; a test fixture installs it
// together with everything above: ScopedProgramState.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/app_link.h"
#include "base/report.h"
#include "framework/stream/string_list.h"
#include "settings/preferences.h"

namespace qv {

class Host;
class CriticalErrorPrompt;
namespace catalog {
class BackupSet;
class FileVersion;
class HostEntryEncoder;
struct HostInfo;
struct HostTables;
// The place of each directory and version a load makes, in the order it reads them: its
// host information and its version (null for a directory).
using LoadedHostEntries = std::vector<std::pair<HostInfo*, const FileVersion*>>;
}  // namespace catalog
namespace volume {
class RunContext;
}

// The largest TimeFactor, and the one in force until an opening measures it: 3 / 2^20
// seconds per byte.
inline constexpr double kMaxTimeFactor = 2.86102294921875e-06;

// The installed application link (never null: a NullAppLink until one is installed).
AppLink& App();
void SetAppLink(AppLink* link);  // not owned; null goes back to the null link

// The installed report sink (never null: until one is installed, reports are shown in a
// message box through App() and tones ring the host's bell).
ReportSink& Reports();
void SetReportSink(ReportSink* sink);  // not owned; null goes back to the default

// The set the program works on (the open definition), or null. Not owned.
catalog::BackupSet* CurrentSet();
void SetCurrentSet(catalog::BackupSet* set);

// The user cancelled or a fatal error occurred and the running operation must stop.
// Whoever starts an operation clears it.
bool& AbortFlag();

// The one line of text the status windows show (at most 255 bytes by use).
std::string& StatusText();

// The string list fetched from the resource file; until one is installed (and in tools that
// have none) an empty list answers every number with an empty text.
const StringList& ProgramStrings();
void SetProgramStrings(const StringList* list);  // not owned; it must outlive its use

// The user's preferences (compiled-in defaults until read).
settings::Preferences& Prefs();

// The running job's seconds counter; a job sets it to 0 at its start. TickElapsedSeconds
// reads the clock's seconds (0-59 of the time of day) and counts one whenever they changed
// since the last reading. Tests install their own clock; an empty one is the real clock.
int32_t& ElapsedSeconds();
void TickElapsedSeconds();
using SecondsClock = std::function<int()>;
void SetSecondsClock(SecondsClock clock);

// Seconds per pending byte, measured by the opening of a definition.
double& TimeFactor();
// Set by a completed backup or restore: closing the definition copies it to the destination.
bool& CopyDefinitionOnClose();
// Set when the preferences file read at the start was damaged and could not be kept aside:
// it may be the user's only copy of the settings, so the program does not write over it.
bool& PreferencesFileHeld();
// The definitions' lock files this process has taken, as DOS paths in upper case: its own
// files, which a reading of the drives never catalogues (catalog/definition_file.h), even
// before the definition beside them is first saved.
std::vector<std::string>& OwnLockFiles();

// The outcome of the last file copy (see CopyResult and CopyError in errors/file_copier.h):
// `result` 2 written, 1 retry the batch, 0 the user gave up; `error` 0 or the code of the
// first write failure.
struct CopyOutcome {
  uint8_t result = 2;
  int16_t error = 0;
};
CopyOutcome& LastCopy();

// What the disk in a drive holds, as the disk prompt says it ("disk 1 of WORK", "blank (no
// volume file)"): installed by the volume engine for as long as it asks for a disk, so that
// the prompt can say it after the disk was put in (a changer) or changed by hand (Inspect,
// Erase, Format). Empty: not known, the prompt's line stays blank.
using DriveContentsText = std::function<std::string(char drive)>;
DriveContentsText& DriveContents();

// The prompt the critical-error handler asks on (not owned; null: the no-terminal prompt),
// and where it records a cancel (null: the host's LastDosError). The handler's own module
// (media/critical_error.h) installs them.
CriticalErrorPrompt*& CriticalPrompt();
using DosErrorRecorder = void (*)(int code);
DosErrorRecorder& LastDosErrorRecorder();

// The job at work (its run context), for the status windows to read; null between jobs. A
// job sets it for as long as it works (jobs/job_frame.h).
const volume::RunContext*& RunningJob();

// The catalog's tables of owners and groups and of link targets (catalog/host_info.h), which
// versions name by index; made on first use.
std::shared_ptr<catalog::HostTables>& HostInfoTables();

// While a definition is stored, what takes the host information of each directory and
// version in the order the catalog is written; while one is loaded, where each loaded one's
// place goes (its information and its version, null for a directory). Null otherwise
// (catalog/host_trailer.h).
catalog::HostEntryEncoder*& StoringHostEntries();
catalog::LoadedHostEntries*& LoadingHostEntries();

// While it is above 0 the catalog's running totals count nothing: a full count is at work
// and has counted the versions it changes (catalog/set_totals.h).
int32_t& TotalsPaused();

// Sets one slot of the program state for as long as it lives; the slot's value before comes
// back when it goes.
template <typename T>
class ScopedValue {
 public:
  ScopedValue(T& slot, T value) : slot_(slot), previous_(slot) { slot_ = value; }
  ~ScopedValue() { slot_ = previous_; }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& slot_;
  T previous_;
};

// For one scope (a test), a fresh program state: no link, no sink, no set, the flag clear,
// no strings, default preferences, the real clock; with `host`, that host too. Everything,
// the host included, is as it was before when the scope ends.
class ScopedProgramState {
 public:
  explicit ScopedProgramState(Host* host = nullptr);
  ~ScopedProgramState();
  ScopedProgramState(const ScopedProgramState&) = delete;
  ScopedProgramState& operator=(const ScopedProgramState&) = delete;

  struct Saved;

 private:
  std::unique_ptr<Saved> saved_;
};

}  // namespace qv
