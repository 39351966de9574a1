#include "console_link.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <utility>

#include "base/program_state.h"
#include "catalog/definition_file.h"
#include "catalog/entries.h"
#include "errors/error_log.h"
#include "host/host.h"
#include "host/visible_text.h"
#include "media/drive_fault.h"
#include "settings/preferences.h"
#include "tool_host.h"

namespace qvtool {

using qv::catalog::FileVersion;
using qv::catalog::SetStatistics;

namespace {

// Seconds between two progress lines when standard error is no terminal (a log file), and
// milliseconds between two redraws of the line on a terminal.
constexpr int64_t kPlainLineMs = 2000;
constexpr int64_t kTerminalLineMs = 100;
// Unattended answers to the same disk prompt, with nothing done in between, before the
// job is given up: the engine asks again for as long as the disk is not the right one.
constexpr int kSamePromptLimit = 3;

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
  g_interrupted = 1;
  // A second Ctrl+C ends the process the ordinary way.
  std::signal(SIGINT, SIG_DFL);
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Grouped(int64_t n) {
  if (n < 0) return "-" + GroupedNumber(static_cast<unsigned long long>(-n));
  return GroupedNumber(static_cast<unsigned long long>(n));
}

// Message texts may carry the centring control character and line breaks of a box.
std::string OneLine(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  size_t start = out.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : out.substr(start);
}

std::string DiskLine(const qv::DiskPromptRecord& r) {
  std::string n = std::to_string(r.disk_number);
  std::string d(1, r.drive);
  if (r.blank) return "Please insert a blank formatted disk (#" + n + ") in drive " + d + ":";
  return "Please insert disk number " + n + " in drive " + d + ":";
}

// The host folder of a changer drive's box.
std::string BoxFolder(const qv::DriveInfo& drive) {
  std::string box = drive.map_root;
  if (box.size() >= 2 && box.compare(box.size() - 2, 2, "/*") == 0)
    box.resize(box.size() - 2);
  else if (box == "*")
    box.clear();
  return box;
}

// The host folder that stands for disk n of a changer drive, for the messages.
std::string DiskFolder(const qv::DriveInfo& drive, int n) {
  return BoxFolder(drive) + "/" + qv::ChangerDiskName(n);
}

bool SameRecord(const qv::DiskPromptRecord& a, const qv::DiskPromptRecord& b) {
  return a.blank == b.blank && a.disk_number == b.disk_number && a.drive == b.drive;
}

SetStatistics* Statistics() {
  qv::catalog::BackupSet* set = qv::CurrentSet();
  return set != nullptr ? &set->statistics : nullptr;
}

}  // namespace

ConsoleLink::ConsoleLink(ConsoleOptions options, bool terminal, std::FILE* err, std::FILE* in,
                         std::FILE* out)
    : options_(options), terminal_(terminal), err_(err), in_(in), out_(out) {}

ConsoleLink::~ConsoleLink() { ClearProgressLine(); }

bool ConsoleLink::StandardStreamsAreTerminal() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
}

void ConsoleLink::InstallInterruptHandler() { std::signal(SIGINT, OnInterrupt); }

void ConsoleLink::SetDefinition(qv::catalog::BackupSet* set, std::string file_name) {
  set_ = set;
  file_name_ = std::move(file_name);
}

void ConsoleLink::BeginJob(JobKind kind, const qv::volume::RunContext* run) {
  job_ = kind;
  run_ = run;
  files_done_ = 0;
  told_disk_ = -1;
  verify_limit_ = verify_done_ = 0;
  last_draw_ms_ = 0;
  final_shown_ = false;
  banner_.clear();
}

