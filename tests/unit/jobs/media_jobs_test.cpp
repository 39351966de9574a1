// The rebuild, integrity-check and reuse-disk jobs on real volume files of a changer drive:
// a small set is written block by block through the volume engine, then the jobs run on it.
#include "jobs/media_jobs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "base/program_state.h"
#include "volume/volume_engine_fixture.h"

namespace qv::jobs {
namespace {

using catalog::DirectoryEntry;
using catalog::FileEntry;
using catalog::FileVersion;
using catalog::ListNode;
using catalog::SetStatistics;
using volume::BlockRef;
using volume::ChunkLocator;

using Ev = RecordingAppLink::Event;

// Cancels (as a status window's Cancel button would) when the n-th waiting event is handled.
class CancellingLink : public volume::testing::ChangerAppLink {
 public:
  void HandleWaitingEvent() override {
    ChangerAppLink::HandleWaitingEvent();
    if (++waiting == cancel_at_event) qv::AbortFlag() = true;
  }
  int waiting = 0;
  int cancel_at_event = 0;
};

class MediaJobsTest : public volume::testing::VolumeEngineTest {
 protected:
  void SetUp() override {
    VolumeEngineTest::SetUp();
    StringListSyntaxError error;
    ASSERT_TRUE(
        ReadStringListFile(std::string(QV_SOURCE_DIR) + "/resources/strings.txt", strings, error))
        << error.message;
    SetProgramStrings(&strings);
    SetAppLink(&link);
    hooks.open = [this] { ++opened; };
    hooks.close = [this] { ++closed; };
  }
  void TearDown() override {
    SetProgramStrings(nullptr);
    VolumeEngineTest::TearDown();
  }

  // Three capped disks: a file of three blocks, two versions of another, small files in
  // nested directories.
  void BackUpSmallSet() {
    MakeHost("64K");
    set().statistics.SetLong(SetStatistics::kPendingBytes, 120000);
    files = {
        {"\\DOCS\\BIG.BIN", Pattern(70000, 1), 1},
        {"\\DOCS\\NOTE.TXT", Pattern(900, 2), 1},
        {"\\DOCS\\NOTE.TXT", Pattern(1300, 3), 2},
        {"\\DOCS\\SUB\\DEEP.DAT", Pattern(30000, 4), 1},
        {"\\TOP.TXT", std::string("top of drive"), 1},
        {"\\DOCS\\SUB\\MID.DAT", Pattern(25000, 5), 1},
    };
    for (const auto& f : files) ASSERT_NE(BackUp(f.path, f.bytes, f.version), nullptr) << f.path;
    EndRun();
    ASSERT_EQ(volumes().Count(), 3);
    link.Clear();
    link.prompts = 0;
    recorder.Clear();
  }

  FileEntry* File(std::string dir, std::string_view name) {
    DirectoryEntry* d = set().FindDirectory(dir);
    return d == nullptr ? nullptr : dynamic_cast<FileEntry*>(d->FindEntry(name));
  }

  // Every file of the catalog with its versions, their states and their blocks, in one
  // text per version ("C:\DOCS\BIG.BIN v1 b-- 1@1:1+65 ..."), sorted.
  std::vector<std::string> Catalog() {
    std::vector<std::string> out;
    std::function<void(DirectoryEntry&)> walk = [&](DirectoryEntry& d) {
      for (ListNode* p = d.First(); p != nullptr; p = p->Next()) {
        auto* e = static_cast<catalog::CatalogEntry*>(p);
        if (e->IsLink()) {
          walk(static_cast<catalog::SubdirLink*>(e)->directory());
          continue;
        }
        auto* f = static_cast<FileEntry*>(e);
        for (ListNode* q = f->versions().First(); q != nullptr; q = q->Next()) {
          auto* v = static_cast<FileVersion*>(q);
          std::vector<std::string> blocks;
          for (ListNode* c = v->chunks().First(); c != nullptr; c = c->Next()) {
            auto* l = static_cast<ChunkLocator*>(c);
            blocks.push_back(std::to_string(l->block_number) + "@" +
                             std::to_string(l->volume_number) + ":" +
                             std::to_string(l->start_page) + "+" + std::to_string(l->page_count));
          }
          std::sort(blocks.begin(), blocks.end());
          std::string text = d.path() + "\\" + f->name() + " v" +
                             std::to_string(v->version_number) + " " + v->status.backup_state +
                             v->status.discard_state + v->status.exclusion + " size " +
                             std::to_string(v->file_info.size);
          for (const auto& b : blocks) text += " " + b;
          out.push_back(text);
        }
      }
    };
    for (int32_t i = 0; i < set().DriveCount(); ++i) walk(set().DriveAt(i)->root());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& e : link.events)
      if (e.type == Ev::Type::kMessageBox) out.push_back(e.text);
    return out;
  }

