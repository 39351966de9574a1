// The file operations over the scale catalog (1,000,000 files, 50,000 directories, one
// directory of 200,000 files): tagging all 200,000 files of that directory and deleting
// them from the disk through the version list, and tagging them and moving their
// backed-up versions to another catalogued directory. Each is timed from the first key to
// the frame shown afterwards; the deletion is set beside `find DIR -type f -delete` on the
// same 200,000 files, in the same run.
//
//   bench_fileops_scale --benchmark_counters_tabular=true
//
// Counters (milliseconds): tag_ms (Ctrl+T over 200,000 items), delete_ms (Del, "all
// tagged", every file deleted, the list brought up to date), find_delete_ms (the standard
// tool), ratio (delete_ms / find_delete_ms); move_ms (Ctrl+F into the other directory, the
// catalog sorted again and the list filled), files (the items acted on).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/fileops/file_operations.h"
#include "app/views/backup_set_window.h"
#include "app/views/directory_tree.h"
#include "app/views/version_list.h"
#include "base/app_link.h"
#include "framework/screen/headless_backend.h"
#include "framework/ui/program.h"
#include "host/posix_host.h"
#include "scale_catalog.h"

namespace {

using namespace qv;
using namespace qv::ui;
using Clock = std::chrono::steady_clock;

class Link : public AppLink {
 public:
  bool DeliverCommand(uint16_t, EventInfo) override { return false; }
  void Broadcast(uint16_t command, EventInfo info, BroadcastTarget) override {
    if (!Program::application) return;
    Event e = Event::Broadcast(command, const_cast<void*>(info.object));
    Program::application->HandleEvent(e);
  }
  void HandleWaitingEvent() override {}
  uint16_t MessageBox(std::string_view, MessageKind, uint16_t) override { return 11; }
  void PromptForDisk(const DiskPromptRecord&) override {}
};

// A desktop over the scale catalog, drive C a scratch directory that holds the big
// directory's files (made anew before each deletion).
struct Desk {
  Desk() {
    char templ[] = "/tmp/qv_fileops_bench_XXXXXX";
    root = mkdtemp(templ);
    std::filesystem::create_directories(root + "/TOP000");
    std::filesystem::create_directories(root + "/MOVED");
    PosixHostConfig config;
    config.drives = "C=" + root;
    config.working_dir = root;
    std::string error;
    host = PosixHost::Create(config, &error);
    if (!host) std::abort();
    SetCurrentHost(host.get());
    SetAppLink(&link);
    app = std::make_unique<Application>(screen);
    app->Initialize();
    app->SetIdleWait(0);
    services.run_dialog = [](std::string_view key, void*) -> uint16_t {
      return key == "DeleteWhich" ? cmYes : cmCancel;
    };
    services.choose_directory = [](uint16_t) { return Ok(CurrentHost().ChangeDir("C:\\MOVED")); };
  }
  ~Desk() { std::filesystem::remove_all(root); }

  // The catalog, with C:\MOVED holding an entry of every name of C:\TOP000 as logging
  // finds a moved file (the same look, not backed up).
  void Open() {
    if (window) {
      app->desktop->Remove(window);
      window = nullptr;
    }
    std::unique_ptr<catalog::BackupSet> set = bench::BuildCatalog();
    catalog::DirectoryEntry& root_dir = set->DriveAt(0)->root();
    std::string top = "C:\\TOP000";
    catalog::DirectoryEntry& big = *set->FindDirectory(top);
    auto link = bench::MakeDir("C:\\MOVED");
    catalog::DirectoryEntry& moved = link->directory();
    std::vector<std::unique_ptr<catalog::CatalogEntry>> entries;
    for (int32_t i = 0; i < big.Count(); ++i) {
      if (big.EntryAt(i)->IsLink()) continue;
      auto* f = static_cast<catalog::FileEntry*>(big.EntryAt(i));
      catalog::StatusBlock st;
      st.backup_state = '+';
      entries.push_back(std::make_unique<catalog::FileEntry>(
          f->name(), f->Newest()->file_info, catalog::BackupInfo{}, st, 1, &moved.path()));
    }
    moved.InsertEntries(std::move(entries));
    root_dir.Insert(std::move(link));
    set->ComputeStatistics();
    auto w = std::make_unique<app::BackupSetWindow>(app->desktop->GetExtent(), "C:\\SCALE.BDF",
                                                    std::move(set), 1, services);
    window = static_cast<app::BackupSetWindow*>(app->InsertWindow(std::move(w)));
    window->RebuildLines();
    // The tree on C:\TOP000, its whole listing done, the list focused.
    app::DirectoryTree& tree = *window->Tree();
    for (int i = 0; i < tree.LineCount(); ++i)
      if (tree.GetText(tree.GetNode(i)) == "TOP000") tree.FocusLine(i);
    Event show = Event::Broadcast(app::cmShowItem, tree.CursorDirectory());
    window->List()->HandleEvent(show);
    window->List()->FinishListing();
    window->List()->Select();
    app->Flush();
  }