// The disks a backup needs, said at its start and whenever it moves to another disk: the
// estimate is made anew then (catalog::EstimateVolumes).
void ConsoleLink::TellDisksNeeded(const SetStatistics& s) {
  const int disk = s.Word(SetStatistics::kVolumeNumber);
  if (told_disk_ >= 0 && disk == told_disk_) return;
  const bool first = told_disk_ < 0;
  told_disk_ = disk;
  if (disk <= 0 && !first) return;
  const std::string needed = Grouped(s.Long(SetStatistics::kEstimatedVolumes));
  Say((disk > 0 ? "disk " + std::to_string(disk) + ": " : std::string()) + "about " + needed +
      " disks needed in all");
}

void ConsoleLink::EndJob() {
  if (job_ == JobKind::kBackup && set_ != nullptr) {
    const SetStatistics& s = set_->statistics;
    if (!final_shown_) ShowProgress(true);
    Say("disks in the set: " + Grouped(s.Long(SetStatistics::kVolumeCount)) +
        ", disks needed: " + Grouped(s.Long(SetStatistics::kEstimatedVolumes)));
  }
  if (job_ != JobKind::kNone && job_ != JobKind::kLogging && !final_shown_) ShowProgress(true);
  ClearProgressLine();
  job_ = JobKind::kNone;
  run_ = nullptr;
}

void ConsoleLink::ClearProgressLine() {
  if (!line_open_) return;
  std::fputs("\r\x1b[K", err_);
  std::fflush(err_);
  line_open_ = false;
}

void ConsoleLink::Say(std::string_view text) {
  ClearProgressLine();
  // Names in the text are shown, never obeyed: control characters go as their stand-ins.
  const std::string shown = qv::VisibleText(text);
  std::fprintf(err_, "qvtool: %s\n", shown.c_str());
  std::fflush(err_);
}

void ConsoleLink::Cancel(std::string_view why, bool by_user) {
  if (!why.empty()) Say(why);
  qv::AbortFlag() = true;
  if (by_user) user_cancelled_ = true;
}

void ConsoleLink::CheckInterrupt() {
  if (!g_interrupted) return;
  g_interrupted = 0;
  Cancel("interrupted: the job stops after the current block", true);
}

// ---- Progress -----------------------------------------------------------------------------

std::string ConsoleLink::ProgressText() const {
  const SetStatistics* s = Statistics();
  // The disk in use; none between two runs (the frames reset the number).
  auto disk = [&]() -> std::string {
    const int n = s ? s->Word(SetStatistics::kVolumeNumber) : 0;
    return n > 0 ? ", disk " + std::to_string(n) : std::string();
  };
  switch (job_) {
    case JobKind::kLogging:
      return banner_;
    case JobKind::kBackup: {
      if (!s) return "backup";
      int64_t done = static_cast<int64_t>(s->Long(SetStatistics::kRunStartPendingBytes)) -
                     s->Long(SetStatistics::kPendingBytes);
      // A file queued again after a cancel counts as pending once more.
      done = std::max<int64_t>(done, 0);
      return "backup: " + Grouped(files_done_) + " files " + Grouped(done) + " bytes done, " +
             Grouped(s->Long(SetStatistics::kPendingFiles)) + " files " +
             Grouped(s->Long(SetStatistics::kPendingBytes)) + " bytes pending" + disk() + ", " +
             std::to_string(s->Word(SetStatistics::kRunPercent)) + "%";
    }
    case JobKind::kRestore: {
      if (!s) return "restore";
      // Only files restored whole count as done; the others were reported.
      const qv::volume::RestoreTally tally =
          run_ != nullptr ? run_->restore_tally : qv::volume::RestoreTally{};
      const std::string failed =
          tally.failed > 0 ? Grouped(tally.failed) + " not restored, " : std::string();
      return "restore: " + Grouped(tally.restored) + " files " + Grouped(tally.restored_bytes) +
             " bytes done, " + failed + Grouped(s->Long(SetStatistics::kRestoreFiles)) + " files " +
             Grouped(s->Long(SetStatistics::kRestoreBytes)) + " bytes pending" + disk() + ", " +
             std::to_string(s->Word(SetStatistics::kRunPercent)) + "%";
    }
    case JobKind::kVerify:
      return "verify" + disk() + ", block " + Grouped(verify_done_) + " of " +
             Grouped(verify_limit_);
    case JobKind::kRebuild:
      return "rebuild" + disk();
    case JobKind::kNone:
      break;
  }
  return {};
}

