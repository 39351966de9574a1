// What this host keeps of a version or a directory beyond the catalog's DOS fields: the
// entry's kind, its twelve permission bits, owner and group, the modification time to the
// nanosecond, the 64-bit size and a link's target. None of it is in the DOS fields: it is
// stored after them (definition_file.h, the trailer) and on the media (format/host_record.h).
//
// A catalog holds a million versions, so a version's part is packed into 32 bytes: owner and
// group (numbers and names) and link targets are kept once, in the process's tables below,
// and named by index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/host_additions.h"
#include "host/host.h"

namespace qv::catalog {

class FileVersion;

// The owner and group of entries: numbers and the names they had on the machine that read
// them (empty when it had none).
struct HostOwner {
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::string user;
  std::string group;
  bool operator==(const HostOwner&) const = default;
};

struct HostInfo {
  using Kind = HostStat::Kind;

  uint32_t mtime_lo = 0;  // the modification time's seconds since 1970, bits 0 to 31
  uint32_t mtime_nsec = 0;
  uint32_t size_lo = 0;    // a link's: the index of its target (LinkTarget)
  uint32_t record = 0;     // the media record that holds it: index + 1 in the set's table
  uint16_t kind_mode = 0;  // kind << 12 | mode; 0: nothing is known
  uint16_t owner = 0;      // index + 1 in the owner table; 0: none known
  uint16_t size_hi = 0;    // bits 32 to 47 of the size
  int16_t mtime_hi = 0;    // bits 32 to 47 of the seconds (signed: before 1970)

  // Seconds since 1970 (UTC), within +-2^47 (a time outside is held at the nearer end).
  int64_t mtime_sec() const {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<int64_t>(mtime_hi)) << 32) |
                                mtime_lo);
  }
  void set_mtime_sec(int64_t seconds);

  bool known() const { return kind_mode != 0; }
  Kind kind() const { return static_cast<Kind>(kind_mode >> 12); }
  uint16_t mode() const { return kind_mode & 07777; }
  bool IsLink() const { return kind() == Kind::kLink; }
  bool IsDirectory() const { return kind() == Kind::kDirectory; }
  // A file's size; a link's is its target's length.
  int64_t size() const;
  const std::string& link_target() const;
  const HostOwner* owner_entry() const;

  // What the host reported; names are looked up (once per number) on this machine.
  static HostInfo FromStat(const HostStat& stat);
  // The same with owner names given (a definition or a record read back).
  static HostInfo Make(HostStat::Kind kind, uint16_t mode, const HostOwner* owner,
                       int64_t mtime_sec, uint32_t mtime_nsec, int64_t size,
                       std::string_view link_target);
  // For the host calls of a restore: numbers, mode, time and link target.
  HostStat ToStat() const;
  // Same entry as far as a backup is concerned: kind, mode, owner, time and size.
  bool SameAs(const HostInfo& other) const;
};

// The largest size the catalog's 32-bit size fields hold; a larger size is held at it.
inline constexpr int32_t kHeldSize = 0x7FFFFFFF;
static_assert(sizeof(HostInfo) == 24, "a version carries 24 bytes of host information");

inline int32_t HeldSize(int64_t size) {
  return size > kHeldSize ? kHeldSize : static_cast<int32_t>(size < 0 ? 0 : size);
}
// The largest size the host information holds (48 bits).
inline constexpr int64_t kMaxHostSize = (int64_t{1} << 48) - 1;

// A version's true size as catalogued (FileInfo) and as backed up (BackupInfo): the 32-bit
// field, or, where it is held at its limit, the host information's size.
int64_t CatalogSize(const FileVersion& version);
int64_t BackedUpSize(const FileVersion& version);

// Whether host information read back fits the entry it is for (`version` null: a
// directory): the kind, and the size that the 32-bit fields hold or are held at.
bool HostInfoFits(const HostInfo& info, const FileVersion* version);

// The process's tables. Indexes are 1-based; 0 is none.
uint16_t InternOwner(const HostOwner& owner);
const HostOwner* OwnerAt(uint16_t index);
uint32_t InternLinkTarget(std::string_view target);
const std::string& LinkTargetAt(uint32_t index);

// Between the catalog's form and the stored fields (format/host_additions.h). A stored
// owner index refers to a table of the container (a definition, a record): OwnerTable builds
// one as entries are written.
class OwnerTable {
 public:
  // The 1-based index of the interned owner in this table (0 for none), added when new.
  uint32_t IndexOf(uint16_t interned);
  const std::vector<volume::HostOwnerFields>& owners() const { return owners_; }

 private:
  std::vector<volume::HostOwnerFields> owners_;
  std::vector<uint32_t> index_;  // by interned index: 1-based index here, 0 not yet
};
volume::HostEntryFields ToFields(const HostInfo& info, OwnerTable& owners);
// `owners` the container's table; the fields were checked by their reader. `interned` keeps,
// for the container, each owner's index in the program's table, so that each is entered once.
HostInfo FromFields(const volume::HostEntryFields& fields,
                    const std::vector<volume::HostOwnerFields>& owners,
                    std::vector<uint16_t>& interned);

}  // namespace qv::catalog
