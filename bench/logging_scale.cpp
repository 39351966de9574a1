// Logging a generated tree of 100,000 files in 5,000 directories (50 folders of 100
// subfolders, 20 files each) mapped as drive C:. Two cases: a first log into an empty
// catalog, and a relog of a catalog whose every file is backed up (prune, find by name,
// compare). Run with --benchmark_repetitions to get the median.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/drive_logging.h"
#include "host/host.h"
#include "host/posix_host.h"

namespace {

// The shape of the tree: 50 folders of 100 subfolders with 20 files each gives 5,000 leaf
// directories and 100,000 files. Changing these values does not rebuild a tree left by an earlier
// run, because only the .complete marker is checked.
constexpr int kTop = 50;
constexpr int kSub = 100;
constexpr int kFilesPerDir = 20;

// Overrides nothing, so logging runs against NullAppLink's own behaviour.
class NoLink : public qv::NullAppLink {};

struct Tree {
  std::string root;
  std::unique_ptr<qv::PosixHost> host;

  Tree() {
    const char* tmp = std::getenv("TMPDIR");
    root = std::string(tmp ? tmp : "/tmp") + "/qv_logging_scale";
    std::string done = root + "/.complete";
    // The marker is written only after every file exists. A run stopped halfway leaves no marker,
    // so the next run removes the partial tree and builds it again.
    if (!std::filesystem::exists(done)) {
      std::filesystem::remove_all(root);
      for (int t = 0; t < kTop; ++t) {
        for (int s = 0; s < kSub; ++s) {
          std::string dir = root + "/c/T" + std::to_string(t) + "/S" + std::to_string(s);
          std::filesystem::create_directories(dir);
          for (int f = 0; f < kFilesPerDir; ++f)
            std::ofstream(dir + "/FILE" + std::to_string(f) + ".DAT") << f;
        }
      }
      std::ofstream(done) << "1";
    }
    qv::PosixHostConfig config;
    config.drives = "C=" + root + "/c";
    config.working_dir = root + "/c";
    std::string error;
    host = qv::PosixHost::Create(config, &error);
    if (!host) std::fprintf(stderr, "%s\n", error.c_str());
  }
};

// A function-local static: the tree is made by whichever benchmark asks first, and both benchmarks
// share it.
Tree& TheTree() {
  static Tree tree;
  return tree;
}

// Walks subdirectory links recursively and sets only the newest version of each file to 'b'. The
// next LogAllDrives then meets a catalog whose every file is backed up, as the relog case needs.
void MarkBackedUp(qv::catalog::DirectoryEntry& dir) {
  using namespace qv::catalog;
  for (ListNode* p = dir.First(); p; p = p->Next()) {
    auto* e = static_cast<CatalogEntry*>(p);
    if (e->IsLink()) {
      MarkBackedUp(static_cast<SubdirLink*>(e)->directory());
    } else {
      static_cast<FileEntry*>(e)->Newest()->status.backup_state = 'b';
    }
  }
}

void BM_LogNewTree(benchmark::State& state) {
  Tree& tree = TheTree();
  qv::ScopedHost use(tree.host.get());
  NoLink link;
  qv::SetAppLink(&link);
  for (auto _ : state) {
    // A new set in each iteration, so every timed log starts from an empty catalog.
    qv::catalog::BackupSet set("C", "*.*", "");
    qv::catalog::LogAllDrives(set);
    state.counters["files"] = set.statistics.Long(qv::catalog::SetStatistics::kFiles);
    state.PauseTiming();
    // Cleared without timing, before the set is destroyed at the end of the iteration.
    qv::SetCurrentSet(nullptr);
    state.ResumeTiming();
  }
  qv::SetAppLink(nullptr);
}
BENCHMARK(BM_LogNewTree)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RelogBackedUpTree(benchmark::State& state) {
  Tree& tree = TheTree();
  qv::ScopedHost use(tree.host.get());
  NoLink link;
  qv::SetAppLink(&link);
  qv::catalog::BackupSet set("C", "*.*", "");
  // The first log is untimed setup; only the relog inside the loop is measured.
  qv::catalog::LogAllDrives(set);
  for (auto _ : state) {
    state.PauseTiming();
    // Marked again before every relog, without timing, so each timed relog starts from a catalog
    // where every file is backed up.
    MarkBackedUp(set.DriveAt(0)->root());
    state.ResumeTiming();
    qv::catalog::LogAllDrives(set);
  }
  state.counters["files"] = set.statistics.Long(qv::catalog::SetStatistics::kFiles);
  // Cleared before the set leaves scope at the end of the function.
  qv::SetCurrentSet(nullptr);
  qv::SetAppLink(nullptr);
}
BENCHMARK(BM_RelogBackedUpTree)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
