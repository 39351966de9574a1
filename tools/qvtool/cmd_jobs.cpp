// qvtool backup, restore, verify, reuse and rebuild: the desktop's jobs on definition files,
// without a screen. Progress and messages go to standard error (console_link.h).
//
// Exit codes: 0 the job completed without an error report; 1 it failed, or completed but
// reported errors (they are in the messages above the summary line, and in the .ERR file
// when the preferences keep one), or the definition could not be saved; 2 bad usage or a
// bad drive map; 3 cancelled (Ctrl+C, a question answered Cancel, or a disk prompt that no
// one was there to answer).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/definition_file.h"
#include "catalog/entries.h"
#include "catalog/left_out.h"
#include "catalog/open_definition.h"
#include "command.h"
#include "host/host.h"
#include "host/national_case.h"
#include "job_session.h"
#include "jobs/job_frame.h"
#include "tool_host.h"
#include "util/text_routines.h"

namespace qvtool {
namespace {

using qv::catalog::BackupSet;
using qv::catalog::CatalogEntry;
using qv::catalog::DirectoryEntry;
using qv::catalog::FileEntry;
using qv::catalog::FileVersion;
using qv::catalog::SetStatistics;
using qv::catalog::SubdirLink;
using qv::jobs::JobResult;

// Every source drive must be there: a drive without its disk would be read as empty.
bool SourceDrivesReady(ConsoleLink& link, const BackupSet& set) {
  for (char c : set.source_drives) {
    if (c == ' ') continue;
    qv::DriveInfo d = qv::CurrentHost().Drive(c);
    if (!d.ready) {
      link.Say(std::string("source drive ") + c + ": is " +
               (d.mapped ? "not ready (its directory " + d.host_root + " does not exist)"
                         : "not mapped (see QV_DRIVES)"));
      return false;
    }
  }
  return true;
}

// Opens the definition as the desktop does: reconcile, log, select, total, TimeFactor.
bool OpenDefinition(ConsoleLink& link, BackupSet& set) {
  if (!SourceDrivesReady(link, set)) return false;
  link.BeginJob(JobKind::kLogging);
  double time_factor = qv::kMaxTimeFactor;
  bool ok = qv::catalog::PrepareOpenedDefinition(set, &time_factor);
  link.EndJob();
  qv::TimeFactor() = time_factor;
  if (!ok) link.Say("memory ran low while reading the source drives");
  // A Ctrl+C while the drives were read: the job frame would clear the flag and start.
  if (ok && link.user_cancelled()) {
    link.Say("cancelled while the source drives were read; nothing written");
    return false;
  }
  return ok;
}

// ---- Walking the catalog -------------------------------------------------------------------

template <class Fn>
void ForEachFile(DirectoryEntry& directory, Fn&& fn) {
  for (int32_t i = 0, n = directory.Count(); i < n; ++i) {
    CatalogEntry* entry = directory.EntryAt(i);
    if (entry == nullptr) continue;
    if (entry->IsLink())
      ForEachFile(static_cast<SubdirLink*>(entry)->directory(), fn);
    else
      fn(*static_cast<FileEntry*>(entry));
  }
}

template <class Fn>
void ForEachFile(BackupSet& set, Fn&& fn) {
  for (int32_t i = 0; i < set.DriveCount(); ++i)
    if (auto* drive = set.DriveAt(i)) ForEachFile(drive->root(), fn);
}

// Sets every directory's restore mark: an empty directory is restored when it is marked.
void MarkDirectories(DirectoryEntry& dir, char mark) {
  dir.SetRestoreMark(mark);
  for (qv::catalog::ListNode* p = dir.First(); p != nullptr; p = p->Next()) {
    auto* entry = static_cast<CatalogEntry*>(p);
    if (entry->IsLink()) MarkDirectories(static_cast<SubdirLink*>(entry)->directory(), mark);
  }
}

void MarkDirectories(BackupSet& set, char mark) {
  for (int32_t i = 0; i < set.DriveCount(); ++i)
    if (auto* drive = set.DriveAt(i)) MarkDirectories(drive->root(), mark);
}

// The versions a restore can write, newest first: backed up, not excluded (the pages
// charged to bad blocks are kept that way), with their blocks still recorded.
std::vector<FileVersion*> RestorableVersions(FileEntry& file) {
  std::vector<FileVersion*> out;
  for (qv::catalog::ListNode* p = file.versions().First(); p != nullptr; p = p->Next()) {
    auto* v = static_cast<FileVersion*>(p);
    if (v->IsBackedUp() && !v->IsExcluded() && (v->file_info.size == 0 || !v->chunks().empty()))
      out.push_back(v);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

bool SameFolded(std::string_view a, std::string_view b) {
  return qv::NationalUpCaseText(a) == qv::NationalUpCaseText(b);
}

// A typed full DOS path to its file entry: each name exactly when the catalog has it,
// otherwise without regard to case.
FileEntry* FindFile(BackupSet& set, std::string_view dos_path) {
  if (dos_path.size() < 3 || dos_path[1] != ':' || dos_path[2] != '\\') return nullptr;
  const char letter = qv::NationalUpCaseText(dos_path.substr(0, 1))[0];
  std::vector<std::string> parts;
  size_t start = 3;
  while (start <= dos_path.size()) {
    size_t end = dos_path.find('\\', start);
    if (end == std::string_view::npos) end = dos_path.size();
    if (end > start) parts.emplace_back(dos_path.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) return nullptr;
  DirectoryEntry* dir = nullptr;
  for (int32_t i = 0; i < set.DriveCount() && !dir; ++i)
    if (set.DriveAt(i) && set.DriveAt(i)->letter == letter) dir = &set.DriveAt(i)->root();
  if (!dir) return nullptr;
  for (size_t k = 0; k < parts.size(); ++k) {
    const bool last = k + 1 == parts.size();
    std::string child = dir->path() + "\\" + parts[k];
    CatalogEntry* found = dir->FindEntry(last ? std::string_view(parts[k]) : child);
    if (found && found->IsLink() != !last) found = nullptr;
    for (int32_t i = 0, n = dir->Count(); !found && i < n; ++i) {
      CatalogEntry* e = dir->EntryAt(i);
      if (e && e->IsLink() == !last && SameFolded(e->GetName(), parts[k])) found = e;
    }
    if (!found) return nullptr;
    if (last) return static_cast<FileEntry*>(found);
    dir = &static_cast<SubdirLink*>(found)->directory();
  }
  return nullptr;
}

// ---- backup ----------------------------------------------------------------------------------

// What the reading of the drives passed over, being neither file nor directory, which no
// backup copies: one line with the number of each kind; `list` names every one.
void SayUnlisted(ConsoleLink& link, const BackupSet& set, bool list) {
  const qv::catalog::UnlistedEntries& u = set.unlisted;
  if (u.Total() == 0) return;
  static constexpr const char* kKindNames[qv::catalog::UnlistedEntries::kKinds][2] = {
      {"symbolic link", "symbolic links"},
      {"socket", "sockets"},
      {"pipe", "pipes"},
      {"device", "devices"}};
  std::string counts;
  for (size_t k = 0; k < u.counts.size(); ++k) {
    if (u.counts[k] == 0) continue;
    if (!counts.empty()) counts += ", ";
    counts += GroupedNumber(static_cast<unsigned long long>(u.counts[k])) + " " +
              kKindNames[k][u.counts[k] == 1 ? 0 : 1];
  }
  link.Say("not backed up, being neither files nor directories: " + counts +
           (list ? "" : " (--list names them)"));
  if (!list) return;
  for (const auto& [path, kind] : u.paths)
    link.Say(std::string("not backed up (") + kKindNames[static_cast<size_t>(kind)][0] +
             "): " + path);
}

// With --list, what else the selection left out of the tree, each entry by its reason (the
// box at the end of the backup has told the counts).
void NameLeftOut(ConsoleLink& link, const BackupSet& set) {
  using qv::catalog::LeftOut;
  static constexpr const char* kReasonNames[LeftOut::kReasons] = {
      "hidden", "empty", "excluded by a selection specification", nullptr,
      "refused by this system"};
  const LeftOut left = qv::catalog::CountLeftOut(set);
  for (const auto& [path, reason] : left.paths)
    if (kReasonNames[reason] != nullptr)
      link.Say(std::string("left out (") + kReasonNames[reason] + "): " + path);
}

int RunBackup(const std::vector<std::string>& args) {
  Arguments a;
  std::string why;
  if (!a.Parse(args, {}, {"--yes", "--list"}, &why)) return Usage("backup", why);
  if (a.words().size() != 1) return Usage("backup", "one definition file is needed");
  JobSession session;
  int code = kExitFailed;
  if (!session.Start({a.Has("--yes"), a.Has("--list")}, &code)) return code;
  ConsoleLink& link = session.link();
  std::string file;
  if (!session.FullDefinitionName(a.words()[0], &file)) return kExitFailed;
  if (!session.Lock(file, &code)) return code;
  std::unique_ptr<BackupSet> set = session.Load(file);
  if (!set) return kExitFailed;
  if (!session.LockMedia(set->dest_drive, &code)) return code;
  link.SetDefinition(set.get(), file);
  if (!OpenDefinition(link, *set)) return link.user_cancelled() ? kExitCancelled : kExitFailed;

  link.BeginJob(JobKind::kBackup);
  qv::jobs::StatusWindowHooks hooks;
  hooks.save = [&link] { link.SaveDefinition(); };
  JobResult result = qv::jobs::BackupJob(*set, hooks);
  link.EndJob();
  // A cancelled run is saved as well: the catalog records every block it wrote.
  bool saved = session.Save(*set, file);
  if (a.Has("--list")) NameLeftOut(link, *set);
  SayUnlisted(link, *set, a.Has("--list"));
  return Outcome(link, "backup", result, saved);
}

// ---- restore ---------------------------------------------------------------------------------

int RunRestore(const std::vector<std::string>& args) {
  Arguments a;
  std::string why;
  if (!a.Parse(args, {"--file", "--age", "--list-number", "--to"}, {"--all", "--missing", "--yes"},
               &why))
    return Usage("restore", why);
  if (a.words().size() != 1) return Usage("restore", "one definition file is needed");
  const int modes = a.Has("--all") + a.Has("--missing") + a.Has("--file");
  if (modes != 1) return Usage("restore", "give one of --all, --missing and --file");
  if (a.Has("--age") && !a.Has("--file")) return Usage("restore", "--age goes with --file");
  if (a.Has("--list-number") && !a.Has("--file"))
    return Usage("restore", "--list-number goes with --file");
  if (a.Has("--age") && a.Has("--list-number"))
    return Usage("restore", "give --age or --list-number, not both");
  long age = 0;
  if (auto text = a.Value("--age")) {
    auto n = WholeNumber(*text, 0, 255);
    if (!n) return Usage("restore", "--age is a number from 0 (the newest) to 255");
    age = *n;
  }
  std::optional<long> list_number;
  if (auto text = a.Value("--list-number")) {
    list_number = WholeNumber(*text, 0, 255);
    if (!list_number)
      return Usage("restore", "--list-number is a number from 0 (the oldest kept) to 255");
  }

  JobSession session;
  int code = kExitFailed;
  if (!session.Start({a.Has("--yes"), false}, &code)) return code;
  ConsoleLink& link = session.link();
  std::string file;
  if (!session.FullDefinitionName(a.words()[0], &file)) return kExitFailed;
  if (!session.Lock(file, &code)) return code;

  // Resolved now: the restore moves the current directory while it writes.
  std::string restore_to;
  if (auto to = a.Value("--to")) {
    qv::DosPath path;
    qv::IoResult r = qv::CurrentHost().ResolvePath(*to, &path);
    if (!qv::Ok(r)) {
      link.Say(*to + ": " + qv::IoResultText(r));
      return kExitFailed;
    }
    if (!qv::CurrentHost().Drive(path.drive).ready) {
      link.Say(std::string("drive ") + path.drive + ": of " + *to + " is not ready");
      return kExitFailed;
    }
    restore_to = path.ToString();
    if (restore_to.size() > 3 && restore_to.back() == '\\') restore_to.pop_back();
  }

  std::unique_ptr<BackupSet> set = session.Load(file);
  if (!set) return kExitFailed;
  link.SetDefinition(set.get(), file);
  set->restore_to = restore_to;

  std::vector<std::string> not_restorable;
  if (a.Has("--missing")) {
    // Logging leaves exactly the backed-up files that are gone from disk marked.
    if (!OpenDefinition(link, *set)) return link.user_cancelled() ? kExitCancelled : kExitFailed;
  } else {
    qv::SetCurrentSet(set.get());
    qv::TimeFactor() = qv::kMaxTimeFactor;
    // Marks left in the file from an earlier opening are not part of this restore.
    ForEachFile(*set, [](FileEntry& f) {
      for (qv::catalog::ListNode* p = f.versions().First(); p; p = p->Next())
        static_cast<FileVersion*>(p)->SetRestoreMark('-');
    });
    set->statistics.SetLong(SetStatistics::kRestoreFiles, 0);
    set->statistics.SetLong(SetStatistics::kRestoreBytes, 0);
    MarkDirectories(*set, a.Has("--all") ? 'r' : '-');
    if (a.Has("--all")) {
      ForEachFile(*set, [&not_restorable](FileEntry& f) {
        std::vector<FileVersion*> versions = RestorableVersions(f);
        if (!versions.empty()) {
          versions.front()->SetRestoreMark('r');
          return;
        }
        // Backed up, but no version is whole: the end of the job names it.
        FileVersion* newest = f.Newest();
        if (newest != nullptr && newest->IsIncomplete())
          not_restorable.push_back(newest->CatalogPath());
      });
    } else {
      const std::string wanted = a.Value("--file").value_or("");
      FileEntry* entry = FindFile(*set, wanted);
      if (!entry) {
        link.Say(wanted + " is not in the catalog (give its full DOS path, C:\\DIR\\NAME)");
        return kExitFailed;
      }
      std::vector<FileVersion*> versions = RestorableVersions(*entry);
      if (list_number) {
        // The version the version list shows with this number, if a restore can write it.
        auto it = std::find_if(versions.begin(), versions.end(), [&](const FileVersion* v) {
          return v->ListNumber() == *list_number;
        });
        if (it == versions.end()) {
          std::string shown;
          for (auto v = versions.rbegin(); v != versions.rend(); ++v)
            shown += (shown.empty() ? "" : ", ") + std::to_string((*v)->ListNumber());
          link.Say(wanted + " has no backed-up version numbered " + std::to_string(*list_number) +
                   " in the version list" +
                   (shown.empty() ? std::string(" (it has none)")
                                  : " (the backed-up ones are " + shown + ")"));
          return kExitFailed;
        }
        (*it)->SetRestoreMark('r');
      } else if (static_cast<size_t>(age) >= versions.size()) {
        link.Say(wanted + " has " + std::to_string(versions.size()) + " backed-up version" +
                 (versions.size() == 1 ? "" : "s") + "; --age " + std::to_string(age) +
                 " asks for the " + std::to_string(age + 1) + "th newest");
        return kExitFailed;
      } else {
        versions[static_cast<size_t>(age)]->SetRestoreMark('r');
      }
    }
  }
  if (set->statistics.Long(SetStatistics::kRestoreFiles) <= 0 && not_restorable.empty())
    link.Say("nothing to restore");

  qv::volume::RunContext run(*set);
  run.not_restorable = std::move(not_restorable);
  link.BeginJob(JobKind::kRestore, &run);
  JobResult result = qv::jobs::RestoreJob(run);
  link.EndJob();
  // The definition is left as it was: a restore adds nothing to the catalog.
  return Outcome(link, "restore", result, true);
}

const CommandRegistrar kBackup({
    "backup",
    "DEF.BDF [--yes] [--list]",
    "Opens the definition as the desktop does (reads its source drives, selects, marks\n"
    "what is new or changed), backs up every pending file and saves the definition.\n"
    "--list prints each file on standard output as soon as it is stored. The end tells what\n"
    "the selection left out, counted by reason (hidden, empty, excluded by a specification,\n"
    "devices, pipes and sockets, refused by a rule of this system); --list names each of\n"
    "them. Symbolic links are counted apart on the last line, and named by --list.",
    RunBackup,
});

const CommandRegistrar kRestore({
    "restore",
    "DEF.BDF (--all | --missing | --file DOSPATH [--age N | --list-number N]) [--to DOSDIR] "
    "[--yes]",
    "Restores every file's newest backed-up version (--all), the backed-up files that are\n"
    "gone from the source drives (--missing), or one file (--file C:\\DIR\\NAME): its newest\n"
    "backed-up version, or with --age N the one N versions older (0 is the newest), or with\n"
    "--list-number N the one the desktop's version list shows as NAME(N) (0 is the oldest\n"
    "version kept; the numbers move down when older versions are discarded; `bdf dump --json`\n"
    "shows it as listNumber). --to writes below DOSDIR instead of\n"
    "where the files came from. A file that cannot be restored whole is reported, and so\n"
    "is, with --all, a file whose every version is incomplete (exit code 1). The\n"
    "definition file is not changed.",
    RunRestore,
});

}  // namespace
}  // namespace qvtool
