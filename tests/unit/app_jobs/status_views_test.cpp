// The ten status views: what each draws before and after the broadcast it listens to, in
// which colour, how the file rows and the right-aligned rows are built, and their stored
// form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "catalog/backup_set.h"
#include "catalog/blocks.h"
#include "jobs/job_frame.h"
#include "status_fixture.h"

namespace qv::app {
namespace {

using catalog::SetStatistics;
using ui::Rect;

// Every figure the views show gets its own nonzero value, so each expected row names its source
// field. BB shows kCopiedBytes (2,000,000) and PB shows kPendingBytes (1,234,567).
// kEstimatedSeconds 125 becomes "2h05", and kMethod 1 picks the "M1 ", "E1 " and "P1 " labels.
SetStatistics Filled() {
  SetStatistics s;
  s.SetLong(SetStatistics::kBackedUpFiles, 12);
  s.SetLong(SetStatistics::kPendingFiles, 3400);
  s.SetLong(SetStatistics::kPendingBytes, 1234567);
  s.SetLong(SetStatistics::kRestoreFiles, 7);
  s.SetLong(SetStatistics::kRestoreBytes, 89);
  s.SetLong(SetStatistics::kCopiedBytes, 2000000);
  s.SetLong(SetStatistics::kVolumeCount, 4);
  s.SetLong(SetStatistics::kEstimatedVolumes, 6);
  s.SetWord(SetStatistics::kVolumeNumber, 3);
  s.SetLong(SetStatistics::kBlockNumber, 5);
  s.SetByte(SetStatistics::kMethod, 1);
  s.SetLong(SetStatistics::kFileBlocks, 9);
  s.SetLong(SetStatistics::kFileSize, 1234567);
  s.SetLong(SetStatistics::kEstimatedSeconds, 125);
  return s;
}

// The path that StatusViewsTest's path source returns for any record; the file rows show it after
// the method label.
const std::string kPath = "C:\\WORK\\A.TXT";

enum class Align { kLeft, kRight };

// A single case of the view table. The first test skips whichever of cm::kStatusRecord,
// cm::kFileProgress and cm::kBadBlock equals code, and it sends code with no record when code is
// cm::kBadBlock, so code must be one of those three.
struct ViewCase {
  const char* name;
  std::function<std::unique_ptr<StatusView>(Rect)> make;
  uint16_t code;
  uint8_t color;
  Align align;
  std::vector<std::string> before;  // rows before any broadcast (all figures zero)
  std::vector<std::string> after;   // rows after the broadcast of Filled()
};

// Builds each view type through one std::function signature, so a single vector can hold every
// case.
template <class T>
std::function<std::unique_ptr<StatusView>(Rect)> Make() {
  return [](Rect r) { return std::make_unique<T>(r); };
}

// From Filled(): block 5, file blocks 9, file size 1,234,567, joined by strings 7153, 7155, 7154
// and 7156; kZeroBlockRow is the same row with every figure at zero.
const std::string kBlockRow = "Block 5 of 9, size 1,234,567 B";
const std::string kZeroBlockRow = "Block 0 of 0, size 0 B";

// The right-aligned rows end in two blanks, except a time row, which ends in one. The time row is
// empty before any broadcast, although TimeText(0) gives "0h00". VolumeNumberView and
// BadBlockCountView leave their first row blank.
std::vector<ViewCase> Cases() {
  return {
      {"BackupCountsView",
       Make<BackupCountsView>(),
       167,
       26,
       Align::kLeft,
       {"BF 0", "BB 0", "PF 0", "PB 0"},
       {"BF 12", "BB 2,000,000", "PF 3,400", "PB 1,234,567"}},
      {"RestoreCountsView",
       Make<RestoreCountsView>(),
       167,
       26,
       Align::kLeft,
       {"BF 0", "BB 0", "RF 0", "RB 0"},
       {"BF 12", "BB 2,000,000", "RF 7", "RB 89"}},
      {"RebuildCountsView",
       Make<RebuildCountsView>(),
       167,
       26,
       Align::kLeft,
       {"BF 0", "BB 0"},
       {"BF 12", "BB 2,000,000"}},
      {"BackupFileView",
       Make<BackupFileView>(),
       167,
       2,
       Align::kLeft,
       {"M0 (none)", kZeroBlockRow},
       {"M1 " + kPath, kBlockRow}},
      {"RestoreFileView",
       Make<RestoreFileView>(),
       167,
       2,
       Align::kLeft,
       {"R0 (none)", kZeroBlockRow},
       {"E1 " + kPath, kBlockRow}},
      {"RebuildFileView",
       Make<RebuildFileView>(),
       194,
       2,
       Align::kLeft,
       {"P0 (none)", kZeroBlockRow},
       {"P1 " + kPath, kBlockRow}},
      {"BackupVolumesView",
       Make<BackupVolumesView>(),
       167,
       29,
       Align::kRight,
       {"Disks 0  ", "Need 0  ", "Time  ", "Disk 0  "},
       {"Disks 4  ", "Need 6  ", "Time 2h05 ", "Disk 3  "}},
      {"RestoreVolumesView",
       Make<RestoreVolumesView>(),
       167,
       29,
       Align::kRight,
       {"Disks 0  ", "Time  ", "Disk 0  "},
       {"Disks 4  ", "Time 2h05 ", "Disk 3  "}},
      {"VolumeNumberView",
       Make<VolumeNumberView>(),
       167,
       29,
       Align::kRight,
       {"", "Disk 0  "},
       {"", "Disk 3  "}},
      {"BadBlockCountView",
       Make<BadBlockCountView>(),
       211,
       29,
       Align::kRight,
       {"", "Bad 0  "},
       {"", "Bad 1  "}},
  };
}

// At most four rows are laid out, so six rows also check that the rows past the layout stay blank.
constexpr int kWidth = 30, kHeight = 6;

// Rows as the screen shows them: every row of the view, blank past the layout's.
std::vector<std::string> Screen(const std::vector<std::string>& rows, Align align) {
  // Left-aligned text is padded on the right and right-aligned text on the left; missing rows
  // become kWidth blanks. For example, "BF 12" turns into "BF 12" followed by 25 blanks.
  std::vector<std::string> out;
  for (int y = 0; y < kHeight; ++y) {
    std::string text = size_t(y) < rows.size() ? rows[size_t(y)] : "";
    out.push_back(align == Align::kLeft ? PadRight(text, kWidth) : PadLeft(text, kWidth));
  }
  return out;
}

// The path source ignores the record and always returns kPath; the fixture's TearDown clears it.
class StatusViewsTest : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    SetCurrentPathSource([](const SetStatistics&) { return &kPath; });
  }
};

