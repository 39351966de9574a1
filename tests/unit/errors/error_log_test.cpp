// The error log: report modes, the log file and a device byte for byte, the log window
// through the application link, the answers, the DOS-error box and the tones.
#include "errors/error_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/program_state.h"
#include "base/recording_app_link.h"
#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "host/critical_error.h"
#include "host/fault_host.h"
#include "host/host_fixture.h"
#include "settings/preferences.h"

namespace qv {
namespace {

// Keeps copies of what the log window commands carry, and the kind and buttons of boxes.
class LogLink : public RecordingAppLink {
 public:
  // Records each command through the base class, then answers the log-window commands itself. Open
  // and line commands carry a std::string that is copied, and they are answered with
  // window_created. Close sets window_closed. The retry box records its text and writes
  // retry_answer back, unless retry_box is false, in which case it reports that the command was
  // not handled. Any other command gets false.
  bool DeliverCommand(uint16_t command, EventInfo info) override {
    RecordingAppLink::DeliverCommand(command, info);
    if (command == cm::kErrorLogOpen || command == cm::kErrorLogLine) {
      window.push_back(*static_cast<const std::string*>(info.object));
      return window_created;
    }
    if (command == cm::kErrorLogClose) {
      window_closed = true;
      return true;
    }
    if (command == cm::kRetryAbortBox) {
      // info.object is a const pointer, but the answer has to be written back into the caller's
      // request.
      auto* request = static_cast<RetryAbortRequest*>(const_cast<void*>(info.object));
      retry_texts.push_back(request->text);
      if (!retry_box) return false;
      request->answer = retry_answer;
      return true;
    }
    return false;
  }
  // Keeps the kind and buttons in step with the base class's events. The base class returns
  // message_box_answer, which tests set before each report.
  uint16_t MessageBox(std::string_view text, MessageKind kind, uint16_t buttons) override {
    kinds.push_back(kind);
    button_sets.push_back(buttons);
    return RecordingAppLink::MessageBox(text, kind, buttons);
  }
  // Returns only the message-box texts, in order, leaving out command events.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.type == Event::Type::kMessageBox) out.push_back(e.text);
    return out;
  }

  // A false value makes every window open or line command fail.
  bool window_created = true;
  bool window_closed = false;
  std::vector<std::string> window;
  std::vector<MessageKind> kinds;
  std::vector<uint16_t> button_sets;
  // A false value makes the retry dialog look absent, so DosErrorBox must fall back to a plain
  // box.
  bool retry_box = true;
  uint16_t retry_answer = cm::kOk;
  std::vector<std::string> retry_texts;
};

// Drive C maps to dir_/c, which is also the start directory. LPT1 maps to an empty file so its
// bytes can be read back, and COM2 maps into a directory that does not exist, so opening it fails.
// String 5 is the text for DOS error 5, 7127 joins it to a path, and 7090 is 100 characters for
// the width checks.
class ErrorLogTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    WriteHostFile("printer", "");
    PosixHostConfig config;
    config.drives = "C=" + dir_ + "/c";
    config.devices = "LPT1=" + dir_ + "/printer,COM2=" + dir_ + "/missing/tty";
    config.working_dir = dir_ + "/c";
    std::string error;
    host_ = PosixHost::Create(config, &error);
    ASSERT_TRUE(host_) << error;
    strings_.Set(7068, "Writing failed (error %d).");
    strings_.Set(7031, " %s already exists. Replace it?");
    strings_.Set(7127, ": %s");
    strings_.Set(5, "Access denied");
    strings_.Set(7090, std::string(100, 'x'));
    // The program state is made before the strings and link are installed. TearDown closes the log
    // first, then resets this state.
    state_ = std::make_unique<ScopedProgramState>();
    SetProgramStrings(&strings_);
    SetAppLink(&link_);
  }
  void TearDown() override {
    // The log is closed while the host and link are still installed, so its file and window are
    // shut through them.
    log_.Close();
    state_.reset();
    HostTest::TearDown();
  }
  settings::PreferenceBlock& Block() { return Prefs().block; }
  // Each file record is padded or cut to 78 characters plus CR LF, 80 bytes in all. For example,
  // "DVWP002 Writing failed (error 101)." is 35 characters, followed by 43 blanks.
  static std::string Record(const std::string& text) {
    std::string r = text;
    r.resize(78, ' ');
    return r + "\r\n";
  }
  static std::string Header() {
    return Record("============================ ERROR LOG =====================");
  }

  std::unique_ptr<PosixHost> host_;
  StringList strings_;
  LogLink link_;
  std::unique_ptr<ScopedProgramState> state_;
  ErrorLog log_;
};

