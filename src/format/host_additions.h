// The additions this host makes to the stored forms: the host information of files,
// directories and links (kind, mode, owner and group, exact time, 64-bit size, a link's
// target). A definition or a volume that holds none is exactly as before; a reader of the
// plain forms steps over them.
//
// Numbers are little-endian. "varint": an unsigned number in 7-bit groups, lowest first, the
// top bit set on every byte but the last (at most 10 bytes). "zigzag": a signed number n as
// the varint (n << 1) ^ (n >> 63). "text": a varint length, then that many bytes.
//
// Owner table:   varint count; each: varint uid, varint gid, text user, text group (each
//                name at most 255 bytes, no control characters; empty: no name known).
// Host entry:    byte kind (1 file, 2 directory, 3 symbolic link); varint mode (at most
//                07777: the twelve permission bits); varint owner (1-based index in the
//                owner table that goes with it, 0 none); zigzag mtime seconds since 1970
//                (UTC); varint nanoseconds (below 10^9); then for a file varint size (below
//                2^48), for a link text target (1 to 4095 bytes), for a directory nothing.
//
// Media record ("!x"): a record of its own pages, written where a block could be and freed
// the same way. Header (24 bytes):
//   offset  0  2  Signature    0x7821 ("!x")
//   offset  2  1  Kind         1: host information of entries of one directory
//   offset  3  1  Layout       1
//   offset  4  2  Generation   the set's generation when it was written
//   offset  6  1  PageCount    pages the whole record occupies
//   offset  7  1  DriveLetter  the source drive's letter
//   offset  8  1  PathLength   path bytes that follow the header
//   offset  9  2  Reserved     0 (offset 10 is a block's page count: 0 there keeps a reader
//                              of blocks from taking this page for a damaged block)
//   offset 11  4  PayloadLength bytes of payload after the path
//   offset 15  4  Checksum     the 32-bit sum of the data of a block (BlockDataSum) over the
//                              whole record, these 8 bytes taken as 0
//   offset 19  4  Complement   the checksum's two's complement
//   offset 23  1  Reserved     0
//   then the path (the directory's path without drive: "\DOCS", empty for a root), then
//   the payload. Kind 1 payload: owner table; the directory's own host entry, or a byte 0
//   when the record does not hold it; varint count; each: text name, byte version number,
//   varint generation, host entry.
//   Kind 2 (the definition's settings, written when they differ from what the media said
//   last; the record of the newest generation holds): empty path, drive letter 0; payload
//   varint compression method (1 LZW, 4 zstd), varint level (0 the method's default; zstd
//   1 to 19).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::volume {

class FieldWriter {
 public:
  explicit FieldWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Byte(uint8_t value) { out_.push_back(value); }
  void Varint(uint64_t value);
  void Zigzag(int64_t value);
  void Text(std::string_view text);

 private:
  std::vector<uint8_t>& out_;
};

