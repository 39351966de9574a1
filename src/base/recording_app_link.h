// An AppLink that records everything it receives, for tests and unattended runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/program_state.h"

namespace qv {

// Each call is appended to `events`. DeliverCommand always reports success, and MessageBox returns
// message_box_answer whatever its text, kind or buttons.
class RecordingAppLink : public AppLink {
 public:
  struct Event {
    enum class Type { kCommand, kBroadcast, kWaitingEvent, kMessageBox, kDiskPrompt };
    Type type;
    uint16_t command = 0;
    EventInfo info;
    BroadcastTarget target = BroadcastTarget::kApplication;
    std::string text;
    DiskPromptRecord disk;
  };

  bool DeliverCommand(uint16_t command, EventInfo info) override {
    // The braces follow Event's field order (type, command, info, target, text, disk), and each
    // empty brace leaves its field's default.
    events.push_back({Event::Type::kCommand, command, info, {}, {}, {}});
    return true;
  }
  void Broadcast(uint16_t command, EventInfo info, BroadcastTarget target) override {
    events.push_back({Event::Type::kBroadcast, command, info, target, {}, {}});
  }
  void HandleWaitingEvent() override {
    events.push_back({Event::Type::kWaitingEvent, 0, {}, {}, {}, {}});
  }
  uint16_t MessageBox(std::string_view text, MessageKind, uint16_t) override {
    events.push_back({Event::Type::kMessageBox, 0, {}, {}, std::string(text), {}});
    return message_box_answer;
  }
  void PromptForDisk(const DiskPromptRecord& record) override {
    // A disk prompt is stored with cm::kPromptForDisk as its command, so it can be matched by
    // command as well as by type.
    events.push_back({Event::Type::kDiskPrompt, cm::kPromptForDisk, {}, {}, {}, record});
  }

  // Broadcasts of one command, in order.
  std::vector<Event> Broadcasts(uint16_t command) const {
    std::vector<Event> out;
    for (const auto& e : events)
      if (e.type == Event::Type::kBroadcast && e.command == command) out.push_back(e);
    return out;
  }
  // The matching events are copied only to be counted.
  size_t CountBroadcasts(uint16_t command) const { return Broadcasts(command).size(); }
  void Clear() { events.clear(); }

  std::vector<Event> events;
  // Every box answers cm::kOk until a test sets another value.
  uint16_t message_box_answer = cm::kOk;
};

}  // namespace qv
