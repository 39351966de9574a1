// The host information after a definition's catalog: kept through a save and a load, absent
// from a set that has none (its bytes are the plain form's), and a trailer that is damaged or
// does not fit its entries leaves the set loadable, says what, and gives the entries none.
#include "catalog/host_trailer.h"

#include <cstring>

#include "catalog/definition_file.h"
#include "catalog_fixture.h"
#include "format/block_checksum.h"
#include "host/little_endian.h"

namespace qv::catalog::testing {
namespace {

class HostTrailerTest : public CatalogTest {
 protected:
  static std::unique_ptr<BackupSet> Load(const Bytes& bytes) {
    stream::MemoryStream mem(bytes);
    DefinitionError error;
    std::unique_ptr<BackupSet> set = LoadDefinition(mem, &error);
    EXPECT_TRUE(set) << error.Text();
    return set;
  }
  static DirectoryEntry& Docs(BackupSet& set) {
    auto* link = static_cast<SubdirLink*>(set.DriveAt(0)->root().EntryAt(0));
    return link->directory();
  }
  static FileVersion& Report(BackupSet& set) {
    auto* file = static_cast<FileEntry*>(Docs(set).EntryAt(0));
    return *file->Newest();
  }
  // The sample set with host information on C:\DOCS and REPORT.TXT, the file's in a record
  // on disk 1.
  static std::unique_ptr<BackupSet> SampleWithHost() {
    std::unique_ptr<BackupSet> set = Load(SampleSetBytes());
    if (!set) return nullptr;
    const HostOwner ann{1000, 50, "ann", "staff"};
    Docs(*set).host = HostInfo::Make(HostStat::Kind::kDirectory, 02750, &ann, -86400, 7, 0, {});
    FileVersion& v = Report(*set);
    v.host = HostInfo::Make(HostStat::Kind::kFile, 0640, &ann, 4102444800, 999999999,
                            v.file_info.size, {});
    v.host.record =
        set->AddHostRecord(std::make_unique<volume::ChunkLocator>(0, int16_t{1}, 77, uint8_t{2}));
    return set;
  }
  // A trailer of `body`, summed right (layout 1, which is still read, unless said).
  static Bytes Trailer(const Bytes& body, uint8_t layout = kHostTrailerFirstLayout) {
    Bytes t(kHostTrailerHeader);
    std::memcpy(t.data(), kHostTrailerMagic, 4);
    t[4] = layout;
    StoreU32(&t[5], static_cast<uint32_t>(body.size()));
    StoreU32(&t[9], BlockDataSum(body));
    t.insert(t.end(), body.begin(), body.end());
    return t;
  }
};

TEST_F(HostTrailerTest, KeptThroughSaveAndLoad) {
  std::unique_ptr<BackupSet> set = SampleWithHost();
  ASSERT_TRUE(set);
  const Bytes stored = StoreDefinition(*set);
  const Bytes plain = SampleSetBytes();
  // The catalog's bytes are the plain form's; the trailer follows them.
  ASSERT_GT(stored.size(), plain.size());
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), stored.begin()));
  EXPECT_EQ(0, std::memcmp(stored.data() + plain.size(), "QVHI", 4));

  std::unique_ptr<BackupSet> again = Load(stored);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->load_notice, "");
  const HostInfo& dir = Docs(*again).host;
  EXPECT_TRUE(dir.IsDirectory());
  EXPECT_EQ(dir.mode(), 02750);
  EXPECT_EQ(dir.mtime_sec(), -86400);
  EXPECT_EQ(dir.mtime_nsec, 7u);
  ASSERT_NE(dir.owner_entry(), nullptr);
  EXPECT_EQ(*dir.owner_entry(), (HostOwner{1000, 50, "ann", "staff"}));
  const FileVersion& v = Report(*again);
  EXPECT_EQ(v.host.kind(), HostStat::Kind::kFile);
  EXPECT_EQ(v.host.mode(), 0640);
  EXPECT_EQ(v.host.mtime_sec(), 4102444800);
  EXPECT_EQ(v.host.mtime_nsec, 999999999u);
  EXPECT_EQ(v.host.size(), v.file_info.size);
  const volume::ChunkLocator* record = again->HostRecord(v.host.record);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->volume_number, 1);
  EXPECT_EQ(record->start_page, 77);
  EXPECT_EQ(record->page_count, 2);
  // Saved again, byte for byte the same.
  EXPECT_EQ(StoreDefinition(*again), stored);
}

TEST_F(HostTrailerTest, SizesPastTwoGibibytesComeFromTheHostInformation) {
  std::unique_ptr<BackupSet> set = Load(SampleSetBytes());
  ASSERT_TRUE(set);
  FileVersion& v = Report(*set);
  const int64_t size = int64_t{5} << 30;
  v.file_info.size = v.backup_info.size = HeldSize(size);
  v.host = HostInfo::Make(HostStat::Kind::kFile, 0600, nullptr, 0, 0, size, {});
  EXPECT_EQ(CatalogSize(v), size);
  EXPECT_EQ(BackedUpSize(v), size);
  std::unique_ptr<BackupSet> again = Load(StoreDefinition(*set));
  ASSERT_TRUE(again);
  EXPECT_EQ(CatalogSize(Report(*again)), size);
  EXPECT_EQ(Report(*again).file_info.size, kHeldSize);
}

