// The application object: the desktop with its gadgets, the one open definition in its
// window, the command dispatch of the menus, the status line and the launch bar, the idle
// work, the help key, and the definition files (open, new, save, save as, close).
//
// One definition at a time: Window() is its BackupSetWindow (or null) and CurrentSet() its
// BackupSet. Commands that need a definition are enabled only while one is open; commands
// whose work a later part of the program brings stay disabled (commands.h).
//
// Life: construct (reads the preferences, places the gadgets, opens what the command line
// names, posts the about box), Run(), then Shutdown() while the screen is still there
// (asks to save a changed definition, writes the preferences). The caller then gives the
// terminal back and prints the closing about box (startup.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/fileops/window_services.h"
#include "app/media/critical_error_screen.h"
#include "app/settings/option_dialogs.h"
#include "app/shell/command_line.h"
#include "app/shell/gadgets.h"
#include "framework/stream/resource_file.h"
#include "framework/stream/string_list.h"
#include "framework/ui/program.h"
#include "framework/ui/window.h"
#include "jobs/job_frame.h"

namespace qv::catalog {
class BackupSet;
}

namespace qv::app {

class BackupSetWindow;
class CancellableStatusDialog;
class DesktopLink;

// The specifications every new definition starts with.
inline constexpr char kDefaultIncludeSpec[] = "*.* -*.BAK -*.~* -*.BK! -*.TMP";
inline constexpr char kDefaultCompressSpec[] = "*.* -*.ZIP -*.ARC -*.LZH";

class BackupApp : public ui::Application {
 public:
  // `args`: the command-line parameters (without the program's name).
  BackupApp(screen::Backend& backend, const ResourceFile& resources,
            std::unique_ptr<ui::MenuBar> menu, std::unique_ptr<ui::StatusLine> status,
            std::vector<std::string> args);
  ~BackupApp() override;

  // The number the next definition window is given (advanced as windows open).
  int& WindowCounter() { return window_counter_; }

  // The exit sequence's first steps: CloseDefinition (the save question, the copy to the
  // destination drive) and the preferences written.
  void Shutdown();
  // The about box without buttons, drawn on a cleared screen: its rows as text, for the
  // lines left above the shell's prompt once the terminal is given back.
  std::vector<std::string> ClosingAboutBox();

  std::unique_ptr<ui::MenuBar> InitMenuBar(const ui::Rect& r) override;
  std::unique_ptr<ui::StatusLine> InitStatusLine(const ui::Rect& r) override;
  void GetEvent(ui::Event& e) override;
  void HandleEvent(ui::Event& e) override;
  void Idle() override;
  void OutOfMemory() override;
  void ChangeBounds(const ui::Rect& bounds) override;
  std::string SmallScreenNotice(int width, int height) override;

  // Gadgets.
  ClockView* clockView = nullptr;
  MemoryView* memoryView = nullptr;
  BannerView* bannerView = nullptr;
  LaunchBar* launchBar = nullptr;

  BackupSetWindow* Window() const { return window_; }
  catalog::BackupSet* Set() const;
  const std::string& ExitDirectory() const { return exit_directory_; }
  const ResourceFile& Resources() const { return resources_; }

  // ---- Definition files ---------------------------------------------------------------
  // 0 an existing definition was loaded, 1 a new one was made for a name that does not
  // exist, -1 cancelled (or memory ran low after loading), 99 the dialog is not available.
  int FileOpenDialog(const std::string& mask);
  // A new definition window (not yet on the desktop): `name` is expanded to a full path.
  bool NewDefinitionWindow(const std::string& name, const std::string& drives);
  // Loads a definition file into a window (not yet on the desktop); false after the
  // window's loader has told the user why.
  bool LoadDefinitionWindow(const std::string& full_name);
  // True when the definition was saved. A failure is reported and the definition stays
  // modified; the file on disk is as it was.
  bool SaveDefinition();
  void SaveDefinitionAs();
  // The window's definition takes another file's name, whose lock it takes first: false,
  // with the name unchanged, after a box when another run of the program holds that file.
  bool SetDefinitionFileName(const std::string& name);
  // Takes the lock of the definition file `full_name` for the open window, in place of the
  // one it held: one run at a time on a definition and its media, whether this desktop or
  // qvtool runs it. False after a box naming the holder; a warning box where no lock can be
  // taken, and true.
  bool LockDefinitionFile(const std::string& full_name);
  // Takes the lock on the backup media of the destination drive for one job that writes
  // to them; as LockDefinitionFile. Released when *lock goes.
  bool LockMediaForJob(char drive, std::unique_ptr<HostLock>* lock);
  // Asks to save a changed definition and to copy it to the destination drive, then
  // closes the window; true when no definition is open afterwards. A definition the user
  // chose to save that could not be saved stays open (false), as does one whose save
  // question was cancelled.
  bool CloseDefinition();
  // Why the drives are read: a definition just opened, a reading the user asked for, or
  // the reading before a backup. In the last two what the user set by hand on the files is
  // kept; before a backup the notice of what the reading passed over is not given again.
  enum class Reading { kOpening, kOnRequest, kBeforeBackup };
  // Logs the source drives, selects, totals, measures TimeFactor and shows the window.
  // False when the user cancelled the reading (the window shows what was read).
  bool OpenDefinitionIntoDesktop(Reading reading = Reading::kOpening);

