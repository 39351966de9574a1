/*
 * Tests PageScanner, which walks a volume file one page at a time from page 1 and classifies each
 * page as a block record, a free extent, an addition or unknown; it also tests the dump and the
 * read and write helpers built on the scan. HandMadeVolume writes a known mix of pages into a
 * blank image, and ScanAll drives the scanner until AtEnd, collecting page, kind and span. Each
 * ReadNextPage fills a ScannedPage and moves Position by its Span, so damaged lengths must never
 * carry the scan past the file or keep it in place. UnreadablePage fails reads on one page to
 * check that I/O errors stay local to that page.
 */
#include "format/page_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/block_record_file.h"
#include "format/volume_format_dump.h"
#include "format/volume_format_file.h"
#include "volume_format_fixture.h"

namespace qv::volume {
namespace {

using testing::BlankImage;
using testing::Put;
using testing::PutExampleRecord;

// A hand-made volume of 10 pages:
//   0  free header: 9 data pages, 4 free, largest 3, first free page 4
//   1  the worked example record ("\A", data "abc"), sound
//   2  the same record with its last data byte changed: wrong checksum
//   3  an unknown page ("XY")
//   4  free extent of 3 pages, next 8; page 5 holds a stale record the scan must skip
//   7  a record header with page count 0
//   8  free extent of 1 page, next 0
//   9  an extent head whose length (50) runs past the end of the file
std::vector<uint8_t> HandMadeVolume() {
  std::vector<uint8_t> image = BlankImage(10);
  // After the two signature bytes come four 32-bit little-endian counts: 9 data pages, 4 free,
  // largest extent 3 and first free page 4.
  Put(image, 0, {0x21, 0x64, 9, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
  PutExampleRecord(image, 1);
  PutExampleRecord(image, 2);
  // The record's last data byte is at offset 36: 32 header bytes, the 2 path bytes, then "abc" at
  // 34 to 36.
  Put(image, 2, {'x'}, 36);
  Put(image, 3, {'X', 'Y', 1, 2, 3});
  // Length 3 covers pages 4 to 6. The record at page 5 lies inside the extent, so the scan must
  // jump over it.
  Put(image, 4, {0x21, 0x61, 3, 0, 0, 0, 8, 0, 0, 0});
  PutExampleRecord(image, 5);
  PutExampleRecord(image, 7);
  // Offset 10 holds the page count; 0 leaves the checksum unchanged but the record unusable.
  Put(image, 7, {0}, 10);
  Put(image, 8, {0x21, 0x61, 1, 0, 0, 0, 0, 0, 0, 0});
  // 9 + 50 runs far past page 10. The scan must report this page as unknown rather than jump past
  // the end.
  Put(image, 9, {0x21, 0x61, 50, 0, 0, 0, 0, 0, 0, 0});
  return image;
}

struct Seen {
  int32_t page;
  PageKind kind;
  int32_t span;
  bool operator==(const Seen&) const = default;
};

// items may be null when only the page, kind and span are wanted.
std::vector<Seen> ScanAll(VolumeFileIo& file, std::vector<ScannedPage>* items = nullptr) {
  std::vector<Seen> seen;
  PageScanner scanner(file);
  while (!scanner.AtEnd()) {
    ScannedPage item;
    scanner.ReadNextPage(item);
    seen.push_back({item.Page, item.Kind, item.Span});
    if (items) items->push_back(std::move(item));
  }
  return seen;
}

using PageScan = ::testing::Test;

TEST_F(PageScan, HandMadeVolumePageByPage) {
  MemoryVolumeFile file(HandMadeVolume());
  std::vector<ScannedPage> items;
  std::vector<Seen> seen = ScanAll(file, &items);
  // Pages 5 and 6 never appear, because the free extent at page 4 spans them.
  EXPECT_EQ(seen, (std::vector<Seen>{
                      {1, PageKind::kBlock, 1},
                      {2, PageKind::kBlock, 1},
                      {3, PageKind::kUnknown, 1},
                      {4, PageKind::kFree, 3},
                      {7, PageKind::kBlock, 1},
                      {8, PageKind::kFree, 1},
                      {9, PageKind::kUnknown, 1},
                  }));
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].Status, RecordStatus::kOk);
  EXPECT_EQ(items[0].Checksum, ChecksumState::kOk);
  EXPECT_EQ(items[0].Record.Path, "\\A");
  EXPECT_EQ(items[0].Record.Data, (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(items[0].Record.Header.FileSize, 3);

  EXPECT_EQ(items[1].Status, RecordStatus::kOk);
  EXPECT_EQ(items[1].Checksum, ChecksumState::kBad);

  // The first two bytes are read as a little-endian word: 'X' is the low byte and 'Y' the high
  // byte.
  EXPECT_EQ(items[2].Signature, 0x5958);
  EXPECT_FALSE(items[2].BadExtent);

  // ExtentHead holds the signature word, the length and the next free page, as written at page 4.
  EXPECT_EQ(items[3].Extent, (ExtentHead{0x6121, 3, 8}));

  // A record with page count 0 still yields its path, but no data is read. The stored checksum
  // then fails.
  EXPECT_EQ(items[4].Status, RecordStatus::kPageCountZero);
  EXPECT_EQ(items[4].Checksum, ChecksumState::kBad);
  EXPECT_EQ(items[4].Record.Path, "\\A");  // still tells whose block it was
  EXPECT_TRUE(items[4].Record.Data.empty());

  EXPECT_EQ(items[6].Signature, 0x6121);
  EXPECT_TRUE(items[6].BadExtent);
  EXPECT_EQ(items[6].Extent.Length, 50);
}

TEST_F(PageScan, DumpOfTheHandMadeVolume) {
  MemoryVolumeFile file(HandMadeVolume());
  std::string out;
  // true asks for JSON and false for text. The output arrives in pieces through the callback.
  DumpSummary summary = DumpVolume(file, true, [&](std::string_view s) { out += s; });
  const std::string block =
      "\"version\": 1, \"generation\": 2, \"block\": 1, \"method\": 0, \"methodName\": "
      "\"plain\", \"pageCount\": %d, "
      "\"dataLength\": 3, \"fileTime\": 0, \"attr\": 32, \"fileSize\": 3, \"drive\": \"C\", "
      "\"path\": \"\\\\A\", \"checksumOk\": %s%s}";
  // The only changes between block lines are the page, the page count, the checksum result and an
  // optional damage note.
  auto blockLine = [&](int page, int pageCount, const char* ok, const char* damaged = "") {
    char text[400];
    std::snprintf(text, sizeof text, block.c_str(), pageCount, ok, damaged);
    return "    {\"page\": " + std::to_string(page) + ", \"kind\": \"block\", " + text;
  };
  // The chain follows the header's first free page 4, then next 8, and stops at next 0.
  const std::string expected =
      "{\n"
      "  \"header\": {\"dataPages\": 9, \"freePages\": 4, \"largestExtent\": 3, "
      "\"firstFreePage\": 4},\n"
      "  \"chain\": [\n"
      "    {\"page\": 4, \"length\": 3},\n"
      "    {\"page\": 8, \"length\": 1}\n"
      "  ],\n"
      "  \"pages\": [\n" +
      blockLine(1, 1, "true") + ",\n" + blockLine(2, 1, "false") +
      ",\n"
      "    {\"page\": 3, \"kind\": \"unknown\"},\n"
      "    {\"page\": 4, \"kind\": \"free\", \"length\": 3, \"next\": 8},\n" +
      blockLine(7, 0, "false", ", \"damaged\": \"page count 0\", \"holds\": 1") +
      ",\n"
      "    {\"page\": 8, \"kind\": \"free\", \"length\": 1, \"next\": 0},\n"
      "    {\"page\": 9, \"kind\": \"unknown\"}\n"
      "  ]\n"
      "}\n";
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(summary.IsVolume);
  EXPECT_EQ(summary.Chain, ChainProblem::kNone);
  // The two damaged blocks are page 2, with its bad checksum, and page 7, with page count 0.
  EXPECT_EQ(summary.DamagedBlocks, 2);
  EXPECT_EQ(summary.Problems.size(), 2u);

  // The text form names the same items.
  std::string text;
  DumpVolume(file, false, [&](std::string_view s) { text += s; });
  EXPECT_NE(text.find("page 2: block \"C:\\\\A\""), std::string::npos) << text;
  EXPECT_NE(text.find("checksum BAD"), std::string::npos);
  EXPECT_NE(text.find("damaged: page count 0"), std::string::npos);
  EXPECT_NE(text.find("page 3: unknown (signature 0x5958)"), std::string::npos);
  EXPECT_NE(text.find("page 9: unknown: free extent head with length 50"), std::string::npos);
}

// Page 1 of a small file holds the bytes under test; the rest is blank.
TEST_F(PageScan, HostilePages) {
  struct Case {
    const char* name;
    int filePages;
    std::vector<std::pair<int, uint8_t>> patches;  // offset in page 1, byte
    bool exampleRecord;
    PageKind kind;
    int32_t span;
    RecordStatus status;
  } cases[] = {
      {"sound record", 3, {}, true, PageKind::kBlock, 1, RecordStatus::kOk},
      {"page count 0", 3, {{10, 0}}, true, PageKind::kBlock, 1, RecordStatus::kPageCountZero},
      {"page count past the end of the file",
       2,
       {{10, 2}, {11, 0xE0}, {12, 1}},
       true,
       PageKind::kBlock,
       1,
       RecordStatus::kPastEnd},
      {"page count 255",
       3,
       {{10, 255}},
       true,
       PageKind::kBlock,
       1,
       RecordStatus::kPageCountMismatch},
      {"data length 65535",
       3,
       {{11, 0xFF}, {12, 0xFF}},
       true,
       PageKind::kBlock,
       1,
       RecordStatus::kDataTooLong},
      {"path length 255, data 0",
       3,
       {{31, 255}, {11, 0}, {12, 0}},
       true,
       PageKind::kBlock,
       1,
       RecordStatus::kOk},
      {"free extent to the end",
       5,
       {{0, 0x21}, {1, 0x61}, {2, 4}},
       false,
       PageKind::kFree,
       4,
       RecordStatus::kOk},
      {"free extent of length 0",
       5,
       {{0, 0x21}, {1, 0x61}},
       false,
       PageKind::kUnknown,
       1,
       RecordStatus::kOk},
      {"free extent of length -1",
       5,
       {{0, 0x21}, {1, 0x61}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}, {5, 0xFF}},
       false,
       PageKind::kUnknown,
       1,
       RecordStatus::kOk},
      {"free extent one past the end",
       5,
       {{0, 0x21}, {1, 0x61}, {2, 5}},
       false,
       PageKind::kUnknown,
       1,
       RecordStatus::kOk},
      {"free extent of 2^31-1 pages",
       5,
       {{0, 0x21}, {1, 0x61}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}, {5, 0x7F}},
       false,
       PageKind::kUnknown,
       1,
       RecordStatus::kOk},
      {"the free header's signature on a data page",
       3,
       {{0, 0x21}, {1, 0x64}},
       false,
       PageKind::kUnknown,
       1,
       RecordStatus::kOk},
      // A record whose signature took a hit shows every other mark of a record.
      {"a record with one bit of its signature flipped",
       3,
       {{0, 0x20}},
       true,
       PageKind::kBlock,
       1,
       RecordStatus::kBadSignature},
      {"a record hit in its signature and its checksum",
       3,
       {{0, 0x20}, {13, 0x55}},
       true,
       PageKind::kUnknown,
       1,
       RecordStatus::kOk},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = BlankImage(c.filePages);
    Put(image, 0, {0x21, 0x64});
    if (c.exampleRecord) PutExampleRecord(image, 1);
    for (auto [offset, value] : c.patches) Put(image, 1, {value}, offset);
    MemoryVolumeFile file(image);
    PageScanner scanner(file);
    ScannedPage item;
    scanner.ReadNextPage(item);
    EXPECT_EQ(item.Kind, c.kind) << c.name;
    EXPECT_EQ(item.Span, c.span) << c.name;
    EXPECT_EQ(item.Status, c.status) << c.name;
    // The scanner must advance exactly by the reported span, so an impossible length moves it one
    // page only.
    EXPECT_EQ(scanner.Position(), 1 + c.span) << c.name;
    // The scan always ends: at most one step per page.
    int steps = 1;
    // Bounded by the file's page count, so a scanner that stopped advancing fails the test instead
    // of hanging.
    while (!scanner.AtEnd() && steps < c.filePages) {
      scanner.ReadNextPage(item);
      ++steps;
    }
    EXPECT_TRUE(scanner.AtEnd()) << c.name;
  }
}

// A record whose header cannot be trusted moves the scan one page, but the pages its page
// count or its lengths would cover are its own: a rebuild frees none of them.
TEST_F(PageScan, ADamagedRecordHoldsThePagesItMayCover) {
  // Holds counts the pages a damaged record may own. Page count 200 in a 6-page file holds pages 1
  // to 5, up to the end. A data length of 0x400 needs 32+2+1024 = 1058 bytes, three pages.
  struct Case {
    const char* name;
    std::vector<std::pair<int, uint8_t>> patches;
    int32_t span;
    int32_t holds;
  } cases[] = {
      {"sound", {}, 1, 1},
      {"page count 3 for one page of lengths", {{10, 3}}, 1, 3},
      {"page count past the end", {{10, 200}}, 1, 5},
      {"lengths of 3 pages, page count 1", {{11, 0x00}, {12, 0x04}}, 1, 3},
      {"signature hit, page count 1", {{1, 0x72}}, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = BlankImage(6);
    Put(image, 0, {0x21, 0x64});
    PutExampleRecord(image, 1);
    for (auto [offset, value] : c.patches) Put(image, 1, {value}, offset);
    MemoryVolumeFile file(image);
    PageScanner scanner(file);
    ScannedPage item;
    scanner.ReadNextPage(item);
    EXPECT_EQ(item.Kind, PageKind::kBlock) << c.name;
    EXPECT_EQ(item.Span, c.span) << c.name;
    EXPECT_EQ(item.Holds, c.holds) << c.name;
  }
}

TEST_F(PageScan, RecordsOfOurWriterSpanTheirPages) {
  std::vector<uint8_t> image = BlankImage(12);
  Put(image, 0, {0x21, 0x64});
  BlockRecord record;
  record.Path = "\\SRC\\MAIN.CPP";
  // 2145 bytes need ceil(2145/512) = 5 pages. FinishBlockHeader must fill the lengths and page
  // count before SetBlockChecksum sums them.
  record.Data.assign(2100, 0x41);  // 32 + 13 + 2100 bytes
  ASSERT_TRUE(FinishBlockHeader(record));
  SetBlockChecksum(record);
  ASSERT_EQ(record.Header.PageCount, 5);
  // The record starts at byte 2*512, so it occupies pages 2 to 6.
  ASSERT_TRUE(EncodeBlockRecord(record, std::span<uint8_t>(image).subspan(2 * 512)));
  MemoryVolumeFile file(image);
  std::vector<ScannedPage> items;
  std::vector<Seen> seen = ScanAll(file, &items);
  // Page 1 stays blank, so it counts as unknown, as do the five blank pages after the record.
  ASSERT_EQ(seen.size(), 1u + 1u + 5u);  // page 1 unknown, the record, pages 7-11 unknown
  EXPECT_EQ(seen[1], (Seen{2, PageKind::kBlock, 5}));
  EXPECT_EQ(items[1].Checksum, ChecksumState::kOk);
  EXPECT_EQ(items[1].Record.Data, record.Data);
  EXPECT_EQ(seen[2].page, 7);
}

TEST_F(PageScan, RecordsWrittenAndReadAtAPage) {
  MemoryVolumeFile file(BlankImage(4));
  BlockRecord record;
  record.Path = "\\X";
  record.Data.assign(600, 7);
  ASSERT_TRUE(FinishBlockHeader(record));
  SetBlockChecksum(record);
  std::vector<uint8_t> scratch;
  // 600 data bytes plus 32 header and 2 path bytes make 634, so two pages. scratch is a buffer
  // reused across calls.
  RecordWriteResult written = WriteBlockRecordAt(file, 2, record, scratch);
  EXPECT_TRUE(written.Encoded);
  EXPECT_EQ(written.IoResult, 0);
  EXPECT_EQ(file.Bytes()[2 * 512], 0x21);
  EXPECT_EQ(file.Bytes()[2 * 512 + 10], 2);  // two pages

  BlockRecord back;
  RecordReadResult read = ReadBlockRecordAt(file, 2, back, scratch);
  EXPECT_EQ(read.Status, RecordStatus::kOk);
  EXPECT_EQ(back.Data, record.Data);
  EXPECT_EQ(VerifyBlockChecksum(back), ChecksumState::kOk);

  // Page 0, negative pages and pages at or beyond the end all report kPastEnd rather than reading.
  for (int32_t page : {0, -1, 4, 1000}) {
    EXPECT_EQ(ReadBlockRecordAt(file, page, back, scratch).Status, RecordStatus::kPastEnd) << page;
  }
  // Page 1 is blank, so no record signature is found there.
  EXPECT_EQ(ReadBlockRecordAt(file, 1, back, scratch).Status, RecordStatus::kBadSignature);
  // The record's second page would be page 4: past the end of the file.
  ASSERT_TRUE(WriteBlockRecordAt(file, 3, record, scratch).Encoded);
  // Writing at page 3 grew the file. Cutting it back to four pages leaves the record without its
  // second page.
  file.Bytes().resize(4 * 512);
  EXPECT_EQ(ReadBlockRecordAt(file, 3, back, scratch).Status, RecordStatus::kPastEnd);
  // Even a record cut short still reports its path.
  EXPECT_EQ(back.Path, "\\X");

  BlockRecord lying = record;
  // A header whose PathLength disagrees with Path is refused before anything is written.
  lying.Header.PathLength = 9;
  EXPECT_FALSE(WriteBlockRecordAt(file, 1, lying, scratch).Encoded);
  EXPECT_FALSE(WriteBlockRecordAt(file, 0, record, scratch).Encoded);  // page 0 is the header's
}

TEST(PageScanEdges, ShortFiles) {
  // Files under two whole pages have no data page, so the scanner starts at its end.
  for (size_t bytes : {0u, 17u, 512u, 1023u}) {
    MemoryVolumeFile file(std::vector<uint8_t>(bytes, 0));
    PageScanner scanner(file);
    EXPECT_TRUE(scanner.AtEnd()) << bytes;
  }
  // A torn last page does not count: the record on page 1 would need it.
  std::vector<uint8_t> image = BlankImage(2);
  PutExampleRecord(image, 1);
  Put(image, 1, {2, 0xE0, 1}, 10);  // two pages
  // 3*512-1 bytes give two whole pages. The torn third is not counted, so the record's second page
  // lies past the end.
  image.resize(3 * 512 - 1);
  MemoryVolumeFile file(image);
  PageScanner scanner(file);
  EXPECT_EQ(scanner.FilePages(), 2);
  ScannedPage item;
  scanner.ReadNextPage(item);
  EXPECT_EQ(item.Status, RecordStatus::kPastEnd);
  EXPECT_TRUE(scanner.AtEnd());
}

// A file whose reads fail on one page: that page is reported and the scan goes on.
class UnreadablePage : public MemoryVolumeFile {
 public:
  UnreadablePage(std::vector<uint8_t> bytes, int64_t badPage)
      : MemoryVolumeFile(std::move(bytes)), bad_(badPage) {}
  int ReadAt(int64_t offset, std::span<uint8_t> out) override {
    int64_t end = offset + static_cast<int64_t>(out.size());
    // Fails any read whose byte range [offset, end) overlaps the bad page's 512 bytes. A read
    // spanning several pages fails if it touches that one.
    if (offset < (bad_ + 1) * 512 && end > bad_ * 512) return 154;
    return MemoryVolumeFile::ReadAt(offset, out);
  }

 private:
  int64_t bad_;
};

TEST_F(PageScan, UnreadablePagesAreSkipped) {
  std::vector<uint8_t> image = HandMadeVolume();
  {
    // Page 3 cannot be read, yet all seven items still come back; that page is reported as unknown
    // with the read's result.
    UnreadablePage file(image, 3);
    std::vector<ScannedPage> items;
    ScanAll(file, &items);
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[2].Kind, PageKind::kUnknown);
    EXPECT_EQ(items[2].IoResult, 154);
  }
  {
    // The second page of a two-page record cannot be read.
    std::vector<uint8_t> two = BlankImage(4);
    Put(two, 0, {0x21, 0x64});
    PutExampleRecord(two, 1);
    Put(two, 1, {2, 0xE0, 1}, 10);
    // The record on page 1 needs page 2 and is reported unreadable. The scan still moves one page
    // and reports page 2 itself, with its read error, as the second item.
    UnreadablePage file(two, 2);
    std::vector<ScannedPage> items;
    std::vector<Seen> seen = ScanAll(file, &items);
    EXPECT_EQ(items[0].Status, RecordStatus::kUnreadable);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(items[1].IoResult, 154);
    std::string out;
    DumpSummary summary = DumpVolume(file, true, [&](std::string_view s) { out += s; });
    EXPECT_EQ(summary.UnreadablePages, 1);
    EXPECT_EQ(summary.DamagedBlocks, 1);
  }
}

}  // namespace
}  // namespace qv::volume
