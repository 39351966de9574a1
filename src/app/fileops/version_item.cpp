/*
 * Builds the texts of a version-list item: a replacement text wins over the version's name, and
 * the name is shown from after its last backslash.
 */
#include "app/fileops/version_item.h"

#include <cstdlib>

#include "catalog/entries.h"

namespace qv::app {

std::string_view ShownName(std::string_view n) {
  for (size_t i = n.size(); i > 0; --i)
    if (n[i - 1] == '\\') return n.substr(i);
  return n;
}

// Written by hand: a directory of 200,000 versions is ordered with hundreds of thousands
// of these.
std::string_view AgeSuffix(const catalog::FileVersion& v, char (&buf)[8]) {
  if (v.file_info.attr & catalog::kAttrVolumeLabel) return {};
  // Age is the distance between the version and base numbers, either way round: version 5 and base
  // 2 give "(3)".
  int age = std::abs(int(v.version_number) - int(v.base_number));
  char digits[4];
  int n = 0;
  // Collects at most four digits, least significant first, so the text takes at most six of buf's
  // eight bytes.
  do digits[n++] = char('0' + age % 10);
  while ((age /= 10) != 0 && n < 4);
  size_t len = 0;
  buf[len++] = '(';
  while (n > 0) buf[len++] = digits[--n];
  buf[len++] = ')';
  return std::string_view(buf, len);
}

std::string VersionItem::Text() const {
  if (item_text) return std::string(ShownName(*item_text));
  if (!version) return {};
  char buf[8];
  std::string text(version->name ? ShownName(*version->name) : std::string_view());
  text += AgeSuffix(*version, buf);
  return text;
}

std::string VersionItem::FileName() const {
  if (item_text) return std::string(ShownName(*item_text));
  return version && version->name ? std::string(ShownName(*version->name)) : std::string();
}

std::string VersionItem::FullName() const {
  if (item_text) return *item_text;
  return version ? version->GetFullName() : std::string();
}

// A null version is never tagged.
bool VersionItem::Tagged() const { return version && version->tag; }

}  // namespace qv::app
