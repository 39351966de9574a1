// The set's totals kept by the catalog as versions change, against a full count.
#include "catalog/set_totals.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalog/entries.h"
#include "catalog_fixture.h"
#include "volset/volume_objects.h"

namespace qv::catalog {
namespace {

using O = SetStatistics;
using testing::CatalogTest;

constexpr size_t kFigures[] = {
    O::kFiles,        O::kMarkedFiles,  O::kBackedUpFiles, O::kPendingFiles,  O::kPendingBytes,
    O::kRestoreFiles, O::kRestoreBytes, O::kExcludedFiles, O::kExcludedBytes, O::kTotalBytes,
    O::kMarkedBytes,  O::kCopiedBytes,  O::kStoredBytes};

void AddBlocks(FileVersion& v) {
  for (int32_t block = 1; block <= std::max(1, (v.file_info.size + 32767) / 32768); ++block)
    v.chunks().Append(std::make_unique<volume::ChunkLocator>(block, 1, block, 1));
}

// Two directories of files: pending, backed up (backed-up sizes differ from the file sizes,
// as for a file that changed since), unmarked, and one with an older version.
class SetTotalsTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Build();
  }

  void Build() {
    files.clear();
    set = std::make_unique<BackupSet>("C", "*.*", "");
    SetCurrentSet(set.get());
    auto drive = std::make_unique<DriveEntry>("C:\\", 'C', 1);
    DirectoryEntry* root = &drive->root();
    set->AddDrive(std::move(drive));
    auto link = std::make_unique<SubdirLink>("C:\\WORK", FileInfo{0, kAttrDirectory, 0},
                                             BackupInfo{}, StatusBlock{}, 1);
    DirectoryEntry* work = &link->directory();
    root->Insert(std::move(link));
    const struct {
      DirectoryEntry* dir;
      const char* name;
      int32_t size;
      char state;
      uint8_t mark;
    } files[] = {
        {root, "A.TXT", 100, '+', 1},    {root, "B.DAT", 70000, 'b', 1},
        {root, "C.DOC", 0, '-', 1},      {work, "D.TXT", 4000, 'b', 1},
        {work, "E.EXE", 123456, '-', 1}, {work, "F.TXT", 555, 'b', 0},
        {work, "G.LOG", 9000, 'b', 1},
    };
    for (const auto& f : files) {
      auto file = std::make_unique<FileEntry>(
          f.name, FileInfo{100, kAttrArchive, f.size}, BackupInfo{},
          StatusBlock{f.mark, f.state, '-', '-', '-'}, 1, &f.dir->path());
      FileVersion& v = *file->Newest();
      if (f.state == 'b') {
        v.backup_info = BackupInfo{90, kAttrArchive, f.size + 7, f.size / 3};
        AddBlocks(v);
      }
      this->files.push_back(file.get());
      f.dir->Insert(std::move(file));
    }
    set->ComputeStatistics();
  }

  void ExpectFullCount(const std::string& step) {
    const SetStatistics kept = set->statistics;
    set->ComputeStatistics();
    for (size_t offset : kFigures)
      ASSERT_EQ(kept.Long(offset), set->statistics.Long(offset)) << step << ", offset " << offset;
  }

  // What the backup run does to a file it writes: incomplete without a setter while its
  // blocks go out, then backed up, or queued again when it cannot finish.
  void RunBackup(FileEntry& file, bool complete) {
    FileVersion& v = *file.Newest();
    v.backup_info.stored_size = 0;
    v.status.backup_state = 'i';
    if (!complete) {
      file.Requeue();
      return;
    }
    v.chunks().TakeAll();  // a version queued again writes all of its blocks anew
    AddBlocks(v);
    v.SetBackupState('b');
    const int32_t stored = v.file_info.size / 2;
    v.backup_info = {v.file_info.time, v.file_info.attr, v.file_info.size, stored};
    set->statistics.Add(O::kBackedUpFiles, 1);
    set->statistics.Add(O::kCopiedBytes, v.file_info.size);
    set->statistics.Add(O::kStoredBytes, stored);
  }

  std::unique_ptr<BackupSet> set;
  std::vector<FileEntry*> files;
};

