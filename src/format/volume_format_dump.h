// A readable account of a volume file: its free header, its free chain and every item of
// the page scan, as JSON or as plain text. Used by `qvtool volume dump`.
// JSON strings carry the bytes of the medium, written as util/json_text.h describes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "format/free_chain.h"
#include "format/volume_format_file.h"

namespace qv::volume {

struct DumpSummary {
  bool IsVolume = false;  // page 0 could be read and holds a free header
  ChainProblem Chain = ChainProblem::kNone;
  int DamagedBlocks = 0;  // bad checksum, impossible header, bad signature, no file name
  int UnreadablePages = 0;
  std::vector<std::string> Problems;  // one line each, for the user
};

// Writes the dump through `write` in pieces. `json` chooses the form. Never fails: what
// is wrong with the file is in the summary (and, in text form, in the dump itself).
DumpSummary DumpVolume(VolumeFileIo& file, bool json,
                       const std::function<void(std::string_view)>& write);

}  // namespace qv::volume
