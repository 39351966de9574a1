/*
 * Prepares the process for a job command and turns its end into an exit code. Start loads the
 * message texts from a resource file, registers the engine types, creates the ConsoleLink, makes
 * it and the error log the global link and report sink, reads the preferences and installs the
 * Ctrl+C handler. link() dereferences link_, which only a successful Start creates, so the other
 * session methods must come after it. They resolve, lock, load and save a definition, printing
 * each failure through the link. The destructor undoes the global settings only when Start got
 * that far.
 */
#include "job_session.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "base/program_preferences.h"
#include "base/program_state.h"
#include "catalog/definition_file.h"
#include "catalog/entries.h"
#include "errors/error_log.h"
#include "framework/stream/resource_file.h"
#include "host/host.h"
#include "host/program_files.h"
#include "host/visible_text.h"
#include "settings/preferences.h"
#include "tool_host.h"

namespace qvtool {

// Search order: the program's data directories, then each non-empty PATH entry in order; in each
// directory QVPRO.REZ before QV4D.REZ. The first file whose string list can be fetched wins.
std::optional<qv::StringList> LoadProgramStringList(std::string* where) {
  // Beside qvtool and in an installation's data directory, then along PATH.
  std::vector<std::string> dirs = qv::ProgramDataDirectories();
  if (const char* path = std::getenv("PATH")) {
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':'))
      if (!dir.empty()) dirs.push_back(dir);
  }
  std::string tried;
  for (const std::string& dir : dirs) {
    for (const char* name : {"QVPRO.REZ", "QV4D.REZ"}) {
      std::string file_name = dir + "/" + name;
      // A missing or unreadable file is skipped without a note, so `tried` stays empty unless some
      // file existed but failed.
      if (access(file_name.c_str(), R_OK) != 0) continue;
      qv::ResourceFile file;
      std::string error;
      if (!file.Open(file_name)) {
        // Failures pile up as "name: reason" pairs joined by "; ", giving *where one line covering
        // every candidate.
        tried += (tried.empty() ? "" : "; ") + file_name + ": " + file.status().message;
        continue;
      }
      if (auto list = qv::FetchStringList(file, &error)) return list;
      tried += (tried.empty() ? "" : "; ") + file_name + ": " + error;
    }
  }
  // `where` may be null.
  if (where)
    *where =
        tried.empty() ? "no QVPRO.REZ beside qvtool, in its installation or along PATH" : tried;
  return std::nullopt;
}

int Usage(const char* command, const std::string& why) {
  std::fprintf(stderr, "qvtool %s: %s (see qvtool --help)\n", command, why.c_str());
  return kExitUsage;
}

// The exit code of a job, with its one summary line. A job that stopped is "cancelled"
// (3) when a person stopped it or none was there to answer, and "failed" (1) when a
// failure stopped it: an error reported before an unanswered question is the cause.
int Outcome(ConsoleLink& link, const char* job, qv::jobs::JobResult result, bool saved) {
  // The failed saves were said once each cause; here how often they were tried.
  const std::string tries = link.save_failures() > 1
                                ? " (" + std::to_string(link.save_failures()) + " saves failed)"
                                : std::string();
  if (result == qv::jobs::JobResult::kCancelled) {
    // An unanswered question counts as a cancel only with no error reports before it. For example,
    // unanswered with 2 errors gives "failed" and 1; a person's Ctrl+C gives "cancelled" and 3
    // whatever the errors.
    const bool cancelled = link.user_cancelled() || (link.unanswered() && link.errors() == 0);
    link.Say(std::string(job) + (cancelled ? " cancelled" : " failed") +
             (saved ? "" : "; the definition is not saved" + tries));
    return cancelled ? kExitCancelled : kExitFailed;
  }
  // save_failed also catches a failed checkpoint save, so a job whose final save worked can still
  // end with 1.
  if (!saved || link.save_failed()) {
    link.Say(std::string(job) + " completed, but the definition could not be saved" + tries);
    return kExitFailed;
  }
  // With errors() == 1 this reads "backup completed with 1 error report".
  if (link.errors() > 0) {
    link.Say(std::string(job) + " completed with " + std::to_string(link.errors()) +
             " error report" + (link.errors() == 1 ? "" : "s"));
    return kExitFailed;
  }
  return kExitCompleted;
}

// ---- Arguments --------------------------------------------------------------------------------

bool Arguments::Parse(const std::vector<std::string>& args,
                      const std::vector<std::string>& with_value,
                      const std::vector<std::string>& flags, std::string* why) {
  auto known = [](const std::vector<std::string>& list, const std::string& name) {
    for (const auto& item : list)
      if (item == name) return true;
    return false;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A bare "--" or any single-dash word is not an option and lands in words_.
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::string name = a, value;
      size_t eq = a.find('=');
      bool inline_value = eq != std::string::npos;
      if (inline_value) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
      }
      // A flag written with "=value" is not taken as a flag: "--yes=1" is an unknown option unless
      // "--yes" is also in with_value.
      if (known(flags, name) && !inline_value) {
        options_.emplace_back(name, "");
      } else if (known(with_value, name)) {
        if (!inline_value) {
          if (i + 1 >= args.size()) {
            *why = name + " needs a value";
            return false;
          }
          // The next argument is taken as the value even when it begins with "--".
          value = args[++i];
        }
        options_.emplace_back(name, value);
      } else {
        *why = "unknown option " + a;
        return false;
      }
    } else {
      words_.push_back(a);
    }
  }
  return true;
}

