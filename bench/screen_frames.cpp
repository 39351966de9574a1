// The screen's cost: what one changed cell of a 200 x 60 screen sends to the terminal, and
// the CPU time of one keystroke on a desktop of 20 windows (handled, drawn and shown).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "framework/screen/headless_backend.h"
#include "framework/screen/terminal_backend.h"
#include "framework/ui/controls.h"
#include "framework/ui/program.h"
#include "framework/ui/scroll.h"
#include "framework/ui/window.h"

namespace {

using namespace qv;
using namespace qv::ui;

// LINES and COLUMNS are set to 200 x 60, the size of the frame below, before the terminal backend
// is opened.
void BM_OneChangedCellOf200x60(benchmark::State& state) {
  setenv("LINES", "60", 1);
  setenv("COLUMNS", "200", 1);
  int fds[2];
  // The pipe's read end serves as terminal input; its write end stays open until the very end.
  if (pipe(fds) != 0) return;
  FILE* in = fdopen(fds[0], "r");
  // Output goes to a temporary file, so ftell gives the bytes written so far.
  FILE* out = std::tmpfile();
  auto term = screen::TerminalBackend::Open(out, in, "xterm-256color");
  if (!term) {
    state.SkipWithError("no terminal");
    return;
  }
  screen::CellBuffer frame(200, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) frame.Set(x, y, {char32_t(U'░'), 0x71});
  // The first Show sends the whole screen, so the file offset after it is the full-frame size.
  term->Show(frame, {});
  long full = std::ftell(out);
  long bytes = 0;
  int64_t frames = 0;
  int i = 0;
  for (auto _ : state) {
    // The glyph at (100, 30) alternates each round, so every frame differs from the last in that
    // one cell only.
    frame.Set(100, 30, {(i++ & 1) ? U'█' : U'░', 0x4E});
    long before = std::ftell(out);
    term->Show(frame, {});
    bytes += std::ftell(out) - before;
    ++frames;
  }
  state.counters["bytes_per_frame"] = double(bytes) / double(frames);
  state.counters["full_frame_bytes"] = double(full);
  // The backend is destroyed before the streams it uses are closed.
  term.reset();
  std::fclose(out);
  std::fclose(in);
  close(fds[1]);
}
BENCHMARK(BM_OneChangedCellOf200x60);

void BM_KeystrokeOn20Windows(benchmark::State& state) {
  screen::HeadlessBackend screen(200, 60);
  Application app(screen);
  app.Initialize();
  app.SetIdleWait(0);
  ListBox* last = nullptr;
  // Each window is 60 x 20, shifted 6 columns and 2 rows from the previous one; the last spans
  // columns 114–174 and rows 38–58, inside the 200 x 60 screen.
  for (int w = 0; w < 20; ++w) {
    // Dialogs: their palette has the list colours (a plain window's does not).
    auto win = std::make_unique<Dialog>(Rect(w * 6, w * 2, w * 6 + 60, w * 2 + 20), "Window");
    auto* bar =
        static_cast<ScrollBar*>(win->Insert(std::make_unique<ScrollBar>(Rect(59, 1, 60, 19))));
    auto* list =
        static_cast<ListBox*>(win->Insert(std::make_unique<ListBox>(Rect(1, 1, 59, 19), 2, bar)));
    std::vector<std::string> items;
    for (int k = 0; k < 500; ++k) items.push_back("file number " + std::to_string(k));
    list->NewList(items);
    app.InsertWindow(std::unique_ptr<Window>(win.release()));
    last = list;
  }
  last->Select();
  // The initial frame is shown before timing, so each round counts only the cells a key changes.
  app.Flush();
  int i = 0;
  size_t changed = 0, frames = 0;
  for (auto _ : state) {
    // Twenty Downs, then twenty Ups, keep the cursor moving among the first 21 of the 500 items.
    screen.PushKey((i++ % 40) < 20 ? kbDown : kbUp);
    Event e;
    app.GetEvent(e);
    app.HandleEvent(e);
    app.Flush();
    changed += screen.LastChangedCells();
    ++frames;
  }
  state.counters["cells_changed_per_key"] = double(changed) / double(frames);
  state.counters["cells_changed"] = double(screen.LastChangedCells());
  state.counters["focused"] = double(last->focused);
}
BENCHMARK(BM_KeystrokeOn20Windows);

// The whole screen drawn anew (after a resize or a palette change).
void BM_FullRedraw20Windows(benchmark::State& state) {
  screen::HeadlessBackend screen(200, 60);
  Application app(screen);
  app.Initialize();
  for (int w = 0; w < 20; ++w)
    app.InsertWindow(std::make_unique<Window>(Rect(w * 6, w * 2, w * 6 + 60, w * 2 + 20), "W", 0));
  for (auto _ : state) {
    // This marks the whole screen for drawing, so each Flush paints all 20 windows again.
    app.RequestRedraw();
    app.Flush();
  }
}
BENCHMARK(BM_FullRedraw20Windows);

}  // namespace