  // Flips the byte `offset` bytes into the block's record.
  void Damage(const ChunkLocator& l, int offset) {
    char name[64];
    std::snprintf(name, sizeof name, "/box/DISK-%03d/WORK.%03d", l.volume_number, l.volume_number);
    std::fstream f(dir_ + name, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f) << name;
    const auto at = static_cast<std::streamoff>(l.start_page) * volume::kPageSize + offset;
    f.seekg(at);
    const char c = static_cast<char>(f.get());
    f.seekp(at);
    f.put(static_cast<char>(c ^ 0x5A));
  }

  static const ChunkLocator& Block(FileVersion& v, int32_t number) {
    for (ListNode* c = v.chunks().First(); c != nullptr; c = c->Next())
      if (static_cast<ChunkLocator*>(c)->block_number == number)
        return *static_cast<ChunkLocator*>(c);
    ADD_FAILURE() << "no block " << number;
    return *static_cast<ChunkLocator*>(v.chunks().First());
  }

  // Charges pages of a failed write on disk `disk` to "<BAD>" as the engine does.
  void ChargeBadPages(int16_t disk, int32_t page) {
    auto ref = std::make_unique<BlockRef>();
    ASSERT_TRUE(set().ChargeBadBlock(std::make_unique<ChunkLocator>(1, disk, page, 3), *ref));
    volumes().VolumeAt(disk)->block_refs()->Append(std::move(ref));
  }

  struct Source {
    std::string path;
    std::string bytes;
    uint8_t version;
  };
  std::vector<Source> files;
  StringList strings;
  CancellingLink link;
  StatusWindowHooks hooks;
  int opened = 0;
  int closed = 0;
};

TEST_F(MediaJobsTest, RebuildRecreatesTheCatalogFromTheDisksAndRestoresFromIt) {
  BackUpSmallSet();
  const std::vector<std::string> before = Catalog();
  ASSERT_EQ(before.size(), files.size());

  // A new, empty definition of the same name; a stale drive and source letters go.
  NewSet();
  set().source_drives = "CDE";
  set().dest_drive = 'B';
  RebuildRequest request;
  request.drive = 'a';
  int redraws = 0;
  tones.clear();
  EXPECT_EQ(RebuildJob(set(), request, hooks, [&] { ++redraws; }), JobResult::kCompleted);
  EXPECT_FALSE(qv::AbortFlag());
  EXPECT_EQ(set().dest_drive, 'A');
  EXPECT_EQ(set().dest_kind, 'D');
  EXPECT_EQ(redraws, 3);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(std::count(tones.begin(), tones.end(), Tone::kDone), 1);
  EXPECT_TRUE(reports.empty());

  // Same drives, directories, files, versions and blocks, every version backed up.
  EXPECT_EQ(Catalog(), before);
  EXPECT_EQ(set().source_drives, "C");
  EXPECT_EQ(volumes().Count(), 3);
  const SetStatistics& s = set().statistics;
  EXPECT_EQ(s.Long(SetStatistics::kVolumeCount), 3);
  EXPECT_EQ(s.Long(SetStatistics::kFiles), 5);
  EXPECT_EQ(s.Long(SetStatistics::kBackedUpFiles), 5);
  EXPECT_EQ(s.Long(SetStatistics::kPendingFiles), 0);
  std::string sub = "C:\\DOCS\\SUB";
  ASSERT_NE(set().FindDirectory(sub), nullptr);
  FileEntry* note = File("C:\\DOCS", "NOTE.TXT");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->versions().Count(), 2);

