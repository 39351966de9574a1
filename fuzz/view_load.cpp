// Fuzz target for stored views: whatever the bytes, loading gives a view or a failure, and
// a loaded view exchanges its data record, draws on a screen and stores itself again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/jobs/status_views.h"
#include "app/shell/program_dialogs.h"
#include "framework/screen/headless_backend.h"
#include "framework/ui/hint_status_line.h"
#include "framework/ui/program.h"
#include "framework/ui/view_stream.h"

namespace {

class FuzzApp : public qv::ui::Application {
 public:
  explicit FuzzApp(qv::screen::Backend& b) : Application(b) { Initialize(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    qv::ui::RegisterViewTypes();
    qv::ui::RegisterHintStatusLine();
    qv::app::RegisterStatusWindowClasses();
    qv::app::RegisterProgramDialogs();
    return true;
  }();
  (void)registered;
  std::unique_ptr<qv::ui::View> view = qv::ui::LoadView(std::span<const uint8_t>(data, size));
  if (!view) return 0;
  size_t record = view->DataSize();
  if (record <= (1u << 20)) {
    // Zeros: empty strings, absent references, first items.
    std::vector<uint8_t> bytes(record);
    view->SetData(bytes.data());
    view->GetData(bytes.data());
  }
  std::vector<uint8_t> again = qv::ui::StoreView(*view);
  (void)qv::ui::LoadView(again);
  qv::screen::HeadlessBackend screen(80, 25);
  FuzzApp app(screen);
  app.desktop->Insert(std::move(view));
  app.Flush();
  return 0;
}
