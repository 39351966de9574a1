/*
 * Reads and writes the resource container laid out in the header, plus the text table of contents
 * kept as one of its records. Open or OpenBytes finds the trailer at the end of the input and
 * copies the whole container into data_. Parse then checks the CRC and every index entry before
 * marking the file open; any fault goes through Fail, which empties the state so Get finds
 * nothing. Get binary-searches the sorted index for a view into data_, GetObject decodes such a
 * record with an ObjectStream, and ResourceWriter builds the same layout from records added in any
 * order.
 */
#include "framework/stream/resource_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/stream/byte_stream.h"
#include "host/little_endian.h"

namespace qv {

namespace {

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Builds the byte table for the reflected CRC-32 named in the header: each byte is shifted
    // right eight times, and the polynomial is xored in whenever a 1 bit leaves.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

struct Trailer {
  uint32_t index_offset;
  uint32_t count;
  uint32_t container_size;
  uint32_t crc;
};

bool HasSignature(const uint8_t* trailer) {
  // The signature takes trailer bytes 16 to 23, after the four 32-bit fields that ReadTrailer
  // decodes.
  return std::memcmp(trailer + 16, kResourceSignature, sizeof kResourceSignature) == 0;
}

Trailer ReadTrailer(const uint8_t* p) {
  return Trailer{LoadU32(p), LoadU32(p + 4), LoadU32(p + 8), LoadU32(p + 12)};
}

// Smallest index entry: a one-byte key with its length byte, offset and size.
constexpr size_t kMinEntrySize = 1 + 1 + 4 + 4;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

uint32_t ResourceCrc32(std::span<const uint8_t> bytes) {
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  uint32_t c = 0xFFFFFFFFu;
  // Table-driven form: one lookup per input byte, indexed by the low byte of the running value
  // xored with the input.
  for (uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Clearing data_ and index_ makes Get, Keys and count report nothing after any failure, even when
// an earlier open had succeeded.
bool ResourceFile::Fail(ResourceError error, int64_t info, std::string message) {
  status_ = ResourceStatus{error, info, std::move(message)};
  data_.clear();
  index_.clear();
  opened_ = false;
  return false;
}

bool ResourceFile::Open(const std::string& path) {
  // Resetting first means that a reopen which fails leaves nothing of the previous container.
  status_ = {};
  opened_ = false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return Fail(ResourceError::kOpenFailed, 0, "cannot open " + path + ": " + std::strerror(errno));
  }
  if (fseeko(file.get(), 0, SEEK_END) != 0) {
    return Fail(ResourceError::kReadFailed, 0, "cannot seek in " + path);
  }
  off_t file_size = ftello(file.get());
  if (file_size < 0) return Fail(ResourceError::kReadFailed, 0, "cannot size " + path);
  // A file shorter than the 24-byte trailer cannot hold a container; this is reported as not
  // found, not as damaged.
  if (file_size < static_cast<off_t>(kResourceTrailerSize)) {
    return Fail(ResourceError::kNotFound, file_size, path + " is too short to hold resources");
  }
  uint8_t trailer[kResourceTrailerSize];
  int64_t trailer_at = file_size - static_cast<off_t>(kResourceTrailerSize);
  if (fseeko(file.get(), trailer_at, SEEK_SET) != 0 ||
      std::fread(trailer, 1, sizeof trailer, file.get()) != sizeof trailer) {
    return Fail(ResourceError::kReadFailed, trailer_at, "cannot read the end of " + path);
  }
  if (!HasSignature(trailer)) {
    return Fail(ResourceError::kNotFound, trailer_at, path + " holds no resources");
  }
  Trailer t = ReadTrailer(trailer);
  // The recorded size must cover the trailer and fit in the file; for example, a 1,000-byte file
  // with container size 100 puts the container at offset 900, and the bytes before it are skipped.
  if (t.container_size < kResourceTrailerSize || t.container_size > file_size) {
    return Fail(ResourceError::kDamaged, trailer_at,
                "resources damaged: their recorded size does not fit the file " + path);
  }
  int64_t start = file_size - t.container_size;
  // The container is read whole, so later Get calls return views into memory and never touch the
  // file again.
  data_.resize(t.container_size);
  if (fseeko(file.get(), start, SEEK_SET) != 0 ||
      std::fread(data_.data(), 1, data_.size(), file.get()) != data_.size()) {
    return Fail(ResourceError::kReadFailed, start, "cannot read the resources of " + path);
  }
  // start is passed so that Parse reports fault offsets within the file, not within data_.
  return Parse(start);
}

bool ResourceFile::OpenBytes(std::span<const uint8_t> file) {
  status_ = {};
  opened_ = false;
  if (file.size() < kResourceTrailerSize) {
    return Fail(ResourceError::kNotFound, static_cast<int64_t>(file.size()),
                "too short to hold resources");
  }
  const uint8_t* trailer = file.data() + file.size() - kResourceTrailerSize;
  int64_t trailer_at = static_cast<int64_t>(file.size() - kResourceTrailerSize);
  if (!HasSignature(trailer)) return Fail(ResourceError::kNotFound, trailer_at, "no resources");
  Trailer t = ReadTrailer(trailer);
  if (t.container_size < kResourceTrailerSize || t.container_size > file.size()) {
    return Fail(ResourceError::kDamaged, trailer_at,
                "resources damaged: their recorded size does not fit the file");
  }
  size_t start = file.size() - t.container_size;
  // The bytes are copied, so the caller's span need not outlive this object.
  data_.assign(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
  return Parse(static_cast<int64_t>(start));
}

bool ResourceFile::Parse(int64_t container_start) {
  // The bytes before the trailer are the records and the index; both openers ensure data_ holds at
  // least the trailer, so this cannot underflow.
  const size_t body = data_.size() - kResourceTrailerSize;
  Trailer t = ReadTrailer(data_.data() + body);
  auto damaged = [&](size_t at, const std::string& why) {
    return Fail(ResourceError::kDamaged, container_start + static_cast<int64_t>(at),
                "resources damaged: " + why);
  };
  // Checked before index_size is computed, since body - index_offset would wrap otherwise.
  if (t.index_offset > body) return damaged(body, "the index lies past its end");
  // The CRC covers records and index together, the same bytes ResourceWriter::Finish checksums.
  if (ResourceCrc32(std::span<const uint8_t>(data_.data(), body)) != t.crc) {
    return damaged(0, "checksum mismatch");
  }
  const size_t index_size = body - t.index_offset;
  // Bounds count by the smallest possible entry before reserve, so a damaged count cannot force a
  // huge allocation; for example, a 25-byte index allows at most 2 entries of 10 bytes.
  if (t.count > index_size / kMinEntrySize) {
    return damaged(t.index_offset, "more index entries than the index can hold");
  }
  index_.clear();
  index_.reserve(t.count);
  size_t pos = t.index_offset;
  for (uint32_t n = 0; n < t.count; ++n) {
    if (body - pos < 1) return damaged(pos, "index entry past the end");
    size_t key_length = data_[pos];
    if (key_length == 0) return damaged(pos, "empty key");
    // An entry needs the length byte, the key and two 32-bit fields; with 12 bytes left, a 5-byte
    // key fails because 1 + 5 + 8 = 14.
    if (body - pos < 1 + key_length + 8) return damaged(pos, "index entry past the end");
    std::string key(reinterpret_cast<const char*>(&data_[pos + 1]), key_length);
    uint32_t offset = LoadU32(&data_[pos + 1 + key_length]);
    uint32_t size = LoadU32(&data_[pos + 1 + key_length + 4]);
    // Summed in 64 bits so an offset near 4 GiB cannot wrap past the check; every record must end
    // at or before the index.
    if (static_cast<uint64_t>(offset) + size > t.index_offset) {
      return damaged(pos, "record \"" + key + "\" lies outside the record area");
    }
    // Get's binary search relies on strictly increasing keys, and strict order also excludes
    // duplicates.
    if (!index_.empty() && !(index_.back().key < key)) {
      return damaged(pos, "keys out of order or repeated at \"" + key + "\"");
    }
    index_.push_back(Entry{std::move(key), offset, size});
    pos += 1 + key_length + 8;
  }
  // The last entry must end exactly where the trailer begins; any leftover bytes count as damage.
  if (pos != body) return damaged(pos, "bytes between the index and the trailer");
  opened_ = true;
  return true;
}

std::optional<std::span<const uint8_t>> ResourceFile::Get(std::string_view key) const {
  if (!opened_) return std::nullopt;
  // Uses lower_bound over the sorted index with a mixed comparator, so the looked-up key is not
  // copied into a std::string.
  auto it = std::lower_bound(index_.begin(), index_.end(), key,
                             [](const Entry& e, std::string_view k) { return e.key < k; });
  if (it == index_.end() || it->key != key) return std::nullopt;
  // Parse checked offset + size against index_offset, so the view lies inside data_.
  return std::span<const uint8_t>(data_.data() + it->offset, it->size);
}

std::vector<std::string> ResourceFile::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(index_.size());
  for (const Entry& e : index_) keys.push_back(e.key);
  return keys;
}

bool ResourceWriter::Add(std::string_view key, std::span<const uint8_t> bytes, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (key.empty() || key.size() > 255) return fail("a key has 1 to 255 bytes");
  // A linear scan, so each Add costs time in proportion to the records already added.
  for (const Record& r : records_) {
    if (r.key == key) return fail("key \"" + std::string(key) + "\" added twice");
  }
  // Records, index entry and trailer must stay addressable by 32-bit offsets.
  uint64_t grown = total_ + bytes.size() + 1 + key.size() + 8;
  // total_ counts record bytes and index entries; adding the 24-byte trailer, the container size
  // must fit its u32 field. For example, a 10-byte record under key "ab" adds 10 + 1 + 2 + 8 = 21.
  if (grown + kResourceTrailerSize > 0xFFFFFFFFu) return fail("resources exceed 4 GiB");
  records_.push_back(Record{std::string(key), std::vector<uint8_t>(bytes.begin(), bytes.end())});
  total_ = grown;
  return true;
}

std::vector<uint8_t> ResourceWriter::Finish() const {
  std::vector<uint8_t> out;
  out.reserve(total_ + kResourceTrailerSize);
  std::vector<uint32_t> offsets(records_.size());
  for (size_t i = 0; i < records_.size(); ++i) {
    // Records go out in the order added; their offsets are taken now, before the index order is
    // chosen.
    offsets[i] = static_cast<uint32_t>(out.size());
    out.insert(out.end(), records_[i].bytes.begin(), records_[i].bytes.end());
  }
  std::vector<size_t> order(records_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Only the index is sorted, in the bytewise std::string order that Parse requires; no two keys
  // are equal because Add refuses duplicates.
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return records_[a].key < records_[b].key; });
  uint32_t index_offset = static_cast<uint32_t>(out.size());
  for (size_t i : order) {
    const Record& r = records_[i];
    out.push_back(static_cast<uint8_t>(r.key.size()));
    out.insert(out.end(), r.key.begin(), r.key.end());
    AppendU32(out, offsets[i]);
    AppendU32(out, static_cast<uint32_t>(r.bytes.size()));
  }
  // The CRC is taken over records and index before any trailer byte is appended, matching the span
  // Parse checks.
  uint32_t crc = ResourceCrc32(out);
  AppendU32(out, index_offset);
  AppendU32(out, static_cast<uint32_t>(records_.size()));
  // At this point out holds records, index and two u32 fields; adding this field, the CRC and the
  // signature gives the full size. For example, one 3-byte record with key "a": 3 + 10 index bytes
  // + 8 = 21, and 21 + 16 = 37 = 13 + 24.
  AppendU32(out, static_cast<uint32_t>(out.size() + 4 + 4 + sizeof kResourceSignature));
  AppendU32(out, crc);
  out.insert(out.end(), kResourceSignature, kResourceSignature + sizeof kResourceSignature);
  return out;
}

}  // namespace qv

namespace qv {

std::unique_ptr<stream::Streamable> ResourceFile::GetObject(
    std::string_view key, ReadFailure* failure, const stream::TypeRegistry& registry) const {
  std::optional<std::span<const uint8_t>> record = Get(key);
  // An absent key returns nothing without touching *failure, which tells the caller there was
  // nothing to load.
  if (!record) return nullptr;
  // The record gets a stream of its own, so the failure position counts from the record's first
  // byte.
  stream::MemoryStream bytes(record->data(), record->size());
  stream::ObjectStream s(bytes, registry);
  std::unique_ptr<stream::Streamable> object = s.Get();
  // A record holding only the absent reference (code 0) loads as nothing with no error; here that
  // counts as a format error.
  if (s.ok() && !object) s.SetError(stream::StreamStatus::kFormatError);
  if (!s.ok()) {
    if (failure) *failure = {s.status(), s.error_position()};
    return nullptr;
  }
  return object;
}

std::string ResourceStreamErrorLine(stream::StreamStatus status, int64_t info) {
  // Code is the status's numeric value: a format error with info 12 gives "Error in stream: Code =
  // 5 Info = 12".
  return "Error in stream: Code = " + std::to_string(static_cast<int>(status)) +
         " Info = " + std::to_string(info);
}

}  // namespace qv

namespace qv {

namespace {

constexpr std::string_view kContentsHeader = "QVREZ-CONTENTS 1\n";
constexpr size_t kMaxClassName = 64;

// Rejects empty or over-long fields and any byte below 0x20 or equal to 0x7F, so a field holds
// neither the tab nor the line break that delimit the table; bytes from 0x80 up pass.
bool PlainField(std::string_view field, size_t max) {
  if (field.empty() || field.size() > max) return false;
  for (char c : field) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Decimal digits only, no sign, no leading zeros beyond a lone "0", at most `max`.
std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t max) {
  // At most ten digits keeps the value below 10^10, well inside uint64_t, so the loop cannot
  // overflow before the max check; refusing leading zeros gives each number a single spelling.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::vector<uint8_t>> SerializeResourceContents(
    std::vector<ResourceContentsEntry> entries, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<uint8_t>> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  // entries is taken by value, so sorting leaves the caller's vector alone; after the sort, any
  // duplicate key sits next to its twin.
  std::sort(
      entries.begin(), entries.end(),
      [](const ResourceContentsEntry& a, const ResourceContentsEntry& b) { return a.key < b.key; });
  std::string text(kContentsHeader);
  for (size_t i = 0; i < entries.size(); ++i) {
    const ResourceContentsEntry& e = entries[i];
    if (!PlainField(e.key, 255)) return fail("contents: a key has 1 to 255 plain bytes");
    if (i > 0 && entries[i - 1].key == e.key) return fail("contents: key \"" + e.key + "\" twice");
    if (!PlainField(e.class_name, kMaxClassName)) {
      return fail("contents: the class of \"" + e.key + "\" has 1 to 64 plain bytes");
    }
    // Key, class, decimal code and size are joined by tabs, for example "Main", "View", "513", "-"
    // for a record that is not a view.
    text += e.key + '\t' + e.class_name + '\t' + std::to_string(e.type_code) + '\t' +
            (e.data_size ? std::to_string(*e.data_size) : std::string("-")) + '\n';
  }
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::optional<std::vector<ResourceContentsEntry>> ParseResourceContents(
    std::span<const uint8_t> bytes, std::string* error) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // line counts the header as 1 and is raised before each entry line is split, so errors name the
  // line as counted in the text.
  int line = 1;
  auto fail = [&](const std::string& why) -> std::optional<std::vector<ResourceContentsEntry>> {
    if (error != nullptr) *error = "contents line " + std::to_string(line) + ": " + why;
    return std::nullopt;
  };
  if (text.substr(0, kContentsHeader.size()) != kContentsHeader) {
    return fail("not a table of contents of version 1");
  }
  text.remove_prefix(kContentsHeader.size());
  std::vector<ResourceContentsEntry> entries;
  while (!text.empty()) {
    ++line;
    size_t end = text.find('\n');
    // Every line, the last included, must end in a line break; a truncated table fails instead of
    // yielding a partial entry.
    if (end == std::string_view::npos) return fail("the last line has no line break");
    std::string_view rest = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::string_view fields[4];
    for (int f = 0; f < 4; ++f) {
      // The first three fields end at a tab; the fourth takes the rest of the line, so a stray
      // extra tab lands in it and fails ParseDecimal.
      size_t tab = f < 3 ? rest.find('\t') : rest.size();
      if (tab == std::string_view::npos) return fail("fewer than four fields");
      fields[f] = rest.substr(0, tab);
      rest.remove_prefix(f < 3 ? tab + 1 : tab);
    }
    ResourceContentsEntry e;
    if (!PlainField(fields[0], 255)) return fail("a key has 1 to 255 plain bytes");
    e.key.assign(fields[0]);
    // Strict order matches what SerializeResourceContents writes and also rules out repeated keys.
    if (!entries.empty() && !(entries.back().key < e.key)) {
      return fail("key \"" + e.key + "\" out of order or repeated");
    }
    if (!PlainField(fields[1], kMaxClassName)) return fail("a class has 1 to 64 plain bytes");
    e.class_name.assign(fields[1]);
    std::optional<uint64_t> code = ParseDecimal(fields[2], 0xFFFF);
    if (!code) return fail("a type code is a number from 0 to 65535");
    e.type_code = static_cast<uint16_t>(*code);
    // Only "-" marks an absent data size; an empty field fails ParseDecimal.
    if (fields[3] != "-") {
      std::optional<uint64_t> size = ParseDecimal(fields[3], 0xFFFFFFFFu);
      if (!size) return fail("a data size is a number from 0 to 4294967295, or -");
      e.data_size = static_cast<uint32_t>(*size);
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace qv
