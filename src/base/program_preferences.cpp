#include "base/program_preferences.h"

#include <span>

#include "base/program_state.h"
#include "host/critical_error.h"
#include "host/host.h"
#include "settings/preferences.h"

namespace qv {

namespace {

constexpr uint16_t kDamagedText = 7022;
constexpr uint16_t kNotWrittenText = 7021;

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
  if (command == cm::kToggleVerify) SetVerify(*field != 0);
  return *field != 0;
}

bool ReadPreferences() {
  const StringList& strings = ProgramStrings();
  settings::ReadReport report = settings::ReadPreferencesFile(PreferencesPath(), strings, &Prefs());
  if (report.outcome == settings::ReadOutcome::kBadSignature ||
      report.outcome == settings::ReadOutcome::kDamaged)
    App().MessageBox(strings.Get(kDamagedText), MessageKind::kError, buttons::kOk);
  SetVerify(Prefs().block.verify_writes != 0);
  return report.outcome == settings::ReadOutcome::kRead;
}

bool WritePreferences() {
  IoResult error = IoResult::kOk;
  if (settings::WritePreferencesFile(PreferencesPath(), Prefs(), &error)) return true;
  FormatValue value = FormatValue::Number(ToInt(error));
  App().MessageBox(ProgramStrings().Format(kNotWrittenText, std::span(&value, 1)),
                   MessageKind::kError, buttons::kOk);
  return false;
}

}  // namespace qv
