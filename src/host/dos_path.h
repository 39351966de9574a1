// DOS paths ("C:\DOCS\REPORT.TXT") as the program speaks them, resolved without touching
// the disk: "." and ".." are taken apart inside the path and can never climb above the
// drive's root. Also the DOS attribute bits and the wildcard match of the directory search.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_attributes.h"
#include "host/io_result.h"

namespace qv {

// A fully resolved path: a drive letter (upper case, 'A' to 'Z') and the names below its
// root, none of them empty, ".", ".." or holding "\", "/" or NUL.
struct DosPath {
  char drive = 'C';
  std::vector<std::string> parts;

  bool IsRoot() const { return parts.empty(); }
  // "C:\" for a root, else "C:\DOCS\REPORT.TXT".
  std::string ToString() const;
  // The parts joined with "\" and a leading "\" ("\" for the root): the form of a
  // drive's current directory.
  std::string DirString() const;
  // The parts joined with "/" (empty for the root), each in its host form (HostNameOfDos):
  // the host path below the drive's root.
  std::string RelativeHostPath() const;
};

// A host name holding "\" (systemd's escaped unit names) is held in DOS names with each
// "\" as the private-use character U+F05C, whose UTF-8 bytes stand where the "\" stood, so
// that no DOS path splits it; wherever a name goes to the host it is turned back. A host
// name that holds U+F05C itself cannot be told apart from such a name and is never listed.
inline constexpr std::string_view kHeldBackslash = "\xEF\x81\x9C";
// Whether `name` holds U+F05C.
bool HoldsHeldBackslash(std::string_view name);
// The DOS form of a host name ("\" to U+F05C) and the host form of a DOS name (U+F05C to
// "\"); a name without either comes back as it was.
std::string DosNameOfHost(std::string_view host_name);
std::string HostNameOfDos(std::string_view dos_name);

// Resolves `path` against the current drive and that drive's current directory.
// `current_dir(drive)` returns the current directory of a drive as DirString() gives it.
// A path with a drive letter and no "\" after the colon ("D:DATA") is relative to D's
// current directory, as on DOS. Empty components ("C:\A\\B", a trailing "\") are skipped.
// Returns kPathNotFound when ".." would climb above the root, a component holds "/" or
// NUL, or the drive letter is not a letter.
template <typename CurrentDir>
IoResult ResolveDosPath(std::string_view path, char current_drive, CurrentDir&& current_dir,
                        DosPath* out);

// The same with the current directory given for the one drive the path can be relative to.
IoResult ResolveDosPathIn(std::string_view path, char current_drive,
                          const std::string& dir_of_drive_in_path, DosPath* out);

// The drive letter a path names ('A'..'Z', upper case), or `current_drive` without one.
char DriveOfPath(std::string_view path, char current_drive);

// A ":" separates a drive only as the second character of a path, after its letter
// ("C:\DOCS", "C:REPORT.TXT"); anywhere else it belongs to a name, as host names may hold
// one ("Dpkg::Deps.3perl.gz", "backup-10:30.tar").
bool HasDrivePrefix(std::string_view path);
// Where the name part of a path starts: after its last "\", or after its drive prefix when
// it has no "\" ("C:NAME"); 0 for a bare name.
size_t DosNameStart(std::string_view path);
// The name part of a path (empty for "C:\" or "C:").
std::string_view DosNamePart(std::string_view path);

// DOS wildcard match, case ignored (both sides folded with NationalUpCase). Name and mask
// are each split at their last "." into a base and an extension ("README" has an empty
// extension, ".profile" an empty base); the two halves are matched separately. "*"
// matches any run of characters of its half, "?" one character or, at the end of the
// name's half, none ("???" matches "AB"). So "*.*" matches every name and "*" only names
// without an extension.
bool MatchDosMask(std::string_view name, std::string_view mask);

// The same match with the mask folded once, for the many names of one directory search.
// Matches() folds each name into buffers the object keeps, so a search allocates nothing
// per name.
class DosMask {
 public:
  explicit DosMask(std::string_view mask);
  bool Matches(std::string_view name);

 private:
  std::u32string base_, ext_;  // the folded mask's halves
  std::u32string name_;        // scratch: the folded name
  bool everything_ = false;    // both halves only "*" (as "*.*"): every name matches
};

}  // namespace qv

#include "host/dos_path_impl.h"
