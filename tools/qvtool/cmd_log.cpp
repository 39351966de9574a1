// qvtool log: opens a definition and brings its catalog up to date with the source drives,
// as the desktop's opening does, and says how many entries were read and how long it took.
// The definition file is left as it was.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/program_preferences.h"
#include "catalog/backup_set.h"
#include "catalog/definition_file.h"
#include "catalog/drive_logging.h"
#include "command.h"
#include "settings/preferences.h"
#include "tool_host.h"

namespace qvtool {
namespace {

using qv::catalog::BackupSet;
using qv::catalog::CatalogEntry;
using qv::catalog::DirectoryEntry;
using qv::catalog::ListNode;
using qv::catalog::SetStatistics;

int64_t CountDirectories(const DirectoryEntry& dir) {
  int64_t n = 1;
  for (ListNode* p = dir.First(); p != nullptr; p = p->Next()) {
    auto* e = static_cast<CatalogEntry*>(p);
    if (e->IsLink()) n += CountDirectories(static_cast<qv::catalog::SubdirLink*>(e)->directory());
  }
  return n;
}

int Run(const std::vector<std::string>& args) {
  std::string file;
  int passes = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--passes" && i + 1 < args.size()) {
      char* end = nullptr;
      const long n = std::strtol(args[++i].c_str(), &end, 10);
      if (end == args[i].c_str() || *end != '\0' || n < 1 || n > 100) {
        std::fprintf(stderr, "qvtool log: --passes takes a number from 1 to 100\n");
        return 2;
      }
      passes = static_cast<int>(n);
    } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
      file = args[i];
    } else {
      file.clear();
      break;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "qvtool log: DEF.BDF [--passes N]\n");
    return 2;
  }
  if (!SetUpHost()) return 2;
  qv::catalog::RegisterEngineTypes();
  qv::ReadPreferences();

  qv::catalog::DefinitionError error;
  std::unique_ptr<BackupSet> set = qv::catalog::LoadDefinitionFile(file, &error);
  if (!set) {
    std::fprintf(stderr, "qvtool log: %s\n", error.Text().c_str());
    return 1;
  }
  // The first pass reads the drives into the catalog as it was stored; later passes find
  // it filled, as every later opening of a definition does.
  for (int pass = 1; pass <= passes; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = qv::catalog::LogAllDrives(*set);
    const auto stop = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    int64_t directories = 0;
    for (int32_t d = 0; d < set->DriveCount(); ++d)
      directories += CountDirectories(set->DriveAt(d)->root());
    const int64_t files = set->statistics.Long(SetStatistics::kFiles);
    std::printf("pass %d: %s files, %s directories, %" PRId64 " pending, in %.3f s\n", pass,
                GroupedNumber(static_cast<unsigned long long>(files)).c_str(),
                GroupedNumber(static_cast<unsigned long long>(directories)).c_str(),
                set->statistics.Long(SetStatistics::kPendingFiles), seconds);
    if (!ok) {
      std::fprintf(stderr, "qvtool log: memory ran low; the catalog holds what was read\n");
      return 1;
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const CommandRegistrar kLog({
    "log",
    "DEF.BDF [--passes N]",
    "Reads the definition's source drives into its catalog as opening it does, N times\n"
    "(default 1), and prints the files and directories found and the time each pass took.\n"
    "The definition file is not changed.",
    &Run,
});

}  // namespace
}  // namespace qvtool
