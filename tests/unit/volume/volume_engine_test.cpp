// The volume engine end to end through the host layer: spanning capped disks, growing a
// volume file, reclaiming discarded versions, failed writes, the free list, the rebuild.
#include <algorithm>
#include <functional>

#include "format/block_record_file.h"
#include "format/free_chain.h"
#include "format/page_scan.h"
#include "volume_engine_fixture.h"

namespace qv::volume::testing {
namespace {

using catalog::FileVersion;
using catalog::SetStatistics;

// Opens a volume file below the test's folder for checking what lies on it, through a host
// of its own (drive V: is the folder) so that the changer's disk in A: stays as it is.
std::unique_ptr<HostVolumeFile> OpenHost(const std::string& dir, const std::string& rel) {
  PosixHostConfig config;
  config.drives = "V=" + dir;
  config.working_dir = dir;
  std::string error;
  std::unique_ptr<PosixHost> host = PosixHost::Create(config, &error);
  EXPECT_TRUE(host) << error;
  std::unique_ptr<File> file;
  std::string dos = "V:" + rel;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  IoResult r = host ? host->Open(dos, OpenMode::kRead, &file) : IoResult::kDriveNotReady;
  EXPECT_EQ(r, IoResult::kOk) << dos;
  return Ok(r) ? std::make_unique<HostVolumeFile>(std::move(file)) : nullptr;
}

// Every locator of `v` reads back as a sound record of its block.
void ExpectReadable(const std::string& dir, FileVersion& v) {
  for (ListNode* p = v.chunks().First(); p != nullptr; p = p->Next()) {
    auto* l = static_cast<ChunkLocator*>(p);
    char name[64];
    std::snprintf(name, sizeof name, "/box/DISK-%03d/WORK.%03d", l->volume_number,
                  l->volume_number);
    auto f = OpenHost(dir, name);
    ASSERT_TRUE(f);
    BlockRecord r;
    std::vector<uint8_t> scratch;
    ASSERT_EQ(ReadBlockRecordAt(*f, l->start_page, r, scratch).Status, RecordStatus::kOk);
    EXPECT_EQ(r.Header.BlockNumber, l->block_number);
    EXPECT_EQ(VerifyBlockChecksum(r), ChecksumState::kOk);
  }
}

class FreeListTest : public ::testing::Test {
 protected:
  FreeList list;
  void Put(std::initializer_list<std::pair<int32_t, int32_t>> runs) {
    for (auto [s, l] : runs) list.Insert(std::make_unique<FreeExtent>(s, l));
  }
  std::vector<std::pair<int32_t, int32_t>> Runs() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (ListNode* p = list.First(); p; p = p->Next()) {
      auto* e = static_cast<FreeExtent*>(p);
      out.push_back({e->start_page, e->length});
    }
    return out;
  }
};

TEST_F(FreeListTest, InsertMergesWithTheOneNeighbourItMeets) {
  Put({{10, 5}, {40, 65}});
  Put({{15, 25}});
  EXPECT_EQ(Runs(), (std::vector<std::pair<int32_t, int32_t>>{{10, 30}, {40, 65}}));
  EXPECT_EQ(list.header.FreePages, 95);
  EXPECT_EQ(list.header.LargestExtent, 65);
  Put({{200, 300}, {120, 10}});
  EXPECT_EQ(Runs(),
            (std::vector<std::pair<int32_t, int32_t>>{{10, 30}, {40, 65}, {120, 10}, {200, 300}}));
  EXPECT_EQ(list.header.FirstFreePage, 10);
  EXPECT_EQ(list.largest->start_page, 200);
}

TEST_F(FreeListTest, RemoveRecomputesTheLargestAndClearResets) {
  Put({{10, 7}, {40, 7}, {100, 3}});
  EXPECT_EQ(list.largest->start_page, 10);  // the first of two equal lengths
  auto gone = list.Remove(list.largest);
  ASSERT_TRUE(gone);
  EXPECT_EQ(list.largest->start_page, 40);
  EXPECT_EQ(list.header.FreePages, 10);
  list.header.DataPages = 500;
  list.ClearFields();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.header.DataPages, 0);
  EXPECT_EQ(list.header.Signature, 0x6421);
  EXPECT_EQ(list.largest, nullptr);
}

