// The whole application on the headless screen: the built QVPRO.REZ with every class
// registered, its string list, a host whose drives are scratch directories (C: the start
// directory, A: a destination that can be made not ready), and a BackupApp started with
// the given command line. Tests script keys and clicks, pump them and read the screen and
// the files left behind.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/jobs/status_views.h"
#include "app/shell/backup_app.h"
#include "app/shell/program_dialogs.h"
#include "app/views/backup_set_window.h"
#include "app/state/screen_state.h"
#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "errors/error_log.h"
#include "framework/screen/headless_backend.h"
#include "framework/stream/resource_file.h"
#include "framework/stream/string_list.h"
#include "framework/ui/hint_status_line.h"
#include "framework/ui/menu.h"
#include "framework/ui/status_line.h"
#include "framework/ui/view_stream.h"
#include "host/critical_error.h"
#include "host/posix_host.h"
#include "media/critical_error.h"
#include "settings/preferences.h"

namespace qv::app {

// The built resources, loaded once for every test of the program.
class ProgramResources {
 public:
  static ProgramResources& Get() {
    static ProgramResources resources;
    return resources;
  }
  const ResourceFile& rez() const { return rez_; }
  const StringList& strings() const { return strings_; }
  bool ok() const { return ok_; }
  std::string build_dir;

 private:
  ProgramResources() {
    ui::RegisterViewTypes();
    ui::RegisterHintStatusLine();
    catalog::RegisterEngineTypes();
    settings::RegisterSettingsTypes();
    RegisterProgramDialogs();
    RegisterStatusWindowClasses();
    RegisterBackupSetViews();
    const char* tmp = std::getenv("QV_TEST_TMP");
    build_dir = std::string(tmp ? tmp : ".") + "/..";
    if (!rez_.Open(build_dir + "/QVPRO.REZ")) return;
    std::string error;
    auto list = FetchStringList(rez_, &error);
    if (!list) return;
    strings_ = std::move(*list);
    ok_ = true;
  }
  ResourceFile rez_;
  StringList strings_;
  bool ok_ = false;
};

class ShellTest : public ::testing::Test {
 protected:
  // A fresh state of the screens (the status and log windows' slots) for each test.
  qv::app::ScopedScreenState screen_state_;
  void SetUp() override {
    ASSERT_TRUE(ProgramResources::Get().ok()) << "QVPRO.REZ is not built";
    const char* tmp = std::getenv("QV_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ =
        std::string(tmp ? tmp : "/tmp") + "/shell_" + info->test_suite_name() + "_" + info->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/c");
    // A fresh program state for each test, with the program's strings and error log.
    state_ = std::make_unique<ScopedProgramState>();
    SetProgramStrings(&ProgramResources::Get().strings());
    ui::HintStatusLine::SetStrings(&ProgramResources::Get().strings());
    error_log_ = std::make_unique<ErrorLog>();
    SetReportSink(error_log_.get());
    ui::View::SetCommands(ui::CommandSet::All());
  }
  void TearDown() override {
    app_.reset();
    screen_.reset();
    if (error_log_) error_log_->Close();
    SetReportSink(nullptr);
    error_log_.reset();
    ui::HintStatusLine::SetStrings(nullptr);
    SetCriticalErrorHandler(nullptr);
    host_scope_.reset();
    host_.reset();
    state_.reset();
    ui::SetShadowSize(ui::Point{2, 1});
  }

  // The host: C: the start directory dir/c, A: dir/a (not ready until it exists), and
  // `extra` drive entries.
  void MakeHost(const std::string& extra = "") {
    host_scope_.reset();
    host_.reset();
    PosixHostConfig config;
    config.drives = "C=" + dir_ + "/c,A=" + dir_ + "/a" + (extra.empty() ? "" : "," + extra);
    config.working_dir = dir_ + "/c";
    std::string error;
    host_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(host_) << error;
    host_scope_ = std::make_unique<ScopedHost>(host_.get());
    SetCriticalErrorHandler([](int code, int drive) { return CriticalErrorHandler(code, drive); });
  }

  // Starts the program with `args`; the about box it posts is answered. `before`: keys
  // that answer what the start itself asks (a box, the file-open dialog of a mask).
  void Start(std::vector<std::string> args = {}, std::vector<uint16_t> before = {}, int width = 80,
             int height = 25) {
    if (!host_) MakeHost();
    screen_ = std::make_unique<screen::HeadlessBackend>(width, height);
    for (uint16_t k : before) screen_->PushKey(k);
    // Every screen shown while a loop waits for input, so that a box that came and went
    // can be asked for afterwards.
    if (record_screens_)
      screen_->SetPollHook([this](const screen::HeadlessBackend& b) {
        // Keys already waiting are taken without drawing: draw what the user would see.
        if (ui::Program::application) ui::Program::application->Flush();
        std::string dump = b.Dump();
        if (seen_.empty() || seen_.back() != dump) seen_.push_back(std::move(dump));
      });
    const ResourceFile& rez = ProgramResources::Get().rez();
    app_ = std::make_unique<BackupApp>(*screen_, rez, rez.Get<ui::MenuBar>("MainMenu"),
                                       rez.Get<ui::StatusLine>("StatusLine"), std::move(args));
    app_->SetStopWhenIdle(true);
    app_->SetIdleWait(0);
    // The about box of the start.
    screen_->PushKey(kbEnter);
    Pump();
  }

  // Handles every scripted event, then runs the idle work and shows the screen.
  void Pump() {
    while (screen_->Pending() > 0 || app_->QueuedEvents() > 0) {
      ui::Event e;
      app_->GetEvent(e);
      if (e.what != ui::evNothing) app_->HandleEvent(e);
    }
    app_->Idle();
    app_->Flush();
  }
  void Keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) screen_->PushKey(k);
  }
  void Type(std::string_view text) { screen_->PushText(text); }
  // Sends a command as the menus would.
  void Command(uint16_t command) {
    ui::Event e = ui::Event::Command(command);
    app_->HandleEvent(e);
    Pump();
  }
  bool OnScreen(std::string_view text) const { return screen_->Find(text); }
  // True when some screen shown since the last ForgetSeen held `text`.
  bool Saw(std::string_view text) const {
    for (const std::string& s : seen_)
      if (s.find(text) != std::string::npos) return true;
    return OnScreen(text);
  }
  void ForgetSeen() { seen_.clear(); }
  void PrintSeen() const {
    for (const std::string& s : seen_) std::printf("%s\n--------\n", s.c_str());
  }
  std::string Screen() const { return screen_->Dump(); }

  void WriteFile(const std::string& rel, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel, std::ios::binary) << data;
  }
  std::string ReadFile(const std::string& rel) const {
    std::ifstream in(dir_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) const {
    struct stat st;
    return ::stat((dir_ + "/" + rel).c_str(), &st) == 0;
  }

  BackupSetWindow* Window() const { return app_->Window(); }
  catalog::BackupSet* Set() const { return app_->Set(); }

  std::string dir_;
  std::unique_ptr<ScopedProgramState> state_;
  std::unique_ptr<ErrorLog> error_log_;
  std::unique_ptr<PosixHost> host_;
  std::unique_ptr<ScopedHost> host_scope_;
  std::unique_ptr<screen::HeadlessBackend> screen_;
  std::unique_ptr<BackupApp> app_;
  std::vector<std::string> seen_;
  bool record_screens_ = true;
};

}  // namespace qv::app
