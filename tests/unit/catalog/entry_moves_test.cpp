// Renaming, moving, merging and registering files in the catalog: where versions end up,
// what numbers they take, which entries go, and that no version holding blocks is ever
// released (the volumes refer to those).
#include "catalog/entry_moves.h"

#include <gtest/gtest.h>

#include "catalog_fixture.h"

namespace qv::catalog {
namespace {

using testing::CatalogTest;

constexpr StatusBlock kPending{1, '+', '-', '-', '-'};
constexpr StatusBlock kNever{1, '-', '-', '-', '-'};
constexpr StatusBlock kBacked{1, 'b', '-', '-', '-'};

class EntryMovesTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    set = std::make_unique<BackupSet>("C", "*.*", "");
    set->generation = 7;
    SetCurrentSet(set.get());
    auto drive = std::make_unique<DriveEntry>("C:\\", 'C', 1);
    root = &drive->root();
    set->AddDrive(std::move(drive));
  }

  DirectoryEntry& AddDir(DirectoryEntry& parent, const std::string& name) {
    auto link = std::make_unique<SubdirLink>(parent.path() + "\\" + name, FileInfo{0, 0x10, 0},
                                             BackupInfo{}, StatusBlock{}, 1);
    DirectoryEntry& dir = link->directory();
    parent.Insert(std::move(link));
    parent.has_subdirs = true;
    return dir;
  }
  // A file of one version; a backed-up one holds one block per 32 KB.
  FileEntry& AddFile(DirectoryEntry& dir, const std::string& name, StatusBlock status,
                     int32_t size = 100, int32_t time = 1000) {
    auto file = std::make_unique<FileEntry>(
        name, FileInfo{time, 0x20, size},
        status.backup_state == 'b' ? BackupInfo{time, 0x20, size, size / 2} : BackupInfo{}, status,
        1, &dir.path());
    FileEntry& ref = *file;
    if (status.backup_state == 'b') AddBlocks(*ref.Newest());
    dir.Insert(std::move(file));
    return ref;
  }
  static void AddBlocks(FileVersion& v) {
    for (int32_t b = 1; b <= std::max(1, (v.file_info.size + 32767) / 32768); ++b)
      v.chunks().Append(std::make_unique<volume::ChunkLocator>(b, 1, b, 1));
  }
  // Appends a version to a file as a later backup would: numbered after the newest.
  static FileVersion& AddVersion(FileEntry& f, StatusBlock status, int32_t size) {
    auto v = std::make_unique<FileVersion>(nullptr, FileInfo{2000, 0x20, size}, BackupInfo{},
                                           status, 1, f.Oldest()->base_number,
                                           uint8_t(f.Newest()->version_number + 1), f.dir_path);
    FileVersion& ref = *v;
    if (status.backup_state == 'b') AddBlocks(ref);
    f.AppendVersion(std::move(v));
    return ref;
  }
  static FileEntry* File(DirectoryEntry& dir, const std::string& name) {
    CatalogEntry* e = dir.FindEntry(name);
    return e && !e->IsLink() ? static_cast<FileEntry*>(e) : nullptr;
  }
  // "NUMBER STATE" of each version, oldest first.
  static std::string History(const FileEntry& f) {
    std::string out;
    for (ListNode* p = f.versions().First(); p; p = p->Next()) {
      auto* v = static_cast<FileVersion*>(p);
      if (!out.empty()) out += ' ';
      out += std::to_string(v->version_number) + v->status.backup_state;
    }
    return out;
  }
  static std::vector<std::string> Names(const DirectoryEntry& dir) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < dir.Count(); ++i) out.push_back(dir.EntryAt(i)->GetName());
    return out;
  }
  // Every file and version below `dir` refers to the path and name of the place it is in.
  static void ExpectReferencesFollow(const DirectoryEntry& dir) {
    for (int32_t i = 0; i < dir.Count(); ++i) {
      const CatalogEntry* e = dir.EntryAt(i);
      if (e->IsLink()) {
        const DirectoryEntry& sub = static_cast<const SubdirLink*>(e)->directory();
        EXPECT_EQ(sub.path(), dir.path() + "\\" + sub.GetName());
        ExpectReferencesFollow(sub);
        continue;
      }
      const auto* f = static_cast<const FileEntry*>(e);
      EXPECT_EQ(f->dir_path, &dir.path()) << f->name();
      for (ListNode* p = f->versions().First(); p; p = p->Next()) {
        EXPECT_EQ(static_cast<FileVersion*>(p)->dir_path, &dir.path()) << f->name();
        EXPECT_EQ(static_cast<FileVersion*>(p)->name, &f->name());
      }
    }
  }

  std::unique_ptr<BackupSet> set;
  DirectoryEntry* root = nullptr;
};

