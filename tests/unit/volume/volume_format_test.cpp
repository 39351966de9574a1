/*
 * Tests the byte layouts of the volume format and the arithmetic around them: the 32-byte block
 * header, whole block records with their checksum and page counts, the free header and extent
 * head, volume file extensions, and the split of a file size into blocks. Most tests decode known
 * bytes, compare each field, then encode the result back and require the same bytes. The fixture's
 * worked example record is the shared input, patched byte by byte for the hostile cases.
 */
#include "format/volume_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "format/block_checksum.h"
#include "format/block_record.h"
#include "volume_format_fixture.h"

namespace qv::volume {
namespace {

using testing::kExampleRecord;

// The first kBlockHeaderSize bytes of the example record, as the fixed-size span DecodeBlockHeader
// takes.
std::span<const uint8_t, kBlockHeaderSize> ExampleHeaderBytes() {
  return std::span<const uint8_t, kBlockHeaderSize>(kExampleRecord, kBlockHeaderSize);
}

TEST(BlockHeaderFormat, DecodesTheWorkedExample) {
  BlockHeader h = DecodeBlockHeader(ExampleHeaderBytes());
  EXPECT_EQ(h.Signature, 0x7321);
  EXPECT_EQ(h.Version, 1);
  EXPECT_EQ(h.Generation, 2);
  EXPECT_EQ(h.BlockNumber, 1);
  EXPECT_EQ(h.Method, 0);
  EXPECT_EQ(h.PageCount, 1);
  EXPECT_EQ(h.DataLength, 3);
  // Checksum and complement add to 2^32: 0xD6F2 + 0xFFFF290E = 0x100000000, which wraps to 0.
  EXPECT_EQ(h.Checksum, 0x0000D6F2u);
  EXPECT_EQ(h.Complement, 0xFFFF290Eu);
  EXPECT_EQ(h.FileTime, 0u);
  EXPECT_EQ(h.Attributes, 0x20);
  EXPECT_EQ(h.FileSize, 3);
  EXPECT_EQ(h.DriveLetter, 'C');
  EXPECT_EQ(h.PathLength, 2);

  // Encoding the decoded header must give back the record's first bytes exactly.
  std::array<uint8_t, kBlockHeaderSize> again{};
  EncodeBlockHeader(h, again);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), kExampleRecord));
}

// Bytes 0x00..0x1F: every field reads its own bytes, in little-endian order and with the
// signedness of its width.
TEST(BlockHeaderFormat, EveryFieldAtItsOffset) {
  std::array<uint8_t, kBlockHeaderSize> bytes{};
  // Byte i is 0x80 + i, so each field's value names its offsets, and every byte has its high bit
  // set, which shows which fields sign-extend.
  for (int i = 0; i < kBlockHeaderSize; ++i) bytes[i] = static_cast<uint8_t>(0x80 + i);
  BlockHeader h = DecodeBlockHeader(bytes);
  // 0x8180 is bytes 0x80 and 0x81 read little-endian.
  EXPECT_EQ(h.Signature, 0x8180);
  EXPECT_EQ(h.Version, 0x82);
  EXPECT_EQ(h.Generation, 0x8483);
  // BlockNumber, Method and FileSize are signed and come out negative; the fields compared without
  // a cast stay positive, so they are unsigned.
  EXPECT_EQ(h.BlockNumber, static_cast<int32_t>(0x88878685u));
  EXPECT_EQ(h.Method, static_cast<int8_t>(0x89));
  EXPECT_EQ(h.PageCount, 0x8A);
  EXPECT_EQ(h.DataLength, 0x8C8B);
  EXPECT_EQ(h.Checksum, 0x908F8E8Du);
  EXPECT_EQ(h.Complement, 0x94939291u);
  EXPECT_EQ(h.FileTime, 0x98979695u);
  EXPECT_EQ(h.Attributes, 0x99);
  EXPECT_EQ(h.FileSize, static_cast<int32_t>(0x9D9C9B9Au));
  EXPECT_EQ(h.DriveLetter, 0x9E);
  EXPECT_EQ(h.PathLength, 0x9F);
  // Encoding back must restore every byte, so no field loses bits.
  std::array<uint8_t, kBlockHeaderSize> again{};
  EncodeBlockHeader(h, again);
  EXPECT_EQ(again, bytes);
}

