// Helpers for the logging tests: temporary folders mapped as drives C: and D:, a link that
// keeps the banner's texts, and a hook that records what logging reports.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/report.h"
#include "catalog/backup_set.h"
#include "catalog/drive_logging.h"
#include "volset/volume_objects.h"
#include "catalog_fixture.h"
#include "host/host.h"
#include "host/posix_host.h"

namespace qv::catalog::testing {

// Records every broadcast with what the banner would show: the text, "#N" for a string-list
// number, "" for an empty banner.
class BannerLink : public RecordingAppLink {
 public:
  void Broadcast(uint16_t command, EventInfo info, BroadcastTarget target) override {
    RecordingAppLink::Broadcast(command, info, target);
    if (command == cm::kShowMessage) {
      if (info.kind == EventInfo::Kind::kObject)
        banner.push_back(*static_cast<const std::string*>(info.object));
      else if (info.kind == EventInfo::Kind::kNumber)
        banner.push_back("#" + std::to_string(info.number));
      else
        banner.push_back("");
    }
  }
  std::vector<std::string> banner;
};

struct Reported {
  int message;
  std::string code;
  std::vector<std::string> values;
  uint16_t options;
};

class LoggingTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    SetAppLink(&link);
    const char* tmp = std::getenv("QV_TEST_TMP");
    std::string base = tmp ? tmp : ::testing::TempDir();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = base + "/logging_" + info->test_suite_name() + "_" + info->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/c");
    std::filesystem::create_directories(dir_ + "/d");
    PosixHostConfig config;
    config.drives = "C=" + dir_ + "/c,D=" + dir_ + "/d";
    config.working_dir = dir_ + "/c";
    std::string error;
    host_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(host_) << error;
    use_ = std::make_unique<ScopedHost>(host_.get());
    SetReportSink(&sink_);
  }
  void TearDown() override {
    use_.reset();
    host_.reset();
    std::filesystem::remove_all(dir_);
    CatalogTest::TearDown();
  }

  std::string HostPath(const std::string& rel) const { return dir_ + "/" + rel; }
  void Write(const std::string& rel, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(HostPath(rel)).parent_path());
    std::ofstream(HostPath(rel), std::ios::binary) << data;
    // A fixed time, so that only what a test changes differs.
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
    utimes(HostPath(rel).c_str(), times);
  }
  void MakeDir(const std::string& rel) { std::filesystem::create_directories(HostPath(rel)); }

  std::unique_ptr<BackupSet> NewSet(const std::string& drives) {
    return std::make_unique<BackupSet>(drives, "*.*", "");
  }
  static DriveEntry* Drive(BackupSet& set, char letter) {
    for (int32_t i = 0; i < set.DriveCount(); ++i)
      if (set.DriveAt(i)->letter == letter) return set.DriveAt(i);
    return nullptr;
  }
  // The entry at a DOS path below a drive ("C:\SUB\A.TXT"), or nullptr.
  static CatalogEntry* Find(BackupSet& set, const std::string& path) {
    DriveEntry* drive = Drive(set, path[0]);
    if (!drive) return nullptr;
    DirectoryEntry* dir = &drive->root();
    std::string so_far = path.substr(0, 2);
    size_t pos = 3;
    while (true) {
      size_t next = path.find('\\', pos);
      std::string name = path.substr(pos, next == std::string::npos ? next : next - pos);
      std::string full = so_far + "\\" + name;
      if (next == std::string::npos) {
        CatalogEntry* e = dir->FindEntry(name);
        return e ? e : dir->FindEntry(full);
      }
      CatalogEntry* e = dir->FindEntry(full);
      if (!e || !e->IsLink()) return nullptr;
      dir = &static_cast<SubdirLink*>(e)->directory();
      so_far = full;
      pos = next + 1;
    }
  }
  static FileEntry* File(BackupSet& set, const std::string& path) {
    CatalogEntry* e = Find(set, path);
    return e && !e->IsLink() ? static_cast<FileEntry*>(e) : nullptr;
  }
  // A version counts as backed up with a locator for each of its 32,768-byte blocks.
  static void MarkBackedUp(FileVersion& v) {
    v.status.backup_state = 'b';
    v.backup_info =
        BackupInfo{v.file_info.time, v.file_info.attr, v.file_info.size, v.file_info.size};
    v.chunks().FreeAll();
    for (int32_t b = 0; b * 32768 < v.file_info.size; ++b)
      v.chunks().Append(std::make_unique<volume::ChunkLocator>(b, 1, 2 + b, 1));
  }
  // Every version of every file below `dir` counts as backed up.
  static void MarkAllBackedUp(DirectoryEntry& dir) {
    for (ListNode* p = dir.First(); p; p = p->Next()) {
      auto* e = static_cast<CatalogEntry*>(p);
      if (e->IsLink()) {
        MarkAllBackedUp(static_cast<SubdirLink*>(e)->directory());
        continue;
      }
      auto* f = static_cast<FileEntry*>(e);
      for (ListNode* v = f->versions().First(); v; v = v->Next())
        MarkBackedUp(*static_cast<FileVersion*>(v));
    }
  }
  std::vector<std::string> Codes() const {
    std::vector<std::string> out;
    for (const auto& r : reports) out.push_back(r.code);
    return out;
  }

  BannerLink link;
  std::vector<Reported> reports;
  std::string dir_;

 private:
  std::unique_ptr<PosixHost> host_;
  std::unique_ptr<ScopedHost> use_;
  // Keeps every report with its values as texts; answers 0, as an error log without boxes.
  struct Sink : ReportSink {
    explicit Sink(std::vector<Reported>& out) : out(out) {}
    uint16_t Log(const ReportEntry& e) override {
      Reported r{e.info.message, e.info.code, {}, e.info.options};
      for (const FormatValue& v : e.values)
        r.values.push_back(v.is_text() ? v.text() : std::to_string(v.number()));
      out.push_back(r);
      return 0;
    }
    void Sound(Tone) override {}
    std::vector<Reported>& out;
  } sink_{reports};
};

}  // namespace qv::catalog::testing
