// The free chain of a volume file: the FreeHeader on page 0 names the first free extent;
// each extent's first page starts with an ExtentHead naming the next one. The writer keeps
// the extents in ascending page order, so the reader insists on it: every link must point
// past the end of the extent it leaves. That bounds a walk by the file's page count, so a
// damaged chain that loops, runs backwards, overlaps itself or leaves the file is cut
// where it goes wrong and the cut is reported; the extents before it are kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/volume_format.h"
#include "format/volume_format_file.h"

namespace qv::volume {

struct ChainExtent {
  int32_t Page = 0;    // first page of the extent
  int32_t Length = 0;  // pages
  int32_t Next = 0;    // the link as stored
  bool operator==(const ChainExtent&) const = default;
};

enum class ChainProblem {
  kNone,
  kHeaderUnreadable,  // page 0 could not be read (IoResult says why)
  kNotAVolume,        // page 0 does not start with "!d": no chain is walked
  kOutsideFile,       // a link points at page 0, below it, or at or past the end of the file
  kNotAnExtent,       // the page a link points at does not start with "!a"
  kBadLength,         // an extent of length 0 or less, or one running past the end of the file
  kLoop,              // a link points back at an extent already in the chain
  kOutOfOrder,        // a link points backwards, at a page not in the chain
  kOverlap,           // a link points inside the extent it leaves
  kReadError,         // an extent head could not be read (IoResult says why)
};

const char* ChainProblemText(ChainProblem problem);

struct FreeChain {
  FreeHeader Header;                 // as stored on page 0
  int32_t FilePages = 0;             // whole pages of the file (size div 512)
  std::vector<ChainExtent> Extents;  // the sound part of the chain, in chain order
  ChainProblem Problem = ChainProblem::kNone;
  int32_t ProblemPage = 0;  // the page the bad link (or FirstFreePage) pointed at
  int IoResult = 0;

  // The totals that a load recomputes from the extents (the stored ones are not used).
  int32_t FreePages() const;
  int32_t LargestExtent() const;
};

// Reads page 0 and walks the chain. Never fails outright: whatever went wrong is in
// Problem, and Extents holds the extents read before it.
FreeChain ReadFreeChain(VolumeFileIo& file);

struct FreeRun {
  int32_t Page = 0;
  int32_t Length = 0;
};

enum class ChainWriteStep { kDone, kBadRuns, kHeader, kExtent };

struct ChainWriteResult {
  ChainWriteStep Step = ChainWriteStep::kDone;  // where it stopped
  int IoResult = 0;
  int32_t Page = 0;  // the extent being written when Step is kExtent
};

// Writes the header on page 0 with FirstFreePage set to the first run (0 for none), then
// an ExtentHead on the first page of each run, linked in the order given. The runs must
// ascend, not overlap and start at page 1 or later, each at least one page long;
// otherwise nothing is written (kBadRuns). The other header fields are written as given.
ChainWriteResult WriteFreeChain(VolumeFileIo& file, const FreeHeader& header,
                                std::span<const FreeRun> runs);

}  // namespace qv::volume
