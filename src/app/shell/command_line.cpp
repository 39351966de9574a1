/*
 * Turns the command-line parameters into one request: a new definition for drives, the file-open
 * dialog with a mask, or one definition file, whose name gets the extension .BDF.
 */
#include "app/shell/command_line.h"

#include "util/text_routines.h"

namespace qv::app {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Where the last component of a DOS path starts: after the last "\" and after a drive.
size_t LastComponent(const std::string& name) {
  size_t start = 0;
  if (name.size() >= 2 && name[1] == ':') start = 2;
  size_t slash = name.rfind('\\');
  // A slash inside the drive prefix cannot move the start back; for "C:\X" the start is 3.
  if (slash != std::string::npos && slash + 1 > start) start = slash + 1;
  return start;
}

}  // namespace

std::string WithDefinitionExtension(const std::string& name) {
  size_t start = LastComponent(name);
  size_t dot = name.rfind('.');
  // A dot before the last component belongs to a directory: "A.B\WORK" becomes "A.B\WORK.BDF".
  if (dot == std::string::npos || dot < start) return name + ".BDF";
  if (UpCaseText(name.substr(dot)) == ".BDF") return name;
  return name.substr(0, dot) + ".BDF";
}

CommandLineRequest ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineRequest r;
  if (args.empty()) return r;
  // With two or more parameters each one is a drive, whatever it says; empty ones are skipped.
  if (args.size() >= 2) {
    r.kind = CommandLineRequest::Kind::kNewForDrives;
    for (const std::string& a : args)
      if (!a.empty()) r.drives += Upper(a[0]);
    return r;
  }
  const std::string& a = args[0];
  if (a.empty()) return r;
  if (a.back() == ':') {
    r.kind = CommandLineRequest::Kind::kNewForDrives;
    r.drives = std::string(1, Upper(a[0]));
    return r;
  }
  if (a.find_first_of("*?") != std::string::npos) {
    r.kind = CommandLineRequest::Kind::kOpenDialog;
    r.mask = a;
    return r;
  }
  r.kind = CommandLineRequest::Kind::kDefinitionFile;
  r.file = WithDefinitionExtension(a);
  return r;
}

}  // namespace qv::app
