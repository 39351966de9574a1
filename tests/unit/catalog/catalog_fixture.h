// Helpers for the catalog tests: a byte builder for writing stored forms down by hand, and
// a recording application link installed for each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "base/recording_app_link.h"
#include "catalog/backup_set.h"
#include "framework/stream/byte_stream.h"

namespace qv::catalog::testing {

using Bytes = std::vector<uint8_t>;

struct ByteBuilder {
  Bytes b;
  ByteBuilder& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  ByteBuilder& ch(char c) { return u8(static_cast<uint8_t>(c)); }
  ByteBuilder& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  ByteBuilder& i32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return u8(u & 0xFF).u8((u >> 8) & 0xFF).u8((u >> 16) & 0xFF).u8(u >> 24);
  }
  ByteBuilder& code(const char* two) { return ch(two[0]).ch(two[1]); }
  ByteBuilder& absent() { return u16(0); }
  ByteBuilder& str(const std::string& s) {
    u8(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  ByteBuilder& text(const std::string& s) {
    u16(static_cast<uint16_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  ByteBuilder& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  ByteBuilder& fileinfo(int32_t time, uint8_t attr, int32_t size) {
    return i32(time).u8(attr).i32(size);
  }
  ByteBuilder& backupinfo(int32_t time, uint8_t attr, int32_t size, int32_t stored) {
    return i32(time).u8(attr).i32(size).i32(stored);
  }
  ByteBuilder& status(uint8_t mark, const char* four) {
    return u8(mark).ch(four[0]).ch(four[1]).ch(four[2]).ch(four[3]);
  }
  ByteBuilder& add(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEngineTypes();
    state_ = std::make_unique<ScopedProgramState>();
    SetAppLink(&app);
  }
  void TearDown() override { state_.reset(); }

  static std::unique_ptr<BackupSet> LoadSet(const Bytes& bytes,
                                            stream::StreamStatus* status = nullptr) {
    stream::MemoryStream mem(bytes);
    stream::ObjectStream os(mem);
    std::unique_ptr<BackupSet> set = os.GetAs<BackupSet>();
    if (status) *status = os.status();
    return set;
  }
  static Bytes StoreObject(const PersistentObject* object) {
    stream::MemoryStream mem;
    stream::ObjectStream os(mem);
    os.Put(object);
    EXPECT_TRUE(os.ok());
    return mem.bytes();
  }

  std::unique_ptr<ScopedProgramState> state_;
  RecordingAppLink app;
};

// A directory entry's stored header (everything before its entries).
inline ByteBuilder& DirHeader(ByteBuilder& b, uint16_t generation, const std::string& path,
                              const std::string& local_spec = "", uint8_t has_subdirs = 0,
                              uint8_t attr = 0x10) {
  return b.code("!i")
      .u16(generation)
      .str(path)
      .text(local_spec)
      .fileinfo(0, attr, 0)
      .backupinfo(0, 0, 0, 0)
      .status(1, "----")
      .u8(has_subdirs)
      .u8(1);
}

// The definition written down from the stored-form tables: drive C with a root, a
// subdirectory C:\DOCS and a file REPORT.TXT of 40,000 bytes backed up in two blocks on
// disk volume 1; Versions 1; base name QVDATA.
inline Bytes SampleSetBytes() {
  ByteBuilder b;
  b.code("!l").str("C").ch('A').ch('D').u16(3).u8(1).text("*.* -*.BAK").text("");
  Bytes stats(120, 0);
  stats[76] = 1;   // VolumeCount
  stats[84] = 1;   // VolumeNumber
  stats[115] = 1;  // Versions
  b.add(stats);
  // Volumes: one disk volume with its free header.
  b.code("!r").code("!o").code("!d").i32(2846).i32(2785).i32(2785).i32(62).absent();
  // Drives.
  b.code("@S").code("!k").ch('C').str("C:\\");
  DirHeader(b, 3, "C:", "", 1);
  b.code("!j");
  DirHeader(b, 3, "C:\\DOCS");
  b.code("!h").str("REPORT.TXT");
  b.code("!q")
      .u8(0)
      .u8(0)
      .u16(3)
      .u8(0)
      .fileinfo(0x5A5A1234, 0x20, 40000)
      .backupinfo(0x5A5A1234, 0x20, 40000, 30000)
      .status(1, "b---");
  b.code("@s");
  b.code("!g").i32(1).u16(1).i32(1).u8(40);
  b.code("!g").i32(2).u16(1).i32(41).u8(20);
  b.absent();        // end of chunks
  b.absent();        // end of versions
  b.absent();        // end of C:\DOCS
  b.absent();        // end of C:
  b.absent().u8(1);  // end of drives, Duplicates
  b.str("QVDATA");
  return b.b;
}

}  // namespace qv::catalog::testing
