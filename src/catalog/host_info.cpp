/*
 * Packs what the host reports about an entry into the small HostInfo and unpacks it again. Owners
 * and link targets are kept once, in process-wide tables, and HostInfo names them by 1-based
 * index. FromStat and FromFields both go through Make, which interns the owner and the target;
 * ToStat and ToFields read them back through OwnerAt and LinkTargetAt. OwnerTable and FromFields
 * translate between the program's owner indexes and a container's own table, so stored indexes
 * never depend on the order in which this process interned owners. The size helpers decide when a
 * version's 32-bit catalog size sits at its limit, so that the host size is the true one.
 */
#include "catalog/host_info.h"

#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/program_state.h"
#include "catalog/entries.h"

namespace qv::catalog {

struct HostTables {
  std::vector<HostOwner> owners;
  // Keyed on both numbers and both names, so the same uid and gid seen with different names are
  // separate owners; the value is the 1-based index into owners.
  std::map<std::tuple<uint32_t, uint32_t, std::string, std::string>, uint16_t> owner_index;
  // Targets are held by unique_ptr so that the views the index keys are stay valid.
  std::vector<std::unique_ptr<std::string>> targets;
  std::unordered_map<std::string_view, uint32_t> target_index;
  // Names of numbers on this machine, looked up once.
  std::unordered_map<uint32_t, std::string> user_names, group_names;
};

namespace {

using Tables = HostTables;

// The program's tables, made on first use; a test's program state starts without.
Tables& TheTables() {
  std::shared_ptr<HostTables>& tables = HostInfoTables();
  if (!tables) tables = std::make_shared<HostTables>();
  return *tables;
}

// A failed lookup is cached as an empty name, so the host is asked once per number even when it
// has no name for it. The returned reference stays valid because rehashing an unordered_map does
// not move its elements.
const std::string& NameOf(std::unordered_map<uint32_t, std::string>& cache, uint32_t number,
                          bool user) {
  auto it = cache.find(number);
  if (it != cache.end()) return it->second;
  std::string name;
  Host& host = CurrentHost();
  if (!(user ? host.OwnerName(number, &name) : host.GroupName(number, &name))) name.clear();
  return cache.emplace(number, std::move(name)).first->second;
}

}  // namespace

uint16_t InternOwner(const HostOwner& owner) {
  Tables& t = TheTables();
  auto key = std::make_tuple(owner.uid, owner.gid, owner.user, owner.group);
  auto it = t.owner_index.find(key);
  if (it != t.owner_index.end()) return it->second;
  // A table of 65,535 owner and group pairs is full: a further pair is kept by no entry,
  // whose files are then restored as the restoring user's.
  if (t.owners.size() >= 0xFFFF) return 0;
  t.owners.push_back(owner);
  // The index is taken after push_back, so it is 1-based: the first owner gets 1 and OwnerAt(1)
  // returns owners[0], leaving 0 for none.
  const auto index = static_cast<uint16_t>(t.owners.size());
  t.owner_index.emplace(std::move(key), index);
  return index;
}

const HostOwner* OwnerAt(uint16_t index) {
  Tables& t = TheTables();
  if (index == 0 || index > t.owners.size()) return nullptr;
  return &t.owners[index - 1];
}

uint32_t InternLinkTarget(std::string_view target) {
  Tables& t = TheTables();
  auto it = t.target_index.find(target);
  if (it != t.target_index.end()) return it->second;
  t.targets.push_back(std::make_unique<std::string>(target));
  const auto index = static_cast<uint32_t>(t.targets.size());
  // The key is a view of the stored copy, not of the caller's target, so it outlives the caller's
  // buffer.
  t.target_index.emplace(*t.targets.back(), index);
  return index;
}

const std::string& LinkTargetAt(uint32_t index) {
  static const std::string kNone;  // never written
  Tables& t = TheTables();
  if (index == 0 || index > t.targets.size()) return kNone;
  return *t.targets[index - 1];
}

int64_t HostInfo::size() const {
  // A link's size_lo holds its target's index rather than a size, so the target's length stands
  // in.
  if (IsLink()) return static_cast<int64_t>(link_target().size());
  // For example, size_hi 1 and size_lo 0x40000000 give 0x140000000, which is 5 GiB.
  return (static_cast<int64_t>(size_hi) << 32) | size_lo;
}

const std::string& HostInfo::link_target() const {
  static const std::string kNone;
  return IsLink() ? LinkTargetAt(size_lo) : kNone;
}

const HostOwner* HostInfo::owner_entry() const { return OwnerAt(owner); }

void HostInfo::set_mtime_sec(int64_t seconds) {
  // Clamped to the 48 bits that mtime_lo and mtime_hi hold. Seconds of -1 store lo 0xFFFFFFFF and
  // hi -1, which mtime_sec sign-extends back to -1.
  constexpr int64_t kLimit = (int64_t{1} << 47) - 1;
  seconds = seconds > kLimit ? kLimit : (seconds < -kLimit - 1 ? -kLimit - 1 : seconds);
  mtime_lo = static_cast<uint32_t>(static_cast<uint64_t>(seconds) & 0xFFFFFFFF);
  mtime_hi = static_cast<int16_t>(seconds >> 32);
}

HostInfo HostInfo::Make(HostStat::Kind kind, uint16_t mode, const HostOwner* owner,
                        int64_t mtime_sec, uint32_t mtime_nsec, int64_t size,
                        std::string_view link_target) {
  HostInfo info;
  // kNone leaves kind_mode at 0, so known() is false and every other field stays 0.
  if (kind == HostStat::Kind::kNone) return info;
  // Bits of mode above the twelve permission bits are dropped. For example, a kind numbered 2 with
  // mode 0755 gives 0x21ED.
  info.kind_mode = static_cast<uint16_t>((static_cast<unsigned>(kind) << 12) | (mode & 07777));
  info.owner = owner != nullptr ? InternOwner(*owner) : 0;
  info.set_mtime_sec(mtime_sec);
  // Nanoseconds out of range are stored as 0 rather than carried into the seconds.
  info.mtime_nsec = mtime_nsec < 1000000000u ? mtime_nsec : 0;
  if (kind == HostStat::Kind::kLink) {
    info.size_lo = InternLinkTarget(link_target);
  } else {
    // A negative size is held at 0 and one above 48 bits at kMaxHostSize. The low 32 bits then go
    // to size_lo and the next 16 to size_hi.
    const int64_t held = size < 0 ? 0 : (size > kMaxHostSize ? kMaxHostSize : size);
    info.size_lo = static_cast<uint32_t>(held & 0xFFFFFFFF);
    info.size_hi = static_cast<uint16_t>(held >> 32);
  }
  return info;
}

HostInfo HostInfo::FromStat(const HostStat& stat) {
  Tables& t = TheTables();
  HostOwner owner{stat.uid, stat.gid, NameOf(t.user_names, stat.uid, true),
                  NameOf(t.group_names, stat.gid, false)};
  return Make(stat.kind, stat.mode, &owner, stat.mtime_sec, stat.mtime_nsec, stat.size,
              stat.link_target);
}

HostStat HostInfo::ToStat() const {
  HostStat stat;
  stat.kind = kind();
  stat.mode = mode();
  // With no owner entry, uid and gid keep HostStat's defaults.
  if (const HostOwner* o = owner_entry()) {
    stat.uid = o->uid;
    stat.gid = o->gid;
  }
  stat.mtime_sec = mtime_sec();
  stat.mtime_nsec = mtime_nsec;
  stat.size = size();
  stat.link_target = link_target();
  return stat;
}

// record is left out, so the same entry held in another media record still counts as unchanged.
bool HostInfo::SameAs(const HostInfo& other) const {
  return kind_mode == other.kind_mode && owner == other.owner && mtime_lo == other.mtime_lo &&
         mtime_hi == other.mtime_hi && mtime_nsec == other.mtime_nsec && size_lo == other.size_lo &&
         size_hi == other.size_hi;
}

uint32_t OwnerTable::IndexOf(uint16_t interned) {
  const HostOwner* o = OwnerAt(interned);
  if (o == nullptr) return 0;
  // index_ is indexed directly by the program's interned number and grown with zeros to reach it.
  // For example, interned 7, first met when two owners are already here, becomes 3.
  if (index_.size() <= interned) index_.resize(interned + size_t{1}, 0);
  if (index_[interned] == 0) {
    owners_.push_back({o->uid, o->gid, o->user, o->group});
    index_[interned] = static_cast<uint32_t>(owners_.size());
  }
  return index_[interned];
}

volume::HostEntryFields ToFields(const HostInfo& info, OwnerTable& owners) {
  volume::HostEntryFields f;
  f.kind = static_cast<volume::HostKind>(info.kind());
  f.mode = info.mode();
  f.owner = owners.IndexOf(info.owner);
  f.mtime_sec = info.mtime_sec();
  f.mtime_nsec = info.mtime_nsec;
  // A directory is always written with size 0.
  f.size = info.IsDirectory() ? 0 : info.size();
  if (info.IsLink()) f.link_target = info.link_target();
  return f;
}

HostInfo FromFields(const volume::HostEntryFields& fields,
                    const std::vector<volume::HostOwnerFields>& owners,
                    std::vector<uint16_t>& interned) {
  HostInfo info =
      HostInfo::Make(static_cast<HostStat::Kind>(fields.kind), fields.mode, nullptr,
                     fields.mtime_sec, fields.mtime_nsec, fields.size, fields.link_target);
  // An owner index of 0, or one past the container's table, leaves the info without an owner.
  if (fields.owner == 0 || fields.owner > owners.size()) return info;
  // resize keeps the indexes already found and only adds zeros, so one vector serves every entry
  // of the container.
  interned.resize(owners.size(), 0);
  uint16_t& index = interned[fields.owner - 1];
  if (index == 0) {
    const volume::HostOwnerFields& o = owners[fields.owner - 1];
    // When the program's table is full, InternOwner gives 0; the owner then stays unknown and is
    // tried again for the next entry that names it.
    index = InternOwner(HostOwner{o.uid, o.gid, o.user, o.group});
  }
  info.owner = index;
  return info;
}

bool HostInfoFits(const HostInfo& info, const FileVersion* version) {
  // A missing version stands for a directory, so only directory information fits it.
  if (version == nullptr) return info.IsDirectory();
  if (info.IsDirectory() || !info.known()) return false;
  const int32_t held = version->file_info.size;
  // A link's catalog size must equal its target's length. A file's must equal its size held at
  // kHeldSize, so a 3 GiB file fits only a field of 0x7FFFFFFF.
  if (info.IsLink()) return held == static_cast<int32_t>(info.size());
  return held == HeldSize(info.size());
}

int64_t CatalogSize(const FileVersion& version) {
  const int32_t held = version.file_info.size;
  // Only a field at its limit defers to the host size. A link's size is its target length, and
  // unknown information has no size, so in both cases the field's own value is kept.
  if (held == kHeldSize && version.host.known() && !version.host.IsLink())
    return version.host.size();
  return held;
}

int64_t BackedUpSize(const FileVersion& version) {
  const int32_t held = version.backup_info.size;
  if (held == kHeldSize && version.host.known() && !version.host.IsLink())
    return version.host.size();
  return held;
}

}  // namespace qv::catalog
