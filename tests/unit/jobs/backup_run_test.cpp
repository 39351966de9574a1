#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>

#include "backup_fixture.h"

namespace qv::jobs::backup_testing {
namespace {

using volume::BlockRecord;

std::vector<int> Lengths(const std::vector<BlockRecord>& records, const std::string& path) {
  std::vector<int> out;
  for (const auto& r : records)
    if (r.Path == path) out.push_back(r.Header.DataLength);
  return out;
}

std::vector<int> Methods(const std::vector<BlockRecord>& records, const std::string& path) {
  std::vector<int> out;
  for (const auto& r : records)
    if (r.Path == path) out.push_back(r.Header.Method);
  return out;
}

TEST(EstimateVolumes, PendingAndCopiedBytesOverWhatAVolumeHolds) {
  struct Case {
    int32_t pending, copied, volumes;
    int16_t percent;
    int32_t expected;
  };
  // Up to 2,097,152 copied bytes a volume counts as 2,097,152 bytes; beyond, the volumes
  // before the current one, or the current one's percent in use, tell what one holds.
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {1, 0, 0, 0, 1},
      {2097152, 0, 0, 0, 1},
      {2097153, 0, 0, 0, 2},
      {1000, 2097152, 3, 50, 2},          // not beyond the threshold: 2,097,152 per volume
      {500000, 3000000, 4, 0, 4},         // 1,000,000 per volume
      {7000001, 3000000, 1, 60, 3},       // 3,000,000 / 60 * 100 = 5,000,000 per volume
      {0, 3000000, 0, 0, 0},              // nothing pending: the disks the set has
      {100, 2000000000, 1, 0, 1},         // 2e11 per volume does not fit 32 bits
      {2147483647, 2147483647, 2, 0, 2},  // the sum does not fit 32 bits either
  };
  for (const Case& c : cases) {
    BackupSet set("C", "*.*", "");
    set.dest_drive = 'Q';  // a drive that is not mapped: its room cannot be told
    set.statistics.SetLong(SetStatistics::kPendingFiles, c.pending > 0 ? 1 : 0);
    set.statistics.SetLong(SetStatistics::kPendingBytes, c.pending);
    set.statistics.SetLong(SetStatistics::kCopiedBytes, c.copied);
    set.statistics.SetLong(SetStatistics::kVolumeCount, c.volumes);
    set.statistics.SetWord(SetStatistics::kVolumePercent, c.percent);
    EstimateVolumes(set);
    EXPECT_EQ(set.statistics.Long(SetStatistics::kEstimatedVolumes), c.expected)
        << c.pending << " pending, " << c.copied << " copied, " << c.volumes << " volumes, "
        << c.percent << "%";
  }
}

TEST_F(BackupTest, EachFileIsCutIntoBlocksOf32768Bytes) {
  MakeHost();
  struct Case {
    const char* name;
    size_t size;
    std::vector<int> lengths;
  };
  const Case cases[] = {
      {"EMPTY.DAT", 0, {0}},  // one record without data
      {"ONE.DAT", 1, {1}},
      {"EXACT.DAT", 32768, {32768}},
      {"EXACT1.DAT", 32769, {32768, 1}},
      {"THREE.DAT", 70000, {32768, 32768, 4464}},
  };
  int64_t total = 0;
  for (const Case& c : cases) {
    Write(std::string("c/") + c.name, Noise(c.size, static_cast<unsigned>(c.size)));
    total += static_cast<int64_t>(c.size);
  }
  NewSet();
  const uint16_t generation = set().generation + 1;
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  EXPECT_TRUE(reports.empty());

  const auto records = Records();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileVersion* v = Newest(std::string("C:\\") + c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->status.backup_state, 'b');
    EXPECT_EQ(v->chunks().Count(), static_cast<int32_t>(c.lengths.size()));
    EXPECT_EQ(v->backup_info.stored_size, static_cast<int32_t>(c.size));
    EXPECT_EQ(v->backup_info.size, static_cast<int32_t>(c.size));
    const std::string path = std::string("\\") + c.name;
    EXPECT_EQ(Lengths(records, path), c.lengths);
    int32_t block = 0;
    for (const auto& r : records) {
      if (r.Path != path) continue;
      EXPECT_EQ(r.Header.BlockNumber, ++block);
      EXPECT_EQ(r.Header.DriveLetter, 'C');
      EXPECT_EQ(r.Header.Generation, generation);
      EXPECT_EQ(r.Header.Version, v->version_number);
      EXPECT_EQ(r.Header.FileSize, static_cast<int32_t>(c.size));
      EXPECT_EQ(r.Header.FileTime, static_cast<uint32_t>(v->file_info.time));
      EXPECT_EQ(r.Header.Method, 0);
      EXPECT_EQ(volume::VerifyBlockChecksum(r), volume::ChecksumState::kOk);
    }
  }
  const SetStatistics& s = set().statistics;
  EXPECT_EQ(s.Long(SetStatistics::kBackedUpFiles), 5);
  EXPECT_EQ(s.Long(SetStatistics::kCopiedBytes), total);
  EXPECT_EQ(s.Long(SetStatistics::kStoredBytes), total);
  EXPECT_EQ(s.Long(SetStatistics::kPendingBytes), 0);
  EXPECT_EQ(s.Word(SetStatistics::kRunPercent), 100);
  // One progress round per file and per block, each with the three broadcasts.
  EXPECT_EQ(app.CountBroadcasts(cm::kLastBlockSaving), 5u + 8u);
  EXPECT_EQ(app.CountBroadcasts(cm::kFileProgress), 5u + 8u);
  EXPECT_EQ(app.CountBroadcasts(cm::kOverallProgress), 5u);
  EXPECT_EQ(app.waiting_events, 8);
}

