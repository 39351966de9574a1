/*
 * Reads and writes the preferences file in the start directory, and holds back every write once a
 * damaged file could not be copied aside. ReadPreferences loads the file through settings into
 * Prefs(). On a bad signature or a damaged file it copies the raw bytes to a ".BAD" file and shows
 * an error box. When that copy fails it sets PreferencesFileHeld, so WritePreferences returns
 * false without writing. SwitchField maps three menu commands to bytes in Prefs().block, and
 * toggling verify also passes the new state to the host.
 */
#include "base/program_preferences.h"

#include <span>
#include <vector>

#include "base/program_state.h"
#include "host/critical_error.h"
#include "host/host.h"
#include "settings/preferences.h"

namespace qv {

namespace {

constexpr uint16_t kNotWrittenText = 7021;
constexpr uint16_t kDamagedKeptText = 7290, kDamagedNotKeptText = 7291;

// Any other command gives null, which makes SwitchOn false and ToggleSwitch do nothing.
uint8_t* SwitchField(uint16_t command) {
  settings::PreferenceBlock& b = Prefs().block;
  switch (command) {
    case cm::kToggleVerify:
      return &b.verify_writes;
    case cm::kToggleOverwrite:
      return &b.overwrite_on_restore;
    case cm::kToggleEmptyFiles:
      return &b.mark_empty_files;
    default:
      return nullptr;
  }
}

// Copies a damaged preferences file's bytes, whatever they are, to `kept` (owner-only: the
// settings may name private programs and paths) before the defaults can replace it.
IoResult KeepAside(const std::string& path, const std::string& kept) {
  std::vector<uint8_t> bytes;
  IoResult r = settings::ReadPreferencesBytes(path, &bytes);
  if (!Ok(r)) return r;
  std::unique_ptr<File> out;
  r = CurrentHost().Create(kept, &out, FileAccess::kOwnerOnly);
  if (Ok(r)) r = out->Write(bytes.data(), bytes.size(), nullptr);
  if (Ok(r)) r = out->Flush();
  if (out) {
    IoResult c = out->Close();
    // Close only replaces a successful result, so the first failure is the one returned.
    if (Ok(r)) r = c;
  }
  // Erase only runs when Create gave a file, so a copy left partial by a failed write, flush or
  // close is removed.
  if (!Ok(r) && out) CurrentHost().Erase(kept);
  return r;
}

}  // namespace

std::string PreferencesPath() { return CurrentHost().StartPath(settings::kPreferencesFileName); }

bool SwitchOn(uint16_t command) {
  const uint8_t* field = SwitchField(command);
  return field != nullptr && *field != 0;
}

bool ToggleSwitch(uint16_t command) {
  uint8_t* field = SwitchField(command);
  if (field == nullptr) return false;
  *field = *field ? 0 : 1;
  // Only the verify switch has a host-side setting, and it is pushed at once rather than at the
  // next read.
  if (command == cm::kToggleVerify) SetVerify(*field != 0);
  return *field != 0;
}

bool ReadPreferences() {
  const StringList& strings = ProgramStrings();
  settings::ReadReport report = settings::ReadPreferencesFile(PreferencesPath(), strings, &Prefs());
  // Only these two outcomes trigger the keep-aside and its message; the others go straight on.
  if (report.outcome == settings::ReadOutcome::kBadSignature ||
      report.outcome == settings::ReadOutcome::kDamaged) {
    const std::string path = PreferencesPath();
    const std::string kept = path + ".BAD";
    IoResult r = KeepAside(path, kept);
    if (Ok(r)) {
      FormatValue value = FormatValue::Text(kept);
      App().MessageBox(strings.Format(kDamagedKeptText, std::span(&value, 1)),
                       MessageKind::kError, buttons::kOk);
    } else {
      // This is set before the box is shown, so no later WritePreferences in this run can write
      // over the only copy.
      PreferencesFileHeld() = true;
      FormatValue values[] = {FormatValue::Text(path), FormatValue::Number(ToInt(r))};
      App().MessageBox(strings.Format(kDamagedNotKeptText, values), MessageKind::kError,
                       buttons::kOk);
    }
  }
  // This runs for every outcome, so the host's verify state matches Prefs() even when defaults
  // were taken.
  SetVerify(Prefs().block.verify_writes != 0);
  return report.outcome == settings::ReadOutcome::kRead;
}

bool WritePreferences() {
  // Said at the start: the damaged file stays as it is for the user to look at.
  if (PreferencesFileHeld()) return false;
  IoResult error = IoResult::kOk;
  // `error` is read only when the write fails.
  if (settings::WritePreferencesFile(PreferencesPath(), Prefs(), &error)) return true;
  FormatValue value = FormatValue::Number(ToInt(error));
  App().MessageBox(ProgramStrings().Format(kNotWrittenText, std::span(&value, 1)),
                   MessageKind::kError, buttons::kOk);
  return false;
}

}  // namespace qv
