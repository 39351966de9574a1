#include "format/block_checksum.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace qv {
namespace {

using Header = std::array<std::uint8_t, kBlockHeaderSize>;

// The record: signature 0x7321, version 1, generation 2, block 1, method 0, one page,
// 3 data bytes, file time 0, attributes 0x20, file size 3, drive C, path "\A", data "abc".
// Its checksum is 55,026 (0x0000D6F2) and the complement 0xFFFF290E.
constexpr Header kExample = {
    0x21, 0x73,              // signature "!s"
    0x01,                    // version number
    0x02, 0x00,              // generation
    0x01, 0x00, 0x00, 0x00,  // block number
    0x00,                    // method
    0x01,                    // page count
    0x03, 0x00,              // data length
    0xF2, 0xD6, 0x00, 0x00,  // checksum
    0x0E, 0x29, 0xFF, 0xFF,  // complement
    0x00, 0x00, 0x00, 0x00,  // file time
    0x20,                    // attributes
    0x03, 0x00, 0x00, 0x00,  // file size
    0x43,                    // drive letter
    0x02,                    // path length
};
const std::vector<std::uint8_t> kPath = {'\\', 'A'};
const std::vector<std::uint8_t> kData = {'a', 'b', 'c'};

TEST(BlockChecksumTest, ExampleRecord) {
  EXPECT_EQ(ComputeBlockChecksum(kExample, kPath, kData), 0xD6F2u);
  EXPECT_TRUE(VerifyBlockChecksum(kExample, kPath, kData));

  Header header = kExample;
  for (std::size_t i = kBlockChecksumOffset; i < kBlockChecksumOffset + 8; ++i) header[i] = 0;
  EXPECT_EQ(ComputeBlockChecksum(header, kPath, kData), 0xD6F2u);  // fields not summed
  SetBlockChecksum(header, kPath, kData);
  EXPECT_EQ(header, kExample);
}

TEST(BlockChecksumTest, DamageIsDetected) {
  const struct {
    const char* name;
    std::size_t offset;  // header byte to change, or kBlockHeaderSize for the data
    std::uint8_t value;
  } cases[] = {
      {"data byte", kBlockHeaderSize, 'x'},
      {"checksum", 13, 0xF3},
      {"complement only", 17, 0x0F},
      {"file size", 26, 0x04},
      {"data length", 11, 0x02},
      {"path length", 31, 0x01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Header header = kExample;
    std::vector<std::uint8_t> data = kData;
    if (c.offset == kBlockHeaderSize) {
      data[1] = c.value;
    } else {
      header[c.offset] = c.value;
    }
    EXPECT_FALSE(VerifyBlockChecksum(header, kPath, data));
  }
}

TEST(BlockChecksumTest, SignedAndUnsignedFields) {
  // Each row sets one field and gives what it adds to the sum of an all-zero header.
  const struct {
    const char* name;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
    std::uint32_t sum;
  } cases[] = {
      {"signature and version wrap in 16 bits", {{0, 0xFF}, {1, 0xFF}, {2, 0x01}}, 0},
      {"signature taken as signed", {{1, 0x80}}, 0xFFFF8000u},
      {"version carries into the sign", {{0, 0xFF}, {1, 0x7F}, {2, 0x01}}, 0xFFFF8000u},
      {"generation unsigned", {{3, 0xFF}, {4, 0xFF}}, 0xFFFFu},
      {"method signed", {{9, 0xFF}}, 0xFFFFFFFFu},
      {"block number signed 32", {{5, 0xFE}, {6, 0xFF}, {7, 0xFF}, {8, 0xFF}}, 0xFFFFFFFEu},
      {"page count, attributes, drive unsigned",
       {{10, 0xFF}, {25, 0x80}, {30, 0xC7}},
       0xFFu + 0x80u + 0xC7u},
      {"file time", {{21, 0x01}, {24, 0x80}}, 0x80000001u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Header header{};
    for (auto [offset, value] : c.bytes) header[offset] = value;
    EXPECT_EQ(ComputeBlockChecksum(header, {}, {}), c.sum);
  }
}

TEST(BlockChecksumTest, DataSumMatchesWordByWordSum) {
  std::mt19937 rng(11);
  for (std::size_t length : {0u, 1u, 2u, 3u, 31u, 32u, 33u, 64u, 100u, 511u, 32768u, 32784u}) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    std::uint32_t expected = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
      expected += static_cast<std::uint32_t>(static_cast<std::int16_t>(data[i] | data[i + 1] << 8));
    }
    if (length % 2) expected += data.back();
    EXPECT_EQ(BlockDataSum(data), expected);
  }
  // Words of 0xFFFF count as -1 each.
  EXPECT_EQ(BlockDataSum(std::vector<std::uint8_t>(64, 0xFF)), 0u - 32u);
}

}  // namespace
}  // namespace qv
