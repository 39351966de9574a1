// What the command line asks the program to open:
//   (nothing)          nothing
//   C:                 a new definition QVDATA.BDF backing up that drive
//   C D E              a new definition QVDATA.BDF backing up the drives C, D and E (the
//                      first character of each parameter, upper-cased)
//   *.BDF  WO?K        the file-open dialog with that mask
//   WORK  A\WORK.OLD   the definition file WORK.BDF, A\WORK.BDF: opened when it exists,
//                      else a new definition of that name with no source drives; the
//                      extension is always .BDF
#pragma once

#include <string>
#include <vector>

namespace qv::app {

inline constexpr char kDefaultDefinitionName[] = "QVDATA.BDF";

struct CommandLineRequest {
  enum class Kind { kNothing, kNewForDrives, kOpenDialog, kDefinitionFile };
  Kind kind = Kind::kNothing;
  std::string drives;  // kNewForDrives: the source drive letters
  std::string mask;    // kOpenDialog
  std::string file;    // kDefinitionFile: the name as given, with the extension .BDF
};

CommandLineRequest ParseCommandLine(const std::vector<std::string>& args);

// The file name with the extension ".BDF": a name whose last component (after the last
// "\" and the drive) has no extension gets it, another extension is replaced; ".BDF" in
// any case is kept as written.
std::string WithDefinitionExtension(const std::string& name);

}  // namespace qv::app
