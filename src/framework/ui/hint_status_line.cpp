/*
 * Supplies the hint text of HintStatusLine from a string list held in the framework state, and
 * registers the type so that a status line can be loaded from an object stream. The list pointer
 * is shared by every HintStatusLine, so one SetStrings call serves them all.
 */
#include "framework/ui/hint_status_line.h"

#include "framework/ui/ui_state.h"
#include "framework/ui/view_stream.h"

namespace qv::ui {

void HintStatusLine::SetStrings(const StringList* strings) {
  FrameworkState().hint_strings = strings;
}

std::string HintStatusLine::Hint(uint16_t helpCtx) {
  // With no list set, or for hcNoContext, the hint is empty; otherwise the context number itself
  // is the key into the list.
  if (!FrameworkState().hint_strings || helpCtx == hcNoContext) return {};
  return FrameworkState().hint_strings->Get(helpCtx);
}

bool RegisterHintStatusLine(stream::TypeRegistry& registry) {
  return registry.Register(kCodeHintStatusLine, typeid(HintStatusLine), "HintStatusLine",
                           [](stream::ObjectStream& s) -> std::unique_ptr<stream::Streamable> {
                             // The loader builds a placeholder line with a 1x1 rectangle and no
                             // status definitions, and LoadStatusLineFields then fills in the
                             // stored fields; a failed load yields nullptr instead of a half-read
                             // line.
                             auto line = std::make_unique<HintStatusLine>(Rect(0, 0, 1, 1),
                                                                          std::vector<StatusDef>{});
                             if (!LoadStatusLineFields(s, *line)) return nullptr;
                             return line;
                           });
}

}  // namespace qv::ui