TEST_F(EntryMovesTest, RenamingAnEntryKeepsItsHistoryAndItsPlaceInTheOrder) {
  DirectoryEntry& docs = AddDir(*root, "DOCS");
  FileEntry& a = AddFile(docs, "A.TXT", kBacked);
  AddFile(docs, "M.TXT", kNever);
  FileVersion* v = a.Newest();
  EXPECT_EQ(RenameFileInCatalog(docs, v, true, "Z.TXT"), CatalogRename::kRenamed);
  EXPECT_EQ(Names(docs), (std::vector<std::string>{"M.TXT", "Z.TXT"}));
  EXPECT_EQ(File(docs, "Z.TXT"), &a);
  EXPECT_EQ(v, a.Newest());
  EXPECT_EQ(*v->name, "Z.TXT");
  EXPECT_TRUE(set->modified);
  // No entry of the version's name: nothing changes.
  FileVersion stray;
  std::string gone = "GONE.TXT";
  stray.name = &gone;
  FileVersion* s = &stray;
  EXPECT_EQ(RenameFileInCatalog(docs, s, true, "X"), CatalogRename::kNoEntry);
}

TEST_F(EntryMovesTest, RenamingOntoAnEntryJoinsHistoriesOnlyWhenOneOfThemHasBackups) {
  DirectoryEntry& docs = AddDir(*root, "DOCS");
  // The new name has backups, the old none: the old file's look goes to a pending version
  // of the new name's entry, and the old entry goes.
  FileEntry& fresh = AddFile(docs, "NEW.TXT", kPending, 555, 4000);
  FileEntry& kept = AddFile(docs, "OLD.TXT", kBacked, 100);
  FileVersion* v = fresh.Newest();
  EXPECT_EQ(RenameFileInCatalog(docs, v, true, "OLD.TXT"), CatalogRename::kRenamed);
  EXPECT_EQ(File(docs, "NEW.TXT"), nullptr);
  EXPECT_EQ(History(kept), "0b 1+");
  EXPECT_EQ(kept.Newest()->file_info.size, 555);
  EXPECT_EQ(v, kept.Newest());

  // The old name has backups, the new none: the old entry takes the new name, with a
  // pending version that has the look of the file that was there.
  FileEntry& there = AddFile(docs, "B.TXT", kNever, 777);
  v = kept.Oldest();
  EXPECT_EQ(RenameFileInCatalog(docs, v, true, "B.TXT"), CatalogRename::kRenamed);
  EXPECT_EQ(File(docs, "OLD.TXT"), nullptr);
  ASSERT_EQ(File(docs, "B.TXT"), &kept);
  EXPECT_NE(File(docs, "B.TXT"), &there);  // released
  EXPECT_EQ(History(kept), "0b 1+ 2+");
  EXPECT_EQ(kept.Newest()->file_info.size, 777);
  ExpectReferencesFollow(docs);

  // Both with backups, neither, or the entry's own name: refused, nothing changes.
  AddFile(docs, "C.TXT", kBacked);
  AddFile(docs, "D.TXT", kNever);
  FileEntry& e = AddFile(docs, "E.TXT", kNever);
  set->modified = false;
  struct Case {
    FileVersion* version;
    const char* name;
  } refused[] = {{kept.Oldest(), "C.TXT"}, {e.Newest(), "D.TXT"}, {e.Newest(), "E.TXT"}};
  for (Case c : refused) {
    EXPECT_EQ(RenameFileInCatalog(docs, c.version, true, c.name), CatalogRename::kCannotJoin)
        << c.name;
  }
  EXPECT_EQ(Names(docs), (std::vector<std::string>{"B.TXT", "C.TXT", "D.TXT", "E.TXT"}));
  EXPECT_FALSE(set->modified);
}

