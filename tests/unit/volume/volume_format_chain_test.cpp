/*
 * Tests the free chain of a volume file held in memory, built from 512-byte pages. Page 0 holds a
 * header: the 0x21 0x64 signature, then four little-endian 32-bit fields (data pages, free pages,
 * largest extent, first free page). Each free extent starts with a head: 0x21 0x61, its length,
 * and the page of the next extent, where 0 ends the chain. ReadFreeChain follows the links from
 * the header and cuts the walk at the first damage, keeping the extents read before it.
 * WriteFreeChain lays the header and heads down from sorted runs, or reports the step where it
 * stopped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "format/free_chain.h"
#include "format/volume_format_file.h"
#include "volume_format_fixture.h"

namespace qv::volume {
namespace {

using testing::BlankImage;
using testing::Put;

// A file of 10 pages: header on page 0 naming page 2 first; extents (2, 3) and (7, 1).
std::vector<uint8_t> TwoExtentImage() {
  // Data pages are 9 because page 0 is the header; free pages are 4 (3 + 1) and the largest extent
  // is 3.
  std::vector<uint8_t> image = BlankImage(10);
  Put(image, 0, {0x21, 0x64, 9, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0});
  // Covers pages 2 to 4 and links to page 7, which lies past its end as a sound link must.
  Put(image, 2, {0x21, 0x61, 3, 0, 0, 0, 7, 0, 0, 0});
  // A next link of 0 ends the chain here.
  Put(image, 7, {0x21, 0x61, 1, 0, 0, 0, 0, 0, 0, 0});
  return image;
}

TEST(FreeChain, ReadsASoundChain) {
  MemoryVolumeFile file(TwoExtentImage());
  FreeChain chain = ReadFreeChain(file);
  EXPECT_EQ(chain.Problem, ChainProblem::kNone);
  EXPECT_EQ(chain.Header, (FreeHeader{0x6421, 9, 4, 3, 2}));
  EXPECT_EQ(chain.FilePages, 10);
  // Each ChainExtent is (page, length, next), so the last one carries the 0 that ended the walk.
  EXPECT_EQ(chain.Extents, (std::vector<ChainExtent>{{2, 3, 7}, {7, 1, 0}}));
  // Both totals are computed from the extents read, not copied from the header: 3 + 1 = 4, and the
  // larger of 3 and 1 is 3.
  EXPECT_EQ(chain.FreePages(), 4);
  EXPECT_EQ(chain.LargestExtent(), 3);
}

// Damaged chains are cut where they go wrong; the extents before the cut are kept.
TEST(FreeChain, CutsDamagedChains) {
  // A case patches `bytes` into a fresh image starting at `page`, then may cut the file to
  // `fileBytes`; extentsKept and problemPage say where the walk had to stop.
  struct Case {
    const char* name;
    int page;  // where to patch
    std::vector<uint8_t> bytes;
    int fileBytes;  // 0: keep 10 pages
    ChainProblem problem;
    size_t extentsKept;
    int32_t problemPage;
  } cases[] = {
      {"loop to the first extent",
       7,
       {0x21, 0x61, 1, 0, 0, 0, 2, 0, 0, 0},
       0,
       ChainProblem::kLoop,
       2,
       2},
      {"extent naming itself",
       7,
       {0x21, 0x61, 1, 0, 0, 0, 7, 0, 0, 0},
       0,
       ChainProblem::kLoop,
       2,
       7},
      {"link backwards to a page not in the chain",
       7,
       {0x21, 0x61, 1, 0, 0, 0, 1, 0, 0, 0},
       0,
       ChainProblem::kOutOfOrder,
       2,
       1},
      {"link inside the extent it leaves",
       2,
       {0x21, 0x61, 3, 0, 0, 0, 3, 0, 0, 0},
       0,
       ChainProblem::kOverlap,
       1,
       3},
      {"negative link",
       2,
       {0x21, 0x61, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
       0,
       ChainProblem::kOutsideFile,
       1,
       -1},
      {"link past the end of the file",
       7,
       {0x21, 0x61, 1, 0, 0, 0, 10, 0, 0, 0},
       0,
       ChainProblem::kOutsideFile,
       2,
       10},
      {"link far past the end",
       7,
       {0x21, 0x61, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F},
       0,
       ChainProblem::kOutsideFile,
       2,
       0x7FFFFFFF},
      {"first free page past the end",
       0,
       {0x21, 0x64, 9, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 12, 0, 0, 0},
       0,
       ChainProblem::kOutsideFile,
       0,
       12},
      {"first free page negative",
       0,
       {0x21, 0x64, 9, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF},
       0,
       ChainProblem::kOutsideFile,
       0,
       -2},
      {"link to a page that is no extent",
       2,
       {0x21, 0x61, 3, 0, 0, 0, 5, 0, 0, 0},
       0,
       ChainProblem::kNotAnExtent,
       1,
       5},
      {"extent of length 0",
       7,
       {0x21, 0x61, 0, 0, 0, 0, 0, 0, 0, 0},
       0,
       ChainProblem::kBadLength,
       1,
       7},
      {"extent of negative length",
       7,
       {0x21, 0x61, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
       0,
       ChainProblem::kBadLength,
       1,
       7},
      {"extent running past the end",
       7,
       {0x21, 0x61, 4, 0, 0, 0, 0, 0, 0, 0},
       0,
       ChainProblem::kBadLength,
       1,
       7},
      {"extent head cut off by the end of the file",
       0,
       {},
       7 * 512 + 5,
       ChainProblem::kOutsideFile,
       1,
       7},
      {"page 0 is no free header", 0, {0x21, 0x73}, 0, ChainProblem::kNotAVolume, 0, 0},
      {"file shorter than a header", 0, {}, 17, ChainProblem::kHeaderUnreadable, 0, 0},
  };
  // Every case starts from an untouched two-extent image, so no patch carries over into the next
  // case.
  for (const Case& c : cases) {
    std::vector<uint8_t> image = TwoExtentImage();
    size_t at = static_cast<size_t>(c.page) * 512;
    for (uint8_t b : c.bytes) image[at++] = b;
    // For example, 7 * 512 + 5 bytes leaves only 5 of the 10 head bytes at page 7.
    if (c.fileBytes) image.resize(static_cast<size_t>(c.fileBytes));
    MemoryVolumeFile file(image);
    FreeChain chain = ReadFreeChain(file);
    EXPECT_EQ(chain.Problem, c.problem) << c.name;
    EXPECT_EQ(chain.Extents.size(), c.extentsKept) << c.name;
    EXPECT_EQ(chain.ProblemPage, c.problemPage) << c.name;
  }
}

// A chain of thousands of extents whose last link loops back to the first: the walk ends
// after one pass.
TEST(FreeChain, LongLoopEndsAfterOnePass) {
  // The odd pages 1 to 19999 are 10000 one-page extents, each linking two pages on.
  const int pages = 20001;
  std::vector<uint8_t> image = BlankImage(pages);
  Put(image, 0, {0x21, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
  for (int p = 1; p < pages; p += 2) {
    // The last extent, at page 19999, links back to page 1 and closes the loop.
    int next = p + 2 < pages ? p + 2 : 1;
    // Only the low two link bytes are set, which is enough because every link is below 65536.
    Put(image, p,
        {0x21, 0x61, 1, 0, 0, 0, static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8), 0,
         0});
  }
  MemoryVolumeFile file(image);
  FreeChain chain = ReadFreeChain(file);
  EXPECT_EQ(chain.Problem, ChainProblem::kLoop);
  // All 10000 extents are kept, and the loop is found when the walk comes back to page 1.
  EXPECT_EQ(chain.Extents.size(), 10000u);
  EXPECT_EQ(chain.ProblemPage, 1);
}

TEST(FreeChain, WritesTheBytesOfAFreshVolume) {
  MemoryVolumeFile file(BlankImage(2847));
  // The one run covers every page except the header page.
  const FreeRun runs[] = {{1, 2846}};
  ChainWriteResult result = WriteFreeChain(file, FreeHeader{0x6421, 2846, 2846, 2846, 0}, runs);
  EXPECT_EQ(result.Step, ChainWriteStep::kDone);
  // 2846 is 0x0B1E, so each count appears as the bytes 1E 0B; the first free page is written as 1
  // even though the header passed in says 0.
  const std::vector<uint8_t> header = {0x21, 0x64, 0x1E, 0x0B, 0x00, 0x00, 0x1E, 0x0B, 0x00,
                                       0x00, 0x1E, 0x0B, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  const std::vector<uint8_t> head = {0x21, 0x61, 0x1E, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const auto& bytes = file.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 18), header);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 512, bytes.begin() + 522), head);
  // Writing the chain does not change the file's length.
  EXPECT_EQ(bytes.size(), 2847u * 512);
}

TEST(FreeChain, WritesLinksInOrderAndReadsThemBack) {
  MemoryVolumeFile file(BlankImage(40));
  const FreeRun runs[] = {{3, 2}, {10, 5}, {30, 10}};
  // The header passed in names page 99 as first free; the write replaces it with 3, the start of
  // the first run.
  ASSERT_EQ(WriteFreeChain(file, FreeHeader{0x6421, 39, 17, 10, 99}, runs).Step,
            ChainWriteStep::kDone);
  FreeChain chain = ReadFreeChain(file);
  EXPECT_EQ(chain.Problem, ChainProblem::kNone);
  EXPECT_EQ(chain.Header.FirstFreePage, 3);  // set from the runs, not taken as given
  EXPECT_EQ(chain.Extents, (std::vector<ChainExtent>{{3, 2, 10}, {10, 5, 30}, {30, 10, 0}}));

  // No runs: the header says so and nothing else is written.
  MemoryVolumeFile empty(BlankImage(2));
  // With no runs, the first free page is written as 0, the same value that ends a chain.
  ASSERT_EQ(WriteFreeChain(empty, FreeHeader{0x6421, 1, 0, 0, 1}, {}).Step, ChainWriteStep::kDone);
  EXPECT_EQ(ReadFreeChain(empty).Header.FirstFreePage, 0);
}

TEST(FreeChain, RefusesRunsThatWouldMakeABadChain) {
  // Each list breaks one rule for runs. Since the bytes stay blank, the runs are checked before
  // anything is written.
  const std::vector<std::vector<FreeRun>> bad = {
      {{0, 3}},           // page 0 is the header
      {{5, 0}},           // empty run
      {{5, 3}, {7, 2}},   // overlap
      {{10, 2}, {3, 1}},  // descending
      {{4, 2}, {-1, 1}},  // negative
  };
  for (const auto& runs : bad) {
    MemoryVolumeFile file(BlankImage(20));
    EXPECT_EQ(WriteFreeChain(file, FreeHeader{}, runs).Step, ChainWriteStep::kBadRuns);
    EXPECT_EQ(file.Bytes(), BlankImage(20));
  }
}

// A file that refuses writes reports where the write stopped.
class FailingFile : public MemoryVolumeFile {
 public:
  FailingFile(std::vector<uint8_t> bytes, int64_t failAt)
      : MemoryVolumeFile(std::move(bytes)), failAt_(failAt) {}
  int WriteAt(int64_t offset, std::span<const uint8_t> bytes) override {
    // Only a write starting exactly at failAt_ fails, with the code 101; every other write goes
    // through.
    return offset == failAt_ ? 101 : MemoryVolumeFile::WriteAt(offset, bytes);
  }

 private:
  int64_t failAt_;
};

TEST(FreeChain, ReportsTheFailedWrite) {
  const FreeRun runs[] = {{1, 2}, {5, 1}};
  // Offset 0 is the header's write.
  FailingFile header(BlankImage(8), 0);
  ChainWriteResult r = WriteFreeChain(header, FreeHeader{}, runs);
  EXPECT_EQ(r.Step, ChainWriteStep::kHeader);
  EXPECT_EQ(r.IoResult, 101);
  // 5 * 512 is the head of the second run (5, 1), so the head at page 1 has already been written
  // and the failure is charged to page 5.
  FailingFile extent(BlankImage(8), 5 * 512);
  r = WriteFreeChain(extent, FreeHeader{}, runs);
  EXPECT_EQ(r.Step, ChainWriteStep::kExtent);
  EXPECT_EQ(r.Page, 5);
}

}  // namespace
}  // namespace qv::volume
