// qvtool bdf: shows a definition file (dump, as text or JSON) and tells whether it is
// stored as the program would store it again (check).
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/backup_set.h"
#include "catalog/definition_file.h"
#include "command.h"
#include "compress/block_codec.h"
#include "host/national_case.h"
#include "tool_host.h"
#include "util/json_text.h"

namespace qvtool {
namespace {

using qv::AppendJsonString;
using qv::catalog::BackupSet;
using qv::catalog::CatalogEntry;
using qv::catalog::DirectoryEntry;
using qv::catalog::FileEntry;
using qv::catalog::FileVersion;
using qv::catalog::ListNode;
using qv::catalog::SetStatistics;

// The fields of the statistics record: offset and width in bytes.
struct StatField {
  // The field's first byte within the statistics record. It is also the field's key in both dumps.
  size_t offset;
  int width;
};
// There are 34 fields laid end to end: each offset is the previous offset plus the previous width.
// For example, {84,2} is followed by {86,4}. Together they cover bytes 0 to 119.
constexpr StatField kStatFields[] = {
    {0, 4},   {4, 4},   {8, 4},   {12, 4},  {16, 4},  {20, 4},  {24, 4},  {28, 4}, {32, 4},
    {36, 4},  {40, 4},  {44, 4},  {48, 4},  {52, 4},  {56, 4},  {60, 4},  {64, 4}, {68, 4},
    {72, 4},  {76, 4},  {80, 4},  {84, 2},  {86, 4},  {90, 4},  {94, 4},  {98, 2}, {100, 1},
    {101, 4}, {105, 4}, {109, 2}, {111, 2}, {113, 2}, {115, 1}, {116, 4},
};

// A width of 4 is read through StoredLong and a width of 2 through Word. Any other width is read
// as one byte. All are widened to int64_t, so one printing path serves every width.
int64_t StatValue(const SetStatistics& s, const StatField& f) {
  if (f.width == 4) return s.StoredLong(f.offset);
  if (f.width == 2) return s.Word(f.offset);
  return s.Byte(f.offset);
}

// Five characters: '1' or '0' for the marked state, then the four state fields, appended as they
// are stored.
std::string StatusText(const qv::catalog::StatusBlock& st) {
  std::string s;
  s += st.marked() ? '1' : '0';
  s += st.backup_state;
  s += st.exclusion;
  s += st.discard_state;
  s += st.restore_mark;
  return s;
}

// TapeVolume is tested first, then DiskVolume. Any other volume gives the third code. Both dumps
// print these codes as they stand.
const char* VolumeKind(const qv::volume::Volume& v) {
  if (dynamic_cast<const qv::volume::TapeVolume*>(&v)) return "!p";
  if (dynamic_cast<const qv::volume::DiskVolume*>(&v)) return "!o";
  return "!f";
}

// ---- JSON -----------------------------------------------------------------------------

// Writes JSON with two-space indentation; takes care of commas and the absent texts.
class JsonWriter {
 public:
  // out_ is borrowed, not owned; DumpJson passes stdout.
  explicit JsonWriter(std::FILE* out) : out_(out) {}
  // Flushes whatever is still buffered, even without Finish, so an early return loses no text
  // already written.
  ~JsonWriter() { FlushOut(); }

  // A key matters only inside an object. At depth 0, Open does not call Item, so the key of the
  // root container is never written.
  void BeginObject(const char* key = nullptr) { Open(key, '{'); }
  void EndObject() { Close('}'); }
  void BeginArray(const char* key = nullptr) { Open(key, '['); }
  void EndArray() { Close(']'); }
  void Number(const char* key, int64_t value) {
    Item(key);
    buf_ += std::to_string(value);
  }
  void Bool(const char* key, bool value) {
    Item(key);
    buf_ += value ? "true" : "false";
  }
  // Absent (empty) texts are null.
  void Text(const char* key, std::string_view value) {
    Item(key);
    if (value.empty()) {
      buf_ += "null";
    } else {
      AppendJsonString(buf_, value);
    }
  }
  // The character is turned into a one-byte text, so a zero-length text can never occur here and
  // the result is never null.
  void Char(const char* key, char c) { Text(key, std::string_view(&c, 1)); }
  // Ends the output with a newline after the closing bracket and writes it out.
  void Finish() {
    buf_ += '\n';
    FlushOut();
  }

