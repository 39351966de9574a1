// qvtool volume dump FILE [--json]: the free header, the free chain and every item of the
// page scan of one volume file, read through the drives (FILE is a DOS path; a relative one
// is found in the current directory). Problems found (a cut free chain, damaged blocks,
// unreadable pages) are listed on standard error; the dump itself goes to standard output.
// Exit 1 when there is any of them but a cut free chain (which a rebuild mends).
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "tool_host.h"
#include "format/block_record.h"
#include "format/host_volume_file.h"
#include "format/volume_format_dump.h"

namespace qvtool {
namespace {

int Usage() {
  std::fprintf(stderr, "usage: qvtool volume dump FILE [--json]\n");
  return 2;
}

int RunVolume(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "dump") return Usage();
  std::string path;
  bool json = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (path.empty() && !args[i].empty() && (args[i][0] != '-' || args[i] == "-")) {
      path = args[i];
    } else {
      return Usage();
    }
  }
  if (path.empty()) return Usage();

  if (!SetUpHost()) return 2;
  int io = 0;
  auto file = qv::volume::HostVolumeFile::Open(path, io, qv::OpenMode::kRead);
  if (!file) {
    std::fprintf(stderr, "qvtool: cannot open %s (I/O result %d: %s)\n", path.c_str(), io,
                 qv::IoResultText(static_cast<qv::IoResult>(io)));
    return 1;
  }
  qv::volume::DumpSummary summary = qv::volume::DumpVolume(
      *file, json, [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
  std::fflush(stdout);
  for (const std::string& line : summary.Problems) {
    std::fprintf(stderr, "qvtool: %s: %s\n", path.c_str(), line.c_str());
  }
  return summary.IsVolume && summary.UnreadablePages == 0 && summary.DamagedBlocks == 0 ? 0 : 1;
}

const CommandRegistrar kVolume({
    "volume",
    "dump FILE [--json]",
    "Shows a volume file (a DOS path through the drives, such as A:\\WORK.001): its free\n"
    "header, its free chain and every page as a rebuild scans it (block, free extent or\n"
    "unknown). Problems go to standard error; the exit code is 1 when the file cannot be\n"
    "read, is no volume file, or holds a damaged block. In --json output a\n"
    "byte of a path that is not UTF-8 is written as \\udcXX (XX its hex value).",
    RunVolume,
});

}  // namespace
}  // namespace qvtool
