// DOS attribute bits as the host's directory search and attribute calls give them.
#pragma once

#include <cstdint>

namespace qv {

// DOS attribute bits.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
// Set on a regular file its owner may execute (DOS never set it on files; it gives a
// restored script its execute permission back).
inline constexpr uint8_t kAttrExecute = 0x40;
// Every entry the directory search can find (DOS's AnyFile).
inline constexpr uint8_t kAttrAnyFile = 0x3F;
// A search bit of this host alone: the search also lists symbolic links, as entries whose
// SearchRec::host says so (host.h). A reading of the source drives asks for them; every
// other search (file operations, lists) leaves links out and so never follows one.
inline constexpr uint8_t kAttrFindLinks = 0x80;

}  // namespace qv
