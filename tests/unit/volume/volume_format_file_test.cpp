/*
 * Tests the two volume file backends: HostVolumeFile, which reaches a real scratch folder through
 * a PosixHost mapped as drive C, and the in-memory MemoryVolumeFile. Both return numeric result
 * codes, 0 for success and 100 for a read that comes up short. Both grow the file when a write
 * lands past its end.
 */
#include "format/volume_format_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/posix_host.h"
#include "format/host_volume_file.h"

namespace qv::volume {
namespace {

// A volume file through the host layer: C: is a scratch folder.
class HostVolumeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Uses QV_TEST_TMP when it is set, else the system temporary directory.
    const char* tmp = std::getenv("QV_TEST_TMP");
    dir_ = std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path()) /
           "host_volume_file";
    // Emptied first so earlier runs leave nothing behind; SUB exists for the directory case.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "SUB");
    PosixHostConfig config;
    // Drive C is the scratch folder, which is also the working directory.
    config.drives = "C=" + dir_.string();
    config.working_dir = dir_.string();
    std::string error;
    host_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(host_) << error;
    // ScopedHost makes this host current for the test; use_ is declared after host_, so it is
    // destroyed first and the host outlives its use.
    use_ = std::make_unique<ScopedHost>(host_.get());
  }
  std::filesystem::path dir_;
  std::unique_ptr<PosixHost> host_;
  std::unique_ptr<ScopedHost> use_;
};

TEST_F(HostVolumeFileTest, ReadsWritesAndReportsShortReads) {
  std::ofstream(dir_ / "VOL.001", std::ios::binary | std::ios::trunc) << "!d0123456789";
  int io = -1;
  // io receives the open's result code.
  auto file = HostVolumeFile::Open("C:\\vol.001", io);  // found whatever its case
  ASSERT_TRUE(file);
  EXPECT_EQ(io, 0);
  // 12 bytes: two letters and ten digits.
  EXPECT_EQ(file->Size(), 12);
  std::vector<uint8_t> two(2);
  EXPECT_EQ(file->ReadAt(0, two), 0);
  EXPECT_EQ(two, (std::vector<uint8_t>{'!', 'd'}));
  std::vector<uint8_t> past(5);
  // A read that gets fewer bytes than asked returns 100, and so does one that starts past the end.
  EXPECT_EQ(file->ReadAt(10, past), 100);  // only two bytes there
  EXPECT_EQ(file->ReadAt(100, past), 100);

  const uint8_t last[] = {0xAB};
  EXPECT_EQ(file->WriteAt(1023, last), 0);  // grows the file to two whole pages
  EXPECT_EQ(file->Size(), 1024);
  std::vector<uint8_t> back(1);
  EXPECT_EQ(file->ReadAt(1023, back), 0);
  EXPECT_EQ(back[0], 0xAB);

  // Opened for reading only, it refuses to write.
  auto reading = HostVolumeFile::Open("C:\\VOL.001", io, OpenMode::kRead);
  ASSERT_TRUE(reading);
  EXPECT_NE(reading->WriteAt(0, last), 0);
}

TEST_F(HostVolumeFileTest, OpenFailuresGiveIoResults) {
  int io = 0;
  // A missing file gives 2.
  EXPECT_FALSE(HostVolumeFile::Open("C:\\MISSING.001", io));
  EXPECT_EQ(io, 2);
  EXPECT_FALSE(HostVolumeFile::Open("C:\\SUB", io));
  EXPECT_EQ(io, 5);  // a directory
  EXPECT_FALSE(HostVolumeFile::Open("C:\\..\\OUT.001", io));
  EXPECT_EQ(io, 3);  // a path leaving its drive
}

TEST(MemoryVolumeFile, ShortReadsAndGrowth) {
  MemoryVolumeFile file(std::vector<uint8_t>{1, 2, 3});
  std::vector<uint8_t> out(4);
  // Asking four bytes of three gives the short-read code 100.
  EXPECT_EQ(file.ReadAt(0, out), 100);
  // A negative offset gives 154.
  EXPECT_EQ(file.ReadAt(-1, out), 154);
  const uint8_t bytes[] = {9};
  // Writing at offset 5 past a size of 3 fills offsets 3 and 4 with zeros.
  EXPECT_EQ(file.WriteAt(5, bytes), 0);
  EXPECT_EQ(file.Bytes(), (std::vector<uint8_t>{1, 2, 3, 0, 0, 9}));
}

}  // namespace
}  // namespace qv::volume