TEST_F(BackupTest, CompressionEndsAtTheFirstBlockThatDoesNotShrink) {
  MakeHost();
  const std::string data = Text(65536) + Noise(32768, 7) + Text(32768) + Text(100);
  Write("c/DATA.TXT", data);
  Write("c/DATA.BIN", data);
  NewSet("C", "*.TXT");
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  const auto records = Records();
  EXPECT_EQ(Methods(records, "\\DATA.TXT"), (std::vector<int>{1, 1, 0, 0, 0}));
  EXPECT_EQ(Methods(records, "\\DATA.BIN"), (std::vector<int>{0, 0, 0, 0, 0}));
  const auto lengths = Lengths(records, "\\DATA.TXT");
  ASSERT_EQ(lengths.size(), 5u);
  EXPECT_LT(lengths[0], 32768 / 4);
  EXPECT_EQ(lengths[2], 32768);
  EXPECT_EQ(lengths[3], 32768);  // compressible, but compression has ended for this file
  EXPECT_EQ(Newest("C:\\DATA.TXT")->backup_info.stored_size,
            std::accumulate(lengths.begin(), lengths.end(), 0));
  EXPECT_EQ(set().statistics.Long(SetStatistics::kStoredBytes),
            std::accumulate(lengths.begin(), lengths.end(), 0) + static_cast<int>(data.size()));

  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_TRUE(Read("d/DATA.TXT") == data) << "d/DATA.TXT";
  EXPECT_TRUE(Read("d/DATA.BIN") == data) << "d/DATA.BIN";
}

