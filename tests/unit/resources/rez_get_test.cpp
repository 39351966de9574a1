// Objects fetched from the resource container by key, and the line a damaged record gives.
#include <gtest/gtest.h>

#include "framework/stream/resource_file.h"
#include "framework/ui/controls.h"
#include "framework/ui/menu.h"
#include "framework/ui/view_stream.h"
#include "framework/ui/window.h"

namespace qv {
namespace {

// Stores three records: a whole dialog, its first half, and two bytes that the cases below expect
// to give kGetError.
class RezGetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::RegisterViewTypes();
    ui::Dialog about(ui::Rect(0, 0, 40, 10), "About");
    about.Insert(std::make_unique<ui::Button>(ui::Rect(15, 7, 25, 9), "O~K~", 10, ui::bfDefault));
    std::vector<uint8_t> good = ui::StoreView(about);
    // Half the stored bytes, so reading runs out partway and gives kReadError.
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> unknown = {0x34, 0x12};
    ResourceWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Add("AboutBox", good, &error));
    ASSERT_TRUE(writer.Add("Cut", cut, &error));
    ASSERT_TRUE(writer.Add("Unknown", unknown, &error));
    bytes_ = writer.Finish();
    ASSERT_TRUE(file_.OpenBytes(bytes_));
  }
  std::vector<uint8_t> bytes_;
  ResourceFile file_;
};

TEST_F(RezGetTest, YieldsTheStoredObjectOfTheExpectedClass) {
  ResourceFile::ReadFailure failure;
  std::unique_ptr<ui::Dialog> about = file_.Get<ui::Dialog>("AboutBox", &failure);
  ASSERT_TRUE(about);
  EXPECT_EQ(about->title, "About");
  EXPECT_EQ(about->Children().size(), 2u);  // frame and button
  // A successful fetch leaves the failure status at kOk.
  EXPECT_EQ(failure.status, stream::StreamStatus::kOk);
  // Any registered class through the base.
  EXPECT_TRUE(file_.Get("AboutBox"));
}

TEST_F(RezGetTest, MissingWrongOrDamagedRecordsYieldNothing) {
  struct Case {
    const char* key;
    stream::StreamStatus status;
  };
  // A missing key yields nothing, yet the status stays kOk because no stream was read.
  const Case cases[] = {{"Missing", stream::StreamStatus::kOk},
                        {"Cut", stream::StreamStatus::kReadError},
                        {"Unknown", stream::StreamStatus::kGetError}};
  for (const Case& c : cases) {
    ResourceFile::ReadFailure failure;
    EXPECT_FALSE(file_.Get<ui::Dialog>(c.key, &failure)) << c.key;
    EXPECT_EQ(failure.status, c.status) << c.key;
  }
  ResourceFile::ReadFailure failure;
  // The stored object loads but is a Dialog, not a MenuBar, so it is refused with kFormatError.
  EXPECT_FALSE(file_.Get<ui::MenuBar>("AboutBox", &failure));
  EXPECT_EQ(failure.status, stream::StreamStatus::kFormatError);
}

TEST_F(RezGetTest, AReadErrorHasTheLineTheProgramEndsWith) {
  ResourceFile::ReadFailure failure;
  EXPECT_FALSE(file_.Get<ui::Dialog>("Cut", &failure));
  // kReadError is written as code 1, and the second argument becomes Info.
  EXPECT_EQ(ResourceStreamErrorLine(failure.status, 17), "Error in stream: Code = 1 Info = 17");
}

}  // namespace
}  // namespace qv