using BlockRecordChecksum = ::testing::Test;

TEST_F(BlockRecordChecksum, WorkedExampleVerifiesAndSets) {
  BlockRecord record;
  // The record's literal bytes alone end inside its page.
  ASSERT_EQ(ParseBlockRecord(kExampleRecord, record), RecordStatus::kPastEnd);
  // Padded out to a full 512-byte page, it parses.
  std::vector<uint8_t> page(512, 0);
  std::memcpy(page.data(), kExampleRecord, sizeof kExampleRecord);
  ASSERT_EQ(ParseBlockRecord(page, record), RecordStatus::kOk);
  EXPECT_EQ(record.Path, "\\A");
  EXPECT_EQ(record.Data, (std::vector<uint8_t>{'a', 'b', 'c'}));
  // 55026 is 0xD6F2, the checksum stored in the example.
  EXPECT_EQ(StandardBlockChecksum(record.Header, record.Path, record.Data), 55026u);
  EXPECT_EQ(VerifyBlockChecksum(record), ChecksumState::kOk);

  BlockRecord changed = record;
  changed.Data[1] = 'x';
  EXPECT_EQ(VerifyBlockChecksum(changed), ChecksumState::kBad);
  // Both fields are cleared first to show that SetBlockChecksum computes them from the contents
  // alone.
  changed.Header.Checksum = changed.Header.Complement = 0;
  SetBlockChecksum(changed);
  // The complement is the 32-bit negation of the sum, so the two add to 0 modulo 2^32.
  EXPECT_EQ(changed.Header.Checksum + changed.Header.Complement, 0u);
  EXPECT_EQ(VerifyBlockChecksum(changed), ChecksumState::kOk);

  // A right sum with a complement that does not match is still invalid.
  BlockRecord badComplement = record;
  badComplement.Header.Complement += 1;
  EXPECT_EQ(VerifyBlockChecksum(badComplement), ChecksumState::kBad);
}

TEST(BlockRecordFormat, TheStandardChecksumIsTheOneInUse) {
  BlockRecord record;
  record.Path = "C:\\DOCS\\A.TXT";
  record.Data = {1, 2, 3, 250, 251};
  record.Header.PathLength = static_cast<uint8_t>(record.Path.size());
  record.Header.DataLength = static_cast<uint16_t>(record.Data.size());
  SetBlockChecksum(record);
  std::array<uint8_t, kBlockHeaderSize> bytes{};
  EncodeBlockHeader(record.Header, bytes);
  // Header bytes, path bytes and data go separately to the checker from block_checksum.h, which
  // must accept the sum SetBlockChecksum stored.
  EXPECT_TRUE(qv::VerifyBlockChecksum(
      bytes, std::span(reinterpret_cast<const uint8_t*>(record.Path.data()), record.Path.size()),
      record.Data));
}

TEST(BlockRecordFormat, PageCounts) {
  struct Case {
    int path, data, pages;
  } cases[] = {
      {0, 0, 1},       {2, 3, 1},        {0, 480, 1},   {0, 481, 2},   {1, 479, 1},
      {1, 480, 2},     {255, 0, 1},      {255, 225, 1}, {255, 226, 2}, {0, 32768, 65},
      {20, 32768, 65}, {255, 32784, 65}, {0, 992, 2},   {0, 993, 3},
  };
  // A record is the 32-byte header plus path plus data, rounded up to 512-byte pages with at least
  // one. For example, 32 + 0 + 480 = 512 fits one page and 481 needs two, 32 + 255 + 225 = 512
  // fits one, and 32 + 0 + 32768 = 32800 needs 65.
  for (const Case& c : cases) {
    EXPECT_EQ(RecordPageCount(c.path, c.data), c.pages) << c.path << "+" << c.data;
  }
  // The largest case above, 32 + 255 + 32784 = 33071 bytes, fits within 65 * 512 = 33280.
  EXPECT_EQ(kMaxRecordPages, 65);
}