// A definition that chose zstd stores its compressed blocks as zstd (method 4). A block that
// does not shrink is stored plain, and the blocks after it are tried again (under LZW it ends
// compression for the rest of the file). The blocks come back whole, through the read-ahead
// and without it alike.
TEST_F(BackupTest, AZstdDefinitionStoresZstdBlocksAndRestoresThem) {
  MakeHost();
  const std::string data = Text(65536) + Noise(32768, 7) + Text(32768) + Text(100);
  Write("c/DATA.TXT", data);
  Write("c/DATA.BIN", data);
  Write("c/SMALL.TXT", Text(5000));
  NewSet("C", "*.TXT");
  set().compression = {kMethodZstd, 3};
  std::vector<int> methods_shown;
  app.at_status = [&](const SetStatistics& s) {
    methods_shown.push_back(s.Byte(SetStatistics::kMethod));
  };
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  app.at_status = nullptr;
  const auto records = Records();
  EXPECT_EQ(Methods(records, "\\DATA.TXT"), (std::vector<int>{4, 4, 0, 4, 4}));
  EXPECT_EQ(Methods(records, "\\DATA.BIN"), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(Methods(records, "\\SMALL.TXT"), (std::vector<int>{4}));
  // The status window is told the method of the file being stored.
  EXPECT_NE(std::find(methods_shown.begin(), methods_shown.end(), 4), methods_shown.end());
  const auto lengths = Lengths(records, "\\DATA.TXT");
  ASSERT_EQ(lengths.size(), 5u);
  EXPECT_LT(lengths[0], 32768 / 8);
  EXPECT_EQ(lengths[2], 32768);  // the noise, stored plain
  EXPECT_LT(lengths[3], 32768 / 8);  // compressible again after it
  EXPECT_EQ(Newest("C:\\DATA.TXT")->backup_info.stored_size,
            std::accumulate(lengths.begin(), lengths.end(), 0));
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_TRUE(Read("d/DATA.TXT") == data) << "d/DATA.TXT";
  EXPECT_TRUE(Read("d/DATA.BIN") == data) << "d/DATA.BIN";
  EXPECT_EQ(Read("d/SMALL.TXT"), Text(5000));

  // A file the run reads itself (no read-ahead) is compressed the same way.
  Write("c/LATER.TXT", Text(40000));
  Relog();
  FileVersion* later = Newest("C:\\LATER.TXT");
  ASSERT_NE(later, nullptr);
  {
    BackupContext run(set());
    ASSERT_EQ(run.pipeline, nullptr);
    BackupVersion(run, *later);
    if (set().volumes().current != nullptr) volume::Close(*set().volumes().current);
    set().volumes().current = nullptr;
  }
  EXPECT_EQ(later->status.backup_state, 'b');
  EXPECT_EQ(Methods(Records(), "\\LATER.TXT"), (std::vector<int>{4, 4}));
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_EQ(Read("d/LATER.TXT"), Text(40000));
}

TEST_F(BackupTest, ARecordPathWithoutDriveLetterIsOnDriveC) {
  MakeHost();
  Write("c/F.DAT", "abc");
  NewSet();
  qv::SetCurrentSet(&set());
  FileVersion* v = Newest("C:\\F.DAT");
  ASSERT_NE(v, nullptr);
  struct Case {
    const char* path;
    char drive;
    const char* record_path;
  };
  const Case cases[] = {
      {"C:\\DOCS\\A.TXT", 'C', "\\DOCS\\A.TXT"},
      {"D:\\X", 'D', "\\X"},
      {"\\NODRIVE\\F", 'C', "\\NODRIVE\\F"},
      {"PLAIN", 'C', "PLAIN"},
  };
  volume::RunContext run(set());
  std::memcpy(run.plain_buffer(), "abc", 3);
  int32_t chunks = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(WriteBlock(run, c.path, 0, 1, *v, 3, 3));
    const auto& h = run.transfer.Header;
    EXPECT_EQ(h.DriveLetter, c.drive);
    EXPECT_EQ(run.transfer.Path, c.record_path);
    EXPECT_EQ(h.DataLength, 3);
    EXPECT_EQ(h.PageCount, 1);
    EXPECT_EQ(v->chunks().Count(), ++chunks);
  }
}

TEST_F(BackupTest, CancellingDuringTheLastBlockCompletesTheFile) {
  MakeHost();
  Write("c/A.BIN", Noise(70000, 1));  // three blocks: waiting events 1, 2, 3
  Write("c/B.BIN", Noise(100, 2));
  struct Case {
    int cancel_at;
    char a_state;
    int a_versions;
    int a_chunks_of_first;
  };
  const Case cases[] = {
      {3, 'b', 1, 3},  // the last block: A is complete, B is not started
      {2, '+', 2, 2},  // a middle block: A stops incomplete and is queued again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancel_at);
    std::filesystem::remove_all(dir_ + "/box");
    std::filesystem::create_directories(dir_ + "/box");
    NewSet();
    app.Clear();
    app.waiting_events = 0;
    app.cancel_at_event = c.cancel_at;
    const uint16_t generation = set().generation;
    EXPECT_EQ(BackupJob(set()), JobResult::kCancelled);
    EXPECT_TRUE(qv::AbortFlag());
    EXPECT_FALSE(set().advance_generation);
    EXPECT_EQ(set().generation, generation + 1);
    EXPECT_EQ(set().volumes().current, nullptr);
    FileEntry* a = File("C:\\A.BIN");
    EXPECT_EQ(a->Newest()->status.backup_state, c.a_state);
    EXPECT_EQ(a->versions().Count(), c.a_versions);
    auto* first = static_cast<FileVersion*>(a->versions().First());
    EXPECT_EQ(first->chunks().Count(), c.a_chunks_of_first);
    if (c.a_versions == 2) {
      EXPECT_EQ(first->status.backup_state, 'i');
      EXPECT_GE(app.CountBroadcasts(cm::kCatalogChanged), 1u);
    }
    EXPECT_TRUE(Newest("C:\\B.BIN")->IsPending());
    EXPECT_EQ(app.CountBroadcasts(cm::kSetChanged), 0u);
    // The volume file was closed with its free list: the records are all there.
    EXPECT_EQ(static_cast<int>(Records().size()), c.a_chunks_of_first);
  }
}

