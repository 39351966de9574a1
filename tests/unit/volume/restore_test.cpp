// Restoring marked versions through the host layer: into place, under a restore directory,
// past a lost volume, over existing files, from damaged blocks and hostile paths.
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "catalog/entry_moves.h"
#include "host/dos_attributes.h"
#include "volume_engine_fixture.h"

namespace qv::volume::testing {
namespace {

using catalog::FileVersion;
using catalog::SetStatistics;

class RestoreTest : public VolumeEngineTest {
 protected:
  void MarkAll(std::initializer_list<FileVersion*> versions) {
    for (FileVersion* v : versions) {
      v->SetRestoreMark('r');
      ASSERT_TRUE(v->IsRestoreMarked());
    }
  }
  uint32_t HostTime(const std::string& dos) {
    uint32_t t = 0;
    EXPECT_TRUE(Ok(CurrentHost().GetFileTime(dos, &t))) << dos;
    return t;
  }
  unsigned Mode(const std::string& rel) {
    struct stat st;
    EXPECT_EQ(lstat((dir_ + "/" + rel).c_str(), &st), 0) << rel;
    return st.st_mode & 07777;
  }
  uint8_t HostAttr(const std::string& dos) {
    uint8_t a = 0;
    EXPECT_TRUE(Ok(CurrentHost().GetAttr(dos, &a))) << dos;
    return a;
  }
  const uint32_t kTime = 0x5A215C00;  // 1 Jan 2025 11:32:00
};

TEST_F(RestoreTest, IntoPlaceWithTimeAndAttributes) {
  MakeHost("");
  SetVerify(true);
  const std::string a = Pattern(70000, 1), b = Pattern(100, 2);
  FileVersion* va = BackUp("\\DOCS\\DEEP\\A.TXT", a, 1, kTime, kAttrReadOnly | kAttrArchive);
  FileVersion* vb = BackUp("\\B.TXT", b, 1, kTime, kAttrArchive);
  ASSERT_TRUE(va && vb);
  EXPECT_EQ(va->chunks().Count(), 3);
  EndRun();
  MarkAll({va, vb});
  set().statistics.SetLong(SetStatistics::kBackedUpFiles, 7);
  volume::RunRestore(run());
  EXPECT_FALSE(AbortFlag());
  EXPECT_EQ(HostFile("c/DOCS/DEEP/A.TXT"), a);
  EXPECT_EQ(HostFile("c/B.TXT"), b);
  EXPECT_EQ(HostTime("C:\\DOCS\\DEEP\\A.TXT"), kTime);
  EXPECT_NE(HostAttr("C:\\DOCS\\DEEP\\A.TXT") & kAttrReadOnly, 0);
  EXPECT_EQ(HostAttr("C:\\B.TXT") & kAttrReadOnly, 0);
  EXPECT_FALSE(va->IsRestoreMarked());
  EXPECT_FALSE(vb->IsRestoreMarked());
  EXPECT_EQ(set().statistics.Long(SetStatistics::kBackedUpFiles), 7);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(run().restore_target.empty());
  // The overall percent goes to the desktop.
  ASSERT_GE(app.CountBroadcasts(cm::kOverallProgress), 1u);
  EXPECT_EQ(app.Broadcasts(cm::kOverallProgress)[0].target, BroadcastTarget::kDesktop);
}

TEST_F(RestoreTest, UnderARestoreDirectory) {
  MakeHost("");
  const std::string a = Pattern(40000, 3);
  FileVersion* va = BackUp("\\DOCS\\A.TXT", a);
  ASSERT_TRUE(va);
  EndRun();
  MarkAll({va});
  set().restore_to = "C:\\OUT\\NEW";
  volume::RunRestore(run());
  EXPECT_EQ(HostFile("c/OUT/NEW/DOCS/A.TXT"), a);
  EXPECT_FALSE(HostExists("c/DOCS/A.TXT"));
  // A version that carries no host information (the plain form) is its owner's alone, and so
  // is every directory made for it.
  EXPECT_EQ(Mode("c/OUT/NEW/DOCS/A.TXT"), 0600u);
  EXPECT_EQ(Mode("c/OUT/NEW/DOCS"), 0700u);
}

// With host information: the exact mode and time of the file and its directory (set after
// its contents), the file's blocks of zeros left as holes, and a symbolic link made as a link.
TEST_F(RestoreTest, HostInformationComesBack) {
  MakeHost("");
  std::string zeros(3 * 32768, '\0');
  zeros += "end";
  FileVersion* va = BackUp("\\H\\SPARSE.BIN", zeros);
  FileVersion* vl = BackUp("\\H\\LINK", "../elsewhere");
  ASSERT_TRUE(va && vl);
  EndRun();
  va->host = catalog::HostInfo::Make(HostStat::Kind::kFile, 0751, nullptr, 2000000000, 123456789,
                                     static_cast<int64_t>(zeros.size()), {});
  vl->host =
      catalog::HostInfo::Make(HostStat::Kind::kLink, 0777, nullptr, 1000, 5, 0, "../elsewhere");
  std::string path = "C:\\H";
  catalog::DirectoryEntry* dir = set().FindDirectory(path);
  ASSERT_NE(dir, nullptr);
  dir->host = catalog::HostInfo::Make(HostStat::Kind::kDirectory, 0750, nullptr, -5, 9, 0, {});
  MarkAll({va, vl});
  set().restore_to = "C:\\OUT";
  volume::RunRestore(run());
  EXPECT_TRUE(reports.empty());
  const std::string file = dir_ + "/c/OUT/H/SPARSE.BIN";
  EXPECT_EQ(HostFile("c/OUT/H/SPARSE.BIN"), zeros);
  EXPECT_EQ(Mode("c/OUT/H/SPARSE.BIN"), 0751u);
  struct stat st;
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 2000000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_LT(st.st_blocks * 512, static_cast<int64_t>(zeros.size()));
  const std::string link = dir_ + "/c/OUT/H/LINK";
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), "../elsewhere");
  ASSERT_EQ(lstat((dir_ + "/c/OUT/H").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(st.st_mtim.tv_sec, -5);
  EXPECT_EQ(st.st_mtim.tv_nsec, 9);
}

// A link the restore made itself is never followed by a later file: the file that would go
// through it (out of the restore's root) is refused and named; the link stays a link.
TEST_F(RestoreTest, ALinkTheRestoreMadeIsNeverFollowed) {
  MakeHost("");
  FileVersion* link = BackUp("\\X", "..");  // OUT\X leads to the root
  FileVersion* file = BackUp("\\X\\ETC\\F", "must not escape");
  ASSERT_TRUE(link && file);
  EndRun();
  link->host = catalog::HostInfo::Make(HostStat::Kind::kLink, 0777, nullptr, 0, 0, 0, "..");
  MarkAll({link, file});
  set().restore_to = "C:\\OUT";
  volume::RunRestore(run());
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/c/OUT/X"));
  EXPECT_FALSE(HostExists("c/ETC/F"));
  EXPECT_FALSE(HostExists("c/ETC"));
  EXPECT_EQ(run().not_restored, std::vector<std::string>{"C:\\OUT\\X\\ETC\\F"});
  // Paths through links inside the drive are followed again once the restore is over.
  EXPECT_TRUE(Ok(CurrentHost().MakeDir("C:\\OUT\\X\\ETC")));
  EXPECT_TRUE(HostExists("c/ETC"));
}

// A file renamed in the catalog and versions moved to another directory are restored
// where the catalog has them now, in place and under a restore directory alike; the
// block records still carry the old paths.
TEST_F(RestoreTest, RenamedAndMovedVersionsGoWhereTheCatalogHasThem) {
  MakeHost("");
  const std::string a = Pattern(40000, 4), m = Pattern(100, 5);
  FileVersion* va = BackUp("\\DOCS\\OLD.TXT", a);
  FileVersion* vm = BackUp("\\MOVE\\M.TXT", m);
  ASSERT_TRUE(va && vm);
  EndRun();
  std::string docs_path = "C:\\DOCS", move_path = "C:\\MOVE";
  catalog::DirectoryEntry* docs = set().FindDirectory(docs_path);
  catalog::DirectoryEntry* move = set().FindDirectory(move_path);
  ASSERT_TRUE(docs && move);
  ASSERT_EQ(catalog::RenameFileInCatalog(*docs, va, true, "NEW.TXT"),
            catalog::CatalogRename::kRenamed);
  ASSERT_EQ(catalog::MoveVersion(*move, *vm, *docs, [](const std::string&) { return true; }),
            catalog::VersionMove::kMoved);
  MarkAll({va, vm});
  volume::RunRestore(run());
  EXPECT_EQ(HostFile("c/DOCS/NEW.TXT"), a);
  EXPECT_EQ(HostFile("c/DOCS/M.TXT"), m);
  EXPECT_FALSE(HostExists("c/DOCS/OLD.TXT"));
  EXPECT_FALSE(HostExists("c/MOVE/M.TXT"));

  MarkAll({va, vm});
  set().restore_to = "C:\\OUT";
  volume::RunRestore(run());
  EXPECT_EQ(HostFile("c/OUT/DOCS/NEW.TXT"), a);
  EXPECT_EQ(HostFile("c/OUT/DOCS/M.TXT"), m);
  EXPECT_FALSE(HostExists("c/OUT/MOVE"));
  EXPECT_TRUE(reports.empty());
}

TEST_F(RestoreTest, AnExistingFileIsKeptWhenTheAnswerIsNo) {
  MakeHost("");
  FileVersion* v = BackUp("\\KEEP.TXT", "new contents");
  ASSERT_TRUE(v);
  EndRun();
  WriteHostFile("c/KEEP.TXT", "old");
  MarkAll({v});
  answers["DVRM010"] = cm::kNo;
  volume::RunRestore(run());
  EXPECT_EQ(HostFile("c/KEEP.TXT"), "old");
  EXPECT_FALSE(v->IsRestoreMarked());
  ASSERT_EQ(Codes("DVRM010").size(), 1u);
  const Reported r = Codes("DVRM010")[0];
  EXPECT_EQ(r.message, 7031);
  EXPECT_EQ(r.options, log_box::kYesNo);
  EXPECT_EQ(r.tones, std::vector<Tone>{Tone::kQuestion});
  EXPECT_EQ(r.values[0].text(), "C:\\KEEP.TXT");

  // Yes replaces it, a read-only file included.
  std::filesystem::permissions(dir_ + "/c/KEEP.TXT", std::filesystem::perms::owner_read);
  MarkAll({v});
  answers["DVRM010"] = cm::kYes;
  volume::RunRestore(run());
  EXPECT_EQ(HostFile("c/KEEP.TXT"), "new contents");
}

TEST_F(RestoreTest, AVolumeDeclaredLostIsReportedOnceAndTheOthersAreRestored) {
  MakeHost("64K");
  std::vector<FileVersion*> v;
  std::vector<std::string> data;
  for (int i = 0; i < 8; ++i) {
    data.push_back(Pattern(20000, 10 + i));
    v.push_back(BackUp("\\F" + std::to_string(i) + ".BIN", data.back()));
    ASSERT_TRUE(v.back());
  }
  EndRun();
  ASSERT_GE(volumes().Count(), 3);
  for (FileVersion* x : v) x->SetRestoreMark('r');
  volumes().VolumeAt(2)->needs_prepare = true;
  app.Clear();
  volume::RunRestore(run());
  EXPECT_FALSE(AbortFlag());
  ASSERT_EQ(Codes("BDRM000").size(), 1u);
  const Reported r = Codes("BDRM000")[0];
  EXPECT_EQ(r.message, 7091);
  EXPECT_EQ(r.options, log_box::kConfirm);
  EXPECT_EQ(r.values[0].number(), 2);
  EXPECT_EQ(r.tones, std::vector<Tone>{Tone::kQuestion});
  // Files wholly on other volumes come back; none asked for disk 2.
  int restored = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    bool on_lost = false;
    for (ListNode* p = v[i]->chunks().First(); p; p = p->Next())
      on_lost |= static_cast<ChunkLocator*>(p)->volume_number == 2;
    if (!on_lost) {
      EXPECT_EQ(HostFile("c/F" + std::to_string(i) + ".BIN"), data[i]) << i;
      ++restored;
    }
  }
  EXPECT_GE(restored, 2);
  for (const auto& e : app.events)
    if (e.type == RecordingAppLink::Event::Type::kDiskPrompt) {
      EXPECT_NE(e.disk.disk_number, 2);
    }
}

TEST_F(RestoreTest, ADamagedBlockIsAskedAboutAndLeftOut) {
  MakeHost("");
  const std::string a = Pattern(70000, 4);
  FileVersion* va = BackUp("\\A.BIN", a);
  ASSERT_TRUE(va);
  EndRun();
  auto* second = static_cast<ChunkLocator*>(va->chunks().At(1));
  {
    std::fstream f(dir_ + "/" + Volume1(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<long>(second->start_page) * kPageSize + 300);
    f.put('\x7F');
  }
  MarkAll({va});
  volume::RunRestore(run());
  ASSERT_EQ(Codes("DVRM000").size(), 1u);
  const Reported r = Codes("DVRM000")[0];
  EXPECT_EQ(r.message, 7230);
  EXPECT_EQ(r.options, log_box::kOkCancel);
  // The disk in hand, the set, the file as the catalog has it and the block.
  ASSERT_EQ(r.values.size(), 4u);
  EXPECT_EQ(r.Number(0), 1);
  EXPECT_EQ(r.Text(1), "WORK");
  EXPECT_EQ(r.Text(2), "C:\\A.BIN");
  EXPECT_EQ(r.Number(3), 2);
  EXPECT_FALSE(AbortFlag());
  // The file is not restored whole: counted so, named, and not reported a second time.
  EXPECT_EQ(run().restore_tally.restored, 0);
  EXPECT_EQ(run().restore_tally.failed, 1);
  EXPECT_EQ(run().not_restored, std::vector<std::string>{"C:\\A.BIN"});
  EXPECT_TRUE(Codes("DVRM040").empty());
  // Nothing is left under its name, nor beside it.
  EXPECT_FALSE(HostExists("c/A.BIN"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ + "/c"),
                          std::filesystem::directory_iterator()),
            0);

  // A good file at the target stays as it was, bytes, time and mode.
  Prefs().block.overwrite_on_restore = 1;
  WriteHostFile("c/A.BIN", "the good copy");
  std::filesystem::permissions(dir_ + "/c/A.BIN", std::filesystem::perms(0640));
  const auto before = std::filesystem::last_write_time(dir_ + "/c/A.BIN");
  reports.clear();
  MarkAll({va});
  volume::RunRestore(run());
  EXPECT_EQ(Codes("DVRM000").size(), 1u);
  EXPECT_EQ(HostFile("c/A.BIN"), "the good copy");
  EXPECT_EQ(std::filesystem::last_write_time(dir_ + "/c/A.BIN"), before);
  EXPECT_EQ(std::filesystem::status(dir_ + "/c/A.BIN").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(run().restore_tally.failed, 1);
  Prefs().block.overwrite_on_restore = 0;

  // Cancel stops the restore.
  MarkAll({va});
  answers["DVRM000"] = cm::kCancel;
  answers["DVRM010"] = cm::kYes;
  volume::RunRestore(run());
  EXPECT_TRUE(AbortFlag());
}

TEST_F(RestoreTest, AFailedCloseOfARestoredFileIsReported) {
  MakeHost("");
  FileVersion* v = BackUp("\\A.TXT", "abc");
  ASSERT_TRUE(v);
  EndRun();
  MarkAll({v});
  // The file is written under its temporary name, whose close fails.
  faults_->AddFault({HostOp::kClose, "~A.TXT", 1, 1, IoResult::kDiskWrite});
  volume::RunRestore(run());
  ASSERT_EQ(Codes("DVRM005").size(), 1u);
  const Reported r = Codes("DVRM005")[0];
  EXPECT_EQ(r.message, 7068);
  EXPECT_EQ(r.values[0].number(), 101);
  EXPECT_EQ(r.values[1].text(), "C:\\A.TXT");
  // A file whose data may not have reached the medium does not take its name.
  EXPECT_FALSE(HostExists("c/A.TXT"));
  EXPECT_EQ(run().restore_tally.failed, 1);
}

TEST_F(RestoreTest, AHostilePathNeverEscapes) {
  MakeHost("");
  FileVersion* in_place = BackUp("\\..\\..\\..\\ESCAPE1.TXT", "x");
  FileVersion* below = BackUp("\\SUB\\..\\..\\ESCAPE2.TXT", "y");
  FileVersion* drive = BackUp("\\D:\\ESCAPE3.TXT", "z");
  ASSERT_TRUE(in_place && below && drive);
  EndRun();
  MarkAll({in_place, below, drive});
  set().restore_to = "C:\\OUT";
  volume::RunRestore(run());
  EXPECT_EQ(Codes("DVRM015").size(), 2u);
  // A ":" after the start of a path is part of a name: "D:" is a directory below OUT.
  EXPECT_EQ(HostFile("c/OUT/D:/ESCAPE3.TXT"), "z");
  for (const char* name : {"ESCAPE1.TXT", "ESCAPE2.TXT", "ESCAPE3.TXT"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/c/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_).parent_path() / name));
  }
  // In place the file goes into the catalog's directory, which the host keeps on C:.
  reports.clear();
  MarkAll({in_place});
  set().restore_to.clear();
  volume::RunRestore(run());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ESCAPE1.TXT"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_).parent_path() / "ESCAPE1.TXT"));
}

