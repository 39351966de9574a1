/*
 * Fills string-list entry `number` with the given values and shows it in a framework message box:
 * ErrorBox as an error with OK, AskOk as a confirmation with OK and Cancel.
 */
#include "app/fileops/messages.h"

#include <span>

#include "base/program_state.h"
#include "framework/ui/event.h"
#include "framework/ui/msgbox.h"

namespace qv::app {

std::string Text(uint16_t number, std::initializer_list<FormatValue> values) {
  return ProgramStrings().Format(number, std::span(values.begin(), values.size()));
}

void ErrorBox(uint16_t number, std::initializer_list<FormatValue> values) {
  ui::MessageBox(Text(number, values), ui::mfError | ui::mfOKButton);
}

// Any command other than cmOK that closes the box counts as false.
bool AskOk(uint16_t number, std::initializer_list<FormatValue> values) {
  return ui::MessageBox(Text(number, values), ui::mfConfirmation | ui::mfOKCancel) == ui::cmOK;
}

}  // namespace qv::app
