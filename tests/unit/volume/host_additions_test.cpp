// Records of host information on the media: their header written down from its table, a
// record that reads back as written, one that a reader of blocks takes for no record of its
// own, the page scan stepping over it, and payloads that are damaged or impossible refused
// with the reason, never read past their end.
#include "format/host_additions.h"

#include <gtest/gtest.h>

#include <vector>

#include "format/page_scan.h"
#include "format/volume_format_file.h"
#include "host/little_endian.h"
#include "volume_format_fixture.h"

namespace qv::volume {
namespace {

HostRecordPayload SamplePayload() {
  HostRecordPayload p;
  p.owners.push_back({0, 0, "root", "root"});
  p.owners.push_back({1000, 100, "ann", ""});
  p.has_directory = true;
  p.directory = {HostKind::kDirectory, 01777, 1, -1, 5, 0, {}};
  p.entries.push_back(
      {"a b.txt",
       3,
       7,
       {HostKind::kFile, 0640, 2, 4102444800, 999999999, (int64_t{3} << 31) + 1, {}}});
  p.entries.push_back({"link", 0, 7, {HostKind::kLink, 0777, 0, 1, 0, 6, "../etc"}});
  return p;
}

TEST(HostAdditions, RecordHeaderAsItsTableSays) {
  AdditionRecord record;
  record.Header.Generation = 0x1234;
  record.Header.DriveLetter = 'D';
  record.Path = "\\DOCS";
  WriteHostRecordPayload(SamplePayload(), record.Payload);
  std::vector<uint8_t> pages;
  ASSERT_TRUE(EncodeAdditionRecord(record, pages));
  ASSERT_EQ(pages.size() % kPageSize, 0u);
  EXPECT_EQ(pages[0], 0x21);
  EXPECT_EQ(pages[1], 0x78);  // "!x"
  EXPECT_EQ(pages[2], kAdditionHostInfo);
  EXPECT_EQ(pages[3], kAdditionLayout);
  EXPECT_EQ(pages[4], 0x34);
  EXPECT_EQ(pages[5], 0x12);
  EXPECT_EQ(pages[6], pages.size() / kPageSize);
  EXPECT_EQ(pages[7], 'D');
  EXPECT_EQ(pages[8], 5);
  EXPECT_EQ(pages[9], 0);
  EXPECT_EQ(pages[10], 0);  // where a block keeps its page count
  EXPECT_EQ(pages[23], 0);
  EXPECT_EQ(std::string(pages.begin() + 24, pages.begin() + 29), "\\DOCS");
  // The checksum and its complement add up to 0.
  const uint32_t sum = LoadU32(&pages[15]) + LoadU32(&pages[19]);
  EXPECT_EQ(sum, 0u);

  AdditionRecord back;
  ASSERT_EQ(ParseAdditionRecord(pages, &back), AdditionStatus::kOk);
  EXPECT_EQ(back.Path, "\\DOCS");
  EXPECT_EQ(back.Header.Generation, 0x1234);
  HostRecordPayload payload;
  ASSERT_EQ(ReadHostRecordPayload(back.Payload, &payload), FieldProblem::kNone);
  ASSERT_EQ(payload.entries.size(), 2u);
  EXPECT_EQ(payload.owners[1].user, "ann");
  EXPECT_EQ(payload.directory.mode, 01777);
  EXPECT_EQ(payload.directory.mtime_sec, -1);
  EXPECT_EQ(payload.entries[0].name, "a b.txt");
  EXPECT_EQ(payload.entries[0].fields.size, (int64_t{3} << 31) + 1);
  EXPECT_EQ(payload.entries[0].fields.mtime_nsec, 999999999u);
  EXPECT_EQ(payload.entries[1].fields.link_target, "../etc");

  // A changed byte anywhere is found; a reserved byte set is no record.
  for (size_t at : {size_t{4}, size_t{30}, size_t{60}}) {
    std::vector<uint8_t> hit = pages;
    hit[at] ^= 0x01;
    EXPECT_EQ(ParseAdditionRecord(hit, &back), AdditionStatus::kBadChecksum) << at;
  }
  std::vector<uint8_t> reserved = pages;
  reserved[10] = 1;
  EXPECT_EQ(ParseAdditionRecord(reserved, &back), AdditionStatus::kBadHeader);
  EXPECT_EQ(ParseAdditionRecord(std::span(pages).first(20), &back), AdditionStatus::kShortHeader);
}

TEST(HostAdditions, PageScanStepsOverARecord) {
  AdditionRecord record;
  record.Path = "\\X";
  record.Payload.assign(700, 0);  // two pages with the header and the path
  WriteHostRecordPayload(SamplePayload(), record.Payload);
  record.Payload.resize(700, 0);
  std::vector<uint8_t> pages;
  ASSERT_TRUE(EncodeAdditionRecord(record, pages));
  ASSERT_EQ(pages.size(), 2u * kPageSize);
  std::vector<uint8_t> image = testing::BlankImage(5);
  std::copy(pages.begin(), pages.end(), image.begin() + kPageSize);
  MemoryVolumeFile file(image);
  PageScanner scan(file);
  ScannedPage item;
  scan.ReadNextPage(item);
  EXPECT_EQ(item.Kind, PageKind::kAddition);
  EXPECT_EQ(item.Span, 2);
  EXPECT_EQ(item.AdditionState, AdditionStatus::kOk);
  EXPECT_EQ(item.Addition.Path, "\\X");
  scan.ReadNextPage(item);
  EXPECT_EQ(item.Page, 3);
  // To a reader of blocks the page is neither a block nor a damaged one.
  BlockHeader h = DecodeBlockHeader(std::span<const uint8_t>(pages).first<kBlockHeaderSize>());
  EXPECT_FALSE(LooksLikeRecord(h, 4));
}

TEST(HostAdditions, DamagedPayloadsAreRefusedWithTheirReason) {
  auto with = [](std::initializer_list<uint8_t> entry) {
    std::vector<uint8_t> b = {0, 0, 1, 1, 'n', 0, 0};  // no owners, no directory, one "n"
    b.insert(b.end(), entry);
    return b;
  };
  std::vector<uint8_t> long_target = with({3, 0, 0, 0, 0, 0xA0, 0x1F});  // 4000 bytes...
  long_target.resize(long_target.size() + 10, 'x');                      // ...of which 10
  std::vector<uint8_t> too_long = with({3, 0, 0, 0, 0, 0x80, 0x20});     // 4096 bytes
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    FieldProblem problem;
  } cases[] = {
      {"cut inside the owners", {2, 0}, FieldProblem::kTruncated},
      {"an owner name with a line break", {1, 0, 0, 2, 'a', '\n', 0}, FieldProblem::kBadName},
      {"an unknown kind", with({4}), FieldProblem::kBadKind},
      {"a mode past twelve bits", with({1, 0x80, 0x40, 0, 0, 0, 0}), FieldProblem::kBadMode},
      {"an owner past the table", with({1, 0, 1, 0, 0, 0}), FieldProblem::kBadOwner},
      {"a billion nanoseconds", with({1, 0, 0, 0, 0x80, 0x94, 0xEB, 0xDC, 0x03, 0}),
       FieldProblem::kBadTime},
      {"a size of 2^48", with({1, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40}),
       FieldProblem::kBadSize},
      {"an empty link target", with({3, 0, 0, 0, 0, 0}), FieldProblem::kBadTarget},
      {"a link target past 4095 bytes", too_long, FieldProblem::kBadTarget},
      {"a link target cut short", long_target, FieldProblem::kTruncated},
      {"a varint that never ends",
       with({1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       FieldProblem::kTruncated},
  };
  for (const Case& c : cases) {
    HostRecordPayload payload;
    EXPECT_EQ(ReadHostRecordPayload(c.bytes, &payload), c.problem) << c.what;
  }
}

}  // namespace
}  // namespace qv::volume