// What a record must agree on with the version it restores, and what it need not: a record
// of another file (or of another run of the set) at a catalogued page passes its checksum
// just as well, but writes nothing; the name and place come from the catalog, so a record
// naming another path, drive or version number still restores the version's file.
TEST_F(RestoreTest, ARecordIsRestoredOnlyAsTheVersionsOwnBlock) {
  struct Case {
    const char* what;
    int block;  // the block of TEXT.TXT whose record is changed
    std::function<void(BlockRecord&, const BlockRecord& hello)> change;
    bool restored;
  };
  const std::vector<Case> cases = {
      {"the path of another file", 1, [](BlockRecord& r, auto&) { r.Path = "\\HELLO.TXT"; }, true},
      {"another drive", 1, [](BlockRecord& r, auto&) { r.Header.DriveLetter = 'D'; }, true},
      {"another version number", 2, [](BlockRecord& r, auto&) { r.Header.Version = 9; }, true},
      {"another generation", 1, [](BlockRecord& r, auto&) { r.Header.Generation = 7; }, true},
      {"another file size", 1, [](BlockRecord& r, auto&) { ++r.Header.FileSize; }, false},
      {"another file time", 2, [](BlockRecord& r, auto&) { r.Header.FileTime += 2; }, false},
      {"another block number", 1, [](BlockRecord& r, auto&) { r.Header.BlockNumber = 2; }, false},
      {"a last block of another length", 2, [](BlockRecord& r, auto&) { r.Data.resize(7200); },
       false},
      {"the record of another file", 1, [](BlockRecord& r, const BlockRecord& h) { r = h; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeHost("");
    Prefs().block.overwrite_on_restore = 1;
    const std::string text = Pattern(40000, 7);
    FileVersion* v = BackUp("\\TEXT.TXT", text);
    FileVersion* hello = BackUp("\\HELLO.TXT", "hello");
    ASSERT_TRUE(v && hello);
    EndRun();
    const auto* locator = static_cast<ChunkLocator*>(v->chunks().At(c.block - 1));
    BlockRecord record = ReadRecord(1, locator->start_page);
    c.change(record,
             ReadRecord(1, static_cast<ChunkLocator*>(hello->chunks().First())->start_page));
    WriteRecord(1, locator->start_page, record);
    WriteHostFile("c/TEXT.TXT", "the file as it was");
    WriteHostFile("c/HELLO.TXT", "keep");
    recorder.Clear();
    MarkAll({v});
    volume::RunRestore(run());
    EXPECT_FALSE(AbortFlag());
    EXPECT_FALSE(v->IsRestoreMarked());
    EXPECT_EQ(HostFile("c/HELLO.TXT"), "keep");
    if (c.restored) {
      EXPECT_TRUE(reports.empty());
      EXPECT_EQ(HostFile("c/TEXT.TXT"), text);
      EXPECT_EQ(run().restore_tally.restored, 1);
      continue;
    }
    ASSERT_EQ(Codes("DVRM035").size(), 1u);
    const Reported r = Codes("DVRM035")[0];
    EXPECT_EQ(r.message, 7181);
    EXPECT_EQ(r.options, log_box::kNotice);
    EXPECT_EQ(r.Number(0), c.block);
    EXPECT_EQ(r.Text(1), "C:\\TEXT.TXT");
    EXPECT_EQ(reports.size(), 1u);  // the file's failure is that report
    EXPECT_EQ(run().restore_tally.restored, 0);
    EXPECT_EQ(run().restore_tally.failed, 1);
    // Whichever block it was, what was there stays.
    EXPECT_EQ(HostFile("c/TEXT.TXT"), "the file as it was");
  }
}

// A compressed block that does not expand to the length its place in the file needs writes
// nothing; the file is reported as not restored, never completed with a hole. A block stored
// by a method this program does not know is reported as such, and writes nothing either.
// Each case for LZW and for zstd blocks.
TEST_F(RestoreTest, ACompressedBlockThatDoesNotExpandWritesNothing) {
  struct Case {
    const char* what;
    int block;
    std::function<void(BlockRecord&)> change;
    const char* code;  // what reports it: DVRM030 (7180), or DVRM045 (7313) with the method
    int method;
  };
  std::string data;
  while (data.size() < 70000)
    data += "Blocks that compress well, line " + std::to_string(data.size()) + ". ";
  data.resize(70000);
  const std::vector<Case> cases = {
      {"codes no table explains", 2,
       [](BlockRecord& r) { std::fill(r.Data.begin(), r.Data.end(), 0xFF); }, "DVRM030", 0},
      {"damaged in its structure", 1,
       [](BlockRecord& r) {
         if (r.Header.Method == kMethodZstd) {
           // The frame's first block made one of the reserved type. (Damage to the bytes
           // it carries only, under a checksum that holds, is no frame's to find.)
           const uint8_t descriptor = r.Data[4];
           const bool single_segment = (descriptor >> 5) & 1;
           const size_t dictionary_bytes[] = {0, 1, 2, 4};
           const size_t size_bytes[] = {single_segment ? 1u : 0u, 2, 4, 8};
           r.Data[5 + (single_segment ? 0 : 1) + dictionary_bytes[descriptor & 3] +
                  size_bytes[descriptor >> 6]] |= 0x06;
         } else {
           for (size_t i = r.Data.size() / 4; i < r.Data.size() / 2; ++i) r.Data[i] ^= 0x3C;
         }
       },
       "DVRM030", 0},
      {"an unknown method", 2, [](BlockRecord& r) { r.Header.Method = 5; }, "DVRM045", 5},
      {"a negative method", 3, [](BlockRecord& r) { r.Header.Method = -1; }, "DVRM045", -1},
      {"a stream of another length", 1,
       [this, &data](BlockRecord& r) {
         // The block cut a little short: its compressed form takes the record's pages.
         const int pages = r.Header.PageCount;
         BlockCompressor compressor(set().compression);
         for (size_t n = 32768 - 64; n > 16384; n -= 64) {
           BlockBuffers buffers;
           std::copy(data.begin(), data.begin() + static_cast<long>(n), buffers.source());
           compressor.Compress(n, buffers.pair());
           BlockRecord trial = r;
           trial.Data.assign(buffers.target(), buffers.target() + buffers.pair().TargetLength);
           ASSERT_TRUE(FinishBlockHeader(trial));
           if (trial.Header.PageCount == pages) {
             r = trial;
             return;
           }
         }
         FAIL() << "no text of the record's pages";
       },
       "DVRM030", 0},
  };
  const CompressionChoice choices[] = {CompressionChoice{}, CompressionChoice{kMethodZstd, 3}};
  for (const CompressionChoice& choice : choices)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (choice.method == kMethodZstd ? " (zstd)" : " (lzw)"));
      MakeHost("");
      set().compression = choice;
      Prefs().block.overwrite_on_restore = 1;
      FileVersion* v = BackUp("\\DATA.TXT", data, 1, kTime, kAttrArchive, true);
      ASSERT_TRUE(v);
      EndRun();
      const auto* locator = static_cast<ChunkLocator*>(v->chunks().At(c.block - 1));
      BlockRecord record = ReadRecord(1, locator->start_page);
      ASSERT_EQ(record.Header.Method, StoredMethod(choice));
      c.change(record);
      WriteRecord(1, locator->start_page, record);
      WriteHostFile("c/DATA.TXT", "the file as it was");
      recorder.Clear();
      MarkAll({v});
      volume::RunRestore(run());
      EXPECT_FALSE(AbortFlag());
      ASSERT_EQ(Codes(c.code).size(), 1u);
      const Reported r = Codes(c.code)[0];
      EXPECT_EQ(r.message, std::string(c.code) == "DVRM030" ? 7180 : 7313);
      EXPECT_EQ(r.Number(0), c.block);
      EXPECT_EQ(r.Text(1), "C:\\DATA.TXT");
      if (std::string(c.code) == "DVRM045") {
        EXPECT_EQ(r.Number(2), c.method);
      }
      EXPECT_EQ(reports.size(), 1u);
      EXPECT_EQ(run().restore_tally.restored, 0);
      EXPECT_EQ(run().restore_tally.failed, 1);
      EXPECT_FALSE(v->IsRestoreMarked());
      // Whichever block it was, what was there stays: nothing of the file replaces it.
      EXPECT_EQ(HostFile("c/DATA.TXT"), "the file as it was");
    }
  set().compression = {};
}

