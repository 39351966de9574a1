// The disk prompt on the headless screen: the line that names the disk, the answers and
// what they do to AbortFlag, and the drive buttons that reach the application while the
// prompt stays open.
#include "app/media/disk_prompt_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/program_dialogs.h"
#include "base/program_state.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/view_stream.h"
#include "framework_ui/ui_fixture.h"

namespace qv::app {
namespace {

using namespace qv::ui;

// A blank disk is named as "#n"; otherwise the number is printed with no separators, as in 100000.
TEST(DiskPromptMessage, NamesTheWantedDisk) {
  struct Case {
    bool blank;
    int32_t number;
    char drive;
    const char* line;
  };
  const Case cases[] = {
      {false, 1, 'A', "Please insert disk number 1 in drive A:"},
      {true, 12, 'B', "Please insert a blank formatted disk (#12) in drive B:"},
      {true, 3, 'A', "Please insert a blank formatted disk (#3) in drive A:"},
      {false, 100000, 'Z', "Please insert disk number 100000 in drive Z:"},
  };
  for (const Case& c : cases) {
    DiskPromptRecord request;
    request.blank = c.blank;
    request.disk_number = c.number;
    request.drive = c.drive;
    EXPECT_EQ(DiskPromptMessage(PackDiskPrompt(request)), c.line);
  }
}

TEST(DiskPromptMessage, TheCommandRecordIsSixPackedBytes) {
  DiskPromptRecord request;
  request.blank = true;
  request.disk_number = 0x01020304;
  request.drive = 'B';
  DiskPromptEventRecord r = PackDiskPrompt(request);
  const auto* b = reinterpret_cast<const uint8_t*>(&r);
  // The blank flag comes first, then the number in little-endian order (0x01020304 gives 4, 3, 2,
  // 1), then the drive letter, six bytes with no padding.
  EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{1, 4, 3, 2, 1, 'B'}));
}

class DiskPromptTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterViewTypes();
    RegisterProgramDialogs();
    const char* tmp = std::getenv("QV_TEST_TMP");
    ASSERT_NE(tmp, nullptr);
    // The resource file lies one directory above QV_TEST_TMP; the ASSERTs stop the test when
    // either is missing.
    std::string path = std::string(tmp) + "/../QVPRO.REZ";
    ASSERT_TRUE(rez_.Open(path)) << path << ": " << rez_.status().message;
    AbortFlag() = false;
    DiskPromptRecord request;
    request.blank = false;
    request.disk_number = 2;
    request.drive = 'A';
    // Every prompt in these tests asks for disk 2 in drive A.
    record_ = PackDiskPrompt(request);
    // What the prompt shows when it waits for input with none left.
    screen->SetPollHook([this](const screen::HeadlessBackend& s) {
      // The prompt is captured only once no input is left and a modal view other than the
      // application runs. Each capture replaces the previous one.
      if (s.Pending() == 0 && app->ModalView() != app.get()) shown_ = s.Dump();
    });
  }
  void TearDown() override {
    AbortFlag() = false;
    UiTest::TearDown();
  }
  ResourceFile rez_;
  DiskPromptEventRecord record_{};
  std::string shown_;
};

TEST_F(DiskPromptTest, AnswersSetAbortFlagOnlyOnCancel) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    uint16_t answer;
    bool abort;
  };
  const Case cases[] = {
      {"Enter is OK", {kbEnter}, cmOK, false},
      {"Alt+K is OK", {kbAltK}, cmOK, false},
      {"Esc cancels", {kbEsc}, cmCancel, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is reset for each case, so an earlier Esc cannot leak into the next case.
    AbortFlag() = false;
    for (uint16_t k : c.keys) screen->PushKey(k);
    EXPECT_EQ(PromptForDisk(*app, rez_, &record_), c.answer);
    EXPECT_EQ(AbortFlag(), c.abort);
  }
  // OK leaves a flag set earlier as it was.
  AbortFlag() = true;
  screen->PushKey(kbEnter);
  EXPECT_EQ(PromptForDisk(*app, rez_, &record_), cmOK);
  EXPECT_TRUE(AbortFlag());
}

TEST_F(DiskPromptTest, DrawsTheLineInsideTheDialog) {
  // No keys: the prompt is drawn, then the script's end cancels it.
  PromptForDisk(*app, rez_, &record_);
  ASSERT_FALSE(shown_.empty());
  // The dialog is centred; its line lies two rows below the frame's top, two columns in.
  std::istringstream rows(shown_);
  std::vector<std::string> lines;
  for (std::string l; std::getline(rows, l);) lines.push_back(l);
  int top = -1;
  for (size_t y = 0; y < lines.size(); ++y)
    if (lines[y].find("Insert Disk") != std::string::npos) top = int(y);
  ASSERT_GE(top, 0) << shown_;
  // "║ " is the frame's left border and a blank, so the line begins two columns inside the frame.
  EXPECT_NE(lines[size_t(top + 2)].find("║ Please insert disk number 2 in drive A:"),
            std::string::npos)
      << shown_;
  for (const char* button : {"Inspect", "Format", "Erase", "OK", "Cancel", "Help"})
    EXPECT_NE(shown_.find(button), std::string::npos) << button;
}

TEST_F(DiskPromptTest, DriveButtonsReachTheApplicationAndThePromptWaits) {
  struct Case {
    uint16_t key;
    uint16_t command;
  };
  const Case cases[] = {
      {kbAltI, cm::kInspectDrive}, {kbAltF, cm::kSelectFormat}, {kbAltE, cm::kEraseDrive}};
  for (const Case& c : cases) {
    app->commands.clear();
    AbortFlag() = false;
    // The drive key runs its command while the prompt stays open, and Enter then closes the prompt
    // with OK.
    screen->PushKey(c.key);
    screen->PushKey(kbEnter);
    EXPECT_EQ(PromptForDisk(*app, rez_, &record_), cmOK);
    // The application records each command it receives, and the list is cleared at the start of
    // each case.
    EXPECT_NE(std::find(app->commands.begin(), app->commands.end(), c.command), app->commands.end())
        << c.command;
    EXPECT_FALSE(AbortFlag());
  }
}

TEST_F(DiskPromptTest, APromptThatCannotBeFetchedCancels) {
  ResourceWriter writer;
  std::string error;
  // The file holds only a small "Strings" entry, so the prompt dialog cannot be loaded.
  ASSERT_TRUE(writer.Add("Strings", std::vector<uint8_t>{1, 2, 3}, &error));
  ResourceFile empty;
  std::vector<uint8_t> bytes = writer.Finish();
  ASSERT_TRUE(empty.OpenBytes(bytes));
  // A prompt that cannot be loaded answers like Esc: it returns cmCancel and sets AbortFlag.
  EXPECT_EQ(PromptForDisk(*app, empty, &record_), cmCancel);
  EXPECT_TRUE(AbortFlag());
}

}  // namespace
}  // namespace qv::app
