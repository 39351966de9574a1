/*
 * Turns DOS path text into resolved DosPath values and renders them, converts single names between
 * their host and DOS forms, and matches names against DOS wildcard masks. ResolveDosPath relies on
 * SplitDrive to take off the drive and on AppendComponents to fold each "\"-separated component
 * into the parts list. ToString, DirString and RelativeHostPath render that list. DosMask folds
 * its mask once into upper-cased code points split at the last dot. Matches folds each name the
 * same way into a reused buffer and matches the base and the extension separately with MatchHalf.
 */
#include "host/dos_path.h"

#include "host/national_case.h"

namespace qv {

std::string DosPath::ToString() const {
  std::string s{drive, ':'};
  // A root renders as "C:\"; otherwise each part gets a leading "\", so drive C with parts DOCS
  // and REPORT.TXT gives "C:" + "\DOCS" + "\REPORT.TXT".
  if (parts.empty()) return s + '\\';
  for (const std::string& p : parts) {
    s += '\\';
    s += p;
  }
  return s;
}

std::string DosPath::DirString() const {
  if (parts.empty()) return "\\";
  std::string s;
  for (const std::string& p : parts) {
    s += '\\';
    s += p;
  }
  return s;
}

std::string DosPath::RelativeHostPath() const {
  std::string s;
  for (const std::string& p : parts) {
    if (!s.empty()) s += '/';
    // Only names holding U+F05C go through the conversion; every other name is appended unchanged.
    if (HoldsHeldBackslash(p))
      s += HostNameOfDos(p);
    else
      s += p;
  }
  return s;
}

bool HoldsHeldBackslash(std::string_view name) {
  return name.find(kHeldBackslash) != std::string_view::npos;
}

std::string DosNameOfHost(std::string_view host_name) {
  std::string out;
  out.reserve(host_name.size());
  for (char c : host_name) {
    if (c == '\\')
      out += kHeldBackslash;
    else
      out += c;
  }
  return out;
}

std::string HostNameOfDos(std::string_view dos_name) {
  std::string out;
  out.reserve(dos_name.size());
  size_t pos = 0;
  for (;;) {
    const size_t at = dos_name.find(kHeldBackslash, pos);
    // When no marker is left, at is npos and at - pos is huge; substr clamps it, so the tail is
    // appended before the break. For "A" + marker + "B" this yields "A", then "\", then "B".
    out += dos_name.substr(pos, at - pos);
    if (at == std::string_view::npos) break;
    out += '\\';
    pos = at + kHeldBackslash.size();
  }
  return out;
}

namespace dos_path_detail {

IoResult AppendComponents(std::string_view text, std::vector<std::string>* parts) {
  size_t pos = 0;
  // The <= also visits the empty piece after a trailing "\". Setting pos to end + 1 past the last
  // piece ends the loop. Empty pieces such as those of "\A\" are skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\\', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root is an error rather than being clamped to the root.
      if (parts->empty()) return IoResult::kPathNotFound;
      parts->pop_back();
      continue;
    }
    // Pieces never hold "\" because the text is split on it. "/" or NUL would split or cut the
    // name on the host, so either one fails the whole path.
    if (part.find('/') != std::string_view::npos || part.find('\0') != std::string_view::npos)
      return IoResult::kPathNotFound;
    parts->emplace_back(part);
  }
  return IoResult::kOk;
}

bool SplitDrive(std::string_view path, char current_drive, char* drive, std::string_view* rest) {
  if (path.size() >= 2 && path[1] == ':') {
    char c = path[0];
    // A lower-case drive letter is upper-cased. Any other character before ":" rejects the path.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return false;
    *drive = c;
    *rest = path.substr(2);
    return true;
  }
  *drive = current_drive;
  *rest = path;
  return true;
}

}  // namespace dos_path_detail

