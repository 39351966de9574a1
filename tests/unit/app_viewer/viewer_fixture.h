// The text viewer and the log window on the headless screen, over files in a scratch
// directory mapped as drive C.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/viewer/log_window.h"
#include "app/viewer/text_viewer.h"
#include "app/state/screen_state.h"
#include "base/program_state.h"
#include "framework/stream/string_list.h"
#include "framework_ui/ui_fixture.h"
#include "host/posix_host.h"

namespace qv::app {

class ViewerTest : public ui::UiTest {
 protected:
  // A fresh state of the screens (the status and log windows' slots) for each test.
  qv::app::ScopedScreenState screen_state_;
  void SetUp() override {
    ui::UiTest::SetUp();
    const char* tmp = std::getenv("QV_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::string(tmp ? tmp : "/tmp") + "/viewer_" + info->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    PosixHostConfig config;
    config.drives = "C=" + dir_;
    config.working_dir = dir_;
    std::string error;
    host_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(host_) << error;
    previous_ = SetCurrentHost(host_.get());
    strings_.Set(7174, "Cannot open: ");
    SetProgramStrings(&strings_);
  }
  void TearDown() override {
    CloseLogWindow();
    ui::UiTest::TearDown();
    SetProgramStrings(nullptr);
    SetCurrentHost(previous_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  // The rows of a view as shown, each cut to the view's width.
  std::vector<std::string> Rows(const ui::View& v) {
    app->Flush();
    ui::Point at = v.MakeGlobal({0, 0});
    std::vector<std::string> out;
    for (int y = 0; y < v.size.y; ++y) {
      std::string row = Cols(at.y + y, at.x, v.size.x);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      out.push_back(row);
    }
    return out;
  }

  std::string dir_;
  std::unique_ptr<PosixHost> host_;
  Host* previous_ = nullptr;
  StringList strings_;
};

}  // namespace qv::app
