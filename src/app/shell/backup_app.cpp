#include "app/shell/backup_app.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/fileops/file_operations.h"
#include "app/media/disk_prompt_dialog.h"
#include "app/media/drive_tools.h"
#include "app/settings/mouse_dialog.h"
#include "app/settings/preference_dialogs.h"
#include "app/shell/commands.h"
#include "app/shell/desktop_link.h"
#include "app/shell/help.h"
#include "app/tools/associations.h"
#include "app/tools/file_search.h"
#include "app/tools/run_command.h"
#include "app/viewer/log_window.h"
#include "app/viewer/text_viewer.h"
#include "app/views/backup_set_window.h"
#include "app/views/directory_tree.h"
#include "base/program_preferences.h"
#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "errors/error_log.h"
#include "framework/ui/color_dialog.h"
#include "framework/ui/help_window.h"
#include "framework/ui/menu.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/status_line.h"
#include "host/host.h"
#include "host/national_case.h"
#include "settings/preferences.h"
#include "util/country_settings.h"

namespace qv::app {

using namespace qv::ui;

namespace {

constexpr uint16_t kStartDriveText = 7250, kSmallScreenText = 7251;
constexpr uint16_t kOutOfMemoryText = 7029, kSwitchOnText = 7061, kSwitchOffText = 7062;
const Rect kLaunchBarBounds{23, 3, 57, 6};
constexpr int kClockWidth = 9, kMemoryWidth = 15;

settings::PreferenceBlock& Block() { return Prefs().block; }

// The number of screen rows from which the screen counts as in its 43/50-line mode.
constexpr int kExtendedRows = 43;

}  // namespace

BackupApp::BackupApp(screen::Backend& backend, const ResourceFile& resources,
                     std::unique_ptr<MenuBar> menu, std::unique_ptr<StatusLine> status,
                     std::vector<std::string> args)
    : Application(backend),
      resources_(resources),
      stored_menu_(std::move(menu)),
      stored_status_(std::move(status)) {
  Construct(std::move(args));
}

BackupApp::~BackupApp() {
  // Whatever is still open goes without questions: Shutdown asked them.
  if (pending_window_) pending_window_.reset();
  window_ = nullptr;
  SetCurrentSet(nullptr);
  SetAppLink(nullptr);
}

void BackupApp::Construct(std::vector<std::string> args) {
  CopyDefinitionOnClose() = false;
  Initialize();
  link_ = std::make_unique<DesktopLink>(*this);
  link_->SetBeforeShow([this] {
    if (bannerView) bannerView->DrawPending();
  });
  SetAppLink(link_.get());
  critical_prompt_ = std::make_unique<ScopedScreenCriticalErrorPrompt>(*this);
  PlaceGadgets();

  ReadPreferencesAndApply();
  if (desktop) {
    launchBar = desktop->Add(std::make_unique<LaunchBar>(kLaunchBarBounds));
    bannerView =
        desktop->Add(std::make_unique<BannerView>(BannerView::BoundsFor(desktop->GetExtent())));
    // A start directory that no mapped drive holds was given a letter for this run.
    if (char letter = CurrentHost().StartDriveForRun()) {
      FormatValue values[] = {FormatValue::Text(std::string(1, letter)),
                              FormatValue::Text(CurrentHost().Drive(letter).host_root)};
      bannerView->SetMessage(ProgramStrings().Format(kStartDriveText, values));
    }
  }
  EnableCommandsForState();

  // The desktop shows at once, also while a large definition is read.
  Flush();
  HandleCommandLine(ParseCommandLine(args));
  CopyDefinitionOnClose() = false;
  if (LowMemory()) {
    DisposeWindow();
  } else if (window_) {
    OpenDefinitionIntoDesktop();
  }
  RefreshMenuTexts();
  PutEvent(Event::Command(cm::kAboutAtStart));
}

std::string BackupApp::SmallScreenNotice(int width, int height) {
  FormatValue values[] = {FormatValue::Number(width), FormatValue::Number(height)};
  return ProgramStrings().Format(kSmallScreenText, values);
}

std::unique_ptr<MenuBar> BackupApp::InitMenuBar(const Rect& r) {
  if (!stored_menu_) return Application::InitMenuBar(r);
  // The stored bar, on the top row across the screen.
  Rect b = stored_menu_->GetBounds();
  stored_menu_->Locate(Rect(r.a.x, b.a.y, r.b.x, b.a.y + 1));
  stored_menu_->growMode = gfGrowHiX;
  return std::move(stored_menu_);
}

std::unique_ptr<StatusLine> BackupApp::InitStatusLine(const Rect& r) {
  if (!stored_status_) return Application::InitStatusLine(r);
  stored_status_->Locate(Rect(r.a.x, r.b.y - 1, r.b.x, r.b.y));
  stored_status_->growMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  return std::move(stored_status_);
}

void BackupApp::PlaceGadgets() {
  Rect r = GetExtent();
  // The memory figure covers the status line's right end.
  if (statusLine) statusLine->reserveRight = kMemoryWidth;
  clockView = Add(std::make_unique<ClockView>(Rect(r.b.x - kClockWidth, r.a.y, r.b.x, r.a.y + 1)));
  memoryView =
      Add(std::make_unique<MemoryView>(Rect(r.b.x - kMemoryWidth, r.b.y - 1, r.b.x, r.b.y)));
  if (MenuBarWidth() > r.Width() - kClockWidth) clockView->Hide();
  UpdateGadgets(true);
}

int BackupApp::MenuBarWidth() const {
  if (!menuBar || !menuBar->menu) return 0;
  int width = 1;
  for (const MenuItem& item : menuBar->menu->items) width += CStrLen(item.name) + 2;
  return width;
}

void BackupApp::UpdateGadgets(bool now) {
  // Long work asks after every directory or block: the figures need not follow more often
  // than the eye does (reading the free memory costs a file read).
  auto t = std::chrono::steady_clock::now();
  if (!now && t - last_gadgets_ < std::chrono::milliseconds(kGadgetIntervalMs)) return;
  last_gadgets_ = t;
  if (clockView) clockView->Update();
  if (memoryView) memoryView->Update();
}

catalog::BackupSet* BackupApp::Set() const { return window_ ? window_->Set() : nullptr; }

// ---- Preferences -------------------------------------------------------------------------

void BackupApp::ReadPreferencesAndApply() {
  extended_lines_ = Backend().Height() >= kExtendedRows;
  Block().extended_lines = extended_lines_ ? 0x100 : 0;
  ReadPreferences();
  // The numbers of the error log follow the country, whatever the file says.
  Block().decimal_separator = uint8_t(CountrySettings.CountryDecimal);
  Block().thousands_separator = uint8_t(CountrySettings.CountryThousands);
  if (!Prefs().palette.empty()) SetPaletteBytes(Prefs().palette);
  if ((Block().extended_lines != 0) != extended_lines_) {
    // The file asks for the other line mode.
    Block().extended_lines = extended_lines_ ? 0x100 : 0;
    ToggleLines();
  }
  RefreshMenuTexts();
}

void BackupApp::SavePreferences() {
  // The built-in palette is not written: a later version's own then applies.
  Prefs().palette = PaletteBytes() == ColorPalette() ? std::string() : PaletteBytes();
  WritePreferences();
}

void BackupApp::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  // Normally done when the quit was chosen; a loop ended otherwise still asks.
  CloseDefinition();
  SavePreferences();
}

