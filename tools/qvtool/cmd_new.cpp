// qvtool new: a new definition file, as the desktop's new-definition sequence makes it
// (source drives, destination, global and compression specifications, versions), with an
// empty catalog: the first backup reads the source drives.
#include <string>
#include <vector>

#include "catalog/backup_set.h"
#include "catalog/definition_file.h"
#include "command.h"
#include "host/host.h"
#include "host/national_case.h"
#include "job_session.h"
#include "util/text_routines.h"

namespace qvtool {
namespace {

using qv::catalog::BackupSet;
using qv::catalog::SetStatistics;

// As the source dialog: upper case, every character that is no letter A-Z a blank, then
// every blank removed ("c:, d e" -> "CDE").
std::string SourceDrives(std::string_view text) {
  // Upper-casing comes before the A-Z test, so a lower-case drive letter is kept rather than
  // blanked.
  std::string up = qv::NationalUpCaseText(text);
  for (char& c : up)
    if (c < 'A' || c > 'Z') c = ' ';
  // The result is empty when no letter was given, and Run rejects that. A letter given twice stays
  // twice, because nothing removes duplicates.
  return qv::SqueezeBlanks(up);
}

// As the selection and compression dialogs take a mask list: outer blanks removed, masks in
// upper case; empty when nothing but blanks was given.
std::string Specification(std::string_view text) {
  // The squeezed text is used only to test for blanks alone. The returned text keeps its inner
  // blanks, which separate the masks, and trims only the outer ones.
  if (qv::SqueezeBlanks(text).empty()) return {};
  return qv::NationalUpCaseText(qv::TrimBlanks(text));
}

int Run(const std::vector<std::string>& args) {
  Arguments a;
  std::string why;
  // Exactly one plain word, the definition file, is accepted, and --source and --dest are
  // required. When parsing succeeds but one of these is missing, why stays empty and gets the
  // general text below.
  if (!a.Parse(args, {"--source", "--dest", "--kind", "--include", "--compress", "--versions",
                         "--method", "--level"}, {},
               &why) ||
      a.words().size() != 1 || !a.Has("--source") || !a.Has("--dest")) {
    if (why.empty()) why = "a definition file, --source and --dest are needed";
    std::fprintf(stderr, "qvtool new: %s\n", why.c_str());
    return kExitUsage;
  }
  // Every later usage error prints one line and returns kExitUsage, as the parse failure above
  // does.
  auto usage = [](const std::string& text) {
    std::fprintf(stderr, "qvtool new: %s\n", text.c_str());
    return kExitUsage;
  };

  std::string sources = SourceDrives(*a.Value("--source"));
  if (sources.empty()) return usage("--source names no drive letter (e.g. --source CD)");
  // The limit counts letters after blanks are removed, so "CDE" counts 3.
  if (sources.size() > 255) return usage("--source names more than 255 drives");
  std::string dest = qv::NationalUpCaseText(qv::SqueezeBlanks(*a.Value("--dest")));
  // A drive written with a colon is cut to its letter, so "a:" becomes "A:" and then "A". "AB"
  // stays two characters and fails the next test.
  if (dest.size() >= 2 && dest[1] == ':') dest.resize(1);
  if (dest.size() != 1 || dest[0] < 'A' || dest[0] > 'Z')
    return usage("--dest is one drive letter (e.g. --dest A)");
  // Only the exact words "tape" and "disk" are accepted. With no --kind the destination is disk
  // media ('D').
  char kind = 'D';
  if (auto k = a.Value("--kind")) {
    if (*k == "tape")
      kind = 'T';
    else if (*k != "disk")
      return usage("--kind is disk or tape");
  }
  // The defaults are replaced only when the option is given. A value of blanks alone is a usage
  // error rather than a return to the default.
  std::string global = kDefaultGlobalSpec, compress = kDefaultCompressSpec;
  if (auto s = a.Value("--include")) {
    global = Specification(*s);
    if (global.empty()) return usage("--include is empty");
  }
  if (auto s = a.Value("--compress")) {
    compress = Specification(*s);
    if (compress.empty()) return usage("--compress is empty");
  }

  // --method lzw leaves the default-constructed choice as it is. Because all options are parsed
  // first, --level may come before --method on the command line.
  qv::CompressionChoice compression;
  if (auto m = a.Value("--method")) {
    if (*m == "zstd")
      compression.method = qv::kMethodZstd;
    else if (*m != "lzw")
      return usage("--method is lzw or zstd");
  }
  if (auto l = a.Value("--level")) {
    if (compression.method != qv::kMethodZstd) return usage("--level goes with --method zstd");
    auto n = WholeNumber(*l, qv::kZstdMinLevel, qv::kZstdMaxLevel);
    if (!n) return usage("--level is a number from 1 to 19");
    compression.level = static_cast<uint8_t>(*n);
  }

  JobSession session;
  int code = kExitFailed;
  // The session must be started before the file name is resolved and before the set is built. On
  // failure Start leaves the exit code in code.
  if (!session.Start({}, &code)) return code;
  std::string file;
  if (!session.FullDefinitionName(a.words()[0], &file)) return kExitFailed;
  uint8_t attr = 0;
  // Any attributes that can be read mean a file is already there, so the command stops.
  if (qv::Ok(qv::CurrentHost().GetAttr(file, &attr))) {
    session.link().Say(file + " exists; a new definition never replaces one");
    return kExitFailed;
  }

  // The versions are read after the preferences, whose DefaultVersions they default to.
  BackupSet set(sources, global, compress);
  if (auto v = a.Value("--versions")) {
    auto n = WholeNumber(*v, 1, 64);
    if (!n) {
      session.link().Say("--versions is a number from 1 to 64");
      return kExitUsage;
    }
    // The count from --versions is written as one byte over whatever the set's constructor put
    // there.
    set.statistics.SetByte(SetStatistics::kVersions, static_cast<uint8_t>(*n));
  }
  set.compression = compression;
  set.dest_drive = dest[0];
  set.dest_kind = kind;
  set.base_name = qv::catalog::DefinitionBaseName(file);
  set.modified = true;
  if (!session.Save(set, file)) return kExitFailed;
  // The version count is read back from the statistics, so the line shows the stored value.
  // "version" takes an s for any count but 1.
  std::printf("%s: sources %s, destination %c: (%s), %d version%s, compression %s\n",
              file.c_str(), sources.c_str(), set.dest_drive, kind == 'T' ? "tape" : "disks",
              set.statistics.Byte(SetStatistics::kVersions),
              set.statistics.Byte(SetStatistics::kVersions) == 1 ? "" : "s",
              qv::CompressionText(set.compression).c_str());
  return kExitCompleted;
}

// The static registrar adds "new" to the command table when the program starts.
const CommandRegistrar kNew({
    "new",
    "DEF.BDF --source CD --dest A [--kind disk|tape] [--include SPEC] [--compress SPEC]\n"
    "      [--versions N] [--method lzw|zstd] [--level N]",
    "Makes a new definition file (never replacing one): the source drives, the destination\n"
    "drive and its media, the files to take (default \"*.* -*.BAK -*.~* -*.BK! -*.TMP\"),\n"
    "the files to compress (default \"*.* -*.ZIP -*.ARC -*.LZH\") and the versions kept of\n"
    "each file (1-64, default DefaultVersions of the preferences), and how they are\n"
    "compressed: --method lzw (the default, the DOS form) or zstd (fewer media; only this\n"
    "program reads it), --level 1-19 for zstd (default 3). The catalog is empty:\n"
    "the first backup reads the source drives.",
    Run,
});

}  // namespace
}  // namespace qvtool
