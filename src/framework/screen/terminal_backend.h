// The terminal as the screen, over ncursesw: frames are sent as UTF-8 with only the cells
// that changed since the last frame; keys come back as kbXXX codes with their shift state,
// the mouse as presses, releases, double clicks, drags and wheel turns. The terminal is
// restored when the backend is destroyed, at exit, on a fatal signal and while the process
// is suspended (Ctrl+Z). At most one terminal backend exists at a time.
#pragma once

#include <termios.h>

#include <cstdio>
#include <memory>
#include <string>

#include "framework/screen/backend.h"
#include "framework/screen/input_decoder.h"

namespace qv::screen {

class TerminalBackend : public Backend {
 public:
  // Opens the terminal on the given streams; `term` overrides $TERM. Returns nullptr when
  // there is no usable terminal or another terminal backend is open.
  static std::unique_ptr<TerminalBackend> Open(FILE* out = stdout, FILE* in = stdin,
                                               const char* term = nullptr);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  int Width() const override;
  int Height() const override;
  void Show(const CellBuffer& frame, const CursorState& cursor) override;
  void Invalidate() override;
  bool Poll(InputEvent& event, int timeoutMs) override;
  bool InputMayBeWaiting() override;
  uint16_t ShiftState() const override { return decoder_.shift(); }
  void Beep() override;
  bool RequestRows(int rows) override;

  // Gives the terminal back to the shell and stops the process; on continuing, takes the
  // terminal again and reports a resize so that everything is laid out and drawn anew.
  void Suspend();
  bool ReleaseTerminal() override;
  void TakeTerminal() override;
  // Ctrl+Z suspends (the default); off, it arrives as the key kbCtrlZ.
  void SetSuspendOnCtrlZ(bool on) { decoder_.SetSuspendOnCtrlZ(on); }
  // Double-click interval in milliseconds.
  void SetDoubleClickInterval(int ms) override { decoder_.SetDoubleClickInterval(ms); }

  struct Impl;

 private:
  // The terminal library as the decoder's input.
  class CursesInput;

  TerminalBackend();
  // A mouse report the terminal library read.
  bool ReadMouse(InputEvent& e);
  void DragReports(bool on);
  void ApplyColor(uint8_t attr, unsigned& attrs, short& pair);

  std::unique_ptr<Impl> impl_;
  CellBuffer last_;
  bool invalid_ = true;
  InputDecoder decoder_;
  bool pending_resize_ = false;
  // The terminal library may hold input it has read (the rest of a sequence, a key put
  // back): true from a key read until a look that finds nothing.
  bool library_may_hold_ = false;
};

}  // namespace qv::screen
