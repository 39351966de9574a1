// The program's status line (stored under type code 100): the hint for a help context is
// the text of that number in the string list, so hints live with the other texts.
#pragma once

#include "framework/stream/string_list.h"
#include "framework/ui/status_line.h"

namespace qv::ui {

constexpr uint16_t kCodeHintStatusLine = 100;

class HintStatusLine : public StatusLine {
 public:
  using StatusLine::StatusLine;
  // The list the hints come from; nullptr (no hints) until the program has fetched it. The
  // list must outlive every status line.
  static void SetStrings(const StringList* strings);
  std::string Hint(uint16_t helpCtx) override;
};

bool RegisterHintStatusLine(stream::TypeRegistry& registry = stream::TypeRegistry::Global());

}  // namespace qv::ui