TEST_F(StatusViewsTest, EachViewDrawsItsFiguresOnItsOwnCodeOnly) {
  SetStatistics record = Filled();
  for (const ViewCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // No size is passed, so the dialog is the view plus a frame: 32 by 8.
    StatusView* v = Place(c.make(Rect(0, 0, kWidth, kHeight)));
    EXPECT_EQ(Shown(*v), Screen(c.before, c.align));

    // The codes of the other classes change nothing.
    for (uint16_t other : {cm::kStatusRecord, cm::kFileProgress, cm::kBadBlock}) {
      if (other == c.code) continue;
      // The record goes even with the bad-block code, so a view that listens to another code would
      // have something to read if it wrongly reacted.
      Broadcast(other, EventInfo::Object(&record));
    }
    // A full redraw would expose any figures a view took in without drawing them.
    app->RequestRedraw();
    EXPECT_EQ(Shown(*v), Screen(c.before, c.align));

    // The bad-block view counts broadcasts and reads no record, so one broadcast gives "Bad 1".
    Broadcast(c.code, c.code == cm::kBadBlock ? EventInfo::None() : EventInfo::Object(&record));
    // Every view but the bad-block count redraws at once; that one shows its count the next
    // time it is drawn.
    EXPECT_EQ(Shown(*v), Screen(c.code == cm::kBadBlock ? c.before : c.after, c.align));
    app->RequestRedraw();
    EXPECT_EQ(Shown(*v), Screen(c.after, c.align));

    // The colour number goes through the gray dialog palette and then the application palette. The
    // opposite corners show that the blanks past the text are painted in that colour too.
    uint8_t attr = DialogAttr(c.color);
    EXPECT_EQ(AttrOf(*v, 0, 0), attr);
    EXPECT_EQ(AttrOf(*v, kWidth - 1, kHeight - 1), attr);
    // Destroying the dialog stops the view from answering later cases' broadcasts.
    app->desktop->Destroy(v->Owner());
  }
}

