// Definition files through the host: loading, saving with the ".BAK" rotation, failures of
// the medium at every step of a save, and the stored-form check.
#include "catalog/definition_file.h"

#include <filesystem>
#include <fstream>

#include "catalog_fixture.h"
#include "host/critical_error.h"
#include "host/fault_host.h"
#include "host/posix_host.h"

namespace qv::catalog::testing {
namespace {

namespace fs = std::filesystem;

class DefinitionFileTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    const char* tmp = std::getenv("QV_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::string(tmp ? tmp : "/tmp") + "/bdf_" + info->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/c/WORK");
    PosixHostConfig config;
    config.drives = "C=" + dir_ + "/c";
    config.working_dir = dir_ + "/c/WORK";
    std::string error;
    real_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(real_) << error;
    faults_ = std::make_unique<FaultHost>(real_.get());
    use_ = std::make_unique<ScopedHost>(faults_.get());
    SetCriticalErrorHandler(nullptr);
  }
  void TearDown() override {
    use_.reset();
    CatalogTest::TearDown();
  }

  std::string HostPath(const std::string& rel) { return dir_ + "/c/" + rel; }
  void Put(const std::string& rel, const Bytes& bytes) {
    std::ofstream(HostPath(rel), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Get(const std::string& rel) {
    std::ifstream in(HostPath(rel), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) { return fs::exists(HostPath(rel)); }
  // The temporary file of a save of QVDATA.BDF by this process.
  static std::string Temp() { return "QVDATA-" + std::to_string(CurrentProcessId()) + ".$$$"; }
  std::vector<std::string> WorkFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(HostPath("WORK")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The sample set with another generation, so that every save is told apart.
  std::unique_ptr<BackupSet> Sample(uint16_t generation) {
    std::unique_ptr<BackupSet> set = LoadSet(SampleSetBytes());
    EXPECT_TRUE(set);
    set->generation = generation;
    return set;
  }
  static Bytes WithGeneration(uint16_t generation) {
    Bytes b = SampleSetBytes();
    // "!l", SourceDrives "C" (2 bytes), DestDrive, DestKind: Generation at offset 6.
    b[6] = static_cast<uint8_t>(generation);
    b[7] = static_cast<uint8_t>(generation >> 8);
    return b;
  }

  std::string dir_;
  std::unique_ptr<PosixHost> real_;
  std::unique_ptr<FaultHost> faults_;
  std::unique_ptr<ScopedHost> use_;
};

TEST(DefinitionNames, BaseNameAndBackupName) {
  struct Case {
    const char* file;
    const char* base;
    const char* backup;
  } cases[] = {
      {"C:\\WORK\\QVDATA.BDF", "QVDATA", "C:\\WORK\\QVDATA.BAK"},
      {"B:\\WORK\\NEW.BDF", "NEW", "B:\\WORK\\NEW.BAK"},
      {"C:WORK.BDF", "WORK", "C:WORK.BAK"},
      {"plain", "plain", "plain.BAK"},
      {"C:\\A.DIR\\NOEXT", "NOEXT", "C:\\A.DIR\\NOEXT.BAK"},
      {"C:\\work\\my.archive.bdf", "my", "C:\\work\\my.archive.BAK"},
      {"C:\\Übersicht.BDF", "Übersicht", "C:\\Übersicht.BAK"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefinitionBaseName(c.file), c.base) << c.file;
    EXPECT_EQ(BackupCopyName(c.file), c.backup) << c.file;
  }
  // At most 64 bytes, never half a character.
  EXPECT_EQ(DefinitionBaseName("C:\\" + std::string(70, 'N') + ".BDF"), std::string(64, 'N'));
  std::string accents;
  for (int i = 0; i < 40; ++i) accents += "é";  // 80 bytes
  EXPECT_EQ(DefinitionBaseName(accents + ".BDF"), accents.substr(0, 64));
  EXPECT_EQ(DefinitionBaseName(std::string(63, 'N') + "é.BDF"), std::string(63, 'N'));
  const std::string pid = std::to_string(CurrentProcessId());
  EXPECT_EQ(SaveTemporaryName("C:\\WORK\\QVDATA.BDF"), "C:\\WORK\\QVDATA-" + pid + ".$$$");
  EXPECT_NE(SaveTemporaryName("C:\\WORK\\ODD.$$$"), "C:\\WORK\\ODD.$$$");
}

// Written down bytes load from a file and are written back byte for byte.
TEST_F(DefinitionFileTest, LoadsAndSavesTheBytesOfTheTables) {
  Put("WORK/QVDATA.BDF", SampleSetBytes());
  DefinitionError error;
  std::unique_ptr<BackupSet> set = LoadDefinitionFile("QVDATA.BDF", &error);
  ASSERT_TRUE(set) << error.Text();
  EXPECT_FALSE(error.failed());
  EXPECT_EQ(CurrentSet(), set.get());
  EXPECT_EQ(set->base_name, "QVDATA");
  ASSERT_EQ(set->DriveCount(), 1);
  set->modified = true;
  ASSERT_TRUE(SaveDefinitionFile(*set, "C:\\WORK\\COPY.BDF", {}, &error)) << error.Text();
  EXPECT_FALSE(set->modified);
  EXPECT_EQ(Get("WORK/COPY.BDF"), SampleSetBytes());
  EXPECT_FALSE(Exists("WORK/COPY.BAK"));  // nothing to keep the first time
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"COPY.BDF", "QVDATA.BDF"}));

  // Anything after the object is ignored.
  Bytes trailing = SampleSetBytes();
  trailing.insert(trailing.end(), {0xFF, 0x00, 'j', 'u', 'n', 'k'});
  Put("WORK/TAIL.BDF", trailing);
  std::unique_ptr<BackupSet> tail = LoadDefinitionFile("C:\\WORK\\TAIL.BDF", &error);
  ASSERT_TRUE(tail) << error.Text();
  EXPECT_EQ(StoreDefinition(*tail), SampleSetBytes());
}

TEST_F(DefinitionFileTest, EverySaveKeepsThePreviousFileAsBak) {
  for (uint16_t generation = 1; generation <= 3; ++generation) {
    std::unique_ptr<BackupSet> set = Sample(generation);
    DefinitionError error;
    ASSERT_TRUE(SaveDefinitionFile(*set, "C:\\WORK\\QVDATA.BDF", {}, &error)) << error.Text();
    EXPECT_EQ(Get("WORK/QVDATA.BDF"), WithGeneration(generation));
    if (generation == 1) {
      EXPECT_FALSE(Exists("WORK/QVDATA.BAK"));
    } else {
      EXPECT_EQ(Get("WORK/QVDATA.BAK"), WithGeneration(generation - 1));
    }
  }
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"QVDATA.BAK", "QVDATA.BDF"}));
  // Every save forced its file to the medium before renaming it.
  EXPECT_GE(faults_->Calls(HostOp::kFlush), 3);
}

