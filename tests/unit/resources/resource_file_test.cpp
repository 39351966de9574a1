/*
 * Tests a container format that ResourceWriter writes and ResourceFile reads. The layout is the
 * records, then an index of entries, then a 24-byte trailer. Each index entry is a one-byte key
 * length, the key, and a 32-bit offset and size. The trailer holds the index offset, the entry
 * count, the total size, a CRC-32 of the records and index, and an 8-byte signature, with every
 * number stored low byte first. The fixed sample pins the exact bytes on both sides, while
 * Container, Entry and Cat build containers by hand so that one field at a time can be made wrong.
 * Other tests cover finding the container at the end of a longer file, the reasons status() gives
 * for a failed open, and reading the "Strings" record through FetchStringList.
 */
#include "framework/stream/resource_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/stream/string_list.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

// One record "A" holding 01 02, written down byte by byte.
// clang-format off
const Bytes kSample = {
    0x01, 0x02,                                      // the record's bytes, at offset 0
    0x01, 'A', 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // index: "A", offset 0, size 2
    0x02, 0x00, 0x00, 0x00,                          // index offset 2
    0x01, 0x00, 0x00, 0x00,                          // one entry
    0x24, 0x00, 0x00, 0x00,                          // container size 36
    0x30, 0x87, 0x3E, 0x34,                          // CRC-32 of the 12 bytes above the trailer
    'Q', 'V', 'R', 'E', 'Z', '\r', '\n', 0x1A,       // signature
};
// clang-format on