TEST(BlockRecordFormat, WriteThenReadAMultiPageRecord) {
  BlockRecord record;
  record.Path = "\\DOCS\\REPORT.TXT";
  record.Data.resize(1000);
  for (size_t i = 0; i < record.Data.size(); ++i) record.Data[i] = static_cast<uint8_t>(i * 7);
  record.Header.BlockNumber = 2;
  record.Header.FileSize = 40000;
  // FinishBlockHeader fills the lengths and the page count from Path and Data.
  ASSERT_TRUE(FinishBlockHeader(record));
  EXPECT_EQ(record.Header.PageCount, 3);  // 32 + 16 + 1000 = 1048 bytes

  // Filled with 0xEE so the check below sees the encoder zero the tail.
  std::vector<uint8_t> pages(3 * 512, 0xEE);
  ASSERT_TRUE(EncodeBlockRecord(record, pages));
  EXPECT_EQ(pages[0], 0x21);
  EXPECT_EQ(pages[1], 0x73);
  // Offset 31 is the path length, 16; the path starts right after the header, at 32.
  EXPECT_EQ(pages[31], 16);
  EXPECT_EQ(std::memcmp(pages.data() + 32, "\\DOCS\\REPORT.TXT", 16), 0);
  // Bytes 1048 to 1535, past the record in its third page, must be zero.
  for (size_t i = 1048; i < pages.size(); ++i) ASSERT_EQ(pages[i], 0) << i;

  BlockRecord back;
  ASSERT_EQ(ParseBlockRecord(pages, back), RecordStatus::kOk);
  // The whole header, checksum included, survives the round trip.
  EXPECT_EQ(back.Header, record.Header);
  EXPECT_EQ(back.Path, record.Path);
  EXPECT_EQ(back.Data, record.Data);

  // Too small a buffer, or lengths that disagree with the contents: nothing written.
  std::vector<uint8_t> small(2 * 512, 0xEE);
  EXPECT_FALSE(EncodeBlockRecord(record, small));
  EXPECT_EQ(small[0], 0xEE);
  BlockRecord lying = record;
  // DataLength says 10 while Data holds 1000 bytes.
  lying.Header.DataLength = 10;
  EXPECT_FALSE(EncodeBlockRecord(lying, pages));

  BlockRecord tooLong;
  // 256 characters exceed what the one-byte path length holds.
  tooLong.Path.assign(256, 'x');
  EXPECT_FALSE(FinishBlockHeader(tooLong));
  tooLong.Path.clear();
  tooLong.Data.resize(kMaxDataLength + 1);
  EXPECT_FALSE(FinishBlockHeader(tooLong));
}