class FieldReader {
 public:
  explicit FieldReader(std::span<const uint8_t> in) : in_(in) {}
  bool Byte(uint8_t* value);
  bool Varint(uint64_t* value);
  bool Zigzag(int64_t* value);
  // False when the length runs past the bytes or past `max`.
  bool Text(std::string* text, size_t max);
  bool AtEnd() const { return pos_ >= in_.size(); }
  size_t position() const { return pos_; }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

enum class HostKind : uint8_t { kNone = 0, kFile = 1, kDirectory = 2, kLink = 3 };

struct HostOwnerFields {
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::string user;
  std::string group;
};

struct HostEntryFields {
  HostKind kind = HostKind::kNone;
  uint16_t mode = 0;
  uint32_t owner = 0;  // 1-based index in the owner table; 0 none
  int64_t mtime_sec = 0;
  uint32_t mtime_nsec = 0;
  int64_t size = 0;
  std::string link_target;
};

inline constexpr size_t kMaxOwnerName = 255;
inline constexpr size_t kMaxLinkTarget = 4095;
inline constexpr int64_t kMaxEntrySize = (int64_t{1} << 48) - 1;

// Why host fields were refused.
enum class FieldProblem : uint8_t {
  kNone,
  kTruncated,  // the bytes end inside the fields
  kBadKind,    // a kind other than 1, 2, 3
  kBadMode,    // bits outside the twelve
  kBadOwner,   // an owner index past the table
  kBadName,    // an owner or group name holding control characters or too long
  kBadTime,    // nanoseconds of 10^9 or more
  kBadSize,    // a size of 2^48 or more
  kBadTarget,  // a link target that is empty, too long or holds a NUL
  kBadSetting, // a compression method or level this program does not know
};
const char* FieldProblemText(FieldProblem problem);

void WriteOwners(FieldWriter& out, const std::vector<HostOwnerFields>& owners);
FieldProblem ReadOwners(FieldReader& in, std::vector<HostOwnerFields>* owners);
void WriteHostEntry(FieldWriter& out, const HostEntryFields& entry);
// `owners`: the size of the table the entry's owner index refers to.
FieldProblem ReadHostEntry(FieldReader& in, size_t owners, HostEntryFields* entry);

// ---- Media records --------------------------------------------------------------------
inline constexpr uint16_t kAdditionSignature = 0x7821;  // "!x"
inline constexpr int kAdditionHeaderSize = 24;
inline constexpr uint8_t kAdditionHostInfo = 1;
inline constexpr uint8_t kAdditionSettings = 2;
inline constexpr uint8_t kAdditionLayout = 1;
// A record's payload stays below this, so that its pages fit the page count's byte.
inline constexpr size_t kMaxAdditionPayload = 96 * 1024;

struct AdditionHeader {
  uint16_t Signature = kAdditionSignature;
  uint8_t Kind = kAdditionHostInfo;
  uint8_t Layout = kAdditionLayout;
  uint16_t Generation = 0;
  uint8_t PageCount = 0;
  uint8_t DriveLetter = 'C';
  uint8_t PathLength = 0;
  uint32_t PayloadLength = 0;
  uint32_t Checksum = 0;
  uint32_t Complement = 0;
};

struct AdditionRecord {
  AdditionHeader Header;
  std::string Path;
  std::vector<uint8_t> Payload;
};

// Pages a record with these lengths occupies.
int AdditionPageCount(size_t path_length, size_t payload_length);
// Fills the header's lengths, page count and checksum and writes the record's pages into
// `out` (resized to them, the last page's tail zeroed). False when the path is longer than
// 255 bytes or the payload than kMaxAdditionPayload.
bool EncodeAdditionRecord(AdditionRecord& record, std::vector<uint8_t>& out);

enum class AdditionStatus : uint8_t {
  kOk,
  kShortHeader,  // fewer than 24 bytes
  kNotAddition,  // another signature
  kBadHeader,    // a page count, length or reserved byte that cannot be
  kPastEnd,      // the record's pages run past the bytes available
  kBadChecksum,
};
const char* AdditionStatusText(AdditionStatus status);

// The header's own numbers alone (the page scan's step).
AdditionStatus CheckAdditionHeader(std::span<const uint8_t> first_page, AdditionHeader* header);
// Reads a whole record from `bytes` (from its first byte on).
AdditionStatus ParseAdditionRecord(std::span<const uint8_t> bytes, AdditionRecord* record);

// ---- Kind 1 payload -------------------------------------------------------------------
struct HostRecordEntry {
  std::string name;
  uint8_t version_number = 0;
  uint16_t generation = 0;
  HostEntryFields fields;
};

struct HostRecordPayload {
  std::vector<HostOwnerFields> owners;
  bool has_directory = false;
  HostEntryFields directory;
  std::vector<HostRecordEntry> entries;
};

void WriteHostRecordPayload(const HostRecordPayload& payload, std::vector<uint8_t>& out);
// kNone, or the first problem met (what was read before it is in `payload`).
FieldProblem ReadHostRecordPayload(std::span<const uint8_t> bytes, HostRecordPayload* payload);

// ---- Kind 2 payload -------------------------------------------------------------------
struct SettingsPayload {
  uint8_t method = 1;
  uint8_t level = 0;
};

void WriteSettingsPayload(const SettingsPayload& payload, std::vector<uint8_t>& out);
// kNone; kTruncated, or kBadSetting for a method other than 1 or 4 or a level past 19.
FieldProblem ReadSettingsPayload(std::span<const uint8_t> bytes, SettingsPayload* payload);

}  // namespace qv::volume