  // The rebuilt catalog restores every newest version byte for byte.
  for (int32_t i = 0; i < set().DriveCount(); ++i) set().DriveAt(i)->root().SetRestoreMarkAll('r');
  set().restore_to = "C:\\OUT";
  set().ComputeStatistics();
  volume::RunRestore(run());
  EXPECT_FALSE(qv::AbortFlag());
  for (const auto& f : files) {
    if (f.path == "\\DOCS\\NOTE.TXT" && f.version == 1) continue;
    std::string rel = "c/OUT" + f.path;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    EXPECT_EQ(HostFile(rel), f.bytes) << rel;
  }
}

// A rebuild that reads only part of the set (disk 2 is gone) hands out no file as
// backed up whose blocks it did not all find: those versions are incomplete, and their
// number is reported.
TEST_F(MediaJobsTest, RebuildMarksVersionsWithoutAllTheirBlocksIncomplete) {
  BackUpSmallSet();
  std::map<std::string, bool> whole;  // by path and version: every block on disk 1
  for (const auto& f : files) {
    std::string dir = "C:" + f.path.substr(0, f.path.rfind('\\'));
    FileEntry* entry = File(dir, f.path.substr(f.path.rfind('\\') + 1));
    ASSERT_TRUE(entry) << f.path;
    for (ListNode* p = entry->versions().First(); p != nullptr; p = p->Next()) {
      auto* v = static_cast<FileVersion*>(p);
      if (v->version_number != f.version) continue;
      bool all = true;
      for (ListNode* c = v->chunks().First(); c != nullptr; c = c->Next())
        all = all && static_cast<ChunkLocator*>(c)->volume_number == 1;
      whole[f.path + std::to_string(f.version)] = all;
    }
  }
  ASSERT_EQ(std::count_if(whole.begin(), whole.end(), [](auto& w) { return !w.second; }) > 0, true);
  std::filesystem::remove_all(dir_ + "/box/DISK-002");

  NewSet();
  RebuildRequest request;
  request.drive = 'A';
  EXPECT_EQ(RebuildJob(set(), request, hooks), JobResult::kCompleted);
  EXPECT_EQ(volumes().Count(), 1);
  int incomplete = 0;
  for (const auto& f : files) {
    std::string dir = "C:" + f.path.substr(0, f.path.rfind('\\'));
    FileEntry* entry = File(dir, f.path.substr(f.path.rfind('\\') + 1));
    if (entry == nullptr) continue;  // none of its blocks was on disk 1
    for (ListNode* p = entry->versions().First(); p != nullptr; p = p->Next()) {
      auto* v = static_cast<FileVersion*>(p);
      if (v->version_number != f.version) continue;
      const bool is_whole = whole[f.path + std::to_string(f.version)];
      EXPECT_EQ(v->status.backup_state, is_whole ? 'b' : 'i') << f.path;
      incomplete += !is_whole;
    }
  }
  ASSERT_GT(incomplete, 0);
  ASSERT_EQ(Codes("DVCM09 ").size(), 1u);
  EXPECT_EQ(Codes("DVCM09 ")[0].message, 7185);
  EXPECT_EQ(Codes("DVCM09 ")[0].Number(0), incomplete);
}

TEST_F(MediaJobsTest, RebuildWithoutAFirstDiskIsCancelledAndLeavesAnEmptyCatalog) {
  MakeHost("");
  set().source_drives = "C";
  EXPECT_EQ(RebuildJob(set(), RebuildRequest{}, hooks), JobResult::kCancelled);
  EXPECT_FALSE(qv::AbortFlag());
  EXPECT_EQ(set().DriveCount(), 0);
  EXPECT_EQ(volumes().Count(), 0);
  EXPECT_EQ(set().source_drives, "");
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
}

