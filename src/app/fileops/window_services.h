// What the backup-set window and its views ask of the program around them: its dialogs.
// The application builds one set of services and hands it to each window it opens, which
// hands it to its tree and its list; tests hand their own. An empty service falls back as
// its comment says.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace qv::catalog {
class DirectoryEntry;
}  // namespace qv::catalog

namespace qv::app {

// Runs a dialog of the resources over its record and returns the command that closed it.
using ResourceDialogRunner = std::function<uint16_t(std::string_view key, void* record)>;
// Runs the change-directory dialog with a help context; true when a directory was chosen,
// which is then the current directory of the current drive.
using DirectoryChooser = std::function<bool(uint16_t help_context)>;
// Edits a directory's own selection specifications (its LocalSpec); true when the user
// confirmed it.
using LocalSpecEditor = std::function<bool(catalog::DirectoryEntry& directory)>;

struct WindowServices {
  // Empty: every resource dialog answers Cancel, so nothing is deleted unasked.
  ResourceDialogRunner run_dialog;
  // Empty: the framework's change-directory dialog.
  DirectoryChooser choose_directory;
  // Empty: a plain input box asks for the text.
  LocalSpecEditor edit_local_spec;
};

}  // namespace qv::app