TEST_F(FreeListTest, SaveAndLoadThroughTheFile) {
  Put({{1, 4}, {9, 3}});
  list.header.DataPages = 11;
  MemoryVolumeFile file(std::vector<uint8_t>(12 * kPageSize, 0));
  ASSERT_TRUE(volume::SaveToFile(list, file));
  // Header bytes as laid down: "!d", 11, 7, 4, 1.
  const std::vector<uint8_t> head(file.Bytes().begin(), file.Bytes().begin() + 18);
  EXPECT_EQ(head,
            (std::vector<uint8_t>{0x21, 0x64, 11, 0, 0, 0, 7, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0}));
  FreeList back;
  volume::LoadFromFile(back, file);
  EXPECT_EQ(back.Count(), 2);
  EXPECT_EQ(back.header.FreePages, 7);
  EXPECT_EQ(back.header.DataPages, 11);
}

// A run cut short after a checkpoint wrote blocks over the extents that the chain, saved
// before them, still lists. Loaded for its volume, the free list is then what the catalog
// leaves: every page past page 0 that none of the volume's blocks occupies, the pages of
// the unknown blocks included, and the file's whole length counts as data pages.
TEST_F(FreeListTest, AChainOutOfStepWithItsPagesIsMadeFromTheCatalog) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> blocks;  // the catalog's: first page, pages
    std::vector<std::pair<int32_t, int32_t>> free;
  } cases[] = {
      {"blocks inside", {{5, 2}, {8, 1}}, {{1, 4}, {7, 1}, {9, 5}}},
      {"blocks at both ends", {{1, 3}, {12, 2}}, {{4, 8}}},
      {"no block", {}, {{1, 13}}},
      {"a block past the end", {{2, 1}, {30, 4}}, {{1, 1}, {3, 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeList saved;
    saved.Insert(std::make_unique<FreeExtent>(1, 4));
    saved.Insert(std::make_unique<FreeExtent>(9, 3));
    saved.header.DataPages = 11;
    MemoryVolumeFile file(std::vector<uint8_t>(14 * kPageSize, 0));  // grown by two pages
    ASSERT_TRUE(volume::SaveToFile(saved, file));
    // A block record now starts where the first extent head was.
    const std::array<uint8_t, 2> record = {0x21, 0x62};
    ASSERT_EQ(file.WriteAt(kPageSize, record), 0);

    std::vector<std::unique_ptr<ChunkLocator>> locators;
    DiskVolume volume;
    ASSERT_NE(volume.block_refs(), nullptr);
    for (auto [start, pages] : c.blocks) {
      locators.push_back(std::make_unique<ChunkLocator>(1, 1, start, static_cast<uint8_t>(pages)));
      volume.block_refs()->Append(std::make_unique<BlockRef>(nullptr, locators.back().get()));
    }
    FreeList& back = volume.free_list();
    volume::LoadFromFile(back, file, &volume);
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (ListNode* p = back.First(); p != nullptr; p = p->Next()) {
      auto* e = static_cast<FreeExtent*>(p);
      runs.push_back({e->start_page, e->length});
    }
    EXPECT_EQ(runs, c.free);
    EXPECT_EQ(back.header.DataPages, 13);
    EXPECT_EQ(back.header.Signature, 0x6421);
    EXPECT_EQ(back.header.FirstFreePage, c.free.front().first);
  }
}

TEST_F(VolumeEngineTest, BestFitTakesAnExactRunElseTheFrontOfTheLongest) {
  MakeHost("");
  DiskVolume v;
  FreeList& l = v.free_list();
  for (auto [s, n] : {std::pair{10, 5}, {40, 65}, {200, 300}})
    l.Insert(std::make_unique<FreeExtent>(s, n));
  EXPECT_EQ(volume::BestFit(v, 65), 40);
  EXPECT_EQ(volume::BestFit(v, 20), 200);
  EXPECT_EQ(l.largest->start_page, 220);
  EXPECT_EQ(l.header.FreePages, 285);
  // A closed volume answers from its largest extent and touches nothing.
  EXPECT_TRUE(volume::HasFreeSpace(run(), v, 280));
  EXPECT_FALSE(volume::HasFreeSpace(run(), v, 281));
}

TEST_F(VolumeEngineTest, SpansSeveralCappedDisks) {
  MakeHost("64K");
  std::vector<FileVersion*> versions;
  for (int i = 0; i < 8; ++i) {
    versions.push_back(BackUp("\\DATA\\F" + std::to_string(i) + ".BIN", Pattern(20000, i)));
    ASSERT_NE(versions.back(), nullptr);
  }
  EndRun();
  const int32_t count = set().statistics.Long(SetStatistics::kVolumeCount);
  EXPECT_GE(count, 3);
  EXPECT_EQ(volumes().Count(), count);
  for (int n = 1; n <= count; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "box/DISK-%03d/WORK.%03d", n, n);
    ASSERT_TRUE(HostExists(name)) << name;
    EXPECT_LE(std::filesystem::file_size(dir_ + "/" + name), 64u * 1024u);
    // Each file's free chain is whole and matches its volume's header.
    auto f = OpenHost(dir_, "/" + std::string(name));
    FreeChain chain = ReadFreeChain(*f);
    EXPECT_EQ(chain.Problem, ChainProblem::kNone);
    EXPECT_EQ(chain.Header.DataPages, volumes().VolumeAt(n)->free_list().header.DataPages);
  }
  for (FileVersion* v : versions) ExpectReadable(dir_, *v);
  // One blank-disk prompt per volume, each for the next number.
  int blank = 0;
  for (const auto& e : app.events)
    if (e.type == RecordingAppLink::Event::Type::kDiskPrompt && e.disk.blank) {
      EXPECT_EQ(e.disk.disk_number, ++blank);
    }
  EXPECT_EQ(blank, count);
  EXPECT_TRUE(reports.empty());
}

TEST_F(VolumeEngineTest, GrowsTheVolumeFileOnTheSameDisk) {
  MakeHost("");
  FileVersion* a = BackUp("\\A.BIN", Pattern(30000, 1));
  ASSERT_TRUE(a);
  const int64_t first = std::filesystem::file_size(dir_ + "/" + Volume1());
  FileVersion* b = BackUp("\\B.BIN", Pattern(70000, 2));
  ASSERT_TRUE(b);
  EndRun();
  EXPECT_EQ(volumes().Count(), 1);
  const int64_t size = std::filesystem::file_size(dir_ + "/" + Volume1());
  EXPECT_GT(size, first);
  EXPECT_EQ(size % kPageSize, 0);
  EXPECT_EQ(volumes().VolumeAt(1)->free_list().header.DataPages, size / kPageSize - 1);
  ExpectReadable(dir_, *a);
  ExpectReadable(dir_, *b);
}

TEST_F(VolumeEngineTest, ReclaimsDiscardedVersionsAndReusesTheirPages) {
  MakeHost("");
  set().statistics.SetLong(SetStatistics::kPendingBytes, 400000);
  BackUp("\\KEEP.BIN", Pattern(5000, 1));
  FileVersion* old = BackUp("\\OLD.BIN", Pattern(9000, 2));
  ASSERT_TRUE(old);
  const auto* old_locator = static_cast<ChunkLocator*>(old->chunks().First());
  const int32_t old_page = old_locator->start_page;
  const uint8_t old_pages = old_locator->page_count;
  EndRun();
  Reload();
  old = nullptr;
  // The next run: the old version is discarded.
  auto* file = dynamic_cast<catalog::FileEntry*>(set().DriveAt(0)->root().FindEntry("OLD.BIN"));
  ASSERT_NE(file, nullptr);
  auto* v1 = static_cast<FileVersion*>(file->versions().First());
  ASSERT_EQ(v1->version_number, 1);
  ASSERT_EQ(v1->chunks().Count(), 1);
  v1->SetDiscardState('d');
  EXPECT_TRUE(volume::HasObsolete(*volumes().VolumeAt(1)));
  volumes().SetVolumeNumber(0);
  app.Clear();
  FileVersion* fresh = BackUp("\\NEW.BIN", Pattern(9000, 3), 1);
  ASSERT_TRUE(fresh);
  const auto* l = static_cast<ChunkLocator*>(fresh->chunks().First());
  EXPECT_EQ(l->start_page, old_page);
  EXPECT_EQ(l->page_count, old_pages);
  EXPECT_EQ(v1->chunks().Count(), 0);
  EXPECT_EQ(app.CountBroadcasts(cm::kVersionScratched), 1u);
  EXPECT_FALSE(volume::HasObsolete(*volumes().VolumeAt(1)));
  EndRun();
  EXPECT_EQ(volumes().Count(), 1);
  ExpectReadable(dir_, *fresh);
}

TEST_F(VolumeEngineTest, AFailedWriteIsChargedToBadAndStaysOutOfUseAfterAReload) {
  MakeHost("");
  set().statistics.SetLong(SetStatistics::kPendingBytes, 400000);
  SetVerify(true);
  set().AddDrive(std::make_unique<catalog::DriveEntry>("C:\\", 'C', 1));  // logged before
  // Prepare writes the header, the extent head and the last byte; the 4th write is the
  // first block.
  faults_->AddFault({HostOp::kWrite, "WORK.001", 4, 1, IoResult::kDeviceFault});
  FileVersion* v = BackUp("\\A.BIN", Pattern(3000, 1));
  ASSERT_TRUE(v);
  ASSERT_EQ(Codes("DVWP002 ").size(), 1u);
  const Reported r = Codes("DVWP002 ")[0];
  EXPECT_EQ(r.message, 7068);
  EXPECT_EQ(r.options, log_box::kOkCancel);
  ASSERT_EQ(r.values.size(), 1u);
  EXPECT_EQ(r.values[0].number(), 154);
  EXPECT_EQ(r.tones, std::vector<Tone>{Tone::kError});
  EXPECT_FALSE(AbortFlag());  // answered OK: the block went to fresh pages
  auto* bad = static_cast<catalog::FileEntry*>(set().DriveAt(0)->root().FindEntry("<BAD>"));
  ASSERT_NE(bad, nullptr);
  FileVersion* bv = bad->Oldest();
  ASSERT_EQ(bv->chunks().Count(), 1);
  const auto bad_page = static_cast<ChunkLocator*>(bv->chunks().First())->start_page;
  const auto good_page = static_cast<ChunkLocator*>(v->chunks().First())->start_page;
  EXPECT_NE(bad_page, good_page);
  EXPECT_FALSE(bv->IsMarked());
  EXPECT_EQ(bv->status.exclusion, 'x');
  EndRun();
  Reload();
  Volume* vol = volumes().VolumeAt(1);
  EXPECT_FALSE(volume::HasObsolete(*vol));
  ASSERT_EQ(vol->block_refs()->Count(), 2);
  // The file's free chain does not hand the bad pages out.
  auto f = OpenHost(dir_, "/" + Volume1());
  for (const ChainExtent& e : ReadFreeChain(*f).Extents)
    EXPECT_FALSE(bad_page >= e.Page && bad_page < e.Page + e.Length);
  // Nor does a later run.
  volumes().SetVolumeNumber(0);
  FileVersion* w = BackUp("\\B.BIN", Pattern(3000, 2));
  ASSERT_TRUE(w);
  EXPECT_NE(static_cast<ChunkLocator*>(w->chunks().First())->start_page, bad_page);
  EndRun();
}

// The transfer record and its pages are a run's: another run over the same set (a check
// while nothing else runs, say) reads into its own and leaves the first run's alone.
TEST_F(VolumeEngineTest, TwoRunsOverOneSetShareNoTransferRecord) {
  MakeHost("");
  FileVersion* v = BackUp("\\A.BIN", Pattern(3000, 1));
  ASSERT_TRUE(v);
  ASSERT_NE(volumes().current, nullptr);
  run().transfer = BlockRecord{};
  RunContext other(set());
  const auto& locator = *static_cast<ChunkLocator*>(v->chunks().First());
  ASSERT_TRUE(volume::ReadPage(other, *volumes().current, locator));
  EXPECT_EQ(other.transfer.Path, "\\A.BIN");
  const std::string bytes = Pattern(3000, 1);
  EXPECT_EQ(other.transfer.Data, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(run().transfer.Path.empty());
  EXPECT_TRUE(run().transfer.Data.empty());
  EndRun();
}

TEST_F(VolumeEngineTest, CheckpointAfterMoreThan10240PagesSavesAndFlushes) {
  MakeHost("");
  SetVerify(true);
  set().statistics.SetLong(SetStatistics::kPendingBytes, 20000000);
  auto saves = [&] { return checkpoints; };
  // 157 blocks of 65 pages are 10,205 pages: no checkpoint yet; the 158th passes 10,240.
  const std::string block = Pattern(32768, 5);
  for (int i = 0; i < 157; ++i) ASSERT_TRUE(BackUp("\\F" + std::to_string(i), block));
  EXPECT_EQ(saves(), 0);
  EXPECT_EQ(faults_->Calls(HostOp::kFlush), 0);
  ASSERT_TRUE(BackUp("\\LAST", block));
  EXPECT_EQ(saves(), 1);
  EXPECT_EQ(faults_->Calls(HostOp::kFlush), 1);
  EXPECT_EQ(run().pages_since_save, 0);
  // The file's chain now matches the free list in memory.
  auto f = OpenHost(dir_, "/" + Volume1());
  EXPECT_EQ(ReadFreeChain(*f).FreePages(), volumes().VolumeAt(1)->free_list().header.FreePages);
  EndRun();
}

// With verification on, the free list's flush at a checkpoint that fails is reported then:
// a later flush may succeed although these pages never reached the medium.
TEST_F(VolumeEngineTest, AFailedFlushOfTheFreeListIsReported) {
  MakeHost("");
  SetVerify(true);
  ASSERT_TRUE(BackUp("\\A.BIN", Pattern(3000, 1)));
  faults_->AddFault({HostOp::kFlush, "WORK.001", 1, 1, IoResult::kDiskWrite});
  volume::SaveFreeList(*volumes().current);
  ASSERT_EQ(Codes("FST002 ").size(), 1u);
  EXPECT_EQ(Codes("FST002 ")[0].Number(0), 101);
  EndRun();
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(VolumeEngineTest, AWriteAnsweredCancelStopsTheRun) {
  MakeHost("");
  set().statistics.SetLong(SetStatistics::kPendingBytes, 400000);
  faults_->AddFault({HostOp::kWrite, "WORK.001", 4, 1, IoResult::kDeviceFault});
  answers["DVWP002 "] = cm::kCancel;
  EXPECT_EQ(BackUp("\\A.BIN", Pattern(3000, 1)), nullptr);
  EXPECT_TRUE(AbortFlag());
  EXPECT_EQ(volumes().current, nullptr);
}

TEST_F(VolumeEngineTest, CancellingTheBlankDiskLeavesNoNewVolume) {
  MakeHost("");
  app.cancel_blank = true;
  EXPECT_EQ(BackUp("\\A.BIN", "abc"), nullptr);
  EXPECT_TRUE(AbortFlag());
  EXPECT_EQ(volumes().Count(), 0);
}

TEST_F(VolumeEngineTest, ATooSmallDiskIsRefused) {
  MakeHost("64K");
  set().statistics.SetLong(SetStatistics::kPendingBytes, 4000000);
  // Every blank disk has 128 pages: fewer than wanted and fewer than 256. The user gives
  // up at the third prompt.
  app.cancel_after = 3;
  EXPECT_EQ(BackUp("\\A.BIN", "abc"), nullptr);
  EXPECT_TRUE(AbortFlag());
  ASSERT_EQ(Codes("DVPP000 ").size(), 2u);
  EXPECT_EQ(Codes("DVPP000 ")[0].message, 7070);
  EXPECT_FALSE(HostExists(Volume1()));
  EXPECT_EQ(volumes().Count(), 0);
}

// The low-memory condition before an operation allocates what it works with: each is
// reported with its own code and value 0; opening, growing and reclaiming also stop the run.
int g_probes = 0;
int g_low_from = 0;  // the probe that first answers "low"
bool LowFromNthProbe() { return ++g_probes >= g_low_from; }

TEST_F(VolumeEngineTest, LowMemoryIsReportedWithTheCodeOfTheOperation) {
  using Step = std::function<void()>;
  struct Case {
    const char* code;
    uint16_t message;
    int low_from;  // which probe of the operation first finds memory low
    Step setup;    // with memory enough
    Step op;       // with memory low
  };
  // A volume of one data page, filled by the first block.
  const Step one_full_page = [this]() { ASSERT_TRUE(BackUp("\\A.BIN", "abc")); };
  const Step closed = [&, this]() {
    one_full_page();
    EndRun();
  };
  // The user gives up at the second blank disk asked for.
  const Step first_block = [this]() {
    app.cancel_after = 2;
    EXPECT_EQ(BackUp("\\A.BIN", "abc"), nullptr);
    EXPECT_EQ(volumes().Count(), 0);
  };
  const Case cases[] = {
      {"DVPP001 ", 7071, 1, {}, first_block},
      {"DVPP003 ", 7029, 2, {}, first_block},
      {"DVFS000", 7029, 1, one_full_page,
       [this]() { EXPECT_FALSE(volume::HasFreeSpace(run(), *volumes().current, 2)); }},
      {"DVOP001 ", 7029, 1, closed,
       [this]() { EXPECT_FALSE(volume::Open(run(), *volumes().VolumeAt(1))); }},
      {"DVSO001 ", 7029, 1, closed,
       [this]() {
         volume::ScratchObsolete(run(), *volumes().VolumeAt(1));
         EXPECT_FALSE(volumes().VolumeAt(1)->is_open());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::filesystem::remove_all(dir_ + "/box");
    std::filesystem::create_directories(dir_ + "/box");
    MakeHost("");
    app.cancel_after = 0;
    app.prompts = 0;
    AbortFlag() = false;
    if (c.setup) c.setup();
    recorder.Clear();
    g_probes = 0;
    g_low_from = c.low_from;
    stream::SetLowMemoryProbe(&LowFromNthProbe);
    c.op();
    stream::SetLowMemoryProbe(nullptr);
    ASSERT_FALSE(Codes(c.code).empty());
    EXPECT_EQ(Codes(c.code)[0].message, c.message);
    EXPECT_EQ(Codes(c.code)[0].Number(0), 0);
    EXPECT_TRUE(AbortFlag());
    EndRun();
  }
}

// A run cut short (or a disk given up for reuse) leaves a volume file of the same name on
// the disk that is asked for blank: it is replaced, and its pages count as free.
TEST_F(VolumeEngineTest, AVolumeFileOfTheSameNameOnTheBlankDiskIsReplaced) {
  MakeHost("256K");
  std::filesystem::create_directories(dir_ + "/box/DISK-001");
  std::ofstream(dir_ + "/box/DISK-001/WORK.001", std::ios::binary) << std::string(256 * 1024, 'x');
  set().statistics.SetLong(SetStatistics::kPendingBytes, 4000000);
  // Without the stale file's pages the disk would have none; the user would give up at
  // the third prompt.
  app.cancel_after = 3;
  FileVersion* v = BackUp("\\A.BIN", Pattern(20000, 1));
  ASSERT_NE(v, nullptr);
  EndRun();
  EXPECT_TRUE(Codes("DVPP000 ").empty());
  EXPECT_EQ(volumes().Count(), 1);
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/box/DISK-001/WORK.001"), 256u * 1024u);
  ExpectReadable(dir_, *v);
}

TEST_F(VolumeEngineTest, RebuildsCatalogAndFreeListFromTheVolumeFile) {
  MakeHost("");
  set().statistics.SetLong(SetStatistics::kPendingBytes, 60000);
  FileVersion* good = BackUp("\\DOCS\\GOOD.TXT", Pattern(2000, 1), 3);
  FileVersion* hurt = BackUp("\\DOCS\\HURT.TXT", Pattern(2000, 2), 1);
  ASSERT_TRUE(good && hurt);
  const auto* hl = static_cast<ChunkLocator*>(hurt->chunks().First());
  const int32_t hurt_page = hl->start_page;
  const int32_t hurt_pages = hl->page_count;
  EndRun();
  const int32_t data_pages = volumes().VolumeAt(1)->free_list().header.DataPages;
  // Damage one data byte of the second block, and put an unknown page in the free run.
  {
    std::fstream f(dir_ + "/" + Volume1(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<long>(hurt_page) * kPageSize + 100);
    f.put('\x5A');
    f.seekp(static_cast<long>(hurt_page + hurt_pages) * kPageSize);
    f.write("??", 2);
  }
  NewSet();
  volumes().set_volume_number_ref(set().statistics.data() + SetStatistics::kVolumeNumber);
  int redraws = 0;
  volume::RebuildAll(run(), [&] { ++redraws; });
  EXPECT_FALSE(AbortFlag());
  EXPECT_EQ(redraws, 1);
  ASSERT_EQ(volumes().Count(), 1);
  EXPECT_EQ(set().statistics.Long(SetStatistics::kVolumeCount), 1);
  ASSERT_EQ(Codes("DVCM06 ").size(), 1u);
  EXPECT_EQ(Codes("DVCM06 ")[0].values[0].text(), "\\DOCS\\HURT.TXT");
  EXPECT_EQ(Codes("DVCM06 ")[0].options, log_box::kOkCancel);
  // The good block is catalogued with its version number; the damaged one is not.
  std::string docs = "C:\\DOCS";
  catalog::DirectoryEntry* d = set().FindDirectory(docs);
  ASSERT_NE(d, nullptr);
  auto* g = dynamic_cast<catalog::FileEntry*>(d->FindEntry("GOOD.TXT"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Oldest()->version_number, 3);
  EXPECT_EQ(g->Oldest()->chunks().Count(), 1);
  EXPECT_EQ(d->FindEntry("HURT.TXT"), nullptr);
  EXPECT_EQ(set().source_drives, "CC");
  // Free: everything but the good and the damaged block's pages.
  Volume* v = volumes().VolumeAt(1);
  const FreeList& l = v->free_list();
  EXPECT_EQ(l.header.DataPages, data_pages);
  int32_t used = 0;
  for (ListNode* p = g->Oldest()->chunks().First(); p; p = p->Next())
    used += static_cast<ChunkLocator*>(p)->page_count;
  EXPECT_EQ(l.header.FreePages, data_pages - used - hurt_pages);
  for (ListNode* p = l.First(); p; p = p->Next()) {
    auto* e = static_cast<FreeExtent*>(p);
    EXPECT_FALSE(hurt_page >= e->start_page && hurt_page < e->start_page + e->length);
  }
  EXPECT_EQ(v->block_refs()->Count(), 1);
  // The scanned free list replaces the stored chain, which the unknown page had broken.
  auto f = OpenHost(dir_, "/" + Volume1());
  FreeChain chain = ReadFreeChain(*f);
  EXPECT_EQ(chain.Problem, ChainProblem::kNone);
  EXPECT_EQ(chain.FreePages(), l.header.FreePages);
}

TEST_F(VolumeEngineTest, ADamagedBlockAnsweredCancelStopsTheRebuild) {
  MakeHost("");
  FileVersion* hurt = BackUp("\\HURT.TXT", Pattern(2000, 2), 1);
  ASSERT_TRUE(hurt);
  const int32_t page = static_cast<ChunkLocator*>(hurt->chunks().First())->start_page;
  EndRun();
  {
    std::fstream f(dir_ + "/" + Volume1(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<long>(page) * kPageSize + 200);
    f.put('\x01');
  }
  NewSet();
  answers["DVCM06 "] = cm::kCancel;
  volume::RebuildAll(run(), {});
  EXPECT_FALSE(AbortFlag());  // the rebuild clears it when it ends
  EXPECT_EQ(volumes().Count(), 1);
  EXPECT_EQ(set().DriveCount(), 0);
}

}  // namespace
}  // namespace qv::volume::testing
