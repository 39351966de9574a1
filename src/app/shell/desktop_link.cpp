#include "app/shell/desktop_link.h"

#include <string>

#include "app/jobs/status_dialogs.h"
#include "app/media/disk_prompt_dialog.h"
#include "app/shell/commands.h"
#include "base/program_state.h"
#include "catalog/entries.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/status_line.h"

namespace qv::app {

using namespace qv::ui;

namespace {

// Broadcasts that tell of a mark or state change of one version.
bool IsMarkBroadcast(uint16_t command) {
  switch (command) {
    case cm::kMarkToggled:
    case cm::kExclusionChanged:
    case cm::kRestoreMarkChanged:
    case cm::kBackupMarkChanged:
    case cm::kVersionScratched:
      return true;
    default:
      return false;
  }
}

// Broadcasts of a job's figures, sent for every block: only the status window shows them.
bool IsJobFigure(uint16_t command) {
  switch (command) {
    case cm::kStatusRecord:
    case cm::kFileProgress:
    case cm::kFileProgressAdd:
    case cm::kVolumeProgress:
    case cm::kVolumeProgressAdd:
    case cm::kOverallProgress:
    case cm::kOverallProgressAdd:
    case cm::kLastBlockSaving:
      return true;
    default:
      return false;
  }
}

Event MessageEventFor(uint16_t what, uint16_t command, const EventInfo& info) {
  Event e;
  e.what = what;
  e.message.command = command;
  if (info.kind == EventInfo::Kind::kObject) e.message.infoPtr = const_cast<void*>(info.object);
  if (info.kind == EventInfo::Kind::kNumber) e.message.infoLong = info.number;
  return e;
}

uint16_t KindOption(MessageKind kind) {
  switch (kind) {
    case MessageKind::kWarning:
      return mfWarning;
    case MessageKind::kError:
      return mfError;
    case MessageKind::kInformation:
      return mfInformation;
    case MessageKind::kConfirmation:
      return mfConfirmation;
  }
  return mfError;
}

}  // namespace

bool DesktopLink::DeliverCommand(uint16_t command, EventInfo info) {
  Event e = MessageEventFor(evCommand, command, info);
  program_.HandleEvent(e);
  return e.what == evNothing;
}

void DesktopLink::Broadcast(uint16_t command, EventInfo info, BroadcastTarget target) {
  if (IsMarkBroadcast(command)) {
    if (!mark_broadcasts_) return;
    // A mark the user changed is a change of the definition: leaving it asks to save.
    catalog::MarkCurrentSetModified();
  }
  if (command == cm::kShowMessage) {
    // The banner takes a text: a number names a text of the string list, nothing clears.
    std::string text;
    if (info.kind == EventInfo::Kind::kObject && info.object)
      text = *static_cast<const std::string*>(info.object);
    else if (info.kind == EventInfo::Kind::kNumber)
      text = ProgramStrings().Get(uint16_t(info.number));
    Event e = Event::Broadcast(cm::kShowMessage, &text);
    program_.HandleEvent(e);
    Pump();
    return;
  }
  Event e = MessageEventFor(evBroadcast, command, info);
  View* receiver = &program_;
  if (target == BroadcastTarget::kDesktop && program_.desktop) receiver = program_.desktop;
  // While a status window is open, a job's figures go to it straight, not through every
  // window of the desktop.
  if (Dialog* status = StatusSlot(); status && IsJobFigure(command)) receiver = status;
  receiver->HandleEvent(e);
  if (command == cm::kRefreshGadgets || command == cm::kStatusRecord) Pump();
}

void DesktopLink::HandleWaitingEvent() { HandleInput(true); }

uint16_t DesktopLink::MessageBox(std::string_view text, MessageKind kind, uint16_t button_set) {
  WaitingOnQuestion waiting;
  return ui::MessageBox(std::string(text), uint16_t(KindOption(kind) | button_set));
}

void DesktopLink::PromptForDisk(const DiskPromptRecord& record) {
  WaitingOnQuestion waiting;
  DiskPromptEventRecord packed = PackDiskPrompt(record);
  Event e = Event::Command(cm::kPromptForDisk, &packed);
  program_.HandleEvent(e);
}

void DesktopLink::Pump(bool force) {
  auto now = std::chrono::steady_clock::now();
  if (!force && now - last_pump_ < std::chrono::milliseconds(kPumpIntervalMs)) return;
  last_pump_ = now;
  HandleInput(false);
  if (before_show_) before_show_();
  // No idle pass runs while the work goes on: the status line is brought to what has the
  // focus now (the job's window, its question), never left on the hints of before.
  if (program_.statusLine) program_.statusLine->Update();
  program_.Flush();
}

bool DesktopLink::HandleInput(bool one_event) {
  Dialog* status = one_event ? StatusSlot() : nullptr;
  Event e;
  if (status) {
    // The status window's keys and buttons (Cancel) are served between two steps of the
    // work; a command one of them queued comes first.
    if (!program_.GetWaitingEvent(e)) return false;
    if (e.what & evMouse) {
      if (e.what != evMouseMove && status->ContainsMouse(e)) status->HandleEvent(e);
    } else if (e.what == evCommand || e.what == evKeyDown) {
      status->HandleEvent(e);
    }
    return true;
  }
  bool handled = false;
  while (program_.PollInput(e)) {
    handled = true;
    if (e.what == evKeyDown && e.keyDown.keyCode == kbEsc) {
      // A job with a status window is stopped only when the user confirms; work without one
      // (reading the drives) stops at once.
      if (auto* job = dynamic_cast<CancellableStatusDialog*>(StatusSlot()))
        job->AskToStop();
      else
        AbortFlag() = true;
    } else if (e.what == evKeyDown && program_.QueuedEvents() < kKeptKeys) {
      // Typed ahead: handled once the work is done.
      program_.PutEvent(e);
    }
    if (one_event) break;
  }
  return handled;
}

}  // namespace qv::app
