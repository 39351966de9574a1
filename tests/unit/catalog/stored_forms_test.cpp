// The definition file's object encoding, against bytes written down from the tables, and
// loading of damaged and hostile bytes.
#include <gtest/gtest.h>

#include "catalog_fixture.h"

namespace qv::catalog {
namespace {

using stream::StreamStatus;
using testing::ByteBuilder;
using testing::Bytes;
using testing::CatalogTest;
using testing::SampleSetBytes;

using StoredFormsTest = CatalogTest;

// Stores a new set and compares the result with a byte image built by hand. The default-versions
// preference of 3 shows up only as byte 115 of the 120-byte statistics image; every other byte of
// that image is zero.
TEST_F(StoredFormsTest, ANewSetStoresItsDefaults) {
  Prefs().block.default_versions = 3;
  BackupSet set("CD", "*.*", "");
  ByteBuilder b;
  b.code("!l").str("CD").ch('A').ch('D').u16(0).u8(1).text("*.*").text("");
  Bytes stats(120, 0);
  stats[115] = 3;
  b.add(stats).code("!r").absent().code("@S").absent().u8(1).str("");
  EXPECT_EQ(StoreObject(&set), b.b);
}

// Loading sets both the fields read straight from the bytes and those filled in afterwards, and a
// successful load makes the new set current. If the load fails, the status text explains why.
TEST_F(StoredFormsTest, TheSampleDefinitionLoads) {
  Bytes bytes = SampleSetBytes();
  StreamStatus status;
  auto set = LoadSet(bytes, &status);
  ASSERT_NE(set, nullptr) << stream::StreamStatusText(status);
  EXPECT_EQ(CurrentSet(), set.get());
  EXPECT_EQ(set->source_drives, "C");
  EXPECT_EQ(set->generation, 3);
  EXPECT_EQ(set->global_spec, "*.* -*.BAK");
  EXPECT_EQ(set->base_name, "QVDATA");
  EXPECT_FALSE(set->modified);
  EXPECT_EQ(set->volumes().Count(), 1);
  EXPECT_EQ(set->volumes().VolumeNumber(), 1);
  const volume::Volume* vol = set->volumes().VolumeAt(1);
  ASSERT_NE(vol, nullptr);
  // typeid on the dereferenced pointer checks the dynamic type, so the volume must load as the
  // disk subclass, not as a plain Volume.
  EXPECT_EQ(typeid(*vol), typeid(volume::DiskVolume));
  EXPECT_EQ(vol->free_list().header.DataPages, 2846);
  EXPECT_EQ(vol->free_list().header.FirstFreePage, 62);

  ASSERT_EQ(set->DriveCount(), 1);
  DriveEntry* drive = set->DriveAt(0);
  EXPECT_EQ(drive->GetName(), "C:\\");
  EXPECT_TRUE(drive->expanded);
  DirectoryEntry& root = drive->root();
  EXPECT_EQ(root.path(), "C:");
  EXPECT_TRUE(root.duplicates());
  ASSERT_EQ(root.FolderCount(), 1);
  auto* link = static_cast<SubdirLink*>(root.FolderAt(0));
  DirectoryEntry& docs = link->directory();
  EXPECT_EQ(docs.path(), "C:\\DOCS");
  ASSERT_EQ(docs.FileCount(), 1);
  auto* file = static_cast<FileEntry*>(docs.EntryAt(0));
  EXPECT_EQ(file->name(), "REPORT.TXT");
  // The post-load pass: paths, and one back reference per stored block.
  ASSERT_NE(file->dir_path, nullptr);
  EXPECT_EQ(*file->dir_path, "C:\\DOCS");
  FileVersion* v = file->Newest();
  ASSERT_NE(v->dir_path, nullptr);
  EXPECT_EQ(*v->dir_path, "C:\\DOCS");
  EXPECT_EQ(v->backup_info.stored_size, 30000);
  EXPECT_EQ(v->chunks().Count(), 2);
  EXPECT_EQ(v->status.discard_state, '-');
  // The volume's block reference list is built when loading, one entry per stored chunk of the
  // version. Its first entry must point back at the version and at the chunk's locator.
  ASSERT_NE(vol->block_refs(), nullptr);
  ASSERT_EQ(vol->block_refs()->Count(), 2);
  auto* ref = static_cast<volume::BlockRef*>(vol->block_refs()->First());
  EXPECT_EQ(ref->version, v);
  EXPECT_EQ(ref->locator->start_page, 1);
}

// Loading and then storing the unchanged sample must reproduce every byte. Any field the loader
// drops, or the storer writes in a different order, shows up here.
TEST_F(StoredFormsTest, TheSampleDefinitionStoresByteForByte) {
  Bytes bytes = SampleSetBytes();
  auto set = LoadSet(bytes);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(StoreObject(set.get()), bytes);
}

// Each image starts with a two-byte code followed by the object's fields, with integers written
// low byte first. For example, the locator's 0x100 goes out as 0x00, 0x01, 0, 0.
TEST_F(StoredFormsTest, VolumeObjectsStoreTheirImages) {
  volume::ChunkLocator locator(2, 3, 0x100, 9);
  EXPECT_EQ(StoreObject(&locator), (Bytes{0x21, 0x67, 2, 0, 0, 0, 3, 0, 0x00, 0x01, 0, 0, 9}));
  volume::FreeExtent extent(10, 5);
  // The extent is constructed with 10 and then 5, yet its image writes 5 first and 10 second, each
  // in four bytes.
  EXPECT_EQ(StoreObject(&extent), (Bytes{0x21, 0x61, 5, 0, 0, 0, 10, 0, 0, 0}));
  volume::BlockRef ref;
  // A block reference writes only its code. Its version and locator links are filled in by the
  // post-load pass, not read from the stream.
  EXPECT_EQ(StoreObject(&ref), (Bytes{0x21, 0x63}));
  volume::TapeVolume tape;
  EXPECT_EQ(StoreObject(&tape),
            (Bytes{0x21, 0x70, 0x21, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  volume::Volume plain;
  plain.free_list().header.LargestExtent = 30;
  // A plain volume's image is 20 bytes. Setting LargestExtent to 30 places that value at byte 12.
  Bytes image = StoreObject(&plain);
  ASSERT_EQ(image.size(), 20u);
  EXPECT_EQ(image[0], 0x21);
  EXPECT_EQ(image[1], 0x66);
  EXPECT_EQ(image[12], 30);
  // A free list ("!b") is read if met: its extents, then its header.
  ByteBuilder b;
  // One extent (5, 10) and a terminator come before four header integers. FirstFreePage is the
  // fourth of these, so it reads back as 4, and storing the list must give the same bytes again.
  b.code("!b").code("!a").i32(5).i32(10).absent().code("!d").i32(1).i32(2).i32(3).i32(4);
  stream::MemoryStream mem(b.b);
  stream::ObjectStream os(mem);
  auto list = os.GetAs<volume::FreeList>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(list->header.FirstFreePage, 4);
  EXPECT_EQ(StoreObject(list.get()), b.b);
}

// Storing a directory leaves out what carries no backup data. C:\NEW holds only a pending file and
// disappears, while the empty C:\KEEP is written because of its local specification.
TEST_F(StoredFormsTest, FilesAndDirectoriesWithoutBackupDataAreNotWritten) {
  BackupSet set("C", "*.*", "");
  SetCurrentSet(&set);
  auto drive = std::make_unique<DriveEntry>("C:\\", 'C', 1);
  DirectoryEntry& root = drive->root();
  set.AddDrive(std::move(drive));
  // C:\NEW holds only a pending file; C:\KEEP has its own specification.
  auto fresh =
      std::make_unique<SubdirLink>("C:\\NEW", FileInfo{0, 0x10, 0}, BackupInfo{}, StatusBlock{}, 1);
  fresh->directory().Insert(
      std::make_unique<FileEntry>("C:\\NEW\\A.TXT", FileInfo{1, 0x20, 5}, BackupInfo{},
                                  StatusBlock{1, '+', '-', '-', '-'}, 1, nullptr));
  root.Insert(std::move(fresh));
  auto keep = std::make_unique<SubdirLink>("C:\\KEEP", FileInfo{0, 0x10, 0}, BackupInfo{},
                                           StatusBlock{}, 1);
  keep->directory().local_spec = "*.DOC";
  root.Insert(std::move(keep));
  // A backed-up file whose version has no stored blocks: written, without versions.
  auto odd = std::make_unique<FileEntry>("C:\\ODD", FileInfo{1, 0x20, 0}, BackupInfo{},
                                         StatusBlock{1, 'b', '-', '-', '-'}, 1, nullptr);
  root.Insert(std::move(odd));

  // The root header comes first, then the KEEP link with its header and an empty entry list, then
  // ODD under its name after the last backslash with no versions, then the root's terminator.
  ByteBuilder expected;
  DirHeader(expected, 1, "C:", "", 0, 0);
  expected.code("!j");
  DirHeader(expected, 1, "C:\\KEEP", "*.DOC").absent();
  expected.code("!h").str("ODD").absent();
  expected.absent();
  EXPECT_EQ(StoreObject(&root), expected.b);
}

// A file read with an empty version list is given one blank version, with a default status block
// and text showing the name with zero.
TEST_F(StoredFormsTest, AFileStoredWithoutVersionsGetsABlankOne) {
  ByteBuilder b;
  b.code("!h").str("LONE.DAT").absent();
  stream::MemoryStream mem(b.b);
  stream::ObjectStream os(mem);
  auto file = os.GetAs<FileEntry>();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->versions().Count(), 1);
  EXPECT_EQ(file->Newest()->GetText(), "LONE.DAT(0)");
  EXPECT_EQ(file->Newest()->status, StatusBlock{});
}

// Each case loads one file with four backed-up versions. Only the newest versions_kept of them
// stay undiscarded, counted from the newest, so 2 gives "dd--" and 0 discards all four. Loading
// must still leave the set unmodified.
TEST_F(StoredFormsTest, PostLoadDiscardsVersionsBeyondTheKeptCount) {
  struct Case {
    uint8_t versions_kept;
    std::string expected;  // discard state of each version, oldest first
  };
  for (const Case& c : {Case{2, "dd--"}, Case{0, "dddd"}, Case{4, "----"}}) {
    ByteBuilder b;
    b.code("!l").str("C").ch('A').ch('D').u16(1).u8(1).text("").text("");
    Bytes stats(120, 0);
    // The same byte 115 as in the default-set test carries the kept-version count.
    stats[115] = c.versions_kept;
    b.add(stats).absent().code("@S").code("!k").ch('C').str("C:\\");
    DirHeader(b, 1, "C:");
    b.code("!h").str("F");
    for (uint8_t n = 0; n < 4; ++n) {
      b.code("!q")
          .u8(0)
          .u8(n + 5)
          .u16(1)
          .u8(0)
          .fileinfo(1, 0x20, 10)
          .backupinfo(1, 0x20, 10, 10)
          .status(1, "b---")
          .code("@s")
          .code("!g")
          .i32(1)
          .u16(7)
          .i32(1)
          .u8(1)
          .absent();
    }
    b.absent().absent().absent().u8(1).str("");
    auto set = LoadSet(b.b);
    ASSERT_NE(set, nullptr);
    auto* file = static_cast<FileEntry*>(set->DriveAt(0)->root().EntryAt(0));
    std::string states;
    for (ListNode* p = file->versions().First(); p; p = p->Next()) {
      auto* v = static_cast<FileVersion*>(p);
      states += v->status.discard_state;
      EXPECT_EQ(v->base_number, 5);
    }
    EXPECT_EQ(states, c.expected) << int(c.versions_kept);
    EXPECT_FALSE(set->modified);
    EXPECT_EQ(file->Newest()->GetText(), "F(3)");
    // Volume 7 does not exist: the locators get no back reference, and nothing breaks.
    EXPECT_EQ(set->volumes().Count(), 0);
  }
}

// Every proper prefix, from empty up to one byte short, must give a null set and a non-OK status,
// so no truncated input can pass for a whole definition.
TEST_F(StoredFormsTest, EveryTruncationFailsCleanly) {
  Bytes bytes = SampleSetBytes();
  for (size_t n = 0; n < bytes.size(); ++n) {
    Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    StreamStatus status;
    EXPECT_EQ(LoadSet(cut, &status), nullptr) << n;
    EXPECT_NE(status, StreamStatus::kOk) << n;
  }
}

// Each byte is overwritten in turn with four values. Each load either succeeds or fails, and the
// pointer and the status must agree. A set that loads is then counted, selected and stored, so
// damage that only shows up in later use is also exercised.
TEST_F(StoredFormsTest, EveryDamagedByteLoadsOrFailsWithoutHarm) {
  Bytes bytes = SampleSetBytes();
  for (size_t n = 0; n < bytes.size(); ++n) {
    for (uint8_t value : {0x00, 0x21, 0x7F, 0xFF}) {
      Bytes damaged = bytes;
      damaged[n] = value;
      StreamStatus status;
      auto set = LoadSet(damaged, &status);
      EXPECT_EQ(set == nullptr, status != StreamStatus::kOk) << n;
      if (set) {
        set->ComputeStatistics();
        set->ApplySelection();
        StoreObject(set.get());
      }
    }
  }
}

// Each case wraps hostile root entries in an otherwise valid set and expects one particular
// status, so depth, format, unknown-code and read errors are told apart.
TEST_F(StoredFormsTest, HostileStructuresSetTheErrorStatus) {
  auto set_with_root_entries = [](const Bytes& entries) {
    ByteBuilder b;
    b.code("!l").str("C").ch('A').ch('D').u16(1).u8(1).text("").text("").zeros(120).absent();
    b.code("@S").code("!k").ch('C').str("C:\\");
    DirHeader(b, 1, "C:");
    b.add(entries).absent().absent().u8(1).str("");
    return b.b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    StreamStatus status;
  };
  // Four hundred nested link headers are deeper than any path, and the loader must report
  // kDepthError rather than keep descending.
  ByteBuilder deep;
  for (int i = 0; i < 400; ++i) {
    deep.code("!j");
    DirHeader(deep, 1, "C:\\X");
  }
  ByteBuilder foreign;
  foreign.code("@1");  // a plain list node inside a directory
  ByteBuilder unknown;
  unknown.code("!z");
  ByteBuilder absurd;
  absurd.code("!h").u8(200).str("AB");  // name length beyond the input
  ByteBuilder endless;
  for (int i = 0; i < 1000; ++i) endless.code("!h").str("X").absent();  // no terminator
  ByteBuilder linkless;
  linkless.code("!j").absent();
  // The version's chunk list holds an element with the free-extent code used in the free-list
  // bytes above, so the loader must reject it as a format error.
  ByteBuilder wrong_chunks;
  wrong_chunks.code("!h")
      .str("F")
      .code("!q")
      .zeros(5)
      .fileinfo(0, 0, 1)
      .backupinfo(0, 0, 0, 0)
      .status(1, "b---")
      .code("@s")
      .code("!a")
      .i32(1)
      .i32(1)
      .absent();
  const Case cases[] = {
      {"nesting deeper than any path", set_with_root_entries(deep.b), StreamStatus::kDepthError},
      {"a foreign entry", set_with_root_entries(foreign.b), StreamStatus::kFormatError},
      {"an unknown code", set_with_root_entries(unknown.b), StreamStatus::kGetError},
      {"an absurd length", set_with_root_entries(absurd.b), StreamStatus::kReadError},
      {"a link without its directory", set_with_root_entries(linkless.b),
       StreamStatus::kFormatError},
      {"a chunk list holding a free extent", set_with_root_entries(wrong_chunks.b),
       StreamStatus::kFormatError},
  };
  for (const Case& c : cases) {
    StreamStatus status;
    EXPECT_EQ(LoadSet(c.bytes, &status), nullptr) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
  }
  Bytes never_ends = set_with_root_entries(endless.b);
  never_ends.resize(never_ends.size() - 6);  // cut off every terminator
  StreamStatus status;
  // The input ends in the middle of the file list, which the loader reports as kReadError.
  EXPECT_EQ(LoadSet(never_ends, &status), nullptr);
  EXPECT_EQ(status, StreamStatus::kReadError);
  EXPECT_EQ(CurrentSet(), nullptr);  // the failed set is gone and is not current
  // A set made current before a failed load must still be current afterwards.
  BackupSet open_set("C", "", "");
  SetCurrentSet(&open_set);
  EXPECT_EQ(LoadSet(never_ends), nullptr);
  EXPECT_EQ(CurrentSet(), &open_set);
}

}  // namespace
}  // namespace qv::catalog

namespace qv::catalog {
namespace {

using LowMemoryTest = testing::CatalogTest;

// A probe that always answers true makes the load stop with kLowMemory. Once the probe is cleared,
// the same bytes load.
TEST_F(LowMemoryTest, StopsLoadsAndRequeuePasses) {
  testing::Bytes bytes = testing::SampleSetBytes();
  stream::SetLowMemoryProbe([] { return true; });
  stream::StreamStatus status;
  EXPECT_EQ(LoadSet(bytes, &status), nullptr);
  EXPECT_EQ(status, stream::StreamStatus::kLowMemory);
  // The probe is set globally, so it is cleared before the next load.
  stream::SetLowMemoryProbe(nullptr);
  auto set = LoadSet(bytes);
  ASSERT_NE(set, nullptr);
  auto* link = static_cast<SubdirLink*>(set->DriveAt(0)->root().FolderAt(0));
  auto* file = static_cast<FileEntry*>(link->directory().EntryAt(0));
  // Marking the only version incomplete gives RequeueAllIncomplete work to do: a normal pass adds
  // a second version, while a pass under low memory stops before the first file.
  file->Newest()->status.backup_state = 'i';
  stream::SetLowMemoryProbe([] { return true; });
  set->RequeueAllIncomplete();
  stream::SetLowMemoryProbe(nullptr);
  EXPECT_EQ(file->versions().Count(), 1);  // stopped before the first file
  set->RequeueAllIncomplete();
  EXPECT_EQ(file->versions().Count(), 2);
}

}  // namespace
}  // namespace qv::catalog
