// qvtool dir: a DOS directory listing through the host's directory search.
#include <cstdio>

#include "command.h"
#include "host/visible_text.h"
#include "tool_host.h"

namespace qvtool {
namespace {

// Read-only, hidden, directory, archive, execute; "." where a bit is clear.
std::string AttrLetters(uint8_t attr) {
  // Each of the five positions stays '.' unless its flag is set; the system bit has no letter
  // here, so a system entry shows only its other bits.
  std::string s = ".....";
  if (attr & qv::kAttrReadOnly) s[0] = 'R';
  if (attr & qv::kAttrHidden) s[1] = 'H';
  if (attr & qv::kAttrDirectory) s[2] = 'D';
  if (attr & qv::kAttrArchive) s[3] = 'A';
  if (attr & qv::kAttrExecute) s[4] = 'X';
  return s;
}

// "--all" may stand anywhere and the first other word is the path; a second path is a usage error
// (exit 2), while a path or search failure exits 1.
int RunDir(const std::vector<std::string>& args) {
  std::string path;
  bool all = false;
  for (const std::string& a : args) {
    if (a == "--all") {
      all = true;
    } else if (path.empty()) {
      path = a;
    } else {
      std::fprintf(stderr, "qvtool dir: one path only (see qvtool --help)\n");
      return 2;
    }
  }
  if (path.empty()) path.push_back('.');  // (assigning a literal trips a GCC 12 warning)
  if (!SetUpHost()) return 2;
  qv::Host& host = qv::CurrentHost();

  // A directory is listed whole, as DIR does; a mask is searched as it is.
  std::string search = path;
  qv::DosPath dos;
  // Resolving first yields the drive and parts that every later step works on; a path that cannot
  // be resolved stops before any search.
  qv::IoResult r = host.ResolvePath(path, &dos);
  if (!qv::Ok(r)) {
    std::fprintf(stderr, "qvtool dir: %s: %s\n", path.c_str(), qv::IoResultText(r));
    return 1;
  }
  // Wildness is judged on the typed text, so for "C:\DOCS\*.TXT" the last part is the mask, not a
  // directory name.
  bool wild = path.find_first_of("*?") != std::string::npos;
  // A typed name is found with its case ignored when no entry has exactly that name.
  if (!dos.IsRoot()) {
    qv::DosPath dir = dos;
    std::string mask;
    // Only the directory part is matched by name; the mask is set aside, then put back as it was
    // after the match.
    if (wild) {
      mask = dir.parts.back();
      dir.parts.pop_back();
    }
    std::string found;
    // The root has no name to match; if the match or its resolution fails, dos keeps the path as
    // first resolved.
    if (!dir.IsRoot() && qv::Ok(host.MatchName(dir.ToString(), &found)) &&
        qv::Ok(host.ResolvePath(found, &dir))) {
      if (wild) dir.parts.push_back(mask);
      dos = dir;
    }
  }
  uint8_t attr = 0;
  // A non-wild root or existing directory gets "*.*": the root's text takes it directly, others
  // through a backslash, so "C:\DOCS" searches "C:\DOCS\*.*".
  if (!wild && (dos.IsRoot() ||
                (qv::Ok(host.GetAttr(dos.ToString(), &attr)) && (attr & qv::kAttrDirectory)))) {
    search = dos.IsRoot() ? dos.ToString() + "*.*" : dos.ToString() + "\\*.*";
  } else {
    search = dos.ToString();
  }
  // The heading drops the part after the last backslash; a cut at 2 is the backslash after "C:",
  // kept so the heading reads "C:\" rather than "C:".
  size_t cut = search.rfind('\\');
  std::printf(" Directory of %s\n\n",
              qv::VisibleText(search.substr(0, cut == 2 ? 3 : cut)).c_str());

  // Hidden and system entries join the search only with --all.
  uint8_t want = qv::kAttrDirectory | qv::kAttrReadOnly | qv::kAttrArchive;
  if (all) want |= qv::kAttrHidden | qv::kAttrSystem;
  qv::SearchRec rec;
  int files = 0, dirs = 0;
  unsigned long long bytes = 0;
  for (r = host.FindFirst(search, want, &rec); qv::Ok(r); r = host.FindNext(&rec)) {
    // Names the search passed over go to standard error and are not counted.
    for (const std::string& skipped : rec.passed_over)
      std::fprintf(stderr, "qvtool dir: passed over \"%s\" (a name holding \"\\\")\n",
                   qv::VisibleText(skipped).c_str());
    qv::DosDateTime t = qv::UnpackDosDateTime(rec.time);
    std::string size = (rec.attr & qv::kAttrDirectory) ? "<DIR>" : GroupedNumber(rec.size);
    // A name is shown, never obeyed: its control characters go as their stand-ins.
    std::printf("%-40s %15s  %04d-%02d-%02d %02d:%02d:%02d  %s\n",
                qv::VisibleText(rec.name).c_str(), size.c_str(),
                t.year, t.month, t.day, t.hour, t.minute, t.second, AttrLetters(rec.attr).c_str());
    if (rec.attr & qv::kAttrDirectory) {
      ++dirs;
    } else {
      ++files;
      // Only files add to the byte total; directories show "<DIR>" and count apart.
      bytes += static_cast<unsigned long long>(rec.size);
    }
  }
  // Running out before any entry means nothing matched, which exits 1 like a failure.
  if (r == qv::IoResult::kNoMoreFiles && files + dirs == 0) {
    std::fprintf(stderr, "qvtool dir: %s: File not found\n", search.c_str());
    return 1;
  }
  // Any other ending result is an error even after rows were printed.
  if (r != qv::IoResult::kNoMoreFiles) {
    std::fprintf(stderr, "qvtool dir: %s: %s (I/O result %d)\n", search.c_str(),
                 qv::IoResultText(r), qv::ToInt(r));
    return 1;
  }
  std::printf("\n%10d file(s) %18s bytes\n%10d dir(s)", files, GroupedNumber(bytes).c_str(), dirs);
  uint64_t free = 0;
  // Free space is added only when the drive reports it; otherwise the line ends after the
  // directory count.
  if (qv::Ok(host.FreeSpace(dos.drive, &free)))
    std::printf("  %18s bytes free", GroupedNumber(free).c_str());
  std::printf("\n");
  return 0;
}

const CommandRegistrar kRegistrar({
    "dir",
    "PATH [--all]",
    "A DOS directory listing through the drive map (PATH is a DOS path such as 'C:\\DOCS'\n"
    "or a mask such as 'C:\\DOCS\\*.TXT'): name, size, date and time, attributes\n"
    "(R read-only, H hidden, D directory, A archive, X execute). Hidden entries (names\n"
    "starting with \".\") only with --all.",
    RunDir,
});

}  // namespace
}  // namespace qvtool