// In mode 0 the record is appended to the file and a box is shown. The box's answer is what Write
// returns, and kOkCancel gives an error-kind box with OK and Cancel.
TEST_F(ErrorLogTest, ModeZeroLogsToTheFileAndShowsTheBox) {
  ScopedHost use(host_.get());
  Block().error_log_file = 1;
  link_.message_box_answer = cm::kCancel;
  EXPECT_EQ(log_.Write(7068, {FormatValue::Number(101)}, log_box::kOkCancel, "DVWP002 "),
            cm::kCancel);
  EXPECT_EQ(ReadHostFile("c/QVDATA.ERR"), Header() + Record("DVWP002 Writing failed (error 101)."));
  ASSERT_EQ(link_.Boxes(), std::vector<std::string>{"DVWP002 Writing failed (error 101)."});
  EXPECT_EQ(link_.kinds[0], MessageKind::kError);
  EXPECT_EQ(link_.button_sets[0], buttons::kOk | buttons::kCancel);
}

// What is meant for the log alone reaches every destination and never a box, even in mode
// 0; the log window, when open, also takes lines of the program's own.
TEST_F(ErrorLogTest, LogOnlyReportsShowNoBoxAndTheWindowTakesLines) {
  ScopedHost use(host_.get());
  Block().error_log_file = 1;
  Block().error_log_window = 1;
  // Before any report has opened the window, ShowInLogWindow sends nothing.
  ShowInLogWindow("not open yet");
  EXPECT_TRUE(link_.window.empty());
  SetReportSink(&log_);
  strings_.Set(7175, " skipped: %s");
  // ReportLogOnly answers 0 and never shows a box, even in mode 0.
  EXPECT_EQ(ReportLogOnly(ErrorCode::DRL001, {"/x/a"}), 0);
  EXPECT_EQ(ReportLogOnly(ErrorCode::DRL001, {"/x/b"}), 0);
  EXPECT_TRUE(link_.Boxes().empty());
  EXPECT_EQ(ReadHostFile("c/QVDATA.ERR"),
            Header() + Record("DRL001 skipped: /x/a") + Record("DRL001 skipped: /x/b"));
  ShowInLogWindow("Left out:\n  empty files: 2");
  // The window holds the header, two records, and the two lines of the text split at the newline.
  // Each is padded to 80 characters: 9 + 71 and 16 + 64.
  ASSERT_EQ(link_.window.size(), 5u);
  EXPECT_EQ(link_.window[3], "Left out:" + std::string(71, ' '));
  EXPECT_EQ(link_.window[4], "  empty files: 2" + std::string(64, ' '));
  // The window's lines are not the file's.
  EXPECT_EQ(ReadHostFile("c/QVDATA.ERR").size(), 3u * 80);
  SetReportSink(nullptr);
}

TEST_F(ErrorLogTest, ModeOneLogsOnlyAndAnswersZero) {
  ScopedHost use(host_.get());
  Block().error_report_mode = 1;
  Block().error_log_file = 1;
  // Mode 1 logs the record but shows no box, so the answer is 0.
  EXPECT_EQ(log_.Write(7068, {FormatValue::Number(101)}, log_box::kOkCancel, "DVWP002 "), 0);
  EXPECT_TRUE(link_.Boxes().empty());
  EXPECT_EQ(ReadHostFile("c/QVDATA.ERR"), Header() + Record("DVWP002 Writing failed (error 101)."));
}

