// Deferred flushing: inside a scope, written files are flushed after their close, together,
// and a failed flush comes back with the file's name. A pending file keeps its descriptor
// open, so the process's open descriptors show what is pending.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/fault_host.h"
#include "host_fixture.h"

namespace qv {
namespace {

int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

// Open descriptors of files whose path contains `part`.
int OpenFilesNamed(const std::string& part) {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (const dirent* e = readdir(d)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t k = readlink(link.c_str(), target, sizeof target - 1);
    if (k > 0 && std::string(target, static_cast<size_t>(k)).find(part) != std::string::npos) ++n;
  }
  closedir(d);
  return n;
}

class DeferredFlushTest : public HostTest {
 protected:
  // Creates (or opens and rewrites) a file and closes it; the close's result.
  IoResult WriteAndClose(Host& host, const std::string& dos, const std::string& data,
                         bool create = true) {
    std::unique_ptr<File> f;
    IoResult r = create ? host.Create(dos, &f) : host.Open(dos, OpenMode::kReadWrite, &f);
    EXPECT_TRUE(Ok(r)) << dos;
    if (!Ok(r)) return r;
    size_t written = 0;
    EXPECT_TRUE(Ok(f->Write(data.data(), data.size(), &written)));
    return f->Close();
  }
};

TEST_F(DeferredFlushTest, WhichClosesArePutOff) {
  struct Case {
    const char* name;
    bool verify;
    bool in_scope;
    OpenMode mode;
    bool kept;
  };
  const Case cases[] = {
      {"written, verify on, in a scope", true, true, OpenMode::kReadWrite, true},
      {"verify off", false, true, OpenMode::kReadWrite, false},
      {"outside a scope", true, false, OpenMode::kReadWrite, false},
      {"opened for reading", true, true, OpenMode::kRead, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = MakeHost();
    WriteHostFile("c/A.TXT", "old");
    SetVerify(c.verify);
    if (c.in_scope) host->BeginDeferredFlush();
    const int before = OpenDescriptors();
    std::unique_ptr<File> f;
    ASSERT_TRUE(Ok(host->Open("C:\\A.TXT", c.mode, &f)));
    if (c.mode != OpenMode::kRead) {
      ASSERT_TRUE(Ok(f->Write("new", 3, nullptr)));
    }
    ASSERT_TRUE(Ok(f->SetTime(0x5A215C00)));
    EXPECT_TRUE(Ok(f->Close()));
    EXPECT_EQ(f->Close(), IoResult::kInvalidHandle);
    f.reset();
    EXPECT_EQ(OpenDescriptors() - before, c.kept ? 1 : 0);
    // The data and the time are in place at the close, flushed or not.
    EXPECT_EQ(ReadHostFile("c/A.TXT"), c.mode == OpenMode::kRead ? "old" : "new");
    uint32_t time = 0;
    EXPECT_TRUE(Ok(host->GetFileTime("C:\\A.TXT", &time)));
    EXPECT_EQ(time, 0x5A215C00u);
    std::vector<FlushFailure> failures;
    if (c.in_scope) host->EndDeferredFlush(&failures);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(OpenDescriptors() - before, 0);
  }
}

TEST_F(DeferredFlushTest, CapsAndRepeatedClosesOfOneFile) {
  auto host = MakeHost();
  SetVerify(true);
  host->BeginDeferredFlush();
  const int before = OpenDescriptors();
  // A file opened again for each piece keeps one pending flush: the newest close waits
  // for the next one.
  ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\PIECES.BIN", "one")));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\PIECES.BIN", "x", false)));
  EXPECT_EQ(OpenDescriptors() - before, 1);
  // The flushers take the older closes meanwhile; at no close are more than
  // kDeferredFiles files pending, and the close that reaches the cap waits until at most
  // half of them are.
  int most = 0;
  for (size_t i = 1; i + 1 < Host::kDeferredFiles; ++i) {
    ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\F" + std::to_string(i) + ".TXT", "data")));
    most = std::max(most, OpenDescriptors() - before);
  }
  ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\LAST.TXT", "data")));
  most = std::max(most, OpenDescriptors() - before);
  EXPECT_LE(most, static_cast<int>(Host::kDeferredFiles));
  EXPECT_GE(most, 1);
  // The close that makes kDeferredBytes pending waits until less than half of them are:
  // here until both big files are flushed (older small ones may still be in flight).
  const std::string half(Host::kDeferredBytes / 2 + 1, 'b');
  ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\BIG1.BIN", half)));
  ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\BIG2.BIN", half)));
  EXPECT_EQ(OpenFilesNamed("BIG"), 0);
  std::vector<FlushFailure> failures;
  host->EndDeferredFlush(&failures);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(OpenDescriptors() - before, 0);
  EXPECT_EQ(ReadHostFile("c/PIECES.BIN"), "xne");
}

