// Which disk is in the destination drive: a disk of this set (and its number), a disk of
// another set, a blank one, or none. The volume file carries no mark of its set, so a disk is
// known by its file's name and by its blocks: a volume file of the set's name whose records,
// at the pages the catalog gives, are not the blocks the catalog says lie there belongs to
// another set (one that happens to share the name).
#include <algorithm>
#include <array>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "format/block_record_file.h"
#include "host/national_case.h"
#include "volume/volume_ops.h"

namespace qv::volume {

namespace {

// Records compared before a volume file is taken for another set's: one damaged header
// must not make a disk of the set a stranger.
constexpr int kRecordsCompared = 3;

bool SameName(std::string_view a, std::string_view b) {
  return NationalUpCaseText(a) == NationalUpCaseText(b);
}

// Whether the file starts with a volume's free header.
bool IsVolumeFile(VolumeFileIo& file) {
  std::array<uint8_t, 2> signature{};
  if (file.ReadAt(0, signature) != 0) return false;
  return LoadU16(signature.data()) == kFreeHeaderSignature;
}

}  // namespace

SetIdentity IdentityOf(const catalog::BackupSet& set, const Volume& volume, VolumeFileIo& file) {
  if (!volume.block_refs()) return SetIdentity::kUnknown;
  int compared = 0;
  BlockRecord record;
  std::vector<uint8_t> scratch;
  for (const ListNode* p = volume.block_refs()->First();
       p != nullptr && compared < kRecordsCompared; p = p->Next()) {
    const auto* ref = static_cast<const BlockRef*>(p);
    const catalog::FileVersion* version = ref->version;
    if (version == nullptr || ref->locator == nullptr || set.IsBadPagesVersion(version)) continue;
    record.Header = BlockHeader{};
    const RecordReadResult r = ReadBlockRecordAt(file, ref->locator->start_page, record, scratch);
    // A page that cannot be read tells nothing of the disk.
    if (r.IoResult != 0) continue;
    ++compared;
    // The header as the backup wrote it: what no catalog edit changes. A record whose data
    // are damaged still has it.
    const BlockHeader& h = record.Header;
    if (r.Status != RecordStatus::kShortHeader && h.Signature == kBlockSignature &&
        h.BlockNumber == ref->locator->block_number && h.PageCount == ref->locator->page_count &&
        h.FileSize == version->file_info.size &&
        h.FileTime == static_cast<uint32_t>(version->file_info.time))
      return SetIdentity::kThisSet;
  }
  return compared > 0 ? SetIdentity::kAnotherSet : SetIdentity::kUnknown;
}

DiskInDrive LookAtDrive(catalog::BackupSet& set, int wanted) {
  Host& host = CurrentHost();
  const char drive = set.dest_drive;
  DiskInDrive none;
  if (!host.Drive(drive).ready) return none;
  none.kind = DiskInDrive::Kind::kBlank;
  Host::DirectoryNames names;
  if (!Ok(host.ListNames(std::string(1, drive) + ":", "*.*", &names))) return none;
  struct Candidate {
    int rank;  // 0 the wanted volume of the set, 1 another of its name, 2 another name
    int number;
    std::string base;
    std::string name;
  };
  std::vector<Candidate> candidates;
  for (const std::string& name : names.files) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;
    const std::optional<int> number =
        VolumeNumberOfExtension(std::string_view(name).substr(dot + 1));
    if (!number) continue;
    std::string base = name.substr(0, dot);
    const bool ours = SameName(base, set.base_name);
    candidates.push_back({ours ? (*number == wanted ? 0 : 1) : 2, *number, std::move(base), name});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
  for (const Candidate& c : candidates) {
    int io = 0;
    std::unique_ptr<HostVolumeFile> file =
        HostVolumeFile::Open(std::string(1, drive) + ":\\" + c.name, io, OpenMode::kRead);
    if (!file) continue;
    if (!IsVolumeFile(*file)) {
      file->Close();
      continue;
    }
    DiskInDrive found;
    found.disk = c.number;
    found.set_name = c.base;
    found.kind = DiskInDrive::Kind::kOfAnotherSet;
    if (c.rank < 2) {
      const Volume* volume = set.volumes().VolumeAt(c.number);
      if (volume == nullptr || IdentityOf(set, *volume, *file) != SetIdentity::kAnotherSet)
        found.kind = DiskInDrive::Kind::kOfThisSet;
    }
    file->Close();
    return found;
  }
  return none;
}

std::string DiskInDriveText(const DiskInDrive& in) {
  const std::array<FormatValue, 2> values = {FormatValue::Number(in.disk),
                                             FormatValue::Text(in.set_name)};
  switch (in.kind) {
    case DiskInDrive::Kind::kNotReady:
      return ProgramStrings().Get(kMsgNoDiskInDrive);
    case DiskInDrive::Kind::kBlank:
      return ProgramStrings().Get(kMsgBlankDiskInDrive);
    case DiskInDrive::Kind::kOfThisSet:
      return ProgramStrings().Format(kMsgDiskOfThisSet, values);
    case DiskInDrive::Kind::kOfAnotherSet:
      return ProgramStrings().Format(kMsgDiskOfAnotherSet, values);
  }
  return {};
}

}  // namespace qv::volume
