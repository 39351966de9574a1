// The anomaly sweep over the job path: a small backup, a restore, a verify and a rebuild,
// each run with one host call failing (every call in turn), and again with the medium
// filling up at each write in turn. Every time: nothing crashes or hangs; a failure that
// changes what the job did is reported; the definition still loads (or its .BAK); the
// next backup completes; and a restore of what it completed is byte for byte the source.
//
// The jobs are run as qvtool runs them: the definition loaded from its file, the job, the
// definition saved (and saved at every checkpoint the engine asks for).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "base/recording_reports.h"
#include "catalog/backup_set.h"
#include "catalog/definition_file.h"
#include "catalog/entries.h"
#include "catalog/open_definition.h"
#include "host/fault_host.h"
#include "host/posix_host.h"
#include "jobs/backup_run.h"
#include "jobs/job_frame.h"
#include "jobs/media_jobs.h"
#include "volume/volume_ops.h"

namespace qv::jobs {
namespace {

namespace fs = std::filesystem;
using catalog::BackupSet;
using catalog::FileEntry;
using catalog::FileVersion;
using catalog::SetStatistics;

constexpr char kDefinition[] = "E:\\WORK.BDF";
constexpr char kBackupCopy[] = "E:\\WORK.BAK";
constexpr char kRebuilt[] = "E:\\REBUILT.BDF";

// The application as qvtool is to the engine: it saves the definition at the backup's
// checkpoints, answers every box OK, puts the disk asked for into the changer, and gives
// up a prompt asked again and again with nothing done between (as an unattended qvtool
// does). Error boxes count as reports.
class SweepLink : public AppLink {
 public:
  bool DeliverCommand(uint16_t, EventInfo) override { return true; }
  // The backup job's checkpoints.
  void SaveDefinition() {
    if (CurrentSet() != nullptr && !definition.empty() &&
        !catalog::SaveDefinitionFile(*CurrentSet(), definition))
      ++said;  // qvtool says that the definition cannot be saved
  }
  void Broadcast(uint16_t command, EventInfo, BroadcastTarget) override {
    if (command == cm::kVolumeProgress || command == cm::kFileProgress) same_prompts = 0;
  }
  void HandleWaitingEvent() override {}
  uint16_t MessageBox(std::string_view, MessageKind kind, uint16_t) override {
    if (kind == MessageKind::kError) ++error_boxes;
    return cm::kOk;
  }
  void PromptForDisk(const DiskPromptRecord& record) override {
    ++prompts;
    if (record.disk_number == last.disk_number && record.blank == last.blank)
      ++same_prompts;
    else
      same_prompts = 1;
    last = record;
    if (same_prompts > 3 || prompts > 200) {
      AbortFlag() = true;
      return;
    }
    if (!Ok(CurrentHost().InsertDisk(record.drive, record.disk_number, record.blank)))
      AbortFlag() = true;
  }
  void Reset() {
    prompts = same_prompts = error_boxes = said = 0;
    last = {};
  }

  std::string definition;  // what SaveDefinition writes
  int prompts = 0;
  int same_prompts = 0;
  int error_boxes = 0;
  int said = 0;  // failures the command itself tells of (a definition not loaded or saved)
  DiskPromptRecord last{};
};

enum class Job { kBackup, kRestore, kVerify, kRebuild };

const char* JobName(Job job) {
  switch (job) {
    case Job::kBackup:
      return "backup";
    case Job::kRestore:
      return "restore";
    case Job::kVerify:
      return "verify";
    case Job::kRebuild:
      return "rebuild";
  }
  return "?";
}

class AnomalySweep : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog::RegisterEngineTypes();
    const char* tmp = std::getenv("QV_TEST_TMP");
    dir_ = std::string(tmp ? tmp : "/tmp") + "/jobs_anomaly_sweep";
    fs::remove_all(dir_);
    for (const char* d : {"/c/SUB", "/d", "/e", "/box"}) fs::create_directories(dir_ + d);
    // The source: an empty file, text that compresses, noise of two blocks, a name holding
    // a colon in a subdirectory. Three disks of 64K hold the set.
    sources_ = {{"EMPTY.TXT", ""},
                {"NOTE.TXT", Text(9000)},
                {"DATA.BIN", Noise(40000)},
                {"SUB/a:b.txt", Text(1500)},
                {"SUB/MORE.BIN", Noise(30000)}};
    for (const auto& [name, bytes] : sources_)
      std::ofstream(dir_ + "/c/" + name, std::ios::binary) << bytes;

