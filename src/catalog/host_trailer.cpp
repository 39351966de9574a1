/*
 * Writes a definition's host-information trailer and reads it back. HostEntryEncoder takes entries
 * in the order the catalog is stored. It replaces runs of entries without host information by a
 * skip count and gathers the owners and media records those entries name into tables local to the
 * trailer. Finish then joins the header, settings, tables and entries. ReadHostTrailer checks the
 * header and checksum, rebuilds the settings and tables, and walks the entries against the
 * positions the catalog load noted, storing each into its directory or version when it fits. In
 * layout 2 each entry is written against the one before it, so writer and reader must update
 * Previous identically, entry by entry.
 */
#include "catalog/host_trailer.h"

#include <cstring>
#include <span>

#include "compress/compression_method.h"
#include "format/block_checksum.h"
#include "format/host_additions.h"
#include "host/little_endian.h"

namespace qv::catalog {

namespace {

// Flags of an entry of layout 2: what it shares with the entry before it.
constexpr uint8_t kSameKindMode = 0x01;
constexpr uint8_t kSameOwner = 0x02;
constexpr uint8_t kSameRecord = 0x04;
constexpr uint8_t kNextRecord = 0x08;
constexpr uint8_t kNoNanoseconds = 0x10;
// The mask of every defined flag; a flags byte with any other bit set is rejected as a bad kind.
constexpr uint8_t kKnownFlags = 0x1f;

// What an entry of layout 2 is written against: the entry before it.
struct Previous {
  volume::HostKind kind = volume::HostKind::kNone;
  uint16_t mode = 0;
  uint32_t owner = 0;
  uint64_t record = 0;
  int64_t mtime_sec = 0;
};

// Writes the flags, then only what they do not cover, in a fixed order: kind and mode, owner, time
// difference, nanoseconds, size or target, record. ReadCompactEntry reads in that same order.
void WriteCompactEntry(volume::FieldWriter& w, const volume::HostEntryFields& f, uint64_t record,
                       Previous& previous) {
  uint8_t flags = 0;
  if (f.kind == previous.kind && f.mode == previous.mode) flags |= kSameKindMode;
  if (f.owner == previous.owner) flags |= kSameOwner;
  // A record equal to the previous one, or one past it, needs no varint. Entries in records 4, 4,
  // 5 write a record number at most for the first.
  if (record == previous.record)
    flags |= kSameRecord;
  else if (record == previous.record + 1)
    flags |= kNextRecord;
  if (f.mtime_nsec == 0) flags |= kNoNanoseconds;
  w.Byte(flags);
  if (!(flags & kSameKindMode)) {
    w.Byte(static_cast<uint8_t>(f.kind));
    w.Varint(f.mode);
  }
  if (!(flags & kSameOwner)) w.Varint(f.owner);
  // Times of neighbours lie close together: the difference takes a byte or two.
  w.Zigzag(static_cast<int64_t>(static_cast<uint64_t>(f.mtime_sec) -
                                static_cast<uint64_t>(previous.mtime_sec)));
  if (!(flags & kNoNanoseconds)) w.Varint(f.mtime_nsec);
  if (f.kind == volume::HostKind::kFile) w.Varint(static_cast<uint64_t>(f.size));
  if (f.kind == volume::HostKind::kLink) w.Text(f.link_target);
  if (!(flags & (kSameRecord | kNextRecord))) w.Varint(record);
  // Previous is updated after every entry, so the next entry's flags and time difference are taken
  // against this one. The difference is computed in unsigned arithmetic, so wide gaps wrap rather
  // than overflow; 1000 followed by 1003 writes zigzag 6, a single byte.
  previous = Previous{f.kind, f.mode, f.owner, record, f.mtime_sec};
}

// Reads an entry of layout 2; the checks are those of ReadHostEntry.
volume::FieldProblem ReadCompactEntry(volume::FieldReader& r, size_t owners,
                                      volume::HostEntryFields* f, uint64_t* record,
                                      Previous& previous) {
  using volume::FieldProblem;
  uint8_t flags = 0;
  if (!r.Byte(&flags)) return FieldProblem::kTruncated;
  // Both record flags together cannot describe one record, so that combination is rejected too.
  if ((flags & ~kKnownFlags) != 0 || (flags & kSameRecord && flags & kNextRecord))
    return FieldProblem::kBadKind;
  // Parts covered by flags are taken from the previous entry. Nanoseconds, size and target are
  // reset because the caller reuses one fields object for every entry.
  f->kind = previous.kind;
  f->mode = previous.mode;
  f->owner = previous.owner;
  f->mtime_nsec = 0;
  f->size = 0;
  f->link_target.clear();
  if (!(flags & kSameKindMode)) {
    uint8_t kind = 0;
    uint64_t mode = 0;
    if (!r.Byte(&kind) || !r.Varint(&mode)) return FieldProblem::kTruncated;
    // Only kinds 1 to 3 are accepted.
    if (kind < 1 || kind > 3) return FieldProblem::kBadKind;
    if (mode > 07777) return FieldProblem::kBadMode;
    f->kind = static_cast<volume::HostKind>(kind);
    f->mode = static_cast<uint16_t>(mode);
  }
  // The first entry's previous kind is kNone, so it cannot carry kSameKindMode.
  if (f->kind == volume::HostKind::kNone) return FieldProblem::kBadKind;
  if (!(flags & kSameOwner)) {
    uint64_t owner = 0;
    if (!r.Varint(&owner)) return FieldProblem::kTruncated;
    // Owner 0 means none; indexes run up to the size of the container's table.
    if (owner > owners) return FieldProblem::kBadOwner;
    f->owner = static_cast<uint32_t>(owner);
  }
  int64_t delta = 0;
  if (!r.Zigzag(&delta)) return FieldProblem::kTruncated;
  // Added in unsigned arithmetic, mirroring the writer's subtraction, so any wrap is exactly
  // undone.
  f->mtime_sec = static_cast<int64_t>(static_cast<uint64_t>(previous.mtime_sec) +
                                      static_cast<uint64_t>(delta));
  if (!(flags & kNoNanoseconds)) {
    uint64_t nsec = 0;
    if (!r.Varint(&nsec)) return FieldProblem::kTruncated;
    if (nsec >= 1000000000u) return FieldProblem::kBadTime;
    f->mtime_nsec = static_cast<uint32_t>(nsec);
  }
  if (f->kind == volume::HostKind::kFile) {
    uint64_t size = 0;
    if (!r.Varint(&size)) return FieldProblem::kTruncated;
    if (size > static_cast<uint64_t>(volume::kMaxEntrySize)) return FieldProblem::kBadSize;
    f->size = static_cast<int64_t>(size);
  } else if (f->kind == volume::HostKind::kLink) {
    uint64_t length = 0;
    // The length is read from a copy first, without consuming it, so a zero or overlong length is
    // reported as a bad target rather than as truncation. Text then reads the length and the bytes
    // from r.
    volume::FieldReader probe = r;
    if (!probe.Varint(&length)) return FieldProblem::kTruncated;
    if (length == 0 || length > volume::kMaxLinkTarget) return FieldProblem::kBadTarget;
    if (!r.Text(&f->link_target, volume::kMaxLinkTarget)) return FieldProblem::kTruncated;
    if (f->link_target.find('\0') != std::string::npos) return FieldProblem::kBadTarget;
    // A link's size is its target's length, as HostInfo::size reports it.
    f->size = static_cast<int64_t>(f->link_target.size());
  }
  // An unflagged record is read explicitly; 0 there means none.
  if (flags & kSameRecord) {
    *record = previous.record;
  } else if (flags & kNextRecord) {
    *record = previous.record + 1;
  } else if (!r.Varint(record)) {
    return FieldProblem::kTruncated;
  }
  previous = Previous{f->kind, f->mode, f->owner, *record, f->mtime_sec};
  return FieldProblem::kNone;
}

}  // namespace

struct HostEntryEncoder::State {
  explicit State(const BackupSet& s) : set(s), w(entries) {
    // Indexed by the set's 1-based record number, hence the extra slot. 0 means not yet
    // renumbered.
    record_number.assign(set.host_records().size() + 1, 0);
  }
  // Only the records that stored entries (and the settings) name are written, renumbered in
  // order of use.
  uint32_t Renumber(uint32_t number) {
    // Zero, numbers past the set's records, and numbers the set cannot resolve all become 0. For
    // example, set records 5 and then 2 in use become 1 and 2 here.
    if (number == 0 || number >= record_number.size()) return 0;
    uint32_t& renumbered = record_number[number];
    if (renumbered == 0) {
      const volume::ChunkLocator* r = set.HostRecord(number);
      if (r == nullptr) return 0;
      records.push_back(r);
      renumbered = static_cast<uint32_t>(records.size());
    }
    return renumbered;
  }

