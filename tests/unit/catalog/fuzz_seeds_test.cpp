// Writes the seed corpus of the definition-file fuzz target from sets built through the
// catalog's own operations (run with QV_WRITE_FUZZ_SEEDS=1 to refresh fuzz/corpus/bdf_load),
// and checks that every seed in the corpus loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalog_fixture.h"

namespace qv::catalog {
namespace {

using testing::Bytes;
using testing::CatalogTest;

class FuzzSeedsTest : public CatalogTest {};

std::unique_ptr<BackupSet> SeedSet(int variant) {
  auto set = std::make_unique<BackupSet>(variant == 0 ? "C" : "CD", "*.* -*.BAK", "*.TXT");
  SetCurrentSet(set.get());
  set->base_name = "QVDATA";
  if (variant >= 1) set->volumes().Append(std::make_unique<volume::DiskVolume>());
  if (variant >= 2) set->volumes().Append(std::make_unique<volume::TapeVolume>());
  for (char letter : set->source_drives) {
    auto drive = std::make_unique<DriveEntry>(std::string(1, letter) + ":\\", letter, 1);
    DirectoryEntry& root = drive->root();
    set->AddDrive(std::move(drive));
    auto link = std::make_unique<SubdirLink>(root.path() + "\\DOCS", FileInfo{0, 0x10, 0},
                                             BackupInfo{}, StatusBlock{}, 1);
    DirectoryEntry& docs = link->directory();
    if (variant == 2) docs.local_spec = "*.BAK";
    root.Insert(std::move(link));
    for (int i = 0; i < 3; ++i) {
      auto file = std::make_unique<FileEntry>(
          "FILE" + std::to_string(i) + ".TXT", FileInfo{0x5A5A0000 + i, 0x20, 40000 * i},
          BackupInfo{0x5A5A0000 + i, 0x20, 40000 * i, 100},
          StatusBlock{1, i == 2 ? 'i' : 'b', '-', '-', '-'}, 1, &docs.path());
      FileVersion* v = file->Newest();
      for (int b = 1; b <= (40000 * i + 32767) / 32768; ++b)
        v->chunks().Append(std::make_unique<volume::ChunkLocator>(b, 1, b * 3, 3));
      docs.Insert(std::move(file));
    }
  }
  return set;
}

TEST_F(FuzzSeedsTest, SeedsLoadAndAreStable) {
  const char* write = std::getenv("QV_WRITE_FUZZ_SEEDS");
  std::filesystem::path corpus = std::filesystem::path(QV_SOURCE_DIR) / "fuzz/corpus/bdf_load";
  for (int variant = 0; variant < 3; ++variant) {
    auto set = SeedSet(variant);
    Bytes bytes = StoreObject(set.get());
    set.reset();
    // A load may rightly change a set once (its incomplete version is marked for
    // discarding); after that, loading and storing gives the same bytes.
    auto loaded = LoadSet(bytes);
    ASSERT_NE(loaded, nullptr);
    bytes = StoreObject(loaded.get());
    loaded = LoadSet(bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(StoreObject(loaded.get()), bytes) << variant;
    if (write != nullptr) {
      std::ofstream out(corpus / ("seed" + std::to_string(variant) + ".bdf"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
  }
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(LoadSet(bytes), nullptr) << entry.path();
    ++seen;
  }
  EXPECT_GE(seen, 3);
}

}  // namespace
}  // namespace qv::catalog
