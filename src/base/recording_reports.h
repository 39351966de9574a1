// A report sink that records every report and tone and answers as scripted, for tests and
// unattended runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/commands.h"
#include "base/report.h"

namespace qv {

class RecordingReports : public ReportSink {
 public:
  struct Entry {
    std::string code;  // as the table has it, trailing blank included
    uint16_t message = 0;
    uint16_t options = 0;
    std::vector<FormatValue> values;
    std::vector<Tone> tones;  // sounded since the previous report, its own included

    int64_t Number(size_t i) const { return i < values.size() ? values[i].number() : 0; }
    std::string Text(size_t i) const { return i < values.size() ? values[i].text() : ""; }
  };

  uint16_t Log(const ReportEntry& report) override {
    Entry e;
    e.code = report.info.code;
    e.message = report.info.message;
    e.options = report.info.options;
    e.values.assign(report.values.begin(), report.values.end());
    e.tones.swap(pending_);
    entries.push_back(std::move(e));
    auto it = answers.find(report.info.code);
    return it == answers.end() ? default_answer : it->second;
  }
  void Sound(Tone tone) override {
    if (tone == Tone::kNone) return;
    tones.push_back(tone);
    pending_.push_back(tone);
  }

  // The reports of one code, in order.
  std::vector<Entry> Codes(std::string_view code) const {
    std::vector<Entry> out;
    for (const Entry& e : entries)
      if (e.code == code) out.push_back(e);
    return out;
  }
  void Clear() {
    entries.clear();
    tones.clear();
    pending_.clear();
  }

  std::vector<Entry> entries;
  std::vector<Tone> tones;  // every tone, in order
  // Answers by code (trailing blank included); others get default_answer.
  std::map<std::string, uint16_t, std::less<>> answers;
  uint16_t default_answer = cm::kOk;

 private:
  std::vector<Tone> pending_;
};

}  // namespace qv
