// What the command line asks the program to open.
#include "app/shell/command_line.h"

#include <gtest/gtest.h>

namespace qv::app {
namespace {

using Kind = CommandLineRequest::Kind;

// Each case pairs the arguments with the expected kind and the one field that kind fills; for
// example, {"WORK.OLD"} is checked as the file "WORK.BDF", because its extension is replaced,
// while "work.bdf" is kept as typed.
TEST(CommandLine, EachFormOfTheParameters) {
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    std::string value;  // the drives, the mask or the file
  };
  // A `?` or `*` gives the open dialog with the mask unchanged, and "C:X", with text after the
  // colon, is treated as a file name rather than a drive.
  const Case cases[] = {
      {{}, Kind::kNothing, ""},
      {{"a:"}, Kind::kNewForDrives, "A"},
      {{"C:"}, Kind::kNewForDrives, "C"},
      {{"c", "d", "e"}, Kind::kNewForDrives, "CDE"},
      {{"c:", "data", "E:\\"}, Kind::kNewForDrives, "CDE"},
      {{"*.BDF"}, Kind::kOpenDialog, "*.BDF"},
      {{"WO?K"}, Kind::kOpenDialog, "WO?K"},
      {{"WORK"}, Kind::kDefinitionFile, "WORK.BDF"},
      {{"work.bdf"}, Kind::kDefinitionFile, "work.bdf"},
      {{"WORK.OLD"}, Kind::kDefinitionFile, "WORK.BDF"},
      {{"A.B"}, Kind::kDefinitionFile, "A.BDF"},
      {{"C:\\DEFS.D\\WORK"}, Kind::kDefinitionFile, "C:\\DEFS.D\\WORK.BDF"},
      {{"C:X"}, Kind::kDefinitionFile, "C:X.BDF"},
      {{"Übung 2024"}, Kind::kDefinitionFile, "Übung 2024.BDF"},
  };
  for (const Case& c : cases) {
    CommandLineRequest r = ParseCommandLine(c.args);
    // The empty case needs its own label, since c.args[0] would be out of range there.
    std::string where = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.kind, c.kind) << where;
    // Only the field matching the expected kind is compared; the other two fields of r go
    // unchecked.
    const std::string& value = c.kind == Kind::kNewForDrives ? r.drives
                               : c.kind == Kind::kOpenDialog ? r.mask
                                                             : r.file;
    EXPECT_EQ(value, c.value) << where;
  }
}

}  // namespace
}  // namespace qv::app
