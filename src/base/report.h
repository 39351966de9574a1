// Reporting a failure: the program's one way. A call site names its code and its values;
// the table below gives the message (a string-list number), the message box and the tone.
//
//   uint16_t answer = qv::Report(qv::ErrorCode::DVWP002, {io});
//   if (answer != qv::cm::kOk) qv::AbortFlag() = true;
//
// Report sounds the code's tone and hands the report to the installed report sink: in the
// programs the error log (errors/error_log.h), which writes it to the destinations the
// preferences choose and shows it in a box as the report mode says; in tests a recording
// sink (base/program_state.h, ScopedProgramState). With no sink installed a report is shown
// in a message box through the application link, so that none is ever lost.
//
// The answer is the box's command (10 OK, 11 Cancel, 12 Yes, 13 No), or 0 when no box was
// shown; callers treat 0 as an answer other than OK (a job that stops unless OK stops, a
// question whose Yes would change a file is taken as No).
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "framework/stream/string_list.h"

namespace qv {

enum class Tone : uint8_t {
  kNone,
  kError,     // 330 Hz for 400 ms on a PC: before most error reports
  kQuestion,  // 1100 Hz twice: before questions and notices asking the user to act
  kDone,      // 880 Hz, then 660 Hz: at the end of a backup, restore or rebuild
};

// Message-box options of a report: the kind in the low byte (0 warning, 1 error,
// 2 information, 3 confirmation), the buttons (buttons::k*) in the high byte.
namespace log_box {
inline constexpr uint16_t kNotice = 0x0401;       // error, OK
inline constexpr uint16_t kOkCancel = 0x0C01;     // error, OK and Cancel
inline constexpr uint16_t kYesNo = 0x0301;        // error, Yes and No
inline constexpr uint16_t kConfirm = 0x0403;      // confirmation, OK
inline constexpr uint16_t kInformation = 0x0402;  // information, OK: a notice of no failure
// No buttons: written to the log's destinations and never shown in a box (the caller tells
// of many such reports at once, as the reading of the drives does of the names it skips).
inline constexpr uint16_t kLogOnly = 0x0001;
}  // namespace log_box

// The codes. Each names the routine and its point of failure; the table gives its text.
enum class ErrorCode : uint8_t {
  PFL000,   // reading a block record failed: I/O result
  FRL000,   // seek to the free header failed: I/O result
  FRL001,   // reading the free header failed: I/O result
  FRL002,   // seek to a free extent failed: I/O result
  FRL003,   // reading an extent head failed (or the chain is damaged): I/O result
  FST001,   // seek to the free header failed while saving: I/O result
  FST002,   // writing the free header failed: I/O result
  FST003,   // seek to a free extent failed while saving: I/O result
  FST004,   // writing an extent head failed: I/O result
  VCL000,   // closing a volume file failed: I/O result
  DVFS000,  // no memory for a free extent while growing a volume: 0
  DVFS001,  // growing a volume file failed: I/O result
  DVOP001,  // no memory to open a volume: 0
  DVOP002,  // a volume file cannot be opened: I/O result
  DVPP000,  // the blank disk has too little room: 0
  DVPP001,  // no memory to prepare a volume: 0
  DVPP002,  // a volume file cannot be created: I/O result
  DVPP003,  // no memory for the first free extent: 0
  DVPP004,  // seek to the end of a new volume failed: I/O result
  DVP005,   // writing the last byte of a new volume failed: I/O result
  DVRP001,  // seek to a block for reading failed: I/O result
  DVSO001,  // no memory to open a volume for writing: 0
  DVSO002,  // a volume file cannot be opened for writing: I/O result
  DVWP001,  // seek to the pages of a new block failed: I/O result
  DVWP002,  // writing a block failed: I/O result
  DVCM01,   // reading a page failed during a rebuild: I/O result
  DVCM05,   // seek to a page failed during a rebuild: I/O result
  DVCM06,   // a block fails its checks during a rebuild: the block's path
  DVCM07,   // a block record names no file during a rebuild: its page, the disk
  DVCM08,   // no memory left to enter the blocks of a rebuild: 0
  DVCM09,   // a rebuild found files without all their blocks: their number
  DVCM10,   // host information on the media that is damaged: its page, the disk, why
  DVRM000,  // a block fails its checks during a restore: disk, set name, catalog path, block
  DVRM005,  // closing (flushing) a restored file failed: I/O result, the name
  DVRM010,  // the file to restore exists: the target name
  DVRM015,  // the file to restore cannot be created or opened: I/O result, the name
  DVRM020,  // writing a restored block failed: I/O result, the name
  DVRM025,  // closing the last restored file failed: I/O result, the name
  DVRM030,  // a block does not expand to its length: the block number, the target name
  DVRM035,  // a record is not the block of the version it restores: block number, target
  DVRM040,  // a restored file is not whole: the target name, bytes written, its size
  DVRM045,  // a block stored by a method this program does not know: block, target, method
  BDRM000,  // a volume holding marked blocks was declared lost: the volume number
  FVDB000,  // a file to back up cannot be opened: I/O result, the file's path
  FVDB005,  // reading a file to back up failed: I/O result (100 short), the file's path
  FVDB010,  // the destination stored nothing (a tape): 101, the file's path
  DRL000,   // a directory's recorded path differs from the one logged: stored, given path
  DRL001,   // a host name holding U+F05C, which stands for "\" in DOS names: its host path
  DRL002,   // a DOS path over 255 bytes: the path
  DRL004,   // a directory that cannot be read: the DOS result, the path
  DRL005,   // a notice: links, sockets, pipes and devices passed over: their numbers
};

struct ErrorCodeInfo {
  ErrorCode id;
  const char* code;  // exactly as logged: a code ending in a blank separates itself from
                     // its message, one without is followed directly by it
  uint16_t message;  // string-list text
  uint16_t options;  // log_box::*
  Tone tone;
};

// clang-format off
inline constexpr ErrorCodeInfo kErrorCodes[] = {
    {ErrorCode::PFL000, "PFL000", 7069, log_box::kNotice, Tone::kError},
    {ErrorCode::FRL000, "FRL000 ", 7122, log_box::kNotice, Tone::kError},
    {ErrorCode::FRL001, "FRL001 ", 7122, log_box::kNotice, Tone::kError},
    {ErrorCode::FRL002, "FRL002 ", 7122, log_box::kNotice, Tone::kError},
    {ErrorCode::FRL003, "FRL003 ", 7122, log_box::kNotice, Tone::kError},
    {ErrorCode::FST001, "FST001 ", 7123, log_box::kNotice, Tone::kError},
    {ErrorCode::FST002, "FST002 ", 7123, log_box::kNotice, Tone::kError},
    {ErrorCode::FST003, "FST003 ", 7123, log_box::kNotice, Tone::kError},
    {ErrorCode::FST004, "FST004 ", 7123, log_box::kNotice, Tone::kError},
    {ErrorCode::VCL000, "VCL000 ", 7124, log_box::kNotice, Tone::kError},
    {ErrorCode::DVFS000, "DVFS000", 7029, log_box::kNotice, Tone::kError},
    {ErrorCode::DVFS001, "DVFS001 ", 7121, log_box::kNotice, Tone::kError},
    {ErrorCode::DVOP001, "DVOP001 ", 7029, log_box::kNotice, Tone::kError},
    {ErrorCode::DVOP002, "DVOP002 ", 7072, log_box::kNotice, Tone::kError},
    {ErrorCode::DVPP000, "DVPP000 ", 7070, log_box::kNotice, Tone::kError},
    {ErrorCode::DVPP001, "DVPP001 ", 7071, log_box::kNotice, Tone::kError},
    {ErrorCode::DVPP002, "DVPP002 ", 7120, log_box::kNotice, Tone::kError},
    {ErrorCode::DVPP003, "DVPP003 ", 7029, log_box::kNotice, Tone::kError},
    {ErrorCode::DVPP004, "DVPP004 ", 7120, log_box::kNotice, Tone::kError},
    {ErrorCode::DVP005, "DVP005 ", 7120, log_box::kNotice, Tone::kError},
    {ErrorCode::DVRP001, "DVRP001 ", 7069, log_box::kNotice, Tone::kError},
    {ErrorCode::DVSO001, "DVSO001 ", 7029, log_box::kNotice, Tone::kError},
    {ErrorCode::DVSO002, "DVSO002 ", 7072, log_box::kNotice, Tone::kError},
    {ErrorCode::DVWP001, "DVWP001 ", 7068, log_box::kOkCancel, Tone::kError},
    {ErrorCode::DVWP002, "DVWP002 ", 7068, log_box::kOkCancel, Tone::kError},
    {ErrorCode::DVCM01, "DVCM01 ", 7068, log_box::kOkCancel, Tone::kError},
    {ErrorCode::DVCM05, "DVCM05 ", 7069, log_box::kOkCancel, Tone::kError},
    {ErrorCode::DVCM06, "DVCM06 ", 7130, log_box::kOkCancel, Tone::kError},
    {ErrorCode::DVCM07, "DVCM07 ", 7183, log_box::kNotice, Tone::kError},
    {ErrorCode::DVCM08, "DVCM08 ", 7029, log_box::kNotice, Tone::kError},
    {ErrorCode::DVCM09, "DVCM09 ", 7185, log_box::kNotice, Tone::kNone},
    {ErrorCode::DVCM10, "DVCM10 ", 7277, log_box::kNotice, Tone::kError},
    {ErrorCode::DVRM000, "DVRM000", 7230, log_box::kOkCancel, Tone::kError},
    {ErrorCode::DVRM005, "DVRM005", 7068, log_box::kNotice, Tone::kError},
    {ErrorCode::DVRM010, "DVRM010", 7031, log_box::kYesNo, Tone::kQuestion},
    {ErrorCode::DVRM015, "DVRM015", 7067, log_box::kNotice, Tone::kError},
    {ErrorCode::DVRM020, "DVRM020", 7067, log_box::kNotice, Tone::kError},
    {ErrorCode::DVRM025, "DVRM025", 7067, log_box::kNotice, Tone::kNone},
    {ErrorCode::DVRM030, "DVRM030", 7180, log_box::kNotice, Tone::kError},
    {ErrorCode::DVRM035, "DVRM035", 7181, log_box::kNotice, Tone::kError},
    {ErrorCode::DVRM040, "DVRM040", 7182, log_box::kNotice, Tone::kError},
    {ErrorCode::DVRM045, "DVRM045", 7313, log_box::kNotice, Tone::kError},
    {ErrorCode::BDRM000, "BDRM000", 7091, log_box::kConfirm, Tone::kQuestion},
    {ErrorCode::FVDB000, "FVDB000", 7065, log_box::kNotice, Tone::kError},
    {ErrorCode::FVDB005, "FVDB005", 7066, log_box::kNotice, Tone::kError},
    {ErrorCode::FVDB010, "FVDB010", 7067, log_box::kNotice, Tone::kError},
    {ErrorCode::DRL000, "DRL000", 7128, log_box::kNotice, Tone::kNone},
    {ErrorCode::DRL001, "DRL001", 7175, log_box::kNotice, Tone::kNone},
    {ErrorCode::DRL002, "DRL002", 7176, log_box::kNotice, Tone::kNone},
    {ErrorCode::DRL004, "DRL004", 7178, log_box::kNotice, Tone::kNone},
    {ErrorCode::DRL005, "DRL005", 7220, log_box::kInformation, Tone::kNone},
};
// clang-format on

// The table's entry of a code.
const ErrorCodeInfo& InfoOf(ErrorCode id);
// The entry whose text is exactly `code` (blanks included), or nullptr.
const ErrorCodeInfo* FindErrorCode(std::string_view code);

// One value of a report's message, in the order its format specifiers take them: a number,
// or a text where the message wants the address of a string.
class ReportValue {
 public:
  template <std::integral T>
  ReportValue(T number) : value_(FormatValue::Number(static_cast<int64_t>(number))) {}
  ReportValue(std::string_view text) : value_(FormatValue::Text(text)) {}
  ReportValue(const std::string& text) : value_(FormatValue::Text(text)) {}
  ReportValue(const char* text) : value_(FormatValue::Text(text)) {}
  const FormatValue& value() const { return value_; }

