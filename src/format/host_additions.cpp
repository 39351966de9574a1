/*
 * Encodes and decodes host-information additions. The field format is built from base-128 varints,
 * zigzag signed values and length-prefixed text, and the owner table and per-entry fields are
 * built on it. A paged media record wraps any payload with a checksum, and two payload kinds
 * travel inside it. To write, a payload writer fills a byte vector and EncodeAdditionRecord wraps
 * it in whole pages. To read, CheckAdditionHeader or ParseAdditionRecord takes the pages, then
 * ReadHostRecordPayload or ReadSettingsPayload takes Payload. Every length is checked against the
 * bytes left before it is used, and each reader stops at the first failing field.
 */
#include "format/host_additions.h"

#include <algorithm>
#include <cstring>

#include "compress/compression_method.h"
#include "format/block_checksum.h"
#include "format/volume_format.h"
#include "host/little_endian.h"

namespace qv::volume {

// Seven bits per byte, lowest first, with the high bit set on every byte but the last: 300 becomes
// 0xAC 0x02, and a full 64-bit value takes 10 bytes.
void FieldWriter::Varint(uint64_t value) {
  while (value >= 0x80) {
    out_.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out_.push_back(static_cast<uint8_t>(value));
}

void FieldWriter::Zigzag(int64_t value) {
  // Maps signed to unsigned so small magnitudes stay short: 0, -1, 1, -2 become 0, 1, 2, 3. value
  // >> 63 is all ones for a negative value and 0 otherwise.
  Varint((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

void FieldWriter::Text(std::string_view text) {
  Varint(text.size());
  out_.insert(out_.end(), text.begin(), text.end());
}

bool FieldReader::Byte(uint8_t* value) {
  if (pos_ >= in_.size()) return false;
  *value = in_[pos_++];
  return true;
}

bool FieldReader::Varint(uint64_t* value) {
  // *value is written only on success; bytes already read stay consumed on failure.
  uint64_t v = 0;
  // Shifts 0 through 63 allow ten bytes; a tenth byte that still has its high bit set fails.
  for (int shift = 0; shift < 64; shift += 7) {
    uint8_t b = 0;
    if (!Byte(&b)) return false;
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      *value = v;
      return true;
    }
  }
  return false;  // more than 10 bytes
}

bool FieldReader::Zigzag(int64_t* value) {
  uint64_t v = 0;
  if (!Varint(&v)) return false;
  *value = static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
  return true;
}

bool FieldReader::Text(std::string* text, size_t max) {
  uint64_t length = 0;
  // Both limits are tested before anything is copied, so a claimed length larger than the input
  // never allocates. in_.size() - pos_ cannot underflow because Byte never moves pos_ past the
  // end.
  if (!Varint(&length) || length > max || length > in_.size() - pos_) return false;
  text->assign(reinterpret_cast<const char*>(in_.data() + pos_), static_cast<size_t>(length));
  pos_ += static_cast<size_t>(length);
  return true;
}

const char* FieldProblemText(FieldProblem problem) {
  switch (problem) {
    case FieldProblem::kNone:
      return "sound";
    case FieldProblem::kTruncated:
      return "cut short";
    case FieldProblem::kBadKind:
      return "an unknown kind of entry";
    case FieldProblem::kBadSetting:
      return "a compression method this program does not know";
    case FieldProblem::kBadMode:
      return "a mode with bits outside the twelve permission bits";
    case FieldProblem::kBadOwner:
      return "an owner that is not in its table";
    case FieldProblem::kBadName:
      return "an owner or group name that is too long or holds control characters";
    case FieldProblem::kBadTime:
      return "an impossible time";
    case FieldProblem::kBadSize:
      return "an impossible size";
    case FieldProblem::kBadTarget:
      return "a link target that is empty, too long or holds a NUL";
  }
  return "damaged";
}

namespace {

bool SoundName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Refuses control bytes below 0x20 and DEL; bytes from 0x80 up pass, so 8-bit and multibyte
    // names are kept.
    return u < 0x20 || u == 0x7F;
  });
}

}  // namespace

void WriteOwners(FieldWriter& out, const std::vector<HostOwnerFields>& owners) {
  out.Varint(owners.size());
  for (const HostOwnerFields& o : owners) {
    out.Varint(o.uid);
    out.Varint(o.gid);
    out.Text(o.user);
    out.Text(o.group);
  }
}

FieldProblem ReadOwners(FieldReader& in, std::vector<HostOwnerFields>* owners) {
  owners->clear();
  uint64_t count = 0;
  if (!in.Varint(&count)) return FieldProblem::kTruncated;
  // count is not capped, but each owner takes at least four bytes, so a huge count ends in
  // kTruncated once the input runs out.
  for (uint64_t i = 0; i < count; ++i) {
    HostOwnerFields o;
    uint64_t uid = 0, gid = 0;
    if (!in.Varint(&uid) || !in.Varint(&gid)) return FieldProblem::kTruncated;
    if (uid > UINT32_MAX || gid > UINT32_MAX) return FieldProblem::kBadOwner;
    o.uid = static_cast<uint32_t>(uid);
    o.gid = static_cast<uint32_t>(gid);
    // A name past its limit cannot be told from a cut table: both end the reading.
    if (!in.Text(&o.user, kMaxOwnerName) || !in.Text(&o.group, kMaxOwnerName))
      return FieldProblem::kTruncated;
    if (!SoundName(o.user) || !SoundName(o.group)) return FieldProblem::kBadName;
    owners->push_back(std::move(o));
  }
  return FieldProblem::kNone;
}

void WriteHostEntry(FieldWriter& out, const HostEntryFields& entry) {
  // The entry is the kind byte, mode, owner, seconds (zigzag, so negative times stay short) and
  // nanoseconds. Then comes a size, only for a file, or a target, only for a link; a directory
  // ends after the nanoseconds.
  out.Byte(static_cast<uint8_t>(entry.kind));
  out.Varint(entry.mode);
  out.Varint(entry.owner);
  out.Zigzag(entry.mtime_sec);
  out.Varint(entry.mtime_nsec);
  if (entry.kind == HostKind::kFile) out.Varint(static_cast<uint64_t>(entry.size));
  if (entry.kind == HostKind::kLink) out.Text(entry.link_target);
}

FieldProblem ReadHostEntry(FieldReader& in, size_t owners, HostEntryFields* entry) {
  *entry = HostEntryFields{};
  uint8_t kind = 0;
  uint64_t mode = 0, owner = 0, nsec = 0;
  if (!in.Byte(&kind)) return FieldProblem::kTruncated;
  // 0 is never a kind, which lets the host record payload use a lone 0 byte to mean no directory.
  if (kind < 1 || kind > 3) return FieldProblem::kBadKind;
  entry->kind = static_cast<HostKind>(kind);
  if (!in.Varint(&mode) || !in.Varint(&owner) || !in.Zigzag(&entry->mtime_sec) || !in.Varint(&nsec))
    return FieldProblem::kTruncated;
  // 07777 covers twelve bits: set-user-ID, set-group-ID, sticky and the nine rwx bits.
  if (mode > 07777) return FieldProblem::kBadMode;
  if (owner > owners) return FieldProblem::kBadOwner;
  if (nsec >= 1000000000u) return FieldProblem::kBadTime;
  entry->mode = static_cast<uint16_t>(mode);
  entry->owner = static_cast<uint32_t>(owner);
  entry->mtime_nsec = static_cast<uint32_t>(nsec);
  if (entry->kind == HostKind::kFile) {
    uint64_t size = 0;
    if (!in.Varint(&size)) return FieldProblem::kTruncated;
    if (size > static_cast<uint64_t>(kMaxEntrySize)) return FieldProblem::kBadSize;
    entry->size = static_cast<int64_t>(size);
  } else if (entry->kind == HostKind::kLink) {
    uint64_t length = 0;
    // A copy peeks at the length so that a zero or overlong target reports kBadTarget; Text alone
    // returns false for both, the same as for cut input.
    FieldReader probe = in;
    if (!probe.Varint(&length)) return FieldProblem::kTruncated;
    if (length == 0 || length > kMaxLinkTarget) return FieldProblem::kBadTarget;
    if (!in.Text(&entry->link_target, kMaxLinkTarget)) return FieldProblem::kTruncated;
    if (entry->link_target.find('\0') != std::string::npos) return FieldProblem::kBadTarget;
    entry->size = static_cast<int64_t>(entry->link_target.size());
  }
  return FieldProblem::kNone;
}

// ---- Media records --------------------------------------------------------------------

namespace {

// Header byte offsets: 0 signature, 2 kind, 3 layout, 4 generation, 6 page count, 7 drive letter,
// 8 path length, 9 and 10 zero, 11 payload length, 15 checksum, 19 complement, 23 zero.
constexpr size_t kChecksumAt = 15, kComplementAt = 19;

AdditionHeader DecodeHeader(std::span<const uint8_t> b) {
  AdditionHeader h;
  h.Signature = LoadU16(&b[0]);
  h.Kind = b[2];
  h.Layout = b[3];
  h.Generation = LoadU16(&b[4]);
  h.PageCount = b[6];
  h.DriveLetter = b[7];
  h.PathLength = b[8];
  h.PayloadLength = LoadU32(&b[11]);
  h.Checksum = LoadU32(&b[kChecksumAt]);
  h.Complement = LoadU32(&b[kComplementAt]);
  return h;
}

void EncodeHeader(const AdditionHeader& h, uint8_t* b) {
  // Zeroing first keeps bytes 9, 10 and 23 at 0, which CheckAdditionHeader requires.
  std::memset(b, 0, kAdditionHeaderSize);
  StoreU16(&b[0], h.Signature);
  b[2] = h.Kind;
  b[3] = h.Layout;
  StoreU16(&b[4], h.Generation);
  b[6] = h.PageCount;
  b[7] = h.DriveLetter;
  b[8] = h.PathLength;
  StoreU32(&b[11], h.PayloadLength);
  StoreU32(&b[kChecksumAt], h.Checksum);
  StoreU32(&b[kComplementAt], h.Complement);
}

// The sum over the record's bytes with the checksum and its complement taken as 0.
uint32_t RecordSum(std::span<const uint8_t> record) {
  // A zeroed copy keeps the stored checksum and complement out of the sum they guard; the caller's
  // bytes are not changed.
  std::vector<uint8_t> head(record.begin(), record.begin() + kAdditionHeaderSize);
  std::memset(&head[kChecksumAt], 0, 8);
  // Each part starts on an even offset of the sum: the header is 24 bytes long.
  return BlockDataSum(head) + BlockDataSum(record.subspan(kAdditionHeaderSize));
}

}  // namespace

int AdditionPageCount(size_t path_length, size_t payload_length) {
  // Ceiling of the record's bytes over the page size: with 512-byte pages, a 10-byte path and a
  // 1000-byte payload give 24 + 10 + 1000 = 1034 bytes, so 3 pages.
  return static_cast<int>((kAdditionHeaderSize + path_length + payload_length + kPageSize - 1) /
                          kPageSize);
}

bool EncodeAdditionRecord(AdditionRecord& record, std::vector<uint8_t>& out) {
  if (record.Path.size() > 255 || record.Payload.size() > kMaxAdditionPayload) return false;
  AdditionHeader& h = record.Header;
  h.Signature = kAdditionSignature;
  h.PathLength = static_cast<uint8_t>(record.Path.size());
  h.PayloadLength = static_cast<uint32_t>(record.Payload.size());
  h.PageCount = static_cast<uint8_t>(AdditionPageCount(record.Path.size(), record.Payload.size()));
  // The checksum fields are cleared before encoding and filled in once the sum over header, path
  // and payload is known. The page tail, already zeroed by assign, is not summed.
  h.Checksum = h.Complement = 0;
  out.assign(static_cast<size_t>(h.PageCount) * kPageSize, 0);
  EncodeHeader(h, out.data());
  std::memcpy(out.data() + kAdditionHeaderSize, record.Path.data(), record.Path.size());
  if (!record.Payload.empty())
    std::memcpy(out.data() + kAdditionHeaderSize + record.Path.size(), record.Payload.data(),
                record.Payload.size());
  const size_t length = kAdditionHeaderSize + record.Path.size() + record.Payload.size();
  h.Checksum = RecordSum(std::span<const uint8_t>(out).first(length));
  // Unsigned wrap makes Checksum + Complement equal 0 mod 2^32, which ParseAdditionRecord tests.
  h.Complement = 0u - h.Checksum;
  StoreU32(&out[kChecksumAt], h.Checksum);
  StoreU32(&out[kComplementAt], h.Complement);
  return true;
}

const char* AdditionStatusText(AdditionStatus status) {
  switch (status) {
    case AdditionStatus::kOk:
      return "sound";
    case AdditionStatus::kShortHeader:
      return "header cut short";
    case AdditionStatus::kNotAddition:
      return "not a record of host information";
    case AdditionStatus::kBadHeader:
      return "impossible header";
    case AdditionStatus::kPastEnd:
      return "runs past the end of the file";
    case AdditionStatus::kBadChecksum:
      return "checksum error";
  }
  return "damaged";
}

AdditionStatus CheckAdditionHeader(std::span<const uint8_t> first_page, AdditionHeader* header) {
  if (first_page.size() < static_cast<size_t>(kAdditionHeaderSize))
    return AdditionStatus::kShortHeader;
  const AdditionHeader h = DecodeHeader(first_page);
  // The decoded header is handed back before the signature test, so a caller sees it even for
  // kNotAddition or kBadHeader.
  if (header != nullptr) *header = h;
  if (h.Signature != kAdditionSignature) return AdditionStatus::kNotAddition;
  // PageCount is one byte, so a record whose page count would exceed 255 can never match the
  // recomputed count and is refused here.
  if (first_page[9] != 0 || first_page[10] != 0 || first_page[23] != 0 || h.PageCount == 0 ||
      h.PayloadLength > kMaxAdditionPayload ||
      h.PageCount != AdditionPageCount(h.PathLength, h.PayloadLength))
    return AdditionStatus::kBadHeader;
  return AdditionStatus::kOk;
}

AdditionStatus ParseAdditionRecord(std::span<const uint8_t> bytes, AdditionRecord* record) {
  AdditionStatus status = CheckAdditionHeader(bytes, &record->Header);
  if (status != AdditionStatus::kOk) return status;
  const AdditionHeader& h = record->Header;
  const size_t length = kAdditionHeaderSize + h.PathLength + h.PayloadLength;
  if (bytes.size() < static_cast<size_t>(h.PageCount) * kPageSize || bytes.size() < length)
    return AdditionStatus::kPastEnd;
  // Path and payload are copied before the checksum test, so a kBadChecksum result still carries
  // the contents.
  record->Path.assign(reinterpret_cast<const char*>(bytes.data() + kAdditionHeaderSize),
                      h.PathLength);
  const auto* payload = bytes.data() + kAdditionHeaderSize + h.PathLength;
  record->Payload.assign(payload, payload + h.PayloadLength);
  // Both tests must pass: the pair must cancel, and the stored checksum must match the sum
  // recomputed over header, path and payload.
  if (static_cast<uint32_t>(h.Checksum + h.Complement) != 0 ||
      RecordSum(bytes.first(length)) != h.Checksum)
    return AdditionStatus::kBadChecksum;
  return AdditionStatus::kOk;
}

void WriteHostRecordPayload(const HostRecordPayload& payload, std::vector<uint8_t>& out) {
  // Layout: the owner table, then the directory entry or a single 0 byte, then the entry count
  // and, for each entry, its name, version byte, generation varint and fields.
  out.clear();
  FieldWriter w(out);
  WriteOwners(w, payload.owners);
  if (payload.has_directory)
    WriteHostEntry(w, payload.directory);
  else
    w.Byte(0);
  w.Varint(payload.entries.size());
  for (const HostRecordEntry& e : payload.entries) {
    w.Text(e.name);
    w.Byte(e.version_number);
    w.Varint(e.generation);
    WriteHostEntry(w, e.fields);
  }
}

FieldProblem ReadHostRecordPayload(std::span<const uint8_t> bytes, HostRecordPayload* payload) {
  *payload = HostRecordPayload{};
  FieldReader in(bytes);
  FieldProblem p = ReadOwners(in, &payload->owners);
  if (p != FieldProblem::kNone) return p;
  // A copy peeks at the first byte. On 0 the copy's position is adopted, skipping that byte;
  // otherwise the original position is kept, so ReadHostEntry reads the byte as the kind.
  FieldReader probe = in;
  uint8_t first = 0;
  if (!probe.Byte(&first)) return FieldProblem::kTruncated;
  if (first == 0) {
    in = probe;
  } else {
    p = ReadHostEntry(in, payload->owners.size(), &payload->directory);
    if (p != FieldProblem::kNone) return p;
    if (payload->directory.kind != HostKind::kDirectory) return FieldProblem::kBadKind;
    payload->has_directory = true;
  }
  uint64_t count = 0;
  if (!in.Varint(&count)) return FieldProblem::kTruncated;
  // As with owners, the uncapped count is bounded by the input: each entry takes several bytes, so
  // a huge count ends in kTruncated.
  for (uint64_t i = 0; i < count; ++i) {
    HostRecordEntry e;
    uint8_t number = 0;
    uint64_t generation = 0;
    if (!in.Text(&e.name, 255) || !in.Byte(&number) || !in.Varint(&generation))
      return FieldProblem::kTruncated;
    // A generation wider than 16 bits is reported as kTruncated, not as a problem of its own.
    if (generation > 0xFFFF) return FieldProblem::kTruncated;
    e.version_number = number;
    e.generation = static_cast<uint16_t>(generation);
    p = ReadHostEntry(in, payload->owners.size(), &e.fields);
    if (p != FieldProblem::kNone) return p;
    payload->entries.push_back(std::move(e));
  }
  return FieldProblem::kNone;
}

void WriteSettingsPayload(const SettingsPayload& payload, std::vector<uint8_t>& out) {
  out.clear();
  FieldWriter w(out);
  w.Varint(payload.method);
  w.Varint(payload.level);
}

FieldProblem ReadSettingsPayload(std::span<const uint8_t> bytes, SettingsPayload* payload) {
  *payload = SettingsPayload{};
  FieldReader in(bytes);
  uint64_t method = 0, level = 0;
  if (!in.Varint(&method) || !in.Varint(&level)) return FieldProblem::kTruncated;
  // The pair is validated before either field is stored, so a failure leaves the payload at its
  // defaults.
  if (!KnownCompression(method, level)) return FieldProblem::kBadSetting;
  payload->method = static_cast<uint8_t>(method);
  payload->level = static_cast<uint8_t>(level);
  return FieldProblem::kNone;
}

}  // namespace qv::volume