TEST_F(BackupTest, AFileThatCannotBeOpenedKeepsItsStateAndTheRunGoesOn) {
  MakeHost();
  Write("c/A.TXT", "first");
  Write("c/B.TXT", "second");
  Write("c/C.TXT", "third");
  NewSet();
  faults_->AddFault({HostOp::kOpen, "C:\\B.TXT", 1, 1, IoResult::kAccessDenied});
  EXPECT_EQ(BackupJob(set()), JobResult::kCompleted);
  const auto r = Codes("FVDB000");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].message, 7065);
  ASSERT_EQ(r[0].values.size(), 2u);
  EXPECT_EQ(r[0].values[0].number(), 5);
  EXPECT_EQ(r[0].values[1].text(), "C:\\B.TXT");
  ASSERT_FALSE(tones.empty());
  EXPECT_EQ(tones.front(), Tone::kError);
  FileEntry* b = File("C:\\B.TXT");
  EXPECT_EQ(b->versions().Count(), 1);
  EXPECT_TRUE(b->Newest()->IsPending());
  EXPECT_EQ(b->Newest()->chunks().Count(), 0);
  EXPECT_TRUE(Newest("C:\\A.TXT")->IsBackedUp());
  EXPECT_TRUE(Newest("C:\\C.TXT")->IsBackedUp());
  // The end never says "complete" over it, and names it.
  ASSERT_FALSE(app.events.empty());
  EXPECT_EQ(app.events.back().text, "Files not backed up: 1.\nC:\\B.TXT");

  // The next run takes it.
  EXPECT_EQ(BackupJob(set()), JobResult::kCompleted);
  EXPECT_TRUE(b->Newest()->IsBackedUp());
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_EQ(Read("d/B.TXT"), "second");
}

TEST_F(BackupTest, BackupThenRestoreReproducesEveryFileAcrossVolumes) {
  MakeHost("160K");  // a 400,000-byte file spans several disks
  const std::map<std::string, std::string> files = {
      {"BIG.BIN", Noise(400000, 3)},         {"NOTES.TXT", Text(90000)},      {"SUB/EMPTY.TXT", ""},
      {"SUB/DEEP/ODD.DAT", Noise(32769, 4)}, {"SUB/DEEP/TEXT.TXT", Text(40)},
  };
  for (const auto& [name, data] : files) Write("c/" + name, data);
  NewSet("C", "*.TXT *.DAT");
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  EXPECT_TRUE(reports.empty());
  EXPECT_GE(set().volumes().Count(), 3);
  EXPECT_EQ(set().statistics.Long(SetStatistics::kVolumeCount), set().volumes().Count());

  // Through a save and a load, as a later session restores.
  Reload();
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  for (const auto& [name, data] : files) {
    EXPECT_TRUE(Exists("d/" + name)) << name;
    EXPECT_TRUE(Read("d/" + name) == data) << name;
  }
  EXPECT_TRUE(CopyDefinitionOnClose());
}