 private:
  // Writes a comma before every item except the first at its level, then a newline and two spaces
  // per level. For example, a second item at depth 2 starts ",\n    " followed by "\"key\": ".
  void Item(const char* key) {
    if (!first_) buf_ += ',';
    first_ = false;
    buf_ += '\n';
    buf_.append(static_cast<size_t>(depth_) * 2, ' ');
    if (key) {
      AppendJsonString(buf_, key);
      buf_ += ": ";
    }
    // Flushing once the buffer passes 65536 bytes keeps memory bounded when a catalog is large.
    if (buf_.size() > (1u << 16)) FlushOut();
  }
  // The root bracket starts the output directly. Setting first_ stops the first child from getting
  // a comma.
  void Open(const char* key, char bracket) {
    if (depth_ > 0) {
      Item(key);
    }
    buf_ += bracket;
    ++depth_;
    first_ = true;
  }
  // A container that got no items closes on its own line as "{}" or "[]". Otherwise the bracket
  // goes on a new line, indented at the outer level. Clearing first_ gives the next sibling its
  // comma.
  void Close(char bracket) {
    --depth_;
    if (!first_) {
      buf_ += '\n';
      buf_.append(static_cast<size_t>(depth_) * 2, ' ');
    }
    buf_ += bracket;
    first_ = false;
  }
  // Writes the buffer as it is and empties it.
  void FlushOut() {
    if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), out_);
    buf_.clear();
  }

  std::FILE* out_;
  std::string buf_;
  // Nesting level, used for indentation. It is decremented before the closing indent is written.
  int depth_ = 0;
  // True until the current container gets its first item.
  bool first_ = true;
};

// Times and attributes are written as plain numbers, unlike the text dump, which shows them in
// hex.
void JsonFileInfo(JsonWriter& j, const qv::catalog::FileInfo& info) {
  j.BeginObject("fileInfo");
  j.Number("time", info.time);
  j.Number("attr", info.attr);
  j.Number("size", info.size);
  j.EndObject();
}

void JsonBackupInfo(JsonWriter& j, const qv::catalog::BackupInfo& info) {
  j.BeginObject("backupInfo");
  j.Number("time", info.time);
  j.Number("attr", info.attr);
  j.Number("size", info.size);
  j.Number("storedSize", info.stored_size);
  j.EndObject();
}

// kNone, and any value the switch does not list, give "none".
const char* HostKindName(const qv::catalog::HostInfo& info) {
  switch (info.kind()) {
    case qv::HostStat::Kind::kFile:
      return "file";
    case qv::HostStat::Kind::kDirectory:
      return "directory";
    case qv::HostStat::Kind::kLink:
      return "link";
    case qv::HostStat::Kind::kNone:
      break;
  }
  return "none";
}

// What this host keeps beside the stored fields; nothing when it kept nothing.
void JsonHost(JsonWriter& j, const qv::catalog::HostInfo& info, const BackupSet& set) {
  // Writes nothing at all when the host kept no information.
  if (!info.known()) return;
  j.BeginObject("host");
  j.Text("kind", HostKindName(info));
  j.Number("mode", info.mode());
  // Owner fields appear only when an owner entry exists.
  if (const qv::catalog::HostOwner* o = info.owner_entry()) {
    j.Number("uid", o->uid);
    j.Number("gid", o->gid);
    j.Text("user", o->user);
    j.Text("group", o->group);
  }
  j.Number("mtimeSec", info.mtime_sec());
  j.Number("mtimeNsec", info.mtime_nsec);
  j.Number("size", info.size());
  // The link target appears only for links.
  if (info.IsLink()) j.Text("linkTarget", info.link_target());
  // The "record" object appears only when the set can resolve info.record to a locator.
  if (const qv::volume::ChunkLocator* r = set.HostRecord(info.record)) {
    j.BeginObject("record");
    j.Number("volume", r->volume_number);
    j.Number("startPage", r->start_page);
    j.Number("pageCount", r->page_count);
    j.EndObject();
  }
  j.EndObject();
}

