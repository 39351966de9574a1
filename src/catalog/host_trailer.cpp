#include "catalog/host_trailer.h"

#include <cstring>
#include <span>
#include <unordered_map>

#include "format/block_checksum.h"
#include "format/host_additions.h"
#include "host/little_endian.h"

namespace qv::catalog {

namespace {

// Every stored directory and version in the order of the stored catalog: what a definition
// holds is what FileEntry::Store and DirectoryEntry::Store write. Saving, the walk passes
// over what they leave out; after a load everything there was stored (what a load adds, a
// blank version for a file without stored ones, has no blocks).
// `each(HostInfo&, const FileVersion*)`: the version, null for a directory.
template <class Each>
void WalkStored(DirectoryEntry& dir, bool saving, Each& each) {
  each(dir.host, nullptr);
  for (ListNode* p = dir.First(); p != nullptr; p = p->Next()) {
    auto* entry = static_cast<CatalogEntry*>(p);
    if (saving && !entry->HasBackup()) continue;
    if (entry->IsLink()) {
      WalkStored(static_cast<SubdirLink*>(entry)->directory(), saving, each);
      continue;
    }
    auto* file = static_cast<FileEntry*>(entry);
    for (ListNode* v = file->versions().First(); v != nullptr; v = v->Next()) {
      auto* version = static_cast<FileVersion*>(v);
      if (!version->chunks().empty()) each(version->host, version);
    }
  }
}

template <class Each>
void WalkStored(const BackupSet& set, bool saving, Each&& each) {
  for (int32_t i = 0; i < set.DriveCount(); ++i) {
    if (DriveEntry* drive = set.DriveAt(i)) WalkStored(drive->root(), saving, each);
  }
}

}  // namespace

std::vector<uint8_t> HostTrailer(const BackupSet& set) {
  OwnerTable owners;
  std::vector<uint8_t> entries;
  volume::FieldWriter w(entries);
  // Only the records that stored entries name are written, renumbered in order of use.
  std::vector<uint32_t> record_number(set.host_records().size() + 1, 0);
  std::vector<const volume::ChunkLocator*> records;
  uint64_t skip = 0;
  bool any = false;
  WalkStored(set, true, [&](HostInfo& info, const FileVersion*) {
    if (!info.known()) {
      ++skip;
      return;
    }
    any = true;
    w.Varint(skip);
    skip = 0;
    volume::WriteHostEntry(w, ToFields(info, owners));
    uint32_t number = 0;
    if (const volume::ChunkLocator* r = set.HostRecord(info.record)) {
      uint32_t& renumbered = record_number[info.record];
      if (renumbered == 0) {
        records.push_back(r);
        renumbered = static_cast<uint32_t>(records.size());
      }
      number = renumbered;
    }
    w.Varint(number);
  });
  if (!any) return {};
  // The header, the tables, then the entries; the header's length and sum last.
  std::vector<uint8_t> out(kHostTrailerHeader);
  out.reserve(kHostTrailerHeader + 64 * owners.owners().size() + 16 * records.size() +
              entries.size());
  volume::FieldWriter b(out);
  volume::WriteOwners(b, owners.owners());
  b.Varint(records.size());
  for (const volume::ChunkLocator* r : records) {
    b.Varint(static_cast<uint64_t>(r->volume_number));
    b.Varint(static_cast<uint64_t>(r->start_page));
    b.Byte(r->page_count);
  }
  out.insert(out.end(), entries.begin(), entries.end());
  const std::span<const uint8_t> body = std::span<const uint8_t>(out).subspan(kHostTrailerHeader);
  std::memcpy(out.data(), kHostTrailerMagic, 4);
  out[4] = kHostTrailerLayout;
  StoreU32(&out[5], static_cast<uint32_t>(body.size()));
  StoreU32(&out[9], BlockDataSum(body));
  return out;
}

bool ReadHostTrailer(BackupSet& set, stream::ByteStream& in, std::string* problem) {
  problem->clear();
  const int64_t at = in.Position();
  if (in.Remaining() == 0) return true;
  uint8_t head[kHostTrailerHeader];
  auto fail = [&](std::string text) {
    *problem = "host information after the catalog at byte " + std::to_string(at) + ": " + text;
    return false;
  };
  if (in.Remaining() < static_cast<int64_t>(kHostTrailerHeader) || !in.Read(head, sizeof head) ||
      std::memcmp(head, kHostTrailerMagic, 4) != 0)
    return fail("not recognised; left out");
  if (head[4] != kHostTrailerLayout) return fail("of a later layout; left out");
  const uint32_t length = LoadU32(&head[5]);
  if (static_cast<int64_t>(length) > in.Remaining()) return fail("cut short; left out");
  std::vector<uint8_t> body(length);
  if (length > 0 && !in.Read(body.data(), body.size())) return fail("unreadable; left out");
  if (BlockDataSum(body) != LoadU32(&head[9])) return fail("checksum error; left out");

  volume::FieldReader r(body);
  std::vector<volume::HostOwnerFields> owners;
  volume::FieldProblem p = volume::ReadOwners(r, &owners);
  if (p != volume::FieldProblem::kNone)
    return fail(std::string("owner table: ") + volume::FieldProblemText(p) + "; left out");
  uint64_t record_count = 0;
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
      records.push_back(0);
      continue;
    }
    records.push_back(set.AddHostRecord(std::make_unique<volume::ChunkLocator>(
        0, static_cast<int16_t>(volume), static_cast<int32_t>(page), pages)));
  }

  // The stored positions in order, and the position of each entry as the file names it.
  std::vector<std::pair<HostInfo*, const FileVersion*>> stored;
  WalkStored(set, false,
             [&](HostInfo& info, const FileVersion* v) { stored.emplace_back(&info, v); });
  std::vector<uint16_t> owner_index;  // each owner's index in the program's table
  std::string misfits;                // the first entry whose host information does not fit it
  int misfit_count = 0;
  size_t position = 0;
  uint64_t entries = 0;
  while (!r.AtEnd()) {
    uint64_t skip = 0;
    if (!r.Varint(&skip)) return fail("entry " + std::to_string(entries) + " cut short");
    volume::HostEntryFields fields;
    p = volume::ReadHostEntry(r, owners.size(), &fields);
    uint64_t record = 0;
    if (p == volume::FieldProblem::kNone && !r.Varint(&record))
      p = volume::FieldProblem::kTruncated;
    if (p != volume::FieldProblem::kNone)
      return fail("entry " + std::to_string(entries) + ": " + volume::FieldProblemText(p) +
                  "; the entries from there on are restored without it");
    if (skip > stored.size() - position)
      return fail("more entries than the catalog holds; the rest left out");
    position += static_cast<size_t>(skip);
    if (position >= stored.size())
      return fail("more entries than the catalog holds; the rest left out");
    auto [target, version] = stored[position++];
    if (record > records.size()) return fail("an entry names no record; the rest left out");
    const HostInfo info = FromFields(fields, owners, owner_index);
    if (!HostInfoFits(info, version)) {
      // Restored as a plain file (or directory) that only its owner may read.
      if (misfit_count++ == 0)
        misfits = version != nullptr ? version->CatalogPath() : std::string("a directory");
      ++entries;
      continue;
    }
    *target = info;
    target->record = record == 0 ? 0 : records[record - 1];
    ++entries;
  }
  if (misfit_count > 0)
    return fail("does not fit " + misfits +
                (misfit_count > 1 ? " and " + std::to_string(misfit_count - 1) + " more" : "") +
                "; restored without it");
  return true;
}

}  // namespace qv::catalog