TEST_F(MediaJobsTest, IntegrityOfASoundDiskReadsEveryBlockAndSaysSo) {
  BackUpSmallSet();
  const std::vector<std::string> before = Catalog();
  const int32_t blocks = volumes().VolumeAt(2)->block_refs()->Count();
  ASSERT_GT(blocks, 1);
  set().modified = false;
  int errors = -1;
  EXPECT_EQ(IntegrityJob(set(), 2, &errors, hooks), JobResult::kCompleted);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The disk has no damaged blocks."});
  EXPECT_EQ(link.events.back().type, Ev::Type::kMessageBox);
  EXPECT_EQ(Catalog(), before);
  EXPECT_FALSE(set().modified);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(volumes().VolumeAt(2)->is_open());
  // The disk asked for is disk 2; the bar's limit is its block count, then 0, 1, ... and
  // the count at the end; one waiting event handled per block.
  ASSERT_EQ(link.prompts, 1);
  EXPECT_EQ(link.events[0].disk.disk_number, 2);
  EXPECT_FALSE(link.events[0].disk.blank);
  ASSERT_EQ(link.CountBroadcasts(cm::kVolumeProgressLimit), 1u);
  EXPECT_EQ(link.Broadcasts(cm::kVolumeProgressLimit)[0].info.number, blocks);
  std::vector<int32_t> progress;
  for (const auto& e : link.Broadcasts(cm::kVolumeProgress)) progress.push_back(e.info.number);
  ASSERT_EQ(progress.size(), static_cast<size_t>(blocks) + 1);
  for (int32_t i = 0; i <= blocks; ++i) EXPECT_EQ(progress[static_cast<size_t>(i)], i);
  EXPECT_EQ(link.waiting, blocks);
  EXPECT_EQ(link.CountBroadcasts(cm::kBadBlock), 0u);
}

TEST_F(MediaJobsTest, IntegrityReportsEachDamagedBlockOnceAndMakesItsVersionIncomplete) {
  BackUpSmallSet();
  FileEntry* big = File("C:\\DOCS", "BIG.BIN");
  FileEntry* note = File("C:\\DOCS", "NOTE.TXT");
  FileEntry* top = File("C:", "TOP.TXT");
  ASSERT_TRUE(big && note && top);
  FileVersion* big1 = big->Newest();
  FileVersion* note1 = note->Oldest();
  FileVersion* note2 = note->Newest();
  // Damage on disk 2: a data byte of BIG.BIN's second block and the block-number byte of
  // NOTE.TXT version 1's header. Bad pages from a failed write lie past the file's end.
  const ChunkLocator& b2 = Block(*big1, 2);
  const ChunkLocator& n1 = Block(*note1, 1);
  ASSERT_EQ(b2.volume_number, 2);
  ASSERT_EQ(n1.volume_number, 2);
  ASSERT_EQ(Block(*note2, 1).volume_number, 2);
  Damage(b2, 700);
  Damage(n1, 5);
  ChargeBadPages(2, 100000);
  const int32_t blocks = volumes().VolumeAt(2)->block_refs()->Count();
  set().modified = false;
  int errors = 0;
  EXPECT_EQ(IntegrityJob(set(), 2, &errors, hooks), JobResult::kCompleted);
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Block 2 of C:\\DOCS\\BIG.BIN is damaged.",
                                                  "Block 1 of C:\\DOCS\\NOTE.TXT is damaged.",
                                                  "Damaged blocks found on the disk: 2."}));
  ASSERT_EQ(link.CountBroadcasts(cm::kBadBlock), 2u);
  EXPECT_EQ(link.Broadcasts(cm::kBadBlock)[0].info.object, big1);
  EXPECT_EQ(link.Broadcasts(cm::kBadBlock)[1].info.object, note1);
  EXPECT_TRUE(set().modified);
  EXPECT_EQ(big1->status.backup_state, 'i');
  EXPECT_EQ(note1->status.backup_state, 'i');
  EXPECT_EQ(note2->status.backup_state, 'b');
  EXPECT_EQ(top->Newest()->status.backup_state, 'b');
  // The pages of the failed write are not a block: not reported, "<BAD>" untouched.
  auto* bad = dynamic_cast<FileEntry*>(set().DriveAt(0)->root().FindEntry("<BAD>"));
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->Oldest()->status.backup_state, 'b');
  EXPECT_EQ(link.waiting, blocks);
  // The box with the count comes after the last block's progress.
  EXPECT_EQ(link.Broadcasts(cm::kVolumeProgress).back().info.number, blocks);
}