void ConsoleLink::ShowProgress(bool final) {
  if (job_ == JobKind::kNone) return;
  // Logging names thousands of directories: only a terminal line shows them.
  if (job_ == JobKind::kLogging && !terminal_) return;
  int64_t now = NowMs();
  if (!final && last_draw_ms_ != 0 &&
      now - last_draw_ms_ < (terminal_ ? kTerminalLineMs : kPlainLineMs))
    return;
  if (!final && last_draw_ms_ == 0 && !terminal_) {
    // The first plain line waits for the first interval: short jobs print one line only.
    last_draw_ms_ = now;
    return;
  }
  last_draw_ms_ = now;
  std::string text = qv::VisibleText(ProgressText());
  if (terminal_) {
    struct winsize ws {};
    size_t width = 80;
    if (ioctl(fileno(err_), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) width = ws.ws_col;
    if (text.size() > width - 1) text.resize(width - 1);  // bytes: paths may be cut early
    std::fprintf(err_, "\r%s\x1b[K", text.c_str());
    line_open_ = true;
    if (final) {
      std::fputc('\n', err_);
      line_open_ = false;
    }
  } else {
    std::fprintf(err_, "%s\n", text.c_str());
  }
  std::fflush(err_);
}

// The catalog counts the change itself (catalog/set_totals.h); a backup lists each file it
// has stored.
void ConsoleLink::TrackBackupMark(const void* object) {
  if (!object) return;
  const auto* v = static_cast<const FileVersion*>(object);
  if (job_ == JobKind::kBackup && v->IsBackedUp()) {
    ++files_done_;
    if (options_.list) {
      ClearProgressLine();
      std::fprintf(out_, "%s\n", qv::VisibleText(v->CatalogPath()).c_str());
      std::fflush(out_);
    }
  }
}

// ---- The link -------------------------------------------------------------------------------

bool ConsoleLink::SaveDefinition() {
  if (!set_ || file_name_.empty()) return false;
  qv::catalog::DefinitionError error;
  if (qv::catalog::SaveDefinitionFile(*set_, file_name_, {}, &error)) return true;
  SaveFailed(error.Text());
  save_failed_ = true;
  return false;
}

void ConsoleLink::SaveFailed(const std::string& why) {
  ++save_failures_;
  if (why == save_failure_said_) return;
  save_failure_said_ = why;
  Say("the definition cannot be saved: " + why);
}

bool ConsoleLink::DeliverCommand(uint16_t command, qv::EventInfo info) {
  switch (command) {
    case qv::cm::kErrorLogOpen:
      // The log "window" of a console is standard error.
      return true;
    case qv::cm::kErrorLogLine:
      // In report mode 0 every entry is shown as a box as well; print it once.
      if (qv::Prefs().block.error_report_mode != 0 && info.kind == qv::EventInfo::Kind::kObject &&
          info.object) {
        Say("log: " + OneLine(*static_cast<const std::string*>(info.object)));
        ++errors_;
      }
      return true;
    case qv::cm::kErrorLogClose:
      return true;
    case qv::cm::kJobEndList:
      // The closing box that follows names the files in its own lines; it sums up the
      // reports already counted and is none itself, unless none was made (a file that had
      // no whole backup to restore is named there only).
      end_list_box_ = errors_ > 0;
      return false;
    case qv::cm::kUpdateGadgets:
      CheckInterrupt();
      return true;
    default:
      return false;
  }
}

void ConsoleLink::Broadcast(uint16_t command, qv::EventInfo info, qv::BroadcastTarget) {
  CheckInterrupt();
  const bool object = info.kind == qv::EventInfo::Kind::kObject;
  switch (command) {
    case qv::cm::kStatusRecord:
      if (job_ == JobKind::kBackup && object && info.object) {
        TellDisksNeeded(*static_cast<const SetStatistics*>(info.object));
      }
      ShowProgress(false);
      break;
    case qv::cm::kBackupMarkChanged:
      if (object) TrackBackupMark(info.object);
      break;
    case qv::cm::kVolumeProgressLimit:
      verify_limit_ = info.number;
      same_prompts_ = 0;
      break;
    case qv::cm::kVolumeProgress:
      if (job_ == JobKind::kVerify) verify_done_ = info.number;
      same_prompts_ = 0;
      ShowProgress(false);
      break;
    case qv::cm::kFileProgress:
    case qv::cm::kOverallProgress:
      same_prompts_ = 0;
      ShowProgress(false);
      break;
    case qv::cm::kShowMessage:
      if (object && info.object) {
        banner_ = OneLine(*static_cast<const std::string*>(info.object));
        ShowProgress(false);
      }
      break;
    default:
      break;
  }
}

void ConsoleLink::HandleWaitingEvent() { CheckInterrupt(); }

bool ConsoleLink::ReadLine(std::string* line) {
  line->clear();
  std::fflush(err_);
  int c;
  while ((c = std::fgetc(in_)) != EOF && c != '\n') *line += static_cast<char>(c);
  return c != EOF || !line->empty();
}

uint16_t ConsoleLink::MessageBox(std::string_view text, qv::MessageKind kind, uint16_t button_set) {
  using namespace qv::buttons;
  if (kind == qv::MessageKind::kError && !std::exchange(end_list_box_, false)) ++errors_;
  // A job's closing notice comes after its last figures.
  if (kind == qv::MessageKind::kConfirmation && job_ != JobKind::kNone &&
      job_ != JobKind::kLogging && !final_shown_) {
    ShowProgress(true);
    final_shown_ = true;
  }
  // Each line on a line of its own: a job's closing box names files a line each.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = OneLine(text.substr(start, end - start));
    if (!line.empty() || start == 0) Say(line);
    start = end + 1;
  }
  const bool ok = button_set & kOk, cancel = button_set & kCancel, yes = button_set & kYes,
             no = button_set & kNo;
  const uint16_t first = yes ? qv::cm::kYes : qv::cm::kOk;
  const bool question = (ok || yes) && (cancel || no);
  if (options_.yes) {
    if (question) Say(yes ? "answered Yes (--yes)" : "answered OK (--yes)");
    return first;
  }
  if (!terminal_) {
    // As the error log answers when it shows no box: nothing, which is not OK.
    if (question) {
      Say("no terminal to ask: taken as not OK (--yes answers OK)");
      unanswered_ = true;
    }
    return 0;
  }
  if (!question) return first;  // a notice: nothing to decide
  std::string prompt = "  ";
  if (yes) prompt += "[Y]es";
  if (ok) prompt += "[O]K";
  if (no) prompt += " / [N]o";
  if (cancel) prompt += " / [C]ancel";
  prompt += " (Enter: " + std::string(yes ? "Yes" : "OK") + ")? ";
  for (;;) {
    std::fputs(qv::VisibleText(prompt).c_str(), err_);
    std::string line;
    if (!ReadLine(&line)) {
      std::fputc('\n', err_);
      user_cancelled_ = true;
      return qv::cm::kCancel;  // the end of input counts as Escape
    }
    std::string answer = OneLine(line);
    char c = answer.empty()
                 ? '\n'
                 : static_cast<char>(std::tolower(static_cast<unsigned char>(answer[0])));
    if (c == '\n') return first;
    if (c == 'y' && yes) return qv::cm::kYes;
    if (c == 'o' && ok) return qv::cm::kOk;
    if (c == 'n' && no) return qv::cm::kNo;
    if (c == 'c' && cancel) {
      user_cancelled_ = true;
      return qv::cm::kCancel;
    }
  }
}