// A zstd definition's files come back whole, and so do files of the same volume stored
// with LZW before the definition chose zstd: each block expands by its own method.
TEST_F(RestoreTest, ZstdAndLzwBlocksRestoreByTheirOwnMethod) {
  MakeHost("");
  std::string text;
  while (text.size() < 100000) text += "Line " + std::to_string(text.size()) + " of a report.\n";
  const std::string noise = Pattern(40000, 9);
  FileVersion* lzw = BackUp("\\OLD.TXT", text, 1, kTime, kAttrArchive, true);
  set().compression = {kMethodZstd, 3};
  FileVersion* zstd = BackUp("\\NEW.TXT", text, 1, kTime, kAttrArchive, true);
  FileVersion* plain = BackUp("\\NOISE.BIN", noise, 1, kTime, kAttrArchive, true);
  ASSERT_TRUE(lzw && zstd && plain);
  EndRun();
  std::vector<int> methods;
  std::map<FileVersion*, size_t> stored;
  for (FileVersion* v : {lzw, zstd, plain})
    for (int i = 0; i < v->chunks().Count(); ++i) {
      const BlockRecord r =
          ReadRecord(1, static_cast<ChunkLocator*>(v->chunks().At(i))->start_page);
      methods.push_back(r.Header.Method);
      stored[v] += r.Data.size();
    }
  EXPECT_EQ(methods, (std::vector<int>{1, 1, 1, 1, 4, 4, 4, 4, 0, 0}));
  // zstd saves more than LZW on the same text.
  EXPECT_LT(stored[zstd], stored[lzw]);
  MarkAll({lzw, zstd, plain});
  volume::RunRestore(run());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(run().restore_tally.restored, 3);
  EXPECT_EQ(HostFile("c/OLD.TXT"), text);
  EXPECT_EQ(HostFile("c/NEW.TXT"), text);
  EXPECT_EQ(HostFile("c/NOISE.BIN"), noise);
  set().compression = {};
}

