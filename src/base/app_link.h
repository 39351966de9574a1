// The engine's one way to the application: deliver a command, send a broadcast, let the
// application handle one waiting event, show a message box, ask for a disk. The desktop
// implements it with its views; qvtool and the tests implement it without a screen. The
// engine never includes anything of the screen. The installed link is program state:
// App() in base/program_state.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/commands.h"

namespace qv {

// What travels with a command or broadcast: nothing, an object's address, or a number.
struct EventInfo {
  enum class Kind { kNone, kObject, kNumber };
  Kind kind = Kind::kNone;
  const void* object = nullptr;
  int32_t number = 0;

  static EventInfo None() { return {}; }
  static EventInfo Object(const void* p) { return {Kind::kObject, p, 0}; }
  static EventInfo Number(int32_t n) { return {Kind::kNumber, nullptr, n}; }
};

enum class BroadcastTarget { kApplication, kDesktop };

enum class MessageKind { kWarning, kError, kInformation, kConfirmation };

// Buttons of a message box (combinable) and the answers (the framework's command numbers).
namespace buttons {
constexpr uint16_t kYes = 0x0100;
constexpr uint16_t kNo = 0x0200;
constexpr uint16_t kOk = 0x0400;
constexpr uint16_t kCancel = 0x0800;
}  // namespace buttons

// A request for a disk (cm::kPromptForDisk): a blank formatted one or disk `disk_number` of
// the set, in `drive`.
struct DiskPromptRecord {
  bool blank = false;
  int32_t disk_number = 0;
  char drive = 'A';
};

class AppLink {
 public:
  virtual ~AppLink() = default;
  // Delivered at once to the application; true when it handled the command.
  virtual bool DeliverCommand(uint16_t command, EventInfo info) = 0;
  virtual void Broadcast(uint16_t command, EventInfo info,
                         BroadcastTarget target = BroadcastTarget::kApplication) = 0;
  // Fetches one waiting user event, if any, and hands it to the application.
  virtual void HandleWaitingEvent() = 0;
  // Returns the command of the button chosen (10 OK, 11 Cancel, 12 Yes, 13 No).
  virtual uint16_t MessageBox(std::string_view text, MessageKind kind, uint16_t button_set) = 0;
  // Runs the disk prompt; the answer is in AbortFlag, as after cm::kPromptForDisk.
  virtual void PromptForDisk(const DiskPromptRecord& record) = 0;
};

// Does nothing and answers Cancel: the link in place until the application installs one.
class NullAppLink : public AppLink {
 public:
  bool DeliverCommand(uint16_t, EventInfo) override { return false; }
  void Broadcast(uint16_t, EventInfo, BroadcastTarget) override {}
  void HandleWaitingEvent() override {}
  uint16_t MessageBox(std::string_view, MessageKind, uint16_t) override { return cm::kCancel; }
  void PromptForDisk(const DiskPromptRecord&) override {}
};

// The names a job lists at its end (cm::kJobEndList): a heading, then a name a line.
struct JobEndList {
  std::string heading;
  std::vector<std::string> names;
};

// The Retry/Abort question of a DOS error or a failed copy (cm::kRetryAbortBox).
struct RetryAbortRequest {
  std::string title;
  std::string text;
  uint16_t help_context = 2128;
  uint16_t answer = cm::kCancel;  // 10 Retry, anything else Abort (Escape gives 11)
};

}  // namespace qv