// Mode 2 suppresses everything: no event, no file, no device output, and the log is never opened,
// even with every destination turned on.
TEST_F(ErrorLogTest, ModeTwoDoesNothingAtAll) {
  ScopedHost use(host_.get());
  Block().error_report_mode = 2;
  Block().error_log_file = 1;
  Block().error_log_window = 1;
  Block().error_log_device = 0;
  EXPECT_EQ(log_.Write(7068, {FormatValue::Number(101)}, log_box::kNotice, "PFS000"), 0);
  EXPECT_TRUE(link_.events.empty());
  EXPECT_FALSE(HostExists("c/QVDATA.ERR"));
  EXPECT_EQ(ReadHostFile("printer"), "");
  EXPECT_FALSE(log_.opened());
}

TEST_F(ErrorLogTest, EachOpeningAppendsAHeaderInTheStartDirectory) {
  ScopedHost use(host_.get());
  Block().error_report_mode = 1;
  Block().error_log_file = 1;
  ASSERT_EQ(host_->MakeDir("C:\\SUB"), IoResult::kOk);
  ASSERT_EQ(host_->ChangeDir("C:\\SUB"), IoResult::kOk);
  log_.Write(7068, {FormatValue::Number(1)}, log_box::kNotice, "PFS000");  // 6 characters
  log_.Write(7068, {FormatValue::Number(2)}, log_box::kNotice, "TOOLONGCODE");
  log_.Close();
  EXPECT_FALSE(log_.opened());
  log_.Write(7068, {FormatValue::Number(3)}, log_box::kNotice, "PFS000");
  EXPECT_EQ(ReadHostFile("c/QVDATA.ERR"), Header() + Record("PFS000Writing failed (error 1).") +
                                              Record("TOOLONGCWriting failed (error 2).") +
                                              Header() + Record("PFS000Writing failed (error 3)."));
  EXPECT_FALSE(HostExists("c/SUB/QVDATA.ERR"));
}

TEST_F(ErrorLogTest, TheWindowGetsEightyCharactersAndTheFileSeventyEight) {
  ScopedHost use(host_.get());
  Block().error_report_mode = 1;
  Block().error_log_file = 1;
  Block().error_log_window = 1;
  // The 100-character message with no code is written 20 times, plus the header, giving 21 window
  // lines.
  for (int i = 0; i < 20; ++i) log_.Write(7090, {}, log_box::kNotice, "");
  ASSERT_EQ(link_.window.size(), 21u);
  std::string header(kLogHeader);
  header.resize(80, ' ');
  EXPECT_EQ(link_.window[0], header);
  EXPECT_EQ(link_.window[20], std::string(80, 'x'));
  std::string file = ReadHostFile("c/QVDATA.ERR");
  ASSERT_EQ(file.size(), 21u * 80);
  // The first record after the 80-byte header is the message cut to 78 characters, followed by CR
  // LF.
  EXPECT_EQ(file.substr(80, 80), std::string(78, 'x') + "\r\n");
  log_.Close();
  EXPECT_TRUE(link_.window_closed);
}

// When the window cannot be made, only the header is offered, no later lines are sent, and Close
// sends no close command.
TEST_F(ErrorLogTest, AWindowThatCannotBeMadeIsSkipped) {
  ScopedHost use(host_.get());
  Block().error_report_mode = 1;
  Block().error_log_window = 1;
  link_.window_created = false;
  log_.Write(7068, {FormatValue::Number(1)}, log_box::kNotice, "PFS000");
  EXPECT_EQ(link_.window.size(), 1u);  // the header offered; no line after it
  log_.Close();
  EXPECT_FALSE(link_.window_closed);
}