// A version whose blocks are listed out of order (a rebuilt catalog lists them in page
// order) is still written block 1 first; one that lacks a block is reported as not whole,
// and one that lacks its first block leaves the file that is there alone.
TEST_F(RestoreTest, BlocksOutOfOrderOrMissing) {
  const std::string a = Pattern(70000, 11);
  auto back_up = [&] {
    MakeHost("");
    Prefs().block.overwrite_on_restore = 1;
    FileVersion* v = BackUp("\\A.BIN", a);
    EXPECT_TRUE(v);
    EndRun();
    WriteHostFile("c/A.BIN", "the file as it was");
    recorder.Clear();
    return v;
  };
  auto drop_block = [&](FileVersion* v, int block) {
    catalog::LinkedList* refs = volumes().VolumeAt(1)->block_refs();
    for (ListNode* p = refs->First(); p != nullptr; p = p->Next()) {
      auto* ref = static_cast<BlockRef*>(p);
      if (ref->locator->block_number != block) continue;
      v->chunks().Remove(ref->locator);
      refs->Remove(ref);
      return;
    }
  };

  {
    SCOPED_TRACE("listed last block first");
    FileVersion* v = back_up();
    catalog::LinkedList* refs = volumes().VolumeAt(1)->block_refs();
    std::vector<std::unique_ptr<ListNode>> taken;
    while (refs->First() != nullptr) taken.push_back(refs->Remove(refs->First()));
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) refs->Append(std::move(*it));
    ASSERT_EQ(static_cast<BlockRef*>(refs->First())->locator->block_number, 3);
    MarkAll({v});
    volume::RunRestore(run());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(HostFile("c/A.BIN"), a);
    EXPECT_EQ(run().restore_tally.restored, 1);
  }
  for (int missing : {1, 2, 3}) {
    SCOPED_TRACE("without block " + std::to_string(missing));
    FileVersion* v = back_up();
    drop_block(v, missing);
    MarkAll({v});
    volume::RunRestore(run());
    EXPECT_FALSE(AbortFlag());
    ASSERT_EQ(Codes("DVRM040").size(), 1u);
    const Reported r = Codes("DVRM040")[0];
    EXPECT_EQ(r.message, 7182);
    EXPECT_EQ(r.Text(0), "C:\\A.BIN");
    EXPECT_EQ(r.Number(1), missing == 1 ? 0 : 70000 - (missing == 2 ? 32768 : 4464));
    EXPECT_EQ(r.Number(2), 70000);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(run().restore_tally.failed, 1);
    EXPECT_EQ(run().restore_tally.restored, 0);
    EXPECT_FALSE(v->IsRestoreMarked());
    if (missing == 1) {
      EXPECT_EQ(HostFile("c/A.BIN"), "the file as it was");
    }
  }
}