  // ---- Commands -----------------------------------------------------------------------
  void ShowAboutBox(int mode);
  void ShowHelpTopic(uint16_t context);
  // Refreshes the right-hand texts of the three switches and the versions item (and hands
  // the verify switch to the host).
  void RefreshMenuTexts();
  void ToggleLines();
  bool ExtendedLines() const { return extended_lines_; }
  // Runs a dialog of the resource file modally on a record: the option dialogs' runner.
  uint16_t RunResourceDialog(std::string_view key, void* record);
  // The dialogs each backup-set window and its views reach (the resources').
  WindowServices BackupSetServices();
  DialogRunner Runner();

  // ---- Jobs -----------------------------------------------------------------------------
  // Backs up the disk as it is now: the source drives are read again first, unless they
  // have just been read (`read_first` false).
  void BackupCommand(bool read_first = true);
  void RestoreCommand();
  void ChooseRestoreDirectory();
  void RebuildCommand();
  void IntegrityCommand();
  void ReuseDiskCommand();
  void OpenAndBackup(ui::Event& e);
  void OpenAndRestore();

 private:
  void Construct(std::vector<std::string> args);
  void HandleCommandLine(const CommandLineRequest& request);
  bool HandleCommand(uint16_t command, ui::Event& e);
  void PlaceGadgets();
  // Columns the menu bar's items take.
  int MenuBarWidth() const;
  // The clock and the memory figure; at most every kGadgetIntervalMs unless `now`.
  static constexpr int kGadgetIntervalMs = 200;
  void UpdateGadgets(bool now = false);
  void EnableCommandsForState();
  void SetHelpContextFromModifiers();
  void RunHelp(uint16_t context);
  void GlobalOptions();
  void ExitToDirectory(ui::Event& e);
  void ReadPreferencesAndApply();
  void SavePreferences();
  void SelectColors();
  void PaletteFileDialog();
  void ViewerSetup();
  void DisplayPreferences();
  void ErrorLogPreferences();
  void Versions();
  void SetMenuParam(uint16_t command, const std::string& text);
  void DisposeWindow();
  void InsertWindow();
  void CopyDefinitionToDestination();
  // Apply the selection again after the specifications changed, total, tell the views.
  void Reselect();
  // The job's status window, opened by `open` and made current while the job runs.
  using StatusOpener = CancellableStatusDialog* (*)(const ResourceFile&, ui::Group&);
  jobs::StatusWindowHooks JobWindowHooks(StatusOpener open);
  void CloseJobWindow();
  // The window's panels and the menus after a job.
  void AfterJob();

  const ResourceFile& resources_;
  std::unique_ptr<ui::MenuBar> stored_menu_;
  std::unique_ptr<ui::StatusLine> stored_status_;
  std::unique_ptr<DesktopLink> link_;

  // The open definition's window. While it is not on the desktop (being prepared) the
  // application owns it here; once inserted the desktop does.
  BackupSetWindow* window_ = nullptr;
  std::unique_ptr<BackupSetWindow> pending_window_;
  // The lock of the open definition's file (null where none could be taken), released
  // with the window; the desktop's own jobs work under it.
  std::unique_ptr<HostLock> definition_lock_;
  std::string locked_name_;
  // A backup's saves of the definition (at each checkpoint): a save that fails again for
  // the cause already shown is counted, not shown again; the count is told at the end.
  struct JobSaveFailures {
    bool counting = false;
    std::string shown;
    int repeats = 0;
  } job_save_failures_;

  std::string exit_directory_;
  std::chrono::steady_clock::time_point last_gadgets_{};
  std::unique_ptr<ScopedScreenCriticalErrorPrompt> critical_prompt_;
  std::unique_ptr<ui::Dialog> closing_box_;
  bool help_active_ = false;
  // The topic of the menu command F1 was pressed on, kept while the menus close.
  uint16_t menu_help_context_ = 0;
  int window_counter_ = 0;
  bool extended_lines_ = false;
  bool shut_down_ = false;
  // What the job's status window took over while it is current.
  struct JobWindowState {
    ui::Dialog* window = nullptr;
    ui::View* previous = nullptr;
    uint16_t options = 0;
    ui::CommandSet commands;
  } job_window_;
};

}  // namespace qv::app