TEST_F(StatusViewsTest, StoredFormIsTheViewAloneAndLoadsWithZeroFigures) {
  SetStatistics record = Filled();
  // The codes are in the same order as Cases(), and i advances once per case, so the two lists
  // must be reordered together.
  const uint16_t codes[] = {kCodeBackupCountsView,  kCodeRestoreCountsView,  kCodeRebuildCountsView,
                            kCodeBackupFileView,    kCodeRestoreFileView,    kCodeRebuildFileView,
                            kCodeBackupVolumesView, kCodeRestoreVolumesView, kCodeVolumeNumberView,
                            kCodeBadBlockCountView};
  size_t i = 0;
  for (const ViewCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    StatusView* v = Place(c.make(Rect(0, 0, kWidth, kHeight)));
    Broadcast(c.code, c.code == cm::kBadBlock ? EventInfo::None() : EventInfo::Object(&record));
    ASSERT_EQ(v->Rows(), c.after);

    std::vector<uint8_t> bytes = ui::StoreView(*v);
    // Type code, then the view's fields: origin, size, cursor (2 words each), grow mode,
    // drag mode, help context, state, options, event mask.
    ASSERT_EQ(bytes.size(), 2u + 12 + 2 + 8);
    // The type code is a little-endian word, and each code's low byte is '!'.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, codes[i++]);
    EXPECT_EQ(bytes[0], '!');
    // The event mask is the last word.
    uint16_t mask = uint16_t(bytes[22] | bytes[23] << 8);
    // Without the broadcast bit, a loaded view would never hear its code.
    EXPECT_TRUE(mask & ui::evBroadcast);

    std::unique_ptr<ui::View> loaded = ui::LoadView(bytes);
    ASSERT_TRUE(loaded);
    // Binding references keeps the dereference out of typeid's operand, while typeid still gives
    // the dynamic types.
    const ui::View& loaded_view = *loaded;
    const ui::View& stored_view = *v;
    EXPECT_EQ(typeid(loaded_view), typeid(stored_view));
    EXPECT_EQ(loaded->GetBounds(), v->GetBounds());
    // The figures are not stored, so every loaded view starts from zero, the bad-block count
    // included.
    EXPECT_EQ(static_cast<StatusView&>(*loaded).Rows(), c.before);
    app->desktop->Destroy(v->Owner());
  }
}

