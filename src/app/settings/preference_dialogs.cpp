/*
 * Runs the preference dialogs through a DialogRunner that edits a record in place. The display and
 * error-log settings are copied out of the shared preference block and written back only when the
 * dialog ends with cmOK. The viewer dialog loops: it resolves the typed name against the host's
 * current directory and PATH through FindViewerProgram, reports each failure and offers the text
 * again. The palette dialog keeps the palette in use when it was built, so RunPaletteFileDialog
 * can put it back after Cancel or a failed load.
 */
#include "app/settings/preference_dialogs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>

#include "errors/error_log.h"
#include "base/program_state.h"
#include "framework/ui/controls.h"
#include "framework/ui/msgbox.h"
#include "host/host.h"
#include "settings/preferences.h"
#include "util/text_routines.h"

namespace qv::app {

using namespace qv::ui;

namespace {

constexpr uint16_t kViewerNotFound = 7019, kViewerNotAProgram = 7020, kViewerTooLong = 7198;
constexpr uint8_t kPaletteHistory = 100;
constexpr uint16_t kPaletteHelp = 2140;

// Every dialog here reads and writes this same block held by Prefs().
settings::PreferenceBlock& Block() { return Prefs().block; }

void ShowError(const std::string& text) {
  SoundTone(Tone::kError);
  MessageBox(text, mfError | mfOKButton);
}

// Wraps the single text value in a one-element span, as Format expects.
std::string FormatText(uint16_t number, std::string_view value) {
  FormatValue v = FormatValue::Text(value);
  return ProgramStrings().Format(number, std::span(&v, 1));
}

}  // namespace

// ---- Display ------------------------------------------------------------------------------

bool RunDisplayPreferences(const DialogRunner& run) {
  // The dialog edits a packed copy, so a cancelled dialog leaves the block untouched.
  std::array<uint8_t, settings::PreferenceBlock::kSize> record = Block().Pack();
  if (run("DisplayPref", record.data(), {}) != cmOK) return false;
  Block().Unpack(record);
  return true;
}

// ---- Error log ----------------------------------------------------------------------------

std::string ErrorLogLabel(std::string_view base_name) {
  if (base_name.empty()) return "QVDATA.ERR";
  std::string name = std::string(base_name) + ".ERR";
  // A long base name is cut: "MYBACKUPSET" plus ".ERR" is 15 characters, shown as
  // "MYBACKUPSET.ER".
  return std::string(stream::CutAtCharBoundary(name, 14));
}

bool RunErrorLogPreferences(const DialogRunner& run, std::string_view base_name) {
  settings::ErrorLogPrefRecord record = settings::MakeErrorLogPrefRecord(Block());
  const std::string label = ErrorLogLabel(base_name);
  auto prepare = [&](Dialog& d) {
    // The lambda captures `label` by reference, which holds because run() calls it before this
    // function returns.
    d.Insert(std::make_unique<Label>(Rect(38, 3, 52, 4), label, nullptr));
  };
  if (run("ErrorLogPref", &record, prepare) != cmOK) return false;
  settings::ApplyErrorLogPrefRecord(record, &Block());
  return true;
}

// ---- Viewer -------------------------------------------------------------------------------

namespace {

bool IsRegularFile(const std::string& path, bool* executable) {
  struct stat st {};
  // A missing path, a directory or any other non-regular file fails here. Only the owner's execute
  // bit is tested, and `*executable` is set only on success.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *executable = (st.st_mode & S_IXUSR) != 0;
  return true;
}

std::string Joined(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  // A directory already ending in '/' gets no second slash.
  return dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

}  // namespace

ViewerLookup FindViewerProgram(std::string_view text, const std::string& current_dir,
                               const std::string& search_path) {
  ViewerLookup out;
  std::string name = TrimBlanks(text);
  if (name.empty()) return out;
  std::vector<std::string> candidates;
  if (name.find('/') != std::string::npos) {
    // An absolute path is taken as it stands, and a relative one with a slash is joined to the
    // current directory; PATH is not searched in either case.
    candidates.push_back(name.front() == '/' ? name : Joined(current_dir, name));
  } else {
    candidates.push_back(Joined(current_dir, name));
    // The loop runs while start <= size so that the last field is read. "/bin::/usr/bin" yields
    // "/bin", "" and "/usr/bin", and the empty field is skipped. An empty search_path yields one
    // empty field and ends.
    for (size_t start = 0; start <= search_path.size();) {
      size_t end = search_path.find(':', start);
      if (end == std::string::npos) end = search_path.size();
      std::string dir = search_path.substr(start, end - start);
      if (!dir.empty()) candidates.push_back(Joined(dir, name));
      start = end + 1;
    }
  }
  // The first existing regular file ends the search even when it is not executable, so a
  // non-executable match in the current directory hides any later match on PATH.
  for (const std::string& c : candidates) {
    bool executable = false;
    if (!IsRegularFile(c, &executable)) continue;
    // realpath resolves links and dots; when it fails the unresolved candidate is kept. Passing
    // nullptr to free is harmless.
    char* real = ::realpath(c.c_str(), nullptr);
    out.path = real ? real : c;
    std::free(real);
    // A non-executable file is reported before its length is checked.
    if (!executable)
      out.result = ViewerLookup::Result::kNotAProgram;
    else if (out.path.size() > settings::Preferences::kMaxViewerPath)
      out.result = ViewerLookup::Result::kTooLong;
    else
      out.result = ViewerLookup::Result::kFound;
    return out;
  }
  return out;
}

bool RunInstallViewer(const DialogRunner& run) {
  std::string work = Prefs().viewer_path;
  for (;;) {
    // The record is a length-prefixed string: byte 0 holds the length, and up to 255 bytes follow.
    std::array<uint8_t, 256> record{};
    std::string_view cut = stream::CutAtCharBoundary(work, 255);
    record[0] = uint8_t(cut.size());
    std::memcpy(record.data() + 1, cut.data(), cut.size());
    if (run("InstallViewerDialog", record.data(), {}) != cmOK) return false;
    std::string text(reinterpret_cast<const char*>(record.data() + 1), record[0]);
    // A host path keeps its case: upper-casing it would name another file.
    std::string current;
    std::string dos_dir;
    // When the current directory cannot be read, `current` stays empty and the bare name is tried
    // as it stands.
    if (Ok(CurrentHost().GetCurrentDir(0, &dos_dir))) CurrentHost().HostPath(dos_dir, &current);
    const char* path = std::getenv("PATH");
    ViewerLookup found = FindViewerProgram(text, current, path ? path : "");
    switch (found.result) {
      case ViewerLookup::Result::kFound:
        Prefs().viewer_path = found.path;
        return true;
      case ViewerLookup::Result::kNotFound:
        // After "not found" the trimmed text is offered again; the other failures offer the
        // resolved path instead.
        work = TrimBlanks(text);
        ShowError(ProgramStrings().Get(kViewerNotFound));
        break;
      case ViewerLookup::Result::kNotAProgram:
        work = found.path;
        ShowError(FormatText(kViewerNotAProgram, found.path));
        break;
      case ViewerLookup::Result::kTooLong:
        work = found.path;
        ShowError(FormatText(kViewerTooLong, found.path));
        break;
    }
  }
}

// ---- Palette file -------------------------------------------------------------------------

PaletteFileDialog::PaletteFileDialog(Program& program)
    : FileDialog("*.PAL", "Select Color", "~P~alette Name", fdOpenButton, kPaletteHistory),
      program_(program),
      saved_(program.PaletteBytes()) {
  helpCtx = kPaletteHelp;
  Insert(std::make_unique<Button>(NextButtonBounds(), "Pre~v~iew", cm::kPalettePreview, bfNormal));
  Insert(std::make_unique<Button>(NextButtonBounds(), "~H~elp", cmHelp, bfNormal));
  fileName->Select();
}

bool PaletteFileDialog::LoadNamed() {
  std::string name = GetFileName();
  std::unique_ptr<File> file;
  // The file is read once into a 255-byte buffer, so any bytes beyond that are ignored.
  std::string bytes(255, '\0');
  size_t got = 0;
  IoResult r = CurrentHost().Open(name, OpenMode::kRead, &file);
  if (Ok(r)) {
    // A file shorter than 255 bytes ends early: that is its whole palette.
    r = file->Read(bytes.data(), bytes.size(), &got);
    file->Close();
  }
  // An empty file counts as a failure, and the palette stays as it was.
  if (!Ok(r) || got == 0) {
    ShowError("Unable to load " + name);
    return false;
  }
  bytes.resize(got);
  program_.SetPaletteBytes(std::move(bytes));
  return true;
}

void PaletteFileDialog::HandleEvent(Event& e) {
  if (e.what == evCommand && e.message.command == cm::kPalettePreview) {
    ClearEvent(e);
    // A wildcard, directory or drive typed into the name line is shown; a file is tried.
    if (Apply(fileName->data) && !HasWildcards(fileName->data)) LoadNamed();
    return;
  }
  FileDialog::HandleEvent(e);
}

bool RunPaletteFileDialog(Program& program) {
  PaletteFileDialog dialog(program);
  uint16_t end = program.ExecuteDialog(dialog, nullptr);
  // After OK the named file is loaded again, so a previewed palette is replaced by the final
  // choice. After Cancel, or when that load fails, the palette saved at construction is restored.
  if (end != cmCancel && dialog.LoadNamed()) return true;
  program.SetPaletteBytes(dialog.SavedPalette());
  return false;
}

}  // namespace qv::app