// The medium fills up in the middle of the save: the definition and its .BAK stay as they
// were, the failure is reported, and no temporary file is left behind.
TEST_F(DefinitionFileTest, DiskFullDuringSaveLosesNothing) {
  Put("WORK/QVDATA.BDF", WithGeneration(2));
  Put("WORK/QVDATA.BAK", WithGeneration(1));
  std::unique_ptr<BackupSet> set = Sample(3);
  set->modified = true;
  faults_->SetWriteBudget("C:\\", SampleSetBytes().size() / 2);
  DefinitionError error;
  EXPECT_FALSE(SaveDefinitionFile(*set, "QVDATA.BDF", {}, &error));
  EXPECT_EQ(error.step, DefinitionStep::kWrite);
  EXPECT_EQ(error.io, IoResult::kDiskWrite);
  EXPECT_NE(error.Text().find(Temp()), std::string::npos) << error.Text();
  EXPECT_TRUE(set->modified);
  EXPECT_EQ(Get("WORK/QVDATA.BDF"), WithGeneration(2));
  EXPECT_EQ(Get("WORK/QVDATA.BAK"), WithGeneration(1));
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"QVDATA.BAK", "QVDATA.BDF"}));
}

// Whoever takes a definition's lock clears what killed runs left: their temporary files of
// that definition (and the fixed name of earlier versions), never another definition's,
// nor its own, nor a name that only looks alike.
TEST_F(DefinitionFileTest, TheLockHolderRemovesStaleTemporaries) {
  const Bytes junk = {1, 2, 3};
  const std::string mine = Temp();
  for (const std::string name :
       {"QVDATA.$$$", "QVDATA-12.$$$", "qvdata-77.$$$", mine.c_str(), "QVDATA-X1.$$$",
        "QVDATA-.$$$", "QVDATAB-5.$$$", "OTHER-5.$$$", "QVDATA-5.BAK"})
    Put("WORK/" + name, junk);
  Put("WORK/QVDATA.BDF", SampleSetBytes());
  std::unique_ptr<HostLock> lock;
  std::string message;
  ASSERT_TRUE(LockDefinition("C:\\WORK\\QVDATA.BDF", &lock, &message));
  EXPECT_EQ(message, "");
  std::vector<std::string> left = {mine,           "OTHER-5.$$$",   "QVDATA-.$$$",
                                   "QVDATA-5.BAK", "QVDATA-X1.$$$", "QVDATA.BDF",
                                   "QVDATA.LCK",   "QVDATAB-5.$$$"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(WorkFiles(), left);
  // Two saves in a row leave no temporary file of their own.
  std::unique_ptr<BackupSet> set = Sample(3);
  ASSERT_TRUE(SaveDefinitionFile(*set, "C:\\WORK\\QVDATA.BDF"));
  ASSERT_TRUE(SaveDefinitionFile(*set, "C:\\WORK\\QVDATA.BDF"));
  EXPECT_FALSE(Exists("WORK/" + mine));
}

// The program's own files beside a definition, which a reading of the drives passes over:
// its lock and its saves' temporaries, with the definition there; a lock this process took
// also before the definition is first saved. A user's files of those extensions are kept.
TEST_F(DefinitionFileTest, TheProgramsOwnFilesBesideADefinition) {
  Put("WORK/QVDATA.BDF", SampleSetBytes());
  const struct {
    const char* name;
    bool own;
  } cases[] = {
      {"QVDATA.LCK", true},  {"QVDATA.$$$", true},    {"QVDATA-4242.$$$", true},
      {"NOTES.LCK", false},  {"NOTES-12.$$$", false}, {"QVDATA-X1.$$$", false},
      {"QVDATA.TXT", false}, {"QVDATA.BDF", false},   {"QVDATA.LCKX", false},
      {".LCK", false},       {"QVDATA", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDefinitionWorkFile("C:\\WORK", c.name), c.own) << c.name;
  // A new definition, not saved yet: its lock is the program's own once taken here.
  EXPECT_FALSE(IsDefinitionWorkFile("C:\\WORK", "NEW.LCK"));
  std::unique_ptr<HostLock> lock;
  std::string message;
  ASSERT_TRUE(LockDefinition("C:\\WORK\\NEW.BDF", &lock, &message));
  EXPECT_TRUE(IsDefinitionWorkFile("C:\\WORK", "NEW.LCK"));
  EXPECT_TRUE(IsDefinitionWorkFile("C:\\WORK\\", "NEW.LCK"));
  EXPECT_FALSE(IsDefinitionWorkFile("C:\\", "NEW.LCK"));
}

// A failure at each step of the save: what is reported and what the files hold afterwards.
TEST_F(DefinitionFileTest, FailureAtEachStepOfTheSave) {
  // `bak`: what the .BAK holds afterwards: 1 the older definition, 0 nothing (it was
  // erased to make room before the rename failed, as every save erases it).
  struct Case {
    HostOp op;
    int nth;
    IoResult result;
    DefinitionStep step;
    int bak;
  } cases[] = {
      {HostOp::kCreate, 1, IoResult::kAccessDenied, DefinitionStep::kCreate, 1},
      {HostOp::kWrite, 1, IoResult::kDeviceFault, DefinitionStep::kWrite, 1},
      {HostOp::kFlush, 1, IoResult::kDeviceFault, DefinitionStep::kWrite, 1},
      {HostOp::kClose, 1, IoResult::kDeviceFault, DefinitionStep::kWrite, 1},
      {HostOp::kErase, 1, IoResult::kAccessDenied, DefinitionStep::kBackup, 1},
      {HostOp::kRename, 1, IoResult::kAccessDenied, DefinitionStep::kBackup, 0},
      {HostOp::kRename, 2, IoResult::kAccessDenied, DefinitionStep::kReplace, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op) * 10 + c.nth);
    Put("WORK/QVDATA.BDF", WithGeneration(2));
    Put("WORK/QVDATA.BAK", WithGeneration(1));
    faults_->ClearFaults();
    faults_->AddFault({c.op, "", c.nth, 1, c.result});
    std::unique_ptr<BackupSet> set = Sample(3);
    DefinitionError error;
    EXPECT_FALSE(SaveDefinitionFile(*set, "C:\\WORK\\QVDATA.BDF", {}, &error));
    EXPECT_EQ(error.step, c.step);
    EXPECT_EQ(error.io, c.result);
    // The definition is the previous one, whole, and no temporary file remains.
    EXPECT_EQ(Get("WORK/QVDATA.BDF"), WithGeneration(2));
    EXPECT_FALSE(Exists("WORK/" + Temp()));
    if (c.bak == 1) {
      EXPECT_EQ(Get("WORK/QVDATA.BAK"), WithGeneration(1));
    } else {
      EXPECT_FALSE(Exists("WORK/QVDATA.BAK"));
    }
  }
}

// When the .BAK cannot be made the caller may choose to replace the file without one.
TEST_F(DefinitionFileTest, ReplaceWithoutBackupWhenTheRenameFails) {
  Put("WORK/QVDATA.BDF", WithGeneration(2));
  faults_->AddFault({HostOp::kRename, "", 1, 1, IoResult::kAccessDenied});
  std::unique_ptr<BackupSet> set = Sample(3);
  DefinitionError error;
  SaveOptions options;
  options.replace_without_backup = true;
  ASSERT_TRUE(SaveDefinitionFile(*set, "C:\\WORK\\QVDATA.BDF", options, &error)) << error.Text();
  EXPECT_EQ(Get("WORK/QVDATA.BDF"), WithGeneration(3));
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"QVDATA.BDF"}));
}

