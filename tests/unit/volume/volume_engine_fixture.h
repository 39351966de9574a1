// The volume engine through the host layer: a source drive C: and a destination drive A:
// that is a media changer of capped disks, behind a fault host; an application link that
// puts the asked-for disk in (and cancels when the box does not hold it); a recording
// error reporter that answers as scripted.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
#include "catalog/backup_set.h"
#include "compress/block_codec.h"
#include "framework/stream/byte_stream.h"
#include "host/critical_error.h"
#include "host/fault_host.h"
#include "host/posix_host.h"
#include "volume/volume_ops.h"

namespace qv::volume::testing {

using Reported = RecordingReports::Entry;

// Puts the disk asked for into the changer; a disk the box does not hold cancels, as the
// unattended prompt does. On a drive that is no changer every prompt is answered OK (the
// person put in whatever disk they had).
class ChangerAppLink : public RecordingAppLink {
 public:
  void PromptForDisk(const DiskPromptRecord& record) override {
    RecordingAppLink::PromptForDisk(record);
    ++prompts;
    if (before_prompt) before_prompt(record);
    if ((cancel_blank && record.blank) || (cancel_after > 0 && prompts >= cancel_after)) {
      AbortFlag() = true;
      return;
    }
    if (!CurrentHost().Drive(record.drive).changer) return;
    if (!Ok(CurrentHost().InsertDisk(record.drive, record.disk_number, record.blank)))
      AbortFlag() = true;
  }
  void HandleWaitingEvent() override {
    RecordingAppLink::HandleWaitingEvent();
    if (on_waiting_event) on_waiting_event();
  }
  int prompts = 0;
  bool cancel_blank = false;
  int cancel_after = 0;  // the prompt that is cancelled (0: none)
  std::function<void(const DiskPromptRecord&)> before_prompt;
  std::function<void()> on_waiting_event;
};

class VolumeEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog::RegisterEngineTypes();
    const char* tmp = std::getenv("QV_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::string(tmp ? tmp : "/tmp") + "/volume_engine_" + info->test_suite_name() + "_" +
           info->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/c");
    std::filesystem::create_directories(dir_ + "/box");
    state_ = std::make_unique<ScopedProgramState>();
    Prefs().block.overwrite_on_restore = 0;
    SetReportSink(&recorder);
    SetAppLink(&app);
  }
  void TearDown() override {
    run_.reset();
    set_.reset();
    scoped_.reset();
    state_.reset();
    faults_.reset();
    host_.reset();
  }

  // C: the source, A: a changer whose disks hold `cap` (e.g. "64K"; empty: no cap), or with
  // `changer` false a plain drive (the folder box/DISK-001, one disk that stays in).
  void MakeHost(const std::string& cap, bool changer = true) {
    PosixHostConfig config;
    if (!changer) std::filesystem::create_directories(dir_ + "/box/DISK-001");
    config.drives = "C=" + dir_ + "/c,A=" + dir_ + (changer ? "/box/*" : "/box/DISK-001") +
                    (cap.empty() ? "" : ":" + cap);
    config.working_dir = dir_ + "/c";
    // A second host of the same test replaces the first (the set goes with it).
    run_.reset();
    set_.reset();
    scoped_.reset();
    faults_.reset();
    host_.reset();
    std::string error;
    host_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(host_) << error;
    faults_ = std::make_unique<FaultHost>(host_.get());
    scoped_ = std::make_unique<ScopedHost>(faults_.get());
    NewSet();
  }

  catalog::BackupSet& NewSet() {
    if (set_) SetCurrentSet(nullptr);
    run_.reset();
    set_ = std::make_unique<catalog::BackupSet>("C", "*.*", "");
    set_->base_name = "WORK";
    set_->dest_drive = 'A';
    set_->dest_kind = 'D';
    SetCurrentSet(set_.get());
    NewRun();
    return *set_;
  }
  catalog::BackupSet& set() { return *set_; }
  VolumeSet& volumes() { return set_->volumes(); }
  // The engine's run over the set; its checkpoints are counted (the backup job saves the
  // definition at each).
  RunContext& run() { return *run_; }
  int checkpoints = 0;
  void NewRun() {
    run_ = std::make_unique<RunContext>(*set_);
    run_->checkpoint = [this] { ++checkpoints; };
  }