// zstd blocks are checked as LZW ones are: sound ones expand to their length and pass; a
// frame that does not expand, or a method this program does not know, is a damaged block.
// A rebuild from the disks alone finds them, and its catalog restores them.
TEST_F(MediaJobsTest, ZstdBlocksAreCheckedRebuiltAndRestored) {
  MakeHost("");
  set().compression = {kMethodZstd, 3};
  std::string text;
  while (text.size() < 70000) text += "Line " + std::to_string(text.size()) + " of a log.\n";
  const std::vector<std::pair<std::string, std::string>> stored = {
      {"\\A.TXT", text}, {"\\B.TXT", text.substr(0, 5000)}, {"\\C.BIN", Pattern(3000, 8)}};
  std::vector<FileVersion*> versions;
  for (const auto& [path, bytes] : stored) {
    versions.push_back(BackUp(path, bytes, 1, 0x5A215C00, 0x20, true));
    ASSERT_NE(versions.back(), nullptr) << path;
  }
  EndRun();
  EXPECT_EQ(ReadRecord(1, Block(*versions[0], 1).start_page).Header.Method, kMethodZstd);
  EXPECT_EQ(ReadRecord(1, Block(*versions[1], 1).start_page).Header.Method, kMethodZstd);
  EXPECT_EQ(ReadRecord(1, Block(*versions[2], 1).start_page).Header.Method, kMethodPlain);
  link.Clear();
  int errors = -1;
  EXPECT_EQ(IntegrityJob(set(), 1, &errors, hooks), JobResult::kCompleted);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The disk has no damaged blocks."});

  // A new, empty definition rebuilt from the disk restores every file byte for byte.
  NewSet();
  RebuildRequest request;
  request.drive = 'a';
  EXPECT_EQ(RebuildJob(set(), request, hooks), JobResult::kCompleted);
  EXPECT_TRUE(reports.empty());
  for (int32_t i = 0; i < set().DriveCount(); ++i) set().DriveAt(i)->root().SetRestoreMarkAll('r');
  set().restore_to = "C:\\OUT";
  set().ComputeStatistics();
  volume::RunRestore(run());
  EXPECT_TRUE(reports.empty());
  for (const auto& [path, bytes] : stored) EXPECT_EQ(HostFile("c/OUT/" + path.substr(1)), bytes);

  // Block 2 of A.TXT: a frame that no longer expands; B.TXT: a method unknown here. Both
  // records are sound on the medium.
  FileEntry* a = File("C:", "A.TXT");
  FileEntry* b = File("C:", "B.TXT");
  ASSERT_TRUE(a && b);
  const ChunkLocator& a2 = Block(*a->Newest(), 2);
  volume::BlockRecord record = ReadRecord(1, a2.start_page);
  for (size_t i = 8; i < record.Data.size(); ++i) record.Data[i] ^= 0x55;
  WriteRecord(1, a2.start_page, record);
  const ChunkLocator& b1 = Block(*b->Newest(), 1);
  record = ReadRecord(1, b1.start_page);
  record.Header.Method = 9;
  WriteRecord(1, b1.start_page, record);
  link.Clear();
  errors = 0;
  EXPECT_EQ(IntegrityJob(set(), 1, &errors, hooks), JobResult::kCompleted);
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Block 2 of C:\\A.TXT is damaged.",
                                                  "Block 1 of C:\\B.TXT is stored by a "
                                                  "compression method this program does not "
                                                  "know (9); it cannot be checked or restored "
                                                  "here.",
                                                  "Damaged blocks found on the disk: 2."}));
  EXPECT_EQ(a->Newest()->status.backup_state, 'i');
  EXPECT_EQ(b->Newest()->status.backup_state, 'i');
  EXPECT_EQ(File("C:", "C.BIN")->Newest()->status.backup_state, 'b');
}