// Hostile records: every length in the header is checked before it is used.
TEST(BlockRecordFormat, HostileHeaders) {
  // The cases fix the order of checks. 65535 bytes of data fail as kDataTooLong before the page
  // count is compared, and page count 255 in a 4096-byte buffer fails as kPageCountMismatch before
  // the buffer size is checked. In the too-small case, 32 + 2 + 480 = 514 bytes need two pages
  // while one is claimed.
  struct Case {
    const char* name;
    size_t bufferBytes;
    std::vector<std::pair<int, uint8_t>> patches;  // offset, byte
    RecordStatus expected;
  } cases[] = {
      {"sound", 512, {}, RecordStatus::kOk},
      {"short header", 31, {}, RecordStatus::kShortHeader},
      {"no signature", 512, {{1, 0x74}}, RecordStatus::kBadSignature},
      {"page count 0", 512, {{10, 0}}, RecordStatus::kPageCountZero},
      {"page count too big for the lengths", 1024, {{10, 2}}, RecordStatus::kPageCountMismatch},
      {"page count too small for the lengths",
       512,
       {{11, 0xE0}, {12, 0x01}},
       RecordStatus::kPageCountMismatch},
      {"data length past the buffer (65535)",
       512,
       {{11, 0xFF}, {12, 0xFF}},
       RecordStatus::kDataTooLong},
      {"data length 32785", 512, {{11, 0x11}, {12, 0x80}, {10, 65}}, RecordStatus::kDataTooLong},
      {"pages past the bytes", 1023, {{10, 2}, {11, 0xE0}, {12, 0x01}}, RecordStatus::kPastEnd},
      {"page count 255", 4096, {{10, 255}}, RecordStatus::kPageCountMismatch},
      {"record in a buffer cut inside its page", 40, {}, RecordStatus::kPastEnd},
      {"path length 255 in a short buffer", 100, {{31, 255}}, RecordStatus::kPastEnd},
  };
  for (const Case& c : cases) {
    // Bytes past the example record are 0x5A rather than zero, so reading past the stated lengths
    // meets nonzero data.
    std::vector<uint8_t> page(4096, 0x5A);
    std::memcpy(page.data(), kExampleRecord, sizeof kExampleRecord);
    // Offset 1 is the signature's high byte, 10 the page count, and 11 and 12 the data length, low
    // byte then high.
    for (auto [offset, value] : c.patches) page[offset] = value;
    BlockRecord record;
    // Data starts non-empty so that a failed parse is seen to clear it.
    record.Data.assign(10, 1);
    RecordStatus status =
        ParseBlockRecord(std::span<const uint8_t>(page.data(), c.bufferBytes), record);
    EXPECT_EQ(status, c.expected) << c.name;
    if (status != RecordStatus::kOk) {
      EXPECT_TRUE(record.Data.empty()) << c.name;
      // On failure, the kept path is no longer than the buffer had room for after a header.
      EXPECT_LE(record.Path.size() + kBlockHeaderSize, std::max<size_t>(c.bufferBytes, 32))
          << c.name;
    }
  }
}

TEST(VolumeFormat, FreeHeaderAndExtentHeadOfAFreshVolume) {
  // A fresh volume of 2847 pages: the header names 2846 data pages, all free in one
  // extent at page 1.
  const uint8_t headerBytes[kFreeHeaderSize] = {
      0x21, 0x64, 0x1E, 0x0B, 0x00, 0x00, 0x1E, 0x0B, 0x00,
      0x00, 0x1E, 0x0B, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
  };
  const uint8_t headBytes[kExtentHeadSize] = {0x21, 0x61, 0x1E, 0x0B, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x00};
  FreeHeader header = DecodeFreeHeader(headerBytes);
  // 0x0B1E is 2846: page 0 holds this header and pages 1 to 2846 are data.
  EXPECT_EQ(header, (FreeHeader{0x6421, 2846, 2846, 2846, 1}));
  ExtentHead head = DecodeExtentHead(headBytes);
  EXPECT_EQ(head, (ExtentHead{0x6121, 2846, 0}));

  std::array<uint8_t, kFreeHeaderSize> h{};
  EncodeFreeHeader(header, h);
  EXPECT_TRUE(std::equal(h.begin(), h.end(), headerBytes));
  std::array<uint8_t, kExtentHeadSize> e{};
  EncodeExtentHead(head, e);
  EXPECT_TRUE(std::equal(e.begin(), e.end(), headBytes));

  // Negative numbers are 32-bit signed.
  const uint8_t negative[kExtentHeadSize] = {0x21, 0x61, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFE, 0xFF, 0xFF, 0xFF};
  // FF FF FF FF reads as -1 and FE FF FF FF as -2.
  EXPECT_EQ(DecodeExtentHead(negative), (ExtentHead{0x6121, -1, -2}));
}

