/*
 * Registers the disk prompt and mouse dialog types; true only when both registrations succeed.
 */
#include "app/program_dialogs.h"

#include "app/disk_prompt_dialog.h"
#include "app/mouse_dialog.h"

namespace qv::app {

bool RegisterProgramDialogs(stream::TypeRegistry& registry) {
  bool a = RegisterDiskPromptDialog(registry);
  bool b = RegisterMouseDialog(registry);
  return a && b;
}

}  // namespace qv::app