// A backup cut short (cancelled, a full disk, a kill) leaves its version incomplete with no
// backup information: its blocks, whole or cut, are no damage. They are counted in one box
// for the file, and the disk is found sound.
TEST_F(MediaJobsTest, IntegrityTellsAnUnfinishedBackupsBlocksFromDamage) {
  BackUpSmallSet();
  FileVersion* big1 = File("C:\\DOCS", "BIG.BIN")->Newest();
  const ChunkLocator& b2 = Block(*big1, 2);
  ASSERT_EQ(b2.volume_number, 2);
  big1->status.backup_state = 'i';
  big1->status.discard_state = 'd';
  big1->backup_info = {};
  Damage(b2, 700);
  int on_disk = 0;
  for (ListNode* c = big1->chunks().First(); c != nullptr; c = c->Next())
    on_disk += static_cast<ChunkLocator*>(c)->volume_number == 2;
  set().modified = false;
  int errors = -1;
  EXPECT_EQ(IntegrityJob(set(), 2, &errors, hooks), JobResult::kCompleted);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{std::to_string(on_disk) +
                                                      " blocks of an unfinished backup of "
                                                      "C:\\DOCS\\BIG.BIN; they will be reused.",
                                                  "The disk has no damaged blocks."}));
  EXPECT_EQ(link.CountBroadcasts(cm::kBadBlock), 0u);
  EXPECT_FALSE(set().modified);
}

// A record whose checksum holds but that a restore would refuse (another run's record of
// the file at the catalogued page, or compressed data that do not expand) is as damaged to
// the check as a record whose checksum fails.
TEST_F(MediaJobsTest, IntegrityRefusesSoundRecordsThatAreNotTheCataloguedBlock) {
  BackUpSmallSet();
  FileVersion* top = File("C:", "TOP.TXT")->Newest();
  FileVersion* mid = File("C:\\DOCS\\SUB", "MID.DAT")->Newest();
  const ChunkLocator& t = Block(*top, 1);
  const ChunkLocator& m = Block(*mid, 1);
  ASSERT_EQ(t.volume_number, m.volume_number);
  const int disk = t.volume_number;
  volume::BlockRecord record = ReadRecord(disk, t.start_page);
  record.Header.FileSize += 1;
  WriteRecord(disk, t.start_page, record);
  record = ReadRecord(disk, m.start_page);
  record.Header.Method = 1;
  WriteRecord(disk, m.start_page, record);
  int errors = 0;
  EXPECT_EQ(IntegrityJob(set(), disk, &errors, hooks), JobResult::kCompleted);
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(top->status.backup_state, 'i');
  EXPECT_EQ(mid->status.backup_state, 'i');
}

TEST_F(MediaJobsTest, IntegrityOutsideTheSetsDisksDoesNothing) {
  BackUpSmallSet();
  link.Clear();
  for (int disk : {0, -1, 4, 1000}) {
    int errors = 7;
    EXPECT_EQ(IntegrityJob(set(), disk, &errors, hooks), JobResult::kCompleted) << disk;
    EXPECT_EQ(errors, 0) << disk;
    EXPECT_TRUE(link.events.empty()) << disk;
    EXPECT_EQ(opened, 0) << disk;
  }
}

