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
static_assert(std::size(kErrorCodes) == static_cast<size_t>(ErrorCode::DRL005) + 1);
}  // namespace

const ErrorCodeInfo& InfoOf(ErrorCode id) { return kErrorCodes[static_cast<size_t>(id)]; }

const ErrorCodeInfo* FindErrorCode(std::string_view code) {
  for (const ErrorCodeInfo& info : kErrorCodes)
    if (code == info.code) return &info;
  return nullptr;
}

void ReportSink::Sound(Tone tone) {
  if (tone != Tone::kNone) CurrentHost().Bell();
}

uint16_t Report(ErrorCode code, std::initializer_list<ReportValue> values) {
  const ErrorCodeInfo& info = InfoOf(code);
  std::vector<FormatValue> formatted;
  formatted.reserve(values.size());
  for (const ReportValue& v : values) formatted.push_back(v.value());
  ReportSink& sink = Reports();
  sink.Sound(info.tone);
  return sink.Log(ReportEntry{info, formatted});
}

void SoundTone(Tone tone) { Reports().Sound(tone); }

std::string ReportText(const ReportEntry& entry) {
  return std::string(entry.info.code) + ProgramStrings().Format(entry.info.message, entry.values);
}

}  // namespace qv