TEST_F(EntryMovesTest, RenamingWithoutTheHistoryStartsTheNewNameAsAFileToBackUp) {
  DirectoryEntry& docs = AddDir(*root, "DOCS");
  // Never backed up: the old entry leaves, the new name is pending.
  FileEntry& a = AddFile(docs, "A.TXT", kNever, 10, 3000);
  FileVersion* v = a.Newest();
  EXPECT_EQ(RenameFileInCatalog(docs, v, false, "A2.TXT"), CatalogRename::kNewEntry);
  EXPECT_EQ(File(docs, "A.TXT"), nullptr);
  ASSERT_NE(File(docs, "A2.TXT"), nullptr);
  EXPECT_EQ(v, File(docs, "A2.TXT")->Newest());
  EXPECT_EQ(v->status.backup_state, '+');
  EXPECT_EQ(v->file_info.time, 3000);
  // Backed up: the backup stays with the old name.
  FileEntry& b = AddFile(docs, "B.TXT", kBacked);
  v = b.Newest();
  EXPECT_EQ(RenameFileInCatalog(docs, v, false, "B2.TXT"), CatalogRename::kNewEntry);
  EXPECT_EQ(History(b), "0b");
  EXPECT_EQ(History(*File(docs, "B2.TXT")), "0+");
  // An entry of the new name with backups gets a pending version: never a second entry of
  // one name.
  FileEntry& c = AddFile(docs, "C.TXT", kNever, 42);
  FileEntry& old = AddFile(docs, "OLD.TXT", kBacked);
  v = c.Newest();
  EXPECT_EQ(RenameFileInCatalog(docs, v, false, "OLD.TXT"), CatalogRename::kNewEntry);
  EXPECT_EQ(Names(docs), (std::vector<std::string>{"A2.TXT", "B.TXT", "B2.TXT", "OLD.TXT"}));
  EXPECT_EQ(History(old), "0b 1+");
  EXPECT_EQ(old.Newest()->file_info.size, 42);
  EXPECT_EQ(old.Oldest()->chunks().Count(), 1);
}

TEST_F(EntryMovesTest, AMovedVersionTakesThePlaceOfTheTargetsNewestVersion) {
  DirectoryEntry& from = AddDir(*root, "FROM");
  DirectoryEntry& to = AddDir(*root, "TO");
  // Each case: the target entry's newest version before the move, and the history after.
  struct Case {
    const char* name;
    StatusBlock target;
    int32_t target_size;
    const char* history;
  } cases[] = {
      // The file there is the moved one as logging found it: its pending version is replaced.
      {"SAME.TXT", kPending, 100, "0b"},
      // Another file there, not backed up: it stays queued after the moved version.
      {"OTHER.TXT", kPending, 999, "0b 1+"},
      // A backup there: it stays, the moved version comes after it.
      {"BACKED.TXT", kBacked, 100, "0b 1b"},
  };
  for (const Case& c : cases) {
    FileEntry& f = AddFile(from, c.name, kBacked, 100);
    FileVersion& v = *f.Newest();
    const ListNode* block = v.chunks().First();
    FileEntry& g = AddFile(to, c.name, c.target, c.target_size);
    EXPECT_EQ(MoveVersion(from, v, to, nullptr), VersionMove::kMoved) << c.name;
    EXPECT_EQ(File(from, c.name), nullptr) << c.name;
    EXPECT_EQ(History(g), c.history) << c.name;
    EXPECT_EQ(g.versions().PositionOf(&v) >= 0, true) << c.name;
    EXPECT_EQ(v.chunks().First(), block) << c.name;  // the very version, blocks and all
  }
  ExpectReferencesFollow(to);
  EXPECT_TRUE(set->modified);
}

TEST_F(EntryMovesTest, AVersionWithoutAnEntryInTheTargetMovesOnlyWhenTheCallerAllowsIt) {
  DirectoryEntry& from = AddDir(*root, "FROM");
  DirectoryEntry& to = AddDir(*root, "TO");
  FileEntry& f = AddFile(from, "A.TXT", kBacked);
  AddVersion(f, kBacked, 200);
  FileVersion& newest = *f.Newest();
  std::vector<std::string> asked;
  auto no = [&](const std::string& n) {
    asked.push_back(n);
    return false;
  };
  EXPECT_EQ(MoveVersion(from, newest, to, no), VersionMove::kDeclined);
  EXPECT_EQ(asked, (std::vector<std::string>{"A.TXT"}));
  EXPECT_EQ(History(f), "0b 1b");
  EXPECT_EQ(to.Count(), 0);
  EXPECT_EQ(MoveVersion(from, newest, to, [](const std::string&) { return true; }),
            VersionMove::kMoved);
  // The new entry holds the moved version as its version 0; one version stays behind.
  ASSERT_NE(File(to, "A.TXT"), nullptr);
  EXPECT_EQ(History(*File(to, "A.TXT")), "0b");
  EXPECT_EQ(History(f), "0b");
  ExpectReferencesFollow(to);
  ExpectReferencesFollow(from);
}

