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
#include "host/program_files.h"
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
std::optional<std::string> OpenResources(ResourceFile& rez) {
  std::optional<ResourceStatus> damaged;
  for (const std::string& path : ResourceCandidates()) {
    if (rez.Open(path)) return std::nullopt;
    ResourceError e = rez.status().error;
    if ((e == ResourceError::kDamaged || e == ResourceError::kReadFailed) && !damaged)
      damaged = rez.status();
  }
  if (damaged) return ResourceStreamErrorLine(stream::StreamStatus::kReadError, damaged->info);
  return std::string(kUnableToOpenResourcesText);
}

// Loads every stored view once, so that a damaged record ends the program now, with its
// line, and never in the middle of a job (later fetches of the same records then succeed).
std::optional<std::string> CheckStoredViews(const ResourceFile& rez) {
  for (const std::string& key : rez.Keys()) {
    // The string list and the table of contents for tools are no views.
    if (key == kStringListKey || key == kResourceContentsKey) continue;
    ResourceFile::ReadFailure failure;
    rez.Get<View>(key, &failure);
    if (failure.status != stream::StreamStatus::kOk)
      return ResourceStreamErrorLine(failure.status, failure.info);
  }
  return std::nullopt;
}

// A start-up failure over the resources: its one line on standard output, exit code 1.
int ResourceFailure(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return 1;
}

// The about box's rows as the screen showed them, for the closing lines.
void PrintClosingLines(const std::vector<std::string>& rows) {
  for (const std::string& row : rows) std::printf("%s\n", row.c_str());
  std::fflush(stdout);
}

// --help and --version are answered without a terminal; another word starting with "--"
// is no definition name the user meant. Nothing when the program is to start.
std::optional<int> AnswerInfoOption(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    std::printf(
        "usage: qvpro [DRIVE: | DRIVE DRIVE... | MASK | NAME]\n"
        "\n"
        "QV Pro Backup: the full-screen backup program for the terminal.\n"
        "\n"
        "  qvpro            the desktop with no definition open\n"
        "  qvpro C:         a new definition QVDATA.BDF that backs up drive C\n"
        "  qvpro C D E      a new definition QVDATA.BDF that backs up drives C, D and E\n"
        "  qvpro '*.BDF'    the file-open dialog showing the names that match the mask\n"
        "  qvpro WORK       the definition WORK.BDF: opened when it exists, else a new one\n"
        "                   of that name (nothing is written until it is saved)\n"
        "  qvpro --help     this text\n"
        "  qvpro --version  the version\n"
        "\n"
        "Environment: QV_DRIVES maps drive letters to host directories\n"
        "(QV_DRIVES=\"C=$HOME,A=/media/backup/set1/*:700M\"; without it C: is the current\n"
        "directory), QV_DEVICES the printers and serial ports of the error log,\n"
        "QV_EXIT_DIR_FILE the file that \"Exit to directory\" writes its directory to,\n"
        "QV_COUNTRY the country code of dates and numbers, COMSPEC and SHELL the programs\n"
        "that run commands and the shell. The preferences QVPRO.PBR and the error logs\n"
        "NAME.ERR are kept in the directory the program starts in. See qvpro(1).\n"
        "\n"
        "Exit codes: 0 after a normal end; 1 when the resource file cannot be read or\n"
        "there is no terminal; 2 for a bad drive map or option.\n");
    return 0;
  }
  if (first == "--version") {
    std::printf("qvpro (QV Pro Backup) %s\n", ProgramVersion());
    return 0;
  }
  if (first.size() > 2 && first.compare(0, 2, "--") == 0) {
    std::fprintf(stderr, "qvpro: unknown option %s (see qvpro --help)\n", first.c_str());
    return 2;
  }
  return std::nullopt;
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
  if (std::optional<int> code = AnswerInfoOption(argc, argv)) return *code;
  std::string error;
  if (!InstallHostFromEnvironment(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }

  ResourceFile rez;
  if (std::optional<std::string> line = OpenResources(rez)) return ResourceFailure(*line);

  RegisterViewTypes();
  RegisterHintStatusLine();
  catalog::RegisterEngineTypes();
  settings::RegisterSettingsTypes();
  RegisterProgramDialogs();
  RegisterStatusWindowClasses();
  RegisterBackupSetViews();
  if (std::optional<std::string> line = CheckStoredViews(rez)) return ResourceFailure(*line);

  std::optional<StringList> strings = FetchStringList(rez, &error);
  if (!strings) return ResourceFailure(std::string(kUnableToReadResourcesText));
  // Both were loaded above; only a record of another class can fail here.
  ResourceFile::ReadFailure failure;
  std::unique_ptr<MenuBar> menu = rez.Get<MenuBar>("MainMenu", &failure);
  std::unique_ptr<StatusLine> status;
  if (failure.status == stream::StreamStatus::kOk)
    status = rez.Get<StatusLine>("StatusLine", &failure);
  if (failure.status != stream::StreamStatus::kOk)
    return ResourceFailure(ResourceStreamErrorLine(failure.status, failure.info));
  SetProgramStrings(&*strings);
  HintStatusLine::SetStrings(&*strings);
  // Every report of the engine goes to the error log.
  ErrorLog error_log;
  SetReportSink(&error_log);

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