// Versions whose catalog place changed through the engine's own operations (a directory's
// data moved into another, two files' histories merged, a file renamed to a name holding
// a ":") are restored to their catalog place, in place and below a restore directory. The
// records still carry the old path and, for a merged version, the old version number.
TEST_F(RestoreTest, VersionsEditedInTheCatalogAreRestoredToTheirCatalogPlace) {
  for (const std::string to : {"", "C:\\OUT"}) {
    SCOPED_TRACE("restore directory '" + to + "'");
    MakeHost("");
    const std::string a = Pattern(40000, 21), b = Pattern(3000, 22), c = Pattern(500, 23),
                      x = Pattern(700, 24), y = Pattern(900, 25);
    FileVersion* va = BackUp("\\OLD\\A.TXT", a);
    FileVersion* vb = BackUp("\\OLD\\SUB\\B.TXT", b);
    ASSERT_TRUE(BackUp("\\NEW\\N.TXT", "n"));
    FileVersion* vc = BackUp("\\C.TXT", c);
    FileVersion* vx = BackUp("\\X.TXT", x, 5);
    FileVersion* vy = BackUp("\\Y.TXT", y, 1);
    ASSERT_TRUE(va && vb && vc && vx && vy);
    EndRun();
    catalog::DirectoryEntry& root = set().DriveAt(0)->root();

    std::string old_path = "C:\\OLD";
    catalog::DirectoryEntry* old_dir = set().FindDirectory(old_path);
    ASSERT_TRUE(old_dir);
    ASSERT_EQ(catalog::MoveDirectoryData(set(), *old_dir, "C:\\NEW"),
              catalog::DirectoryMove::kMoved);

    ASSERT_EQ(catalog::RenameFileInCatalog(root, vc, true, "RE:NAMED.TXT"),
              catalog::CatalogRename::kRenamed);

    auto* x_entry = static_cast<catalog::FileEntry*>(root.FindEntry("X.TXT"));
    auto* y_entry = static_cast<catalog::FileEntry*>(root.FindEntry("Y.TXT"));
    ASSERT_TRUE(x_entry && y_entry);
    catalog::MergeVersions(*x_entry, *y_entry);
    root.Remove(x_entry);  // released, as a merge of directories releases it
    ASSERT_EQ(y_entry->Oldest(), vx);
    ASSERT_NE(vx->version_number, 5);  // numbered among Y's versions

    set().restore_to = to;
    MarkAll({va, vb, vc, vx});
    volume::RunRestore(run());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(run().restore_tally.restored, 4);
    const std::string base = to.empty() ? "c/" : "c/OUT/";
    EXPECT_EQ(HostFile(base + "NEW/A.TXT"), a);
    EXPECT_EQ(HostFile(base + "NEW/SUB/B.TXT"), b);
    EXPECT_EQ(HostFile(base + "RE:NAMED.TXT"), c);
    EXPECT_EQ(HostFile(base + "Y.TXT"), x);
    for (const char* gone : {"OLD", "C.TXT", "X.TXT"})
      EXPECT_FALSE(HostExists(base + gone)) << gone;
  }
}

}  // namespace
}  // namespace qv::volume::testing

