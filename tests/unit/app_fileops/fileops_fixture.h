// The file operations on the headless screen over real files: drives C and D are scratch
// directories, the catalog of the backup-set window is built to match what is on them, and
// the dialogs and texts are those of the built QVPRO.REZ. The change-directory dialog is
// answered by the test (the framework's dialog has tests of its own).
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/fileops/file_operations.h"
#include "app_views/views_fixture.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/view_stream.h"
#include "host/critical_error.h"
#include "host/fault_host.h"
#include "host/posix_host.h"

namespace qv::app {

class FileOpsTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    ui::RegisterViewTypes();
    const char* tmp = std::getenv("QV_TEST_TMP");
    ASSERT_NE(tmp, nullptr);
    ASSERT_TRUE(rez_.Open(std::string(tmp) + "/../QVPRO.REZ")) << rez_.status().message;
    std::string error;
    std::optional<StringList> strings = FetchStringList(rez_, &error);
    ASSERT_TRUE(strings) << error;
    rez_strings_ = std::move(*strings);
    SetProgramStrings(&rez_strings_);

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::string(tmp) + "/fileops_" + info->test_suite_name() + "_" + info->name();
    std::filesystem::remove_all(dir_);
    for (const char* d : {"/c", "/d"}) std::filesystem::create_directories(dir_ + d);
    PosixHostConfig config;
    config.drives = "C=" + dir_ + "/c,D=" + dir_ + "/d";
    config.working_dir = dir_ + "/c";
    host_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(host_) << error;
    faults_ = std::make_unique<FaultHost>(host_.get());
    previous_host_ = SetCurrentHost(faults_.get());
    SetCriticalErrorHandler(nullptr);
    SetLastDosError(0);

    services.run_dialog = [this](std::string_view key, void* record) -> uint16_t {
      dialogs.emplace_back(key);
      if (std::string(key) == "ConfirmDelete" && record) {
        auto* r = static_cast<ConfirmDeleteRecord*>(record);
        confirmed.push_back(std::string(r->name) + "|" + r->note);
      }
      std::unique_ptr<ui::Dialog> d = rez_.Get<ui::Dialog>(key);
      if (!d) return ui::cmCancel;
      return app->ExecuteDialog(*d, record);
    };
    services.choose_directory = [this](uint16_t help) {
      chooser_help.push_back(help);
      if (target.empty()) return false;
      return Ok(CurrentHost().ChangeDir(target));
    };
  }
  void TearDown() override {
    ViewsTest::TearDown();
    SetCurrentHost(previous_host_);
    SetProgramStrings(nullptr);
  }

  // A file on a drive ("c/DOCS/A.TXT"), with its permissions.
  void WriteFile(const std::string& rel, const std::string& data,
                 std::filesystem::perms perms = std::filesystem::perms(0644)) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + rel).parent_path());
    std::filesystem::permissions(dir_ + "/" + rel, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add,
                                 ignore_error_);  // a file made read-only before
    std::ofstream(dir_ + "/" + rel, std::ios::binary | std::ios::trunc) << data;
    std::filesystem::permissions(dir_ + "/" + rel, perms);
  }
  std::string ReadFile(const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) {
    struct stat st;
    return lstat((dir_ + "/" + rel).c_str(), &st) == 0;
  }
  std::filesystem::perms Perms(const std::string& rel) {
    return std::filesystem::status(dir_ + "/" + rel).permissions() & std::filesystem::perms::all;
  }

  // The window over a catalog of what the drives hold: C:\DOCS with the files named, as
  // logging would leave it (`backed` names the ones with a backup of one block).
  BackupSetWindow* OpenOver(const std::vector<std::string>& docs,
                            const std::vector<std::string>& backed = {}) {
    auto win = std::make_unique<BackupSetWindow>(ui::Rect(0, 0, 80, 23), "C:\\QVDATA.BDF", "CD",
                                                 "*.*", "*.*", 1, services);
    catalog::BackupSet& set = *win->Set();
    SetCurrentSet(&set);
    catalog::DirectoryEntry& c = AddDrive(set, 'C');
    catalog::DirectoryEntry& d = AddDrive(set, 'D');
    (void)d;
    catalog::DirectoryEntry& dir = AddDir(c, "DOCS");
    for (const std::string& name : docs) {
      bool b = std::find(backed.begin(), backed.end(), name) != backed.end();
      uint32_t time = 0;
      CurrentHost().GetFileTime("C:\\DOCS\\" + name, &time);
      catalog::FileEntry& f = AddFile(dir, name, int32_t(ReadFile("c/DOCS/" + name).size()),
                                      b ? 'b' : '-', int32_t(time));
      f.Newest()->file_info.attr = 0x20;
    }
    set.ComputeStatistics();
    win->RebuildLines();
    Open(std::move(win));
    return window;
  }
  // The list on C:\DOCS, focused.
  void FocusDocs() {
    Key(kbDown);
    Key(kbDown);
    Key(kbTab);
    Pump();
    ASSERT_TRUE(window->List()->GetState(ui::sfFocused));
    ASSERT_EQ(window->List()->Directory(), Docs());
  }
  catalog::DirectoryEntry* Docs() { return Dir("C:\\DOCS"); }
  catalog::DirectoryEntry* Dir(std::string path) { return window->Set()->FindDirectory(path); }
  catalog::FileEntry* Entry(catalog::DirectoryEntry* dir, const std::string& name) {
    catalog::CatalogEntry* e = dir ? dir->FindEntry(name) : nullptr;
    return e && !e->IsLink() ? static_cast<catalog::FileEntry*>(e) : nullptr;
  }
  // Focus and tag by the list's names.
  void FocusItem(const std::string& file_name) {
    VersionList* l = window->List();
    for (size_t i = 0; i < l->Items().size(); ++i)
      if (l->Items()[i].FileName() == file_name) {
        l->FocusItemNum(int(i));
        return;
      }
    ADD_FAILURE() << file_name << " is not listed";
  }
  void Tag(const std::string& file_name) {
    for (const VersionItem& item : window->List()->Items())
      if (item.FileName() == file_name) item.version->tag = 1;
  }
  // The text of the message box on the screen now (its rows joined), or "".
  std::string ScreenText() {
    std::string all;
    for (int y = 0; y < 25; ++y) all += Row(y) + "\n";
    return all;
  }

  ResourceFile rez_;
  StringList rez_strings_;
  std::string dir_;
  std::unique_ptr<PosixHost> host_;
  std::unique_ptr<FaultHost> faults_;
  Host* previous_host_ = nullptr;
  std::error_code ignore_error_;

  std::vector<std::string> dialogs;    // keys of the resource dialogs run
  std::vector<std::string> confirmed;  // "PATH|NOTE" of each ConfirmDelete
  std::vector<uint16_t> chooser_help;
  std::string target;  // the directory the change-directory dialog chooses ("" cancels)
};

}  // namespace qv::app