TEST_F(MediaJobsTest, IntegrityOfAnEmptyDiskSaysSoOnceMounted) {
  MakeHost("");
  // A prepared volume that holds no block.
  volumes().SetVolumeNumber(1);
  ASSERT_TRUE(Ok(CurrentHost().InsertDisk('A', 1, true)));
  auto vol = std::make_unique<volume::DiskVolume>();
  ASSERT_TRUE(volume::Prepare(run(), *vol));
  volume::Close(*vol);
  volumes().Append(std::move(vol));
  int errors = -1;
  EXPECT_EQ(IntegrityJob(set(), 1, &errors, hooks), JobResult::kCompleted);
  EXPECT_EQ(errors, 0);
  ASSERT_EQ(link.events.size(), 4u);
  EXPECT_EQ(link.events[0].type, Ev::Type::kDiskPrompt);
  EXPECT_EQ(link.events[1].command, cm::kVolumeProgressLimit);
  EXPECT_EQ(link.events[1].info.number, 0);
  EXPECT_EQ(link.events[2].command, cm::kVolumeProgress);
  EXPECT_EQ(link.events[3].text, "The disk has no damaged blocks.");
}

TEST_F(MediaJobsTest, IntegrityOfATapeVolumeEndsInsteadOfAskingForever) {
  MakeHost("");
  set().dest_kind = 'T';
  volumes().Append(std::make_unique<volume::TapeVolume>());
  int errors = -1;
  EXPECT_EQ(IntegrityJob(set(), 1, &errors, hooks), JobResult::kCancelled);
  EXPECT_EQ(errors, 0);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(closed, 1);
}

TEST_F(MediaJobsTest, IntegrityStopsOnCancelBetweenBlocks) {
  BackUpSmallSet();
  // Disk 2 holds four blocks; the first is damaged.
  ASSERT_EQ(volumes().VolumeAt(2)->block_refs()->Count(), 4);
  Damage(Block(*File("C:\\DOCS", "BIG.BIN")->Newest(), 2), 700);
  link.cancel_at_event = 2;
  int errors = -1;
  EXPECT_EQ(IntegrityJob(set(), 2, &errors, hooks), JobResult::kCancelled);
  EXPECT_TRUE(qv::AbortFlag());
  EXPECT_EQ(link.waiting, 2);
  EXPECT_EQ(link.Broadcasts(cm::kVolumeProgress).size(), 2u);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(link.CountBroadcasts(cm::kBadBlock), 1u);
  // No result box after a cancel; the volume is closed and the window too.
  for (const auto& text : BoxTexts()) EXPECT_EQ(text.find("disk"), std::string::npos) << text;
  EXPECT_FALSE(volumes().VolumeAt(2)->is_open());
  EXPECT_EQ(closed, 1);
}

TEST_F(MediaJobsTest, IntegrityAsksForADiskThatCannotBeOpenedUntilCancelled) {
  BackUpSmallSet();
  std::filesystem::remove(dir_ + "/box/DISK-002/WORK.002");
  link.cancel_after = 4;
  int errors = -1;
  EXPECT_EQ(IntegrityJob(set(), 2, &errors, hooks), JobResult::kCancelled);
  EXPECT_EQ(link.prompts, 4);
  EXPECT_EQ(Codes("DVOP002 ").size(), 3u);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(link.CountBroadcasts(cm::kVolumeProgressLimit), 0u);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
}