TEST_F(StatusViewsTest, FileRowsNameTheMethodAndThePath) {
  struct Case {
    std::function<std::unique_ptr<StatusView>(Rect)> make;
    uint8_t method;
    const std::string* path;
    std::string row;
  };
  // Methods 0 to 3 take their own labels, and 4 takes the "Z" strings (7310 to 7312). Backup's 5
  // and Restore's 255 fall back to the method-0 label. A null path shows "(none)".
  const Case cases[] = {
      {Make<BackupFileView>(), 0, &kPath, "M0 " + kPath},
      {Make<BackupFileView>(), 2, &kPath, "M2 " + kPath},
      {Make<BackupFileView>(), 3, nullptr, "M3 (none)"},
      {Make<BackupFileView>(), 4, &kPath, "MZ " + kPath},
      {Make<BackupFileView>(), 5, &kPath, "M0 " + kPath},
      {Make<RestoreFileView>(), 4, &kPath, "EZ " + kPath},
      {Make<RebuildFileView>(), 4, &kPath, "PZ " + kPath},
      {Make<RestoreFileView>(), 2, &kPath, "E2 " + kPath},
      {Make<RestoreFileView>(), 3, &kPath, "E3 " + kPath},
      {Make<RestoreFileView>(), 255, nullptr, "R0 (none)"},
      {Make<RebuildFileView>(), 2, &kPath, "P2 " + kPath},
      {Make<RebuildFileView>(), 3, &kPath, "P3 " + kPath},
      {Make<RebuildFileView>(), 0, &kPath, "P0 " + kPath},
  };
  for (const Case& c : cases) {
    SetStatistics record = Filled();
    record.SetByte(SetStatistics::kMethod, c.method);
    const std::string* path = c.path;
    SetCurrentPathSource([path](const SetStatistics&) { return path; });
    StatusView* v = Place(c.make(Rect(0, 0, 40, 2)));
    // Only the rebuild view listens to cm::kFileProgress, as in Cases().
    uint16_t code = dynamic_cast<RebuildFileView*>(v) ? cm::kFileProgress : cm::kStatusRecord;
    Broadcast(code, EventInfo::Object(&record));
    EXPECT_EQ(Shown(*v)[0], PadRight(c.row, 40)) << c.row;
    app->desktop->Destroy(v->Owner());
  }

  // A method label is cut to 20 characters before the path.
  strings_.Set(7148, "Compressing with LZW: ");
  SetStatistics record = Filled();
  SetCurrentPathSource([](const SetStatistics&) { return &kPath; });
  auto* v = Place(std::make_unique<BackupFileView>(Rect(0, 0, 40, 2)));
  Broadcast(cm::kStatusRecord, EventInfo::Object(&record));
  // The 22-character label loses its last two characters, ": ", and nothing is put between the
  // label and the path.
  EXPECT_EQ(v->Rows()[0], "Compressing with LZW" + kPath);
}

TEST_F(StatusViewsTest, PathIsTheOneOfTheBroadcastEvenAfterTheEngineLetsItGo) {
  // The default source: the restore target of the run in progress, for its set's record
  // only.
  SetCurrentPathSource(nullptr);
  catalog::BackupSet set("C", "*.*", "");
  qv::SetCurrentSet(&set);
  set.statistics = Filled();
  volume::RunContext run(set);
  const jobs::ScopedRunInProgress shown(run);
  // The target is set after the run is marked in progress; the view reads it only when a broadcast
  // comes.
  run.restore_target = "D:\\OUT\\REPORT.DOC";
  auto* v = Place(std::make_unique<RestoreFileView>(Rect(0, 0, 40, 2)));
  Broadcast(cm::kStatusRecord, EventInfo::Object(&set.statistics));
  EXPECT_EQ(v->Rows()[0], "E1 D:\\OUT\\REPORT.DOC");

  run.restore_target.clear();
  app->RequestRedraw();
  // The redraw still shows the old target, so the view keeps its own copy of the text.
  EXPECT_EQ(Shown(*v)[0], PadRight("E1 D:\\OUT\\REPORT.DOC", 40));
  Broadcast(cm::kStatusRecord, EventInfo::Object(&set.statistics));
  // The next broadcast reads the target again and finds it empty.
  EXPECT_EQ(v->Rows()[0], "E1 (none)");

  SetStatistics other = Filled();
  run.restore_target = "D:\\OUT\\REPORT.DOC";
  // This record is not the current set's statistics, so no path is taken from the run.
  Broadcast(cm::kStatusRecord, EventInfo::Object(&other));
  EXPECT_EQ(v->Rows()[0], "E1 (none)");
  // Set is local and dies at the end of the test, so the current-set pointer is cleared first.
  qv::SetCurrentSet(nullptr);
}