 private:
  FormatValue value_;
};

// One report as the sink receives it: the table's entry and the formatted values.
struct ReportEntry {
  const ErrorCodeInfo& info;
  std::span<const FormatValue> values;
};

// Where reports and tones go. Installed through SetReportSink (base/program_state.h).
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // Logs one report (its tone already sounded); returns the answer, 0 when no box showed.
  virtual uint16_t Log(const ReportEntry& entry) = 0;
  // Sounds a tone: one bell of the host (none without a terminal).
  virtual void Sound(Tone tone);
};

// Reports one failure: sounds the code's tone, then logs it; returns the answer.
uint16_t Report(ErrorCode code, std::initializer_list<ReportValue> values = {});
// The same with another text of the string list in place of the code's own: a failure the
// code names whose cause is known better (a volume file that is not there because the drive
// holds another disk of the set). Box and tone are the code's.
uint16_t Report(ErrorCode code, uint16_t message, std::initializer_list<ReportValue> values);

// The same written to the log only (log_box::kLogOnly in place of the code's box); no tone.
// The answer is 0. A cause already reported in this job and met again (a full disk that
// fails every later file) goes this way too.
uint16_t ReportLogOnly(ErrorCode code, std::initializer_list<ReportValue> values);

// Sounds a tone through the installed sink (the done tone at the end of a job; a report's
// own tone is sounded by Report).
void SoundTone(Tone tone);

// The text of a report as a box or a log line shows it: the code, then the message formatted
// with the values.
std::string ReportText(const ReportEntry& entry);
std::string ReportText(ErrorCode code, std::initializer_list<ReportValue> values);

}  // namespace qv