namespace qv::volume::testing {
namespace {

// The host names in the test's drive C that are restore temporaries.
std::vector<std::string> TemporariesIn(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (IsRestoreTemporary(e.path().filename().string())) found.push_back(e.path().string());
  return found;
}

// Whatever stops a file from being restored whole — no file can be made beside it, no room
// for it beside the old one, a rename refused — is reported with the file's name, leaves
// the target as it was and no temporary behind, and the restore goes on with the next file.
TEST_F(RestoreTest, AFileThatCannotBeRestoredLeavesItsTargetAsItWas) {
  struct Case {
    const char* what;
    Fault fault;
    const char* code;
    int io;
  };
  const Case cases[] = {
      {"the directory takes no new file",
       {HostOp::kCreate, "~GOOD.TXT", 1, -1, IoResult::kAccessDenied},
       "DVRM015",
       5},
      {"no room beside the old file",
       {HostOp::kWrite, "~GOOD.TXT", 1, -1, IoResult::kDiskWrite},
       "DVRM020",
       101},
      {"the rename is refused",
       {HostOp::kRename, "C:\\GOOD.TXT", 1, -1, IoResult::kAccessDenied},
       "DVRM020",
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeHost("");
    Prefs().block.overwrite_on_restore = 1;
    const std::string fresh = Pattern(40000, 3);
    FileVersion* good = BackUp("\\GOOD.TXT", fresh);
    FileVersion* other = BackUp("\\OTHER.TXT", "other");
    ASSERT_TRUE(good && other);
    EndRun();
    WriteHostFile("c/GOOD.TXT", "the good copy");
    std::filesystem::permissions(dir_ + "/c/GOOD.TXT", std::filesystem::perms(0640));
    const auto before = std::filesystem::last_write_time(dir_ + "/c/GOOD.TXT");
    recorder.Clear();
    faults_->AddFault(c.fault);
    MarkAll({good, other});
    volume::RunRestore(run());
    faults_->ClearFaults();
    EXPECT_FALSE(AbortFlag());
    ASSERT_EQ(Codes(c.code).size(), 1u);
    EXPECT_EQ(Codes(c.code)[0].Number(0), c.io);
    EXPECT_EQ(Codes(c.code)[0].Text(1), "C:\\GOOD.TXT");
    EXPECT_EQ(HostFile("c/GOOD.TXT"), "the good copy");
    EXPECT_EQ(std::filesystem::last_write_time(dir_ + "/c/GOOD.TXT"), before);
    EXPECT_EQ(std::filesystem::status(dir_ + "/c/GOOD.TXT").permissions(),
              std::filesystem::perms(0640));
    EXPECT_EQ(HostFile("c/OTHER.TXT"), "other");
    EXPECT_EQ(run().restore_tally.restored, 1);
    EXPECT_EQ(run().restore_tally.failed, 1);
    EXPECT_EQ(run().not_restored, std::vector<std::string>{"C:\\GOOD.TXT"});
    EXPECT_EQ(TemporariesIn(dir_ + "/c"), std::vector<std::string>{});
  }
}

// A temporary name that is taken is passed over for the next one; the entry that held it is
// left alone.
TEST_F(RestoreTest, ATakenTemporaryNameIsPassedOver) {
  MakeHost("");
  Prefs().block.overwrite_on_restore = 1;
  FileVersion* v = BackUp("\\A.TXT", "fresh");
  ASSERT_TRUE(v);
  EndRun();
  run().temporary_serial = 0x1234;
  const std::string taken = RestoreTemporaryName("C:\\A.TXT", 0x1234);
  EXPECT_EQ(taken, "C:\\.qv~00001234~A.TXT");
  // A directory is no temporary a sweep removes, and keeps the name from being used.
  std::filesystem::create_directories(dir_ + "/c/.qv~00001234~A.TXT");
  WriteHostFile("c/A.TXT", "old");
  MarkAll({v});
  volume::RunRestore(run());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(HostFile("c/A.TXT"), "fresh");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/c/.qv~00001234~A.TXT"));
  EXPECT_EQ(run().restore_tally.restored, 1);
}

// What a killed restore left goes when a restore next writes into that directory: its
// temporaries, read-only ones too; names that only look alike stay.
TEST_F(RestoreTest, StaleTemporariesAreSweptFromADirectoryWrittenInto) {
  MakeHost("");
  FileVersion* v = BackUp("\\DOCS\\A.TXT", "fresh");
  ASSERT_TRUE(v);
  EndRun();
  std::filesystem::create_directories(dir_ + "/c/DOCS");
  WriteHostFile("c/DOCS/.qv~0badf00d~A.TXT", "half");
  WriteHostFile("c/DOCS/.qv~deadbeef~B.TXT", "half");
  std::filesystem::permissions(dir_ + "/c/DOCS/.qv~deadbeef~B.TXT", std::filesystem::perms(0444));
  WriteHostFile("c/DOCS/.qv~notmine", "user's");
  WriteHostFile("c/.qv~0badf00d~C.TXT", "elsewhere");
  MarkAll({v});
  volume::RunRestore(run());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(HostFile("c/DOCS/A.TXT"), "fresh");
  EXPECT_FALSE(HostExists("c/DOCS/.qv~0badf00d~A.TXT"));
  EXPECT_FALSE(HostExists("c/DOCS/.qv~deadbeef~B.TXT"));
  EXPECT_EQ(HostFile("c/DOCS/.qv~notmine"), "user's");
  // A directory the restore does not write into is not looked at.
  EXPECT_EQ(HostFile("c/.qv~0badf00d~C.TXT"), "elsewhere");
}

TEST(RestoreTemporaryNames, AreToldApartFromOtherNames) {
  EXPECT_TRUE(IsRestoreTemporary(".qv~0123abcd~X"));
  EXPECT_TRUE(IsRestoreTemporary(".qv~ffffffff~"));
  for (const char* name :
       {".qv~0123ABCD~X", ".qv~0123abc~X", ".qv~0123abcdX", "qv~0123abcd~X", ".qv~", "A.TXT"})
    EXPECT_FALSE(IsRestoreTemporary(name)) << name;
  // The name stays within a host name's 255 bytes, cut on a character boundary.
  const std::string long_name = "D:\\R\\" + std::string(240, 'x') + "\xC3\xA9\xC3\xA9";
  const std::string t = RestoreTemporaryName(long_name, 1);
  EXPECT_EQ(t.size() - 5, 255u);  // 13 bytes of tag, 240 "x" and one "é" of the two
  EXPECT_TRUE(IsRestoreTemporary(t.substr(5)));
}

}  // namespace
}  // namespace qv::volume::testing