// A definition named .BAK has no separate backup name: it is replaced, not deleted first.
TEST_F(DefinitionFileTest, DefinitionNamedBak) {
  Put("WORK/OLD.BAK", WithGeneration(2));
  std::unique_ptr<BackupSet> set = Sample(3);
  DefinitionError error;
  EXPECT_FALSE(SaveDefinitionFile(*set, "OLD.BAK", {}, &error));
  EXPECT_EQ(error.step, DefinitionStep::kBackup);
  EXPECT_EQ(Get("WORK/OLD.BAK"), WithGeneration(2));
  SaveOptions options;
  options.replace_without_backup = true;
  ASSERT_TRUE(SaveDefinitionFile(*set, "OLD.BAK", options, &error)) << error.Text();
  EXPECT_EQ(Get("WORK/OLD.BAK"), WithGeneration(3));
}

// The process dies at any host call of the save (from that call on nothing reaches the
// disk, not even the clean-up): the previous or the new definition is always whole under
// the definition's name or its .BAK.
TEST_F(DefinitionFileTest, CrashAtAnyPointLeavesAWholeDefinition) {
  const Bytes older = WithGeneration(1), old = WithGeneration(2), fresh = WithGeneration(3);
  int calls = 0;
  {
    Put("WORK/QVDATA.BDF", old);
    Put("WORK/QVDATA.BAK", older);
    int before = faults_->Calls(HostOp::kAny);
    std::unique_ptr<BackupSet> set = Sample(3);
    ASSERT_TRUE(SaveDefinitionFile(*set, "C:\\WORK\\QVDATA.BDF"));
    calls = faults_->Calls(HostOp::kAny) - before;
  }
  ASSERT_GT(calls, 5);
  for (int crash = 1; crash <= calls; ++crash) {
    SCOPED_TRACE(crash);
    fs::remove_all(HostPath("WORK"));
    fs::create_directories(HostPath("WORK"));
    Put("WORK/QVDATA.BDF", old);
    Put("WORK/QVDATA.BAK", older);
    faults_->ClearFaults();
    faults_->AddFault({HostOp::kAny, "", crash, -1, IoResult::kDeviceFault});
    std::unique_ptr<BackupSet> set = Sample(3);
    SaveDefinitionFile(*set, "C:\\WORK\\QVDATA.BDF");
    faults_->ClearFaults();
    bool has_name = Exists("WORK/QVDATA.BDF"), has_bak = Exists("WORK/QVDATA.BAK");
    if (has_name) {
      Bytes now = Get("WORK/QVDATA.BDF");
      EXPECT_TRUE(now == old || now == fresh);
    }
    if (has_bak) {
      Bytes now = Get("WORK/QVDATA.BAK");
      EXPECT_TRUE(now == older || now == old);
    }
    bool previous_whole =
        (has_name && Get("WORK/QVDATA.BDF") == old) || (has_bak && Get("WORK/QVDATA.BAK") == old);
    bool new_whole = (has_name && Get("WORK/QVDATA.BDF") == fresh) ||
                     (Exists("WORK/" + Temp()) && Get("WORK/" + Temp()) == fresh);
    EXPECT_TRUE(previous_whole || new_whole);
  }
}

