// Shared by the volume format tests: helpers to lay out volume images byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "format/block_record.h"

namespace qv::volume::testing {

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
