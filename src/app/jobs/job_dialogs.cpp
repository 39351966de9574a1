/*
 * Builds the rebuild dialog and the two disk-number dialogs in code and runs them modally through
 * Program::ExecuteDialog. Each runner fills a packed record whose fields line up with the
 * data-bearing controls in the order they are added: input lines as length-prefixed byte strings,
 * the radio buttons as a 16-bit index. It then executes the dialog with that record and, on OK,
 * turns the record back into the job's answer.
 */
#include "app/jobs/job_dialogs.h"

#include <array>
#include <cstring>
#include <string>

#include "base/program_state.h"
#include "framework/stream/object_stream.h"
#include "framework/ui/controls.h"
#include "util/text_routines.h"

namespace qv::app {

using namespace qv::ui;

namespace {

// A string record as an input line exchanges it: a length byte, then at most Max bytes.
template <size_t Max>
struct TextField {
  // Byte 0 holds the length and bytes 1 to Max hold the text, so TextField<8> takes 9 bytes.
  std::array<uint8_t, Max + 1> bytes{};
  void Set(std::string_view text) {
    std::string_view cut = stream::CutAtCharBoundary(text, Max);
    // Zeroing first leaves no bytes of an earlier, longer text behind the new one.
    bytes.fill(0);
    bytes[0] = uint8_t(cut.size());
    std::memcpy(bytes.data() + 1, cut.data(), cut.size());
  }
  std::string Text() const {
    // The length byte is bounded by Max, so a length too large for the field never reads past the
    // array: with Max 4 and a length byte of 9, four bytes come back.
    return std::string(reinterpret_cast<const char*>(bytes.data() + 1),
                       std::min<size_t>(bytes[0], Max));
  }
};

#pragma pack(push, 1)
// Packing removes padding, so the record is exactly the bytes the controls exchange: 9 for the
// name, 2 for the drive and 2 for the media, 13 in all.
struct RebuildRecord {
  TextField<8> name;
  TextField<1> drive;
  uint16_t media = 0;  // 0 disk, 1 tape
};
struct DiskNumberRecord {
  TextField<4> number;
};
#pragma pack(pop)

std::unique_ptr<Dialog> NewCentredDialog(int width, int height, uint16_t title, uint16_t help) {
  auto d = std::make_unique<Dialog>(Rect(0, 0, width, height), ProgramStrings().Get(title));
  d->options |= ofCentered;
  d->helpCtx = help;
  return d;
}

}  // namespace

std::unique_ptr<Dialog> MakeRebuildDialog() {
  auto d = NewCentredDialog(45, 12, job_text::kRebuildTitle, hcRebuildDialog);
  // The 8- and 1-character limits of the two lines match TextField<8> and TextField<1> of
  // RebuildRecord.
  auto* name = d->Add(std::make_unique<InputLine>(Rect(21, 2, 31, 3), 8));
  d->Insert(std::make_unique<Label>(Rect(1, 2, 20, 3), ProgramStrings().Get(job_text::kRebuildName),
                                    name));
  auto* drive = d->Add(std::make_unique<InputLine>(Rect(21, 4, 24, 5), 1));
  d->Insert(std::make_unique<Label>(Rect(1, 4, 20, 5),
                                    ProgramStrings().Get(job_text::kRebuildDrive), drive));
  d->Insert(std::make_unique<RadioButtons>(Rect(29, 4, 40, 6),
                                           std::vector<std::string>{"~D~isk", "~T~ape"}));
  d->Insert(std::make_unique<Button>(Rect(10, 8, 23, 10), "~O~K", cmOK, bfDefault));
  d->Insert(std::make_unique<Button>(Rect(24, 8, 37, 10), "~C~ancel", cmCancel, bfNormal));
  d->SelectNext(true);
  // Selecting the name line last makes it the focused field, whatever SelectNext left selected.
  name->Select();
  return d;
}

std::unique_ptr<Dialog> MakeDiskNumberDialog(DiskDialogKind kind, int volume_count) {
  const bool reuse = kind == DiskDialogKind::kReuse;
  auto d = reuse ? NewCentredDialog(45, 10, job_text::kReuseTitle, hcReuseDialog)
                 : NewCentredDialog(45, 7, job_text::kCheckTitle, hcIntegrityDialog);
  // In the reuse dialog the note takes rows 2 and 3, so the number line moves down to row 5.
  const int y = reuse ? 5 : 2;
  if (reuse)
    d->Insert(std::make_unique<StaticText>(Rect(2, 2, 40, 4),
                                           ProgramStrings().Get(job_text::kReuseNote)));
  auto* line = d->Add(std::make_unique<InputLine>(Rect(30, y, 35, y + 1), 4));
  d->Insert(std::make_unique<Label>(
      Rect(1, y, 29, y + 1),
      ProgramStrings().Get(job_text::kDiskNumber) + std::to_string(volume_count) + ") ", line));
  // Three rows above the bottom edge, which is row 7 in the 10-row reuse dialog.
  const int by = d->size.y - 3;
  if (reuse) {
    d->Insert(std::make_unique<Button>(Rect(4, by, 15, by + 2), "~O~K", cmOK, bfDefault));
    d->Insert(std::make_unique<Button>(Rect(17, by, 28, by + 2), "~C~ancel", cmCancel, bfNormal));
    d->Insert(std::make_unique<Button>(Rect(30, by, 41, by + 2), "~H~elp", cmHelp, bfNormal));
  } else {
    // The 7-row dialog has its buttons beside the line's row below it.
    d->Insert(std::make_unique<Button>(Rect(9, 4, 20, 6), "~O~K", cmOK, bfDefault));
    d->Insert(std::make_unique<Button>(Rect(23, 4, 34, 6), "~C~ancel", cmCancel, bfNormal));
  }
  line->Select();
  return d;
}

std::optional<jobs::RebuildRequest> RunRebuildDialog(Program& program) {
  std::unique_ptr<Dialog> dialog = MakeRebuildDialog();
  RebuildRecord record;
  jobs::RebuildRequest request;
  record.name.Set(request.name);
  record.drive.Set(std::string(1, request.drive));
  record.media = 0;
  // Any result other than cmOK returns nothing, and the seeded defaults are dropped with the
  // record.
  if (program.ExecuteDialog(*dialog, &record) != cmOK) return std::nullopt;
  request.name = TrimBlanks(record.name.Text());
  const std::string drive = UpCaseText(TrimBlanks(record.drive.Text()));
  // A drive that is no letter keeps the proposed one.
  if (drive.size() == 1 && drive[0] >= 'A' && drive[0] <= 'Z') request.drive = drive[0];
  // Only index 1 means tape; any other value the buttons return is taken as disk.
  request.tape = record.media == 1;
  return request;
}

int RunDiskNumberDialog(Program& program, DiskDialogKind kind, int volume_count) {
  std::unique_ptr<Dialog> dialog = MakeDiskNumberDialog(kind, volume_count);
  DiskNumberRecord record;
  // The line starts at "1"; a cancelled dialog returns 0 without parsing anything.
  record.number.Set("1");
  if (program.ExecuteDialog(*dialog, &record) != cmOK) return 0;
  return jobs::ParseDiskNumber(record.number.Text(), volume_count);
}

}  // namespace qv::app
