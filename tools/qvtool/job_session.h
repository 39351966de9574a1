// What every qvtool command that works on a definition sets up first: the host, the
// program's string list from QVPRO.REZ, the stream types, the console link and the
// preferences of QVPRO.PBR in the start directory.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/backup_set.h"
#include "console_link.h"
#include "errors/error_log.h"
#include "framework/stream/string_list.h"
#include "jobs/job_frame.h"

namespace qvtool {

// Exit codes of the job commands.
constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 3;
constexpr int kExitInUse = 4;  // another run of the program holds the definition

// The program's specifications for a new definition.
inline constexpr char kDefaultGlobalSpec[] = "*.* -*.BAK -*.~* -*.BK! -*.TMP";
inline constexpr char kDefaultCompressSpec[] = "*.* -*.ZIP -*.ARC -*.LZH";

// Prints "qvtool COMMAND: WHY" and gives the usage exit code.
int Usage(const char* command, const std::string& why);

// The exit code of a job, after one summary line when it is not plainly completed:
// "cancelled" by a person (or for the lack of one) 3; "failed" (stopped by a failure), not
// saved, or completed with error reports 1. Every line that says "cancelled" goes with 3.
int Outcome(ConsoleLink& link, const char* job, qv::jobs::JobResult result, bool saved);

// The string list of QVPRO.REZ (else QV4D.REZ) beside the qvtool executable, in the data
// directory of its installation, else along PATH. Nothing when no resource file holds one; *where
// says what was tried.
std::optional<qv::StringList> LoadProgramStringList(std::string* where);

// The arguments of a command: options with a value (--source CD), flags (--yes) and the
// words that are neither.
class Arguments {
 public:
  // `with_value` and `flags` list the options the command knows ("--source", ...).
  // False with a one-line reason for an unknown option or a missing value.
  bool Parse(const std::vector<std::string>& args, const std::vector<std::string>& with_value,
             const std::vector<std::string>& flags, std::string* why);
  bool Has(std::string_view option) const;
  // The value of an option given once; the last one when given again.
  std::optional<std::string> Value(std::string_view option) const;
  const std::vector<std::string>& words() const { return words_; }

 private:
  std::vector<std::pair<std::string, std::string>> options_;
  std::vector<std::string> words_;
};

// A whole number from `low` to `high` written in decimal, or nothing.
std::optional<long> WholeNumber(std::string_view text, long low, long high);

class JobSession {
 public:
  JobSession() = default;
  ~JobSession();
  JobSession(const JobSession&) = delete;
  JobSession& operator=(const JobSession&) = delete;

  // Sets everything up; false after printing why, with the exit code in *exit_code.
  bool Start(const ConsoleOptions& options, int* exit_code);
  ConsoleLink& link() { return *link_; }

  // A definition file's full DOS name: resolved against the current directory now (a
  // restore moves the current directory later), ".BDF" added to a name without extension.
  bool FullDefinitionName(std::string_view name, std::string* full);
  // Takes the definition's lock for the rest of the session, before it is read: one run at
  // a time on a definition and its media. False after printing who holds it, with
  // kExitInUse in *exit_code; where no lock can be taken a warning is printed and the
  // command goes on.
  bool Lock(const std::string& full_name, int* exit_code);
  // Takes the lock on the backup media of drive `drive` for the rest of the session, for a
  // command that writes to them; as Lock.
  bool LockMedia(char drive, int* exit_code);
  // Loads a definition; on failure prints why (and names the .BAK when there is one).
  std::unique_ptr<qv::catalog::BackupSet> Load(const std::string& full_name);
  // Saves it; on failure prints why. False when it was not saved.
  bool Save(qv::catalog::BackupSet& set, const std::string& full_name);

 private:
  qv::StringList strings_;
  std::unique_ptr<ConsoleLink> link_;
  qv::ErrorLog error_log_;  // where every report goes, closed with the session
  bool installed_ = false;
  std::unique_ptr<qv::HostLock> lock_;        // released with the session
  std::unique_ptr<qv::HostLock> media_lock_;  // the same
};

}  // namespace qvtool
