// The standard dialogs over a scratch tree: C: and D: are temporary directories, E: is
// mapped to a directory that does not exist (a drive without a disk).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/ui/controls.h"
#include "framework/ui/history.h"
#include "framework/ui/scroll.h"
#include "host/critical_error.h"
#include "host/posix_host.h"
#include "ui_fixture.h"

namespace qv::ui {

class StdDlgTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    const char* tmp = std::getenv("QV_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::string(tmp ? tmp : "/tmp") + "/stddlg_" + info->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/c");
    std::filesystem::create_directories(dir_ + "/d");
    SetCriticalErrorHandler(nullptr);
    PosixHostConfig config;
    config.drives = "C=" + dir_ + "/c,D=" + dir_ + "/d,E=" + dir_ + "/nodisk";
    config.working_dir = dir_ + "/c";
    std::string error;
    host_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(host_) << error;
    scoped_ = std::make_unique<ScopedHost>(host_.get());
    HistoryClear();
  }
  void TearDown() override {
    UiTest::TearDown();
    scoped_.reset();
    host_.reset();
  }
  void Write(const std::string& rel, const std::string& data = "x") {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel, std::ios::binary) << data;
  }
  void MakeDir(const std::string& rel) { std::filesystem::create_directories(dir_ + "/" + rel); }
  // Remembers whether a modal view showing `text` (in a static text or a list box) ran
  // while the input was read.
  void WatchFor(std::string text) {
    seen_ = false;
    screen->SetPollHook([this, text](const screen::HeadlessBackend&) {
      auto* g = dynamic_cast<Group*>(app->ModalView());
      if (!g) return;
      for (View* v : g->Children()) {
        if (auto* t = dynamic_cast<StaticText*>(v);
            t && t->GetText().find(text) != std::string::npos)
          seen_ = true;
        if (auto* l = dynamic_cast<ListBox*>(v))
          for (const std::string& item : l->items)
            if (item == text) seen_ = true;
      }
    });
  }
  // A short-string record (length byte, text), as the dialogs exchange names.
  static std::string RecordText(const uint8_t* rec) {
    return std::string(reinterpret_cast<const char*>(rec + 1), rec[0]);
  }
  static void SetRecord(uint8_t* rec, const std::string& s) {
    rec[0] = uint8_t(s.size());
    std::copy(s.begin(), s.end(), rec + 1);
  }

  std::string dir_;
  std::unique_ptr<PosixHost> host_;
  std::unique_ptr<ScopedHost> scoped_;
  bool seen_ = false;
};

}  // namespace qv::ui
