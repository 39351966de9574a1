// What the volume engine needs of the rest of the program besides the application link:
// the one function through which it reports every failure, the tones that precede a report,
// the program-wide AbortFlag, and the restore preference.
//
// ReportError goes to the program's error log with the same four arguments; tests install
// a reporter of their own. The tones are the error log's, the AbortFlag the program's and
// the restore preference that of the preferences block.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/app_link.h"
#include "errors/error_log.h"

namespace qv::volume {

// One value of a report: a 32-bit number or a text (where the message wants the address of
// a string).
struct ReportValue {
  bool is_text = false;
  int32_t number = 0;
  std::string text;

  static ReportValue Number(int32_t n) { return {false, n, {}}; }
  static ReportValue Text(std::string_view s) { return {true, 0, std::string(s)}; }
};

// Message-box options: kind and buttons (the error log's).
namespace box {
constexpr uint16_t kOk = log_box::kNotice;
constexpr uint16_t kOkCancel = log_box::kOkCancel;
constexpr uint16_t kYesNo = log_box::kYesNo;
constexpr uint16_t kConfirm = log_box::kConfirm;
}  // namespace box

// Answers (the framework's commands); 0 when no box was shown.
namespace answer {
constexpr uint16_t kNone = 0;
constexpr uint16_t kOk = cm::kOk;
constexpr uint16_t kCancel = cm::kCancel;
constexpr uint16_t kYes = cm::kYes;
constexpr uint16_t kNo = cm::kNo;
}  // namespace answer

using ErrorReporter = std::function<uint16_t(int message, std::span<const ReportValue> values,
                                             uint16_t options, std::string_view code)>;

// Installs the reporter (an empty function goes back to the error log); returns the
// previous one.
ErrorReporter SetErrorReporter(ErrorReporter reporter);
// The engine's one way to report a failure. `code` is passed as given (trailing blank
// included).
uint16_t ReportError(int message, std::span<const ReportValue> values, uint16_t options,
                     std::string_view code);
inline uint16_t ReportError(int message, std::initializer_list<ReportValue> values,
                            uint16_t options, std::string_view code) {
  return ReportError(message, std::span<const ReportValue>(values.begin(), values.size()), options,
                     code);
}

enum class Tone { kError, kQuestion, kDone };
using ToneSounder = std::function<void(Tone)>;
// Installs the tone routine; without one the error log's tones sound.
ToneSounder SetToneSounder(ToneSounder sounder);
void SoundTone(Tone tone);

// AbortFlag: the user cancelled or a fatal error happened; the running operation stops.
// Whoever starts an operation clears it.
bool AbortFlag();
void SetAbortFlag(bool on);

// OverwriteOnRestore: replace an existing file on restore without asking.
bool OverwriteOnRestore();
void SetOverwriteOnRestore(bool on);

// Message numbers of the string list the engine's reports use.
namespace msg {
constexpr int kNoMemory = 7029;
constexpr int kExists = 7031;
constexpr int kBadBlockRestore = 7066;
constexpr int kCannotCreateTarget = 7067;
constexpr int kWriteFailed = 7068;
constexpr int kReadFailed = 7069;
constexpr int kDiskTooSmall = 7070;
constexpr int kNoMemoryPrepare = 7071;
constexpr int kCannotOpenVolume = 7072;
constexpr int kVolumeLost = 7091;
constexpr int kCannotCreateVolume = 7120;
constexpr int kCannotGrow = 7121;
constexpr int kFreeListLoad = 7122;
constexpr int kFreeListSave = 7123;
constexpr int kVolumeClose = 7124;
constexpr int kUnknownPage = 7129;
constexpr int kBadBlockRebuild = 7130;
}  // namespace msg

}  // namespace qv::volume