  void MakeFiles() {
    std::string dir = root + "/TOP000/";
    for (const app::VersionItem& item : window->List()->Items()) {
      int fd = ::open((dir + item.FileName()).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      if (fd >= 0) ::close(fd);
    }
  }

  // Handles one key as the event loop does, then shows the frame; its time in ms.
  double Keystroke(uint16_t key) {
    auto t0 = Clock::now();
    screen.PushKey(key);
    for (;;) {
      Event e;
      app->GetEvent(e);
      bool is_key = e.what == evKeyDown && e.keyDown.keyCode == key;
      app->HandleEvent(e);
      if (is_key) break;
    }
    while (app->QueuedEvents() > 0) {
      Event e;
      app->GetEvent(e);
      app->HandleEvent(e);
    }
    app->Flush();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }

  std::string root;
  std::unique_ptr<PosixHost> host;
  Link link;
  screen::HeadlessBackend screen{80, 25};
  std::unique_ptr<Application> app;
  app::BackupSetWindow* window = nullptr;
  app::WindowServices services;
};

Desk& TheDesk() {
  static Desk* desk = new Desk;
  return *desk;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_TagAllAndDeleteThem(benchmark::State& state) {
  Desk& d = TheDesk();
  d.Open();
  std::vector<double> tag, del, find;
  for (auto _ : state) {
    state.PauseTiming();
    d.MakeFiles();
    state.ResumeTiming();
    tag.push_back(d.Keystroke(kbCtrlT));
    del.push_back(d.Keystroke(kbDel));
    state.PauseTiming();
    if (std::filesystem::directory_iterator(d.root + "/TOP000") !=
        std::filesystem::directory_iterator())
      state.SkipWithError("files were left");
    d.MakeFiles();
    auto t0 = Clock::now();
    std::string command = "find '" + d.root + "/TOP000' -type f -delete";
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
    find.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    state.ResumeTiming();
  }
  state.counters["files"] = double(d.window->List()->range);
  state.counters["tag_ms"] = Median(tag);
  state.counters["delete_ms"] = Median(del);
  state.counters["find_delete_ms"] = Median(find);
  state.counters["ratio"] = Median(del) / std::max(1e-9, Median(find));
}
BENCHMARK(BM_TagAllAndDeleteThem)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TagAllAndMoveTheirVersions(benchmark::State& state) {
  Desk& d = TheDesk();
  std::vector<double> tag, move;
  double files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d.Open();
    files = d.window->List()->range;
    state.ResumeTiming();
    tag.push_back(d.Keystroke(kbCtrlT));
    move.push_back(d.Keystroke(kbCtrlF));
    state.PauseTiming();
    std::string moved = "C:\\MOVED";
    if (d.window->List()->range != 0 ||
        d.window->Set()->FindDirectory(moved)->Count() != int32_t(files))
      state.SkipWithError("not all moved");
    state.ResumeTiming();
  }
  state.counters["files"] = files;
  state.counters["tag_ms"] = Median(tag);
  state.counters["move_ms"] = Median(move);
}
BENCHMARK(BM_TagAllAndMoveTheirVersions)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