IoResult ResolveDosPathIn(std::string_view path, char current_drive,
                          const std::string& dir_of_drive_in_path, DosPath* out) {
  return ResolveDosPath(
      path, current_drive, [&](char) -> const std::string& { return dir_of_drive_in_path; }, out);
}

char DriveOfPath(std::string_view path, char current_drive) {
  char drive = current_drive;
  std::string_view rest;
  // A prefix that SplitDrive rejects, such as "1:", falls back to the current drive instead of
  // failing.
  if (!dos_path_detail::SplitDrive(path, current_drive, &drive, &rest)) return current_drive;
  return drive;
}

bool HasDrivePrefix(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  const char c = path[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

size_t DosNameStart(std::string_view path) {
  const size_t slash = path.rfind('\\');
  if (slash != std::string_view::npos) return slash + 1;
  // "C:\X\NAME" gives 5, "C:NAME" gives 2, and a bare "NAME" gives 0.
  return HasDrivePrefix(path) ? 2 : 0;
}

std::string_view DosNamePart(std::string_view path) { return path.substr(DosNameStart(path)); }

namespace {

void FoldInto(std::string_view text, std::u32string* out) {
  out->clear();
  size_t pos = 0;
  while (pos < text.size()) out->push_back(NationalUpCase(DecodeUtf8(text, pos)));
}

void SplitAtLastDot(std::u32string_view s, std::u32string_view* base, std::u32string_view* ext) {
  // Split at the last dot, "A.B.C" gives base "A.B" and extension "C". A name without a dot gets
  // an empty extension.
  size_t dot = s.rfind(U'.');
  if (dot == std::u32string_view::npos) {
    *base = s;
    *ext = {};
  } else {
    *base = s.substr(0, dot);
    *ext = s.substr(dot + 1);
  }
}

bool OnlyStars(std::u32string_view half) {
  // An empty half is not counted as all stars, so "*." with its empty extension does not match
  // everything.
  return !half.empty() && half.find_first_not_of(U'*') == std::u32string_view::npos;
}

// Glob over one half. Iterative with one backtrack point for the last "*", so the cost
// stays linear in practice and never explodes on masks like "*a*a*a*". A "*" of the mask
// is a wildcard even where the name holds a "*" itself (a legal character of host names).
bool MatchHalf(std::u32string_view name, std::u32string_view mask) {
  // star_m is the last "*" seen and star_n the name position where it began. On a mismatch,
  // matching resumes just after that star with one more name character consumed. For "ABC" against
  // "*C", the star skips "A" and then "B", and "C" matches.
  size_t n = 0, m = 0, star_m = std::u32string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == U'*') {
      star_m = m++;
      star_n = n;
    } else if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (star_m != std::u32string_view::npos) {
      m = star_m + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  // The name is used up: what is left of the mask may only be "?" (matching nothing at the
  // end of a name, as on DOS) and "*".
  for (; m < mask.size(); ++m)
    if (mask[m] != U'?' && mask[m] != U'*') return false;
  return true;
}

}  // namespace

DosMask::DosMask(std::string_view mask) {
  std::u32string folded;
  FoldInto(mask, &folded);
  std::u32string_view base, ext;
  SplitAtLastDot(folded, &base, &ext);
  base_ = base;
  ext_ = ext;
  // With both halves only stars, Matches returns true without folding the name.
  everything_ = OnlyStars(base_) && OnlyStars(ext_);
}

bool DosMask::Matches(std::string_view name) {
  if (everything_) return true;
  // name_ is cleared and refilled on each call, so repeated matches reuse its storage.
  FoldInto(name, &name_);
  std::u32string_view base, ext;
  SplitAtLastDot(name_, &base, &ext);
  return MatchHalf(base, base_) && MatchHalf(ext, ext_);
}

bool MatchDosMask(std::string_view name, std::string_view mask) {
  // A fresh DosMask is built on every call, so the mask is folded again each time.
  return DosMask(mask).Matches(name);
}

}  // namespace qv