TEST_F(DefinitionFileTest, ReadErrorWhileLoading) {
  Put("WORK/QVDATA.BDF", SampleSetBytes());
  std::unique_ptr<BackupSet> open = Sample(9);  // the set already open stays current
  SetCurrentSet(open.get());
  faults_->AddFault({HostOp::kRead, "QVDATA.BDF", 1, 1, IoResult::kDeviceFault});
  DefinitionError error;
  EXPECT_FALSE(LoadDefinitionFile("QVDATA.BDF", &error));
  EXPECT_EQ(error.step, DefinitionStep::kRead);
  EXPECT_EQ(error.io, IoResult::kDeviceFault);
  EXPECT_EQ(CurrentSet(), open.get());

  faults_->ClearFaults();
  EXPECT_FALSE(LoadDefinitionFile("MISSING.BDF", &error));
  EXPECT_EQ(error.step, DefinitionStep::kOpen);
  EXPECT_EQ(error.io, IoResult::kFileNotFound);
}

// Damaged files fail through the return value with the stream's status, whatever the cut;
// loading the file and checking its bytes (qvtool bdf dump and bdf check) say the same.
TEST_F(DefinitionFileTest, DamagedFilesFailCleanly) {
  const Bytes good = SampleSetBytes();
  for (size_t cut = 0; cut < good.size(); ++cut) {
    const Bytes bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    Put("WORK/CUT.BDF", bytes);
    DefinitionError error;
    EXPECT_FALSE(LoadDefinitionFile("CUT.BDF", &error)) << cut;
    EXPECT_TRUE(error.failed());
    EXPECT_NE(error.status, stream::StreamStatus::kOk) << cut;
    StoredFormCheck check;
    EXPECT_FALSE(CheckStoredForm(bytes, &check)) << cut;
    check.error.file = "CUT.BDF";
    EXPECT_EQ(check.error.Text(), error.Text()) << cut;
    EXPECT_EQ(check.error.position, error.position) << cut;
  }
  struct Case {
    Bytes bytes;
    stream::StreamStatus status;
  } cases[] = {
      {ByteBuilder().absent().b, stream::StreamStatus::kFormatError},
      {ByteBuilder().code("!k").ch('C').str("x").absent().b, stream::StreamStatus::kFormatError},
      {ByteBuilder().code("zz").zeros(200).b, stream::StreamStatus::kFormatError},
  };
  for (const Case& c : cases) {
    Put("WORK/BAD.BDF", c.bytes);
    DefinitionError error;
    EXPECT_FALSE(LoadDefinitionFile("BAD.BDF", &error));
    EXPECT_EQ(error.step, DefinitionStep::kFormat);
    EXPECT_EQ(error.status, c.status);
  }
  // An unknown code inside the catalog: the stream's own status and position come out.
  Bytes unknown = good;
  const uint8_t chunk[] = {'!', 'g'};
  auto at = std::search(unknown.begin(), unknown.end(), std::begin(chunk), std::end(chunk));
  ASSERT_NE(at, unknown.end());
  at[1] = '~';
  Put("WORK/BAD.BDF", unknown);
  DefinitionError error;
  EXPECT_FALSE(LoadDefinitionFile("BAD.BDF", &error));
  EXPECT_EQ(error.step, DefinitionStep::kFormat);
  EXPECT_EQ(error.status, stream::StreamStatus::kGetError);
  EXPECT_EQ(error.position, at - unknown.begin() + 2);  // just after the code
  EXPECT_NE(error.Text().find("BAD.BDF"), std::string::npos);
}

