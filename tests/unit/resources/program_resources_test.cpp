// The program's own texts and help: resources/strings.txt holds every number the program
// fetches, each taking the values its caller passes; resources/help.txt has a topic for
// every help context the program uses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "framework/stream/help_file.h"
#include "framework/stream/string_list.h"
#include "host/national_case.h"

namespace qv {
namespace {

StringList LoadStrings() {
  StringList list;
  StringListSyntaxError error;
  EXPECT_TRUE(
      ReadStringListFile(std::string(QV_SOURCE_DIR) + "/resources/strings.txt", list, error))
      << "strings.txt:" << error.line << ": " << error.message;
  return list;
}

// Every message number the program fetches, with the values its callers pass, in order:
// 'd' a number, 's' a text. Texts followed by a name or a figure in code take none.
struct Need {
  uint16_t number;
  const char* values;
};

// clang-format off
const Need kMessages[] = {
    {7001, ""},   {7002, ""},    {7003, "d"},  {7004, "ds"}, {7005, "s"},  {7006, ""},
    {7009, ""},   {7013, ""},    {7014, "ds"}, {7015, ""},   {7019, ""},   {7020, "s"},
    {7021, "d"},  {7022, ""},    {7023, ""},   {7024, ""},
    // 7029 is also shown with no values; the error log's 0 beside it is a placeholder.
    {7029, ""},   {7030, ""},    {7031, "s"},  {7061, ""},   {7062, ""},   {7063, ""},
    {7065, "ds"}, {7066, "ds"},  {7067, "ds"},
    // 7068 is shared by codes that pass one value and one that also passes a name.
    {7068, "d"},  {7069, "d"},   {7070, ""},   {7071, ""},   {7072, "d"},  {7073, ""},
    {7074, ""},   {7082, ""},    {7083, ""},   {7084, ""},   {7085, "dss"}, {7086, ""},
    {7087, ""},   {7088, ""},    {7089, ""},   {7090, ""},   {7091, "d"},  {7092, ""},
    {7093, ""},   {7094, ""},    {7095, ""},   {7096, ""},   {7097, ""},   {7098, ""},
    {7099, ""},   {7100, ""},    {7101, "s"},  {7102, "s"},  {7103, ""},   {7104, ""},
    {7105, ""},   {7106, ""},    {7107, ""},   {7108, ""},   {7110, ""},   {7111, "ss"},
    {7112, "dd"}, {7113, ""},    {7114, ""},   {7115, ""},   {7116, "d"},  {7117, ""},
    {7118, "s"},  {7120, "d"},   {7121, "d"},  {7122, "d"},  {7123, "d"},  {7124, "d"},
    {7127, "s"},  {7128, "ss"},  {7129, ""},   {7130, "s"},  {7175, "s"},  {7176, "s"},
    {7178, "ds"},  {7184, "d"},  {7220, "dddd"}, {7221, "ds"}, {7222, "s"},
    {7230, "dssd"}, {7231, ""},  {7232, ""},  {7233, "d"},  {7234, ""},
    {7250, "ss"}, {7251, "dd"}, {7252, ""},   {7253, ""},   {7254, ""},
    {7270, "d"},  {7271, ""},    {7272, "d"},  {7273, "d"},  {7274, "d"},  {7275, "d"},
    {7276, "d"},  {7277, "dds"}, {7278, "dss"},
    {7260, "s"},  {7261, "s"},   {7262, "sd"}, {7263, "s"},  {7264, "s"},  {7265, "sd"},
    {7266, "ss"}, {7267, "ss"},  {7268, "ss"},
    {7290, "s"},  {7291, "sd"},  {7292, "sd"}, {7293, "s"},  {7294, "sd"}, {7295, "ds"},
    {7296, "sd"}, {7297, "s"},   {7298, "sd"},
    {7310, ""},   {7311, ""},    {7312, ""},   {7313, "dsd"}, {7314, "dssd"},
    {7301, "ss"}, {7302, "ss"},  {7303, "ss"}, {7304, ""},   {7305, ""},   {7306, "ds"},
    {7307, ""},
};
// clang-format on

// Labels that the program follows with a figure or a path: 7131-7174.
constexpr uint16_t kFirstLabel = 7131, kLastLabel = 7174;

// Texts of the DOS errors and I/O results that the host layer reports.
const uint16_t kDosErrors[] = {2, 3, 4, 5, 6, 15, 17, 18, 19, 21, 42, 100, 101, 150, 152, 154};

// Help contexts the program sets or shows; the status line needs a hint for each and the
// help file a topic.
const uint16_t kHelpContexts[] = {2006, 2017, 2021, 2109,  2114,  2121,  2124,  2125, 2126,
                                  2128, 2129, 2130, 2134,  2135,  2136,  2139,  2140, 2141,
                                  2171, 2172, 2173, 2174, 2175, 9100, 9101, 9102, 23080,
                                  23082, 23093, 23098, 23099};
// Help contexts the stored dialogs carry (2150 onwards).
constexpr uint16_t kFirstDialogContext = 2150, kLastDialogContext = 2170;

size_t Chars(const std::string& s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) DecodeUtf8(s, pos);
  return n;
}

TEST(ProgramStrings, HoldEveryMessageWithTheValuesItsCallersPass) {
  StringList list = LoadStrings();
  for (const Need& need : kMessages) {
    ASSERT_TRUE(list.Contains(need.number)) << need.number;
    EXPECT_FALSE(list.Get(need.number).empty()) << need.number;
    std::string conversions = FormatConversions(list.Get(need.number));
    std::string kinds;
    for (char c : conversions) kinds.push_back(c == 's' ? 's' : 'd');
    EXPECT_EQ(kinds, need.values) << need.number << ": " << list.Get(need.number);
  }
  for (uint16_t n = kFirstLabel; n <= kLastLabel; ++n) {
    ASSERT_TRUE(list.Contains(n)) << n;
    EXPECT_FALSE(list.Get(n).empty()) << n;
    EXPECT_EQ(FormatConversions(list.Get(n)), "") << n;
  }
}

// At 80 columns a dialog's status line leaves 42 columns beside its keys (" F1 Help  Esc
// Cancel │ " and the memory figure): every hint of a window or dialog is written to fit
// there whole. The modifier hints (9100-9102) never show in a terminal.
TEST(ProgramStrings, HintsFitBesideADialogsKeysAtEightyColumns) {
  StringList list = LoadStrings();
  std::vector<uint16_t> hints(std::begin(kHelpContexts), std::end(kHelpContexts));
  for (uint16_t n = kFirstDialogContext; n <= kLastDialogContext; ++n) hints.push_back(n);
  for (uint16_t n : hints) {
    if (n >= 9100 && n <= 9102) continue;
    EXPECT_LE(Chars(list.Get(n)), 42u) << n << ": " << list.Get(n);
  }
}

TEST(ProgramStrings, ErrorLogTextsStartWithABlank) {
  // Some error codes end in a blank and some do not; the text keeps them apart.
  StringList list = LoadStrings();
  for (uint16_t n : {7029, 7031, 7065, 7066, 7067, 7068, 7069, 7070, 7071, 7072, 7091, 7120,
                     7121, 7122, 7123, 7124, 7128, 7130, 7175, 7176, 7178, 7230, 7231, 7277,
                     7313}) {
    EXPECT_EQ(list.Get(n).substr(0, 1), " ") << n;
  }
}

TEST(ProgramStrings, KeepTheLengthsTheirPlacesAllow) {
  StringList list = LoadStrings();
  EXPECT_LE(Chars(list.Get(7073)), 12u);
  EXPECT_LE(Chars(list.Get(7074)), 64u);
  for (uint16_t n : {7148, 7149, 7150, 7151, 7163, 7164, 7165, 7167, 7168, 7169, 7170, 7171}) {
    EXPECT_LE(Chars(list.Get(n)), 20u) << n;
  }
  // The shell prompt prefix must not hold what a prompt expands.
  EXPECT_EQ(list.Get(7074).find_first_of("$\\`%"), std::string::npos);
}

TEST(ProgramStrings, DefaultFormatEntriesAreSafeCommandsOnTheDrive) {
  StringList list = LoadStrings();
  for (int i = 1; i <= 9; ++i) {
    const std::string& name = list.Get(static_cast<uint16_t>(7031 + i));
    const std::string& command = list.Get(static_cast<uint16_t>(7040 + i));
    EXPECT_FALSE(name.empty()) << i;
    EXPECT_LE(Chars(name), 32u) << i;
    EXPECT_LE(Chars(command), 42u) << i;
    // Exactly one "%": the drive's folder, which the program puts in quoted.
    size_t percent = command.find('%');
    ASSERT_NE(percent, std::string::npos) << command;
    EXPECT_EQ(command.find('%', percent + 1), std::string::npos) << command;
    // Never a path of its own, never a deletion that could start above the drive.
    EXPECT_EQ(command.find('/'), std::string::npos) << command;
    EXPECT_EQ(command.find(".."), std::string::npos) << command;
    EXPECT_EQ(command.find("rm "), std::string::npos) << command;
    if (command.find("-delete") != std::string::npos) {
      size_t mindepth = command.find("-mindepth 1");
      ASSERT_NE(mindepth, std::string::npos) << command;
      EXPECT_LT(mindepth, command.find("-delete")) << command;
      EXPECT_LT(percent, mindepth) << command;
    }
  }
}

TEST(ProgramStrings, HoldTheDosErrorTexts) {
  StringList list = LoadStrings();
  for (uint16_t n : kDosErrors) {
    EXPECT_FALSE(list.Get(n).empty()) << n;
    EXPECT_EQ(FormatConversions(list.Get(n)), "") << n;
  }
  // The box is the error's text and text 7127 filled with the name.
  std::string text = list.Get(5) + list.Get(7127);
  const FormatValue name[] = {FormatValue::Text("C:\\A.TXT")};
  EXPECT_NE(FormatText(text, name).find("C:\\A.TXT"), std::string::npos);
}

TEST(ProgramStrings, HoldAHintForEveryHelpContext) {
  StringList list = LoadStrings();
  for (uint16_t context : kHelpContexts) EXPECT_FALSE(list.Get(context).empty()) << context;
  for (uint16_t context = kFirstDialogContext; context <= kLastDialogContext; ++context) {
    EXPECT_FALSE(list.Get(context).empty()) << context;
  }
}

TEST(ProgramHelp, HasATopicForEveryHelpContext) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/help.txt", std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), {});
  std::vector<HelpTopic> topics;
  HelpSyntaxError error;
  ASSERT_TRUE(CompileHelpSource(source, topics, error))
      << "help.txt:" << error.line << ": " << error.message;
  std::set<uint16_t> have;
  for (const HelpTopic& t : topics) have.insert(t.context);
  for (uint16_t context : kHelpContexts) EXPECT_TRUE(have.count(context)) << context;
  for (uint16_t context = kFirstDialogContext; context <= kLastDialogContext; ++context) {
    EXPECT_TRUE(have.count(context)) << context;
  }
  // Every topic but the index can be reached from the index.
  auto index = std::find_if(topics.begin(), topics.end(),
                            [](const HelpTopic& t) { return t.context == 2017; });
  ASSERT_NE(index, topics.end());
  std::set<uint16_t> listed;
  for (const HelpCrossRef& r : index->refs) listed.insert(r.target);
  EXPECT_EQ(listed.size() + 1, topics.size());
}

}  // namespace
}  // namespace qv