TEST_F(EntryMovesTest, MergedVersionsGoAheadOfTheTargetsOldestAndAreNumberedFirst) {
  DirectoryEntry& a = AddDir(*root, "A");
  FileEntry& source = AddFile(a, "S", kBacked);
  AddVersion(source, kPending, 10);  // no backup: released
  AddVersion(source, kBacked, 20);
  FileEntry& target = AddFile(a, "T", kBacked);
  AddVersion(target, kPending, 30);
  MergeVersions(source, target);
  EXPECT_EQ(source.versions().Count(), 0);
  EXPECT_EQ(History(target), "0b 1b 2b 3+");
  for (ListNode* p = target.versions().First(); p; p = p->Next())
    EXPECT_EQ(static_cast<FileVersion*>(p)->name, &target.name());
  // A target whose oldest version has no backup loses it, unless it is its only one.
  FileEntry& s2 = AddFile(a, "S2", kBacked);
  FileEntry& t2 = AddFile(a, "T2", kPending);
  AddVersion(t2, kPending, 5);
  MergeVersions(s2, t2);
  EXPECT_EQ(History(t2), "0b 2+");
  FileEntry& s3 = AddFile(a, "S3", kPending);
  FileEntry& t3 = AddFile(a, "T3", kNever);
  MergeVersions(s3, t3);
  EXPECT_EQ(History(t3), "0-");
}

TEST_F(EntryMovesTest, MovingADirectoryMergesItsDataIntoTheTargetAndItLeavesTheTree) {
  DirectoryEntry& old_dir = AddDir(*root, "OLD");
  AddFile(old_dir, "A.TXT", kBacked);
  AddFile(old_dir, "B.TXT", kBacked);
  AddFile(AddDir(old_dir, "SUB"), "X.TXT", kBacked);
  DirectoryEntry& new_dir = AddDir(*root, "NEW");
  FileEntry& a_there = AddFile(new_dir, "A.TXT", kPending);
  AddFile(AddDir(new_dir, "SUB"), "Y.TXT", kNever);
  AddFile(new_dir, "Z.TXT", kNever);

  EXPECT_EQ(MoveDirectoryData(*set, old_dir, "C:\\NEW\\"), DirectoryMove::kMoved);
  EXPECT_EQ(Names(*root), (std::vector<std::string>{"NEW"}));
  EXPECT_EQ(Names(new_dir), (std::vector<std::string>{"A.TXT", "B.TXT", "SUB", "Z.TXT"}));
  // The file logged there (pending) is the moved one: its backup now stands for it.
  EXPECT_EQ(History(a_there), "0b");
  std::string sub = "C:\\NEW\\SUB";
  EXPECT_EQ(Names(*set->FindDirectory(sub)), (std::vector<std::string>{"X.TXT", "Y.TXT"}));
  ExpectReferencesFollow(*root);
  EXPECT_TRUE(set->modified);
  // What the set stores reads back whole (no reference into the released directory).
  EXPECT_NE(LoadSet(StoreObject(set.get())), nullptr);
}

TEST_F(EntryMovesTest, ADirectoryMovesNeitherOntoItselfNorBelowItselfNorOutOfTheCatalog) {
  DirectoryEntry& a = AddDir(*root, "A");
  AddDir(a, "B");
  DirectoryEntry& ab = AddDir(*root, "AB");
  AddFile(a, "F.TXT", kBacked);
  const struct {
    const char* target;
    DirectoryMove result;
  } cases[] = {
      {"C:\\A", DirectoryMove::kSameDirectory},
      {"C:\\A\\", DirectoryMove::kSameDirectory},
      {"C:\\A\\B", DirectoryMove::kIntoItself},
      {"C:\\NOWHERE", DirectoryMove::kNoTarget},
  };
  for (const auto& c : cases) EXPECT_EQ(MoveDirectoryData(*set, a, c.target), c.result) << c.target;
  EXPECT_EQ(Names(*root), (std::vector<std::string>{"A", "AB"}));
  // A directory whose name merely starts with the moved one's is a target like any other.
  EXPECT_EQ(MoveDirectoryData(*set, a, "C:\\AB"), DirectoryMove::kMoved);
  EXPECT_EQ(Names(ab), (std::vector<std::string>{"B", "F.TXT"}));
}