TEST_F(DefinitionFileTest, StoredFormCheck) {
  StoredFormCheck check;
  ASSERT_TRUE(CheckStoredForm(SampleSetBytes(), &check));
  EXPECT_TRUE(check.equal);
  EXPECT_EQ(check.first_difference, -1);
  EXPECT_TRUE(check.stable);
  EXPECT_EQ(check.object_bytes, static_cast<int64_t>(SampleSetBytes().size()));

  // An incomplete newest version is marked for discarding by the load: the stored form
  // changes there, and the changed form is stable.
  Bytes incomplete = SampleSetBytes();
  const uint8_t status[] = {1, 'b', '-', '-', '-'};
  auto at = std::search(incomplete.begin(), incomplete.end(), std::begin(status), std::end(status));
  ASSERT_NE(at, incomplete.end());
  at[1] = 'i';
  ASSERT_TRUE(CheckStoredForm(incomplete, &check));
  EXPECT_FALSE(check.equal);
  EXPECT_EQ(check.first_difference, (at - incomplete.begin()) + 3);
  EXPECT_TRUE(check.stable);

  EXPECT_FALSE(CheckStoredForm(Bytes{0x21}, &check));
  EXPECT_EQ(check.error.step, DefinitionStep::kRead);
}

// Files the program writes hold the check after a load and a save.
TEST_F(DefinitionFileTest, WrittenFilesHoldTheCheck) {
  BackupSet set("CD", "*.* -*.BAK", "*.TXT");
  set.base_name = DefinitionBaseName("C:\\WORK\\NEW.BDF");
  auto drive = std::make_unique<DriveEntry>("C:\\", 'C', 1);
  auto link = std::make_unique<SubdirLink>("C:\\DATA", FileInfo{0, 0x10, 0}, BackupInfo{},
                                           StatusBlock{}, 1);
  for (const char* name : {"b.txt", "A.TXT", "ü name \"quoted\"", "\x01\xff.bin"}) {
    link->directory().Insert(std::make_unique<FileEntry>(name, FileInfo{0x5A5A0000, 0x20, 100},
                                                         BackupInfo{}, StatusBlock{}, 1,
                                                         &link->directory().path()));
  }
  drive->root().Insert(std::move(link));
  set.AddDrive(std::move(drive));
  ASSERT_TRUE(SaveDefinitionFile(set, "NEW.BDF"));
  std::unique_ptr<BackupSet> loaded = LoadDefinitionFile("NEW.BDF");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->base_name, "NEW");
  ASSERT_TRUE(SaveDefinitionFile(*loaded, "NEW.BDF"));
  StoredFormCheck check;
  ASSERT_TRUE(CheckStoredForm(Get("WORK/NEW.BDF"), &check));
  EXPECT_TRUE(check.equal) << check.first_difference;
  EXPECT_TRUE(check.stable);
}

}  // namespace
}  // namespace qv::catalog::testing