// The run reads and compresses the next blocks ahead, across files; what it stores must
// not depend on that: many files of one and of several blocks, one that cannot be opened,
// and a file whose mark goes while the run is on its way to it.
TEST_F(BackupTest, ManyFilesAreStoredInOrderWhateverWasReadAhead) {
  MakeHost();
  // "SUB/F003.TXT" as a record path: "\SUB\F003.TXT".
  auto DosName = [](std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return "\\" + name;
  };
  std::map<std::string, std::string> files;
  for (int i = 0; i < 150; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%sF%03d.%s", i % 7 == 3 ? "SUB/" : "", i,
                  i % 3 == 0 ? "BIN" : "TXT");
    files[name] = i % 10 == 0  ? Text(70000 + i)
                  : i % 3 == 0 ? Noise(100 + i * 50, static_cast<unsigned>(i))
                               : Text(10 + i * 200);
  }
  for (const auto& [name, data] : files) Write("c/" + name, data);
  struct Case {
    const char* unmarked;  // its mark goes at the second waiting event (block 2 of F000)
  };
  const Case cases[] = {{nullptr}, {"C:\\F002.TXT"}, {"C:\\F120.BIN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unmarked ? c.unmarked : "none");
    std::filesystem::remove_all(dir_ + "/box");
    std::filesystem::create_directories(dir_ + "/box");
    std::filesystem::remove_all(dir_ + "/d");
    std::filesystem::create_directories(dir_ + "/d");
    NewSet("C", "*.TXT");
    reports.clear();
    app.Clear();
    app.waiting_events = 0;
    app.at_event_number = 2;
    app.at_event = [&] {
      if (c.unmarked != nullptr) Newest(c.unmarked)->status.mark = 0;
    };
    faults_->ClearFaults();
    faults_->AddFault({HostOp::kOpen, "C:\\F050.TXT", 1, 1, IoResult::kAccessDenied});
    ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
    app.at_event = nullptr;
    const auto r = Codes("FVDB000");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].values[1].text(), "C:\\F050.TXT");
    EXPECT_EQ(reports.size(), 1u);

    // Each stored file's blocks lie together, in their order; compressed blocks only in
    // *.TXT files.
    std::vector<std::string> order;
    for (const auto& record : Records()) {
      if (order.empty() || order.back() != record.Path) order.push_back(record.Path);
      if (record.Path.ends_with(".BIN")) {
        EXPECT_EQ(record.Header.Method, 0) << record.Path;
      }
    }
    std::sort(order.begin(), order.end());
    EXPECT_TRUE(std::adjacent_find(order.begin(), order.end()) == order.end());
    std::vector<std::string> expected;
    for (const auto& [name, data] : files) {
      const std::string dos = DosName(name);
      if (dos != "\\F050.TXT" && !(c.unmarked != nullptr && "C:" + dos == c.unmarked))
        expected.push_back(dos);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(order, expected);

    ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
    for (const auto& [name, data] : files) {
      const bool stored = std::binary_search(expected.begin(), expected.end(), DosName(name));
      EXPECT_EQ(Exists("d/" + name), stored) << name;
      if (stored) {
        EXPECT_TRUE(Read("d/" + name) == data) << name;
      }
    }
    if (c.unmarked != nullptr) {
      EXPECT_TRUE(Newest(c.unmarked)->IsPending());
    }
  }
}

TEST_F(BackupTest, AFileIsReadUpToItsCataloguedSize) {
  MakeHost();
  Write("c/GROWS.LOG", Text(40000));
  NewSet();
  // The file grows after logging: the run takes the catalogued 40,000 bytes.
  std::ofstream(dir_ + "/c/GROWS.LOG", std::ios::app) << Text(5000);
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(Newest("C:\\GROWS.LOG")->IsBackedUp());
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_TRUE(Read("d/GROWS.LOG") == Text(40000));
}

TEST_F(BackupTest, AReadFailureLeavesTheFileIncompleteAndQueuedAndTheRunGoesOn) {
  struct Case {
    const char* what;
    int code;
  };
  const Case cases[] = {{"device error", 154}, {"file shrank", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* d : {"/box", "/c", "/d"}) {
      std::filesystem::remove_all(dir_ + d);
      std::filesystem::create_directories(dir_ + d);
    }
    reports.clear();
    MakeHost();
    Write("c/A.BIN", Noise(100, 1));
    Write("c/B.BIN", Noise(40000, 2));
    Write("c/C.BIN", Noise(100, 3));
    NewSet();
    if (c.code == 154)
      faults_->AddFault({HostOp::kRead, "C:\\B.BIN", 2, 1, IoResult::kDeviceFault});
    else
      std::filesystem::resize_file(dir_ + "/c/B.BIN", 32768 + 100);

    ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
    const auto r = Codes("FVDB005");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].message, 7066);
    EXPECT_EQ(r[0].values[0].number(), c.code);
    EXPECT_EQ(r[0].values[1].text(), "C:\\B.BIN");
    EXPECT_TRUE(Newest("C:\\A.BIN")->IsBackedUp());
    EXPECT_TRUE(Newest("C:\\C.BIN")->IsBackedUp());
    FileEntry* b = File("C:\\B.BIN");
    ASSERT_EQ(b->versions().Count(), 2);
    EXPECT_EQ(b->Oldest()->status.backup_state, 'i');
    EXPECT_EQ(b->Oldest()->chunks().Count(), 1);  // the first block was stored
    EXPECT_TRUE(b->Newest()->IsPending());

    // The next session backs it up whole.
    faults_->ClearFaults();
    Reload();
    Relog();
    reports.clear();
    ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(File("C:\\B.BIN")->Newest()->IsBackedUp());
    ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
    EXPECT_TRUE(Read("d/B.BIN") == Read("c/B.BIN"));
    EXPECT_EQ(Read("d/B.BIN").size(), c.code == 100 ? 32868u : 40000u);
  }
}

