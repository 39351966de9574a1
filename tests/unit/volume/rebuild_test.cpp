// The rebuild over crafted and damaged volume files: a record that names no file, a record
// with one flipped bit, a volume cut short between two checkpoints, the end of a set on a
// drive that is no media changer, and memory that runs out.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "format/host_volume_file.h"
#include "format/volume_format_dump.h"
#include "volume_engine_fixture.h"

namespace qv::volume::testing {
namespace {

using catalog::FileEntry;
using catalog::FileVersion;
using catalog::SetStatistics;

class RebuildTest : public VolumeEngineTest {
 protected:
  struct Stored {
    std::string path;
    std::string bytes;
    int32_t page = 0;   // of its first block
    int32_t pages = 0;  // of its first block
    int16_t volume = 0;
  };

  // Backs up `files` (names below C:\), keeping where the first block of each went.
  void BackUpAll(std::vector<Stored>& files) {
    for (Stored& f : files) {
      FileVersion* v = BackUp(f.path, f.bytes);
      ASSERT_TRUE(v) << f.path;
      const auto* l = static_cast<ChunkLocator*>(v->chunks().First());
      f.page = l->start_page;
      f.pages = l->page_count;
      f.volume = l->volume_number;
    }
  }

  // Loses the definition and rebuilds it from the disks in A:.
  void Rebuild() {
    NewSet();
    volumes().set_volume_number_ref(set().statistics.data() + SetStatistics::kVolumeNumber);
    recorder.Clear();
    app.Clear();
    app.prompts = 0;
    volume::RebuildAll(run(), {});
  }

  FileEntry* Found(const std::string& name) {
    std::string root = "C:";
    catalog::DirectoryEntry* d = set().FindDirectory(root);
    return d == nullptr ? nullptr : dynamic_cast<FileEntry*>(d->FindEntry(name));
  }

  // Whether any page of [page, page + pages) is in volume `n`'s rebuilt free list.
  bool AnyFree(int n, int32_t page, int32_t pages) {
    const FreeList& l = volumes().VolumeAt(n)->free_list();
    for (ListNode* p = l.First(); p; p = p->Next()) {
      auto* e = static_cast<FreeExtent*>(p);
      if (e->start_page < page + pages && page < e->start_page + e->length) return true;
    }
    return false;
  }