void ConsoleLink::PromptForDisk(const qv::DiskPromptRecord& record) {
  CheckInterrupt();
  if (qv::AbortFlag()) return;
  qv::Host& host = qv::CurrentHost();
  const qv::DriveInfo drive = host.Drive(record.drive);
  const std::string line = DiskLine(record);
  const std::string letter = std::string(1, record.drive) + ":";

  bool in_box = false;
  // Why the changer cannot take the disk, when the cause is known: said once, alone.
  std::string fault;
  bool failure = false;  // a drive that cannot be written, rather than a missing medium
  if (drive.changer) {
    qv::IoResult r = host.InsertDisk(record.drive, record.disk_number, record.blank);
    in_box = qv::Ok(r);
    if (!in_box) {
      fault = qv::ChangerFaultText(host.Drive(record.drive), r);
      failure = !fault.empty() && r != qv::IoResult::kDriveNotReady;
      if (fault.empty() && r != qv::IoResult::kDriveNotReady) {
        fault = "drive " + letter + " cannot take disk " + std::to_string(record.disk_number) +
                ": " + qv::IoResultText(r);
        failure = true;
      }
    }
  }
  // A backup writes to the disk: a disk that is in but cannot be written says so before the
  // engine tries and fails for every attempt.
  if (fault.empty() && job_ == JobKind::kBackup) {
    fault = qv::WritingFaultText(host.Drive(record.drive));
    failure = !fault.empty();
  }
  if (!fault.empty() && !options_.yes && terminal_) Say(fault);
  // What the drive holds now, as the desktop's prompt says it.
  const qv::DriveContentsText& contents = qv::DriveContents();
  const std::string holds = contents ? contents(record.drive) : std::string();
  const std::string in_drive = holds.empty() ? std::string() : " (the drive holds " + holds + ")";

  const bool unattended = options_.yes || !terminal_;
  if (unattended) {
    if (failure) {
      Cancel(fault, false);
      return;
    }
    if (!drive.changer && !options_.yes) {
      Cancel(line + " - but there is no terminal to ask and drive " + letter +
                 " is no media changer: the job is cancelled (map it as a changer, "
                 "DIR/*, or give --yes once the disk is in)",
             true);
      return;
    }
    if (drive.changer && !in_box) {
      // How a rebuild learns that the last disk has been read; elsewhere a missing disk.
      if (job_ == JobKind::kRebuild) {
        qv::AbortFlag() = true;
      } else if (!fault.empty()) {
        Cancel(fault, !failure);
      } else {
        Cancel("drive " + letter + " has no disk " + std::to_string(record.disk_number) +
                   " in its box (no folder " + DiskFolder(drive, record.disk_number) +
                   "): cancelled",
               true);
      }
      return;
    }
    if (same_prompts_ > 0 && SameRecord(record, last_prompt_)) {
      if (++same_prompts_ > kSamePromptLimit) {
        Cancel(line + " - asked " + std::to_string(kSamePromptLimit) +
                   " times and the drive still does not hold the right disk" + in_drive +
                   ": cancelled",
               true);
        same_prompts_ = 0;
        return;
      }
    } else {
      same_prompts_ = 1;
      last_prompt_ = record;
    }
    return;  // OK
  }

  // A person at the terminal answers the prompt line.
  ClearProgressLine();
  host.Bell();
  for (;;) {
    std::fprintf(err_, "qvtool: %s%s  (Enter = OK, q = cancel) ", qv::VisibleText(line).c_str(),
                 qv::VisibleText(in_drive).c_str());
    std::string answer;
    if (!ReadLine(&answer)) {
      std::fputc('\n', err_);
      Cancel({}, true);
      return;
    }
    answer = OneLine(answer);
    if (answer.empty()) return;  // OK: the engine tries the drive again
    if (answer == "q" || answer == "Q") {
      Cancel({}, true);
      return;
    }
  }
}

}  // namespace qvtool