// Writes a keyless object, since each version is an element of the "versions" array.
void JsonVersion(JsonWriter& j, const FileVersion& v, const BackupSet& set) {
  j.BeginObject();
  j.Number("tag", v.tag);
  j.Number("versionNumber", v.version_number);
  // The number the desktop's version list shows (and restore --list-number takes).
  j.Number("listNumber", v.ListNumber());
  j.Number("generation", v.generation);
  JsonFileInfo(j, v.file_info);
  JsonBackupInfo(j, v.backup_info);
  j.Text("status", StatusText(v.status));
  JsonHost(j, v.host, set);
  j.BeginArray("chunks");
  // Every node in a version's chunk list is read as a ChunkLocator.
  for (const ListNode* c = v.chunks().First(); c != nullptr; c = c->Next()) {
    const auto& loc = static_cast<const qv::volume::ChunkLocator&>(*c);
    j.BeginObject();
    j.Number("block", loc.block_number);
    j.Number("volume", loc.volume_number);
    j.Number("startPage", loc.start_page);
    j.Number("pageCount", loc.page_count);
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
}

// Recurses once per level of subdirectory. Entries are either links to a subdirectory, written as
// {"dir": {...}}, or files with their arrays of versions.
void JsonDirectory(JsonWriter& j, const char* key, const DirectoryEntry& dir,
                   const BackupSet& set) {
  j.BeginObject(key);
  j.Text("path", dir.path());
  j.Number("generation", dir.generation);
  j.Text("localSpec", dir.local_spec);
  JsonFileInfo(j, dir.file_info);
  JsonBackupInfo(j, dir.backup_info);
  j.Text("status", StatusText(dir.status));
  j.Bool("hasSubdirs", dir.has_subdirs);
  j.Bool("expanded", dir.expanded);
  JsonHost(j, dir.host, set);
  j.BeginArray("entries");
  // Every node of a directory's list is treated as a CatalogEntry. IsLink decides which of the two
  // casts below applies.
  for (const ListNode* p = dir.First(); p != nullptr; p = p->Next()) {
    const auto& entry = static_cast<const CatalogEntry&>(*p);
    if (entry.IsLink()) {
      j.BeginObject();
      JsonDirectory(j, "dir", static_cast<const qv::catalog::SubdirLink&>(entry).directory(), set);
      j.EndObject();
      continue;
    }
    const auto& file = static_cast<const FileEntry&>(entry);
    j.BeginObject();
    j.Text("name", file.name());
    j.BeginArray("versions");
    for (const ListNode* v = file.versions().First(); v != nullptr; v = v->Next())
      JsonVersion(j, static_cast<const FileVersion&>(*v), set);
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
}

// Writes one root object to stdout: the set's settings, then statistics, volumes and drives, in
// that order.
void DumpJson(BackupSet& set) {
  JsonWriter j(stdout);
  j.BeginObject();
  j.Text("sourceDrives", set.source_drives);
  j.Char("destDrive", set.dest_drive);
  j.Char("destKind", set.dest_kind);
  j.Number("generation", set.generation);
  j.Bool("advanceGeneration", set.advance_generation);
  j.Text("globalSpec", set.global_spec);
  j.Text("compressSpec", set.compress_spec);
  // The method name comes from the stored method. The level comes from EffectiveLevel, not a raw
  // field.
  j.Text("compressionMethod", qv::MethodName(qv::StoredMethod(set.compression)));
  j.Number("compressionLevel", set.compression.EffectiveLevel());
  j.Text("baseName", set.base_name);
  j.BeginObject("statistics");
  // Each statistics key is the field's decimal offset. For example, the 2-byte field at 84 appears
  // as "84".
  for (const StatField& f : kStatFields) {
    std::string key = std::to_string(f.offset);
    j.Number(key.c_str(), StatValue(set.statistics, f));
  }
  j.EndObject();
  j.BeginArray("volumes");
  for (const ListNode* p = set.volumes().First(); p != nullptr; p = p->Next()) {
    const auto& vol = static_cast<const qv::volume::Volume&>(*p);
    const qv::volume::FreeHeader& h = vol.free_list().header;
    j.BeginObject();
    j.Text("kind", VolumeKind(vol));
    j.Number("dataPages", h.DataPages);
    j.Number("freePages", h.FreePages);
    j.Number("largestExtent", h.LargestExtent);
    j.Number("firstFreePage", h.FirstFreePage);
    j.EndObject();
  }
  j.EndArray();
  j.BeginArray("drives");
  // Drives are visited by index, up to DriveCount.
  for (int32_t i = 0; i < set.DriveCount(); ++i) {
    const qv::catalog::DriveEntry* drive = set.DriveAt(i);
    j.BeginObject();
    j.Char("letter", drive->letter);
    j.Text("label", drive->label);
    JsonDirectory(j, "root", drive->root(), set);
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
  j.Finish();
}

// ---- Text -----------------------------------------------------------------------------

// Texts for a terminal: control characters shown as "^X"-free escapes, absent as "(none)".
std::string Shown(std::string_view text) {
  // A non-empty text is printed with JSON quoting and escapes, so it appears in double quotes.
  if (text.empty()) return "(none)";
  std::string out;
  AppendJsonString(out, text);
  return out;
}

void TextInfos(const char* indent, const qv::catalog::FileInfo& f, const qv::catalog::BackupInfo& b,
               const qv::catalog::StatusBlock& st) {
  // Times are printed as 8 hex digits and attributes as 2 hex digits. Sizes are printed in
  // decimal.
  std::printf("%sstatus %s  file: time %08" PRIx32 " attr %02x size %" PRId32
              "  backup: time %08" PRIx32 " attr %02x size %" PRId32 " stored %" PRId32 "\n",
              indent, StatusText(st).c_str(), static_cast<uint32_t>(f.time), f.attr, f.size,
              static_cast<uint32_t>(b.time), b.attr, b.size, b.stored_size);
}

void TextHost(const char* indent, const qv::catalog::HostInfo& info) {
  if (!info.known()) return;
  // The mode is printed in octal, at least four digits.
  std::printf("%shost: %s mode %04o", indent, HostKindName(info), info.mode());
  if (const qv::catalog::HostOwner* o = info.owner_entry())
    std::printf(" owner %s(%u):%s(%u)", Shown(o->user).c_str(), o->uid, Shown(o->group).c_str(),
                o->gid);
  // Nanoseconds are zero-padded to 9 digits. For example, 12 s and 500 ns print as 12.000000500.
  std::printf(" mtime %" PRId64 ".%09u size %" PRId64, info.mtime_sec(), info.mtime_nsec,
              info.size());
  if (info.IsLink()) std::printf(" -> %s", Shown(info.link_target()).c_str());
  std::printf("\n");
}

void TextDirectory(const DirectoryEntry& dir, int depth) {
  // Each directory is indented 2 spaces per depth level. Its infos and files sit 2 spaces deeper,
  // and a version's infos and chunks sit 4 spaces deeper than its file.
  std::string indent(static_cast<size_t>(depth) * 2, ' ');
  std::printf("%sdirectory %s  generation %u  local spec %s  subdirs %s  expanded %s\n",
              indent.c_str(), Shown(dir.path()).c_str(), dir.generation,
              Shown(dir.local_spec).c_str(), dir.has_subdirs ? "yes" : "no",
              dir.expanded ? "yes" : "no");
  std::string inner = indent + "  ";
  TextInfos(inner.c_str(), dir.file_info, dir.backup_info, dir.status);
  TextHost(inner.c_str(), dir.host);
  for (const ListNode* p = dir.First(); p != nullptr; p = p->Next()) {
    const auto& entry = static_cast<const CatalogEntry&>(*p);
    if (entry.IsLink()) {
      // A subdirectory is printed in place, one level deeper, before the entries that follow it.
      TextDirectory(static_cast<const qv::catalog::SubdirLink&>(entry).directory(), depth + 1);
      continue;
    }
    const auto& file = static_cast<const FileEntry&>(entry);
    std::printf("%sfile %s\n", inner.c_str(), Shown(file.name()).c_str());
    for (const ListNode* q = file.versions().First(); q != nullptr; q = q->Next()) {
      const auto& v = static_cast<const FileVersion&>(*q);
      std::printf("%s  version %u  tag %u  generation %u\n", inner.c_str(), v.version_number, v.tag,
                  v.generation);
      std::string vi = inner + "    ";
      TextInfos(vi.c_str(), v.file_info, v.backup_info, v.status);
      TextHost(vi.c_str(), v.host);
      for (const ListNode* c = v.chunks().First(); c != nullptr; c = c->Next()) {
        const auto& loc = static_cast<const qv::volume::ChunkLocator&>(*c);
        std::printf("%schunk: block %" PRId32 " volume %d pages %" PRId32 "+%u\n", vi.c_str(),
                    loc.block_number, loc.volume_number, loc.start_page, loc.page_count);
      }
    }
  }
}

// Writes the same content as DumpJson as aligned text on stdout.
void DumpText(BackupSet& set) {
  std::printf("source drives      %s\n", Shown(set.source_drives).c_str());
  std::printf("destination        %c: kind %c\n", set.dest_drive, set.dest_kind);
  std::printf("generation         %u (advance: %s)\n", set.generation,
              set.advance_generation ? "yes" : "no");
  std::printf("global spec        %s\n", Shown(set.global_spec).c_str());
  std::printf("compress spec      %s\n", Shown(set.compress_spec).c_str());
  std::printf("compression        %s\n", qv::CompressionText(set.compression).c_str());
  std::printf("base name          %s\n", Shown(set.base_name).c_str());
  std::printf("statistics (offset=value)\n ");
  // Six statistics fit on each row, so the 34 fields fill five rows and a sixth row of four. Each
  // row after a break starts with one space.
  int n = 0;
  for (const StatField& f : kStatFields) {
    std::printf(" %3zu=%-11" PRId64, f.offset, StatValue(set.statistics, f));
    if (++n % 6 == 0) std::printf("\n ");
  }
  std::printf("\nvolumes            %d\n", set.volumes().Count());
  // Volumes are numbered from 1 in list order. The JSON dump gives no numbers.
  int number = 1;
  for (const ListNode* p = set.volumes().First(); p != nullptr; p = p->Next(), ++number) {
    const auto& vol = static_cast<const qv::volume::Volume&>(*p);
    const qv::volume::FreeHeader& h = vol.free_list().header;
    std::printf("  %d %s  data pages %" PRId32 "  free pages %" PRId32 "  largest %" PRId32
                "  first free %" PRId32 "\n",
                number, VolumeKind(vol), h.DataPages, h.FreePages, h.LargestExtent,
                h.FirstFreePage);
  }
  for (int32_t i = 0; i < set.DriveCount(); ++i) {
    const qv::catalog::DriveEntry* drive = set.DriveAt(i);
    std::printf("drive %c:  label %s\n", drive->letter, Shown(drive->label).c_str());
    TextDirectory(drive->root(), 1);
  }
}

// ---- Commands -------------------------------------------------------------------------

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>* bytes, std::string* why) {
  // Asks for the size, reads once, and keeps only the bytes that Read reported. *why is set only
  // on failure.
  std::unique_ptr<qv::File> file;
  qv::IoResult r = qv::CurrentHost().Open(name, qv::OpenMode::kRead, &file);
  int64_t size = 0;
  if (qv::Ok(r)) r = file->Size(&size);
  if (qv::Ok(r)) {
    bytes->resize(static_cast<size_t>(size));
    size_t got = 0;
    r = file->Read(bytes->data(), bytes->size(), &got);
    bytes->resize(got);
  }
  if (!qv::Ok(r)) *why = qv::IoResultText(r);
  return qv::Ok(r);
}

// Exit codes: 2 for a usage or host setup failure; 1 for a load, read or check failure, or for
// bytes that differ; 0 for success.
int RunBdf(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "qvtool bdf: dump FILE [--json] | check FILE\n");
    return 2;
  }
  const std::string& action = args[0];
  std::string file;
  bool json = false;
  // "--json" is recognised only after dump. Otherwise it counts as a file name. The first
  // non-empty argument becomes the file. Any later or empty argument clears the file, so the call
  // ends in the usage message. For example, "dump a b" and "check x --json" both exit 2.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--json" && action == "dump") {
      json = true;
    } else if (file.empty() && !args[i].empty()) {
      file = args[i];
    } else {
      file.clear();
      break;
    }
  }
  if ((action != "dump" && action != "check") || file.empty()) {
    std::fprintf(stderr, "qvtool bdf: dump FILE [--json] | check FILE\n");
    return 2;
  }
  // The host must be set up and the engine types registered before any definition file is loaded
  // or checked.
  if (!SetUpHost()) return 2;
  qv::catalog::RegisterEngineTypes();

  if (action == "dump") {
    qv::catalog::DefinitionError error;
    std::unique_ptr<BackupSet> set = qv::catalog::LoadDefinitionFile(file, &error);
    if (!set) {
      std::fprintf(stderr, "qvtool bdf: %s\n", error.Text().c_str());
      return 1;
    }
    // A load notice goes to stderr, but the dump still goes ahead.
    if (!set->load_notice.empty())
      std::fprintf(stderr, "qvtool bdf: %s: %s\n", file.c_str(), set->load_notice.c_str());
    if (json) {
      DumpJson(*set);
    } else {
      DumpText(*set);
    }
    // The exit code reflects whether stdout could be flushed.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  // check reads the raw bytes itself, because CheckStoredForm compares them with the form stored
  // again.
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWholeFile(file, &bytes, &why)) {
    std::fprintf(stderr, "qvtool bdf: %s: %s\n", file.c_str(), why.c_str());
    return 1;
  }
  qv::catalog::StoredFormCheck check;
  if (!qv::catalog::CheckStoredForm(bytes, &check)) {
    // CheckStoredForm works only on bytes, so the file name is added to its error here.
    check.error.file = file;
    std::fprintf(stderr, "qvtool bdf: %s\n", check.error.Text().c_str());
    return 1;
  }
  // Bytes after the stored object are reported but do not make the check fail.
  if (check.equal) {
    std::printf("%s: stored again byte for byte (%" PRId64 " bytes", file.c_str(),
                check.object_bytes);
    if (check.trailing_bytes > 0)
      std::printf(", %" PRId64 " bytes after the object ignored", check.trailing_bytes);
    std::printf(")\n");
    return 0;
  }
  // Prints the first differing offset in decimal and hex. The exit code is 1 whether the stored
  // form is stable or not.
  std::printf("%s: first difference at offset %" PRId64 " (0x%" PRIx64 ")\n", file.c_str(),
              check.first_difference, static_cast<uint64_t>(check.first_difference));
  std::printf("stored again: %s\n", check.stable ? "stable" : "not stable");
  return 1;
}

// A namespace-scope object carrying the command's name, the same usage line that RunBdf prints,
// its help text, and RunBdf as the handler.
CommandRegistrar registrar({
    "bdf",
    "dump FILE [--json] | check FILE",
    "dump: print a definition file whole (--json: as JSON for scripts; a byte of a name\n"
    "that is not UTF-8 is written as \\udcXX, XX its hex value).\n"
    "check: exit 0 when loading and storing the file gives its bytes again; otherwise\n"
    "print the first differing offset and whether the stored form is stable.",
    RunBdf,
});

}  // namespace
}  // namespace qvtool
