#include "volume/format/volume_format_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qv::volume {
namespace {

std::filesystem::path ScratchFile(const char* name) {
  const char* tmp = std::getenv("QV_TEST_TMP");
  std::filesystem::path dir = tmp ? tmp : std::filesystem::temp_directory_path();
  dir /= "volume_format_file";
  std::filesystem::create_directories(dir);
  return dir / name;
}

TEST(PosixVolumeFile, ReadsWritesAndReportsShortReads) {
  std::filesystem::path path = ScratchFile("vol.001");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "!d0123456789";
  }
  int io = -1;
  auto file = PosixVolumeFile::Open(path.string(), /*writable=*/true, io);
  ASSERT_TRUE(file);
  EXPECT_EQ(io, 0);
  EXPECT_EQ(file->Size(), 12);
  std::vector<uint8_t> two(2);
  EXPECT_EQ(file->ReadAt(0, two), 0);
  EXPECT_EQ(two, (std::vector<uint8_t>{'!', 'd'}));
  std::vector<uint8_t> past(5);
  EXPECT_EQ(file->ReadAt(10, past), 100);  // only two bytes there
  EXPECT_EQ(file->ReadAt(100, past), 100);

  const uint8_t last[] = {0xAB};
  EXPECT_EQ(file->WriteAt(1023, last), 0);  // grows the file to two whole pages
  EXPECT_EQ(file->Size(), 1024);
  std::vector<uint8_t> back(1);
  EXPECT_EQ(file->ReadAt(1023, back), 0);
  EXPECT_EQ(back[0], 0xAB);
}

TEST(PosixVolumeFile, OpenFailuresGiveIoResults) {
  int io = 0;
  EXPECT_FALSE(PosixVolumeFile::Open(ScratchFile("missing.001").string(), false, io));
  EXPECT_EQ(io, 2);
  EXPECT_FALSE(PosixVolumeFile::Open(ScratchFile("").parent_path().string(), false, io));
  EXPECT_EQ(io, 5);  // a directory
}

TEST(MemoryVolumeFile, ShortReadsAndGrowth) {
  MemoryVolumeFile file(std::vector<uint8_t>{1, 2, 3});
  std::vector<uint8_t> out(4);
  EXPECT_EQ(file.ReadAt(0, out), 100);
  EXPECT_EQ(file.ReadAt(-1, out), 154);
  const uint8_t bytes[] = {9};
  EXPECT_EQ(file.WriteAt(5, bytes), 0);
  EXPECT_EQ(file.Bytes(), (std::vector<uint8_t>{1, 2, 3, 0, 0, 9}));
}

}  // namespace
}  // namespace qv::volume
