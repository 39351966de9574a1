// Selection by specification lists: texts of masks separated by blanks, each including a
// name or (with a leading "-") excluding it; the last mask that matches decides and a name
// no mask matches is excluded. Masks and names are compared after folding both with the
// national upper case, since no mask ever told cases apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::catalog {

struct SpecToken {
  bool exclude = false;
  std::u32string mask;  // without the "-", folded
};
using SpecList = std::vector<SpecToken>;

// Splits a specification text into its masks (each cut to its first 50 characters).
SpecList ParseSpecList(std::string_view text);
// The folded form a name is matched in.
std::u32string FoldName(std::string_view name);
// The same into `out`, which keeps its room for the next name.
void FoldNameInto(std::string_view name, std::u32string* out);
// Whether the token's mask matches the name: "*.*" matches every name (a name here may hold
// more than one "."), any other mask is walked as MatchMask walks it.
bool TokenMatches(const SpecToken& token, const std::u32string& folded_name);
// True when the lists include the name.
bool SelectionIncludes(const std::vector<const SpecList*>& lists, const std::u32string& folded);

}  // namespace qv::catalog
