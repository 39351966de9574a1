// The preference fields the catalog reads. The preference block owns the real values; it
// copies them here whenever it loads or changes them. The defaults are those of a first run.
#pragma once

#include <cstdint>

namespace qv::catalog {

struct CatalogSettings {
  // DOS attribute bits whose files and directories are not marked by logging or selection:
  // hidden, system, volume label, directory; 0x18 when hidden and system files take part.
  uint8_t excluded_attributes = 0x1E;
  uint8_t default_versions = 1;   // Versions of a new definition
  bool mark_empty_files = false;  // files of length 0 may be set pending
  int sort_mode = 0;              // 0 name, 1 extension, 2 size, 3 time
  bool sort_descending = false;

  void SetIncludeHiddenSystem(bool include) { excluded_attributes = include ? 0x18 : 0x1E; }
};

// The program-wide settings (one instance).
CatalogSettings& Settings();

}  // namespace qv::catalog