// ---- Menu texts --------------------------------------------------------------------------

void BackupApp::SetMenuParam(uint16_t command, const std::string& text) {
  if (!menuBar || !menuBar->menu) return;
  if (MenuItem* item = menuBar->menu->FindItem(command)) item->param = text;
}

void BackupApp::RefreshMenuTexts() {
  for (uint16_t command : {cm::kToggleVerify, cm::kToggleOverwrite, cm::kToggleEmptyFiles}) {
    bool on = SwitchOn(command);
    SetMenuParam(command, ProgramStrings().Get(on ? kSwitchOnText : kSwitchOffText));
  }
  SetVerify(Block().verify_writes != 0);
  catalog::BackupSet* set = Set();
  int versions = set ? set->statistics.versions() : Block().default_versions;
  SetMenuParam(cm::kVersions, std::to_string(versions));
  SetMenuParam(cm::kRestoreTo, set ? set->restore_to : std::string());
}

// ---- Idle --------------------------------------------------------------------------------

void BackupApp::EnableCommandsForState() {
  CommandSet window = WindowCommands();
  if (window_ && Set())
    EnableCommands(window);
  else
    DisableCommands(window);
}

void BackupApp::SetHelpContextFromModifiers() {
  if (!desktop) return;
  uint16_t held = 0;
  uint16_t context = hcNoContext;
  if (Backend().HeldModifiers(&held)) {
    if (held & kbShift)
      context = hcShiftHeld;
    else if (held & kbCtrlShift)
      context = hcCtrlHeld;
    else if (held & kbAltShift)
      context = hcAltHeld;
  }
  desktop->helpCtx = context;
  if (statusLine) statusLine->Update();
}

