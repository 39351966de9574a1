// The byte stream over host files: DOS paths through the current host, all-or-nothing
// reads, buffered writes that report the medium's answer, and Sync reaching the host.
#include "framework/stream/host_file_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "host/critical_error.h"
#include "host/fault_host.h"
#include "host/posix_host.h"

namespace qv::stream {
namespace {

class HostFileStreamTest : public ::testing::Test {
 protected:
  // SetUp gives each test a fresh directory named after the test, under QV_TEST_TMP or /tmp, and
  // first removes whatever an earlier run left there. Drive C maps to its "c" subdirectory, which
  // is also the working directory, so a bare name such as "DATA.BIN" resolves there too. The real
  // host is wrapped in a FaultHost, and the ScopedHost makes that wrapper current, so every stream
  // call passes through the layer that counts calls and injects failures.
  void SetUp() override {
    const char* tmp = std::getenv("QV_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::string(tmp ? tmp : "/tmp") + "/hfs_" + info->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/c");
    PosixHostConfig config;
    config.drives = "C=" + dir_ + "/c";
    config.working_dir = dir_ + "/c";
    std::string error;
    real_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(real_) << error;
    faults_ = std::make_unique<FaultHost>(real_.get());
    use_ = std::make_unique<ScopedHost>(faults_.get());
    SetCriticalErrorHandler(nullptr);
  }
  // Reads the file straight from the host directory, bypassing the stream, so the test sees only
  // the bytes that actually reached the disk.
  std::string Contents(const std::string& name) {
    std::ifstream in(dir_ + "/c/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
  std::unique_ptr<PosixHost> real_;
  std::unique_ptr<FaultHost> faults_;
  // Members are destroyed in reverse order, so the ScopedHost goes first, then the FaultHost, then
  // the PosixHost it wraps.
  std::unique_ptr<ScopedHost> use_;
};

TEST_F(HostFileStreamTest, WritesThenReadsBackAcrossTheBuffer) {
  // iota on uint8_t wraps every 256 values, so byte i holds i mod 256; for example data[9998] is
  // 9998 - 39*256 = 14.
  std::vector<uint8_t> data(10000);
  std::iota(data.begin(), data.end(), 0);
  {
    HostFileStream out;
    ASSERT_EQ(out.Open("C:\\DATA.BIN", HostFileStream::Mode::kCreate), IoResult::kOk);
    ASSERT_TRUE(out.Write(data.data(), 3));         // buffered
    ASSERT_TRUE(out.Write(data.data() + 3, 5000));  // larger than the buffer
    ASSERT_TRUE(out.Write(data.data() + 5003, 4997));
    EXPECT_EQ(out.Position(), 10000);
    EXPECT_EQ(out.Size(), 10000);
    ASSERT_TRUE(out.Sync());
    ASSERT_TRUE(out.Close());
    // Sync followed by Close must reach the host flush exactly once between them.
    EXPECT_EQ(faults_->Calls(HostOp::kFlush), 1);
  }
  EXPECT_EQ(Contents("DATA.BIN").size(), 10000u);
  HostFileStream in;
  ASSERT_EQ(in.Open("DATA.BIN", HostFileStream::Mode::kRead), IoResult::kOk);
  EXPECT_EQ(in.Size(), 10000);
  std::vector<uint8_t> back(10000);
  ASSERT_TRUE(in.Read(back.data(), 1));
  ASSERT_TRUE(in.Read(back.data() + 1, 9999));
  EXPECT_EQ(back, data);
  EXPECT_EQ(in.Remaining(), 0);
  // At the end: the read fails whole.
  uint8_t more[2] = {0, 0};
  EXPECT_FALSE(in.Read(more, 1));
  EXPECT_EQ(in.result(), IoResult::kDiskRead);
  // Seeking back inside and outside the buffer.
  ASSERT_TRUE(in.Seek(9998));
  ASSERT_TRUE(in.Read(more, 2));
  EXPECT_EQ(more[0], data[9998]);
  ASSERT_TRUE(in.Seek(5));
  ASSERT_TRUE(in.Read(more, 1));
  EXPECT_EQ(more[0], 5);
  // A read that runs past the end fails and says so.
  ASSERT_TRUE(in.Seek(9999));
  // From position 9999 only one byte is left, so a two-byte read is refused whole rather than
  // returning one byte.
  EXPECT_FALSE(in.Read(more, 2));
}

TEST_F(HostFileStreamTest, FailuresOfTheMediumAreKept) {
  HostFileStream missing;
  EXPECT_EQ(missing.Open("C:\\NONE.BIN", HostFileStream::Mode::kRead), IoResult::kFileNotFound);
  EXPECT_FALSE(missing.is_open());
  // The closed stream from the failed open is reused; going above the root of drive C must report
  // kPathNotFound, not kFileNotFound.
  EXPECT_EQ(missing.Open("C:\\..\\..\\ESCAPE", HostFileStream::Mode::kCreate),
            IoResult::kPathNotFound);

  // With a budget of 5000 bytes, the two 3000-byte writes total 6000. The && stops at the first
  // call that fails, the stream must report kDiskWrite, and Close afterwards fails as well.
  faults_->SetWriteBudget("FULL", 5000);
  HostFileStream full;
  ASSERT_EQ(full.Open("FULL.BIN", HostFileStream::Mode::kCreate), IoResult::kOk);
  std::vector<uint8_t> block(3000, 7);
  bool ok = full.Write(block.data(), block.size()) && full.Write(block.data(), block.size()) &&
            full.Sync();
  EXPECT_FALSE(ok);
  EXPECT_EQ(full.result(), IoResult::kDiskWrite);
  EXPECT_FALSE(full.Close());

  // The injected code itself, kDeviceFault, must come back as the stream's result, not a generic
  // read error.
  faults_->AddFault({HostOp::kRead, "DATA", 1, 1, IoResult::kDeviceFault});
  std::ofstream(dir_ + "/c/DATA.BIN") << "abc";
  HostFileStream bad;
  ASSERT_EQ(bad.Open("DATA.BIN", HostFileStream::Mode::kRead), IoResult::kOk);
  char c;
  EXPECT_FALSE(bad.Read(&c, 1));
  EXPECT_EQ(bad.result(), IoResult::kDeviceFault);

  faults_->AddFault({HostOp::kFlush, "SYNC", 1, 1, IoResult::kDeviceFault});
  HostFileStream sync;
  ASSERT_EQ(sync.Open("SYNC.BIN", HostFileStream::Mode::kCreate), IoResult::kOk);
  // The one-byte write succeeds, so the flush fault can only surface through Sync, and its code
  // must be kept.
  ASSERT_TRUE(sync.Write("x", 1));
  EXPECT_FALSE(sync.Sync());
  EXPECT_EQ(sync.result(), IoResult::kDeviceFault);
}

}  // namespace
}  // namespace qv::stream