TEST_F(EntryMovesTest, MovingADrivesRootLeavesTheDriveAnEmptyRootOfItsOwnPath) {
  auto d = std::make_unique<DriveEntry>("D:\\", 'D', 1);
  DriveEntry& drive = *d;
  set->AddDrive(std::move(d));
  AddFile(drive.root(), "R.TXT", kBacked);
  DirectoryEntry& target = AddDir(*root, "FROMD");
  EXPECT_EQ(MoveDirectoryData(*set, drive.root(), "C:\\FROMD"), DirectoryMove::kMoved);
  EXPECT_EQ(drive.root().path(), "D:");
  EXPECT_EQ(drive.root().Count(), 0);
  EXPECT_EQ(Names(target), (std::vector<std::string>{"R.TXT"}));
  ExpectReferencesFollow(target);
  // The root of C cannot go into a directory of C.
  EXPECT_EQ(MoveDirectoryData(*set, *root, "C:\\FROMD"), DirectoryMove::kIntoItself);
}

TEST_F(EntryMovesTest, ACopyIsEnteredAsAPendingFileAndNeverTakesABackupsPlace) {
  DirectoryEntry& docs = AddDir(*root, "DOCS");
  FileEntry& original = AddFile(docs, "R.TXT", kBacked, 300, 5000);
  // Onto a new drive: the drive joins the source drives; the set keeps its generation.
  FileVersion* v = RegisterCopy(*set, "A:\\SAVE\\R.TXT", *original.Newest());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(set->source_drives, "CA");
  EXPECT_EQ(set->generation, 7);
  std::string save = "A:\\SAVE";
  DirectoryEntry* dir = set->FindDirectory(save);
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(File(*dir, "R.TXT")->Newest(), v);
  EXPECT_EQ(v->status.backup_state, '+');
  EXPECT_EQ(v->file_info.time, 5000);
  EXPECT_EQ(v->file_info.size, 300);
  EXPECT_EQ(v->backup_info.size, 0);
  // Onto a file with a backup: it keeps its backup, a pending version follows.
  FileEntry& there = AddFile(docs, "B.TXT", kBacked, 50);
  v = RegisterCopy(*set, "C:\\DOCS\\B.TXT", *original.Newest());
  EXPECT_EQ(History(there), "0b 1+");
  EXPECT_EQ(there.Oldest()->backup_info.size, 50);
  EXPECT_EQ(v->file_info.size, 300);
  // Onto a pending file: it is the one made pending again.
  FileEntry& pending = AddFile(docs, "P.TXT", kNever, 1);
  RegisterCopy(*set, "C:\\DOCS\\P.TXT", *original.Newest());
  EXPECT_EQ(History(pending), "0+");
  EXPECT_EQ(RegisterCopy(*set, "C:", *original.Newest()), nullptr);
}

TEST_F(EntryMovesTest, FindingByNameStaysRightWhileALargeDirectoryLosesEntries) {
  DirectoryEntry& big = AddDir(*root, "BIG");
  for (int i = 0; i < 300; ++i) AddFile(big, "F" + std::to_string(1000 + i), kNever);
  ASSERT_NE(big.FindEntry("F1000"), nullptr);  // the index is built
  for (int i = 0; i < 300; i += 2) big.Remove(File(big, "F" + std::to_string(1000 + i)));
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(File(big, "F" + std::to_string(1000 + i)) != nullptr, i % 2 == 1) << i;
  // Two entries of one name: after the one found goes, the other is found.
  AddFile(big, "F1001", kNever);
  FileEntry* found = File(big, "F1001");
  ASSERT_NE(found, nullptr);
  big.Remove(found);
  FileEntry* other = File(big, "F1001");
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, found);
}

}  // namespace
}  // namespace qv::catalog
