/*
 * Walks and rewrites the free-extent chain of a volume file. ReadFreeChain reads page 0 and then
 * follows each link. It keeps an extent only once the head's signature and length check out, and
 * it requires every next link to lie past the extent before it. The first bad link stops the walk
 * and is classified. WriteFreeChain validates every run before it writes anything, then writes the
 * header and each run's head in order.
 */
#include "format/free_chain.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qv::volume {

const char* ChainProblemText(ChainProblem problem) {
  switch (problem) {
    case ChainProblem::kNone:
      return "none";
    case ChainProblem::kHeaderUnreadable:
      return "the free header cannot be read";
    case ChainProblem::kNotAVolume:
      return "page 0 holds no free header";
    case ChainProblem::kOutsideFile:
      return "link points outside the file";
    case ChainProblem::kNotAnExtent:
      return "link points at a page that is no free extent";
    case ChainProblem::kBadLength:
      return "extent length out of range";
    case ChainProblem::kLoop:
      return "link loops back into the chain";
    case ChainProblem::kOutOfOrder:
      return "link points backwards";
    case ChainProblem::kOverlap:
      return "link points inside the extent it leaves";
    case ChainProblem::kReadError:
      return "an extent head cannot be read";
  }
  // Reached only for a value outside the enumeration.
  return "?";
}

int32_t FreeChain::FreePages() const {
  int64_t total = 0;
  for (const ChainExtent& e : Extents) total += e.Length;
  // The extents kept lie inside the file and do not overlap, so the sum fits; the clamp
  // only guards a chain that someone filled by hand.
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

int32_t FreeChain::LargestExtent() const {
  int32_t largest = 0;
  for (const ChainExtent& e : Extents) largest = std::max(largest, e.Length);
  return largest;
}

FreeChain ReadFreeChain(VolumeFileIo& file) {
  FreeChain chain;
  const int64_t size = file.Size();
  // A negative size counts as an empty file, so any link then lies outside it.
  const int64_t filePages = size < 0 ? 0 : size / kPageSize;
  chain.FilePages = static_cast<int32_t>(std::min<int64_t>(filePages, INT32_MAX));

  std::array<uint8_t, kFreeHeaderSize> headerBytes{};
  chain.IoResult = file.ReadAt(0, headerBytes);
  if (chain.IoResult != 0) {
    chain.Problem = ChainProblem::kHeaderUnreadable;
    return chain;
  }
  chain.Header = DecodeFreeHeader(headerBytes);
  if (chain.Header.Signature != kFreeHeaderSignature) {
    chain.Problem = ChainProblem::kNotAVolume;
    return chain;
  }

  // Each accepted link points past the end of the extent before it, so the walk visits at
  // most FilePages extents.
  int64_t page = chain.Header.FirstFreePage;
  int64_t lowest = 1;  // the first page the next link may point at
  auto cut = [&](ChainProblem problem) {
    chain.Problem = problem;
    chain.ProblemPage = static_cast<int32_t>(page);
  };
  while (page != 0) {
    // A link below lowest is classified three ways. With extents at 3 (2 pages) and 10 (4 pages),
    // lowest is 14: a link to 10 is a loop, a link to 12 an overlap (past the last extent's
    // start), and a link to 4 or 5 is out of order.
    if (page < lowest) {
      // Page 0 ends the loop normally, so only a negative link reaches here.
      if (page < 1) {
        cut(ChainProblem::kOutsideFile);
      } else {
        // Extents ascend by Page because each accepted link lies past the previous extent, so a
        // binary search finds an exact start.
        auto it = std::lower_bound(
            chain.Extents.begin(), chain.Extents.end(), page,
            [](const ChainExtent& e, int64_t p) { return static_cast<int64_t>(e.Page) < p; });
        if (it != chain.Extents.end() && it->Page == page) {
          cut(ChainProblem::kLoop);
        } else if (!chain.Extents.empty() && page > chain.Extents.back().Page) {
          cut(ChainProblem::kOverlap);
        } else {
          cut(ChainProblem::kOutOfOrder);
        }
      }
      break;
    }
    if (page >= filePages) {
      cut(ChainProblem::kOutsideFile);
      break;
    }
    std::array<uint8_t, kExtentHeadSize> headBytes{};
    int io = file.ReadAt(page * kPageSize, headBytes);
    if (io != 0) {
      chain.IoResult = io;
      cut(ChainProblem::kReadError);
      break;
    }
    ExtentHead head = DecodeExtentHead(headBytes);
    if (head.Signature != kExtentSignature) {
      cut(ChainProblem::kNotAnExtent);
      break;
    }
    // An extent is kept only when all its pages lie inside the file; page is 64-bit, so the sum
    // cannot overflow.
    if (head.Length < 1 || page + head.Length > filePages) {
      cut(ChainProblem::kBadLength);
      break;
    }
    chain.Extents.push_back({static_cast<int32_t>(page), head.Length, head.Next});
    lowest = page + head.Length;
    page = head.Next;
  }
  return chain;
}

ChainWriteResult WriteFreeChain(VolumeFileIo& file, const FreeHeader& header,
                                std::span<const FreeRun> runs) {
  ChainWriteResult result;
  // All runs are checked before anything is written, so a bad list writes nothing. A start below
  // lowest catches page 0 as well as descending or overlapping runs, and the 64-bit lowest keeps
  // Page + Length from overflowing.
  int64_t lowest = 1;
  for (const FreeRun& run : runs) {
    if (run.Page < lowest || run.Length < 1) {
      result.Step = ChainWriteStep::kBadRuns;
      result.Page = run.Page;
      return result;
    }
    lowest = static_cast<int64_t>(run.Page) + run.Length;
  }

  FreeHeader stored = header;
  // FirstFreePage always comes from the runs, whatever the caller's header holds.
  stored.FirstFreePage = runs.empty() ? 0 : runs.front().Page;
  std::array<uint8_t, kFreeHeaderSize> headerBytes{};
  EncodeFreeHeader(stored, headerBytes);
  // The header goes first; a failure on a later extent head leaves the header and the heads before
  // it already written.
  result.IoResult = file.WriteAt(0, headerBytes);
  if (result.IoResult != 0) {
    result.Step = ChainWriteStep::kHeader;
    return result;
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    ExtentHead head;
    head.Length = runs[i].Length;
    // Each head links to the next run's first page; the last head's 0 ends the chain.
    head.Next = i + 1 < runs.size() ? runs[i + 1].Page : 0;
    std::array<uint8_t, kExtentHeadSize> headBytes{};
    EncodeExtentHead(head, headBytes);
    result.IoResult = file.WriteAt(static_cast<int64_t>(runs[i].Page) * kPageSize, headBytes);
    if (result.IoResult != 0) {
      result.Step = ChainWriteStep::kExtent;
      result.Page = runs[i].Page;
      return result;
    }
  }
  return result;
}

}  // namespace qv::volume