  // Stores `bytes` as file `path` of drive C (version `version`) the way the backup run
  // does: block by block through StoreBlock, each block catalogued and attached.
  // With `compress`, a block that shrinks is stored compressed by the set's method (LZW,
  // method 1, unless the set chose zstd), as the backup run stores a file that the
  // compression specification names.
  catalog::FileVersion* BackUp(const std::string& path, const std::string& bytes,
                               uint8_t version = 1, uint32_t time = 0x5A215C00, uint8_t attr = 0x20,
                               bool compress = false) {
    catalog::FileVersion* v = nullptr;
    const size_t blocks = bytes.empty() ? 1 : (bytes.size() + kBlockSize - 1) / kBlockSize;
    for (size_t b = 0; b < blocks; ++b) {
      BlockRecord& r = run().transfer;
      r = BlockRecord{};
      r.Header.Version = version;
      r.Header.Generation = 1;
      r.Header.BlockNumber = static_cast<int32_t>(b + 1);
      r.Header.FileTime = time;
      r.Header.Attributes = attr;
      r.Header.FileSize = static_cast<int32_t>(bytes.size());
      r.Header.DriveLetter = 'C';
      r.Path = path;
      const size_t from = b * kBlockSize;
      const size_t n = std::min<size_t>(kBlockSize, bytes.size() - from);
      r.Data.assign(bytes.begin() + static_cast<long>(from),
                    bytes.begin() + static_cast<long>(from + n));
      if (compress) {
        BlockBuffers buffers;
        std::copy(r.Data.begin(), r.Data.end(), buffers.source());
        BlockCompressor compressor(set().compression);
        compressor.Compress(r.Data.size(), buffers.pair());
        if (buffers.pair().TargetLength < r.Data.size()) {
          r.Header.Method = static_cast<int8_t>(compressor.method());
          r.Data.assign(buffers.target(), buffers.target() + buffers.pair().TargetLength);
        }
      }
      EXPECT_TRUE(FinishBlockHeader(r));
      SetBlockChecksum(r);
      std::unique_ptr<ChunkLocator> locator;
      volume::StoreBlock(run(), locator);
      if (!locator) return nullptr;
      EXPECT_TRUE(set().CatalogBlock(r.Header, r.Path, nullptr, nullptr, &v));
      set().AttachBlock(*v, std::move(locator));
    }
    return v;
  }

  // What the backup job does at its end.
  void EndRun() {
    if (volumes().current != nullptr) volume::Close(*volumes().current);
    volumes().current = nullptr;
  }

  // Saves the set into a definition image and loads it back as the current set.
  void Reload() {
    stream::MemoryStream mem;
    {
      stream::ObjectStream out(mem);
      out.Put(set_.get());
      ASSERT_TRUE(out.ok());
    }
    std::vector<uint8_t> bytes = mem.TakeBytes();
    qv::SetCurrentSet(nullptr);
    run_.reset();
    set_.reset();
    stream::MemoryStream in_mem(bytes);
    stream::ObjectStream in(in_mem);
    auto loaded = in.GetAs<catalog::BackupSet>();
    ASSERT_TRUE(loaded);
    set_ = std::move(loaded);
    qv::SetCurrentSet(set_.get());
    NewRun();
  }

  std::string HostFile(const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteHostFile(const std::string& rel, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel, std::ios::binary) << data;
  }
  bool HostExists(const std::string& rel) { return std::filesystem::exists(dir_ + "/" + rel); }
  std::string Volume1() { return "box/DISK-001/WORK.001"; }
  static std::string VolumeFile(int n) {
    char name[40];
    std::snprintf(name, sizeof name, "box/DISK-%03d/WORK.%03d", n, n);
    return name;
  }

  // The record at `page` of volume `n`'s file, as it lies there.
  BlockRecord ReadRecord(int n, int32_t page) {
    std::ifstream in(dir_ + "/" + VolumeFile(n), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(page) * kPageSize);
    std::vector<uint8_t> bytes(static_cast<size_t>(kMaxRecordPages) * kPageSize);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    BlockRecord record;
    EXPECT_EQ(ParseBlockRecord(bytes, record), RecordStatus::kOk) << "page " << page;
    return record;
  }
  // Writes `record` at `page` of volume `n`'s file as a sound record: its lengths, page
  // count and checksum are made to fit its contents (a crafted record passes every check
  // of the medium). The caller keeps it within the pages it may take.
  void WriteRecord(int n, int32_t page, BlockRecord record) {
    ASSERT_TRUE(FinishBlockHeader(record));
    SetBlockChecksum(record);
    std::vector<uint8_t> bytes(static_cast<size_t>(record.Header.PageCount) * kPageSize);
    ASSERT_TRUE(EncodeBlockRecord(record, bytes));
    std::fstream f(dir_ + "/" + VolumeFile(n), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(page) * kPageSize);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good());
  }
  // Flips one bit of byte `offset` of page `page` of volume `n`'s file.
  void FlipBit(int n, int32_t page, int offset, int bit = 0) {
    std::fstream f(dir_ + "/" + VolumeFile(n), std::ios::in | std::ios::out | std::ios::binary);
    const auto at = static_cast<std::streamoff>(page) * kPageSize + offset;
    f.seekg(at);
    char c = 0;
    f.get(c);
    f.seekp(at);
    f.put(static_cast<char>(c ^ (1 << bit)));
    ASSERT_TRUE(f.good());
  }

  std::vector<Reported> Codes(const std::string& code) const { return recorder.Codes(code); }

  static std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 16);
    }
    return s;
  }

  std::string dir_;
  std::unique_ptr<ScopedProgramState> state_;
  ChangerAppLink app;
  RecordingReports recorder;
  std::vector<Reported>& reports = recorder.entries;
  std::vector<Tone>& tones = recorder.tones;
  std::map<std::string, uint16_t, std::less<>>& answers = recorder.answers;
  std::unique_ptr<PosixHost> host_;
  std::unique_ptr<FaultHost> faults_;
  std::unique_ptr<ScopedHost> scoped_;
  std::unique_ptr<catalog::BackupSet> set_;
  std::unique_ptr<RunContext> run_;
};

}  // namespace qv::volume::testing
