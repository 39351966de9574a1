// The backup run over real folders: C: (and D:) are temporary source folders, A: is a media
// changer of disks (capped or not) behind a fault host. The application link puts the asked
// disk in, can cancel at a chosen waiting event, and keeps the pending totals the way the
// desktop's totals panel does; reports and tones are recorded.
#pragma once

#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "base/recording_app_link.h"
#include "base/recording_reports.h"
#include "base/report.h"
#include "catalog/backup_set.h"
#include "catalog/drive_logging.h"
#include "catalog/open_definition.h"
#include "format/host_volume_file.h"
#include "format/page_scan.h"
#include "host/critical_error.h"
#include "host/fault_host.h"
#include "host/posix_host.h"
#include "jobs/backup_run.h"
#include "jobs/job_frame.h"
#include "volume/volume_ops.h"

namespace qv::jobs::backup_testing {

using catalog::BackupSet;
using catalog::FileEntry;
using catalog::FileVersion;
using catalog::SetStatistics;

using Reported = RecordingReports::Entry;

class JobLink : public RecordingAppLink {
 public:
  void Broadcast(uint16_t command, EventInfo info, BroadcastTarget target) override {
    RecordingAppLink::Broadcast(command, info, target);
    if (command == cm::kStatusRecord && info.object != nullptr) {
      const auto* s = static_cast<const SetStatistics*>(info.object);
      estimates.push_back(s->Long(SetStatistics::kEstimatedSeconds));
      if (at_status) at_status(*s);
    }
  }
  void HandleWaitingEvent() override {
    RecordingAppLink::HandleWaitingEvent();
    ++waiting_events;
    if (cancel_at_event > 0 && waiting_events == cancel_at_event) qv::AbortFlag() = true;
    if (at_event && waiting_events == at_event_number) at_event();
  }
  void PromptForDisk(const DiskPromptRecord& record) override {
    RecordingAppLink::PromptForDisk(record);
    ++prompts;
    if (cancel_prompt > 0 && prompts == cancel_prompt) {
      qv::AbortFlag() = true;
      return;
    }
    if (!Ok(CurrentHost().InsertDisk(record.drive, record.disk_number, record.blank)))
      qv::AbortFlag() = true;
  }
  // A job's list of what went wrong (cm::kJobEndList) is kept; handled only when
  // `lists_shown` (the desktop's log window), else the closing box names them.
  bool DeliverCommand(uint16_t command, EventInfo info) override {
    const bool handled = RecordingAppLink::DeliverCommand(command, info);
    if (command != cm::kJobEndList) return handled;
    if (info.object != nullptr) end_lists.push_back(*static_cast<const JobEndList*>(info.object));
    return lists_shown;
  }
  std::vector<JobEndList> end_lists;
  bool lists_shown = false;
  std::vector<int32_t> estimates;                       // offset 116 at each cm::kStatusRecord
  std::function<void(const SetStatistics&)> at_status;  // runs at each cm::kStatusRecord
  int waiting_events = 0;
  int cancel_at_event = 0;         // the waiting event at which the user cancels (0: never)
  std::function<void()> at_event;  // runs at waiting event at_event_number
  int at_event_number = 0;
  int prompts = 0;
  int cancel_prompt = 0;  // the disk prompt that is cancelled (0: none)
};

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog::RegisterEngineTypes();
    const char* tmp = std::getenv("QV_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ =
        std::string(tmp ? tmp : "/tmp") + "/jobs_" + info->test_suite_name() + "_" + info->name();
    std::filesystem::remove_all(dir_);
    for (const char* d : {"/c", "/d", "/box"}) std::filesystem::create_directories(dir_ + d);
    state_ = std::make_unique<ScopedProgramState>();
    Prefs().block.overwrite_on_restore = 0;
    Prefs().block.mark_empty_files = 1;
    SetReportSink(&recorder);
    strings_.Set(kMsgBackupComplete, "The backup is complete.");
    strings_.Set(kMsgRestoreComplete, "The restore is complete.");
    strings_.Set(kMsgRestoreIncomplete, "Files not restored whole: %d.");
    strings_.Set(kMsgListedInLogWindow, " The log window lists them.");
    strings_.Set(kMsgNotRestoredHeading, "Not restored whole:");
    strings_.Set(kMsgBackupIncomplete, "Files not backed up: %d.");
    strings_.Set(kMsgNotBackedUpHeading, "Not backed up:");
    SetProgramStrings(&strings_);
    SetAppLink(&app);
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& r : reports) {
        std::string values;
        for (const auto& v : r.values)
          values += " " + (v.is_text() ? v.text() : std::to_string(v.number()));
        ADD_FAILURE() << "reported " << r.code << " " << r.message << values;
      }
    SetCurrentSet(nullptr);
    set_.reset();
    state_.reset();
    scoped_.reset();
    faults_.reset();
    host_.reset();
    std::filesystem::remove_all(dir_);
  }

  // C: and D: the sources, A: a changer whose disks hold `cap` ("64K"; empty: no cap).
  void MakeHost(const std::string& cap = "") {
    PosixHostConfig config;
    config.drives =
        "C=" + dir_ + "/c,D=" + dir_ + "/d,A=" + dir_ + "/box/*" + (cap.empty() ? "" : ":" + cap);
    config.working_dir = dir_ + "/c";
    scoped_.reset();
    faults_.reset();
    host_.reset();
    std::string error;
    host_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(host_) << error;
    faults_ = std::make_unique<FaultHost>(host_.get());
    scoped_ = std::make_unique<ScopedHost>(faults_.get());
  }

  // A definition of the source drives, logged as the opening does.
  BackupSet& NewSet(const std::string& drives = "C", const std::string& compress = "") {
    qv::SetCurrentSet(nullptr);
    set_ = std::make_unique<BackupSet>(drives, "*.*", compress);
    set_->base_name = "WORK";
    set_->dest_drive = 'A';
    set_->dest_kind = 'D';
    Relog();
    return *set_;
  }
  void Relog() { catalog::LogAllDrives(*set_); }
  BackupSet& set() { return *set_; }

  // Saves the definition into an image and loads it back, as closing and opening do.
  void Reload() {
    stream::MemoryStream mem;
    {
      stream::ObjectStream out(mem);
      out.Put(set_.get());
      ASSERT_TRUE(out.ok());
    }
    std::vector<uint8_t> bytes = mem.TakeBytes();
    qv::SetCurrentSet(nullptr);
    set_.reset();
    stream::MemoryStream in_mem(bytes);
    stream::ObjectStream in(in_mem);
    set_ = in.GetAs<BackupSet>();
    ASSERT_TRUE(set_);
    qv::SetCurrentSet(set_.get());
  }

  // The file entry at a DOS path ("C:\SUB\A.TXT").
  FileEntry* File(const std::string& path) {
    const size_t slash = path.rfind('\\');
    std::string dir = path.substr(0, slash);
    catalog::DirectoryEntry* d = set_->FindDirectory(dir);
    if (d == nullptr) return nullptr;
    catalog::CatalogEntry* e = d->FindEntry(path.substr(slash + 1));
    return e == nullptr || e->IsLink() ? nullptr : static_cast<FileEntry*>(e);
  }
  FileVersion* Newest(const std::string& path) {
    FileEntry* f = File(path);
    return f == nullptr ? nullptr : f->Newest();
  }

  void Write(const std::string& rel, const std::string& data) {
    const std::string p = dir_ + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << data;
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
    utimes(p.c_str(), times);
  }
  std::string Read(const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) { return std::filesystem::exists(dir_ + "/" + rel); }

  // Every block record of volume `n` in page order.
  std::vector<volume::BlockRecord> Records(int n = 1) {
    char name[32];
    std::snprintf(name, sizeof name, "box/DISK-%03d/WORK.%03d", n, n);
    // Through a host of its own (drive V: is the test's folder): the changer's disk in A:
    // stays as the run left it.
    PosixHostConfig config;
    config.drives = "V=" + dir_;
    config.working_dir = dir_;
    std::string error;
    std::unique_ptr<PosixHost> host = PosixHost::Create(config, &error);
    std::unique_ptr<qv::File> opened;
    std::string dos = std::string("V:\\") + name;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    std::vector<volume::BlockRecord> out;
    if (!host || !Ok(host->Open(dos, OpenMode::kRead, &opened))) return out;
    volume::HostVolumeFile file(std::move(opened));
    volume::PageScanner scanner(file);
    volume::ScannedPage page;
    while (!scanner.AtEnd()) {
      scanner.ReadNextPage(page);
      if (page.Kind == volume::PageKind::kBlock) out.push_back(page.Record);
    }
    return out;
  }

  // Marks every backed-up file for restore and restores it below D:\.
  JobResult RestoreAllToD() {
    set_->SetRestoreMarkAll('r');
    set_->ComputeStatistics();
    set_->restore_to = "D:\\";
    restore_run_ = std::make_unique<volume::RunContext>(*set_);
    return RestoreJob(*restore_run_);
  }

  std::vector<Reported> Codes(const std::string& code) const { return recorder.Codes(code); }

  // Bytes that do not compress.
  static std::string Noise(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 16);
    }
    return s;
  }
  // Bytes that compress well.
  static std::string Text(size_t n) {
    static const std::string kLine = "The quick brown fox jumps over the lazy dog. ";
    std::string s;
    while (s.size() < n) s += kLine;
    s.resize(n);
    return s;
  }

  std::string dir_;
  std::unique_ptr<ScopedProgramState> state_;
  JobLink app;
  RecordingReports recorder;
  std::vector<Reported>& reports = recorder.entries;
  std::vector<Tone>& tones = recorder.tones;
  std::map<std::string, uint16_t, std::less<>>& answers = recorder.answers;
  StringList strings_;
  std::unique_ptr<PosixHost> host_;
  std::unique_ptr<FaultHost> faults_;
  std::unique_ptr<ScopedHost> scoped_;
  std::unique_ptr<BackupSet> set_;
  // The run of the last RestoreAllToD, whose tally stays to be read.
  std::unique_ptr<volume::RunContext> restore_run_;
};

}  // namespace qv::jobs::backup_testing
