/*
 * Checks DumpVolume on small hand-built images: a free-extent chain that loops, inputs too short
 * or without a header, each block's method name, and an addition record whose drive byte is zero.
 * Each test lays out an image with BlankImage and Put and wraps it in a MemoryVolumeFile. It
 * collects the text or JSON dump through the callback, then matches fragments of that output and
 * fields of the returned DumpSummary.
 */
#include "format/volume_format_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/host_additions.h"
#include "format/volume_format_file.h"
#include "volume_format_fixture.h"

namespace qv::volume {
namespace {

using testing::BlankImage;
using testing::Put;

TEST(VolumeDumpJson, CutChainIsReportedAndDumpGoesOn) {
  // Six pages: page 0 takes the header, pages 2 and 4 the extent heads, and page 5 stays zero.
  std::vector<uint8_t> image = BlankImage(6);
  // Laid out as DecodeFreeHeader reads it: signature, three counts, then the first extent page,
  // here 2.
  Put(image, 0, {0x21, 0x64, 5, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
  // Extent head: signature, a length of 1, then page 4 as the next extent.
  Put(image, 2, {0x21, 0x61, 1, 0, 0, 0, 4, 0, 0, 0});
  Put(image, 4, {0x21, 0x61, 1, 0, 0, 0, 2, 0, 0, 0});  // loops back to page 2
  MemoryVolumeFile file(image);
  std::string out;
  // true selects JSON; output arrives in pieces, so the callback appends each one.
  DumpSummary summary = DumpVolume(file, true, [&](std::string_view s) { out += s; });
  // The chain runs 2, 4, 2, is cut at the repeat and reported as kLoop, with one problem text
  // naming it.
  EXPECT_EQ(summary.Chain, ChainProblem::kLoop);
  ASSERT_EQ(summary.Problems.size(), 1u);
  EXPECT_NE(summary.Problems[0].find("loops"), std::string::npos);
  // Both heads reached before the repeat are still listed, and the dump goes on to its pages
  // section.
  EXPECT_NE(out.find("\"chain\": [\n    {\"page\": 2, \"length\": 1},\n    {\"page\": 4, "
                     "\"length\": 1}\n  ],"),
            std::string::npos)
      << out;
  // Page 5 holds only zeros and closes the pages list as unknown.
  EXPECT_NE(out.find("{\"page\": 5, \"kind\": \"unknown\"}\n  ]\n}\n"), std::string::npos);
}

TEST(VolumeDumpJson, NotAVolume) {
  // Five bytes are too few for a free header, yet the JSON keeps all three keys, with a null
  // header and empty lists.
  MemoryVolumeFile tiny(std::vector<uint8_t>(5, 0));
  std::string out;
  DumpSummary summary = DumpVolume(tiny, true, [&](std::string_view s) { out += s; });
  EXPECT_FALSE(summary.IsVolume);
  EXPECT_EQ(out, "{\n  \"header\": null,\n  \"chain\": [],\n  \"pages\": []\n}\n");

  // Two zeroed pages are long enough but carry no header signature, which the summary reports as
  // kNotAVolume.
  MemoryVolumeFile zeros(BlankImage(2));
  // false selects the text form; its output is discarded here.
  summary = DumpVolume(zeros, false, [](std::string_view) {});
  EXPECT_FALSE(summary.IsVolume);
  EXPECT_EQ(summary.Chain, ChainProblem::kNotAVolume);
}

// Each block names its method, by its number and by name, in both forms of the dump.
TEST(VolumeDump, NamesEachBlocksMethod) {
  struct Case {
    int8_t method;
    const char* name;
  };
  // 1 and 3 share the name lzw. A number with no name prints as unknown plus the number, and
  // negative numbers do too because the method byte is signed.
  const Case cases[] = {{0, "plain"}, {1, "lzw"},       {3, "lzw"},
                        {4, "zstd"},  {9, "unknown 9"}, {-1, "unknown -1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = BlankImage(3);
    // The header counts two data pages, with every other field zero.
    Put(image, 0, {0x21, 0x64, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    testing::PutExampleRecord(image, 1);
    // Offset 9 of a record is its method byte, so this replaces the example record's method 0; -1
    // is stored as 0xFF.
    Put(image, 1, {static_cast<uint8_t>(c.method)}, 9);
    MemoryVolumeFile file(image);
    std::string text, json;
    DumpVolume(file, false, [&](std::string_view s) { text += s; });
    DumpVolume(file, true, [&](std::string_view s) { json += s; });
    // The text form gives the number, the name in parentheses, then the example record's page
    // count of 1.
    EXPECT_NE(text.find(" method " + std::to_string(c.method) + " (" + c.name + ") pages 1 "),
              std::string::npos)
        << text;
    EXPECT_NE(json.find("\"method\": " + std::to_string(c.method) + ", \"methodName\": \"" +
                        c.name + "\", \"pageCount\": 1"),
              std::string::npos)
        << json;
  }
}

// An addition's drive byte is the medium's, any byte: the JSON holds it escaped (the
// settings record has 0), and stays JSON.
TEST(VolumeDumpJson, AnAdditionsDriveByteIsEscaped) {
  AdditionRecord record;
  record.Header.Kind = kAdditionSettings;
  record.Header.DriveLetter = 0;
  // Payload {4, 3}: the JSON below shows 4 as zstd and 3 as the level.
  WriteSettingsPayload({4, 3}, record.Payload);
  std::vector<uint8_t> pages;
  ASSERT_TRUE(EncodeAdditionRecord(record, pages));
  std::vector<uint8_t> image = BlankImage(1);
  Put(image, 0, {0x21, 0x64, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The encoded addition pages follow the header page.
  image.insert(image.end(), pages.begin(), pages.end());
  // Header offset 2 is the low byte of the data page count: the image's page count less the header
  // page.
  Put(image, 0, {static_cast<uint8_t>(image.size() / kPageSize - 1)}, 2);
  MemoryVolumeFile file(image);
  std::string json;
  DumpVolume(file, true, [&](std::string_view s) { json += s; });
  EXPECT_NE(json.find("\"kind\": \"addition\""), std::string::npos) << json;
  // The zero drive byte appears as the JSON escape for NUL, and no raw NUL reaches the output.
  EXPECT_NE(json.find("\"drive\": \"\\u0000\""), std::string::npos) << json;
  EXPECT_EQ(json.find('\0'), std::string::npos);
  EXPECT_NE(json.find("\"settings\": {\"method\": \"zstd\", \"level\": 3}"), std::string::npos)
      << json;
}

}  // namespace
}  // namespace qv::volume
