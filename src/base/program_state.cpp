#include "base/program_state.h"

#include <chrono>
#include <utility>

#include "framework/stream/object_stream.h"
#include "host/critical_error.h"
#include "host/host.h"

namespace qv {

namespace {

// Until a sink is installed a report is shown as the error log shows it in report mode 0,
// without its files: nothing is lost.
class BoxReports : public ReportSink {
 public:
  uint16_t Log(const ReportEntry& entry) override {
    const uint16_t options = entry.info.options;
    // With no log, what is meant for the log alone goes nowhere: its caller tells of it too.
    if ((options & 0xFF00) == 0) return 0;
    MessageKind kind = MessageKind::kError;
    switch (options & 0xFF) {
      case 0:
        kind = MessageKind::kWarning;
        break;
      case 2:
        kind = MessageKind::kInformation;
        break;
      case 3:
        kind = MessageKind::kConfirmation;
        break;
      default:
        break;
    }
    return App().MessageBox(ReportText(entry), kind, static_cast<uint16_t>(options & 0xFF00));
  }
};

int RealClockSeconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(since).count() % 60);
}

}  // namespace

// Everything the functions of the header reach. One instance for the run; a
// ScopedProgramState puts a fresh one in place for its scope.
struct ProgramState {
  // What App() and Reports() answer while nothing is installed. Neither keeps state.
  NullAppLink null_link;
  BoxReports box_reports;
  AppLink* app = nullptr;
  ReportSink* reports = nullptr;
  catalog::BackupSet* current_set = nullptr;
  bool abort = false;
  std::string status_text;
  const StringList* strings = nullptr;
  settings::Preferences prefs;
  int32_t elapsed_seconds = 0;
  SecondsClock seconds_clock;
  int last_seconds = -1;  // the clock's seconds at the last tick; -1 before the first
  double time_factor = kMaxTimeFactor;
  bool copy_definition_on_close = false;
  bool preferences_file_held = false;
  std::vector<std::string> own_lock_files;
  CopyOutcome last_copy;
  CriticalErrorPrompt* critical_prompt = nullptr;
  DosErrorRecorder dos_error_recorder = nullptr;
  const volume::RunContext* running_job = nullptr;
  int32_t totals_paused = 0;
  DriveContentsText drive_contents;
  std::shared_ptr<catalog::HostTables> host_tables;
  catalog::HostEntryEncoder* storing_host_entries = nullptr;
  catalog::LoadedHostEntries* loading_host_entries = nullptr;
};

namespace {
ProgramState& State() {
  static ProgramState state;
  return state;
}
}  // namespace

AppLink& App() { return State().app != nullptr ? *State().app : State().null_link; }
void SetAppLink(AppLink* link) { State().app = link; }

ReportSink& Reports() {
  return State().reports != nullptr ? *State().reports : State().box_reports;
}
void SetReportSink(ReportSink* sink) { State().reports = sink; }

catalog::BackupSet* CurrentSet() { return State().current_set; }
void SetCurrentSet(catalog::BackupSet* set) { State().current_set = set; }

bool& AbortFlag() { return State().abort; }

std::string& StatusText() { return State().status_text; }

const StringList& ProgramStrings() {
  static const StringList empty;
  return State().strings != nullptr ? *State().strings : empty;
}
void SetProgramStrings(const StringList* list) { State().strings = list; }

settings::Preferences& Prefs() { return State().prefs; }

int32_t& ElapsedSeconds() { return State().elapsed_seconds; }

void TickElapsedSeconds() {
  ProgramState& s = State();
  const int seconds = s.seconds_clock ? s.seconds_clock() : RealClockSeconds();
  if (seconds != s.last_seconds) {
    s.last_seconds = seconds;
    ++s.elapsed_seconds;
  }
}

void SetSecondsClock(SecondsClock clock) {
  State().seconds_clock = std::move(clock);
  State().last_seconds = -1;
}

double& TimeFactor() { return State().time_factor; }
bool& CopyDefinitionOnClose() { return State().copy_definition_on_close; }
bool& PreferencesFileHeld() { return State().preferences_file_held; }
std::vector<std::string>& OwnLockFiles() { return State().own_lock_files; }
CopyOutcome& LastCopy() { return State().last_copy; }
CriticalErrorPrompt*& CriticalPrompt() { return State().critical_prompt; }
DosErrorRecorder& LastDosErrorRecorder() { return State().dos_error_recorder; }
const volume::RunContext*& RunningJob() { return State().running_job; }
int32_t& TotalsPaused() { return State().totals_paused; }
DriveContentsText& DriveContents() { return State().drive_contents; }
std::shared_ptr<catalog::HostTables>& HostInfoTables() { return State().host_tables; }
catalog::HostEntryEncoder*& StoringHostEntries() { return State().storing_host_entries; }
catalog::LoadedHostEntries*& LoadingHostEntries() { return State().loading_host_entries; }

struct ScopedProgramState::Saved {
  ProgramState state;
  bool host_given = false;
  Host* host = nullptr;
  CriticalErrorHook critical_error_handler;
  bool verify = false;
};

ScopedProgramState::ScopedProgramState(Host* host) : saved_(std::make_unique<Saved>()) {
  saved_->state = std::exchange(State(), ProgramState());
  saved_->host_given = host != nullptr;
  if (host != nullptr) saved_->host = SetCurrentHost(host);
  // The host layer's switches that the engine's work depends on start as in a fresh run
  // without a terminal: no critical-error question, verification off.
  saved_->critical_error_handler = SetCriticalErrorHandler(nullptr);
  saved_->verify = Verify();
  SetVerify(false);
  SetLastDosError(0);
  stream::SetLowMemoryProbe(nullptr);
}

ScopedProgramState::~ScopedProgramState() {
  stream::SetLowMemoryProbe(nullptr);
  SetVerify(saved_->verify);
  SetCriticalErrorHandler(saved_->critical_error_handler);
  if (saved_->host_given) SetCurrentHost(saved_->host);
  State() = std::move(saved_->state);
}

}  // namespace qv
