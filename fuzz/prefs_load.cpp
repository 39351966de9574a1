// Reads a preferences file from arbitrary bytes. A read either fails and takes nothing of
// the file (the format table then holds its defaults) or gives preferences that the writer
// stores and that read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "settings/preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  using namespace qv::settings;
  static const StringList strings = [] {
    StringList list;
    for (int i = 1; i <= 9; ++i) {
      list.Set(static_cast<uint16_t>(7031 + i), "name");
      list.Set(static_cast<uint16_t>(7040 + i), "command %");
    }
    return list;
  }();
  Preferences prefs;
  ReadReport report = DecodePreferences(std::span(data, size), strings, &prefs);
  if (report.outcome != ReadOutcome::kRead) {
    if (report.message.empty() || !(prefs.block == PreferenceBlock()) ||
        !prefs.associations.empty() || prefs.formats.names[0] != "name")
      std::abort();
    return 0;
  }
  // Writing may settle a value once (a blank format entry reads back as its default); from
  // then on a write reads back unchanged.
  Preferences again;
  if (DecodePreferences(EncodePreferences(prefs), strings, &again).outcome != ReadOutcome::kRead)
    std::abort();
  std::vector<uint8_t> written = EncodePreferences(again);
  Preferences third;
  if (DecodePreferences(written, strings, &third).outcome != ReadOutcome::kRead) std::abort();
  if (!(third == again) || EncodePreferences(third) != written) std::abort();
  return 0;
}