  const BackupSet& set;
  OwnerTable owners;
  std::vector<uint8_t> entries;
  // Declared after entries, which it writes into, because members are initialised in declaration
  // order.
  volume::FieldWriter w;
  std::vector<uint32_t> record_number;
  std::vector<const volume::ChunkLocator*> records;
  // The number of stored directories and versions without host information since the last entry
  // written.
  uint64_t skip = 0;
  bool any = false;
  Previous previous;
};

HostEntryEncoder::HostEntryEncoder(const BackupSet& set) : state_(std::make_unique<State>(set)) {}
HostEntryEncoder::~HostEntryEncoder() = default;

void HostEntryEncoder::Add(const HostInfo& info) {
  State& s = *state_;
  // Unknown entries write nothing but are counted, so the next known entry's skip says how many
  // positions to pass; two unknowns followed by a known entry write skip 2. Unknowns after the
  // last known entry are never written, and the reader simply reaches the end of the body.
  if (!info.known()) {
    ++s.skip;
    return;
  }
  s.any = true;
  s.w.Varint(s.skip);
  s.skip = 0;
  WriteCompactEntry(s.w, ToFields(info, s.owners), s.Renumber(info.record), s.previous);
}

std::vector<uint8_t> HostEntryEncoder::Finish() {
  State& s = *state_;
  const BackupSet& set = s.set;
  // Renumbered after every entry, so the settings record gets the next number unless an entry
  // already named it.
  const uint32_t settings = s.Renumber(set.settings_record);
  // With no entries, the default compression and no settings record, nothing is written and the
  // file stays in the plain form.
  if (!s.any && set.compression == CompressionChoice{} && settings == 0) return {};
  // The header, the settings and tables, then the entries; the header's length and sum last.
  std::vector<uint8_t> out(kHostTrailerHeader);
  out.reserve(kHostTrailerHeader + 16 + 64 * s.owners.owners().size() + 16 * s.records.size() +
              s.entries.size());
  volume::FieldWriter b(out);
  b.Varint(set.compression.method);
  b.Varint(set.compression.level);
  b.Varint(settings);
  b.Varint(set.recorded_compression.method);
  b.Varint(set.recorded_compression.level);
  volume::WriteOwners(b, s.owners.owners());
  b.Varint(s.records.size());
  for (const volume::ChunkLocator* r : s.records) {
    // Written in renumbered order, so position i here is the number i + 1 that the entries wrote.
    b.Varint(static_cast<uint64_t>(r->volume_number));
    b.Varint(static_cast<uint64_t>(r->start_page));
    b.Byte(r->page_count);
  }
  out.insert(out.end(), s.entries.begin(), s.entries.end());
  // The length and the checksum cover only the body, not the magic, the layout or themselves.
  const std::span<const uint8_t> body = std::span<const uint8_t>(out).subspan(kHostTrailerHeader);
  std::memcpy(out.data(), kHostTrailerMagic, 4);
  out[4] = kHostTrailerLayout;
  StoreU32(&out[5], static_cast<uint32_t>(body.size()));
  StoreU32(&out[9], BlockDataSum(body));
  return out;
}

bool ReadHostTrailer(BackupSet& set, stream::ByteStream& in, std::string* problem,
                     const LoadedHostEntries& stored) {
  // Cleared first, so a true return always leaves it empty.
  problem->clear();
  const int64_t at = in.Position();
  // No bytes after the catalog is the plain form, not a problem.
  if (in.Remaining() == 0) return true;
  uint8_t head[kHostTrailerHeader];
  auto fail = [&](std::string text) {
    *problem = "host information after the catalog at byte " + std::to_string(at) + ": " + text;
    return false;
  };
  if (in.Remaining() < static_cast<int64_t>(kHostTrailerHeader) || !in.Read(head, sizeof head) ||
      std::memcmp(head, kHostTrailerMagic, 4) != 0)
    return fail("not recognised; left out");
  const uint8_t layout = head[4];
  if (layout != kHostTrailerFirstLayout && layout != kHostTrailerLayout)
    return fail("of a later layout; left out");
  const uint32_t length = LoadU32(&head[5]);
  // The length is checked against what remains before allocating, so a damaged length cannot ask
  // for more than the stream holds.
  if (static_cast<int64_t>(length) > in.Remaining()) return fail("cut short; left out");
  std::vector<uint8_t> body(length);
  if (length > 0 && !in.Read(body.data(), body.size())) return fail("unreadable; left out");
  if (BlockDataSum(body) != LoadU32(&head[9])) return fail("checksum error; left out");

  volume::FieldReader r(body);
  uint64_t settings = 0;
  bool unknown_method = false;
  // Layout 1 has no settings section: settings stays 0 and the set's compression is left as it is.
  if (layout != kHostTrailerFirstLayout) {
    uint64_t method = 0, level = 0, recorded_method = 0, recorded_level = 0;
    if (!r.Varint(&method) || !r.Varint(&level) || !r.Varint(&settings) ||
        !r.Varint(&recorded_method) || !r.Varint(&recorded_level))
      return fail("settings cut short; left out");
    // A method this program does not know leaves LZW, which every reader takes; the host
    // information is read all the same.
    if (KnownCompression(method, level) && KnownCompression(recorded_method, recorded_level)) {
      set.compression = {static_cast<uint8_t>(method), static_cast<uint8_t>(level)};
      set.recorded_compression = {static_cast<uint8_t>(recorded_method),
                                  static_cast<uint8_t>(recorded_level)};
    } else {
      unknown_method = true;
    }
  }
  std::vector<volume::HostOwnerFields> owners;
  volume::FieldProblem p = volume::ReadOwners(r, &owners);
  if (p != volume::FieldProblem::kNone)
    return fail(std::string("owner table: ") + volume::FieldProblemText(p) + "; left out");
  uint64_t record_count = 0;
  // Each record takes at least three bytes, so a count above the body's size cannot be real;
  // rejecting it bounds the loop.
  if (!r.Varint(&record_count) || record_count > body.size())
    return fail("record table cut short; left out");
  std::vector<uint32_t> records;  // this file's number - 1 -> the set's number
  for (uint64_t i = 0; i < record_count; ++i) {
    uint64_t volume = 0, page = 0;
    uint8_t pages = 0;
    if (!r.Varint(&volume) || !r.Varint(&page) || !r.Byte(&pages))
      return fail("record table cut short; left out");
    // A record on no volume of the set, or outside what a volume file can be, is dropped;
    // its entries keep their host information.
    if (volume == 0 || volume > static_cast<uint64_t>(set.volumes().Count()) || page == 0 ||
        page > INT32_MAX || pages == 0) {
      // 0 keeps the slot, so later record numbers still line up with their positions.
      records.push_back(0);
      continue;
    }
    // The set assigns its own number; records maps the trailer's numbering onto it.
    records.push_back(set.AddHostRecord(std::make_unique<volume::ChunkLocator>(
        0, static_cast<int16_t>(volume), static_cast<int32_t>(page), pages)));
  }
  // settings is 1-based in records, with 0 for none. A dropped record leaves settings_record at 0.
  if (settings > records.size()) return fail("the settings name no record; left out");
  if (settings != 0) set.settings_record = records[settings - 1];

  // `stored`: the positions in order; `position`: that of each entry as the file names it.
  std::vector<uint16_t> owner_index;  // each owner's index in the program's table
  std::string misfits;                // the first entry whose host information does not fit it
  int misfit_count = 0;
  size_t position = 0;
  uint64_t entries = 0;
  Previous previous;
  volume::HostEntryFields fields;
  // Entries run to the end of the body. Each skip and each entry advances position through stored,
  // and an error stops the loop with the earlier entries already stored.
  while (!r.AtEnd()) {
    uint64_t skip = 0;
    if (!r.Varint(&skip)) return fail("entry " + std::to_string(entries) + " cut short");
    uint64_t record = 0;
    if (layout == kHostTrailerFirstLayout) {
      // A layout 1 entry is a full host entry followed by its record.
      p = volume::ReadHostEntry(r, owners.size(), &fields);
      if (p == volume::FieldProblem::kNone && !r.Varint(&record))
        p = volume::FieldProblem::kTruncated;
    } else {
      p = ReadCompactEntry(r, owners.size(), &fields, &record, previous);
    }
    if (p != volume::FieldProblem::kNone)
      return fail("entry " + std::to_string(entries) + ": " + volume::FieldProblemText(p) +
                  "; the entries from there on are restored without it");
    // position never exceeds stored.size(), so the subtraction cannot underflow, and a huge skip
    // cannot overflow position.
    if (skip > stored.size() - position)
      return fail("more entries than the catalog holds; the rest left out");
    position += static_cast<size_t>(skip);
    if (position >= stored.size())
      return fail("more entries than the catalog holds; the rest left out");
    // The HostInfo to fill and its version, which is null for a directory.
    auto [target, version] = stored[position++];
    if (record > records.size()) return fail("an entry names no record; the rest left out");
    const HostInfo info = FromFields(fields, owners, owner_index);
    // A misfit's information is dropped, and its target keeps whatever it already held. Misfits
    // are counted, and only the first one's path is kept for the message.
    if (!HostInfoFits(info, version)) {
      // Restored as a plain file (or directory) that only its owner may read.
      if (misfit_count++ == 0)
        misfits = version != nullptr ? version->CatalogPath() : std::string("a directory");
      ++entries;
      continue;
    }
    *target = info;
    // Translated through records, so an entry naming a dropped record gets 0.
    target->record = record == 0 ? 0 : records[record - 1];
    ++entries;
  }
  // Only one line is given: an unknown method is reported ahead of any misfits, though both have
  // been handled.
  if (unknown_method) return fail("a compression method this program does not know; LZW is used");
  if (misfit_count > 0)
    return fail("does not fit " + misfits +
                (misfit_count > 1 ? " and " + std::to_string(misfit_count - 1) + " more" : "") +
                "; restored without it");
  return true;
}

}  // namespace qv::catalog
