/*
 * Tests a host wrapper that passes calls to a real POSIX host and injects failures: results chosen
 * by operation, path part and call number, a byte budget on writes, drives marked not ready, and a
 * critical-error handler asked about hardware failures that may retry or fail the call. Each test
 * builds a fresh inner host and wrapper in SetUp, with WORK.001 holding ten digits.
 */
#include "host/fault_host.h"

#include "host_fixture.h"

namespace qv {
namespace {

class FaultHostTest : public HostTest {
 protected:
  // The wrapper gets only a pointer to the inner host; real_ is declared first, so it is destroyed
  // after the wrapper that uses it.
  void SetUp() override {
    HostTest::SetUp();
    real_ = MakeHost();
    faults_ = std::make_unique<FaultHost>(real_.get());
    WriteHostFile("c/WORK.001", "0123456789");
  }
  std::unique_ptr<PosixHost> real_;
  std::unique_ptr<FaultHost> faults_;
};

// Each hardware and medium row of the errno table, injected where the host cannot make it
// happen on demand (EIO, EROFS, a full disk, a short read).
TEST_F(FaultHostTest, InjectedResultsReachTheCaller) {
  struct Case {
    HostOp op;
    IoResult result;
  } cases[] = {
      {HostOp::kOpen, IoResult::kTooManyOpenFiles}, {HostOp::kOpen, IoResult::kAccessDenied},
      {HostOp::kRead, IoResult::kDeviceFault},      {HostOp::kRead, IoResult::kDiskRead},
      {HostOp::kWrite, IoResult::kDiskWrite},       {HostOp::kWrite, IoResult::kWriteProtected},
      {HostOp::kSeek, IoResult::kInvalidHandle},    {HostOp::kClose, IoResult::kDeviceFault},
      {HostOp::kFlush, IoResult::kDeviceFault},
  };
  for (const Case& c : cases) {
    faults_->ClearFaults();
    // A fault is operation, path part, first matching call to fail, how many fail, and result;
    // clearing first keeps one case's fault from reaching the next.
    faults_->AddFault({c.op, "WORK", 1, 1, c.result});
    std::unique_ptr<File> f;
    IoResult r = faults_->Open("C:\\WORK.001", OpenMode::kReadWrite, &f);
    // An open fault shows in the open's own result; any other fault needs the open to succeed
    // first.
    if (c.op != HostOp::kOpen) {
      ASSERT_EQ(r, IoResult::kOk);
      char buf[4] = {};
      switch (c.op) {
        case HostOp::kRead:
          r = f->Read(buf, 4, nullptr);
          break;
        case HostOp::kWrite:
          r = f->Write("abcd", 4, nullptr);
          break;
        case HostOp::kSeek:
          r = f->Seek(2);
          break;
        case HostOp::kClose:
          r = f->Close();
          break;
        case HostOp::kFlush:
          r = f->Flush();
          break;
        default:
          break;
      }
    }
    EXPECT_EQ(r, c.result) << ToInt(c.result);
  }
}

TEST_F(FaultHostTest, TheNthMatchingCallFails) {
  // Only reads of WORK.001 count: the third fails and, with a count of 1, the fourth succeeds
  // again, while Calls still counts all four.
  faults_->AddFault({HostOp::kRead, "WORK.001", 3, 1, IoResult::kDeviceFault});
  std::unique_ptr<File> f;
  ASSERT_EQ(faults_->Open("C:\\WORK.001", OpenMode::kRead, &f), IoResult::kOk);
  char buf[2];
  EXPECT_EQ(f->Read(buf, 2, nullptr), IoResult::kOk);
  EXPECT_EQ(f->Read(buf, 2, nullptr), IoResult::kOk);
  EXPECT_EQ(f->Read(buf, 2, nullptr), IoResult::kDeviceFault);
  EXPECT_EQ(f->Read(buf, 2, nullptr), IoResult::kOk);
  EXPECT_EQ(faults_->Calls(HostOp::kRead), 4);
  // Other paths are not matched.
  faults_->AddFault({HostOp::kOpen, "OTHER", 1, -1, IoResult::kAccessDenied});
  EXPECT_EQ(faults_->Open("C:\\WORK.001", OpenMode::kRead, &f), IoResult::kOk);
}

TEST_F(FaultHostTest, AShortReadKeepsWhatWasRead) {
  // An empty path part matches the file opened below.
  faults_->AddFault({HostOp::kRead, "", 1, 1, IoResult::kDiskRead});
  std::unique_ptr<File> f;
  ASSERT_EQ(faults_->Open("C:\\WORK.001", OpenMode::kRead, &f), IoResult::kOk);
  char buf[8] = {};
  size_t got = 99;
  // Of 8 bytes asked the call reports 4 read, and the buffer holds them, though the file has 10.
  EXPECT_EQ(f->Read(buf, 8, &got), IoResult::kDiskRead);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
}

TEST_F(FaultHostTest, CapacityRunsOutInTheMiddleOfAWrite) {
  // Files whose path holds "VOL" may take 6000 bytes in all: the first 4096-byte write fits, the
  // second stores 6000 − 4096 = 1904 and fails, later writes store none, yet Close still succeeds.
  faults_->SetWriteBudget("VOL", 6000);
  std::unique_ptr<File> f;
  ASSERT_EQ(faults_->Create("C:\\VOL.001", &f), IoResult::kOk);
  std::string block(4096, 'b');
  size_t written = 0;
  EXPECT_EQ(f->Write(block.data(), block.size(), &written), IoResult::kOk);
  EXPECT_EQ(written, 4096u);
  EXPECT_EQ(f->Write(block.data(), block.size(), &written), IoResult::kDiskWrite);
  EXPECT_EQ(written, 6000u - 4096u);
  EXPECT_EQ(f->Write(block.data(), 1, &written), IoResult::kDiskWrite);
  EXPECT_EQ(written, 0u);
  ASSERT_EQ(f->Close(), IoResult::kOk);
  EXPECT_EQ(ReadHostFile("c/VOL.001").size(), 6000u);
}

TEST_F(FaultHostTest, ADriveGoesNotReady) {
  faults_->SetNotReady('C', true);
  EXPECT_FALSE(faults_->Drive('C').ready);
  std::unique_ptr<File> f;
  EXPECT_EQ(faults_->Open("C:\\WORK.001", OpenMode::kRead, &f), IoResult::kDriveNotReady);
  uint64_t bytes;
  EXPECT_EQ(faults_->FreeSpace('C', &bytes), IoResult::kDriveNotReady);
  SearchRec rec;
  EXPECT_EQ(faults_->FindFirst("C:\\*.*", kAttrAnyFile, &rec), IoResult::kDriveNotReady);
  EXPECT_EQ(LastDosError(), 152);
  faults_->SetNotReady('C', false);
  ASSERT_EQ(faults_->Open("C:\\WORK.001", OpenMode::kRead, &f), IoResult::kOk);
  // An open file on a drive that goes away fails too.
  faults_->SetNotReady('C', true);
  char buf[1];
  EXPECT_EQ(f->Read(buf, 1, nullptr), IoResult::kDriveNotReady);
}

TEST_F(FaultHostTest, CriticalErrorRetryThenSuccess) {
  // EIO on the second write; the handler is asked with code 10 for drive C and retries.
  faults_->AddFault({HostOp::kWrite, "", 2, 1, IoResult::kDeviceFault});
  std::vector<std::pair<int, int>> asked;
  // Retrying repeats the write; the fault fails only one call, so the repeat succeeds, the handler
  // is asked once and the file gets both pieces.
  SetCriticalErrorHandler([&](int code, int drive) {
    asked.emplace_back(code, drive);
    return kCriticalRetry;
  });
  std::unique_ptr<File> f;
  ASSERT_EQ(faults_->Create("C:\\OUT", &f), IoResult::kOk);
  EXPECT_EQ(f->Write("ab", 2, nullptr), IoResult::kOk);
  EXPECT_EQ(f->Write("cd", 2, nullptr), IoResult::kOk);
  ASSERT_EQ(f->Close(), IoResult::kOk);
  EXPECT_EQ(ReadHostFile("c/OUT"), "abcd");
  ASSERT_EQ(asked.size(), 1u);
  // Drive C is passed to the handler as 2.
  EXPECT_EQ(asked[0], std::make_pair(kCriticalWriteFault, 2));
}

TEST_F(FaultHostTest, CriticalErrorCodesAndFail) {
  struct Case {
    HostOp op;
    IoResult result;
    int code;  // asked of the handler; -1: not asked
  } cases[] = {
      {HostOp::kRead, IoResult::kDeviceFault, kCriticalReadFault},
      {HostOp::kWrite, IoResult::kDeviceFault, kCriticalWriteFault},
      {HostOp::kWrite, IoResult::kWriteProtected, kCriticalWriteProtected},
      {HostOp::kRead, IoResult::kDriveNotReady, kCriticalNotReady},
      {HostOp::kWrite, IoResult::kDiskWrite, -1},  // disk full is no hardware error
  };
  int asked = -1;
  for (const Case& c : cases) {
    // Reset for each case, so a case whose handler is never asked keeps -1.
    asked = -1;
    SetCriticalErrorHandler([&](int code, int) {
      asked = code;
      SetLastDosError(42);  // what the program's handler does on Escape
      // Failing makes the call return the injected result unchanged.
      return kCriticalFail;
    });
    faults_->ClearFaults();
    faults_->AddFault({c.op, "", 1, -1, c.result});
    std::unique_ptr<File> f;
    ASSERT_EQ(faults_->Open("C:\\WORK.001", OpenMode::kReadWrite, &f), IoResult::kOk);
    char buf[2];
    IoResult r = c.op == HostOp::kRead ? f->Read(buf, 2, nullptr) : f->Write("xy", 2, nullptr);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(asked, c.code) << ToInt(c.result);
  }
  // A directory call that the user cancels leaves LastDosError at 42.
  faults_->ClearFaults();
  faults_->SetNotReady('D', true);
  SetLastDosError(0);
  SearchRec rec;
  EXPECT_EQ(faults_->FindFirst("D:\\*.*", kAttrAnyFile, &rec), IoResult::kDriveNotReady);
  EXPECT_EQ(LastDosError(), 42);
  // Without a handler the call fails at once.
  SetCriticalErrorHandler(nullptr);
  EXPECT_EQ(faults_->FindFirst("D:\\*.*", kAttrAnyFile, &rec), IoResult::kDriveNotReady);
  EXPECT_EQ(LastDosError(), 152);
}

TEST_F(FaultHostTest, SearchesPassThroughAndFail) {
  WriteHostFile("c/DIR/A", "");
  WriteHostFile("c/DIR/B", "");
  // The count runs over FindNext alone: FindFirst gives A, the first FindNext B, the second fails,
  // and the one after reports no more files.
  faults_->AddFault({HostOp::kFindNext, "DIR", 2, 1, IoResult::kDeviceFault});
  SearchRec rec;
  ASSERT_EQ(faults_->FindFirst("C:\\DIR\\*.*", 0, &rec), IoResult::kOk);
  EXPECT_EQ(rec.name, "A");
  ASSERT_EQ(faults_->FindNext(&rec), IoResult::kOk);
  EXPECT_EQ(rec.name, "B");
  EXPECT_EQ(faults_->FindNext(&rec), IoResult::kDeviceFault);
  EXPECT_EQ(LastDosError(), 154);
  EXPECT_EQ(faults_->FindNext(&rec), IoResult::kNoMoreFiles);
}

// A listing of names is built on the search, so the search's faults reach it too; the
// calls no fault touches pass to the inner host.
TEST_F(FaultHostTest, ListingNamesMeetsSearchFaults) {
  WriteHostFile("c/DIR/A", "");
  Host::DirectoryNames names;
  ASSERT_EQ(faults_->ListNames("C:\\DIR", "*.*", &names), IoResult::kOk);
  EXPECT_EQ(names.files, std::vector<std::string>{"A"});
  const int searches = faults_->Calls(HostOp::kFindFirst);
  // One listing makes two FindFirst calls, so a fault on the first one fails the whole listing.
  EXPECT_EQ(searches, 2);
  faults_->AddFault({HostOp::kFindFirst, "DIR", 1, 1, IoResult::kDeviceFault});
  EXPECT_EQ(faults_->ListNames("C:\\DIR", "*.*", &names), IoResult::kDeviceFault);
  // Calls that no fault touches give the inner host's answers.
  EXPECT_EQ(faults_->StartDirectory(), real_->StartDirectory());
  EXPECT_EQ(faults_->CurrentDrive(), real_->CurrentDrive());
}

TEST_F(FaultHostTest, IsTheCurrentHostForAScope) {
  {
    // The wrapper is CurrentHost only until the end of this block.
    ScopedHost use(faults_.get());
    EXPECT_EQ(&CurrentHost(), faults_.get());
    // Bell goes through CurrentHost to the wrapper, which counts it.
    CurrentHost().Bell();
    EXPECT_EQ(faults_->Bells(), 1);
  }
  EXPECT_NE(&CurrentHost(), faults_.get());
}

}  // namespace
}  // namespace qv