  // What `qvtool volume dump` finds in volume `n`'s file (read through a host of its own,
  // whatever disk is in A:).
  DumpSummary Dump(int n) {
    PosixHostConfig config;
    config.drives = "V=" + dir_;
    config.working_dir = dir_;
    std::string error;
    std::unique_ptr<PosixHost> host = PosixHost::Create(config, &error);
    std::unique_ptr<File> opened;
    std::string dos = "V:\\" + VolumeFile(n);
    std::replace(dos.begin(), dos.end(), '/', '\\');
    if (!host || !Ok(host->Open(dos, OpenMode::kRead, &opened))) {
      ADD_FAILURE() << "cannot open " << dos;
      return {};
    }
    HostVolumeFile file(std::move(opened));
    return DumpVolume(file, false, [](std::string_view) {});
  }
};

// One record whose path is empty (its checksum holds) is reported and skipped; the rebuild
// goes on over the rest of the disk and the next disk.
TEST_F(RebuildTest, ARecordThatNamesNoFileIsReportedAndSkipped) {
  MakeHost("64K");
  set().statistics.SetLong(SetStatistics::kPendingBytes, 120000);
  std::vector<Stored> files = {{"\\A.TXT", Pattern(2000, 1)},
                               {"\\B.TXT", Pattern(2000, 2)},
                               {"\\C.TXT", Pattern(2000, 3)},
                               {"\\BIG.BIN", Pattern(60000, 4)},
                               {"\\LAST.TXT", Pattern(3000, 5)}};
  BackUpAll(files);
  EndRun();
  ASSERT_EQ(volumes().Count(), 2);
  ASSERT_EQ(files[4].volume, 2);
  BlockRecord record = ReadRecord(1, files[1].page);
  record.Path.clear();
  WriteRecord(1, files[1].page, record);
  EXPECT_EQ(Dump(1).DamagedBlocks, 1);

  Rebuild();
  EXPECT_FALSE(AbortFlag());
  ASSERT_EQ(Codes("DVCM07 ").size(), 1u);
  const Reported r = Codes("DVCM07 ")[0];
  EXPECT_EQ(r.message, 7183);
  EXPECT_EQ(r.options, log_box::kNotice);
  EXPECT_EQ(r.Number(0), files[1].page);
  EXPECT_EQ(r.Number(1), 1);
  EXPECT_EQ(reports.size(), 1u);
  // Both disks were read; every other file is there, and the skipped record's pages are
  // not handed out again.
  EXPECT_EQ(volumes().Count(), 2);
  for (const char* name : {"A.TXT", "C.TXT", "BIG.BIN", "LAST.TXT"})
    EXPECT_TRUE(Found(name)) << name;
  EXPECT_FALSE(Found("B.TXT"));
  EXPECT_FALSE(AnyFree(1, files[1].page, files[1].pages));
}

// A record with one flipped bit (in its signature, its page count or its lengths) is
// reported as damaged, and none of its pages becomes free: the next backup must not write
// over what may still be read from it. The records after it are still found.
TEST_F(RebuildTest, ARecordWithOneFlippedBitIsReportedAndItsPagesStayOutOfUse) {
  struct Case {
    const char* what;
    int offset;
    int bit;
  };
  for (const Case& c :
       {Case{"signature, low byte", 0, 0}, Case{"signature, high byte", 1, 6},
        Case{"page count", 10, 0}, Case{"data length, high bit", 12, 7}, Case{"checksum", 14, 3}}) {
    SCOPED_TRACE(c.what);
    MakeHost("");
    set().statistics.SetLong(SetStatistics::kPendingBytes, 60000);
    std::vector<Stored> files = {{"\\GOOD.TXT", Pattern(2000, 1)},
                                 {"\\HURT.TXT", Pattern(5000, 2)},
                                 {"\\AFTER.TXT", Pattern(2000, 3)}};
    BackUpAll(files);
    EndRun();
    const int32_t data_pages = volumes().VolumeAt(1)->free_list().header.DataPages;
    FlipBit(1, files[1].page, c.offset, c.bit);
    EXPECT_EQ(Dump(1).DamagedBlocks, 1);

    Rebuild();
    EXPECT_FALSE(AbortFlag());
    ASSERT_EQ(Codes("DVCM06 ").size(), 1u);
    EXPECT_EQ(Codes("DVCM06 ")[0].Text(0), "\\HURT.TXT");
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(Found("GOOD.TXT"));
    EXPECT_TRUE(Found("AFTER.TXT"));
    EXPECT_FALSE(Found("HURT.TXT"));
    EXPECT_FALSE(AnyFree(1, files[1].page, files[1].pages));
    // Everything else that is not a block is free.
    const FreeList& l = volumes().VolumeAt(1)->free_list();
    EXPECT_EQ(l.header.FreePages, data_pages - files[0].pages - files[1].pages - files[2].pages);
  }
}

// A run killed between two checkpoints leaves blocks written over pages that the stored
// free chain still lists as free, and free pages whose extent head was never written: the
// rebuild finds every block and gives those pages back as free.
TEST_F(RebuildTest, AVolumeCutShortBetweenCheckpointsHasItsFreePagesReclaimed) {
  MakeHost("");
  set().statistics.SetLong(SetStatistics::kPendingBytes, 200000);
  std::vector<Stored> saved = {{"\\SAVED.TXT", Pattern(9000, 1)}};
  BackUpAll(saved);
  EndRun();  // the free list is saved
  // The next run writes two more files and is killed before its next checkpoint: the
  // volume file is left as the writes left it, its free chain as the first run saved it.
  std::vector<Stored> cut = {{"\\CUT1.TXT", Pattern(7000, 2)}, {"\\CUT2.TXT", Pattern(700, 3)}};
  volumes().SetVolumeNumber(0);  // as every run starts
  BackUpAll(cut);
  Volume* v = volumes().current;
  ASSERT_TRUE(v && v->is_open());
  const int32_t data_pages = v->free_list().header.DataPages;
  v->file.reset();  // closed without saving anything
  volumes().current = nullptr;
  // A page after the last block holds what an earlier use left there.
  const int32_t stale = cut[1].page + cut[1].pages;
  {
    std::fstream f(dir_ + "/" + Volume1(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(stale) * kPageSize);
    const std::string noise = Pattern(kPageSize, 9);
    f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }

  Rebuild();
  EXPECT_FALSE(AbortFlag());
  EXPECT_TRUE(Codes("DVCM06 ").empty());
  for (const char* name : {"SAVED.TXT", "CUT1.TXT", "CUT2.TXT"}) EXPECT_TRUE(Found(name)) << name;
  const FreeList& l = volumes().VolumeAt(1)->free_list();
  EXPECT_EQ(l.header.FreePages, data_pages - saved[0].pages - cut[0].pages - cut[1].pages);
  EXPECT_TRUE(AnyFree(1, stale, 1));
  EXPECT_EQ(Dump(1).DamagedBlocks, 0);
}

// On a drive that is no media changer the last disk stays in the drive: when the next disk
// is asked for and the drive holds no file of it, the set has been read whole. A file of
// the next disk that is there but cannot be opened, or a drive that is not ready, is still
// an error.
TEST_F(RebuildTest, OnAPlainDriveTheSetEndsWhereTheNextVolumeFileIsAbsent) {
  // Both volume files of a two-disk set in the one folder of a plain drive.
  MakeHost("64K");
  set().statistics.SetLong(SetStatistics::kPendingBytes, 100000);
  std::vector<Stored> files = {{"\\A.BIN", Pattern(40000, 1)}, {"\\B.BIN", Pattern(40000, 2)}};
  BackUpAll(files);
  EndRun();
  ASSERT_EQ(volumes().Count(), 2);
  const std::string plain = dir_ + "/plain";
  std::filesystem::create_directories(plain);
  for (int n : {1, 2})
    std::filesystem::copy_file(dir_ + "/" + VolumeFile(n), plain + "/WORK.00" + std::to_string(n));

  auto plain_host = [&] {
    std::filesystem::remove_all(dir_ + "/box");
    std::filesystem::create_directories(dir_ + "/box/DISK-001");
    for (int n : {1, 2})
      std::filesystem::copy_file(plain + "/WORK.00" + std::to_string(n),
                                 dir_ + "/box/DISK-001/WORK.00" + std::to_string(n));
    MakeHost("", false);
    app.cancel_after = 0;
    app.before_prompt = nullptr;
  };

  {
    SCOPED_TRACE("an intact set");
    plain_host();
    Rebuild();
    EXPECT_FALSE(AbortFlag());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(volumes().Count(), 2);
    EXPECT_EQ(app.prompts, 3);  // disks 1, 2 and the one after the last
    EXPECT_TRUE(Found("A.BIN") && Found("B.BIN"));
  }
  {
    SCOPED_TRACE("the second volume file cannot be opened");
    plain_host();
    faults_->AddFault({HostOp::kOpen, "WORK.002", 1, -1, IoResult::kAccessDenied});
    app.cancel_after = 4;  // the person gives up
    Rebuild();
    EXPECT_FALSE(AbortFlag());
    ASSERT_GE(Codes("DVOP002 ").size(), 1u);
    EXPECT_EQ(Codes("DVOP002 ")[0].Number(0), 5);
    EXPECT_EQ(volumes().Count(), 1);
  }
  {
    SCOPED_TRACE("the drive is not ready for the second disk");
    plain_host();
    app.before_prompt = [&](const DiskPromptRecord& r) {
      if (r.disk_number == 2) faults_->SetNotReady('A', true);
    };
    app.cancel_after = 3;
    Rebuild();
    faults_->SetNotReady('A', false);
    EXPECT_GE(Codes("DVOP002 ").size(), 1u);
    EXPECT_EQ(volumes().Count(), 1);
  }
}

// Memory that runs out while a rebuild enters its blocks ends it with a report: what was
// read is kept, and never passed off as the whole set.
TEST_F(RebuildTest, MemoryThatRunsOutIsReported) {
  MakeHost("");
  set().statistics.SetLong(SetStatistics::kPendingBytes, 60000);
  std::vector<Stored> files = {
      {"\\A.TXT", Pattern(2000, 1)}, {"\\B.TXT", Pattern(2000, 2)}, {"\\C.TXT", Pattern(2000, 3)}};
  BackUpAll(files);
  EndRun();

  // Memory runs out after the first block: the second is entered, then the scan ends.
  app.on_waiting_event = [&] { faults_->SetLowMemory(true); };
  Rebuild();
  app.on_waiting_event = nullptr;
  faults_->SetLowMemory(false);
  EXPECT_FALSE(AbortFlag());
  ASSERT_EQ(Codes("DVCM08 ").size(), 1u);
  EXPECT_EQ(Codes("DVCM08 ")[0].message, 7029);
  EXPECT_TRUE(Found("A.TXT"));
  EXPECT_TRUE(Found("B.TXT"));
  EXPECT_FALSE(Found("C.TXT"));

  faults_->SetLowMemory(true);
  Rebuild();
  faults_->SetLowMemory(false);
  EXPECT_EQ(Codes("DVCM08 ").size(), 1u);
  EXPECT_EQ(volumes().Count(), 0);
}

}  // namespace
}  // namespace qv::volume::testing