    state_ = std::make_unique<ScopedProgramState>();
    Prefs().block.overwrite_on_restore = 1;
    Prefs().block.mark_empty_files = 1;
    SetReportSink(&reports_);
    strings_.Set(kMsgBackupComplete, "The backup is complete.");
    strings_.Set(kMsgRestoreComplete, "The restore is complete.");
    SetProgramStrings(&strings_);
    SetAppLink(&link_);

    PosixHostConfig config;
    config.drives = "C=" + dir_ + "/c,D=" + dir_ + "/d,E=" + dir_ + "/e,A=" + dir_ + "/box/*:64K";
    config.working_dir = dir_ + "/e";
    std::string error;
    host_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(host_) << error;
    faults_ = std::make_unique<FaultHost>(host_.get());
    scoped_ = std::make_unique<ScopedHost>(faults_.get());
  }
  void TearDown() override {
    SetCurrentSet(nullptr);
    scoped_.reset();
    faults_.reset();
    host_.reset();
    state_.reset();
    if (!HasFailure()) fs::remove_all(dir_);
  }

  static std::string Text(size_t n) {
    std::string s;
    while (s.size() < n)
      s += "A line of text that compresses, number " + std::to_string(s.size()) + ".\n";
    s.resize(n);
    return s;
  }
  static std::string Noise(size_t n) {
    std::string s(n, '\0');
    uint32_t x = static_cast<uint32_t>(n) * 2654435761u + 7;
    for (auto& c : s) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 16);
    }
    return s;
  }
  std::string Read(const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // ---- The jobs, as qvtool runs them ------------------------------------------------------

  std::unique_ptr<BackupSet> Load(const char* name) {
    SetCurrentSet(nullptr);
    auto set = catalog::LoadDefinitionFile(name);
    if (!set) ++link_.said;
    return set;
  }
  void Save(BackupSet& set, const char* name) {
    if (!catalog::SaveDefinitionFile(set, name)) ++link_.said;
  }

  JobResult Backup(BackupSet& set) {
    link_.definition = kDefinition;
    SetCurrentSet(&set);
    double factor = kMaxTimeFactor;
    if (!catalog::PrepareOpenedDefinition(set, &factor)) return JobResult::kCancelled;
    StatusWindowHooks hooks;
    hooks.save = [this] { link_.SaveDefinition(); };
    const JobResult r = BackupJob(set, hooks);
    Save(set, kDefinition);
    return r;
  }

  JobResult Restore(BackupSet& set, const std::string& to) {
    link_.definition.clear();
    SetCurrentSet(&set);
    set.SetRestoreMarkAll('-');
    set.SetRestoreMarkAll('r');
    set.ComputeStatistics();
    set.restore_to = to;
    restore_run_ = std::make_unique<volume::RunContext>(set);
    return RestoreJob(*restore_run_);
  }

  // Runs one job from the files on the disks, the faults in force.
  JobResult RunJob(Job job) {
    link_.Reset();
    switch (job) {
      case Job::kBackup: {
        auto set = Load(kDefinition);
        return set ? Backup(*set) : JobResult::kCancelled;
      }
      case Job::kRestore: {
        auto set = Load(kDefinition);
        return set ? Restore(*set, "D:\\OUT") : JobResult::kCancelled;
      }
      case Job::kVerify: {
        auto set = Load(kDefinition);
        if (!set) return JobResult::kCancelled;
        link_.definition = kDefinition;
        int damaged = 0;
        JobResult r = JobResult::kCompleted;
        for (int disk = 1; disk <= set->volumes().Count() && r == JobResult::kCompleted; ++disk)
          r = IntegrityJob(*set, disk, &damaged);
        if (set->modified) Save(*set, kDefinition);
        verify_damaged_ = damaged;
        return r;
      }
      case Job::kRebuild: {
        SetCurrentSet(nullptr);
        auto set = std::make_unique<BackupSet>("", "*.*", "*.*");
        set->base_name = "WORK";
        SetCurrentSet(set.get());
        link_.definition.clear();
        RebuildRequest request;
        request.name = "WORK";
        request.drive = 'A';
        const JobResult r = RebuildJob(*set, request);
        if (r == JobResult::kCompleted) Save(*set, kRebuilt);
        SetCurrentSet(nullptr);
        return r;
      }
    }
    return JobResult::kCancelled;
  }

  // The state every run of a job starts from: a definition and its disks. For the backup,
  // a new definition that has never run; for the others, one that has backed up the whole
  // source.
  void MakeStart(Job job) {
    fs::remove_all(dir_ + "/e");
    fs::remove_all(dir_ + "/box");
    fs::create_directories(dir_ + "/e");
    fs::create_directories(dir_ + "/box");
    faults_->ClearFaults();
    faults_->SetWriteBudget("", UINT64_MAX);
    {
      BackupSet set("C", "*.*", "*.*");
      set.base_name = "WORK";
      set.dest_drive = 'A';
      set.dest_kind = 'D';
      ASSERT_TRUE(catalog::SaveDefinitionFile(set, kDefinition));
    }
    if (job != Job::kBackup) {
      auto set = Load(kDefinition);
      ASSERT_TRUE(set);
      ASSERT_EQ(Backup(*set), JobResult::kCompleted);
      ASSERT_TRUE(reports_.entries.empty());
      SetCurrentSet(nullptr);
    }
    SaveStart();
  }
  void SaveStart() {
    fs::remove_all(dir_ + "/start");
    fs::create_directories(dir_ + "/start");
    fs::copy(dir_ + "/e", dir_ + "/start/e", fs::copy_options::recursive);
    fs::copy(dir_ + "/box", dir_ + "/start/box", fs::copy_options::recursive);
  }
  void BackToStart() {
    for (const char* d : {"e", "box", "d"}) fs::remove_all(dir_ + "/" + d);
    fs::copy(dir_ + "/start/e", dir_ + "/e", fs::copy_options::recursive);
    fs::copy(dir_ + "/start/box", dir_ + "/box", fs::copy_options::recursive);
    fs::create_directories(dir_ + "/d");
    reports_.Clear();
    link_.Reset();
    AbortFlag() = false;
  }

  // Every file of the source restored below `rel` byte for byte.
  bool Restored(const std::string& rel) {
    for (const auto& [name, bytes] : sources_)
      if (Read(rel + "/" + name) != bytes || !fs::exists(dir_ + "/" + rel + "/" + name))
        return false;
    return true;
  }
  // Every source file's newest version in `set` is backed up, and the catalog holds no
  // other file.
  bool AllBackedUp(BackupSet& set) {
    int found = 0;
    bool all = true;
    std::function<void(catalog::DirectoryEntry&)> walk = [&](catalog::DirectoryEntry& dir) {
      for (int32_t i = 0; i < dir.Count(); ++i) {
        catalog::CatalogEntry* e = dir.EntryAt(i);
        if (e->IsLink()) {
          walk(static_cast<catalog::SubdirLink*>(e)->directory());
        } else {
          FileVersion* v = static_cast<FileEntry*>(e)->Newest();
          if (set.IsBadPagesVersion(v)) continue;  // the pages of a failed write
          ++found;
          all = all && v != nullptr && v->IsBackedUp();
        }
      }
    };
    for (int32_t i = 0; i < set.DriveCount(); ++i) walk(set.DriveAt(i)->root());
    return all && found == static_cast<int>(sources_.size());
  }

  // What one faulted run of `job` must leave behind. `fired`: the injected failure happened.
  void Check(Job job, JobResult result, bool fired, const std::string& what) {
    std::string codes;
    for (const auto& e : reports_.entries) codes += " " + e.code;
    SCOPED_TRACE(std::string(JobName(job)) + ", " + what + "; reported:" + codes);
    faults_->ClearFaults();
    faults_->SetWriteBudget("", UINT64_MAX);
    SetCurrentSet(nullptr);
    const bool reported = !reports_.entries.empty() || link_.error_boxes > 0 || link_.said > 0;

    // A failure that nobody was told of changed nothing.
    if (fired && !reported) {
      EXPECT_EQ(result, JobResult::kCompleted);
      if (job == Job::kRestore) {
        EXPECT_TRUE(Restored("d/OUT"));
      }
      if (job == Job::kVerify) {
        EXPECT_EQ(verify_damaged_, 0);
      }
      if (job == Job::kBackup || job == Job::kVerify) {
        auto set = Load(kDefinition);
        EXPECT_TRUE(set && AllBackedUp(*set));
      }
      if (job == Job::kRebuild) {
        auto set = Load(kRebuilt);
        EXPECT_TRUE(set && AllBackedUp(*set));
      }
    }
    if (job == Job::kRebuild && fs::exists(dir_ + "/e/REBUILT.BDF")) {
      EXPECT_TRUE(Load(kRebuilt));
    }

    // The definition loads, or its previous copy.
    std::unique_ptr<BackupSet> set = Load(kDefinition);
    if (!set) set = Load(kBackupCopy);
    ASSERT_TRUE(set) << "neither WORK.BDF nor WORK.BAK loads";

    // The next backup completes, and a restore of it is the source byte for byte.
    reports_.Clear();
    ASSERT_EQ(Backup(*set), JobResult::kCompleted);
    set = Load(kDefinition);
    ASSERT_TRUE(set);
    EXPECT_TRUE(AllBackedUp(*set));
    reports_.Clear();
    fs::remove_all(dir_ + "/d/CHECK");
    EXPECT_EQ(Restore(*set, "D:\\CHECK"), JobResult::kCompleted);
    // A free chain that a failed save left cut is reported when its volume is opened (and
    // mended by the next backup that writes there): no harm to a restore.
    for (const auto& e : reports_.entries)
      if (e.code.rfind("FRL", 0) != 0)
        ADD_FAILURE() << "the restore of the next backup reported " << e.code << " " << e.Text(0)
                      << " " << e.Text(1);
    EXPECT_EQ(restore_run_->restore_tally.failed, 0);
    EXPECT_TRUE(Restored("d/CHECK"));
    SetCurrentSet(nullptr);
  }

  // Fails every host call of `job` in turn, then fills the medium at every write in turn.
  void Sweep(Job job) {
    MakeStart(job);
    if (HasFatalFailure()) return;
    BackToStart();
    const int calls_before = faults_->Calls(HostOp::kAny);
    const int writes_before = faults_->Calls(HostOp::kWrite);
    ASSERT_EQ(RunJob(job), JobResult::kCompleted);
    ASSERT_TRUE(reports_.entries.empty()) << reports_.entries.front().code;
    const int calls = faults_->Calls(HostOp::kAny) - calls_before;
    const int writes = faults_->Calls(HostOp::kWrite) - writes_before;
    ASSERT_GT(calls, 10);
    int fired_count = 0;
    for (int k = 1; k <= calls; ++k) {
      BackToStart();
      const int before = faults_->Calls(HostOp::kAny);
      faults_->AddFault({HostOp::kAny, "", k, 1, IoResult::kDeviceFault});
      const JobResult r = RunJob(job);
      const bool fired = faults_->Calls(HostOp::kAny) - before >= k;
      fired_count += fired;
      Check(job, r, fired,
            "host call " + std::to_string(k) + " of " + std::to_string(calls) + " fails");
      if (HasFatalFailure()) return;
    }
    for (int k = 1; k <= writes; ++k) {
      BackToStart();
      faults_->AddFault({HostOp::kWrite, "", k, -1, IoResult::kDiskWrite});
      const int before = faults_->Calls(HostOp::kWrite);
      const JobResult r = RunJob(job);
      const bool fired = faults_->Calls(HostOp::kWrite) - before >= k;
      Check(job, r, fired,
            "the medium fills at write " + std::to_string(k) + " of " + std::to_string(writes));
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(fired_count, calls / 2);
  }

  std::string dir_;
  std::vector<std::pair<std::string, std::string>> sources_;
  std::unique_ptr<ScopedProgramState> state_;
  RecordingReports reports_;
  StringList strings_;
  SweepLink link_;
  std::unique_ptr<PosixHost> host_;
  std::unique_ptr<FaultHost> faults_;
  std::unique_ptr<ScopedHost> scoped_;
  int verify_damaged_ = 0;
  // The run of the last Restore, whose tally stays to be read.
  std::unique_ptr<volume::RunContext> restore_run_;
};

TEST_F(AnomalySweep, Backup) { Sweep(Job::kBackup); }
TEST_F(AnomalySweep, Restore) { Sweep(Job::kRestore); }
TEST_F(AnomalySweep, Verify) { Sweep(Job::kVerify); }
TEST_F(AnomalySweep, Rebuild) { Sweep(Job::kRebuild); }

}  // namespace
}  // namespace qv::jobs
