/*
 * Folds names into the national upper case as UTF-32, splits specification texts into include and
 * exclude masks, and decides whether a name is selected. ParseSpecList folds each mask with
 * FoldName, so masks and names are compared in the same folded form. Callers fold each name once,
 * reusing a buffer through FoldNameInto, and pass it to SelectionIncludes, which scans every token
 * of every list.
 */
#include "catalog/selection.h"

#include "host/national_case.h"
#include "util/text_routines.h"

namespace qv::catalog {

void FoldNameInto(std::string_view name, std::u32string* out) {
  out->clear();
  // An ASCII character is its own UTF-8 form and folds to an ASCII character, so such a
  // name needs no round trip through the folded text.
  bool ascii = true;
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    for (char c : name) out->push_back(NationalUpCase(static_cast<unsigned char>(c)));
    return;
  }
  // A non-ASCII name is upper-cased as text first, then decoded one code point at a time;
  // DecodeUtf8 advances pos past each one.
  const std::string upper = NationalUpCaseText(name);
  size_t pos = 0;
  while (pos < upper.size()) out->push_back(DecodeUtf8(upper, pos));
}

std::u32string FoldName(std::string_view name) {
  std::u32string out;
  out.reserve(name.size());
  FoldNameInto(name, &out);
  return out;
}

SpecList ParseSpecList(std::string_view text) {
  SpecList list;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    size_t start = pos;
    while (pos < text.size() && text[pos] != ' ') ++pos;
    // Only trailing blanks leave pos at start, so the loop ends there.
    if (pos == start) break;
    std::u32string token = FoldName(text.substr(start, pos - start));
    // The cut counts folded code points and comes before the "-" is removed, so an excluded mask
    // keeps at most 49 characters.
    if (token.size() > 50) token.resize(50);
    SpecToken t;
    // A lone "-" yields an exclude token with an empty mask.
    if (!token.empty() && token[0] == U'-') {
      t.exclude = true;
      token.erase(0, 1);
    }
    t.mask = std::move(token);
    list.push_back(std::move(t));
  }
  return list;
}

bool TokenMatches(const SpecToken& token, const std::u32string& folded_name) {
  return token.mask == U"*.*" || MatchFoldedMask(folded_name, token.mask);
}

bool SelectionIncludes(const std::vector<const SpecList*>& lists, const std::u32string& folded) {
  bool include = false;
  for (const SpecList* list : lists)
    for (const SpecToken& token : *list)
      if (TokenMatches(token, folded)) include = !token.exclude;
  return include;
}

}  // namespace qv::catalog