TEST_F(DeferredFlushTest, ScopesNestAndEndingOneFlushes) {
  auto host = MakeHost();
  SetVerify(true);
  const int before = OpenDescriptors();
  {
    DeferredFlushScope outer(*host);
    ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\A.TXT", "a")));
    {
      DeferredFlushScope inner(*host);
      ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\B.TXT", "b")));
      // B, the newest close, waits; A may be in a flusher's hands already.
      EXPECT_EQ(OpenFilesNamed("B.TXT"), 1);
      EXPECT_LE(OpenDescriptors() - before, 2);
    }
    EXPECT_EQ(OpenDescriptors() - before, 0);
    // The outer scope still defers.
    ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\C.TXT", "c")));
    EXPECT_EQ(OpenDescriptors() - before, 1);
  }
  EXPECT_EQ(OpenDescriptors() - before, 0);
  // Closed by the last scope: closes flush at once again.
  ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\D.TXT", "d")));
  EXPECT_EQ(OpenDescriptors() - before, 0);
  // A host destroyed with files pending flushes and closes them.
  host->BeginDeferredFlush();
  ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\E.TXT", "e")));
  EXPECT_EQ(OpenDescriptors() - before, 1);
  host.reset();
  EXPECT_EQ(OpenDescriptors() - before, 0);
  EXPECT_EQ(ReadHostFile("c/E.TXT"), "e");
}

// One batch holds files of two file systems: each is committed, every file is flushed and
// closed, none is reported.
TEST_F(DeferredFlushTest, ABatchOverTwoFileSystems) {
  struct stat shm_st, dir_st;
  const std::string shm = "/dev/shm/qv_deferred_" + std::to_string(getpid());
  if (stat("/dev/shm", &shm_st) != 0 || stat(dir_.c_str(), &dir_st) != 0 ||
      shm_st.st_dev == dir_st.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  std::filesystem::create_directories(shm);
  auto host = MakeHost("E=" + shm);
  SetVerify(true);
  const int before = OpenDescriptors();
  std::vector<FlushFailure> failures;
  {
    DeferredFlushScope scope(*host);
    for (int i = 0; i < 10; ++i) {
      const std::string n = std::to_string(i);
      ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\F" + n + ".TXT", "c" + n)));
      ASSERT_TRUE(Ok(WriteAndClose(*host, "E:\\F" + n + ".TXT", "e" + n)));
    }
    scope.End(&failures);
    EXPECT_EQ(OpenDescriptors() - before, 0);
  }
  EXPECT_TRUE(failures.empty());
  for (int i = 0; i < 10; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(ReadHostFile("c/F" + n + ".TXT"), "c" + n);
    std::ifstream in(shm + "/F" + n + ".TXT");
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "e" + n);
  }
  std::filesystem::remove_all(shm);
}

// A large file written piece by piece, each piece through a close of its own, is one
// pending file holding many bytes: it waits for the next close like any newest close, and
// the closes go on (a flusher that found "enough bytes" but nothing it may take would hold
// the lock and starve them).
TEST_F(DeferredFlushTest, ALargeFileClosedAgainAndAgain) {
  auto host = MakeHost();
  SetVerify(true);
  const std::string piece(uint64_t{4} << 20, 'x');
  std::vector<FlushFailure> failures;
  {
    DeferredFlushScope scope(*host);
    ASSERT_TRUE(Ok(WriteAndClose(*host, "C:\\BIG.DAT", piece)));
    for (int i = 1; i < 12; ++i) {
      std::unique_ptr<File> f;
      ASSERT_TRUE(Ok(host->Open("C:\\BIG.DAT", OpenMode::kReadWrite, &f)));
      ASSERT_TRUE(Ok(f->Seek(static_cast<int64_t>(i * piece.size()))));
      size_t written = 0;
      ASSERT_TRUE(Ok(f->Write(piece.data(), piece.size(), &written)));
      ASSERT_TRUE(Ok(f->Close()));
    }
    EXPECT_EQ(OpenFilesNamed("BIG.DAT"), 1);
    scope.End(&failures);
  }
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/c/BIG.DAT"), 12 * piece.size());
}

TEST_F(DeferredFlushTest, AFailedFlushComesBackWithTheFileName) {
  auto real = MakeHost();
  FaultHost faults(real.get());
  SetVerify(true);
  faults.AddFault({HostOp::kFlush, "B.TXT", 1, 1, IoResult::kDiskWrite});
  faults.AddFault({HostOp::kFlush, "D.TXT", 1, 1, IoResult::kAccessDenied});
  DeferredFlushScope scope(faults);
  for (const char* name : {"C:\\A.TXT", "C:\\B.TXT", "C:\\C.TXT", "C:\\D.TXT"})
    ASSERT_TRUE(Ok(WriteAndClose(faults, name, "data"))) << name;
  // B's second close brings no second failure.
  ASSERT_TRUE(Ok(WriteAndClose(faults, "C:\\B.TXT", "more", false)));
  EXPECT_EQ(faults.Calls(HostOp::kFlush), 0);
  std::vector<FlushFailure> failures;
  scope.End(&failures);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].name, "C:\\B.TXT");
  EXPECT_EQ(failures[0].result, IoResult::kDiskWrite);
  EXPECT_EQ(failures[1].name, "C:\\D.TXT");
  EXPECT_EQ(failures[1].result, IoResult::kAccessDenied);
  // Every file is written whatever its flush gave.
  EXPECT_EQ(ReadHostFile("c/B.TXT"), "more");
  EXPECT_EQ(ReadHostFile("c/D.TXT"), "data");
}

}  // namespace
}  // namespace qv
