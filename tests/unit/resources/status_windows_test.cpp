// The four job status windows of the built QVPRO.REZ: each loads as a cancellable status
// dialog holding the views and bars of its job, fits the screen, listens to broadcasts and
// is stopped with one hot key; the texts its views draw are in the string list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "app/jobs/progress_bars.h"
#include "app/jobs/status_dialogs.h"
#include "app/jobs/status_views.h"
#include "framework/stream/resource_file.h"
#include "framework/stream/string_list.h"
#include "framework/ui/controls.h"
#include "framework/ui/view_stream.h"

namespace qv {
namespace {

using namespace qv::app;
using ui::View;

class StatusWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::RegisterViewTypes();
    RegisterStatusWindowClasses();
  }
  void SetUp() override {
    const char* tmp = std::getenv("QV_TEST_TMP");
    ASSERT_NE(tmp, nullptr);
    std::string path = std::string(tmp) + "/../QVPRO.REZ";
    ASSERT_TRUE(rez_.Open(path)) << path << ": " << rez_.status().message;
  }
  ResourceFile rez_;
};

struct WindowCase {
  const char* key;
  std::multiset<std::type_index> views;  // the status views and bars, in any order
};

const WindowCase kWindows[] = {
    {"BackupStatus",
     {typeid(BackupCountsView), typeid(BackupVolumesView), typeid(BackupFileView),
      typeid(FileProgressBar), typeid(VolumeProgressBar), typeid(OverallProgressBar),
      typeid(PercentText), typeid(SeparatorLine)}},
    {"RestoreStatus",
     {typeid(RestoreCountsView), typeid(RestoreVolumesView), typeid(RestoreFileView),
      typeid(FileProgressBar), typeid(OverallProgressBar), typeid(SeparatorLine)}},
    {"RebuildStatus",
     {typeid(RebuildCountsView), typeid(VolumeNumberView), typeid(RebuildFileView),
      typeid(VolumeProgressBar), typeid(SeparatorLine)}},
    {"IntegrityStatus",
     {typeid(VolumeNumberView), typeid(BadBlockCountView), typeid(VolumeProgressBar)}},
};

TEST_F(StatusWindowsTest, EachWindowHoldsTheFiguresOfItsJob) {
  for (const WindowCase& c : kWindows) {
    SCOPED_TRACE(c.key);
    ResourceFile::ReadFailure failure;
    std::unique_ptr<CancellableStatusDialog> d = rez_.Get<CancellableStatusDialog>(c.key, &failure);
    ASSERT_TRUE(d) << int(failure.status);
    const CancellableStatusDialog& loaded = *d;
    EXPECT_EQ(typeid(loaded), typeid(CancellableStatusDialog));
    EXPECT_LE(d->size.x, 80);
    EXPECT_LE(d->size.y, 23);
    EXPECT_EQ(d->DataSize(), 0u);

    std::multiset<std::type_index> views;
    int cancels = 0;
    for (View* v : d->Children()) {
      if (dynamic_cast<StatusView*>(v) || dynamic_cast<ProgressBar*>(v) ||
          dynamic_cast<SeparatorLine*>(v))
        views.insert(typeid(*v));
      if (dynamic_cast<StatusView*>(v) || dynamic_cast<ProgressBar*>(v)) {
        EXPECT_TRUE(v->eventMask & ui::evBroadcast) << typeid(*v).name();
      }
      // Everything lies inside the frame.
      if (!dynamic_cast<ui::Frame*>(v)) {
        EXPECT_GE(v->origin.x, 1);
        EXPECT_GE(v->origin.y, 1);
        EXPECT_LE(v->origin.x + v->size.x, d->size.x - 1);
        EXPECT_LE(v->origin.y + v->size.y, d->size.y - 1);
      }
      // An overall bar past 70 cells could not show a full run.
      if (dynamic_cast<OverallProgressBar*>(v)) {
        EXPECT_LE(v->size.x, 70);
      }
      if (auto* b = dynamic_cast<ui::Button*>(v)) {
        EXPECT_EQ(b->command, ui::cmCancel);
        EXPECT_EQ(ui::HotKeyOf(b->title), U'C');
        EXPECT_FALSE(b->flags & ui::bfDefault) << "a stray Enter would stop the job";
        ++cancels;
      } else {
        EXPECT_FALSE(v->options & ui::ofSelectable) << "a control without a hot key";
      }
    }
    EXPECT_EQ(views, c.views);
    EXPECT_EQ(cancels, 1);
  }
}

TEST_F(StatusWindowsTest, RestoreWindowLeavesTheDirectoryRowFree) {
  std::unique_ptr<CancellableStatusDialog> d = rez_.Get<CancellableStatusDialog>("RestoreStatus");
  ASSERT_TRUE(d);
  for (View* v : d->Children()) {
    if (dynamic_cast<ui::Frame*>(v)) continue;
    EXPECT_FALSE(v->origin.y <= 5 && 5 < v->origin.y + v->size.y) << typeid(*v).name();
  }
}

TEST_F(StatusWindowsTest, TextsOfTheViewsAreInTheStringList) {
  std::string error;
  std::optional<StringList> strings = FetchStringList(rez_, &error);
  ASSERT_TRUE(strings) << error;
  // The views join these texts with figures; none takes a value of its own.
  for (uint16_t n = 7144; n <= 7171; ++n) {
    EXPECT_TRUE(strings->Contains(n)) << n;
    EXPECT_EQ(FormatConversions(strings->Get(n)), "") << n;
  }
}

}  // namespace
}  // namespace qv
