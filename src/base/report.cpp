/*
 * Looks up error codes in the kErrorCodes table and sends reports to the installed sink. Every
 * report goes through Log, which formats the values, sounds the entry's tone and hands the entry
 * to Reports(), returning the sink's answer. The overloads differ only in the copy of the entry
 * info they pass: one replaces the message, one makes it log-only with no tone. ReportText builds
 * an entry's text as its code followed by the message formatted from ProgramStrings().
 */
#include "base/report.h"

#include <vector>

#include "base/program_state.h"
#include "host/host.h"

namespace qv {

namespace {
// The table is in the enumeration's order, so that a code finds its entry by index.
constexpr bool TableInOrder() {
  for (size_t i = 0; i < std::size(kErrorCodes); ++i)
    if (static_cast<size_t>(kErrorCodes[i].id) != i) return false;
  return true;
}
static_assert(TableInOrder());
// Together with the order check, this gives each enumerator up to DRL005 exactly one entry, so
// InfoOf indexes inside the table for those ids.
static_assert(std::size(kErrorCodes) == static_cast<size_t>(ErrorCode::DRL005) + 1);
}  // namespace

const ErrorCodeInfo& InfoOf(ErrorCode id) { return kErrorCodes[static_cast<size_t>(id)]; }

// This is a linear search on the whole code string; it returns null when nothing matches, and the
// first match when codes repeat.
const ErrorCodeInfo* FindErrorCode(std::string_view code) {
  for (const ErrorCodeInfo& info : kErrorCodes)
    if (code == info.code) return &info;
  return nullptr;
}

void ReportSink::Sound(Tone tone) {
  // The default sink rings the same bell for every tone except kNone.
  if (tone != Tone::kNone) CurrentHost().Bell();
}

namespace {
std::vector<FormatValue> Formatted(std::initializer_list<ReportValue> values) {
  std::vector<FormatValue> formatted;
  formatted.reserve(values.size());
  for (const ReportValue& v : values) formatted.push_back(v.value());
  return formatted;
}

uint16_t Log(const ErrorCodeInfo& info, std::initializer_list<ReportValue> values) {
  const std::vector<FormatValue> formatted = Formatted(values);
  ReportSink& sink = Reports();
  // The tone sounds before the entry is logged, so a sink that records tones files it with this
  // report.
  sink.Sound(info.tone);
  return sink.Log(ReportEntry{info, formatted});
}
}  // namespace

uint16_t Report(ErrorCode code, std::initializer_list<ReportValue> values) {
  return Log(InfoOf(code), values);
}

uint16_t Report(ErrorCode code, uint16_t message, std::initializer_list<ReportValue> values) {
  ErrorCodeInfo info = InfoOf(code);
  info.message = message;
  return Log(info, values);
}

uint16_t ReportLogOnly(ErrorCode code, std::initializer_list<ReportValue> values) {
  ErrorCodeInfo info = InfoOf(code);
  info.options = log_box::kLogOnly;
  // The tone is cleared too, so a log-only report makes no sound.
  info.tone = Tone::kNone;
  return Log(info, values);
}

void SoundTone(Tone tone) { Reports().Sound(tone); }

std::string ReportText(const ReportEntry& entry) {
  // The code is joined to the text with no separator, so any blank between them comes from the
  // table's code.
  return std::string(entry.info.code) + ProgramStrings().Format(entry.info.message, entry.values);
}

std::string ReportText(ErrorCode code, std::initializer_list<ReportValue> values) {
  const std::vector<FormatValue> formatted = Formatted(values);
  return ReportText(ReportEntry{InfoOf(code), formatted});
}

}  // namespace qv
