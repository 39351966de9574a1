// Shared by the volume format tests: a stand-in for the block checksum (the real one is
// installed by the program at start-up) and helpers to lay out volume images byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "volume/format/block_record.h"

namespace qv::volume::testing {

// The record checksum: a 32-bit wrapping sum of the header fields (signature + version
// taken as one signed 16-bit number, method signed), the path bytes, the data as signed
// 16-bit little-endian words and an odd last byte unsigned.
inline uint32_t StandInChecksum(const BlockHeader& h, std::string_view path,
                                std::span<const uint8_t> data) {
  uint32_t sum = h.Generation;
  sum +=
      static_cast<uint32_t>(static_cast<int16_t>(static_cast<uint16_t>(h.Signature + h.Version)));
  sum += static_cast<uint32_t>(h.BlockNumber);
  sum += static_cast<uint32_t>(static_cast<int32_t>(h.Method));
  sum += h.PageCount + h.DataLength + h.Attributes + h.DriveLetter + h.PathLength;
  sum += h.FileTime + static_cast<uint32_t>(h.FileSize);
  for (char c : path) sum += static_cast<unsigned char>(c);
  const size_t words = h.DataLength / 2;
  for (size_t i = 0; i < words && 2 * i + 1 < data.size(); ++i) {
    sum += static_cast<uint32_t>(
        static_cast<int32_t>(static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8))));
  }
  if (h.DataLength % 2 == 1 && h.DataLength <= data.size()) sum += data[h.DataLength - 1];
  return sum;
}

// Installs the stand-in checksum for the test's duration.
class WithChecksum : public ::testing::Test {
 protected:
  void SetUp() override { SetBlockChecksumFunction(&StandInChecksum); }
  void TearDown() override { SetBlockChecksumFunction(&StandardBlockChecksum); }
};

// A volume image of `pages` zeroed pages.
inline std::vector<uint8_t> BlankImage(int pages) {
  return std::vector<uint8_t>(static_cast<size_t>(pages) * 512, 0);
}

// Puts literal bytes at page * 512 + offset.
inline void Put(std::vector<uint8_t>& image, int page, std::initializer_list<uint8_t> bytes,
                int offset = 0) {
  size_t at = static_cast<size_t>(page) * 512 + offset;
  for (uint8_t b : bytes) image.at(at++) = b;
}

// The record of the worked checksum example: signature 0x7321, version 1, generation 2,
// block 1, method 0, one page, data "abc", time 0, attributes 0x20, size 3, drive C,
// path "\A"; checksum 55026 (0xD6F2), complement 0xFFFF290E.
inline constexpr uint8_t kExampleRecord[] = {
    0x21, 0x73,              // signature "!s"
    0x01,                    // version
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
    0x43,                    // drive letter "C"
    0x02,                    // path length
    0x5C, 0x41,              // path "\A"
    0x61, 0x62, 0x63,        // data "abc"
};

inline void PutExampleRecord(std::vector<uint8_t>& image, int page) {
  size_t at = static_cast<size_t>(page) * 512;
  for (uint8_t b : kExampleRecord) image.at(at++) = b;
}

}  // namespace qv::volume::testing
