// qvtool's way for the engine to reach a user without a screen: progress on standard error,
// message boxes printed there (and asked when a person sits at a terminal), disk prompts
// answered through the drive's media changer, and the definition saved at the job's
// checkpoints (SaveDefinition, the backup job's save hook).
//
// Questions without a terminal are answered as the error log answers when it shows no box:
// 0, which every caller takes as "not OK" (a job that needs OK stops, a Yes that would
// change a file counts as No). `--yes` answers OK or Yes instead, terminal or not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "volume/run_context.h"

namespace qvtool {

enum class JobKind { kNone, kLogging, kBackup, kRestore, kVerify, kRebuild };

struct ConsoleOptions {
  bool yes = false;   // answer every question OK / Yes, and every disk prompt OK
  bool list = false;  // backup: one line on standard output per file completed
};

class ConsoleLink : public qv::AppLink {
 public:
  // `terminal`: a person can be asked (standard input and standard error are terminals).
  ConsoleLink(ConsoleOptions options, bool terminal, std::FILE* err = stderr, std::FILE* in = stdin,
              std::FILE* out = stdout);
  ~ConsoleLink() override;

  static bool StandardStreamsAreTerminal();

  // The definition that SaveDefinition writes, under its full DOS name.
  void SetDefinition(qv::catalog::BackupSet* set, std::string file_name);
  // Writes it; a failure is said on standard error (and counted). False: not written.
  bool SaveDefinition();
  // Progress of one job from now on; EndJob prints the final figures. A restore's figures
  // come from its run (`run`, which outlives EndJob).
  void BeginJob(JobKind kind, const qv::volume::RunContext* run = nullptr);
  void EndJob();

  // What happened, for the exit code.
  bool user_cancelled() const { return user_cancelled_; }  // a person or the lack of one
  // A question was left unanswered (taken as not OK) for the lack of a person.
  bool unanswered() const { return unanswered_; }
  int errors() const { return errors_; }  // error reports seen
  bool save_failed() const { return save_failed_; }
  // Says why the definition cannot be saved, once per cause: a save that fails again the same
  // way (a full folder at every checkpoint) is only counted.
  void SaveFailed(const std::string& why);
  int save_failures() const { return save_failures_; }
  void CountError() { ++errors_; }
  // Prints "qvtool: TEXT" on standard error, ending a progress line first.
  void Say(std::string_view text);

  bool DeliverCommand(uint16_t command, qv::EventInfo info) override;
  void Broadcast(uint16_t command, qv::EventInfo info, qv::BroadcastTarget target) override;
  void HandleWaitingEvent() override;
  uint16_t MessageBox(std::string_view text, qv::MessageKind kind, uint16_t button_set) override;
  void PromptForDisk(const qv::DiskPromptRecord& record) override;

  // Ctrl+C sets a flag that the next event turns into AbortFlag (a second one ends the
  // process at once).
  static void InstallInterruptHandler();

 private:
  void TrackBackupMark(const void* version);
  void TellDisksNeeded(const qv::catalog::SetStatistics& statistics);
  void CheckInterrupt();
  void ShowProgress(bool final);
  std::string ProgressText() const;
  void ClearProgressLine();
  // Reads one answer line from the terminal; false at the end of input.
  bool ReadLine(std::string* line);
  void Cancel(std::string_view why, bool by_user);

  ConsoleOptions options_;
  bool terminal_;
  std::FILE* err_;
  std::FILE* in_;
  std::FILE* out_;

  qv::catalog::BackupSet* set_ = nullptr;
  std::string file_name_;

  JobKind job_ = JobKind::kNone;
  const qv::volume::RunContext* run_ = nullptr;
  std::string banner_;  // what logging reads now
  int32_t files_done_ = 0;
  int told_disk_ = -1;  // the disk whose estimate was said last; -1 none yet
  int32_t verify_limit_ = 0;
  int32_t verify_done_ = 0;
  int64_t last_draw_ms_ = 0;
  bool line_open_ = false;
  bool final_shown_ = false;  // a progress line without its newline is on the terminal

  // Unattended prompts for the same disk with no progress between them.
  qv::DiskPromptRecord last_prompt_{};
  int same_prompts_ = 0;

  bool user_cancelled_ = false;
  bool unanswered_ = false;
  int errors_ = 0;
  bool save_failed_ = false;
  int save_failures_ = 0;
  bool end_list_box_ = false;  // the next error box is a job's closing list
  std::string save_failure_said_;
};

}  // namespace qvtool
