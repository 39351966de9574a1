#include "app/viewer/log_window.h"

#include <algorithm>
#include <memory>

#include "app/state/screen_state.h"
#include "app/viewer/text_viewer.h"
#include "framework/ui/controls.h"
#include "framework/ui/program.h"
#include "framework/ui/window.h"
#include "host/visible_text.h"

namespace qv::app {

using ui::Rect;

namespace {

constexpr int kLogWidth = 80, kLogHeight = 15;
constexpr int kBoxWidth = 55, kTextWidth = 50;
// Rows the question's text may take before it is cut.
constexpr int kMaxTextRows = 8;

TextViewerWindow*& Slot() { return Screens().log_window; }

// The log window empties its slot whichever way it goes.
class LogWindowClass : public TextViewerWindow {
 public:
  using TextViewerWindow::TextViewerWindow;
  ~LogWindowClass() override {
    if (Slot() == this) Slot() = nullptr;
  }
};

// Rows a text takes when wrapped at word boundaries to `width` columns.
int WrappedRows(const std::string& text, int width) {
  int rows = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    int w = ui::TextWidth(line);
    rows += std::max(1, (w + width - 1) / width);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return rows;
}

}  // namespace

bool OpenLogWindow(ui::Desktop& desktop, const std::string& header) {
  if (Slot()) return true;
  ui::Program* app = ui::Program::application;
  if (!app) return false;
  auto lines = std::make_unique<MemoryLines>();
  lines->lines.push_back(header);
  // 80 by 15, centred; a smaller desktop gets a window its own size rather than one that
  // hangs over its edges.
  ui::Point d = desktop.size;
  int width = std::min(kLogWidth, std::max(d.x, int(ui::Window::kMinSize.x)));
  int height = std::min(kLogHeight, std::max(d.y, int(ui::Window::kMinSize.y)));
  Rect r(0, 0, width, height);
  r.Move(std::max(0, (d.x - width) / 2), std::max(0, (d.y - height) / 2));
  auto window = std::make_unique<LogWindowClass>(r, "", std::move(lines));
  window->flags = ui::wfMove | ui::wfGrow | ui::wfZoom;
  TextViewerWindow* w = window.get();
  if (!app->InsertWindow(std::move(window))) return false;
  Slot() = w;
  return true;
}

void AppendLogLine(const std::string& line) {
  // One line of the window each: a name's line breaks and escapes go as their stand-ins.
  if (Slot() && Slot()->Viewer()) Slot()->Viewer()->AppendLine(VisibleText(line));
}

void CloseLogWindow() {
  TextViewerWindow* w = Slot();
  if (!w) return;
  Slot() = nullptr;
  if (ui::Group* owner = w->Owner()) owner->Destroy(w);
}

TextViewerWindow* LogWindow() { return Slot(); }

void RunRetryAbort(RetryAbortRequest& request) {
  request.answer = cm::kCancel;
  ui::Program* app = ui::Program::application;
  if (!app) return;
  int rows = std::clamp(WrappedRows(request.text, kTextWidth), 1, kMaxTextRows);
  ui::Dialog d(Rect(0, 0, kBoxWidth, 6 + rows), request.title);
  d.options |= ui::ofCentered;
  d.helpCtx = request.help_context;
  d.Insert(std::make_unique<ui::StaticText>(Rect(2, 2, 2 + kTextWidth, 2 + rows), request.text));
  const int y = 3 + rows;
  ui::View* retry = d.Insert(
      std::make_unique<ui::Button>(Rect(20, y, 32, y + 2), "~R~etry", ui::cmOK, ui::bfDefault));
  d.Insert(
      std::make_unique<ui::Button>(Rect(34, y, 46, y + 2), "~A~bort", ui::cmCancel, ui::bfNormal));
  retry->Select();
  ui::Group* host = app->desktop ? static_cast<ui::Group*>(app->desktop) : app;
  d.origin = {(host->size.x - d.size.x) / 2, (host->size.y - d.size.y) / 2};
  ui::CommandSet saved = ui::View::GetCommands();
  ui::View::EnableCommands(ui::CommandSet{ui::cmOK, ui::cmCancel});
  uint16_t r = app->ExecuteDialog(d, nullptr);
  ui::View::SetCommands(saved);
  request.answer = r == ui::cmOK ? cm::kOk : cm::kCancel;
}

bool HandleLogCommand(uint16_t command, const EventInfo& info) {
  ui::Program* app = ui::Program::application;
  switch (command) {
    case cm::kErrorLogOpen: {
      const auto* header = static_cast<const std::string*>(info.object);
      if (!app || !app->desktop || !header) return false;
      return OpenLogWindow(*app->desktop, *header);
    }
    case cm::kErrorLogLine:
      if (const auto* line = static_cast<const std::string*>(info.object)) AppendLogLine(*line);
      return true;
    case cm::kErrorLogClose:
      CloseLogWindow();
      return true;
    case cm::kJobEndList: {
      // Whatever the log's destinations: the window is opened for the list when the log
      // did not open it, and goes with the definition as the log's does.
      const auto* list = static_cast<const JobEndList*>(info.object);
      if (!app || !app->desktop || !list) return false;
      if (!OpenLogWindow(*app->desktop, std::string(kLogHeader))) return false;
      AppendLogLine(list->heading);
      for (const std::string& name : list->names) AppendLogLine(name);
      return true;
    }
    case cm::kRetryAbortBox:
      if (auto* request = static_cast<RetryAbortRequest*>(const_cast<void*>(info.object))) {
        RunRetryAbort(*request);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace qv::app
