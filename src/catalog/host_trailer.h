// The host information of a definition: a trailer after its one BackupSet object, which a
// reader of the plain form never reaches (it stops after the object). A set without any
// host information writes none, so its file is exactly the plain form.
//
// Trailer, little-endian:
//   offset 0  4  Magic         "QVHI"
//   offset 4  1  Layout        2 (1 is still read)
//   offset 5  4  BodyLength    bytes of the body
//   offset 9  4  Checksum      the 32-bit sum of the data of a block (BlockDataSum) over the
//                              body
//   offset 13    the body:
//     (layout 2) settings: varint compression method (1 LZW, 4 zstd), varint level, varint
//       settings record (1-based index in the record table, 0 none), varint method and
//       varint level that record holds;
//     owner table (format/host_additions.h);
//     record table: varint count; each: varint volume number, varint first page, byte
//       page count (the media records of host information the entries name);
//     entries, in the order of the stored catalog (each drive's root directory, then its
//       entries in order, a subdirectory before the entries after it, the stored versions of
//       a file oldest first), up to the end of the body; each: varint skip (stored
//       directories and versions passed since the previous entry, which have none), then
//       layout 1: host entry, varint record (1-based index in the record table, 0 none);
//       layout 2: byte flags (1 kind and mode as the previous entry, 2 owner as the previous,
//         4 record as the previous, 8 record the previous + 1, 16 no nanoseconds), byte kind
//         and varint mode unless 1, varint owner unless 2, zigzag seconds less the previous
//         entry's, varint nanoseconds unless 16, a file's varint size or a link's text
//         target, varint record unless 4 or 8. The first entry's previous is all 0.
// A set with no host information and LZW chosen (and never recorded otherwise) writes no
// trailer.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "framework/stream/byte_stream.h"

namespace qv::catalog {

inline constexpr char kHostTrailerMagic[4] = {'Q', 'V', 'H', 'I'};
inline constexpr uint8_t kHostTrailerFirstLayout = 1;
inline constexpr uint8_t kHostTrailerLayout = 2;
inline constexpr size_t kHostTrailerHeader = 13;

// The entries of a trailer, encoded one by one in the order the catalog is stored. A save
// hands it each directory and version as it writes them (StoringHostEntries), so that the
// catalog is walked once, not twice.
class HostEntryEncoder {
 public:
  explicit HostEntryEncoder(const BackupSet& set);
  HostEntryEncoder(const HostEntryEncoder&) = delete;
  HostEntryEncoder& operator=(const HostEntryEncoder&) = delete;
  ~HostEntryEncoder();

  // The next stored directory or version.
  void Add(const HostInfo& info);
  // The trailer; empty when no entry had host information and the set keeps LZW.
  std::vector<uint8_t> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// For as long as it lives, the catalog's stores hand their host information to `encoder`.
class StoringHostEntriesScope : public ScopedValue<HostEntryEncoder*> {
 public:
  explicit StoringHostEntriesScope(HostEntryEncoder* encoder)
      : ScopedValue(StoringHostEntries(), encoder) {}
};

// For as long as it lives, the catalog's loads note their places in `entries`.
class LoadingHostEntriesScope : public ScopedValue<LoadedHostEntries*> {
 public:
  explicit LoadingHostEntriesScope(LoadedHostEntries* entries)
      : ScopedValue(LoadingHostEntries(), entries) {}
};

// Reads the trailer at the stream's position into `set`. Nothing there (the plain form):
// true. A trailer that is damaged or does not fit the catalog leaves out what it cannot
// give, fills *problem with one line saying what and where, and returns false; the set is
// usable either way. `stored`: the places the set's load noted (LoadingHostEntriesScope).
bool ReadHostTrailer(BackupSet& set, stream::ByteStream& in, std::string* problem,
                     const LoadedHostEntries& stored);

}  // namespace qv::catalog
