/*
 * Tests the help compiler and reader. CompileHelpSource turns ".topic" source into HelpTopic
 * values with cross-references. SerializeHelp writes them in the byte layout that kSampleBytes
 * spells out, and HelpFile::OpenBytes reads such bytes back and finds topics by context. The
 * source tests check how text is folded, the escapes, the generated index and the line of each
 * syntax error. The last test damages the sample bytes one field at a time and reseals the
 * trailing CRC-32, so each damaged file reaches its own check.
 */
#include "framework/stream/help_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/stream/resource_file.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

// Topic 5 "T" with the text "see me", whose "me" leads to topic 9 "U" with the text "x".
const char kSampleSource[] =
    "# sample\n"
    ".topic 5 T\n"
    "see {me:9}\n"
    "\n"
    ".topic 9 U\n"
    "x\n";

// clang-format off
const Bytes kSampleBytes = {
    'Q', 'V', 'H', 'L', 'P', '\r', '\n', 0x1A,  // signature
    0x01, 0x00,                                 // version 1
    0x02, 0x00,                                 // two topics
    0x05, 0x00, 0x01, 0x00, 'T',                // context 5, title "T"
    0x06, 0x00, 0x00, 0x00, 's', 'e', 'e', ' ', 'm', 'e',  // text "see me"
    0x01, 0x00,                                 // one reference:
    0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x09, 0x00,  //   offset 4, length 2, topic 9
    0x09, 0x00, 0x01, 0x00, 'U',                // context 9, title "U"
    0x01, 0x00, 0x00, 0x00, 'x',                // text "x"
    0x00, 0x00,                                 // no references
    0xC7, 0x15, 0x5F, 0x43,                     // CRC-32 of everything above
};
// clang-format on

std::vector<HelpTopic> Compile(const std::string& source) {
  std::vector<HelpTopic> topics;
  HelpSyntaxError error;
  // On failure the error's line and message go into the test output; the topics are returned
  // either way.
  EXPECT_TRUE(CompileHelpSource(source, topics, error)) << error.line << ": " << error.message;
  return topics;
}

TEST(HelpFile, CompilesTheSampleToTheWrittenDownBytes) {
  std::vector<HelpTopic> topics = Compile(kSampleSource);
  ASSERT_EQ(topics.size(), 2u);
  EXPECT_EQ(topics[0].text, "see me");
  // The reference covers "me": offset 4 past "see ", length 2, target 9.
  EXPECT_EQ(topics[0].refs, (std::vector<HelpCrossRef>{{4, 2, 9}}));
  EXPECT_EQ(SerializeHelp(topics), kSampleBytes);
}

TEST(HelpFile, ReadsTheWrittenDownBytes) {
  HelpFile file;
  ASSERT_TRUE(file.OpenBytes(kSampleBytes)) << file.error();
  const HelpTopic* t = file.Find(5);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->title, "T");
  // A reference's offset and length index into its topic's text.
  EXPECT_EQ(t->text.substr(t->refs[0].offset, t->refs[0].length), "me");
  ASSERT_NE(file.Find(t->refs[0].target), nullptr);
  EXPECT_EQ(file.Find(t->refs[0].target)->text, "x");
  // A context with no topic gives nullptr.
  EXPECT_EQ(file.Find(6), nullptr);
}

TEST(HelpFile, CompilesLinesReferencesEscapesAndTheIndex) {
  std::vector<HelpTopic> topics = Compile(
      ".topic 300 Zeta\n"
      "  indented stays\n"
      "a {b:100} c {d e:200}   \n"
      "\\{not a link\\} \\\\ \\#\n"
      "\n"
      "\n"
      ".topic 100 Index\n"
      "Topics:\n"
      ".index\n"
      ".topic 200 Alpha\n"
      "text\n");
  ASSERT_EQ(topics.size(), 3u);
  // Topics come out sorted by context, not in source order, so index 0 is 100 and index 2 is 300.
  EXPECT_EQ(topics[0].context, 100);
  // ".index" expands into one indented line per other topic, showing its title as a reference.
  // "Topics:\n  " is 10 characters, so Alpha sits at 10 with length 5, and after "\n  " Zeta sits
  // at 18 with length 4.
  EXPECT_EQ(topics[0].text, "Topics:\n  Alpha\n  Zeta");
  EXPECT_EQ(topics[0].refs, (std::vector<HelpCrossRef>{{10, 5, 200}, {18, 4, 300}}));
  EXPECT_EQ(topics[2].text, "  indented stays\na b c d e\n{not a link} \\ #");
  EXPECT_EQ(topics[2].refs, (std::vector<HelpCrossRef>{{19, 1, 100}, {23, 3, 200}}));
}

TEST(HelpFile, KeepsTheBlanksOfAReferenceAtTheEndOfALine) {
  std::vector<HelpTopic> topics = Compile(".topic 5 T\nsee {me :5}  \n");
  ASSERT_EQ(topics.size(), 1u);
  // The blanks after the closing brace go, but the blank inside the reference stays, so "me " has
  // length 3 at offset 4.
  EXPECT_EQ(topics[0].text, "see me ");
  EXPECT_EQ(topics[0].refs, (std::vector<HelpCrossRef>{{4, 3, 5}}));
  HelpFile file;
  // The serialized form of such a reference must still open.
  EXPECT_TRUE(file.OpenBytes(SerializeHelp(topics))) << file.error();
}