TEST_F(BackupTest, ADestinationThatFillsInTheMiddleOfAFileStopsTheRunAndLosesNothing) {
  MakeHost();
  Write("c/A.BIN", Noise(10000, 1));
  Write("c/B.BIN", Noise(100000, 2));
  NewSet();
  // Room for A and the first block of B.
  faults_->SetWriteBudget("A:\\", 60000);
  answers["DVWP001 "] = cm::kCancel;
  answers["DVWP002 "] = cm::kCancel;
  EXPECT_EQ(BackupJob(set()), JobResult::kCancelled);
  size_t write_failures = Codes("DVWP001 ").size() + Codes("DVWP002 ").size();
  EXPECT_EQ(write_failures, 1u);
  // The volume's free list could not be saved on the full medium either.
  EXPECT_EQ(Codes("FST002 ").size(), 1u);
  EXPECT_TRUE(Newest("C:\\A.BIN")->IsBackedUp());
  FileEntry* b = File("C:\\B.BIN");
  EXPECT_EQ(b->Oldest()->status.backup_state, 'i');
  EXPECT_TRUE(b->Newest()->IsPending());
  EXPECT_EQ(set().volumes().current, nullptr);

  // Room again: the next session completes B, and both come back.
  faults_->SetWriteBudget("A:\\", 1u << 30);
  Reload();
  Relog();
  reports.clear();
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  // The free list left unsaved is out of step with the pages: it is made again from the
  // catalog when the disk is used, and nothing needs saying.
  EXPECT_TRUE(reports.empty());
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_TRUE(Read("d/A.BIN") == Noise(10000, 1));
  EXPECT_TRUE(Read("d/B.BIN") == Noise(100000, 2));
}

TEST_F(BackupTest, ADirectoryRemovedWhileLoggingIsReportedAndKeepsItsBackedUpFiles) {
  MakeHost();
  Write("c/SUB/X.TXT", "kept");
  Write("c/Y.TXT", "one");
  NewSet();
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);

  // SUB is listed in the root, then gone when logging reads it.
  faults_->AddFault({HostOp::kFindFirst, "C:\\SUB\\", 1, -1, IoResult::kPathNotFound});
  Write("c/Y.TXT", "two, changed");
  Relog();
  // Reported once, naming the directory; nothing of it is dropped from the catalog.
  ASSERT_EQ(Codes("DRL004").size(), 1u);
  EXPECT_EQ(Codes("DRL004")[0].message, 7178);
  FileVersion* x = Newest("C:\\SUB\\X.TXT");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->IsBackedUp());
  EXPECT_TRUE(x->IsRestoreMarked());  // as for a file deleted from disk
  EXPECT_TRUE(Newest("C:\\Y.TXT")->IsPending());
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  faults_->ClearFaults();
  ASSERT_EQ(RestoreAllToD(), JobResult::kCompleted);
  EXPECT_EQ(Read("d/SUB/X.TXT"), "kept");
  EXPECT_EQ(Read("d/Y.TXT"), "two, changed");
}

TEST_F(BackupTest, TheTimeEstimateFollowsTheElapsedSeconds) {
  MakeHost();
  Write("c/A.BIN", Noise(80 * 32768, 1));
  Write("c/B.BIN", Noise(32 * 32768, 2));
  NewSet();
  int tick = 0;
  SetSecondsClock([&] { return tick++ % 60; });  // a new second at every block
  TimeFactor() = 0.001;
  ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
  ASSERT_FALSE(app.estimates.empty());
  // Nothing is estimated before the run has measured its throughput.
  EXPECT_EQ(app.estimates.front(), 0);
  // At B's last block 112 seconds have passed, with 111 of the 112 blocks done (the blocks
  // of the file being written count).
  EXPECT_EQ(ElapsedSeconds(), 112);
  EXPECT_EQ(set().statistics.Long(SetStatistics::kEstimatedSeconds), 113);
}

