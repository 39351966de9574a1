#include "host/posix_host.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>

#include "host/directory_cache.h"
#include "host_fixture.h"

namespace qv {
namespace {

TEST(IoResultFromErrno, EveryRowOfTheTable) {
  struct Case {
    int err;
    ErrnoSite site;
    IoResult result;
  } cases[] = {
      {ENOENT, ErrnoSite::kFile, IoResult::kFileNotFound},
      {ENOENT, ErrnoSite::kDirectory, IoResult::kPathNotFound},
      {ENOTDIR, ErrnoSite::kFile, IoResult::kPathNotFound},
      {ENAMETOOLONG, ErrnoSite::kFile, IoResult::kPathNotFound},
      {EMFILE, ErrnoSite::kFile, IoResult::kTooManyOpenFiles},
      {ENFILE, ErrnoSite::kFile, IoResult::kTooManyOpenFiles},
      {EACCES, ErrnoSite::kFile, IoResult::kAccessDenied},
      {EPERM, ErrnoSite::kFile, IoResult::kAccessDenied},
      {EISDIR, ErrnoSite::kFile, IoResult::kAccessDenied},
      {EEXIST, ErrnoSite::kFile, IoResult::kAccessDenied},
      {ENOTEMPTY, ErrnoSite::kFile, IoResult::kAccessDenied},
      {EBADF, ErrnoSite::kFile, IoResult::kInvalidHandle},
      {EXDEV, ErrnoSite::kFile, IoResult::kNotSameDevice},
      {ENOSPC, ErrnoSite::kFile, IoResult::kDiskWrite},
      {EDQUOT, ErrnoSite::kFile, IoResult::kDiskWrite},
      {EFBIG, ErrnoSite::kFile, IoResult::kDiskWrite},
      {EROFS, ErrnoSite::kFile, IoResult::kWriteProtected},
      {EIO, ErrnoSite::kFile, IoResult::kDeviceFault},
      {0, ErrnoSite::kFile, IoResult::kOk},
  };
  for (const Case& c : cases) EXPECT_EQ(IoResultFromErrno(c.err, c.site), c.result) << c.err;
}

// The rows that a real host shows without special privileges or hardware.
TEST_F(HostTest, RealErrorsMapOntoIoResults) {
  auto host = MakeHost();
  WriteHostFile("c/DOCS/A.TXT", "abc");
  WriteHostFile("c/DOCS/FULL/X", "x");
  std::unique_ptr<File> f;
  EXPECT_EQ(host->Open("C:\\DOCS\\MISSING.TXT", OpenMode::kRead, &f), IoResult::kFileNotFound);
  EXPECT_EQ(host->Open("C:\\NODIR\\A.TXT", OpenMode::kRead, &f), IoResult::kPathNotFound);
  EXPECT_EQ(host->Open("C:\\DOCS\\A.TXT\\B", OpenMode::kRead, &f), IoResult::kPathNotFound);
  EXPECT_EQ(host->Open("C:\\" + std::string(300, 'n') + "\\X", OpenMode::kRead, &f),
            IoResult::kPathNotFound);
  EXPECT_EQ(host->Open("C:\\DOCS", OpenMode::kRead, &f), IoResult::kAccessDenied);  // EISDIR
  EXPECT_EQ(host->MakeDir("C:\\DOCS"), IoResult::kAccessDenied);                    // EEXIST
  EXPECT_EQ(host->RemoveDir("C:\\DOCS\\FULL"), IoResult::kAccessDenied);            // ENOTEMPTY
  EXPECT_EQ(host->Rename("C:\\DOCS\\A.TXT", "D:\\A.TXT"), IoResult::kNotSameDevice);
  EXPECT_EQ(host->Open("Q:\\A.TXT", OpenMode::kRead, &f), IoResult::kDriveNotReady);

  // A closed file: every call is refused as an invalid handle.
  ASSERT_EQ(host->Open("C:\\DOCS\\A.TXT", OpenMode::kRead, &f), IoResult::kOk);
  ASSERT_EQ(f->Close(), IoResult::kOk);
  char buf[8];
  EXPECT_EQ(f->Read(buf, 1, nullptr), IoResult::kInvalidHandle);
  EXPECT_EQ(f->Close(), IoResult::kInvalidHandle);

  // A read that returns fewer bytes than asked.
  ASSERT_EQ(host->Open("C:\\DOCS\\A.TXT", OpenMode::kRead, &f), IoResult::kOk);
  EXPECT_EQ(f->Read(buf, 8, nullptr), IoResult::kDiskRead);
  ASSERT_EQ(f->Seek(0), IoResult::kOk);
  size_t got = 0;
  EXPECT_EQ(f->Read(buf, 8, &got), IoResult::kOk);
  EXPECT_EQ(got, 3u);
}

TEST_F(HostTest, TooManyOpenFiles) {
  auto host = MakeHost();
  WriteHostFile("c/A", "a");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  std::vector<std::unique_ptr<File>> files;
  // Fill the descriptor table below a small limit, then open one more.
  struct rlimit low = old;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  IoResult r = IoResult::kOk;
  for (int i = 0; i < 80 && Ok(r); ++i) {
    std::unique_ptr<File> f;
    r = host->Open("C:\\A", OpenMode::kRead, &f);
    if (Ok(r)) files.push_back(std::move(f));
  }
  files.clear();
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(r, IoResult::kTooManyOpenFiles);
}

TEST_F(HostTest, PathsNeverLeaveTheirDrive) {
  auto host = MakeHost();
  WriteHostFile("secret", "outside");
  WriteHostFile("c/IN/A", "a");
  ASSERT_EQ(symlink((dir_).c_str(), (dir_ + "/c/OUT").c_str()), 0);
  ASSERT_EQ(symlink((dir_ + "/secret").c_str(), (dir_ + "/c/LINK").c_str()), 0);
  std::unique_ptr<File> f;
  for (const char* path : {"C:\\..\\secret", "C:\\IN\\..\\..\\secret", "..\\secret",
                           "C:\\OUT\\secret", "C:\\OUT\\c\\IN\\A"}) {
    EXPECT_EQ(host->Open(path, OpenMode::kRead, &f), IoResult::kPathNotFound) << path;
    EXPECT_EQ(host->Create(path, &f), IoResult::kPathNotFound) << path;
  }
  EXPECT_EQ(host->Create(std::string("C:\\IN\\x\0y", 9), &f), IoResult::kPathNotFound);
  EXPECT_EQ(host->Create("C:\\IN\\x/../../../secret", &f), IoResult::kPathNotFound);
  // A link as the last component is never followed, for reading or writing.
  EXPECT_EQ(host->Open("C:\\LINK", OpenMode::kRead, &f), IoResult::kAccessDenied);
  EXPECT_EQ(host->Create("C:\\LINK", &f), IoResult::kAccessDenied);
  EXPECT_EQ(ReadHostFile("secret"), "outside");
  EXPECT_EQ(host->ChangeDir("C:\\OUT"), IoResult::kPathNotFound);
}

TEST_F(HostTest, FilesReadWriteSeekTruncateAndTimes) {
  auto host = MakeHost();
  std::unique_ptr<File> f;
  ASSERT_EQ(host->Create("C:\\NEW.DAT", &f), IoResult::kOk);
  EXPECT_EQ(f->DosName(), "C:\\NEW.DAT");
  ASSERT_EQ(f->Write("hello world", 11, nullptr), IoResult::kOk);
  ASSERT_EQ(f->Seek(5), IoResult::kOk);
  ASSERT_EQ(f->Truncate(), IoResult::kOk);
  int64_t size = 0;
  ASSERT_EQ(f->Size(&size), IoResult::kOk);
  EXPECT_EQ(size, 5);
  uint32_t when = PackDosDateTime({1995, 3, 7, 14, 30, 58});
  ASSERT_EQ(f->SetTime(when), IoResult::kOk);
  ASSERT_EQ(f->Write("!", 1, nullptr), IoResult::kOk);  // the time set stays
  ASSERT_EQ(f->Close(), IoResult::kOk);
  EXPECT_EQ(ReadHostFile("c/NEW.DAT"), "hello!");
  uint32_t got = 0;
  ASSERT_EQ(host->GetFileTime("C:\\NEW.DAT", &got), IoResult::kOk);
  EXPECT_EQ(got, when);
  ASSERT_EQ(host->SetFileTime("C:\\NEW.DAT", kDosTimeMin), IoResult::kOk);
  ASSERT_EQ(host->GetFileTime("C:\\NEW.DAT", &got), IoResult::kOk);
  EXPECT_EQ(got, kDosTimeMin);

  // Create empties an existing file; Open never creates one.
  ASSERT_EQ(host->Create("C:\\NEW.DAT", &f), IoResult::kOk);
  ASSERT_EQ(f->Size(&size), IoResult::kOk);
  EXPECT_EQ(size, 0);
  f.reset();
  EXPECT_EQ(host->Open("C:\\OTHER", OpenMode::kReadWrite, &f), IoResult::kFileNotFound);
  EXPECT_FALSE(HostExists("c/OTHER"));
  // Read-only files refuse writes.
  ASSERT_EQ(host->Open("C:\\NEW.DAT", OpenMode::kRead, &f), IoResult::kOk);
  EXPECT_EQ(f->Write("x", 1, nullptr), IoResult::kAccessDenied);
}

TEST_F(HostTest, EraseAndRenameAsOnDos) {
  auto host = MakeHost();
  WriteHostFile("c/A", "a");
  WriteHostFile("c/B", "b");
  EXPECT_EQ(host->Rename("C:\\A", "C:\\B"), IoResult::kAccessDenied);  // never replaces
  EXPECT_EQ(ReadHostFile("c/B"), "b");
  EXPECT_EQ(host->Rename("C:\\A", "C:\\SUB\\A"), IoResult::kPathNotFound);
  ASSERT_EQ(host->MakeDir("C:\\SUB"), IoResult::kOk);
  EXPECT_EQ(host->Rename("C:\\A", "C:\\SUB\\A2"), IoResult::kOk);
  EXPECT_EQ(ReadHostFile("c/SUB/A2"), "a");
  EXPECT_EQ(host->Rename("C:\\MISSING", "C:\\X"), IoResult::kFileNotFound);
  EXPECT_EQ(host->Erase("C:\\SUB"), IoResult::kAccessDenied);
  // A read-only file is neither erased nor written.
  ASSERT_EQ(host->SetAttr("C:\\B", kAttrReadOnly), IoResult::kOk);
  EXPECT_EQ(host->Erase("C:\\B"), IoResult::kAccessDenied);
  std::unique_ptr<File> f;
  EXPECT_EQ(host->Create("C:\\B", &f), IoResult::kAccessDenied);
  EXPECT_EQ(host->Open("C:\\B", OpenMode::kWrite, &f), IoResult::kAccessDenied);
  EXPECT_EQ(host->Open("C:\\B", OpenMode::kRead, &f), IoResult::kOk);
  ASSERT_EQ(host->SetAttr("C:\\B", 0), IoResult::kOk);
  EXPECT_EQ(host->Erase("C:\\B"), IoResult::kOk);
  EXPECT_EQ(host->Erase("C:\\B"), IoResult::kFileNotFound);
  EXPECT_EQ(host->Erase("C:\\NODIR\\B"), IoResult::kPathNotFound);
}

// A lock is the process's: another process that holds it refuses it and is named by its
// pid; once that process is gone it is free. The file stays, owner-only, and holds the pid
// of the process that took it last; a link in its place is never followed.
TEST_F(HostTest, LocksAreExclusiveAndNameTheirHolder) {
  auto host = MakeHost();
  std::unique_ptr<HostLock> mine;
  ASSERT_EQ(host->TakeLock("C:\\WORK.LCK", &mine).outcome, LockAttempt::Outcome::kTaken);
  ASSERT_TRUE(mine);
  const std::string my_pid = std::to_string(getpid()) + "\n";
  EXPECT_EQ(ReadHostFile("c/WORK.LCK"), my_pid);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/c/WORK.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  mine.reset();

  // Another process takes it and waits until told to go.
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = open((dir_ + "/c/WORK.LCK").c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    char c = fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(go[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  std::unique_ptr<HostLock> second;
  LockAttempt held = host->TakeLock("C:\\WORK.LCK", &second);
  EXPECT_EQ(held.outcome, LockAttempt::Outcome::kHeldByAnother);
  EXPECT_EQ(held.holder_pid, child);
  EXPECT_FALSE(second);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
  EXPECT_EQ(host->TakeLock("C:\\WORK.LCK", &second).outcome, LockAttempt::Outcome::kTaken);
  second.reset();
  EXPECT_EQ(ReadHostFile("c/WORK.LCK"), my_pid);

  ASSERT_EQ(symlink("/etc/passwd", (dir_ + "/c/LINK.LCK").c_str()), 0);
  EXPECT_EQ(host->TakeLock("C:\\LINK.LCK", &second).outcome, LockAttempt::Outcome::kUnsupported);
  EXPECT_FALSE(second);
  EXPECT_EQ(host->TakeLock("C:\\NODIR\\X.LCK", &second).outcome,
            LockAttempt::Outcome::kUnsupported);
}

TEST_F(HostTest, DirectoriesPerDriveAndTheCurrentDrive) {
  auto host = MakeHost();
  EXPECT_EQ(host->CurrentDrive(), 'C');
  EXPECT_EQ(host->StartDirectory(), "C:\\");
  ASSERT_EQ(host->MakeDir("C:\\WORK"), IoResult::kOk);
  ASSERT_EQ(host->MakeDir("D:\\DATA"), IoResult::kOk);
  ASSERT_EQ(host->ChangeDir("WORK"), IoResult::kOk);
  std::string cur;
  ASSERT_EQ(host->GetCurrentDir(0, &cur), IoResult::kOk);
  EXPECT_EQ(cur, "C:\\WORK");
  // A drive letter makes that drive current; each drive keeps its own directory.
  ASSERT_EQ(host->ChangeDir("D:\\DATA"), IoResult::kOk);
  EXPECT_EQ(host->CurrentDrive(), 'D');
  ASSERT_EQ(host->GetCurrentDir('C', &cur), IoResult::kOk);
  EXPECT_EQ(cur, "C:\\WORK");
  ASSERT_EQ(host->GetCurrentDir('D', &cur), IoResult::kOk);
  EXPECT_EQ(cur, "D:\\DATA");
  std::unique_ptr<File> f;
  ASSERT_EQ(host->Create("C:X.TXT", &f), IoResult::kOk);  // relative to C's directory
  EXPECT_TRUE(HostExists("c/WORK/X.TXT"));
  EXPECT_EQ(host->ChangeDir("D:\\NOPE"), IoResult::kPathNotFound);
  EXPECT_EQ(LastDosError(), 3);
  EXPECT_EQ(host->RemoveDir("D:\\DATA"), IoResult::kAccessDenied);  // D's current directory
  ASSERT_EQ(host->ChangeDir(".."), IoResult::kOk);
  EXPECT_EQ(host->RemoveDir("D:\\DATA"), IoResult::kOk);
  EXPECT_EQ(host->RemoveDir("D:\\DATA"), IoResult::kPathNotFound);
  // The start directory does not move with the current one.
  EXPECT_EQ(host->StartDirectory(), "C:\\");
}

TEST_F(HostTest, StartDirectoryRules) {
  std::filesystem::create_directories(dir_ + "/c/deep/er");
  // The deepest mapped root that holds the working directory.
  PosixHostConfig config;
  config.drives = "C=" + dir_ + ",E=" + dir_ + "/c/deep";
  config.working_dir = dir_ + "/c/deep/er";
  std::string error;
  auto host = PosixHost::Create(config, &error);
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(host->CurrentDrive(), 'E');
  EXPECT_EQ(host->StartDirectory(), "E:\\er");

  // No root holds it and C is free: C is the working directory.
  config.drives = "D=" + dir_ + "/d";
  config.working_dir = dir_ + "/c";
  host = PosixHost::Create(config, &error);
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(host->StartDirectory(), "C:\\");
  EXPECT_EQ(host->Drive('C').host_root, dir_ + "/c");
  EXPECT_EQ(host->DriveMapText(), "C=" + dir_ + "/c,D=" + dir_ + "/d");
  EXPECT_EQ(host->StartDriveForRun(), 'C');

  // C is taken: the first free letter from C: on holds it for the run (E: here), and
  // children get that map.
  config.drives = "C=" + dir_ + "/d,D=" + dir_ + "/d";
  host = PosixHost::Create(config, &error);
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(host->StartDirectory(), "E:\\");
  EXPECT_EQ(host->CurrentDrive(), 'E');
  EXPECT_EQ(host->StartDriveForRun(), 'E');
  EXPECT_EQ(host->Drive('E').host_root, dir_ + "/c");
  EXPECT_EQ(host->DriveMapText(), "C=" + dir_ + "/d,D=" + dir_ + "/d,E=" + dir_ + "/c");

  // Every letter from C: to Z: taken: a clear line that names the variable, and no host.
  std::string all;
  for (char l = 'C'; l <= 'Z'; ++l)
    all += std::string(all.empty() ? "" : ",") + l + "=" + dir_ + "/d";
  config.drives = all;
  host = PosixHost::Create(config, &error);
  EXPECT_FALSE(host);
  EXPECT_NE(error.find("QV_DRIVES"), std::string::npos);

  // A mapped drive that holds it: nothing added.
  config.drives = "C=" + dir_ + "/c";
  host = PosixHost::Create(config, &error);
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(host->StartDriveForRun(), 0);

  // Without a map C: is the working directory.
  config.drives.reset();
  host = PosixHost::Create(config, &error);
  ASSERT_TRUE(host);
  EXPECT_EQ(host->Drives().size(), 1u);
  EXPECT_EQ(host->Drive('C').host_root, dir_ + "/c");

  // A malformed map creates nothing.
  config.drives = "C=" + dir_ + "/c,A=" + dir_ + "/box/*:0";
  host = PosixHost::Create(config, &error);
  EXPECT_FALSE(host);
  EXPECT_FALSE(HostExists("box"));
}

TEST_F(HostTest, CanonicalNamesAndMatchingNames) {
  auto host = MakeHost();
  WriteHostFile("c/Work/Data.BDF", "x");
  std::string name;
  ASSERT_EQ(host->ChangeDir("C:\\Work"), IoResult::kOk);
  ASSERT_EQ(host->CanonicalName("data.bdf", &name), IoResult::kOk);
  EXPECT_EQ(name, "C:\\Work\\data.bdf");  // case kept
  ASSERT_EQ(host->CanonicalName("C:\\", &name), IoResult::kOk);
  EXPECT_EQ(name, dir_ + "/c");  // a root: the host root
  EXPECT_EQ(host->CanonicalName("Q:\\X", &name), IoResult::kDriveNotReady);
  EXPECT_EQ(name, "");
  ASSERT_EQ(host->MatchName("C:\\WORK\\DATA.BDF", &name), IoResult::kOk);
  EXPECT_EQ(name, "C:\\Work\\Data.BDF");
  WriteHostFile("c/Work/DATA.BDF", "y");  // an exact name wins
  ASSERT_EQ(host->MatchName("C:\\WORK\\DATA.BDF", &name), IoResult::kOk);
  EXPECT_EQ(name, "C:\\Work\\DATA.BDF");
  EXPECT_EQ(host->MatchName("C:\\WORK\\NONE.BDF", &name), IoResult::kFileNotFound);
  EXPECT_EQ(host->MatchName("C:\\NONE\\NONE.BDF", &name), IoResult::kPathNotFound);
}

TEST_F(HostTest, AttributesShowAndChangePermissions) {
  auto host = MakeHost();
  WriteHostFile("c/run.sh", "#!/bin/sh\n");
  WriteHostFile("c/.hidden", "");
  std::filesystem::create_directories(dir_ + "/c/.git");
  chmod((dir_ + "/c/run.sh").c_str(), 0644);
  uint8_t attr = 0;
  ASSERT_EQ(host->GetAttr("C:\\run.sh", &attr), IoResult::kOk);
  EXPECT_EQ(attr, kAttrArchive);
  ASSERT_EQ(host->SetAttr("C:\\run.sh", kAttrArchive | kAttrExecute), IoResult::kOk);
  struct stat st;
  stat((dir_ + "/c/run.sh").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // execute where read is allowed
  ASSERT_EQ(host->SetAttr("C:\\run.sh", kAttrReadOnly | kAttrExecute | kAttrHidden), IoResult::kOk);
  stat((dir_ + "/c/run.sh").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0555u);  // read-only keeps execute
  ASSERT_EQ(host->GetAttr("C:\\run.sh", &attr), IoResult::kOk);
  EXPECT_EQ(attr, kAttrArchive | kAttrReadOnly | kAttrExecute);
  ASSERT_EQ(host->SetAttr("C:\\run.sh", 0), IoResult::kOk);
  stat((dir_ + "/c/run.sh").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(host->GetAttr("C:\\.hidden", &attr), IoResult::kOk);
  EXPECT_EQ(attr, kAttrArchive | kAttrHidden);
  ASSERT_EQ(host->GetAttr("C:\\.git", &attr), IoResult::kOk);
  EXPECT_EQ(attr, kAttrDirectory | kAttrHidden);
  EXPECT_EQ(LastDosError(), 0);
  EXPECT_EQ(host->GetAttr("C:\\none", &attr), IoResult::kFileNotFound);
  EXPECT_EQ(LastDosError(), 2);
}

std::vector<std::string> List(Host& host, const std::string& path, uint8_t attr,
                              IoResult* end = nullptr) {
  std::vector<std::string> names;
  SearchRec rec;
  IoResult r;
  for (r = host.FindFirst(path, attr, &rec); Ok(r); r = host.FindNext(&rec))
    names.push_back(rec.name);
  if (end) *end = r;
  return names;
}

TEST_F(HostTest, DirectorySearchOrderMaskAndAttributes) {
  auto host = MakeHost();
  for (const char* name : {"b.txt", "A.TXT", "a.txt", "c.doc", "README", ".profile",
                           "back\\slash.txt", "held\xEF\x81\x9Cslash.txt"})
    WriteHostFile(std::string("c/DIR/") + name, "12345");
  std::filesystem::create_directories(dir_ + "/c/DIR/sub.txt");
  std::filesystem::create_directories(dir_ + "/c/DIR/.cache");
  ASSERT_EQ(symlink("a.txt", (dir_ + "/c/DIR/link.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ + "/c/DIR/fifo.txt").c_str(), 0644), 0);

  using V = std::vector<std::string>;
  // A "\" of a host name is held as U+F05C, in the byte order of the DOS names.
  const std::string held = "back\xEF\x81\x9Cslash.txt";
  // Files only: normal entries, byte order, no links, pipes or names holding U+F05C.
  EXPECT_EQ(List(*host, "C:\\DIR\\*.*", 0),
            (V{"A.TXT", "README", "a.txt", "b.txt", held, "c.doc"}));
  EXPECT_EQ(List(*host, "C:\\DIR\\*.*", kAttrDirectory),
            (V{".", "..", "A.TXT", "README", "a.txt", "b.txt", held, "c.doc", "sub.txt"}));
  EXPECT_EQ(List(*host, "C:\\DIR\\*.*", kAttrDirectory | kAttrHidden),
            (V{".", "..", ".cache", ".profile", "A.TXT", "README", "a.txt", "b.txt", held, "c.doc",
               "sub.txt"}));
  EXPECT_EQ(List(*host, "C:\\DIR\\*.txt", kAttrHidden),
            (V{"A.TXT", "a.txt", "b.txt", held}));  // case ignored
  EXPECT_EQ(List(*host, "C:\\DIR\\?.TXT", kAttrAnyFile), (V{"A.TXT", "a.txt", "b.txt"}));
  IoResult end;
  EXPECT_TRUE(List(*host, "C:\\DIR\\*.zip", kAttrAnyFile, &end).empty());
  EXPECT_EQ(end, IoResult::kNoMoreFiles);
  EXPECT_EQ(LastDosError(), 18);
  EXPECT_TRUE(List(*host, "C:\\DIR\\*.*", kAttrVolume, &end).empty());
  // A root has no "." and "..".
  EXPECT_EQ(List(*host, "C:\\*.*", kAttrDirectory), (V{"DIR"}));
  EXPECT_TRUE(List(*host, "C:\\NONE\\*.*", kAttrAnyFile, &end).empty());
  EXPECT_EQ(end, IoResult::kPathNotFound);

  // The entry's details, and the names that were passed over.
  SearchRec rec;
  ASSERT_EQ(host->FindFirst("C:\\DIR\\*.TXT", 0, &rec), IoResult::kOk);
  EXPECT_EQ(rec.name, "A.TXT");
  EXPECT_EQ(rec.size, 5);
  EXPECT_EQ(rec.attr, kAttrArchive);
  EXPECT_GT(rec.time, kDosTimeMin);
  EXPECT_EQ(rec.passed_over, (V{"held\xEF\x81\x9Cslash.txt"}));
  ASSERT_EQ(host->FindNext(&rec), IoResult::kOk);
  EXPECT_TRUE(rec.passed_over.empty());

  // The held name reaches the host file under its "\" wherever a DOS path names it: opened,
  // matched, given an attribute, renamed and back, and its host path.
  const std::string dos = "C:\\DIR\\" + held;
  std::unique_ptr<File> file;
  ASSERT_EQ(host->Open(dos, OpenMode::kRead, &file), IoResult::kOk);
  char bytes[5];
  size_t got = 0;
  ASSERT_EQ(file->Read(bytes, 5, &got), IoResult::kOk);
  EXPECT_EQ(std::string(bytes, got), "12345");
  file->Close();
  std::string found;
  ASSERT_EQ(host->MatchName("c:\\dir\\BACK\xEF\x81\x9CSLASH.TXT", &found), IoResult::kOk);
  EXPECT_EQ(found, dos);
  std::string host_path;
  ASSERT_EQ(host->HostPath(dos, &host_path), IoResult::kOk);
  EXPECT_EQ(host_path, dir_ + "/c/DIR/back\\slash.txt");
  ASSERT_EQ(host->Rename(dos, "C:\\DIR\\new\xEF\x81\x9Cname"), IoResult::kOk);
  EXPECT_TRUE(HostExists("c/DIR/new\\name"));
  ASSERT_EQ(host->MakeDir("C:\\DIR\\d\xEF\x81\x9Cir"), IoResult::kOk);
  ASSERT_EQ(host->Create("C:\\DIR\\d\xEF\x81\x9Cir\\in", &file), IoResult::kOk);
  file->Close();
  EXPECT_TRUE(HostExists("c/DIR/d\\ir/in"));
}

// The names of a directory as a walk takes them, read from the directory alone, are those
// that the directory search gives (which the general form is built on).
TEST_F(HostTest, ListedNamesAreTheDirectorySearchs) {
  auto host = MakeHost();
  for (const char* name : {"b.txt", "A.TXT", "a.Txt", "c.doc", "README", ".hidden.txt",
                           "back\\slash.txt", "Übung.txt", "x.txt.bak"})
    WriteHostFile(std::string("c/DIR/") + name, "12345");
  for (const char* name : {"sub.txt", ".cache", "docs.2024", "Zed"})
    std::filesystem::create_directories(dir_ + "/c/DIR/" + name);
  ASSERT_EQ(symlink("a.txt", (dir_ + "/c/DIR/link.txt").c_str()), 0);
  ASSERT_EQ(symlink("Zed", (dir_ + "/c/DIR/linkdir").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ + "/c/DIR/fifo.txt").c_str(), 0644), 0);

  using V = std::vector<std::string>;
  struct Case {
    const char* dir;
    const char* mask;
    V files, dirs;
  } const cases[] = {
      {"C:\\DIR", "*.TXT",
       V{".hidden.txt", "A.TXT", "a.Txt", "b.txt", "back\xEF\x81\x9Cslash.txt", "sub.txt",
         "Übung.txt"},
       V{".cache", "Zed", "docs.2024", "sub.txt"}},
      {"C:\\DIR", "*.*",
       V{".cache", ".hidden.txt", "A.TXT", "README", "Zed", "a.Txt", "b.txt",
         "back\xEF\x81\x9Cslash.txt", "c.doc", "docs.2024", "sub.txt", "x.txt.bak", "Übung.txt"},
       V{".cache", "Zed", "docs.2024", "sub.txt"}},
      {"C:", "*.TXT", V{}, V{"DIR"}},
  };
  for (const Case& c : cases) {
    Host::DirectoryNames fast, general;
    ASSERT_EQ(host->ListNames(c.dir, c.mask, &fast), IoResult::kOk) << c.dir << c.mask;
    ASSERT_EQ(host->Host::ListNames(c.dir, c.mask, &general), IoResult::kOk) << c.mask;
    EXPECT_EQ(fast.files, c.files) << c.dir << " " << c.mask;
    EXPECT_EQ(fast.dirs, c.dirs) << c.dir << " " << c.mask;
    EXPECT_EQ(general.files, fast.files) << c.dir << " " << c.mask;
    EXPECT_EQ(general.dirs, fast.dirs) << c.dir << " " << c.mask;
  }
  Host::DirectoryNames none;
  EXPECT_EQ(host->ListNames("C:\\NONE", "*.*", &none), IoResult::kPathNotFound);
  EXPECT_EQ(host->Host::ListNames("C:\\NONE", "*.*", &none), IoResult::kPathNotFound);
  EXPECT_TRUE(none.files.empty() && none.dirs.empty());
}

// What is never listed is still named, with its kind, by the first call of a search.
TEST_F(HostTest, DirectorySearchNamesWhatItDoesNotList) {
  auto host = MakeHost();
  WriteHostFile("c/DIR/a.txt", "12345");
  ASSERT_EQ(symlink("a.txt", (dir_ + "/c/DIR/link.txt").c_str()), 0);
  ASSERT_EQ(symlink("/nowhere", (dir_ + "/c/DIR/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ + "/c/DIR/fifo.txt").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock_path = dir_ + "/c/DIR/sock";
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(sock);

  using Kind = SearchRec::Unlisted::Kind;
  auto named = [](const SearchRec& rec) {
    std::vector<std::pair<std::string, Kind>> out;
    for (const auto& u : rec.unlisted) out.emplace_back(u.name, u.kind);
    return out;
  };
  using Named = std::vector<std::pair<std::string, Kind>>;
  SearchRec rec;
  ASSERT_EQ(host->FindFirst("C:\\DIR\\*.*", kAttrAnyFile, &rec), IoResult::kOk);
  EXPECT_EQ(rec.name, ".");
  EXPECT_EQ(named(rec), (Named{{"dangling", Kind::kLink},
                               {"fifo.txt", Kind::kPipe},
                               {"link.txt", Kind::kLink},
                               {"sock", Kind::kSocket}}));
  ASSERT_EQ(host->FindNext(&rec), IoResult::kOk);
  EXPECT_TRUE(rec.unlisted.empty());
  // The mask applies to them as to the rest; a device lies outside any drive here.
  ASSERT_EQ(host->FindFirst("C:\\DIR\\*.TXT", kAttrAnyFile, &rec), IoResult::kOk);
  EXPECT_EQ(named(rec), (Named{{"fifo.txt", Kind::kPipe}, {"link.txt", Kind::kLink}}));
  auto dev = MakeHost("E=/dev");
  ASSERT_EQ(dev->FindFirst("E:\\NULL", kAttrAnyFile, &rec), IoResult::kNoMoreFiles);
  EXPECT_EQ(named(rec), (Named{{"null", Kind::kDevice}}));
}

// The program's own files are private whatever the umask; other files follow it.
TEST_F(HostTest, OwnerOnlyFiles) {
  auto host = MakeHost();
  const mode_t old_mask = umask(022);
  auto mode = [&](const std::string& rel) {
    struct stat st;
    EXPECT_EQ(stat((dir_ + "/" + rel).c_str(), &st), 0) << rel;
    return st.st_mode & 0777;
  };
  std::unique_ptr<File> f;
  ASSERT_EQ(host->Create("C:\\SHARED", &f), IoResult::kOk);
  f.reset();
  ASSERT_EQ(host->Create("C:\\PRIVATE", &f, FileAccess::kOwnerOnly), IoResult::kOk);
  f.reset();
  // A file that existed with wider permissions is narrowed when it is created again.
  WriteHostFile("c/OLD", "old");
  chmod((dir_ + "/c/OLD").c_str(), 0644);
  ASSERT_EQ(host->Create("C:\\OLD", &f, FileAccess::kOwnerOnly), IoResult::kOk);
  f.reset();
  umask(old_mask);
  EXPECT_EQ(mode("c/SHARED"), 0644u);
  EXPECT_EQ(mode("c/PRIVATE"), 0600u);
  EXPECT_EQ(mode("c/OLD"), 0600u);
  EXPECT_EQ(ReadHostFile("c/OLD"), "");
}

TEST_F(HostTest, CapArithmetic) {
  auto host = MakeHost("A=" + dir_ + "/a:10K");
  std::filesystem::create_directories(dir_ + "/a/SUB");
  WriteHostFile("a/SUB/one", std::string(3000, 'x'));
  WriteHostFile("a/two", std::string(1000, 'y'));
  uint64_t free_bytes = 0;
  ASSERT_EQ(host->FreeSpace('A', &free_bytes), IoResult::kOk);
  EXPECT_EQ(free_bytes, 10240u - 4000u);

  // A write that crosses the cap writes what fits and fails with disk full.
  std::unique_ptr<File> f;
  ASSERT_EQ(host->Create("A:\\VOL.001", &f), IoResult::kOk);
  std::string block(4096, 'z');
  size_t written = 0;
  ASSERT_EQ(f->Write(block.data(), block.size(), &written), IoResult::kOk);
  ASSERT_EQ(host->FreeSpace('A', &free_bytes), IoResult::kOk);
  EXPECT_EQ(free_bytes, 10240u - 8096u);
  EXPECT_EQ(f->Write(block.data(), block.size(), &written), IoResult::kDiskWrite);
  EXPECT_EQ(written, 2144u);
  ASSERT_EQ(host->FreeSpace('A', &free_bytes), IoResult::kOk);
  EXPECT_EQ(free_bytes, 0u);
  // Rewriting inside the file takes no room; cutting it gives room back.
  ASSERT_EQ(f->Seek(0), IoResult::kOk);
  EXPECT_EQ(f->Write(block.data(), 100, &written), IoResult::kOk);
  ASSERT_EQ(f->Seek(1000), IoResult::kOk);
  ASSERT_EQ(f->Truncate(), IoResult::kOk);
  ASSERT_EQ(host->Erase("A:\\two"), IoResult::kOk);
  ASSERT_EQ(host->FreeSpace('A', &free_bytes), IoResult::kOk);
  EXPECT_EQ(free_bytes, 10240u - 4000u);
  ASSERT_EQ(f->Close(), IoResult::kOk);
  EXPECT_EQ(host->DiskFree('A'), 10240 - 4000);

  // More than 2 GiB free counts as 2,147,483,647; a drive without a disk as -1.
  auto big = MakeHost("A=" + dir_ + "/a:4G");
  EXPECT_EQ(big->DiskFree('A'), INT32_MAX);
  EXPECT_EQ(big->DiskFree('Q'), -1);
  // Replacing a file on a capped drive counts its old size out.
  auto host2 = MakeHost("A=" + dir_ + "/a:5000");
  ASSERT_EQ(host2->Create("A:\\SUB\\one", &f), IoResult::kOk);
  EXPECT_EQ(f->Write(block.data(), 4000, &written), IoResult::kOk);
}

// A disk changed by hand at a prompt (the full one taken out, a blank one put in its
// place) has its room counted afresh once the host hears of it, however soon that is.
TEST_F(HostTest, ACapCountsTheNewMediumAfterAChange) {
  auto host = MakeHost("A=" + dir_ + "/a:10K");
  WriteHostFile("a/FULL.001", std::string(9000, 'x'));
  EXPECT_EQ(host->DiskFree('A'), 10240 - 9000);
  std::filesystem::rename(dir_ + "/a", dir_ + "/disk1");
  std::filesystem::create_directories(dir_ + "/a");
  host->MediumChanged('A');
  EXPECT_EQ(host->DiskFree('A'), 10240);
  // The files moved away from the same folder count as well.
  WriteHostFile("a/HALF", std::string(5000, 'y'));
  host->MediumChanged('A');
  EXPECT_EQ(host->DiskFree('A'), 10240 - 5000);
}

TEST_F(HostTest, ChangerDisks) {
  std::filesystem::create_directories(dir_ + "/box");
  auto host = MakeHost("A=" + dir_ + "/box/*:1440K");
  DriveInfo a = host->Drive('A');
  EXPECT_TRUE(a.changer);
  EXPECT_EQ(a.map_root, dir_ + "/box/*");
  EXPECT_EQ(a.disk, 1);
  EXPECT_FALSE(a.ready);  // disk 1 is not in the box yet
  EXPECT_FALSE(HostExists("box/DISK-001"));
  std::unique_ptr<File> f;
  EXPECT_EQ(host->Create("A:\\WORK.001", &f), IoResult::kDriveNotReady);

  ASSERT_EQ(host->InsertDisk('A', 1, true), IoResult::kOk);  // a blank disk is made
  EXPECT_TRUE(host->Drive('A').ready);
  ASSERT_EQ(host->Create("A:\\WORK.001", &f), IoResult::kOk);
  f.reset();
  EXPECT_TRUE(HostExists("box/DISK-001/WORK.001"));
  EXPECT_TRUE(host->DiskInBox('A', 1));
  EXPECT_FALSE(host->DiskInBox('A', 2));
  // A disk of the set that the box does not hold stays out.
  EXPECT_EQ(host->InsertDisk('A', 2, false), IoResult::kDriveNotReady);
  EXPECT_FALSE(host->Drive('A').ready);
  EXPECT_FALSE(HostExists("box/DISK-002"));
  ASSERT_EQ(host->InsertDisk('A', 2, true), IoResult::kOk);
  EXPECT_EQ(host->Drive('A').host_root, dir_ + "/box/DISK-002");
  ASSERT_EQ(host->InsertDisk('A', 1, false), IoResult::kOk);
  ASSERT_EQ(host->Open("A:\\WORK.001", OpenMode::kRead, &f), IoResult::kOk);
  EXPECT_EQ(host->InsertDisk('C', 1, true), IoResult::kAccessDenied);  // no changer
}

// Inside a directory-cache scope the host's own renames, removals and disk changes are
// followed at once; many directories in turn (more than are kept) and the two lookups of a
// rename stay sound; once the scope ends, a change made by another program is seen.
TEST_F(HostTest, KeptDirectoriesFollowTheHostsOwnChanges) {
  std::filesystem::create_directories(dir_ + "/box");
  auto host = MakeHost("A=" + dir_ + "/box/*:1440K");
  std::unique_ptr<File> f;
  auto make = [&](const std::string& path) {
    IoResult r = host->CreateNew(path, &f, FileAccess::kShared);
    f.reset();
    return r;
  };
  ASSERT_EQ(host->MakeDir("C:\\OLD", FileAccess::kShared), IoResult::kOk);
  {
    DirectoryCacheScope kept(*host);
    ASSERT_EQ(make("C:\\OLD\\ONE.TXT"), IoResult::kOk);
    ASSERT_EQ(host->Rename("C:\\OLD", "C:\\NEW"), IoResult::kOk);
    EXPECT_EQ(make("C:\\OLD\\TWO.TXT"), IoResult::kPathNotFound);  // not into NEW
    EXPECT_EQ(make("C:\\NEW\\TWO.TXT"), IoResult::kOk);
    ASSERT_EQ(host->Erase("C:\\NEW\\ONE.TXT"), IoResult::kOk);
    ASSERT_EQ(host->Erase("C:\\NEW\\TWO.TXT"), IoResult::kOk);
    ASSERT_EQ(host->RemoveDir("C:\\NEW"), IoResult::kOk);
    ASSERT_EQ(host->MakeDir("C:\\NEW", FileAccess::kShared), IoResult::kOk);
    EXPECT_EQ(make("C:\\NEW\\THREE.TXT"), IoResult::kOk);
    EXPECT_TRUE(HostExists("c/NEW/THREE.TXT"));

    // Another disk: its own root, not the one kept.
    ASSERT_EQ(host->InsertDisk('A', 1, true), IoResult::kOk);
    ASSERT_EQ(make("A:\\ONE"), IoResult::kOk);
    ASSERT_EQ(host->InsertDisk('A', 2, true), IoResult::kOk);
    ASSERT_EQ(make("A:\\TWO"), IoResult::kOk);
    EXPECT_TRUE(HostExists("box/DISK-001/ONE"));
    EXPECT_TRUE(HostExists("box/DISK-002/TWO"));
    EXPECT_FALSE(HostExists("box/DISK-001/TWO"));

    // Twice as many directories as are kept, a file moved between each two of them.
    for (int i = 0; i < 2 * static_cast<int>(DirectoryCache::kEntries); ++i) {
      const std::string dir = "C:\\D" + std::to_string(i);
      ASSERT_EQ(host->MakeDir(dir, FileAccess::kShared), IoResult::kOk);
      ASSERT_EQ(make(dir + "\\F"), IoResult::kOk);
      if (i > 0) {
        const std::string before = "C:\\D" + std::to_string(i - 1) + "\\F";
        ASSERT_EQ(host->Replace(before, dir + "\\G"), IoResult::kOk) << dir;
      }
    }
    EXPECT_TRUE(HostExists("c/D31/G"));
    EXPECT_FALSE(HostExists("c/D30/F"));
  }
  // The scope is over: a directory another program renamed is no longer there by its name.
  std::filesystem::rename(dir_ + "/c/D1", dir_ + "/c/MOVED");
  EXPECT_EQ(make("C:\\D1\\H"), IoResult::kPathNotFound);
  EXPECT_EQ(make("C:\\MOVED\\H"), IoResult::kOk);
}

// A box that does not exist yet is made with its first blank disk when its parent exists;
// below a parent that is missing (an unmounted medium) the drive stays not ready.
TEST_F(HostTest, ChangerBoxMadeOnlyInsideAnExistingFolder) {
  std::filesystem::create_directories(dir_ + "/media");
  auto host = MakeHost("A=" + dir_ + "/media/set1/*:1440K,B=" + dir_ + "/unmounted/set1/*");
  EXPECT_EQ(host->InsertDisk('A', 1, false), IoResult::kDriveNotReady);
  EXPECT_FALSE(HostExists("media/set1"));
  ASSERT_EQ(host->InsertDisk('A', 1, true), IoResult::kOk);
  EXPECT_TRUE(HostExists("media/set1/DISK-001"));
  EXPECT_TRUE(host->Drive('A').ready);
  ASSERT_EQ(host->InsertDisk('A', 2, true), IoResult::kOk);  // the box is there now
  EXPECT_TRUE(HostExists("media/set1/DISK-002"));

  EXPECT_EQ(host->InsertDisk('B', 1, true), IoResult::kDriveNotReady);
  EXPECT_FALSE(HostExists("unmounted"));
  EXPECT_FALSE(host->Drive('B').ready);
}

// The media lock is one file for every disk of a box (in the box folder, made as for a
// blank disk) or in a plain drive's root, where no directory search lists it: the disk
// still looks empty. A box below a missing folder, a plain drive without a root and a
// read-only medium get no lock and no file.
TEST_F(HostTest, MediaLockLivesBesideTheDisksAndIsNeverListed) {
  std::filesystem::create_directories(dir_ + "/media");
  std::filesystem::create_directories(dir_ + "/plain");
  std::filesystem::create_directories(dir_ + "/ro");
  auto host =
      MakeHost("A=" + dir_ + "/media/set1/*:1440K,B=" + dir_ + "/unmounted/set1/*,P=" + dir_ +
               "/plain,E=" + dir_ + "/gone,F=" + dir_ + "/ro");
  std::unique_ptr<HostLock> a, p;
  ASSERT_EQ(host->TakeMediaLock('A', &a).outcome, LockAttempt::Outcome::kTaken);
  EXPECT_TRUE(a);
  EXPECT_TRUE(HostExists(std::string("media/set1/") + kMediaLockName));
  EXPECT_FALSE(host->DiskInBox('A', 1));  // the box holds no disk yet
  ASSERT_EQ(host->InsertDisk('A', 1, true), IoResult::kOk);
  EXPECT_TRUE(HostExists("media/set1/DISK-001"));

  ASSERT_EQ(host->TakeMediaLock('P', &p).outcome, LockAttempt::Outcome::kTaken);
  EXPECT_TRUE(HostExists(std::string("plain/") + kMediaLockName));
  SearchRec rec;
  EXPECT_EQ(host->FindFirst("P:\\*.*", kAttrAnyFile | kAttrDirectory, &rec),
            IoResult::kNoMoreFiles);
  Host::DirectoryNames names;
  ASSERT_EQ(host->ListNames("P:", "*.*", &names), IoResult::kOk);
  EXPECT_TRUE(names.files.empty());
  // Below the root a file of that name is an ordinary file.
  ASSERT_EQ(host->MakeDir("P:\\SUB"), IoResult::kOk);
  std::unique_ptr<File> f;
  ASSERT_EQ(host->Create(std::string("P:\\SUB\\") + kMediaLockName, &f), IoResult::kOk);
  f.reset();
  ASSERT_EQ(host->ListNames("P:\\SUB", "*.*", &names), IoResult::kOk);
  EXPECT_EQ(names.files, std::vector<std::string>{kMediaLockName});

  std::unique_ptr<HostLock> none;
  LockAttempt unmounted = host->TakeMediaLock('B', &none);
  EXPECT_EQ(unmounted.outcome, LockAttempt::Outcome::kUnsupported);
  EXPECT_EQ(unmounted.error, IoResult::kDriveNotReady);
  EXPECT_FALSE(HostExists("unmounted"));
  EXPECT_EQ(host->TakeMediaLock('E', &none).error, IoResult::kDriveNotReady);
  if (geteuid() != 0) {
    ASSERT_EQ(chmod((dir_ + "/ro").c_str(), 0555), 0);
    LockAttempt ro = host->TakeMediaLock('F', &none);
    EXPECT_EQ(ro.outcome, LockAttempt::Outcome::kUnsupported);
    EXPECT_EQ(ro.error, IoResult::kAccessDenied);
    EXPECT_FALSE(HostExists(std::string("ro/") + kMediaLockName));
    ASSERT_EQ(chmod((dir_ + "/ro").c_str(), 0755), 0);
  }
  EXPECT_FALSE(none);
}

TEST_F(HostTest, CriticalErrorHookOnADriveWithoutADisk) {
  auto host = MakeHost("A=" + dir_ + "/floppy");
  std::unique_ptr<File> f;
  // Without a handler the call fails at once.
  EXPECT_EQ(host->Create("A:\\X", &f), IoResult::kDriveNotReady);

  // Retry after the user "mounts the medium": the call then succeeds.
  int calls = 0;
  SetCriticalErrorHandler([&](int code, int drive) {
    ++calls;
    EXPECT_EQ(code, kCriticalNotReady);
    EXPECT_EQ(drive, 0);
    std::filesystem::create_directories(dir_ + "/floppy");
    return kCriticalRetry;
  });
  EXPECT_EQ(host->Create("A:\\X", &f), IoResult::kOk);
  EXPECT_EQ(calls, 1);

  // Escape: the call fails with its result and LastDosError stays at 42.
  SetCriticalErrorHandler([&](int, int) {
    SetLastDosError(42);
    return kCriticalFail;
  });
  SearchRec rec;
  EXPECT_EQ(host->FindFirst("Q:\\*.*", kAttrAnyFile, &rec), IoResult::kDriveNotReady);
  EXPECT_EQ(LastDosError(), 42);
}

// Retry looks at the drive afresh: a changer's blank disk that could not be made while the
// box's parent was missing is made once the parent is there, a disk folder that appeared is
// used, and the room on a capped drive is counted again.
TEST_F(HostTest, RetryLooksAtTheDriveAfresh) {
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> meanwhile;
    const char* made;  // the disk's folder after the retry
  };
  const Case cases[] = {
      {"the parent appears",
       [](const std::string& d) { std::filesystem::create_directories(d + "/stick"); },
       "stick/set1/DISK-001"},
      {"the box appears",
       [](const std::string& d) { std::filesystem::create_directories(d + "/stick/set1"); },
       "stick/set1/DISK-001"},
      {"the disk appears",
       [](const std::string& d) {
         std::filesystem::create_directories(d + "/stick/set1/DISK-001");
       },
       "stick/set1/DISK-001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_ + "/stick");
    auto host = MakeHost("A=" + dir_ + "/stick/set1/*:40K");
    EXPECT_EQ(host->InsertDisk('A', 1, true), IoResult::kDriveNotReady);
    EXPECT_FALSE(HostExists("stick"));
    int asked = 0;
    SetCriticalErrorHandler([&](int code, int) {
      EXPECT_EQ(code, kCriticalNotReady);
      if (++asked == 1) c.meanwhile(dir_);
      return asked < 3 ? kCriticalRetry : kCriticalFail;
    });
    std::unique_ptr<File> f;
    EXPECT_EQ(host->Create("A:\\WORK.001", &f), IoResult::kOk);
    EXPECT_EQ(asked, 1);
    f.reset();
    EXPECT_TRUE(HostExists(std::string(c.made) + "/WORK.001"));
    SetCriticalErrorHandler(nullptr);
  }
  // Without the parent a retry still answers not ready and makes nothing.
  std::filesystem::remove_all(dir_ + "/stick");
  auto host = MakeHost("A=" + dir_ + "/stick/set1/*");
  EXPECT_EQ(host->InsertDisk('A', 1, true), IoResult::kDriveNotReady);
  int asked = 0;
  SetCriticalErrorHandler([&](int, int) { return ++asked < 3 ? kCriticalRetry : kCriticalFail; });
  std::unique_ptr<File> f;
  EXPECT_EQ(host->Create("A:\\WORK.001", &f), IoResult::kDriveNotReady);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(HostExists("stick"));
  SetCriticalErrorHandler(nullptr);

  // The room on a capped drive is counted again when the user freed some meanwhile.
  auto capped = MakeHost("A=" + dir_ + "/floppy2:10K");
  std::filesystem::create_directories(dir_ + "/floppy2");
  WriteHostFile("floppy2/FULL", std::string(9000, 'x'));
  EXPECT_EQ(capped->DiskFree('A'), 10240 - 9000);
  std::filesystem::remove_all(dir_ + "/floppy2");
  SetCriticalErrorHandler([&](int, int) {
    std::filesystem::create_directories(dir_ + "/floppy2");
    return kCriticalRetry;
  });
  EXPECT_EQ(capped->DiskFree('A'), 10240);
  SetCriticalErrorHandler(nullptr);
}

TEST_F(HostTest, VerifyFlushesAtClose) {
  auto host = MakeHost();
  SetVerify(true);
  EXPECT_TRUE(Verify());
  std::unique_ptr<File> f;
  ASSERT_EQ(host->Create("C:\\V", &f), IoResult::kOk);
  ASSERT_EQ(f->Write("v", 1, nullptr), IoResult::kOk);
  EXPECT_EQ(f->Flush(), IoResult::kOk);
  EXPECT_EQ(f->Close(), IoResult::kOk);
}

TEST_F(HostTest, CommandsRunInTheCurrentDirectoryWithTheirExitCode) {
  auto host = MakeHost();
  ASSERT_EQ(host->MakeDir("C:\\RUN"), IoResult::kOk);
  ASSERT_EQ(host->ChangeDir("C:\\RUN"), IoResult::kOk);
  unsetenv("COMSPEC");
  int code = -1;
  ASSERT_EQ(host->RunCommand("/C pwd > here.txt; echo \"$QV_DRIVES\" > map.txt; exit 3", &code),
            IoResult::kOk);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(ReadHostFile("c/RUN/here.txt"), dir_ + "/c/RUN\n");
  EXPECT_EQ(ReadHostFile("c/RUN/map.txt"), host->DriveMapText() + "\n");
  // A host path put into a command line is quoted: its name cannot change the command.
  std::string evil = dir_ + "/c/RUN/it's $(touch pwned); x";
  WriteHostFile("c/RUN/it's $(touch pwned); x", "data");
  ASSERT_EQ(host->RunCommand("cat " + QuoteForShell(evil) + " > copy.txt", &code), IoResult::kOk);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadHostFile("c/RUN/copy.txt"), "data");
  EXPECT_FALSE(HostExists("c/RUN/pwned"));
  setenv("COMSPEC", "/nonexistent/shell", 1);
  EXPECT_EQ(host->RunCommand("true", &code), IoResult::kFileNotFound);
  unsetenv("COMSPEC");
}

TEST_F(HostTest, DevicesAndMemory) {
  PosixHostConfig config;
  config.drives = "C=" + dir_ + "/c";
  config.devices = "LPT2=" + dir_ + "/printer,COM1=/dev/null";
  config.working_dir = dir_ + "/c";
  config.heap_limit = 0;
  std::string error;
  auto host = PosixHost::Create(config, &error);
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(host->DevicePath(Device::kLpt1), "/dev/lp0");
  std::unique_ptr<File> f;
  EXPECT_NE(host->OpenDevice(Device::kLpt2, &f), IoResult::kOk);  // cannot be opened
  WriteHostFile("printer", "");
  ASSERT_EQ(host->OpenDevice(Device::kLpt2, &f), IoResult::kOk);
  ASSERT_EQ(f->Write("line\n", 5, nullptr), IoResult::kOk);
  ASSERT_EQ(f->Close(), IoResult::kOk);
  EXPECT_EQ(ReadHostFile("printer"), "line\n");
  ASSERT_EQ(host->OpenDevice(Device::kCom1, &f), IoResult::kOk);  // a character device
  EXPECT_EQ(f->Write("line\n", 5, nullptr), IoResult::kOk);
  EXPECT_TRUE(host->LowMemory());  // a heap budget of 0 bytes is used up
  EXPECT_FALSE(MakeHost()->LowMemory());
  EXPECT_GT(host->MemAvailable(), 0u);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(HostTest, TheDosShellGetsItsPromptAndDirectory) {
  auto host = MakeHost();
  ASSERT_EQ(host->MakeDir("C:\\SH"), IoResult::kOk);
  ASSERT_EQ(host->ChangeDir("C:\\SH"), IoResult::kOk);
  // A stand-in for the user's shell that records how it was started.
  WriteHostFile("fake_shell",
                "#!/bin/sh\nprintf '%s|%s|%s' \"$1\" \"$PS1\" \"$(pwd)\" > out.txt\n");
  chmod((dir_ + "/fake_shell").c_str(), 0755);
  const char* old = std::getenv("SHELL");
  std::string saved = old ? old : "";
  setenv("SHELL", (dir_ + "/fake_shell").c_str(), 1);
  unsetenv("PS1");
  int code = -1;
  EXPECT_EQ(host->RunShell("Type EXIT to return. ", &code), IoResult::kOk);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadHostFile("c/SH/out.txt"), "-i|Type EXIT to return. $ |" + dir_ + "/c/SH");
  if (old)
    setenv("SHELL", saved.c_str(), 1);
  else
    unsetenv("SHELL");
  EXPECT_EQ(host->StartPath("QVPRO.PBR"), "C:\\QVPRO.PBR");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Without an installed host and with a malformed drive map, the host layer does not end the
// process: every drive is without a disk and the reason is kept for the program to show.
TEST(CurrentHostTest, AMalformedMapGivesAHostWithoutDrivesAndKeepsTheReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("QV_DRIVES", "C=relative/root", 1);
        SetCurrentHost(nullptr);
        Host& host = CurrentHost();
        std::unique_ptr<File> file;
        const bool refused =
            host.Open("C:\\ANY.TXT", OpenMode::kRead, &file) == IoResult::kDriveNotReady;
        std::exit(refused && !HostInstallError().empty() ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace qv