TEST(HelpFile, ReportsTheLineOfEachSourceError) {
  struct Case {
    const char* source;
    int line;
    const char* message_part;
  };
  const Case cases[] = {
      {"text first\n", 1, "before the first"},
      {".topic\n", 1, ".topic CONTEXT"},
      {".topic abc Title\n", 1, "number"},
      {".topic 0 Title\nx\n", 1, "number"},
      {".topic 70000 Title\nx\n", 1, "number"},
      {".topic 5\nx\n", 1, "no title"},
      {".topic 5 A {b}\nx\n", 1, "{ or }"},
      {".topic 5 A\nx\n.topic 5 B\ny\n", 3, "already has a topic on line 1"},
      {".topic 5 A\n{to:6}\n", 2, "no topic"},
      {".topic 5 A\n{to 6}\n", 2, "{shown text:CONTEXT}"},
      {".topic 5 A\n{to:5\n", 2, "closing }"},
      {".topic 5 A\n{:5}\n", 2, "{shown text:CONTEXT}"},
      {".topic 5 A\nstray }\n", 2, "without its {"},
      {".topic 5 A\nbad \\q\n", 2, "unknown escape"},
      {".topic 5 A\nend \\\n", 2, "backslash ends"},
      {".topic 5 A\n.bogus\n", 2, "unknown directive"},
      {".topic 5 A\n\n.topic 6 B\nx\n", 1, "no text"},
  };
  for (const Case& c : cases) {
    std::vector<HelpTopic> topics;
    HelpSyntaxError error;
    EXPECT_FALSE(CompileHelpSource(c.source, topics, error)) << c.source;
    EXPECT_EQ(error.line, c.line) << c.source;
    EXPECT_NE(error.message.find(c.message_part), std::string::npos)
        << c.source << " -> " << error.message;
  }
  std::vector<HelpTopic> topics;
  HelpSyntaxError error;
  // One character over kHelpLineWidth fails on its own line, while exactly the width is accepted;
  // topics and error are reused here.
  std::string wide = ".topic 5 A\n" + std::string(kHelpLineWidth + 1, 'w') + "\n";
  EXPECT_FALSE(CompileHelpSource(wide, topics, error));
  EXPECT_EQ(error.line, 2);
  std::string fits = ".topic 5 A\n" + std::string(kHelpLineWidth, 'w') + "\n";
  EXPECT_TRUE(CompileHelpSource(fits, topics, error)) << error.message;
}

// Rewrites the checksum so that a damaged body reaches the structural checks.
Bytes Resealed(Bytes bytes) {
  // The last four bytes are the CRC-32 of everything before them, stored low byte first.
  Bytes body(bytes.begin(), bytes.end() - 4);
  uint32_t crc = ResourceCrc32(body);
  for (int i = 0; i < 4; ++i)
    bytes[bytes.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  return bytes;
}

TEST(HelpFile, RefusesHostileFiles) {
  // with overwrites bytes at an offset and then reseals, so only the damaged field fails, not the
  // checksum.
  auto with = [](size_t at, std::initializer_list<uint8_t> patch) {
    Bytes v = kSampleBytes;
    std::copy(patch.begin(), patch.end(), v.begin() + static_cast<std::ptrdiff_t>(at));
    return Resealed(v);
  };
  Bytes bad_crc = kSampleBytes;
  // Flips a bit inside the body without resealing, so only the checksum check fails.
  bad_crc[20] ^= 1;
  // Drops the CRC and the last topic's reference count, then reseals.
  Bytes truncated(kSampleBytes.begin(), kSampleBytes.end() - 6);
  // The body plus one extra byte, followed by four zero bytes that Resealed overwrites with the
  // CRC.
  Bytes trailing(kSampleBytes.begin(), kSampleBytes.end() - 4);
  trailing.push_back(0);
  trailing.insert(trailing.end(), 4, 0);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Offsets follow kSampleBytes: 8 version, 10 topic count, 14 first title length, 17 text length
  // and 27 reference count. Then 29 reference offset (5 plus length 2 runs past the 6-character
  // text), 35 reference target (9 becomes 8) and 37 second topic's context (9 becomes 5).
  const Case cases[] = {
      {"empty", {}},
      {"signature", with(0, {'X'})},
      {"checksum", bad_crc},
      {"truncated", Resealed(truncated)},
      {"version", with(8, {2})},
      {"huge topic count", with(10, {0xFF, 0xFF})},
      {"title past the end", with(14, {0xFF, 0xFF})},
      {"text past the end", with(17, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"huge reference count", with(27, {0xFF, 0xFF})},
      {"reference outside its text", with(29, {0x05})},
      {"reference to a missing topic", with(35, {0x08})},
      {"topics out of order", with(37, {0x05})},
      {"trailing bytes", Resealed(trailing)},
  };
  for (const Case& c : cases) {
    HelpFile file;
    EXPECT_FALSE(file.OpenBytes(c.bytes)) << c.name;
    EXPECT_FALSE(file.error().empty()) << c.name;
    // After a failed open no topic can be found, even one that lay before the damage.
    EXPECT_EQ(file.Find(5), nullptr) << c.name;
  }
  HelpFile missing;
  // A path that cannot be opened fails with an error containing "cannot open".
  EXPECT_FALSE(missing.Open("/nonexistent/QVPRO.HLP"));
  EXPECT_NE(missing.error().find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace qv
