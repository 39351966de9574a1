// The error-code vocabulary: complete, unique, each message in the program's texts, and
// reported with its tone and box.
#include "errors/error_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "catalog/recording_app_link.h"
#include "errors/program_strings.h"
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
    EXPECT_TRUE(strings.Contains(info.key)) << info.code << " " << info.key;
  }
  EXPECT_EQ(codes.size(), 48u);
  for (const char* code : {"DRL001", "DRL002", "DRL003", "DRL005"}) ASSERT_TRUE(FindErrorCode(code));
  EXPECT_EQ(FindErrorCode("DRL005")->options, log_box::kInformation);  // a notice, no failure
  EXPECT_EQ(FindErrorCode("DRL001")->key, 7175);
  EXPECT_EQ(FindErrorCode("DRL003")->key, 7177);
  EXPECT_EQ(FindErrorCode("DVWP002"), nullptr);  // the code is "DVWP002 ", blank included
  EXPECT_EQ(FindErrorCode("DVWP002 ")->options, log_box::kOkCancel);
}

class ReportCodeTest : public HostTest {};

TEST_F(ReportCodeTest, ToneThenTheBoxOfTheCode) {
  auto host = MakeHost();
  FaultHost faults(host.get());
  ScopedHost use(&faults);
  StringList strings;
  strings.Set(7068, "Write error %d.");
  strings.Set(7031, " %s exists.");
  strings.Set(7128, " %s is %s");
  SetProgramStrings(&strings);
  RecordingAppLink link;
  SetAppLink(&link);
  settings::Prefs() = settings::Preferences();

  link.message_box_answer = cm::kCancel;
  EXPECT_EQ(ReportCode("DVWP002 ", {FormatValue::Number(101)}), cm::kCancel);
  EXPECT_EQ(faults.Bells(), 1);
  link.message_box_answer = cm::kYes;
  EXPECT_EQ(ReportCode("DVRM010", {FormatValue::Text("A.TXT")}), cm::kYes);
  EXPECT_EQ(faults.Bells(), 2);
  ReportCode("DRL000", {FormatValue::Text("C:\\A"), FormatValue::Text("C:\\B")});
  EXPECT_EQ(faults.Bells(), 2);
  ASSERT_EQ(link.events.size(), 3u);
  EXPECT_EQ(link.events[0].text, "DVWP002 Write error 101.");
  EXPECT_EQ(link.events[1].text, "DVRM010 A.TXT exists.");
  EXPECT_EQ(link.events[2].text, "DRL000 C:\\A is C:\\B");

  CloseLog();
  SetAppLink(nullptr);
  SetProgramStrings(nullptr);
}

}  // namespace
}  // namespace qv
