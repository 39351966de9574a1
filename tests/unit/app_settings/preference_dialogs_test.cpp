// The preference dialogs: the display record is the block's leading fields, the error-log
// record's three words and the log file's label, the viewer program looked up and checked,
// and the palette file dialog's loading and cancelling.
#include "app/settings/preference_dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/program_state.h"
#include "framework/ui/controls.h"
#include "framework_ui/ui_fixture.h"
#include "host/posix_host.h"
#include "settings/preferences.h"

namespace qv::app {
namespace {

using namespace qv::ui;

// Returns a fresh, empty directory named prefdlg_<name> under QV_TEST_TMP, or under /tmp when that
// variable is unset. It is removed first, so files left by an earlier run cannot change what a
// lookup finds.
std::string Scratch(const char* name) {
  const char* tmp = std::getenv("QV_TEST_TMP");
  std::string dir = std::string(tmp ? tmp : "/tmp") + "/prefdlg_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The stream is a temporary, so it is closed before chmod runs. With mode 0755 the viewer lookup
// accepts a file as a program; with 0644 it answers kNotAProgram.
void Write(const std::string& path, const std::string& data, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << data;
  ::chmod(path.c_str(), mode);
}

class PreferenceDialogsTest : public ::testing::Test {
 protected:
  // Prefs() is shared by every test, so each one starts from the default preferences.
  void SetUp() override {
    Prefs() = settings::Preferences{};
  }
};

TEST_F(PreferenceDialogsTest, DisplayDialogEditsTheBlocksLeadingFields) {
  std::vector<uint8_t> given;
  auto run = [&](std::string_view key, void* record, const DialogPrepare&) -> uint16_t {
    EXPECT_EQ(key, "DisplayPref");
    auto* b = static_cast<uint8_t*>(record);
    // The record is five 16-bit words, so ten bytes. Those bytes are copied here before the answer
    // overwrites them.
    given.assign(b, b + 10);
    // Hidden files shown, sort by size, reversed, upper case, size and time only.
    const uint16_t fields[5] = {1, 2, 1, 1, 0x05};
    // sizeof fields is 10. The answer covers exactly the bytes captured above and nothing beyond
    // them.
    std::memcpy(b, fields, sizeof fields);
    return cmOK;
  };
  EXPECT_TRUE(RunDisplayPreferences(run));
  // The record as given: the defaults, with ListColumns FFh.
  EXPECT_EQ(given, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}));
  const settings::PreferenceBlock& b = Prefs().block;
  EXPECT_EQ(b.include_hidden_system, 1);
  EXPECT_EQ(b.sort_mode, 2);
  EXPECT_EQ(b.sort_descending, 1);
  EXPECT_EQ(b.upper_case_names, 1);
  EXPECT_EQ(b.list_columns, 5);
  EXPECT_EQ(b.verify_writes, 1);  // beyond the dialog's fields: untouched
  // The catalog's exclusion mask and sort mode follow the stored block, so OK takes effect beyond
  // Prefs() as well.
  EXPECT_EQ(catalog::ExcludedAttributes(), 0x18);
  EXPECT_EQ(catalog::SortMode(), 2);

