// The preference dialogs: how the windows show files ("DisplayPref", its record the
// leading 16-bit fields of the preference block), where errors are reported
// ("ErrorLogPref", three 16-bit words) and which program views files
// ("InstallViewerDialog", a 255-byte path); and the palette file dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings/option_dialogs.h"
#include "base/commands.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/program.h"

namespace qv::app {

// Runs the display dialog on Prefs(); true when it was accepted (the block changed and
// the catalog's settings follow it). The caller re-evaluates the selection and redraws.
bool RunDisplayPreferences(const DialogRunner& run);

// The log file's name as the dialog shows it: the definition's base name and ".ERR" (at
// most 14 characters), "QVDATA.ERR" without a definition.
std::string ErrorLogLabel(std::string_view base_name);
// Runs the error-log dialog on Prefs(), naming the log file; true when accepted.
bool RunErrorLogPreferences(const DialogRunner& run, std::string_view base_name);

// How a viewer program named in the dialog is found.
struct ViewerLookup {
  enum class Result { kFound, kNotFound, kNotAProgram, kTooLong };
  Result result = Result::kNotFound;
  std::string path;  // the full host path found (empty when nothing was)
};
// `text` is a host path: with a "/" it is taken as it stands (relative to `current_dir`),
// otherwise it is looked for in `current_dir` and then along `search_path` (PATH's form).
// A program is a regular file the owner may execute. Its full path must fit the 79 bytes
// the preferences keep.
ViewerLookup FindViewerProgram(std::string_view text, const std::string& current_dir,
                               const std::string& search_path);
// Runs the viewer dialog until a program is chosen (stored in Prefs().viewer_path) or the
// dialog is cancelled; what was not found, or is no program, is said and asked again.
// True when a viewer was stored.
bool RunInstallViewer(const DialogRunner& run);

// The palette file dialog: a file dialog on "*.PAL" with a Preview button (command 100)
// that tries the named file at once. OK or Open keep the file's bytes (at most 255) as
// the application's palette; Cancel puts back the palette in use when it opened. A file
// that cannot be read, or is empty, is reported ("Unable to load " and its name) and
// changes nothing.
class PaletteFileDialog : public ui::FileDialog {
 public:
  explicit PaletteFileDialog(ui::Program& program);
  void HandleEvent(ui::Event& e) override;
  // Loads the named file as the palette; false (after the message) when it cannot.
  bool LoadNamed();
  const std::string& SavedPalette() const { return saved_; }

 private:
  ui::Program& program_;
  std::string saved_;
};
// Runs it; true when a palette was loaded and kept.
bool RunPaletteFileDialog(ui::Program& program);

}  // namespace qv::app
