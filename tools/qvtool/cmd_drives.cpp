// qvtool drives: the drive map as the program sees it.
#include <cstdio>

#include "command.h"
#include "tool_host.h"

namespace qvtool {
namespace {

// Any argument is a usage error (exit 2); each drive gets one line in the order Drives() returns
// them.
int RunDrives(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "qvtool drives: takes no arguments\n");
    return 2;
  }
  if (!SetUpHost()) return 2;
  qv::Host& host = qv::CurrentHost();
  for (const qv::DriveInfo& d : host.Drives()) {
    std::string root = d.map_root;
    // A drive with a changer shows its current disk number after the root.
    if (d.changer) root += " (disk " + std::to_string(d.disk) + ")";
    // A zero cap prints as "none".
    std::string cap = d.cap ? GroupedNumber(d.cap) : "none";
    std::string free = "-";
    // Free space is asked only of ready drives; "-" stays when the drive is not ready or the query
    // fails.
    if (d.ready) {
      uint64_t bytes = 0;
      if (qv::Ok(host.FreeSpace(d.letter, &bytes))) free = GroupedNumber(bytes);
    }
    std::printf("%c:  %-32s  cap %-15s  free %-17s  %s\n", d.letter, root.c_str(), cap.c_str(),
                free.c_str(), d.ready ? "ready" : "not ready");
  }
  return 0;
}

const CommandRegistrar kRegistrar({
    "drives",
    "",
    "One line per mapped drive: letter, host root, capacity cap (or none), free bytes,\n"
    "and whether it is ready (\"not ready\": its root does not exist).",
    RunDrives,
});

}  // namespace
}  // namespace qvtool
