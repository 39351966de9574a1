// The error-code vocabulary: complete, unique, each message in the program's texts, and
// reported with its tone and box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/program_state.h"
#include "base/recording_app_link.h"
#include "base/recording_reports.h"
#include "base/report.h"
#include "host/fault_host.h"
#include "host/host_fixture.h"
#include "settings/preferences.h"

namespace qv {
namespace {

TEST(ErrorCodes, VocabularyIsCompleteAndEachMessageExists) {
  StringList strings;
  StringListSyntaxError error;
  ASSERT_TRUE(
      ReadStringListFile(std::string(QV_SOURCE_DIR) + "/resources/strings.txt", strings, error));
  std::set<std::string> codes;
  for (const ErrorCodeInfo& info : kErrorCodes) {
    EXPECT_TRUE(codes.insert(info.code).second) << info.code;
    EXPECT_TRUE(strings.Contains(info.message)) << info.code << " " << info.message;
    EXPECT_LE(std::string_view(info.code).size(), 8u) << info.code;
  }
  EXPECT_EQ(codes.size(), 51u);
  // Media that look right but are not: restore and rebuild.
  for (const char* code :
       {"DVRM030", "DVRM035", "DVRM040", "DVRM045", "DVCM07 ", "DVCM08 ", "DVCM09 "})
    ASSERT_TRUE(FindErrorCode(code)) << code;
  EXPECT_EQ(FindErrorCode("DVRM035")->message, 7181);
  EXPECT_EQ(FindErrorCode("DVRM045")->message, 7313);  // a method this program does not know
  EXPECT_EQ(FindErrorCode("DVCM07 ")->options, log_box::kNotice);
  for (const char* code : {"DRL001", "DRL002", "DRL005"}) ASSERT_TRUE(FindErrorCode(code));
  EXPECT_EQ(FindErrorCode("DRL005")->options, log_box::kInformation);  // a notice, no failure
  EXPECT_EQ(FindErrorCode("DRL001")->message, 7175);
  // No size is refused any more: a file of 2 GiB or more is backed up.
  EXPECT_EQ(FindErrorCode("DRL003"), nullptr);
  EXPECT_EQ(FindErrorCode("DVWP002"), nullptr);  // the code is "DVWP002 ", blank included
  EXPECT_EQ(FindErrorCode("DVWP002 ")->options, log_box::kOkCancel);
  EXPECT_EQ(InfoOf(ErrorCode::DVRM025).tone, Tone::kNone);
}

// Every code of the table is reported by some file of the program: a code that nothing
// reports is one the table should not have.
TEST(ErrorCodes, EveryCodeIsReportedSomewhere) {
  std::string sources;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(QV_SOURCE_DIR) + "/src")) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || path.ends_with("base/report.h")) continue;
    std::ifstream in(path);
    sources.append(std::istreambuf_iterator<char>(in), {});
  }
  for (const ErrorCodeInfo& info : kErrorCodes) {
    std::string code(info.code);
    while (!code.empty() && code.back() == ' ') code.pop_back();
    EXPECT_NE(sources.find("ErrorCode::" + code), std::string::npos) << code;
  }
}

class ReportCodeTest : public HostTest {};

// Without a sink installed, a report is a box through the application link, its tone a bell.
TEST_F(ReportCodeTest, ToneThenTheBoxOfTheCode) {
  auto host = MakeHost();
  FaultHost faults(host.get());
  ScopedProgramState state(&faults);
  StringList strings;
  strings.Set(7068, "Write error %d.");
  strings.Set(7031, " %s exists.");
  strings.Set(7128, " %s is %s");
  SetProgramStrings(&strings);
  RecordingAppLink link;
  SetAppLink(&link);

  link.message_box_answer = cm::kCancel;
  EXPECT_EQ(Report(ErrorCode::DVWP002, {101}), cm::kCancel);
  EXPECT_EQ(faults.Bells(), 1);
  link.message_box_answer = cm::kYes;
  EXPECT_EQ(Report(ErrorCode::DVRM010, {"A.TXT"}), cm::kYes);
  EXPECT_EQ(faults.Bells(), 2);
  Report(ErrorCode::DRL000, {"C:\\A", std::string("C:\\B")});
  EXPECT_EQ(faults.Bells(), 2);
  ASSERT_EQ(link.events.size(), 3u);
  EXPECT_EQ(link.events[0].text, "DVWP002 Write error 101.");
  EXPECT_EQ(link.events[1].text, "DVRM010 A.TXT exists.");
  EXPECT_EQ(link.events[2].text, "DRL000 C:\\A is C:\\B");
}

// A recording sink gets the table's entry, the values and the tone before the report.
TEST(ReportSinkTest, TheSinkGetsEntryValuesAndTone) {
  ScopedProgramState state;
  RecordingReports sink;
  SetReportSink(&sink);
  sink.answers["DVRM010"] = cm::kNo;
  EXPECT_EQ(Report(ErrorCode::DVRM010, {"C:\\A.TXT"}), cm::kNo);
  EXPECT_EQ(Report(ErrorCode::DVRM015, {5, "C:\\B.TXT"}), cm::kOk);
  ASSERT_EQ(sink.entries.size(), 2u);
  EXPECT_EQ(sink.entries[0].code, "DVRM010");
  EXPECT_EQ(sink.entries[0].message, 7031);
  EXPECT_EQ(sink.entries[0].options, log_box::kYesNo);
  EXPECT_EQ(sink.entries[0].tones, std::vector<Tone>{Tone::kQuestion});
  EXPECT_EQ(sink.entries[1].Number(0), 5);
  EXPECT_EQ(sink.entries[1].Text(1), "C:\\B.TXT");
  EXPECT_EQ(sink.tones, (std::vector<Tone>{Tone::kQuestion, Tone::kError}));
}

}  // namespace
}  // namespace qv