  auto cancel = [](std::string_view, void* record, const DialogPrepare&) -> uint16_t {
    std::memset(record, 0xFF, 10);  // what a cancelled dialog never hands back
    return cmCancel;
  };
  // The cancelling runner fills the record with FFh, yet sort_mode stays 2. The block is written
  // only on OK.
  EXPECT_FALSE(RunDisplayPreferences(cancel));
  EXPECT_EQ(Prefs().block.sort_mode, 2);
}

TEST_F(PreferenceDialogsTest, ErrorLogDialogNamesTheFileAndCleansTheAnswer) {
  EXPECT_EQ(ErrorLogLabel(""), "QVDATA.ERR");
  EXPECT_EQ(ErrorLogLabel("WORK"), "WORK.ERR");
  // A long name is cut to 14 characters and gets no .ERR suffix. That matches the label's width:
  // 52 - 38 = 14.
  EXPECT_EQ(ErrorLogLabel("AVERYLONGNAMEOFDEF"), "AVERYLONGNAMEO");

  struct Case {
    uint16_t mode, destinations, device;
    uint8_t want_mode, want_window, want_file, want_device;
  };
  // Bit 0 of destinations sets the window, bit 1 the file and bit 2 the device. Without bit 2 the
  // device stays 8, and device 9 also falls back to 8.
  const Case cases[] = {
      {1, 0b011, 2, 1, 1, 1, 8},  // a device chosen without its check box
      {2, 0b100, 3, 2, 0, 0, 3},
      {5, 0b100, 9, 0, 0, 0, 8},  // out of range: mode 0, no device
  };
  for (const Case& c : cases) {
    Prefs() = settings::Preferences{};
    std::string label;
    auto run = [&](std::string_view key, void* record, const DialogPrepare& prepare) -> uint16_t {
      EXPECT_EQ(key, "ErrorLogPref");
      Dialog d(Rect(0, 0, 60, 16), "t");
      // The scratch dialog lets the test read the label that prepare adds, as the real dialog
      // would get it.
      prepare(d);
      for (View* v : d.Children())
        if (auto* l = dynamic_cast<Label*>(v)) {
          label = l->text;
          EXPECT_EQ(l->GetBounds(), Rect(38, 3, 52, 4));
          EXPECT_EQ(l->link, nullptr);
        }
      settings::ErrorLogPrefRecord r;
      std::memcpy(&r, record, sizeof r);
      // The record handed over starts from the defaults: mode 0, no destinations and device 8.
      EXPECT_EQ(r.mode, 0);
      EXPECT_EQ(r.destinations, 0);
      EXPECT_EQ(r.device, 8);
      r = {c.mode, c.destinations, c.device};
      std::memcpy(record, &r, sizeof r);
      return cmOK;
    };
    EXPECT_TRUE(RunErrorLogPreferences(run, "WORK"));
    EXPECT_EQ(label, "WORK.ERR");
    const settings::PreferenceBlock& b = Prefs().block;
    EXPECT_EQ(b.error_report_mode, c.want_mode);
    EXPECT_EQ(b.error_log_window, c.want_window);
    EXPECT_EQ(b.error_log_file, c.want_file);
    EXPECT_EQ(b.error_log_device, c.want_device);
  }
}

TEST_F(PreferenceDialogsTest, ViewerProgramIsFoundAndMustBeAProgram) {
  std::string dir = Scratch("viewer");
  std::filesystem::create_directories(dir + "/bin");
  std::filesystem::create_directories(dir + "/cwd");
  Write(dir + "/bin/less", "#!/bin/sh\n", 0755);
  Write(dir + "/bin/notes.txt", "x", 0644);
  Write(dir + "/cwd/Show Me", "#!/bin/sh\n", 0755);
  // The first search entry does not exist, so lookup must skip it and go on to bin.
  const std::string path = "/nonexistent:" + dir + "/bin";
  using R = ViewerLookup::Result;
  struct Case {
    std::string text;
    R result;
    std::string found;
  };
  const Case cases[] = {
      {"less", R::kFound, dir + "/bin/less"},
      {"  less  ", R::kFound, dir + "/bin/less"},
      {"LESS", R::kNotFound, ""},  // a host name keeps its case
      {"notes.txt", R::kNotAProgram, dir + "/bin/notes.txt"},
      {"Show Me", R::kFound, dir + "/cwd/Show Me"},
      {dir + "/bin/less", R::kFound, dir + "/bin/less"},
      {"../bin/less", R::kFound, dir + "/bin/less"},
      {"nothing", R::kNotFound, ""},
      {"", R::kNotFound, ""},
  };
  for (const Case& c : cases) {
    // Relative names such as "Show Me" and "../bin/less" resolve against the cwd directory. Outer
    // blanks are trimmed, but the inner blank is kept.
    ViewerLookup v = FindViewerProgram(c.text, dir + "/cwd", path);
    EXPECT_EQ(v.result, c.result) << c.text;
    EXPECT_EQ(v.path, c.found) << c.text;
  }
  // A program whose full path the preferences cannot keep.
  std::string deep = dir + "/" + std::string(90, 'd');
  std::filesystem::create_directories(deep);
  Write(deep + "/v", "#!/bin/sh\n", 0755);
  // With ninety d's in the directory name, the full path outgrows what the preferences can store.
  // The file exists and is executable, but the answer is still kTooLong.
  EXPECT_EQ(FindViewerProgram("v", deep, "").result, R::kTooLong);
}

TEST_F(PreferenceDialogsTest, ViewerDialogAsksAgainUntilAProgramIsChosen) {
  std::string dir = Scratch("viewer_loop");
  Write(dir + "/view", "#!/bin/sh\n", 0755);
  PosixHostConfig config;
  config.drives = "C=" + dir;
  config.working_dir = dir;
  std::string error;
  auto host = PosixHost::Create(config, &error);
  ASSERT_TRUE(host) << error;
  // The host stays current until scope ends. It maps drive C to dir, so "view" is looked up there.
  ScopedHost scope(host.get());
  std::vector<std::string> answers{"missing", "view"}, shown;
  size_t next = 0;
  // The runner records what each round showed, answers with the next name, and cancels once the
  // names run out.
  auto run = [&](std::string_view, void* record, const DialogPrepare&) -> uint16_t {
    auto* b = static_cast<uint8_t*>(record);
    shown.emplace_back(reinterpret_cast<char*>(b + 1), b[0]);
    if (next == answers.size()) return cmCancel;
    const std::string& a = answers[next++];
    b[0] = uint8_t(a.size());
    std::memcpy(b + 1, a.data(), a.size());
    return cmOK;
  };
  // "missing" is not found, so the dialog comes back, filled with "missing". "view" is accepted.
  EXPECT_TRUE(RunInstallViewer(run));
  EXPECT_EQ(Prefs().viewer_path, dir + "/view");
  // The second time the dialog showed what was typed the first time.
  EXPECT_EQ(shown, (std::vector<std::string>{"", "missing"}));

  // The answers are used up, so the first round cancels. The call returns false and viewer_path is
  // left unchanged.
  next = answers.size();
  EXPECT_FALSE(RunInstallViewer(run));
  EXPECT_EQ(Prefs().viewer_path, dir + "/view");
}

class PaletteDialogTest : public UiTest {};

TEST_F(PaletteDialogTest, PreviewLoadsAndCancelPutsTheOldPaletteBack) {
  std::string dir = Scratch("palette");
  Write(dir + "/BLUE.PAL", std::string(3, '\x1F'));
  Write(dir + "/EMPTY.PAL", "");
  PosixHostConfig config;
  config.drives = "C=" + dir;
  config.working_dir = dir;
  std::string error;
  auto host = PosixHost::Create(config, &error);
  ASSERT_TRUE(host) << error;
  ScopedHost scope(host.get());

  // Kept so the test can check that Cancel restores exactly these bytes.
  const std::string original = app->PaletteBytes();
  PaletteFileDialog dialog(*app);
  EXPECT_EQ(dialog.helpCtx, 2140);
  EXPECT_EQ(dialog.Wildcard(), "*.PAL");
  dialog.fileName->SetText("BLUE.PAL");
  // LoadNamed applies the file to the application at once. The empty and missing files return
  // false and leave the last good palette.
  EXPECT_TRUE(dialog.LoadNamed());
  EXPECT_EQ(app->PaletteBytes(), std::string(3, '\x1F'));
  dialog.fileName->SetText("EMPTY.PAL");
  EXPECT_FALSE(dialog.LoadNamed());
  dialog.fileName->SetText("NONE.PAL");
  EXPECT_FALSE(dialog.LoadNamed());
  EXPECT_EQ(app->PaletteBytes(), std::string(3, '\x1F'));
  // SavedPalette still holds the palette from construction, whatever previews loaded since.
  EXPECT_EQ(dialog.SavedPalette(), original);

  // Run: Preview of BLUE.PAL, then Esc.
  app->SetPaletteBytes(original);
  screen->PushText("BLUE.PAL");
  screen->PushKey(kbAltV);
  screen->PushKey(kbEsc);
  // Alt+V previews BLUE.PAL, and Esc then puts the original back and returns false.
  EXPECT_FALSE(RunPaletteFileDialog(*app));
  EXPECT_EQ(app->PaletteBytes(), original);
  // OK keeps it.
  screen->PushText("BLUE.PAL");
  screen->PushKey(kbEnter);
  // Enter accepts the typed name, so the loaded palette stays.
  EXPECT_TRUE(RunPaletteFileDialog(*app));
  EXPECT_EQ(app->PaletteBytes(), std::string(3, '\x1F'));
}

}  // namespace
}  // namespace qv::app