void BackupApp::Idle() {
  Application::Idle();
  UpdateGadgets();
  if (desktop) Message(desktop, evBroadcast, cm::kIdle, nullptr);
  EnableCommandsForState();
  SetHelpContextFromModifiers();
  if (desktop) {
    Event e;
    e.what = evProgram;
    desktop->HandleEvent(e);
  }
  // A change of the command set made here reaches the views now, not an idle pass later.
  if (CommandSetChanged()) {
    ClearCommandSetChanged();
    Message(this, evBroadcast, cmCommandSetChanged, nullptr);
  }
}

void BackupApp::OutOfMemory() {
  // Raised again while its box is up (the box itself needs memory): once is enough.
  if (!BeginOutOfMemoryReport()) return;
  SoundTone(Tone::kError);
  MessageBox(ProgramStrings().Get(kOutOfMemoryText), mfError | mfOKButton);
  EndOutOfMemoryReport();
}

// ---- Events ------------------------------------------------------------------------------

void BackupApp::GetEvent(Event& e) {
  Application::GetEvent(e);
  if (e.what == evCommand && e.message.command == cmHelp && !help_active_) {
    View* top = TopView();
    uint16_t context = top ? top->GetHelpCtx() : GetHelpCtx();
    // An open menu runs without being the modal view: the command under the cursor (in the
    // innermost box) names the topic. The menus close first (they hand the command back
    // and close on it), then help opens on that topic.
    int depth = -1;
    for (View* child : Children()) {
      auto* box = dynamic_cast<MenuBox*>(child);
      if (!box) continue;
      int d = 0;
      for (MenuView* p = box->parentMenu; p; p = p->parentMenu) ++d;
      if (d > depth) {
        depth = d;
        context = box->GetHelpCtx();
      }
    }
    if (depth >= 0) {
      menu_help_context_ = context;
      return;
    }
    if (menu_help_context_ != hcNoContext) context = std::exchange(menu_help_context_, hcNoContext);
    // Where nothing names a topic (the bare desktop), help opens at its contents.
    if (context == hcNoContext) context = hcHelpIndex;
    ClearEvent(e);
    RunHelp(context);
  } else if (e.what == evMouseDown && e.mouse.buttons != screen::mbLeftButton) {
    // Only the left button acts; anything else is dropped here.
    ClearEvent(e);
  }
}

void BackupApp::RunHelp(uint16_t context) {
  help_active_ = true;
  HelpFile file;
  std::string path = FindHelpFile();
  if (path.empty() || !file.Open(path)) {
    SoundTone(Tone::kError);
    MessageBox(ProgramStrings().Get(kNoHelpFileText), mfError | mfOKButton);
  } else {
    ShowHelpWindow(file, context);
  }
  help_active_ = false;
}

void BackupApp::ShowHelpTopic(uint16_t context) {
  if (help_active_) return;
  RunHelp(context);
}

void BackupApp::HandleEvent(Event& e) {
  if (e.what == evBroadcast) {
    switch (e.message.command) {
      case cm::kShowMessage:
        if (bannerView) bannerView->HandleEvent(e);
        ClearEvent(e);
        UpdateGadgets();
        return;
      case cm::kRefreshGadgets:
        ClearEvent(e);
        UpdateGadgets();
        return;
      default:
        break;
    }
  }
  if (e.what == evCommand) {
    uint16_t command = e.message.command;
    if (HandleCommand(command, e)) {
      ClearEvent(e);
      return;
    }
  }
  Application::HandleEvent(e);
  // A view may turn a key into a command on the way through (the menu bar does so with an
  // item's shortcut, Ctrl+F9 for one): that command is carried out here as well.
  if (e.what == evCommand && HandleCommand(e.message.command, e)) ClearEvent(e);
}