void PutU32(Bytes& out, uint32_t v) {
  // Appends v low byte first, so 36 becomes 24 00 00 00, the container-size field of kSample.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A container around `body` (records and index) with the trailer fields given, and a
// correct checksum unless `crc` is passed.
Bytes Container(const Bytes& body, uint32_t index_offset, uint32_t count, int64_t size_delta = 0,
                std::optional<uint32_t> crc = std::nullopt) {
  Bytes out = body;
  PutU32(out, index_offset);
  PutU32(out, count);
  // The size counts the body plus the 24-byte trailer (four 32-bit fields and the signature), so
  // the 12-byte sample body gives 36. size_delta moves it off by a few bytes: -1 on an empty body
  // gives 23, one short of a trailer.
  PutU32(out, static_cast<uint32_t>(static_cast<int64_t>(body.size() + 24) + size_delta));
  // The checksum covers only the body, meaning the records and the index; an explicit crc replaces
  // it so that a stale value can be stored.
  PutU32(out, crc.value_or(ResourceCrc32(body)));
  // The signature goes last, so the reader meets it first when it looks back from the end of the
  // file.
  out.insert(out.end(), kResourceSignature, kResourceSignature + 8);
  return out;
}

// Builds one index entry; Entry("A", 0, 2) gives 01 'A' 00 00 00 00 02 00 00 00, the index bytes
// of kSample, since the key length takes a single byte.
Bytes Entry(const std::string& key, uint32_t offset, uint32_t size) {
  Bytes out;
  out.reserve(1 + key.size() + 8);
  out.push_back(static_cast<uint8_t>(key.size()));
  for (char c : key) out.push_back(static_cast<uint8_t>(c));
  PutU32(out, offset);
  PutU32(out, size);
  return out;
}

// Joins the parts in the order given, so records can come before the index entries that point into
// them.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A missing record becomes the single byte 0xEE, so it cannot compare equal to any expected
// content, not even to the empty record.
Bytes Span(std::optional<std::span<const uint8_t>> s) {
  return s ? Bytes(s->begin(), s->end()) : Bytes{0xEE};
}

TEST(ResourceFile, WriterMakesTheWrittenDownBytes) {
  ResourceWriter writer;
  ASSERT_TRUE(writer.Add("A", Bytes{1, 2}, nullptr));
  // The writer must give exactly the sample, and the hand builder must give it too, so the hostile
  // containers below are in the same format as real ones.
  EXPECT_EQ(writer.Finish(), kSample);
  EXPECT_EQ(Container(Cat({{1, 2}, Entry("A", 0, 2)}), 2, 1), kSample);
}

TEST(ResourceFile, ReadsTheWrittenDownBytes) {
  ResourceFile file;
  ASSERT_TRUE(file.OpenBytes(kSample)) << file.status().message;
  EXPECT_EQ(Span(file.Get("A")), (Bytes{1, 2}));
  // An unknown key and an empty key both yield no record rather than an empty one.
  EXPECT_FALSE(file.Get("B").has_value());
  EXPECT_FALSE(file.Get("").has_value());
}

// Records are added out of key order and include an empty one and a 1000-byte one, so sorting,
// zero sizes and larger offsets are all exercised.
Bytes SampleContainer() {
  ResourceWriter writer;
  StringList strings;
  strings.Set(7001, "Please wait...");
  strings.Set(7003, "The file cannot be renamed (error %d).");
  EXPECT_TRUE(writer.Add("Strings", strings.Serialize(), nullptr));
  EXPECT_TRUE(writer.Add("MainMenu", Bytes{9, 8, 7}, nullptr));
  EXPECT_TRUE(writer.Add("Empty", Bytes{}, nullptr));
  EXPECT_TRUE(writer.Add("AboutBox", Bytes(1000, 0x55), nullptr));
  return writer.Finish();
}

void ExpectSampleRecords(const ResourceFile& file) {
  // Keys() comes back sorted whatever order Add was called in.
  EXPECT_EQ(file.Keys(), (std::vector<std::string>{"AboutBox", "Empty", "MainMenu", "Strings"}));
  EXPECT_EQ(Span(file.Get("MainMenu")), (Bytes{9, 8, 7}));
  EXPECT_EQ(Span(file.Get("Empty")), Bytes{});
  EXPECT_EQ(Span(file.Get("AboutBox")), Bytes(1000, 0x55));
  std::string error;
  auto strings = FetchStringList(file, &error);
  ASSERT_TRUE(strings.has_value()) << error;
  const FormatValue code[] = {FormatValue::Number(5)};
  // Format puts the number 5 in place of %d.
  EXPECT_EQ(strings->Format(7003, code), "The file cannot be renamed (error 5).");
  // An id that was never set reads as an empty string.
  EXPECT_EQ(strings->Get(7002), "");
}

TEST(ResourceFile, RoundTripAlone) {
  ResourceFile file;
  ASSERT_TRUE(file.OpenBytes(SampleContainer())) << file.status().message;
  ExpectSampleRecords(file);
}

TEST(ResourceFile, RoundTripAppendedAfterOtherBytes) {
  // An executable in front: bytes that even look like a trailer must not matter.
  Bytes file_bytes(5000, 0x7F);
  // The full sample embedded here has a valid trailer of its own. Because ExpectSampleRecords
  // passes, the reader must take the container that ends the file.
  file_bytes.insert(file_bytes.end(), kSample.begin(), kSample.end());
  Bytes container = SampleContainer();
  file_bytes.insert(file_bytes.end(), container.begin(), container.end());
  ResourceFile file;
  ASSERT_TRUE(file.OpenBytes(file_bytes)) << file.status().message;
  ExpectSampleRecords(file);
}

std::filesystem::path ScratchDir() {
  // The QV_TEST_TMP directory is used when it is set, otherwise /tmp; create_directories succeeds
  // when the directory already exists.
  const char* tmp = std::getenv("QV_TEST_TMP");
  std::filesystem::path dir =
      std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "resource_file_test";
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  // trunc makes a rerun overwrite what an earlier run left behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST(ResourceFile, OpensAFileAloneAndAppendedToAnExecutable) {
  std::filesystem::path dir = ScratchDir();
  Bytes container = SampleContainer();
  WriteFile(dir / "QVPRO.REZ", container);
  // 12345 filler bytes followed by the container, copied into the last container.size() bytes.
  Bytes program(12345 + container.size(), 0x90);
  std::copy(container.begin(), container.end(),
            program.end() - static_cast<std::ptrdiff_t>(container.size()));
  WriteFile(dir / "qvpro", program);
  for (const char* name : {"QVPRO.REZ", "qvpro"}) {
    ResourceFile file;
    ASSERT_TRUE(file.Open((dir / name).string())) << name << ": " << file.status().message;
    ExpectSampleRecords(file);
  }
}

TEST(ResourceFile, SaysWhyAFileCannotBeUsed) {
  std::filesystem::path dir = ScratchDir();
  ResourceFile file;
  // A file that cannot be opened gives kOpenFailed, and the message names the path.
  EXPECT_FALSE(file.Open((dir / "missing.rez").string()));
  EXPECT_EQ(file.status().error, ResourceError::kOpenFailed);
  EXPECT_NE(file.status().message.find("missing.rez"), std::string::npos);

  WriteFile(dir / "plain", Bytes(100, 0x41));
  EXPECT_FALSE(file.Open((dir / "plain").string()));
  // Readable bytes with no signature at the end give kNotFound, not kDamaged.
  EXPECT_EQ(file.status().error, ResourceError::kNotFound);

  // A copy cut short at its front: the trailer claims more than the file holds.
  Bytes cut(kSample.begin() + 1, kSample.end());
  WriteFile(dir / "cut", cut);
  EXPECT_FALSE(file.Open((dir / "cut").string()));
  EXPECT_EQ(file.status().error, ResourceError::kDamaged);
  // After a failed open, no record can be fetched.
  EXPECT_FALSE(file.Get("A").has_value());
}

TEST(ResourceFile, RefusesHostileContainers) {
  const Bytes records = {1, 2, 3, 4};
  struct Case {
    const char* name;
    Bytes bytes;
    ResourceError error;
  };
  Bytes bad_crc = kSample;
  // Flipping one record byte leaves the stored CRC stale while every other field stays right.
  bad_crc[0] ^= 0xFF;
  // Worked cases: "record inside the index" places a record at offset 4 over the index that starts
  // at 4. "record offset wraps" has 0xFFFFFFF0 + 0x20 overflow 32 bits. "key past the index"
  // claims a 200-byte key with 8 bytes left. The two key-order cases show the keys must strictly
  // increase.
  const Case cases[] = {
      {"empty file", {}, ResourceError::kNotFound},
      {"shorter than a trailer", Bytes(kSample.end() - 23, kSample.end()),
       ResourceError::kNotFound},
      {"truncated trailer", Bytes(kSample.begin(), kSample.end() - 1), ResourceError::kNotFound},
      {"cut at the front", Bytes(kSample.begin() + 1, kSample.end()), ResourceError::kDamaged},
      {"container size below a trailer", Container({}, 0, 0, -1), ResourceError::kDamaged},
      {"container size past the file", Container(records, 4, 0, 1), ResourceError::kDamaged},
      {"checksum", bad_crc, ResourceError::kDamaged},
      {"index past the end", Container(Cat({records, Entry("A", 0, 1)}), 100, 1),
       ResourceError::kDamaged},
      {"record past the end", Container(Cat({records, Entry("A", 2, 3)}), 4, 1),
       ResourceError::kDamaged},
      {"record inside the index", Container(Cat({records, Entry("A", 4, 1)}), 4, 1),
       ResourceError::kDamaged},
      {"record offset wraps", Container(Cat({records, Entry("A", 0xFFFFFFF0u, 0x20)}), 4, 1),
       ResourceError::kDamaged},
      {"huge count", Container(Cat({records, Entry("A", 0, 1)}), 4, 0xFFFFFFFFu),
       ResourceError::kDamaged},
      {"count past the index", Container(Cat({records, Entry("A", 0, 1), Bytes(10, 0)}), 4, 3),
       ResourceError::kDamaged},
      {"count short of the index",
       Container(Cat({records, Entry("A", 0, 1), Entry("B", 1, 1)}), 4, 1),
       ResourceError::kDamaged},
      {"key past the index", Container(Cat({records, Bytes{200, 'A'}, Bytes(8, 0)}), 4, 1),
       ResourceError::kDamaged},
      {"empty key", Container(Cat({records, Bytes{0}, Bytes(9, 0)}), 4, 1),
       ResourceError::kDamaged},
      {"keys out of order", Container(Cat({records, Entry("B", 0, 1), Entry("A", 1, 1)}), 4, 2),
       ResourceError::kDamaged},
      {"key repeated", Container(Cat({records, Entry("A", 0, 1), Entry("A", 1, 1)}), 4, 2),
       ResourceError::kDamaged},
  };
  // Each case must fail with its own error, give a non-empty message, leave the file closed and
  // expose no record.
  for (const Case& c : cases) {
    ResourceFile file;
    EXPECT_FALSE(file.OpenBytes(c.bytes)) << c.name;
    EXPECT_EQ(file.status().error, c.error) << c.name << ": " << file.status().message;
    EXPECT_FALSE(file.status().message.empty()) << c.name;
    EXPECT_FALSE(file.is_open()) << c.name;
    EXPECT_FALSE(file.Get("A").has_value()) << c.name;
  }
  // The builder itself makes sound containers.
  ResourceFile file;
  // The builder's own output opens, so each failure above comes from the one field that was
  // changed.
  EXPECT_TRUE(file.OpenBytes(Container(Cat({records, Entry("A", 0, 4)}), 4, 1)))
      << file.status().message;
}

TEST(ResourceWriter, RefusesBadKeys) {
  ResourceWriter writer;
  std::string error;
  // Keys must be 1 to 255 bytes long, since their length is stored in one byte.
  EXPECT_FALSE(writer.Add("", Bytes{}, &error));
  EXPECT_FALSE(writer.Add(std::string(256, 'K'), Bytes{}, &error));
  EXPECT_TRUE(writer.Add(std::string(255, 'K'), Bytes{}, &error)) << error;
  EXPECT_TRUE(writer.Add("Strings", Bytes{1}, &error)) << error;
  // A repeated key is refused with a message containing "twice", and the first record under that
  // key is kept (see the check of byte 1 below).
  EXPECT_FALSE(writer.Add("Strings", Bytes{2}, &error));
  EXPECT_NE(error.find("twice"), std::string::npos);
  ResourceFile file;
  ASSERT_TRUE(file.OpenBytes(writer.Finish())) << file.status().message;
  EXPECT_EQ(Span(file.Get("Strings")), Bytes{1});
  // Two records: the 255-byte key and "Strings".
  EXPECT_EQ(file.count(), 2u);
  // A record that is no string list, and a file without one, give no list.
  std::string why;
  // The "Strings" record holds the single byte 1, which does not read as a string list, so an
  // error is set.
  EXPECT_FALSE(FetchStringList(file, &why).has_value());
  EXPECT_FALSE(why.empty());
  ResourceFile sample;
  ASSERT_TRUE(sample.OpenBytes(kSample));
  EXPECT_FALSE(FetchStringList(sample, &why).has_value());
  // The sample has no "Strings" record, and the message names the missing key.
  EXPECT_NE(why.find("Strings"), std::string::npos);
}

}  // namespace
}  // namespace qv