// The device receives the same header and records as the file would, and the mode stays 1 when
// nothing fails.
TEST_F(ErrorLogTest, TheDeviceGetsTheSameRecords) {
  ScopedHost use(host_.get());
  Block().error_report_mode = 1;
  Block().error_log_device = 0;  // LPT1
  log_.Write(7068, {FormatValue::Number(7)}, log_box::kNotice, "PFS000");
  EXPECT_EQ(ReadHostFile("printer"), Header() + Record("PFS000Writing failed (error 7)."));
  EXPECT_EQ(Block().error_report_mode, 1);
}

// Failing to open a device, a device write, a file write, or the file's creation each drop the
// mode to 0. The same report then shows as a box and returns its answer.
TEST_F(ErrorLogTest, AFailingDestinationDropsTheModeToZero) {
  struct Case {
    const char* what;
    uint8_t device;
    bool file;
    Fault fault;
  };
  const Case cases[] = {
      {"device cannot be opened", 5 /* COM2, a missing path */, false, {}},
      {"device refuses to open", 0, false, {HostOp::kOpenDevice, "", 1, 1, IoResult::kDeviceFault}},
      {"device write fails", 0, false, {HostOp::kWrite, "LPT1", 2, 1, IoResult::kDeviceFault}},
      {"file write fails", 8, true, {HostOp::kWrite, "QVDATA.ERR", 2, 1, IoResult::kDiskWrite}},
      {"file cannot be made",
       8,
       true,
       {HostOp::kCreate, "QVDATA.ERR", 1, 1, IoResult::kAccessDenied}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultHost faults(host_.get());
    // A default Fault has op kAny and adds nothing; the first case fails only because COM2's path
    // is missing.
    if (c.fault.op != HostOp::kAny) faults.AddFault(c.fault);
    ScopedHost use(&faults);
    // The preferences are reset because the previous case left the mode at 0.
    Prefs() = settings::Preferences();
    Block().error_report_mode = 1;
    Block().error_log_device = c.device;
    Block().error_log_file = c.file ? 1 : 0;
    link_.Clear();
    link_.message_box_answer = cm::kOk;
    EXPECT_EQ(log_.Write(7068, {FormatValue::Number(9)}, log_box::kNotice, "PFS000"), cm::kOk);
    EXPECT_EQ(Block().error_report_mode, 0);
    EXPECT_EQ(link_.Boxes(), std::vector<std::string>{"PFS000Writing failed (error 9)."});
    log_.Close();
    // The file is removed so the next case creates it afresh.
    std::filesystem::remove(dir_ + "/c/QVDATA.ERR");
  }
}

// kNotice, kOkCancel and kYesNo all give an error-kind box with OK, OK and Cancel, or Yes and No.
// kConfirm gives a confirmation box with OK. The box's answer is passed back from Write.
TEST_F(ErrorLogTest, OptionsGiveTheKindAndButtons) {
  ScopedHost use(host_.get());
  struct Case {
    uint16_t options;
    MessageKind kind;
    uint16_t buttons;
    uint16_t answer;
  };
  const Case cases[] = {
      {log_box::kNotice, MessageKind::kError, buttons::kOk, cm::kOk},
      {log_box::kOkCancel, MessageKind::kError, buttons::kOk | buttons::kCancel, cm::kCancel},
      {log_box::kYesNo, MessageKind::kError, buttons::kYes | buttons::kNo, cm::kNo},
      {log_box::kConfirm, MessageKind::kConfirmation, buttons::kOk, cm::kOk},
  };
  for (const Case& c : cases) {
    link_.kinds.clear();
    link_.button_sets.clear();
    link_.message_box_answer = c.answer;
    EXPECT_EQ(log_.Write(7031, {FormatValue::Text("A.TXT")}, c.options, "DVRM010"), c.answer);
    ASSERT_EQ(link_.kinds.size(), 1u);
    EXPECT_EQ(link_.kinds[0], c.kind);
    EXPECT_EQ(link_.button_sets[0], c.buttons);
  }
  EXPECT_EQ(link_.Boxes().back(), "DVRM010 A.TXT already exists. Replace it?");
}

TEST_F(ErrorLogTest, TheLogFileIsNamedAfterTheDefinition) {
  ScopedHost use(host_.get());
  // With no current set, the name is QVDATA.ERR in the start directory. With a set whose base name
  // is WORK, it becomes WORK.ERR.
  EXPECT_EQ(ErrorLog::FileName(), "C:\\QVDATA.ERR");
  catalog::BackupSet set;
  set.base_name = "WORK";
  qv::SetCurrentSet(&set);
  ASSERT_EQ(host_->ChangeDir("C:\\"), IoResult::kOk);
  EXPECT_EQ(ErrorLog::FileName(), "C:\\WORK.ERR");
  // The current set is cleared so no later test sees a pointer to this local.
  qv::SetCurrentSet(nullptr);
}

// The box text is DOS error 5's string, then 7127's ": %s" filled with the path. OK answers 0,
// leaves AbortFlag false and clears LastDosError. Cancel answers 1 and sets AbortFlag.
TEST_F(ErrorLogTest, DosErrorBoxRetriesOrAborts) {
  ScopedHost use(host_.get());
  SetLastDosError(5);
  link_.retry_answer = cm::kOk;
  EXPECT_EQ(DosErrorBox(5, "C:\\A.TXT"), 0);
  EXPECT_FALSE(AbortFlag());
  EXPECT_EQ(LastDosError(), 0);
  EXPECT_EQ(link_.retry_texts.back(), "Access denied: C:\\A.TXT");

  link_.retry_answer = cm::kCancel;  // Abort, or Escape
  EXPECT_EQ(DosErrorBox(5, "C:\\A.TXT"), 1);
  EXPECT_TRUE(AbortFlag());

  // An application without the dialog answers through a plain box: Cancel is Abort.
  AbortFlag() = false;
  // The retry dialog is made to look absent so the plain-box path is taken; OK and Cancel keep the
  // same meanings.
  link_.retry_box = false;
  link_.message_box_answer = cm::kOk;
  EXPECT_EQ(DosErrorBox(5, "C:\\A.TXT"), 0);
  link_.message_box_answer = cm::kCancel;
  EXPECT_EQ(DosErrorBox(5, "C:\\A.TXT"), 1);
  EXPECT_TRUE(AbortFlag());
}

// kError, kQuestion and kDone each ring once, and kNone rings no bell, for 3 in all.
TEST_F(ErrorLogTest, EachToneIsOneBell) {
  FaultHost faults(host_.get());
  ScopedHost use(&faults);
  SetReportSink(&log_);
  for (Tone tone : {Tone::kError, Tone::kQuestion, Tone::kDone, Tone::kNone}) SoundTone(tone);
  EXPECT_EQ(faults.Bells(), 3);
}

// With the log as sink, Report rings one bell, writes the code and message as a record, and takes
// its buttons from the table's options. It returns the box's answer.
TEST_F(ErrorLogTest, ReportsGoThroughTheLogWithTheirTableEntries) {
  FaultHost faults(host_.get());
  ScopedHost use(&faults);
  SetReportSink(&log_);
  Block().error_log_file = 1;
  link_.message_box_answer = cm::kCancel;
  EXPECT_EQ(Report(ErrorCode::DVWP002, {101}), cm::kCancel);
  EXPECT_EQ(faults.Bells(), 1);
  EXPECT_EQ(ReadHostFile("c/QVDATA.ERR"), Header() + Record("DVWP002 Writing failed (error 101)."));
  EXPECT_EQ(link_.button_sets.back(), buttons::kOk | buttons::kCancel);
  log_.Close();  // while its host is there
}

}  // namespace
}  // namespace qv