// Returns true when the command was carried out here (the event is then cleared).
bool BackupApp::HandleCommand(uint16_t command, Event& e) {
  catalog::BackupSet* set = Set();
  switch (command) {
    case cmQuit:
      // The window asks first about a changed definition (and may cancel the quit).
      Group::HandleEvent(e);
      if (e.what == evCommand && e.message.command == cmQuit && CloseDefinition()) EndModal(cmQuit);
      return true;
    case cmClose:
      // A window may close itself (the help or a viewer); the definition's window leaves
      // its close to the application.
      Group::HandleEvent(e);
      if (e.what == evCommand && e.message.command == cmClose) CloseDefinition();
      return true;
    case cm::kExitToDirectory:
      ExitToDirectory(e);
      return true;
    case cm::kToggleLines:
      ToggleLines();
      return true;
    case cm::kViewerSetup:
      RunInstallViewer(Runner());
      return true;
    case cm::kDosShell:
      RunCommand("", false);
      return true;
    case cm::kSearch:
      StartFileSearch([this](void* record) { return RunResourceDialog("SearchDialog", record); });
      return true;
    case cm::kRunProgram:
      RunProgramDialog([this](void* record) { return RunResourceDialog("RunDialog", record); });
      return true;
    case cm::kFileAssociations:
      // A focused version list proposes its file's extension; otherwise ".2WF".
      Group::HandleEvent(e);
      if (e.what == evCommand && e.message.command == cm::kFileAssociations)
        EditAssociations(kDefaultNewExtension);
      return true;
    case cm::kDisplayPrefs:
      DisplayPreferences();
      return true;
    case cm::kSavePrefs:
      SavePreferences();
      return true;
    case cm::kColors:
      SelectColors();
      return true;
    case cm::kLoadPrefs:
      ReadPreferencesAndApply();
      return true;
    case cm::kAboutAtStart:
      ShowAboutBox(2);
      return true;
    case cm::kAbout:
      ShowAboutBox(1);
      return true;
    case cm::kOpenDefault:
      FileOpenDialog(kDefaultDefinitionName);
      return true;
    case cm::kOpen:
      FileOpenDialog("*.BDF");
      return true;
    case cm::kSave:
      if (set) SaveDefinition();
      return true;
    case cm::kSaveAs:
      SaveDefinitionAs();
      return true;
    case cm::kSourceSetup:
      if (set) EditSourceDrives(Runner(), *set);
      return true;
    case cm::kDestSetup:
      if (set) EditDestination(Runner(), *set);
      return true;
    case cm::kToggleVerify:
    case cm::kToggleOverwrite:
    case cm::kToggleEmptyFiles:
      ToggleSwitch(command);
      RefreshMenuTexts();
      return true;
    case cm::kRelog:
      if (set) OpenDefinitionIntoDesktop(Reading::kOnRequest);
      return true;
    case cm::kGlobalSetup:
      GlobalOptions();
      return true;
    case cm::kCompressSetup:
      if (set) EditCompressSpec(Runner(), *set);
      return true;
    case cm::kBackup:
      BackupCommand();
      return true;
    case cm::kRestore:
      RestoreCommand();
      return true;
    case cm::kRestoreTo:
      ChooseRestoreDirectory();
      return true;
    case cm::kRebuild:
      RebuildCommand();
      return true;
    case cm::kIntegrity:
      IntegrityCommand();
      return true;
    case cm::kReuseDisk:
      ReuseDiskCommand();
      return true;
    case cm::kOpenAndBackup:
      OpenAndBackup(e);
      return true;
    case cm::kOpenAndRestore:
      OpenAndRestore();
      return true;
    case cm::kFormatSetup:
      FormatSetup(*this, resources_);
      return true;
    case cm::kInspectDrive:
      if (set) InspectDrive(*this, set->dest_drive);
      return true;
    case cm::kSelectFormat:
      if (set) SelectFormat(*this, set->dest_drive);
      return true;
    case cm::kEraseDrive:
      if (set) EraseDrive(set->dest_drive);
      return true;
    case cm::kPromptForDisk:
      PromptForDisk(*this, resources_, e.message.infoPtr);
      return true;
    case cm::kShowFoundFile:
      if (const auto* path = static_cast<const std::string*>(e.message.infoPtr)) {
        // In the definition's window when its catalog holds the file, else as text.
        if (window_ && window_->ShowFile(*path))
          window_->Select();
        else if (desktop)
          OpenTextViewer(*desktop, *path);
      }
      return true;
    case cm::kVersions:
      if (set) {
        EditVersions(Runner(), *set);
        RefreshMenuTexts();
      }
      return true;
    case cm::kMouse:
      RunMouseDialog(*this, resources_);
      return true;
    case cm::kPalette:
      RunPaletteFileDialog(*this);
      return true;
    case cm::kUpdateGadgets:
      UpdateGadgets();
      return true;
    case cm::kHelpIndex:
      ShowHelpTopic(hcHelpIndex);
      return true;
    case cm::kErrorLogPrefs:
      ErrorLogPreferences();
      return true;
    case cm::kHowToBackUp:
    case cm::kHowToRestore:
    case cm::kKeys:
    case cm::kDrives:
    case cm::kErrors:
      ShowHelpTopic(command);
      return true;
    case cm::kHelpOnHelp:
      ShowHelpTopic(hcHelpOnHelp);
      return true;
    case cm::kErrorLogOpen:
    case cm::kErrorLogLine:
    case cm::kErrorLogClose:
    case cm::kRetryAbortBox:
    case cm::kJobEndList:
      // The log window and the Retry/Abort question.
      return HandleLogCommand(
          command, e.message.infoPtr ? EventInfo::Object(e.message.infoPtr) : EventInfo::None());
    default:
      return false;
  }
}

