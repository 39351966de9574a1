// The backup-set window on the headless screen: a small catalog built in memory, the
// program's texts the views draw, and an application link that hands the engine's
// broadcasts to the program as the desktop's link does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/jobs/progress_bars.h"
#include "app/views/backup_set_window.h"
#include "app/views/directory_tree.h"
#include "app/views/info_views.h"
#include "app/views/version_list.h"
#include "app/state/screen_state.h"
#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "framework/stream/string_list.h"
#include "framework/ui/msgbox.h"
#include "framework_ui/ui_fixture.h"
#include "settings/preferences.h"
#include "volset/volume_objects.h"

namespace qv::app {

// Broadcasts reach the program's views; message boxes are the framework's.
class ScreenLink : public AppLink {
 public:
  bool DeliverCommand(uint16_t command, EventInfo info) override {
    commands.push_back(command);
    if (!ui::Program::application) return false;
    ui::Event e = BroadcastEvent(command, info);
    e.what = ui::evCommand;
    ui::Program::application->HandleEvent(e);
    return e.what == ui::evNothing;
  }
  void Broadcast(uint16_t command, EventInfo info, BroadcastTarget) override {
    ++broadcasts;
    if (!ui::Program::application) return;
    ui::Event e = BroadcastEvent(command, info);
    ui::Program::application->HandleEvent(e);
  }
  void HandleWaitingEvent() override {}
  uint16_t MessageBox(std::string_view text, MessageKind, uint16_t buttons) override {
    return ui::MessageBox(std::string(text), uint16_t(ui::mfError | buttons));
  }
  void PromptForDisk(const DiskPromptRecord&) override {}
  std::vector<uint16_t> commands;
  int broadcasts = 0;
};

class ViewsTest : public ui::UiTest {
 protected:
  // A fresh state of the screens (the status and log windows' slots) for each test.
  qv::app::ScopedScreenState screen_state_;
  void SetUp() override {
    ui::UiTest::SetUp();
    catalog::RegisterEngineTypes();
    state_ = std::make_unique<ScopedProgramState>();
    // Sizes and dates stay off unless a test asks for them: rows stay short.
    Prefs().block.list_columns = 0;
    Prefs().block.upper_case_names = 1;
    SetAppLink(&link);
    const std::pair<uint16_t, const char*> texts[] = {
        {7001, "Wait"},         {7063, "Unsaved. Continue?"},
        {7105, "Tag by Name"},  {7106, "~N~ame"},
        {7107, "Rename "},      {7108, "~N~ew name"},
        {7131, "Dir: "},        {7132, "Total: "},
        {7133, " B, "},         {7134, " f"},
        {7135, "Tagged: "},     {7136, "Listed: "},
        {7137, "Catalog"},      {7138, "Drives: "},
        {7139, " in use"},      {7140, "Disks: "},
        {7141, "Pending: "},    {7142, "Restore: "},
        {7143, "Excl: "},       {7190, "Local"},
        {7191, "~M~asks"},      {7192, "bad %s"},
        {7193, "exists %s"},    {7194, "cannot open %s"},
        {7003, "no rename %d"}, {7096, "cannot join"},
        {7266, "%s:\n%s damaged"},
        {7267, "%s:\n%s not backed up"},
    };
    for (const auto& [number, text] : texts) strings_.Set(number, text);
    SetProgramStrings(&strings_);
  }
  void TearDown() override {
    window = nullptr;
    ui::UiTest::TearDown();
    state_.reset();
  }

  // A drive of the set (root "X:").
  catalog::DirectoryEntry& AddDrive(catalog::BackupSet& set, char letter) {
    auto d = std::make_unique<catalog::DriveEntry>(std::string(1, letter) + ":\\", letter, 0);
    catalog::DirectoryEntry& root = d->root();
    set.AddDrive(std::move(d));
    return root;
  }
  static catalog::DirectoryEntry& AddDir(catalog::DirectoryEntry& parent, const std::string& name) {
    std::string path = parent.path() + "\\" + name;
    catalog::FileInfo fi{0, 0x10, 0};
    auto link = std::make_unique<catalog::SubdirLink>(path, fi, catalog::BackupInfo{},
                                                      catalog::StatusBlock{}, 0);
    catalog::DirectoryEntry& dir = link->directory();
    parent.Insert(std::move(link));
    return dir;
  }
  // A file with one version: `state` its backup state, `size` bytes, time `time`.
  static catalog::FileEntry& AddFile(catalog::DirectoryEntry& dir, const std::string& name,
                                     int32_t size, char state = '-', int32_t time = 0) {
    catalog::FileInfo fi{time, 0x20, size};
    catalog::BackupInfo bi{};
    if (state == 'b') bi = {time, 0x20, size, size};
    catalog::StatusBlock st;
    st.backup_state = state;
    auto f =
        std::make_unique<catalog::FileEntry>(dir.path() + "\\" + name, fi, bi, st, 0, &dir.path());
    catalog::FileEntry& ref = *f;
    // A backed-up version holds one locator per block, or the totals call it incomplete.
    if (state == 'b')
      for (int32_t b = 1; b <= (size + 32767) / 32768; ++b)
        ref.Newest()->chunks().Append(std::make_unique<volume::ChunkLocator>(b, 1, b, 1));
    dir.Insert(std::move(f));
    return ref;
  }

  // The sample catalog: C: with DOCS (A.TXT, B.TXT backed up, C.DOC) and DOS (D.EXE),
  // and a file at the root; D: empty.
  std::unique_ptr<BackupSetWindow> MakeWindow(int w = 80, int h = 23) {
    auto win = std::make_unique<BackupSetWindow>(ui::Rect(0, 0, w, h), "C:\\WORK\\QVDATA.BDF", "CD",
                                                 "*.*", "*.*", 1, services);
    catalog::BackupSet& set = *win->Set();
    catalog::DirectoryEntry& c = AddDrive(set, 'C');
    catalog::DirectoryEntry& docs = AddDir(c, "DOCS");
    AddFile(docs, "A.TXT", 100);
    AddFile(docs, "B.TXT", 2000, 'b');
    AddFile(docs, "C.DOC", 30);
    catalog::DirectoryEntry& dos = AddDir(c, "DOS");
    AddFile(dos, "D.EXE", 5);
    AddFile(c, "ROOT.BAT", 7);
    AddDrive(set, 'D');
    set.ComputeStatistics();
    win->RebuildLines();
    return win;
  }
  BackupSetWindow* Open(std::unique_ptr<BackupSetWindow> w) {
    window = static_cast<BackupSetWindow*>(app->InsertWindow(std::move(w)));
    Pump();
    return window;
  }
  void Key(uint16_t k) { screen->PushKey(k); }
  void Type(const std::string& s) { screen->PushText(s); }
  // The list's rows as drawn.
  std::vector<std::string> ListRows() {
    VersionList* l = window->List();
    std::vector<std::string> out;
    for (int i = 0; i < l->range; ++i) out.push_back(TrimRight(l->GetText(i, 255)));
    return out;
  }
  static std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  StringList strings_;
  ScreenLink link;
  BackupSetWindow* window = nullptr;
  // What MakeWindow hands to the window and its views.
  WindowServices services;
  std::unique_ptr<ScopedProgramState> state_;
};

}  // namespace qv::app