bool Arguments::Has(std::string_view option) const {
  for (const auto& [name, value] : options_)
    if (name == option) return true;
  return false;
}

// The loop runs to the end so the last occurrence wins, as the header promises.
std::optional<std::string> Arguments::Value(std::string_view option) const {
  std::optional<std::string> found;
  for (const auto& [name, value] : options_)
    if (name == option) found = value;
  return found;
}

std::optional<long> WholeNumber(std::string_view text, long low, long high) {
  // At most 9 digits keeps v below 10^9, so the sum cannot overflow long. Signs and spaces are
  // rejected, and leading zeros are accepted: "007" is 7.
  if (text.empty() || text.size() > 9) return std::nullopt;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return std::nullopt;
  return v;
}

// ---- The session -------------------------------------------------------------------------------

JobSession::~JobSession() {
  // The definition lock is released even when Start failed; media_lock_ goes with the members.
  lock_.reset();
  if (!installed_) return;
  error_log_.Close();
  // The sink and link are cleared before the strings, the reverse of the order Start set them in.
  qv::SetReportSink(nullptr);
  qv::SetAppLink(nullptr);
  qv::SetProgramStrings(nullptr);
}

bool JobSession::Start(const ConsoleOptions& options, int* exit_code) {
  if (!SetUpHost()) {
    *exit_code = kExitUsage;
    return false;
  }
  std::string where;
  auto strings = LoadProgramStringList(&where);
  if (!strings) {
    // Without the texts every message would be empty: better not to run at all.
    std::fprintf(stderr, "qvtool: the message texts cannot be read: %s\n", where.c_str());
    *exit_code = kExitFailed;
    return false;
  }
  strings_ = std::move(*strings);
  // strings_ owns the list; the global pointer to it stays valid until the destructor clears it.
  qv::SetProgramStrings(&strings_);
  qv::catalog::RegisterEngineTypes();
  // Whether a person can be asked is decided once here, for the whole session.
  link_ = std::make_unique<ConsoleLink>(options, ConsoleLink::StandardStreamsAreTerminal());
  qv::SetAppLink(link_.get());
  qv::SetReportSink(&error_log_);
  installed_ = true;
  qv::ReadPreferences();
  ConsoleLink::InstallInterruptHandler();
  return true;
}

bool JobSession::FullDefinitionName(std::string_view name, std::string* full) {
  std::string text(name);
  // An empty leaf (for example a name ending in a directory separator) means there is no file to
  // open.
  std::string leaf(qv::DosNamePart(text));
  if (leaf.empty()) {
    link_->Say("'" + text + "' names no definition file");
    return false;
  }
  // "WEEKLY" becomes "WEEKLY.BDF"; a name with any dot keeps its own extension.
  if (leaf.find('.') == std::string::npos) text += ".BDF";
  qv::DosPath path;
  qv::IoResult r = qv::CurrentHost().ResolvePath(text, &path);
  if (!qv::Ok(r)) {
    link_->Say(text + ": " + qv::IoResultText(r));
    return false;
  }
  *full = path.ToString();
  return true;
}

bool JobSession::Lock(const std::string& full_name, int* exit_code) {
  std::string message;
  if (!qv::catalog::LockDefinition(full_name, &lock_, &message)) {
    link_->Say(message);
    *exit_code = kExitInUse;
    return false;
  }
  // A message after success is the warning that no lock could be taken; the command goes on.
  if (!message.empty()) link_->Say(message);
  return true;
}

bool JobSession::LockMedia(char drive, int* exit_code) {
  std::string message;
  if (!qv::catalog::LockMedia(drive, &media_lock_, &message)) {
    link_->Say(message);
    *exit_code = kExitInUse;
    return false;
  }
  if (!message.empty()) link_->Say(message);
  return true;
}

std::unique_ptr<qv::catalog::BackupSet> JobSession::Load(const std::string& full_name) {
  qv::catalog::DefinitionError error;
  auto set = qv::catalog::LoadDefinitionFile(full_name, &error);
  if (set) {
    if (!set->load_notice.empty()) link_->Say(full_name + ": " + qv::VisibleText(set->load_notice));
    return set;
  }
  std::string text = "the definition cannot be loaded: " + error.Text();
  std::string bak = qv::catalog::BackupCopyName(full_name);
  // attr is not used; a successful GetAttr only shows that the backup copy exists.
  uint8_t attr = 0;
  if (qv::Ok(qv::CurrentHost().GetAttr(bak, &attr)))
    text += " (its previous copy " + bak + " is there)";
  link_->Say(text);
  return nullptr;
}

bool JobSession::Save(qv::catalog::BackupSet& set, const std::string& full_name) {
  qv::catalog::DefinitionError error;
  if (qv::catalog::SaveDefinitionFile(set, full_name, {}, &error)) return true;
  // SaveFailed prints a cause only the first time it is seen and counts every failure, which
  // Outcome reports later.
  link_->SaveFailed(error.Text());
  return false;
}

}  // namespace qvtool