// The disks said to be needed, against the disks the backup writes: once the first disk is
// full (the run has measured its compression) and from the start of a second backup (the
// set's history), within one disk; at the end exactly the disks of the set.
TEST_F(BackupTest, TheDisksNeededFollowWhatIsStoredAndTheRoomOfADisk) {
  auto text = [](size_t n, int line) {
    std::string t;
    while (t.size() < n) t += "line " + std::to_string(line++) + " of words\n";
    return t;
  };
  // Files that do not shrink beside files that do, in turn, and small ones: what the first
  // disk holds is a fair sample of the rest.
  auto write_pairs = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const std::string p = "c/P" + std::to_string(10 + i);
      Write(p + "N.BIN", Noise(100000, static_cast<unsigned>(i)));
      Write(p + "T.TXT", text(150000, i * 1000));
      Write(p + "U/S.TXT", Noise(900, static_cast<unsigned>(i)));
    }
  };
  for (const char* cap : {"150K", "350K"}) {
    SCOPED_TRACE(cap);
    MakeHost(cap);
    std::filesystem::remove_all(dir_ + "/box");
    std::filesystem::remove_all(dir_ + "/c");
    std::filesystem::create_directories(dir_ + "/box");
    write_pairs(0, 8);
    NewSet("C", "*.TXT");
    std::vector<std::pair<int, int32_t>> said;  // (disk, disks needed) at each record
    app.at_status = [&](const SetStatistics& s) {
      said.emplace_back(s.Word(SetStatistics::kVolumeNumber),
                        s.Long(SetStatistics::kEstimatedVolumes));
    };
    ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
    const int32_t disks = set().statistics.Long(SetStatistics::kVolumeCount);
    ASSERT_GE(disks, 3);
    int32_t at_second = -1;
    for (const auto& [disk, needed] : said)
      if (disk == 2 && at_second < 0) at_second = needed;
    EXPECT_LE(std::abs(at_second - disks), 1) << "said " << at_second << ", wrote " << disks;
    EXPECT_EQ(set().statistics.Long(SetStatistics::kEstimatedVolumes), disks);

    write_pairs(8, 12);
    Relog();
    said.clear();
    ASSERT_EQ(BackupJob(set()), JobResult::kCompleted);
    const int32_t after = set().statistics.Long(SetStatistics::kVolumeCount);
    ASSERT_FALSE(said.empty());
    EXPECT_GT(after, disks);
    EXPECT_LE(std::abs(said.front().second - after), 1)
        << "said " << said.front().second << ", wrote " << after;
    app.at_status = nullptr;
    SetCurrentSet(nullptr);
  }
}

// The number of versions a definition keeps counts the newest among them: after three
// backups of a file that changed each time, that many versions stay (all three when the
// number is larger) and the older ones are marked for discarding, to go at the next backup.
TEST_F(BackupTest, VersionsKeptCountTheNewestAndTheOlderAreMarkedForDiscarding) {
  for (const int kept : {1, 2, 3, 5}) {
    SCOPED_TRACE(kept);
    MakeHost();
    Write("c/NOTE.TXT", Text(100));
    NewSet();
    set().statistics.SetByte(SetStatistics::kVersions, uint8_t(kept));
    for (int run = 1; run <= 3; ++run) {
      if (run > 1) {
        Write("c/NOTE.TXT", Text(size_t(100 + 50 * run)));
        Relog();
      }
      ASSERT_EQ(BackupJob(set()), JobResult::kCompleted) << run;
    }
    // As the definition is opened again.
    Reload();
    FileEntry* note = File("C:\\NOTE.TXT");
    ASSERT_NE(note, nullptr);
    ASSERT_EQ(note->versions().Count(), 3);
    int not_discarded = 0;
    for (catalog::ListNode* p = note->versions().First(); p != nullptr; p = p->Next())
      if (!static_cast<FileVersion*>(p)->IsDiscarded()) ++not_discarded;
    EXPECT_EQ(not_discarded, std::min(kept, 3));
    // The newest is always among those kept.
    EXPECT_FALSE(note->Newest()->IsDiscarded());
  }
}

}  // namespace
}  // namespace qv::jobs::backup_testing