TEST_F(StatusViewsTest, RightAlignedRowsEndTwoColumnsOffTheEdge) {
  // A text past 70 characters is cut to 70 and still ends at the right edge.
  std::string long_label;
  for (int i = 0; i < 8; ++i) long_label += "abcdefghij";
  strings_.Set(7160, long_label);
  auto* wide = Place(std::make_unique<VolumeNumberView>(Rect(0, 0, 78, 2)));
  // The label, figure "0" and two blanks make 83 characters. Only the first 70, all from the
  // label, are kept, and 8 blanks on the left fill the 78 columns.
  EXPECT_EQ(Shown(*wide)[1], std::string(8, ' ') + long_label.substr(0, 70));
  app->desktop->Destroy(wide->Owner());

  // In a view narrower than its text the figure at the end stays in sight.
  strings_.Set(7160, "Current disk: ");
  SetStatistics record = Filled();
  record.SetWord(SetStatistics::kVolumeNumber, -2);  // 16 bits, widened with the sign
  auto* narrow = Place(std::make_unique<VolumeNumberView>(Rect(0, 0, 10, 2)));
  Broadcast(cm::kStatusRecord, EventInfo::Object(&record));
  // "Current disk: -2  " is 18 characters, and its last 10 are shown. This keeps the figure, which
  // is the opposite of the 70-character cut that keeps the left part.
  EXPECT_EQ(Shown(*narrow), (std::vector<std::string>{std::string(10, ' '), "disk: -2  "}));
}

TEST_F(StatusViewsTest, TimeTextIsHoursAndTwoDigitMinutes) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0h00"}, {59, "0h59"}, {60, "1h00"}, {125, "2h05"}, {360001, "6,000h01"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(TimeText(seconds), text) << seconds;

  SetStatistics record = Filled();
  record.SetLong(SetStatistics::kEstimatedSeconds, 59);
  auto* v = Place(std::make_unique<BackupVolumesView>(Rect(0, 0, 20, 4)));
  Broadcast(cm::kStatusRecord, EventInfo::Object(&record));
  // "Time 0h59 " is 10 characters, with 10 blanks before it.
  EXPECT_EQ(Shown(*v)[2], "          Time 0h59 ");
}

TEST_F(StatusViewsTest, BadBlocksCountFromZeroInEachWindow) {
  auto* first = Place(std::make_unique<BadBlockCountView>(Rect(0, 0, 20, 2)));
  Broadcast(cm::kBadBlock, EventInfo::None());
  Broadcast(cm::kBadBlock, EventInfo::None());
  // The second view below starts at zero, so the count belongs to each view instance.
  EXPECT_EQ(first->badBlocks, 2);
  app->desktop->Destroy(first->Owner());
  auto* second = Place(std::make_unique<BadBlockCountView>(Rect(0, 0, 20, 2)));
  Broadcast(cm::kBadBlock, EventInfo::None());
  // The bad-block view does not redraw on its broadcast, so a redraw is needed before reading the
  // screen.
  app->RequestRedraw();
  EXPECT_EQ(Shown(*second)[1], PadLeft("Bad 1  ", 20));
}

TEST_F(StatusViewsTest, RecordBroadcastWithoutARecordChangesNothing) {
  auto* v = Place(std::make_unique<BackupCountsView>(Rect(0, 0, 20, 4)));
  // A record broadcast carrying no object leaves every figure at zero.
  Broadcast(cm::kStatusRecord, EventInfo::None());
  EXPECT_EQ(v->Rows()[0], "BF 0");
}

}  // namespace
}  // namespace qv::app