TEST(VolumeFormat, VolumeExtensions) {
  struct Case {
    int number;
    const char* extension;  // nullptr: no name
  } cases[] = {
      {1, "001"},    {7, "007"},    {42, "042"},      {999, "999"},     {1000, "A00"},
      {1001, "A01"}, {1099, "A99"}, {1100, "B00"},    {2345, "N45"},    {3599, "Z99"},
      {3600, "FIM"}, {3601, "FIN"}, {17575, "ZZZ"},   {17576, "AAA"},   {21175, "FIL"},
      {0, nullptr},  {-1, nullptr}, {21176, nullptr}, {32767, nullptr},
  };
  // 1 to 999 are three decimal digits. 1000 to 3599 are a letter per hundred past 1000 plus two
  // digits: 2345 is 1345, letter 13 N, then 45. From 3600 on, the letters are the number modulo
  // 17576 in base 26 with A as 0: FIM is 5*676 + 8*26 + 12 = 3600, ZZZ is 17575, 17576 wraps to
  // AAA, and 21175 ends at FIL, which is 3599.
  for (const Case& c : cases) {
    auto ext = VolumeExtension(c.number);
    if (!c.extension) {
      EXPECT_FALSE(ext.has_value()) << c.number;
      continue;
    }
    ASSERT_TRUE(ext.has_value()) << c.number;
    EXPECT_EQ(*ext, c.extension) << c.number;
    // Each extension must map back to its own number.
    EXPECT_EQ(VolumeNumberOfExtension(*ext), c.number) << c.extension;
  }
  // Drive, colon, backslash, base, dot and extension; number 0 has no extension and so no name.
  EXPECT_EQ(VolumeFileName('B', "QVDATA", 7), "B:\\QVDATA.007");
  EXPECT_EQ(VolumeFileName('A', "QVDATA", 1), "A:\\QVDATA.001");
  EXPECT_EQ(VolumeFileName('A', "QVDATA", 0), std::nullopt);
  // Names are kept whole, however long.
  std::string longBase(200, 'n');
  // 3 for the drive prefix, 200 for the base, and 4 for the dot and extension.
  EXPECT_EQ(VolumeFileName('D', longBase, 1000)->size(), 3 + 200 + 4);

  // Letters are accepted in either case.
  EXPECT_EQ(VolumeNumberOfExtension("a00"), 1000);
  EXPECT_EQ(VolumeNumberOfExtension("fim"), 3600);
  // Rejected: zero, wrong lengths, punctuation, and letter-digit mixes outside the two shapes
  // above.
  for (const char* nothing : {"000", "A0", "0A0", "AA0", "A0A", "1.2", "AAAA", ""}) {
    EXPECT_EQ(VolumeNumberOfExtension(nothing), std::nullopt) << nothing;
  }
}

// Every named number has its own extension, and every extension maps back to it.
TEST(VolumeFormat, ExtensionsAreDistinct) {
  std::set<std::string> seen;
  // Walks every named number, so no two can share an extension.
  for (int n = 1; n <= kLastNamedVolume; ++n) {
    std::string ext = *VolumeExtension(n);
    ASSERT_TRUE(seen.insert(ext).second) << n << " " << ext;
    ASSERT_EQ(VolumeNumberOfExtension(ext), n) << ext;
  }
}

}  // namespace
}  // namespace qv::volume

namespace qv::volume {
namespace {

// Blocks, records and each block's length at the edges of a block and of 32-bit sizes.
TEST(BlockArithmetic, CountsAndLengthsAtTheEdges) {
  struct Case {
    int64_t size;
    int64_t blocks, records, first_length, last_length;
  };
  // A block holds at most 32768 bytes. A size of 0 or below has no blocks but still one record,
  // 32769 needs a second block of 1 byte, 2^31 is exactly 65536 full blocks, and 5 more bytes add
  // a 65537th of length 5.
  const Case cases[] = {
      {-1, 0, 1, 0, 0},
      {0, 0, 1, 0, 0},
      {1, 1, 1, 1, 1},
      {32767, 1, 1, 32767, 32767},
      {32768, 1, 1, 32768, 32768},
      {32769, 2, 2, 32768, 1},
      {int64_t{1} << 31, 65536, 65536, 32768, 32768},
      {(int64_t{1} << 31) + 5, 65537, 65537, 32768, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(BlockCount(c.size), c.blocks);
    EXPECT_EQ(RecordCount(c.size), c.records);
    // Records are counted from 1.
    EXPECT_EQ(BlockLength(c.size, 1), c.first_length);
    EXPECT_EQ(BlockLength(c.size, c.records), c.last_length);
    // Past the last record nothing is left.
    EXPECT_EQ(BlockLength(c.size, c.records + 1), 0);
  }
}

}  // namespace
}  // namespace qv::volume