TEST_F(HostTrailerTest, DamagedOrMisfitTrailersLeaveTheSetLoadable) {
  std::unique_ptr<BackupSet> set = SampleWithHost();
  ASSERT_TRUE(set);
  const Bytes plain = SampleSetBytes();
  const Bytes good = StoreDefinition(*set);
  const Bytes body(good.begin() + static_cast<std::ptrdiff_t>(plain.size() + kHostTrailerHeader),
                   good.end());
  // Bodies of one owner-less entry `skip` entries on (1: the directory C:\DOCS, after the
  // root's).
  auto entry = [](std::initializer_list<uint8_t> fields, uint8_t skip = 1) {
    Bytes b = {0, 0, skip};  // no owners, no records
    b.insert(b.end(), fields);
    b.push_back(0);  // no record
    return b;
  };
  struct Case {
    const char* what;
    Bytes tail;
    const char* notice;
  } cases[] = {
      {"a flipped body byte",
       [&] {
         Bytes t = Trailer(body);
         t[kHostTrailerHeader + 3] ^= 0x40;
         return t;
       }(),
       "checksum error"},
      {"a cut trailer",
       Bytes(good.begin() + static_cast<std::ptrdiff_t>(plain.size()), good.end() - 3),
       "cut short"},
      {"another magic", Bytes{'Q', 'V', 'H', 'X', 1, 0, 0, 0, 0, 0, 0, 0, 0}, "not recognised"},
      {"a mode past twelve bits", Trailer(entry({2, 0x80, 0x40, 0, 0, 0})), "outside the twelve"},
      {"a file's information on a directory", Trailer(entry({1, 0x80, 0x03, 0, 0, 0, 5})),
       "does not fit"},
      {"more entries than the catalog", Trailer(entry({2, 0, 0, 0, 0}, 9)), "more entries"},
  };
  // Layout 2: the settings (LZW, no record), no owners, no records, then one entry.
  auto compact = [](std::initializer_list<uint8_t> settings, std::initializer_list<uint8_t> fields) {
    Bytes b = settings;
    b.insert(b.end(), {0, 0, 1});
    b.insert(b.end(), fields);
    return Trailer(b, kHostTrailerLayout);
  };
  const Case compact_cases[] = {
      {"flags no layout has", compact({1, 0, 0, 1, 0}, {0x40, 2, 0, 0}), "unknown kind"},
      {"a file's information on a directory (layout 2)",
       compact({1, 0, 0, 1, 0}, {0x16, 1, 0x80, 0x03, 0, 5}), "does not fit"},
      {"a method this program does not know", compact({9, 0, 0, 1, 0}, {0x16, 2, 0, 0}),
       "does not know"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(compact_cases), std::end(compact_cases));
  for (const Case& c : all) {
    Bytes bytes = plain;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    std::unique_ptr<BackupSet> loaded = Load(bytes);
    ASSERT_TRUE(loaded) << c.what;
    EXPECT_NE(loaded->load_notice.find(c.notice), std::string::npos)
        << c.what << ": " << loaded->load_notice;
    EXPECT_FALSE(Report(*loaded).host.known()) << c.what;
  }
}

TEST_F(HostTrailerTest, TheCompressionChoiceIsKeptAndLzwAloneWritesNoTrailer) {
  std::unique_ptr<BackupSet> set = Load(SampleSetBytes());
  ASSERT_TRUE(set);
  // LZW, never recorded otherwise, and no host information: the plain form, byte for byte.
  EXPECT_EQ(StoreDefinition(*set), SampleSetBytes());
  set->compression = {kMethodZstd, 7};
  set->recorded_compression = {kMethodZstd, 5};
  set->settings_record =
      set->AddHostRecord(std::make_unique<volume::ChunkLocator>(0, int16_t{1}, 90, uint8_t{1}));
  const Bytes stored = StoreDefinition(*set);
  ASSERT_GT(stored.size(), SampleSetBytes().size());
  std::unique_ptr<BackupSet> again = Load(stored);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->load_notice, "");
  EXPECT_EQ(again->compression, (CompressionChoice{kMethodZstd, 7}));
  EXPECT_EQ(again->recorded_compression, (CompressionChoice{kMethodZstd, 5}));
  const volume::ChunkLocator* record = again->HostRecord(again->settings_record);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->start_page, 90);
  // The settings record stays in use while no directory or version refers to it.
  EXPECT_TRUE(again->LiveHostRecords()[again->settings_record]);
  EXPECT_EQ(StoreDefinition(*again), stored);
}

TEST_F(HostTrailerTest, AFirstLayoutTrailerIsStillRead) {
  std::unique_ptr<BackupSet> set = Load(SampleSetBytes());
  ASSERT_TRUE(set);
  // The directory C:\DOCS, one entry on from the root: mode 0755, no owner, time 60 s.
  const Bytes body = {0, 0, 1, 2, 0xed, 0x03, 0, 120, 0, 0};
  Bytes bytes = SampleSetBytes();
  const Bytes t = Trailer(body);
  bytes.insert(bytes.end(), t.begin(), t.end());
  std::unique_ptr<BackupSet> loaded = Load(bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->load_notice, "");
  EXPECT_TRUE(Docs(*loaded).host.IsDirectory());
  EXPECT_EQ(Docs(*loaded).host.mode(), 0755);
  EXPECT_EQ(Docs(*loaded).host.mtime_sec(), 60);
  EXPECT_EQ(loaded->compression, CompressionChoice{});
}

}  // namespace
}  // namespace qv::catalog::testing