TEST_F(MediaJobsTest, ReuseOfDisk2DropsItsBlocksAndQueuesTheFilesAgain) {
  BackUpSmallSet();
  ChargeBadPages(2, 50);
  ChargeBadPages(1, 60);
  // Which versions had a block on disk 2, and which files had it in their newest version.
  std::set<FileVersion*> on2;
  for (ListNode* p = volumes().VolumeAt(2)->block_refs()->First(); p; p = p->Next())
    on2.insert(static_cast<BlockRef*>(p)->version);
  auto* bad = dynamic_cast<FileEntry*>(set().DriveAt(0)->root().FindEntry("<BAD>"));
  ASSERT_NE(bad, nullptr);
  on2.erase(bad->Oldest());
  ASSERT_GE(on2.size(), 2u);
  struct Seen {
    FileEntry* file;
    int32_t versions;
    bool newest_on2;
  };
  std::vector<Seen> seen;
  for (const char* path : {"C:\\DOCS\\BIG.BIN", "C:\\DOCS\\NOTE.TXT", "C:\\DOCS\\SUB\\DEEP.DAT",
                           "C:\\TOP.TXT", "C:\\DOCS\\SUB\\MID.DAT"}) {
    std::string_view p(path);
    const size_t cut = p.rfind('\\');
    FileEntry* f = File(std::string(p.substr(0, cut)), p.substr(cut + 1));
    ASSERT_NE(f, nullptr) << path;
    seen.push_back({f, f->versions().Count(), on2.count(f->Newest()) != 0});
  }
  const int32_t v1_refs = volumes().VolumeAt(1)->block_refs()->Count();
  set().modified = false;
  link.Clear();

  EXPECT_EQ(ReuseDiskJob(set(), 2), JobResult::kCompleted);
  EXPECT_TRUE(set().modified);
  EXPECT_TRUE(volumes().VolumeAt(2)->needs_prepare);
  EXPECT_EQ(volumes().VolumeAt(2)->block_refs()->Count(), 0);
  EXPECT_EQ(volumes().VolumeAt(1)->block_refs()->Count(), v1_refs);
  EXPECT_EQ(volumes().VolumeNumber(), 2);
  EXPECT_EQ(link.CountBroadcasts(cm::kCatalogChanged), 1u);
  EXPECT_TRUE(link.events.empty() || link.events.back().command == cm::kCatalogChanged);
  for (FileVersion* v : on2) {
    EXPECT_EQ(v->status.backup_state, 'i');
    EXPECT_EQ(v->status.discard_state, 'd');
    for (ListNode* c = v->chunks().First(); c; c = c->Next())
      EXPECT_NE(static_cast<ChunkLocator*>(c)->volume_number, 2);
  }
  for (const Seen& s : seen) {
    const std::string name = s.file->name();
    if (s.newest_on2) {
      // A new pending version after the incomplete one.
      ASSERT_EQ(s.file->versions().Count(), s.versions + 1) << name;
      EXPECT_EQ(s.file->Newest()->status.backup_state, '+') << name;
      EXPECT_TRUE(s.file->Newest()->chunks().empty()) << name;
    } else {
      EXPECT_EQ(s.file->versions().Count(), s.versions) << name;
      if (on2.count(s.file->Newest()) == 0) {
        EXPECT_EQ(s.file->Newest()->status.backup_state, 'b') << name;
      }
    }
  }
  // The failed-write pages of disk 2 are forgotten with the disk; those of disk 1 stay
  // charged, and "<BAD>" is neither incomplete nor queued.
  EXPECT_EQ(bad->versions().Count(), 1);
  EXPECT_EQ(bad->Oldest()->status.backup_state, 'b');
  EXPECT_EQ(bad->Oldest()->status.discard_state, '-');
  ASSERT_EQ(bad->Oldest()->chunks().Count(), 1);
  EXPECT_EQ(static_cast<ChunkLocator*>(bad->Oldest()->chunks().First())->volume_number, 1);
}

TEST_F(MediaJobsTest, ReuseOutsideTheSetsDisksDoesNothing) {
  BackUpSmallSet();
  const std::vector<std::string> before = Catalog();
  set().modified = false;
  link.Clear();
  for (int disk : {0, 4, -2}) {
    EXPECT_EQ(ReuseDiskJob(set(), disk), JobResult::kCompleted);
    EXPECT_EQ(Catalog(), before);
    EXPECT_FALSE(set().modified);
    EXPECT_TRUE(link.events.empty());
  }
}

TEST(ParseDiskNumber, Answers) {
  struct Case {
    const char* text;
    int count;
    int want;
  };
  const Case cases[] = {
      {"1", 3, 1},   {" 2 ", 3, 2}, {"3", 3, 3},          {"4", 3, 0},
      {"0", 3, 0},   {"", 3, 0},    {"   ", 3, 0},        {"x", 3, 0},
      {"1x", 3, 0},  {"-1", 3, 0},  {"+1", 3, 0},         {"1 2", 20, 0},
      {"007", 9, 7}, {"1", 0, 0},   {"9999", 9999, 9999}, {"99999999999", 5, 0},
      {"\t1", 3, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDiskNumber(c.text, c.count), c.want) << c.text;
}

}  // namespace
}  // namespace qv::jobs