// ---- Commands ----------------------------------------------------------------------------

void BackupApp::ShowAboutBox(int mode) {
  std::unique_ptr<Dialog> box = resources_.Get<Dialog>("AboutBox");
  if (!box) return;
  if (mode == 0) {
    // The closing box: no buttons, never run.
    for (View* v : std::vector<View*>(box->Children()))
      if (dynamic_cast<Button*>(v)) box->Remove(v);
    closing_box_ = std::move(box);
    return;
  }
  ExecuteDialog(*box, nullptr);
}

std::vector<std::string> BackupApp::ClosingAboutBox() {
  ShowAboutBox(0);
  if (!closing_box_) return {};
  // The screen cleared: nothing but the box, without a shadow.
  SetShadowSize(Point{0, 0});
  for (View* v : std::vector<View*>(Children())) v->Hide();
  closing_box_->options |= ofCentered;
  View* box = Add(std::move(closing_box_));
  box->Locate(Rect((size.x - box->size.x) / 2, (size.y - box->size.y) / 2,
                   (size.x + box->size.x) / 2, (size.y + box->size.y) / 2));
  box->Show();
  RequestRedraw();
  Flush();
  std::vector<std::string> rows;
  Point at = box->MakeGlobal({0, 0});
  for (int y = 0; y < box->size.y; ++y) {
    std::string row;
    for (int x = 0; x < box->size.x; ++x) AppendUtf8(row, ScreenBuffer().At(at.x + x, at.y + y).ch);
    rows.push_back(row);
  }
  Dispose(Remove(box));
  return rows;
}

WindowServices BackupApp::BackupSetServices() {
  WindowServices services;
  // The file operations' dialogs ("DeleteWhich", "ConfirmDelete") are the resources'.
  services.run_dialog = [this](std::string_view key, void* record) {
    return RunResourceDialog(key, record);
  };
  // The tree's local specifications are edited in the dialog of the resources.
  services.edit_local_spec = [this](catalog::DirectoryEntry& directory) {
    catalog::BackupSet* set = Set();
    return set != nullptr && EditLocalSpec(Runner(), directory, *set);
  };
  return services;
}

uint16_t BackupApp::RunResourceDialog(std::string_view key, void* record) {
  std::unique_ptr<Dialog> dialog = resources_.Get<Dialog>(key);
  if (!dialog) return cmCancel;
  return ExecuteDialog(*dialog, record);
}