TEST_F(SetTotalsTest, RandomChangesKeepTheFullCount) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    Build();
    std::mt19937 random(seed);
    for (int step = 0; step < 200; ++step) {
      FileEntry& file = *files[random() % files.size()];
      FileVersion& newest = *file.Newest();
      const int op = static_cast<int>(random() % 10);
      switch (op) {
        case 0:  // the tree's and the list's backup mark
          file.SetBackupState(newest.IsPending() ? '-' : '+');
          break;
        case 1:
          file.SetRestoreMark(newest.IsRestoreMarked() ? '-' : 'r');
          break;
        case 2:
          file.SetExclusion(newest.IsExcluded() ? '-' : 'x');
          break;
        case 3:
          file.SetDiscardState(newest.IsDiscarded() ? '-' : 'd');
          break;
        case 4:  // requeue a backed-up file
          if (file.IsBackedUp()) file.Requeue();
          break;
        case 5:
        case 6:
          // (The run rewrites the backed-up size, which an excluded version's figure holds.)
          if (file.IsPending() && !newest.IsExcluded()) RunBackup(file, op == 5);
          break;
        case 7:  // verify finds a backed-up file damaged; the job queues it again
          if (file.IsBackedUp()) {
            newest.SetBackupState('i');
            file.RequeueIncomplete(1);
          }
          break;
        case 8: {  // a change of an older version moves nothing
          auto* oldest = static_cast<FileVersion*>(file.versions().First());
          if (oldest != &newest) {
            oldest->SetBackupState(oldest->IsPending() ? '-' : '+');
            oldest->SetExclusion(oldest->IsExcluded() ? '-' : 'x');
          }
          break;
        }
        default:  // the selection: every file pending that it may
          set->SetBackupStateAll('+');
          break;
      }
      ExpectFullCount("seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " +
                      std::to_string(op));
    }
  }
}

TEST_F(SetTotalsTest, ExcludedBytesAreTheBackedUpSize) {
  FileEntry& b = *files[1];
  b.SetExclusion('x');
  EXPECT_EQ(set->statistics.Long(O::kExcludedFiles), 1);
  EXPECT_EQ(set->statistics.Long(O::kExcludedBytes), 70007);
  b.SetExclusion('-');
  EXPECT_EQ(set->statistics.Long(O::kExcludedBytes), 0);
}

TEST_F(SetTotalsTest, AScratchedVersionLeavesTheBackedUpRestoreAndExcludedFigures) {
  FileVersion& d = *files[3]->Newest();
  d.SetRestoreMark('r');
  d.SetExclusion('x');
  const SetStatistics before = set->statistics;
  CountVersionChange(set->statistics, d, VersionChange::kScratched);
  struct Case {
    size_t offset;
    int32_t change;
  };
  for (const Case& c :
       {Case{O::kBackedUpFiles, -1}, Case{O::kCopiedBytes, -4007}, Case{O::kRestoreFiles, -1},
        Case{O::kRestoreBytes, -4000}, Case{O::kExcludedFiles, -1}, Case{O::kExcludedBytes, -4007}})
    EXPECT_EQ(set->statistics.Long(c.offset), before.Long(c.offset) + c.change) << c.offset;
  // An unmarked version is not in the figures, nor is an older one.
  const SetStatistics now = set->statistics;
  CountVersionChange(set->statistics, *files[5]->Newest(), VersionChange::kScratched);
  for (size_t offset : kFigures) EXPECT_EQ(set->statistics.Long(offset), now.Long(offset));
}

TEST_F(SetTotalsTest, NoSetNoCount) {
  const SetStatistics before = set->statistics;
  SetCurrentSet(nullptr);
  files[0]->SetBackupState('-');
  for (size_t offset : kFigures) EXPECT_EQ(set->statistics.Long(offset), before.Long(offset));
}

// A version that became pending adds one file and its size to the pending figures; one
// that stopped being pending, other than by becoming incomplete, takes them away.
TEST(SetTotals, PendingFiguresFollowTheBackupState) {
  struct Case {
    char from, to;
    int files;
  };
  const Case cases[] = {
      {'-', '+', 1},  {'b', '+', 1}, {'+', 'b', -1}, {'i', 'b', -1},
      {'+', '-', -1}, {'+', 'i', 0}, {'-', 'b', 0},  {'b', '-', 0},
  };
  for (const Case& c : cases) {
    FileVersion v;
    v.file_info.size = 1000;
    v.status.backup_state = c.from;
    v.SetBackupState(c.to);
    SetStatistics s;
    s.SetLong(SetStatistics::kPendingFiles, 10);
    s.SetLong(SetStatistics::kPendingBytes, 50000);
    CountVersionChange(s, v, VersionChange::kBackupState);
    EXPECT_EQ(s.Long(SetStatistics::kPendingFiles), 10 + c.files) << c.from << c.to;
    EXPECT_EQ(s.Long(SetStatistics::kPendingBytes), 50000 + 1000 * c.files) << c.from << c.to;
  }
}

}  // namespace
}  // namespace qv::catalog
