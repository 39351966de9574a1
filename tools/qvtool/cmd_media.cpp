// qvtool verify, reuse and rebuild: the jobs that work from the backup media, on definition
// files, without a screen (exit codes as for backup and restore, see job_session.h).
#include <algorithm>
#include <string>
#include <vector>

#include "catalog/backup_set.h"
#include "catalog/definition_file.h"
#include "command.h"
#include "host/host.h"
#include "host/national_case.h"
#include "job_session.h"
#include "jobs/media_jobs.h"
#include "tool_host.h"
#include "util/text_routines.h"

namespace qvtool {
namespace {

using qv::catalog::BackupSet;
using qv::catalog::SetStatistics;
using qv::jobs::JobResult;

// ---- verify and reuse ------------------------------------------------------------------------

// Loads the definition and checks --disk against its volumes.
std::unique_ptr<BackupSet> LoadWithDisk(JobSession& session, const char* command,
                                        const Arguments& a, std::string* file, int* disk,
                                        int* code) {
  *code = kExitFailed;
  // Resolves the name, takes the definition's lock and only then loads it; each of these returns
  // null with code still kExitFailed unless Lock or Load sets its own code. Callers have checked
  // that --disk was given, so its value is dereferenced without a test.
  if (!session.FullDefinitionName(a.words()[0], file)) return nullptr;
  if (!session.Lock(*file, code)) return nullptr;
  std::unique_ptr<BackupSet> set = session.Load(*file);
  if (!set) return nullptr;
  qv::SetCurrentSet(set.get());
  const int32_t count = set->volumes().Count();
  // The disk must lie between 1 and the set's volume count: with 3 volumes, --disk 4 prints "1 to
  // 3" and gives kExitUsage. With no volumes no number passes, so the message adds that the set
  // has none.
  auto n = WholeNumber(*a.Value("--disk"), 1, count);
  if (!n) {
    session.link().Say(std::string(command) + ": --disk is a disk of the set, 1 to " +
                       std::to_string(count) + (count == 0 ? " (the set has none yet)" : ""));
    *code = kExitUsage;
    return nullptr;
  }
  *disk = static_cast<int>(*n);
  // The console link learns the definition only once the disk number has been accepted.
  session.link().SetDefinition(set.get(), *file);
  return set;
}

int RunVerify(const std::vector<std::string>& args) {
  Arguments a;
  std::string why;
  // --disk takes a value and --yes stands alone; a parse failure returns the usage exit with the
  // reason Parse gave.
  if (!a.Parse(args, {"--disk"}, {"--yes"}, &why)) return Usage("verify", why);
  if (a.words().size() != 1 || !a.Has("--disk"))
    return Usage("verify", "a definition file and --disk N are needed");
  JobSession session;
  int code = kExitFailed;
  if (!session.Start({a.Has("--yes"), false}, &code)) return code;
  std::string file;
  int disk = 0;
  std::unique_ptr<BackupSet> set = LoadWithDisk(session, "verify", a, &file, &disk, &code);
  if (!set) return code;
  ConsoleLink& link = session.link();
  link.BeginJob(JobKind::kVerify);
  int damaged = 0;
  JobResult result = qv::jobs::IntegrityJob(*set, disk, &damaged);
  link.EndJob();
  // Damaged blocks leave their versions incomplete: the next backup copies them again.
  bool saved = !set->modified || session.Save(*set, file);
  // A completed check that found damage still exits kExitFailed, naming the count ("1 damaged
  // block", "4 damaged blocks"); every other case is judged by Outcome from the result and the
  // save.
  if (result == JobResult::kCompleted && damaged > 0) {
    link.Say("disk " + std::to_string(disk) + ": " + std::to_string(damaged) + " damaged block" +
             (damaged == 1 ? "" : "s"));
    return kExitFailed;
  }
  return Outcome(link, "verify", result, saved);
}

int RunReuse(const std::vector<std::string>& args) {
  Arguments a;
  std::string why;
  if (!a.Parse(args, {"--disk"}, {"--yes"}, &why)) return Usage("reuse", why);
  if (a.words().size() != 1 || !a.Has("--disk"))
    return Usage("reuse", "a definition file and --disk N are needed");
  JobSession session;
  int code = kExitFailed;
  if (!session.Start({a.Has("--yes"), false}, &code)) return code;
  std::string file;
  int disk = 0;
  std::unique_ptr<BackupSet> set = LoadWithDisk(session, "reuse", a, &file, &disk, &code);
  if (!set) return code;
  // Unlike verify, reuse also locks the set's destination media before its job, and saves the
  // definition whatever the job's result.
  if (!session.LockMedia(set->dest_drive, &code)) return code;
  JobResult result = qv::jobs::ReuseDiskJob(*set, disk);
  bool saved = session.Save(*set, file);
  return Outcome(session.link(), "reuse", result, saved);
}

// ---- rebuild ---------------------------------------------------------------------------------

int RunRebuild(const std::vector<std::string>& args) {
  Arguments a;
  std::string why;
  if (!a.Parse(args, {"--drive", "--kind"}, {"--yes"}, &why)) return Usage("rebuild", why);
  if (a.words().size() != 1 || !a.Has("--drive"))
    return Usage("rebuild", "a definition name and --drive X are needed");
  // A trailing ".BDF" in any case is cut: "work.bdf" becomes "work". The size test keeps a bare
  // ".BDF", which the '.' check below then rejects.
  std::string name = qv::TrimBlanks(a.words()[0]);
  if (name.size() > 4 && qv::NationalUpCaseText(name.substr(name.size() - 4)) == ".BDF")
    name.resize(name.size() - 4);
  if (name.empty() || name.find_first_of(":\\/.") != std::string::npos)
    return Usage("rebuild", "NAME is the definition's name without a path (WORK for WORK.BDF)");
  // Blanks are squeezed and the letter upcased, and a colon form is cut to its letter: "a:" gives
  // "A", while "AB" or "1" are refused.
  std::string drive = qv::NationalUpCaseText(qv::SqueezeBlanks(*a.Value("--drive")));
  if (drive.size() >= 2 && drive[1] == ':') drive.resize(1);
  if (drive.size() != 1 || drive[0] < 'A' || drive[0] > 'Z')
    return Usage("rebuild", "--drive is one drive letter");
  bool tape = false;
  // Without --kind the media are read as disks.
  if (auto k = a.Value("--kind")) {
    if (*k != "disk" && *k != "tape") return Usage("rebuild", "--kind is disk or tape");
    tape = *k == "tape";
  }

  JobSession session;
  int code = kExitFailed;
  if (!session.Start({a.Has("--yes"), false}, &code)) return code;
  ConsoleLink& link = session.link();
  std::string file;
  if (!session.FullDefinitionName(name + ".BDF", &file)) return kExitFailed;
  // The lock is taken before the existence test, and GetAttr succeeding means the file is there; a
  // rebuild never writes over it.
  if (!session.Lock(file, &code)) return code;
  uint8_t attr = 0;
  if (qv::Ok(qv::CurrentHost().GetAttr(file, &attr))) {
    link.Say(file + " exists; a rebuild writes a new definition: rename or remove it first");
    return kExitFailed;
  }
  // The new set starts empty and marked modified, so that Save writes it even when the rebuild
  // finds nothing.
  auto set = std::make_unique<BackupSet>("", kDefaultGlobalSpec, kDefaultCompressSpec);
  set->base_name = qv::catalog::DefinitionBaseName(file);
  set->modified = true;
  link.SetDefinition(set.get(), file);
  qv::SetCurrentSet(set.get());

  qv::jobs::RebuildRequest request;
  request.name = name;
  request.drive = drive[0];
  request.tape = tape;
  link.BeginJob(JobKind::kRebuild);
  JobResult result = qv::jobs::RebuildJob(*set, request);
  link.EndJob();
  // The disk count is taken after the job, and the definition is saved before a zero count is
  // reported as a failure.
  const int32_t disks = set->volumes().Count();
  bool saved = session.Save(*set, file);
  if (result == JobResult::kCompleted && disks == 0) {
    link.Say("no disk of " + name + " was found in drive " + drive + ":");
    return kExitFailed;
  }
  // The summary is printed only for a completed, saved rebuild; a negative file count prints as 0.
  if (result == JobResult::kCompleted && saved)
    std::printf("%s: %d disk%s read, %s files\n", file.c_str(), disks, disks == 1 ? "" : "s",
                GroupedNumber(static_cast<unsigned long long>(
                                  std::max<int64_t>(0, set->statistics.Long(SetStatistics::kFiles))))
                    .c_str());
  return Outcome(link, "rebuild", result, saved);
}

const CommandRegistrar kVerify({
    "verify",
    "DEF.BDF --disk N [--yes]",
    "Reads every block stored on disk N and checks it; damaged blocks make their versions\n"
    "incomplete (saved in the definition), so that the next backup copies them again.",
    RunVerify,
});

const CommandRegistrar kReuse({
    "reuse",
    "DEF.BDF --disk N [--yes]",
    "Gives up disk N: its blocks are dropped from the catalog, the files they held are\n"
    "queued for the next backup, and the disk is prepared afresh when it is next needed.",
    RunReuse,
});

const CommandRegistrar kRebuild({
    "rebuild",
    "NAME --drive X [--kind disk|tape] [--yes]",
    "Rebuilds a lost definition from the media alone: reads disks 1, 2, ... of NAME in\n"
    "drive X until one is missing (on a drive that is no media changer: until the drive\n"
    "holds no file of the next disk), and writes NAME.BDF in the current directory (never\n"
    "over an existing one). Damaged records are reported and skipped.",
    RunRebuild,
});

}  // namespace
}  // namespace qvtool
