/*
 * Registers the program's dialog classes; both registrations always run, and the result is true
 * only when both succeed.
 */
#include "app/shell/program_dialogs.h"

#include "app/media/disk_prompt_dialog.h"
#include "app/settings/mouse_dialog.h"

namespace qv::app {

bool RegisterProgramDialogs(stream::TypeRegistry& registry) {
  bool a = RegisterDiskPromptDialog(registry);
  bool b = RegisterMouseDialog(registry);
  return a && b;
}

}  // namespace qv::app
