/*
 * Counts what a backup set's selection left out, by reason, and turns the counts into message
 * text. CountLeftOut walks each drive's tree through Walk, which tests each file against a stack
 * of specification lists: the set's own, then each directory's, pushed on entry and popped on
 * leaving. It then adds the set's unlisted and refused paths. LeftOutLines prints a heading and
 * one line per reason with a nonzero count.
 */
#include "catalog/left_out.h"

#include <string_view>

#include "base/program_state.h"
#include "catalog/entries.h"
#include "catalog/selection.h"

namespace qv::catalog {

namespace {

// The directory's lists as ApplySelection builds them: the set's, then each directory's own
// selection masks on the way down (at most 64 lists).
void Walk(const DirectoryEntry& directory, std::vector<const SpecList*>& lists, bool mark_empty,
          uint8_t excluded, LeftOut* out) {
  SpecList local;
  bool added = false;
  // The stack holds at most 64 lists, so a directory deeper than that has its own specification
  // ignored; `local` lives on this frame, so its pointer must be popped before returning.
  if (lists.size() <= 63 && !directory.local_spec.empty()) {
    local = ParseSpecList(directory.local_spec);
    lists.push_back(&local);
    added = true;
  }
  std::u32string folded;
  for (int32_t i = 0, n = directory.Count(); i < n; ++i) {
    const CatalogEntry* entry = directory.EntryAt(i);
    if (entry == nullptr) continue;
    if (entry->IsLink()) {
      Walk(static_cast<const SubdirLink*>(entry)->directory(), lists, mark_empty, excluded, out);
      continue;
    }
    const auto* file = static_cast<const FileEntry*>(entry);
    const FileVersion* newest = file->Newest();
    if (newest == nullptr || newest->IsBackedUp()) continue;
    auto path = [&] {
      std::string p = directory.path();
      p += '\\';
      p += file->GetName();
      return p;
    };
    // A marked file is selected. It counts only as empty (size 0, empty files not marked, not
    // pending) and never goes on to the mask or hidden checks.
    if (newest->IsMarked()) {
      if (!mark_empty && newest->file_info.size == 0 && !newest->IsPending())
        out->Add(path(), LeftOut::kEmpty);
      continue;
    }
    FoldNameInto(file->NameKey(), &folded);
    const uint8_t attr = file->Oldest() != nullptr ? file->Oldest()->file_info.attr : 0;
    // The mask is tested before the attribute, so a file both masked and hidden counts once, as
    // kExcludedByMask.
    if (!SelectionIncludes(lists, folded))
      out->Add(path(), LeftOut::kExcludedByMask);
    else if ((attr & excluded) != 0)
      out->Add(path(), LeftOut::kHidden);
  }
  if (added) lists.pop_back();
}

}  // namespace

int32_t LeftOut::Total() const {
  int32_t total = 0;
  for (int32_t c : counts) total += c;
  return total;
}

LeftOut CountLeftOut(const BackupSet& set) {
  LeftOut out;
  const SpecList global = ParseSpecList(set.global_spec);
  const bool mark_empty = MarkEmptyFiles();
  const uint8_t excluded = ExcludedAttributes();
  for (int32_t i = 0; i < set.DriveCount(); ++i) {
    const DriveEntry* drive = set.DriveAt(i);
    if (drive == nullptr) continue;
    std::vector<const SpecList*> lists{&global};
    Walk(drive->root(), lists, mark_empty, excluded, &out);
  }
  for (const auto& [path, kind] : set.unlisted.paths)
    if (kind != UnlistedEntries::Kind::kLink) out.Add(path, LeftOut::kNotFile);
  for (const std::string& path : set.unlisted.refused) out.Add(path, LeftOut::kHostRule);
  return out;
}

std::string LeftOutReasonLine(LeftOut::Reason reason, int32_t count) {
  const FormatValue value[] = {FormatValue::Number(count)};
  // The message number is the base plus the reason: kEmpty (1) gives 7273.
  return ProgramStrings().Format(static_cast<uint16_t>(kMsgLeftOutReason + reason), value);
}

std::string LeftOutLines(const LeftOut& left) {
  if (left.Total() == 0) return {};
  std::string text = ProgramStrings().Get(kMsgLeftOutHeading);
  for (size_t r = 0; r < LeftOut::kReasons; ++r) {
    if (left.counts[r] == 0) continue;
    text += '\n';
    text += LeftOutReasonLine(static_cast<LeftOut::Reason>(r), left.counts[r]);
  }
  return text;
}

}  // namespace qv::catalog
