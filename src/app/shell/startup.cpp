#include "app/shell/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/jobs/status_views.h"
#include "app/shell/backup_app.h"
#include "app/shell/program_dialogs.h"
#include "app/views/backup_set_window.h"
#include "catalog/backup_set.h"
#include "errors/error_log.h"
#include "base/program_state.h"
#include "framework/screen/terminal_backend.h"
#include "framework/stream/resource_file.h"
#include "framework/stream/string_list.h"
#include "framework/ui/hint_status_line.h"
#include "framework/ui/menu.h"
#include "framework/ui/status_line.h"
#include "framework/ui/view_stream.h"
#include "host/host.h"
#include "media/dos_services.h"
#include "settings/preferences.h"

namespace qv::app {

namespace {

using namespace qv::ui;

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), size_t(n));
}

// Where the resources may be, in order: appended to the executable (they always match
// it), then QVPRO.REZ and else QV4D.REZ in the start directory, along PATH and beside the
// executable.
std::vector<std::string> ResourceCandidates() {
  std::vector<std::string> out;
  std::string exe = ExecutablePath();
  if (!exe.empty()) out.push_back(exe);
  std::vector<std::string> dirs{"."};
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    for (size_t start = 0;;) {
      size_t end = p.find(':', start);
      std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!dir.empty()) dirs.push_back(dir);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  if (size_t slash = exe.rfind('/'); slash != std::string::npos)
    dirs.push_back(exe.substr(0, slash));
  for (const char* name : {"QVPRO.REZ", "QV4D.REZ"})
    for (const std::string& dir : dirs) out.push_back(dir + "/" + name);
  return out;
}

// Opens the first candidate that holds sound resources. None: the open failure line, or
// the stream error line when resources were found but are damaged or unreadable.
void OpenResources(ResourceFile& rez) {
  std::optional<ResourceStatus> damaged;
  for (const std::string& path : ResourceCandidates()) {
    if (rez.Open(path)) return;
    ResourceError e = rez.status().error;
    if ((e == ResourceError::kDamaged || e == ResourceError::kReadFailed) && !damaged)
      damaged = rez.status();
  }
  if (damaged) ExitOnResourceStreamError(stream::StreamStatus::kReadError, damaged->info);
  ExitUnableToOpenResources();
}

// Loads every stored view once, so that a damaged record ends the program now, with its
// line, and never in the middle of a job.
void CheckStoredViews(const ResourceFile& rez) {
  for (const std::string& key : rez.Keys()) {
    // The string list and the table of contents for tools are no views.
    if (key == kStringListKey || key == kResourceContentsKey) continue;
    ResourceFile::ReadFailure failure;
    rez.Get<View>(key, &failure);
    if (failure.status != stream::StreamStatus::kOk)
      ExitOnResourceStreamError(failure.status, failure.info);
  }
}

// The about box's rows as the screen showed them, for the closing lines.
void PrintClosingLines(const std::vector<std::string>& rows) {
  for (const std::string& row : rows) std::printf("%s\n", row.c_str());
  std::fflush(stdout);
}

}  // namespace

std::string ExitDirectoryPath(const std::string& chosen) {
  std::string path = chosen;
  // A drive's line names the drive and, in brackets, what it stands for.
  if (path.size() >= 3 && path[1] == ':' && path[2] == ' ') path.resize(2);
  if (!path.empty() && path.back() == ':') path += '\\';
  return path;
}

bool WriteExitDirectoryFile(const std::string& file_name, const std::string& host_path,
                            std::string* why) {
  std::FILE* f = std::fopen(file_name.c_str(), "w");
  if (!f) {
    *why = std::strerror(errno);
    return false;
  }
  bool ok = std::fprintf(f, "%s\n", host_path.c_str()) > 0;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) *why = std::strerror(errno);
  return ok;
}

int RunDesktop(int argc, char** argv) {
  std::string error;
  if (!InstallHostFromEnvironment(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }

  ResourceFile rez;
  OpenResources(rez);

  RegisterViewTypes();
  RegisterHintStatusLine();
  catalog::RegisterEngineTypes();
  settings::RegisterSettingsTypes();
  RegisterProgramDialogs();
  RegisterStatusWindowClasses();
  RegisterBackupSetViews();
  CheckStoredViews(rez);

  std::optional<StringList> strings = FetchStringList(rez, &error);
  if (!strings) ExitUnableToReadResources();
  SetProgramStrings(&*strings);
  HintStatusLine::SetStrings(&*strings);
  // Every report of the engine goes to the error log.
  ErrorLog error_log;
  SetReportSink(&error_log);

  std::unique_ptr<MenuBar> menu = rez.GetOrExit<MenuBar>("MainMenu");
  std::unique_ptr<StatusLine> status = rez.GetOrExit<StatusLine>("StatusLine");
  InstallDosServices();

  std::unique_ptr<screen::TerminalBackend> terminal = screen::TerminalBackend::Open();
  if (!terminal) {
    std::fprintf(stderr, "qvpro: this program needs a terminal.\n");
    SetReportSink(nullptr);
    return 1;
  }
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> closing;
  std::string exit_directory;
  {
    BackupApp program(*terminal, rez, std::move(menu), std::move(status), std::move(args));
    program.Run();
    program.Shutdown();
    exit_directory = program.ExitDirectory();
    closing = program.ClosingAboutBox();
  }
  terminal.reset();
  PrintClosingLines(closing);

  if (!exit_directory.empty()) {
    std::string dos = ExitDirectoryPath(exit_directory);
    std::string host_path;
    if (Ok(CurrentHost().ChangeDir(dos)) && Ok(CurrentHost().HostPath(dos, &host_path))) {
      if (const char* file = std::getenv("QV_EXIT_DIR_FILE"); file && *file) {
        std::string why;
        if (!WriteExitDirectoryFile(file, host_path, &why))
          std::fprintf(stderr, "qvpro: the exit directory cannot be written to %s: %s\n", file,
                       why.c_str());
      }
    } else {
      std::fprintf(stderr, "qvpro: the exit directory %s cannot be reached\n", dos.c_str());
    }
  }
  error_log.Close();
  SetReportSink(nullptr);
  HintStatusLine::SetStrings(nullptr);
  SetProgramStrings(nullptr);
  return 0;
}

}  // namespace qv::app
