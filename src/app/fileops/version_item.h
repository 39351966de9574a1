// One line of the version list: a version of the catalog (not owned) and, when present, a
// text that replaces its name (a deleted file's marker, a name after a catalog rename that
// found no entry). The file operations work on these items.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv::catalog {
class FileVersion;
}

namespace qv::app {

struct VersionItem {
  catalog::FileVersion* version = nullptr;
  std::unique_ptr<std::string> item_text;

  // The item's text: item_text when present, else the version's name and age ("NAME(0)");
  // a name is shown from after its last "\\" (a ":" is part of a host name).
  std::string Text() const;
  // The name of the file, without the age: what tag-by-name matches.
  std::string FileName() const;
  // The name the file operations use: item_text when present, else the file's whole name
  // ("<Noname>" for a version without one).
  std::string FullName() const;
  bool Tagged() const;
};

// What the list shows of a name: the part after its last "\\".
std::string_view ShownName(std::string_view name);
// The age suffix of a version's display name ("(3)"), empty for a volume label; written
// into `buf`.
std::string_view AgeSuffix(const catalog::FileVersion& v, char (&buf)[8]);

}  // namespace qv::app
