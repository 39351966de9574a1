// Restoring marked versions through the host layer: into place, under a restore directory,
// past a lost volume, over existing files, from damaged blocks and hostile paths.
#include <filesystem>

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
  volume::RunRestore(set());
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
  EXPECT_TRUE(volumes().restore_target.empty());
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
  volume::RunRestore(set());
  EXPECT_EQ(HostFile("c/OUT/NEW/DOCS/A.TXT"), a);
  EXPECT_FALSE(HostExists("c/DOCS/A.TXT"));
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
  volume::RunRestore(set());
  EXPECT_EQ(HostFile("c/DOCS/NEW.TXT"), a);
  EXPECT_EQ(HostFile("c/DOCS/M.TXT"), m);
  EXPECT_FALSE(HostExists("c/DOCS/OLD.TXT"));
  EXPECT_FALSE(HostExists("c/MOVE/M.TXT"));

  MarkAll({va, vm});
  set().restore_to = "C:\\OUT";
  volume::RunRestore(set());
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
  volume::RunRestore(set());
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
  volume::RunRestore(set());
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
  volume::RunRestore(set());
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
  volume::RunRestore(set());
  ASSERT_EQ(Codes("DVRM000").size(), 1u);
  const Reported r = Codes("DVRM000")[0];
  EXPECT_EQ(r.message, 7066);
  EXPECT_EQ(r.options, log_box::kOkCancel);
  EXPECT_EQ(r.values[0].number(), 254);
  EXPECT_FALSE(AbortFlag());
  const std::string out = HostFile("c/A.BIN");
  ASSERT_EQ(out.size(), a.size());
  EXPECT_EQ(out.substr(0, 32768), a.substr(0, 32768));
  EXPECT_EQ(out.substr(65536), a.substr(65536));
  EXPECT_EQ(out.substr(32768, 32768), std::string(32768, '\0'));

  // Cancel stops the restore.
  MarkAll({va});
  answers["DVRM000"] = cm::kCancel;
  answers["DVRM010"] = cm::kYes;
  volume::RunRestore(set());
  EXPECT_TRUE(AbortFlag());
}

TEST_F(RestoreTest, AFailedCloseOfARestoredFileIsReported) {
  MakeHost("");
  FileVersion* v = BackUp("\\A.TXT", "abc");
  ASSERT_TRUE(v);
  EndRun();
  MarkAll({v});
  faults_->AddFault({HostOp::kClose, "C:\\A.TXT", 1, 1, IoResult::kDiskWrite});
  volume::RunRestore(set());
  ASSERT_EQ(Codes("DVRM005").size(), 1u);
  const Reported r = Codes("DVRM005")[0];
  EXPECT_EQ(r.message, 7068);
  EXPECT_EQ(r.values[0].number(), 101);
  EXPECT_EQ(r.values[1].text(), "C:\\A.TXT");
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
  volume::RunRestore(set());
  EXPECT_EQ(Codes("DVRM015").size(), 3u);
  for (const char* name : {"ESCAPE1.TXT", "ESCAPE2.TXT", "ESCAPE3.TXT"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/c/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_).parent_path() / name));
  }
  // In place the file goes into the catalog's directory, which the host keeps on C:.
  reports.clear();
  MarkAll({in_place});
  set().restore_to.clear();
  volume::RunRestore(set());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ESCAPE1.TXT"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_).parent_path() / "ESCAPE1.TXT"));
}

}  // namespace
}  // namespace qv::volume::testing
