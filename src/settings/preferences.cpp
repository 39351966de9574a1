/*
 * Reads and writes the preferences file and converts its error-log settings for the dialog. The
 * file is a 15-byte signature followed, through an ObjectStream that knows only the Association
 * type, by the packed PreferenceBlock, reserved bytes and strings, a fixed viewer-path field, the
 * palette, the association list and the format table, ending with a word. DecodePreferences
 * accepts versions 1 to 4 and replaces the caller's Preferences only when the whole file reads;
 * the file functions add host I/O and a write-then-rename replacement.
 */
#include "settings/preferences.h"

#include <algorithm>
#include <cstring>

#include "framework/stream/byte_stream.h"
#include "host/critical_error.h"
#include "host/host.h"
#include "host/little_endian.h"
#include "host/national_case.h"

namespace qv::settings {

using stream::CutAtCharBoundary;
using stream::MemoryStream;
using stream::ObjectStream;
using stream::StreamStatus;

// ---- PreferenceBlock ------------------------------------------------------------------

std::array<uint8_t, PreferenceBlock::kSize> PreferenceBlock::Pack() const {
  // Fixed layout: six 16-bit fields stored by StoreU16 at even offsets 0 to 10, then one byte each
  // at offsets 12 to 22; Unpack reads the same offsets.
  std::array<uint8_t, kSize> b{};
  StoreU16(&b[0], include_hidden_system);
  StoreU16(&b[2], sort_mode);
  StoreU16(&b[4], sort_descending);
  StoreU16(&b[6], upper_case_names);
  StoreU16(&b[8], list_columns);
  StoreU16(&b[10], extended_lines);
  b[12] = decimal_separator;
  b[13] = thousands_separator;
  b[14] = verify_writes;
  b[15] = overwrite_on_restore;
  b[16] = reserved;
  b[17] = default_versions;
  b[18] = mark_empty_files;
  b[19] = error_report_mode;
  b[20] = error_log_device;
  b[21] = error_log_window;
  b[22] = error_log_file;
  return b;
}

void PreferenceBlock::Unpack(std::span<const uint8_t> bytes) {
  // Start from the current values so that the bytes an older file lacks keep them.
  std::array<uint8_t, kSize> b = Pack();
  // Shorter input overwrites only the leading bytes: a version-1 block of 18 bytes keeps the
  // current mark_empty_files and the four error-report and log fields, which sit at offsets 18 to
  // 22.
  std::memcpy(b.data(), bytes.data(), std::min(bytes.size(), kSize));
  include_hidden_system = LoadU16(&b[0]);
  sort_mode = LoadU16(&b[2]);
  sort_descending = LoadU16(&b[4]);
  upper_case_names = LoadU16(&b[6]);
  list_columns = LoadU16(&b[8]);
  extended_lines = LoadU16(&b[10]);
  decimal_separator = b[12];
  thousands_separator = b[13];
  verify_writes = b[14];
  overwrite_on_restore = b[15];
  reserved = b[16];
  default_versions = b[17];
  mark_empty_files = b[18];
  error_report_mode = b[19];
  error_log_device = b[20];
  error_log_window = b[21];
  error_log_file = b[22];
}

// ---- Associations ----------------------------------------------------------------------

Association::Association(std::string ext, std::string cmd, bool prompt)
    : extension(std::move(ext)), command(std::move(cmd)), prompt_for_params(prompt) {}

void Association::Store(ObjectStream& stream) const {
  // The extension takes a fixed 1 + kMaxExtension bytes whatever its length: a length byte, the
  // text cut on a character boundary, then zero padding.
  uint8_t raw[1 + kMaxExtension] = {};
  std::string_view ext = CutAtCharBoundary(extension, kMaxExtension);
  raw[0] = static_cast<uint8_t>(ext.size());
  std::memcpy(raw + 1, ext.data(), ext.size());
  stream.Write(raw, sizeof raw);
  stream.WriteStr(command);
  stream.WriteByte(prompt_for_params ? 1 : 0);
}

std::unique_ptr<Association> Association::Load(ObjectStream& stream) {
  uint8_t raw[1 + kMaxExtension] = {};
  stream.Read(raw, sizeof raw);
  // A length byte larger than the field cannot come from Store and marks the stream as badly
  // formatted.
  if (raw[0] > kMaxExtension) {
    stream.SetError(StreamStatus::kFormatError, kTypeCode);
    return nullptr;
  }
  auto item = std::make_unique<Association>();
  item->extension.assign(reinterpret_cast<const char*>(raw + 1), raw[0]);
  item->command = stream.ReadStr();
  item->prompt_for_params = stream.ReadByte() != 0;
  if (!stream.ok()) return nullptr;
  return item;
}

AssociationList::AssociationList(const AssociationList& other)
    : limit(other.limit), delta(other.delta) {
  items_.reserve(other.items_.size());
  for (const auto& item : other.items_) items_.push_back(std::make_unique<Association>(*item));
}

AssociationList& AssociationList::operator=(const AssociationList& other) {
  if (this != &other) {
    AssociationList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void AssociationList::Append(Association item) {
  items_.push_back(std::make_unique<Association>(std::move(item)));
}

void AssociationList::RemoveAt(size_t i) {
  if (i < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
}

const Association* AssociationList::Find(std::string_view extension) const {
  // Both sides are compared upper-cased by NationalUpCaseText and the first hit is returned; an
  // empty extension looks for the entry stored as ".".
  std::string wanted = extension.empty() ? std::string(".") : NationalUpCaseText(extension);
  for (const auto& item : items_)
    if (NationalUpCaseText(item->extension) == wanted) return item.get();
  return nullptr;
}

void AssociationList::Store(ObjectStream& stream) const {
  // The count word holds at most 65,535; items past that are not written, and the stored limit is
  // never below the count.
  uint16_t count = static_cast<uint16_t>(std::min<size_t>(items_.size(), 0xFFFF));
  stream.WriteWord(count);
  stream.WriteWord(std::max(limit, count));
  stream.WriteWord(delta);
  for (size_t i = 0; i < count; ++i) stream.Put(items_[i].get());
}

bool AssociationList::LoadInto(ObjectStream& stream, AssociationList* out) {
  uint16_t count = stream.ReadWord();
  uint16_t lim = stream.ReadWord();
  uint16_t dlt = stream.ReadWord();
  if (!stream.ok()) return false;
  // Every item takes at least its two-byte type code: a count the bytes left cannot hold
  // is refused before anything is allocated.
  if (static_cast<int64_t>(count) * 2 > stream.Remaining()) {
    // Example: a count of 1,000 needs at least 2,000 bytes; with 500 left the load stops here as a
    // read error.
    stream.SetError(StreamStatus::kReadError);
    return false;
  }
  // Items go into a fresh list and out is replaced only after every item read, so a failed load
  // leaves out unchanged.
  AssociationList list;
  list.limit = lim;
  list.delta = dlt;
  list.items_.reserve(count);
  for (uint16_t i = 0; i < count && stream.ok(); ++i) {
    std::unique_ptr<Association> item = stream.GetAs<Association>();
    // An absent item (code 0) is a hole of the collection: nothing to keep.
    if (item) list.items_.push_back(std::move(item));
  }
  if (!stream.ok()) return false;
  *out = std::move(list);
  return true;
}

std::unique_ptr<AssociationList> AssociationList::Load(ObjectStream& stream) {
  auto list = std::make_unique<AssociationList>();
  if (!LoadInto(stream, list.get())) return nullptr;
  return list;
}

bool AssociationList::operator==(const AssociationList& other) const {
  if (limit != other.limit || delta != other.delta || items_.size() != other.items_.size())
    return false;
  for (size_t i = 0; i < items_.size(); ++i)
    if (!(*items_[i] == *other.items_[i])) return false;
  return true;
}

bool RegisterSettingsTypes(stream::TypeRegistry& registry) {
  // Refuses, registering nothing, when either type code is already known to the registry.
  if (registry.FindCode(Association::kTypeCode) || registry.FindCode(AssociationList::kTypeCode))
    return false;
  return registry.Register<Association>(Association::kTypeCode, "Association") &&
         registry.Register<AssociationList>(AssociationList::kTypeCode, "AssociationList");
}

namespace {
// The preferences file may hold associations and nothing else: its stream knows only 1001,
// whatever the program has registered.
const stream::TypeRegistry& FileRegistry() {
  static const stream::TypeRegistry registry = [] {
    stream::TypeRegistry r;
    r.Register<Association>(Association::kTypeCode, "Association");
    return r;
  }();
  return registry;
}
}  // namespace

// ---- FormatTable -------------------------------------------------------------------------

void FormatTable::SetDefaults(const StringList& strings) {
  for (int i = 0; i < kEntries; ++i) {
    // Entry i takes string number base + i + 1, cut to the field size on a character boundary.
    names[i] = std::string(CutAtCharBoundary(strings.Get(kNameText + i + 1), kMaxName));
    commands[i] = std::string(CutAtCharBoundary(strings.Get(kCommandText + i + 1), kMaxCommand));
  }
}

std::array<uint8_t, 684> FormatTable::Record() const {
  // Layout: all kEntries name slots of kMaxName + 1 bytes first, then all command slots of
  // kMaxCommand + 1 bytes, each a length byte and zero-padded text.
  std::array<uint8_t, 684> r{};
  for (int i = 0; i < kEntries; ++i) {
    std::string_view name = CutAtCharBoundary(names[i], kMaxName);
    uint8_t* p = &r[i * (kMaxName + 1)];
    p[0] = static_cast<uint8_t>(name.size());
    std::memcpy(p + 1, name.data(), name.size());
    std::string_view command = CutAtCharBoundary(commands[i], kMaxCommand);
    uint8_t* q = &r[kEntries * (kMaxName + 1) + i * (kMaxCommand + 1)];
    q[0] = static_cast<uint8_t>(command.size());
    std::memcpy(q + 1, command.data(), command.size());
  }
  return r;
}

void FormatTable::SetFromRecord(std::span<const uint8_t, 684> r) {
  for (int i = 0; i < kEntries; ++i) {
    const uint8_t* p = &r[i * (kMaxName + 1)];
    // Length bytes above the field size are clamped, so a damaged record cannot read past its
    // slot.
    names[i].assign(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], kMaxName));
    const uint8_t* q = &r[kEntries * (kMaxName + 1) + i * (kMaxCommand + 1)];
    commands[i].assign(reinterpret_cast<const char*>(q + 1), std::min<size_t>(q[0], kMaxCommand));
  }
}

// ---- The file ----------------------------------------------------------------------------

std::array<uint8_t, 15> Signature(int version) {
  static const char* const kDigits[4] = {"0001", "0002", "0003", "1117"};
  std::array<uint8_t, 15> sig{};
  // Versions outside 1 to 4 are clamped; the 14 text bytes are followed by 0x1A.
  std::string text = std::string("QVPRO.PBR ") + kDigits[std::clamp(version, 1, 4) - 1];
  std::memcpy(sig.data(), text.data(), 14);
  sig[14] = 0x1A;
  return sig;
}

namespace {

// Block length per version: 18 bytes for versions 1 and 2, 19 for version 3, 23 from version 4.
size_t BlockBytes(int version) { return version <= 2 ? 18 : version == 3 ? 19 : 23; }

bool Blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

std::string Where(const ObjectStream& s) {
  return "at byte " + std::to_string(s.error_position() >= 0 ? s.error_position() : 0);
}

}  // namespace

ReadReport DecodePreferences(std::span<const uint8_t> bytes, const StringList& strings,
                             Preferences* prefs) {
  ReadReport report;
  // Every failure also resets the format table to the defaults from strings; the other fields of
  // prefs are left as they were.
  auto fail = [&](ReadOutcome outcome, std::string message) {
    report.outcome = outcome;
    report.message = std::move(message);
    prefs->formats.SetDefaults(strings);
    return report;
  };

  if (bytes.size() >= 15) {
    // The four signatures differ in their digits, so at most one matches; input shorter than 15
    // bytes matches none.
    for (int v = 1; v <= 4; ++v)
      if (std::memcmp(bytes.data(), Signature(v).data(), 15) == 0) report.version = v;
  }
  if (report.version == 0)
    return fail(ReadOutcome::kBadSignature, "not a preferences file (no known signature)");

  MemoryStream in(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ObjectStream s(in, FileRegistry());
  s.bytes().Seek(15);
  // All reads go into a copy so that prefs changes only when the whole file decodes.
  Preferences read = *prefs;

  uint8_t block[PreferenceBlock::kSize];
  size_t block_bytes = BlockBytes(report.version);
  s.Read(block, block_bytes);
  read.block.Unpack(std::span<const uint8_t>(block, block_bytes));

  // Reserved fields.
  uint8_t skip[12];
  // Version 1 has 8 reserved bytes and 2 reserved strings; later versions have 12 and 3, which
  // EncodePreferences writes as zeros.
  s.Read(skip, report.version == 1 ? 8 : 12);
  for (int i = 0; i < (report.version == 1 ? 2 : 3); ++i) s.ReadStr();

  uint8_t viewer[1 + Preferences::kMaxViewerPath];
  s.Read(viewer, sizeof viewer);
  // A length byte beyond the fixed field marks the file as damaged instead of being clamped.
  if (s.ok() && viewer[0] > Preferences::kMaxViewerPath) s.SetError(StreamStatus::kFormatError);
  if (s.ok()) read.viewer_path.assign(reinterpret_cast<const char*>(viewer + 1), viewer[0]);

  read.palette = s.ReadStr();
  // The list is read only while the stream is sound; its own failures leave the stream's error set
  // for the check below.
  if (s.ok()) AssociationList::LoadInto(s, &read.associations);

  for (int i = 0; i < FormatTable::kEntries && s.ok(); ++i) {
    std::string name = s.ReadStr();
    // An empty name or command, as EncodePreferences writes for a blank one, takes the default
    // text from strings.
    if (name.empty()) name = strings.Get(FormatTable::kNameText + i + 1);
    read.formats.names[i] = std::string(CutAtCharBoundary(name, FormatTable::kMaxName));
    std::string command = s.ReadStr();
    if (command.empty()) command = strings.Get(FormatTable::kCommandText + i + 1);
    read.formats.commands[i] = std::string(CutAtCharBoundary(command, FormatTable::kMaxCommand));
  }
  read.formats.last_index = s.ReadWord();

  if (!s.ok()) {
    // Example message: "version 2 file damaged: the file ends early at byte 120".
    const char* what = s.status() == StreamStatus::kReadError  ? "the file ends early"
                       : s.status() == StreamStatus::kGetError ? "unknown object type"
                                                               : "impossible length or value";
    return fail(ReadOutcome::kDamaged, "version " + std::to_string(report.version) +
                                           " file damaged: " + what + " " + Where(s));
  }

  // Values that would index past a table stand for the defaults, as the dialogs store them.
  PreferenceBlock& b = read.block;
  if (b.error_report_mode > 2) b.error_report_mode = 0;
  if (b.error_log_device > 8) b.error_log_device = 8;
  if (b.sort_mode > 3) b.sort_mode = 0;
  if (read.formats.last_index >= FormatTable::kEntries)
    read.formats.last_index = FormatTable::kInitialLastIndex;

  *prefs = std::move(read);
  report.outcome = ReadOutcome::kRead;
  return report;
}

std::vector<uint8_t> EncodePreferences(const Preferences& prefs) {
  MemoryStream out;
  ObjectStream s(out, FileRegistry());
  auto sig = Signature(kWrittenVersion);
  // Always the signature of kWrittenVersion, followed by the full kSize-byte block, whatever
  // version was read.
  s.Write(sig.data(), sig.size());
  auto block = prefs.block.Pack();
  s.Write(block.data(), block.size());
  uint8_t zeros[12] = {};
  s.Write(zeros, sizeof zeros);
  for (int i = 0; i < 3; ++i) s.WriteByte(0);

  uint8_t viewer[1 + Preferences::kMaxViewerPath] = {};
  std::string_view path = CutAtCharBoundary(prefs.viewer_path, Preferences::kMaxViewerPath);
  viewer[0] = static_cast<uint8_t>(path.size());
  std::memcpy(viewer + 1, path.data(), path.size());
  s.Write(viewer, sizeof viewer);

  s.WriteStr(prefs.palette);
  prefs.associations.Store(s);
  for (int i = 0; i < FormatTable::kEntries; ++i) {
    for (const std::string* part : {&prefs.formats.names[i], &prefs.formats.commands[i]}) {
      size_t max =
          part == &prefs.formats.names[i] ? FormatTable::kMaxName : FormatTable::kMaxCommand;
      // Blank entries, all spaces or empty, are written as a single zero byte, which the reader
      // replaces with the default text.
      if (Blank(*part))
        s.WriteByte(0);
      else
        s.WriteStr(CutAtCharBoundary(*part, max));
    }
  }
  s.WriteWord(prefs.formats.last_index);
  return out.TakeBytes();
}

IoResult ReadPreferencesBytes(std::string_view dos_path, std::vector<uint8_t>* bytes) {
  // Larger than any file the writer can make (65,535 associations of 264 bytes).
  constexpr int64_t kMaxFileBytes = int64_t{32} << 20;
  bytes->clear();
  std::unique_ptr<File> file;
  IoResult r = CurrentHost().Open(dos_path, OpenMode::kRead, &file);
  int64_t size = 0;
  if (Ok(r)) r = file->Size(&size);
  if (Ok(r)) {
    bytes->resize(static_cast<size_t>(std::clamp<int64_t>(size, 0, kMaxFileBytes)));
    size_t got = 0;
    r = file->Read(bytes->data(), bytes->size(), &got);
    bytes->resize(got);
  }
  // Closing happens on every path once the file was opened; the result returned is that of the
  // open, size or read.
  if (file) file->Close();
  return r;
}

void SetNewFileDefaults(PreferenceBlock* block) {
  // Used when no file could be read or decoded: hidden and system files are included and empty
  // files marked.
  block->include_hidden_system = 1;
  block->mark_empty_files = 1;
}

ReadReport ReadPreferencesFile(std::string_view dos_path, const StringList& strings,
                               Preferences* prefs) {
  std::vector<uint8_t> bytes;
  IoResult r = ReadPreferencesBytes(dos_path, &bytes);
  if (!Ok(r)) {
    ReadReport report;
    // A missing or unreadable file reports kMissing with the host's error text and starts from
    // defaults.
    report.outcome = ReadOutcome::kMissing;
    report.message = std::string("cannot be read: ") + IoResultText(r);
    prefs->formats.SetDefaults(strings);
    SetNewFileDefaults(&prefs->block);
    return report;
  }
  ReadReport report = DecodePreferences(bytes, strings, prefs);
  // A damaged or foreign file gets the same new-file defaults, on top of the unchanged block.
  if (report.outcome != ReadOutcome::kRead) SetNewFileDefaults(&prefs->block);
  return report;
}

bool WritePreferencesFile(std::string_view dos_path, const Preferences& prefs, IoResult* error) {
  // The new file is written whole beside the old one and only then takes its name, so a
  // medium that fills up or fails leaves the old preferences as they were. The temporary
  // name is this process's own: two programs ending at once never write one file.
  std::string temp(dos_path);
  const size_t name_at = DosNameStart(temp);
  const size_t dot = temp.rfind('.');
  // The extension is cut only when the last dot lies in the file name, not in a folder name:
  // "C:\QV\QVPRO.PBR" in process 123 gives "C:\QV\QVPRO-123.$$$".
  if (dot != std::string::npos && dot >= name_at) temp.resize(dot);
  temp += "-" + std::to_string(CurrentProcessId()) + ".$$$";

  std::vector<uint8_t> bytes = EncodePreferences(prefs);
  std::unique_ptr<File> file;
  IoResult r = CurrentHost().Create(temp, &file, FileAccess::kOwnerOnly);
  if (Ok(r)) r = file->Write(bytes.data(), bytes.size(), nullptr);
  if (Ok(r)) r = file->Flush();
  if (file) {
    IoResult c = file->Close();
    // A close failure counts only when everything before it succeeded, so the first error is the
    // one reported.
    if (Ok(r)) r = c;
  }
  if (Ok(r)) {
    IoResult e = CurrentHost().Erase(dos_path);
    // An old file that is not there is no obstacle; any other erase failure stops before the
    // rename.
    if (e != IoResult::kFileNotFound && !Ok(e)) r = e;
  }
  if (Ok(r)) r = CurrentHost().Rename(temp, dos_path);
  if (!Ok(r) && file) CurrentHost().Erase(temp);
  if (error) *error = r;
  return Ok(r);
}

// ---- The error-log preferences dialog ---------------------------------------------------

ErrorLogPrefRecord MakeErrorLogPrefRecord(const PreferenceBlock& block) {
  ErrorLogPrefRecord record;
  record.mode = block.error_report_mode;
  // Bit 1 is the window, bit 2 the file, bit 4 a device, which device 8 leaves clear. Example:
  // window on, file off, device 3 gives 5.
  record.destinations =
      static_cast<uint16_t>((block.error_log_window ? 1 : 0) | (block.error_log_file ? 2 : 0) |
                            (block.error_log_device != 8 ? 4 : 0));
  record.device = block.error_log_device;
  return record;
}

void ApplyErrorLogPrefRecord(const ErrorLogPrefRecord& record, PreferenceBlock* block) {
  // Out-of-range modes become 0, and a device is kept only with bit 4 set and a value below 8;
  // otherwise 8 is stored, which MakeErrorLogPrefRecord turns back into a clear bit 4.
  block->error_report_mode = record.mode <= 2 ? static_cast<uint8_t>(record.mode) : 0;
  block->error_log_window = (record.destinations & 1) ? 1 : 0;
  block->error_log_file = (record.destinations & 2) ? 1 : 0;
  block->error_log_device =
      (record.destinations & 4) && record.device < 8 ? static_cast<uint8_t>(record.device) : 8;
}

}  // namespace qv::settings