DialogRunner BackupApp::Runner() {
  return [this](std::string_view key, void* record, const DialogPrepare& prepare) -> uint16_t {
    std::unique_ptr<Dialog> dialog = resources_.Get<Dialog>(key);
    if (!dialog) return cmCancel;
    if (prepare) prepare(*dialog);
    return ExecuteDialog(*dialog, record);
  };
}

void BackupApp::SelectColors() {
  std::unique_ptr<ColorDialog> dialog = resources_.Get<ColorDialog>("ColorSelectDialog");
  if (!dialog) return;
  uint8_t record[256] = {};
  const std::string& palette = PaletteBytes();
  record[0] = uint8_t(std::min<size_t>(palette.size(), 255));
  std::copy(palette.begin(), palette.begin() + record[0], record + 1);
  if (ExecuteDialog(*dialog, record) == cmCancel) return;
  SetPaletteBytes(std::string(reinterpret_cast<const char*>(record + 1), record[0]));
}

void BackupApp::DisplayPreferences() {
  if (!RunDisplayPreferences(Runner())) return;
  if (Set()) Reselect();
  if (desktop) Message(desktop, evBroadcast, cm::kResort, nullptr);
}

void BackupApp::ErrorLogPreferences() {
  catalog::BackupSet* set = Set();
  RunErrorLogPreferences(Runner(), set ? std::string_view(set->base_name) : std::string_view());
}

void BackupApp::Reselect() {
  catalog::BackupSet* set = Set();
  if (!set) return;
  set->ApplySelection();
  set->ComputeStatistics();
  // The directory under the tree's cursor is listed again; nothing on the set's line.
  void* item = window_->CursorNode() == set ? nullptr : window_->CursorDirectory();
  Message(this, evBroadcast, cm::kShowItem, item);
  Message(this, evBroadcast, cm::kSetChanged, &set->statistics);
  window_->DrawView();
}

void BackupApp::GlobalOptions() {
  catalog::BackupSet* set = Set();
  if (!set) return;
  if (EditGlobalSpec(Runner(), *set)) Reselect();
}

void BackupApp::ExitToDirectory(Event& e) {
  // The window asks first about a changed definition (and may cancel).
  Group::HandleEvent(e);
  if (e.what != evCommand || e.message.command != cm::kExitToDirectory) return;
  exit_directory_.clear();
  if (desktop) Message(desktop, evBroadcast, cm::kGetExitDirectory, &exit_directory_);
  if (CloseDefinition()) EndModal(cmQuit);
}

void BackupApp::ToggleLines() {
  extended_lines_ = !extended_lines_;
  Block().extended_lines = extended_lines_ ? 0x100 : 0;
  SetShadowSize(extended_lines_ ? Point{1, 1} : Point{2, 1});
  // The terminal is asked for the rows; one that obeys reports the new size, and the
  // desktop is laid out again then. Either way the mode and the shadows have changed.
  Backend().RequestRows(extended_lines_ ? 50 : 25);
  ChangeBounds(GetBounds());
  RedrawAll();
}

void BackupApp::ChangeBounds(const Rect& bounds) {
  Rect old_desktop = desktop ? desktop->GetExtent() : Rect();
  bool window_filled = window_ && !pending_window_ && window_->GetBounds() == old_desktop;
  Application::ChangeBounds(bounds);
  Rect r = GetExtent();
  if (clockView) {
    clockView->Locate(Rect(r.b.x - kClockWidth, r.a.y, r.b.x, r.a.y + 1));
    // On a narrow screen the menus come first: the clock would hide the last of them.
    if (MenuBarWidth() > r.Width() - kClockWidth)
      clockView->Hide();
    else
      clockView->Show();
  }
  if (memoryView) memoryView->Locate(Rect(r.b.x - kMemoryWidth, r.b.y - 1, r.b.x, r.b.y));
  if (desktop) {
    Rect d = desktop->GetExtent();
    if (bannerView) bannerView->Locate(BannerView::BoundsFor(d));
    if (window_filled) window_->Locate(d);
  }
}

}  // namespace qv::app
