// The preferences file: the four versions read from bytes written down by hand, the
// version-4 writer, round trips, damaged files, and the program-level read and write
// through the host.
#include "settings/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/program_preferences.h"
#include "base/program_state.h"
#include "base/recording_app_link.h"
#include "catalog/entries.h"
#include "host/fault_host.h"
#include "host/host_fixture.h"

namespace qv::settings {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds the strings the preferences code reads: default format names 7032-7040, default commands
// 7041-7049, and the three message texts whose %d and %s the program-level read and write fill.
// Example i=1: 7032 is "Default name 1" and 7041 is "format % /1".
StringList TestStrings() {
  StringList list;
  for (int i = 1; i <= 9; ++i) {
    list.Set(static_cast<uint16_t>(7031 + i), "Default name " + std::to_string(i));
    list.Set(static_cast<uint16_t>(7040 + i), "format % /" + std::to_string(i));
  }
  list.Set(7021, "Cannot write the preferences (error %d).");
  list.Set(7290, "Preferences not valid, kept as %s; defaults used.");
  list.Set(7291, "Preferences %s not valid, not kept aside (error %d); left as they are.");
  return list;
}

// Joins the byte pieces in order, so a file can be assembled field by field.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives the bytes of a C string without its terminating zero.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// The fields after the reserved ones, the same in every version.
// Viewer path "/usr/bin/vim" (12 bytes) in its 80-byte field.
Bytes ViewerField() {
  // A length byte of 12, the 12 characters and 67 zeros make up the 80-byte field.
  return Cat({{12, '/', 'u', 's', 'r', '/', 'b', 'i', 'n', '/', 'v', 'i', 'm'}, Bytes(67, 0)});
}
// The palette is a length byte of 3 followed by three attribute bytes, which ExpectCommonFields
// expects as the string "\x1E\x2F\x70".
const Bytes kPalette = {0x03, 0x1E, 0x2F, 0x70};
// count 2, limit 10, delta 5; ".TXT" "EDIT /R" no prompt; "." "LESS" prompt.
const Bytes kAssociations = {
    0x02, 0x00, 0x0A, 0x00, 0x05, 0x00,                   //
    0xE9, 0x03, 0x04, '.',  'T',  'X',  'T',              // 1001, ".TXT"
    0x07, 'E',  'D',  'I',  'T',  ' ',  '/',  'R', 0x00,  // command, no prompt
    0xE9, 0x03, 0x01, '.',  0x00, 0x00, 0x00,             // 1001, "." + tail
    0x04, 'L',  'E',  'S',  'S',  0x01,                   // command, prompt
};
// Entry 1 "Floppy" / "fmt %", entry 2 name empty with a command, the rest empty; last 2.
const Bytes kFormats = {
    0x06, 'F',  'l',  'o',  'p',  'p',  'y',  0x05, 'f',  'm',  't', ' ', '%',  // entry 1
    0x00, 0x03, 'x',  ' ',  '%',                                                // entry 2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                 // entries 3-7
    0x00, 0x00, 0x00, 0x00,                                                     // entries 8, 9
    0x02, 0x00,                                                                 // LastFormatIndex
};
// Block offsets 0-17: hidden/system 1, sort 2, descending 1, upper case 1, columns 5,
// extended 100h, decimal ',', thousands '.', verify 0, overwrite 0, reserved 1, versions 3.
const Bytes kBlock18 = {0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 0x05,
                        0x00, 0x00, 0x01, ',',  '.',  0x00, 0x00, 0x01, 0x03};

// The signature is "QVPRO.PBR ", four version digits and 1Ah, 15 bytes in all. That count is the
// 15 in the offsets used by the later tests.
Bytes Signature(const char* digits) { return Cat({Text("QVPRO.PBR "), Text(digits), {0x1A}}); }

// Version 1 has no byte after the 18-byte block, so the reader must leave MarkEmptyFiles and the
// error log fields at their defaults.
Bytes Version1File() {
  // 8 reserved bytes, then two byte strings.
  return Cat({Signature("0001"),
              kBlock18,
              {1, 2, 3, 4, 5, 6, 7, 8},
              {0x02, 'x', 'y', 0x00},
              ViewerField(),
              kPalette,
              kAssociations,
              kFormats});
}
// Version 2 has 12 reserved bytes and three byte strings (empty, "z", empty) where version 1 has 8
// bytes and two strings. None of their contents reach a checked field.
Bytes Version2File() {
  return Cat({Signature("0002"),
              kBlock18,
              Bytes(12, 0x55),
              {0x00, 0x01, 'z', 0x00},
              ViewerField(),
              kPalette,
              kAssociations,
              kFormats});
}
// Version 3 adds the MarkEmptyFiles byte after the block but still lacks the four error log bytes
// of version 4.
Bytes Version3File() {
  return Cat({Signature("0003"),
              kBlock18,
              {0x01} /* MarkEmptyFiles */,
              Bytes(12, 0),
              {0x00, 0x00, 0x00},
              ViewerField(),
              kPalette,
              kAssociations,
              kFormats});
}
// Version 4 has a 23-byte block, which places the block at 15, the reserved bytes at 38, the byte
// strings at 50, the viewer field at 53 and the palette at 133.
Bytes Version4File() {
  // MarkEmptyFiles 1, ErrorReportMode 1, device 4 (COM1), window 1, file 1.
  return Cat({Signature("1117"),
              kBlock18,
              {0x01, 0x01, 0x04, 0x01, 0x01},
              Bytes(12, 0),
              {0x00, 0x00, 0x00},
              ViewerField(),
              kPalette,
              kAssociations,
              kFormats});
}

// Checks the fields that every version carries. An empty format name takes its string-list default
// while its command "x %" is kept, so names and commands fall back separately. Entries 3-9 are
// empty in the file, so both their names and their commands take defaults.
void ExpectCommonFields(const Preferences& p) {
  EXPECT_EQ(p.block.include_hidden_system, 1);
  EXPECT_EQ(p.block.sort_mode, 2);
  EXPECT_EQ(p.block.sort_descending, 1);
  EXPECT_EQ(p.block.upper_case_names, 1);
  EXPECT_EQ(p.block.list_columns, 5);
  EXPECT_EQ(p.block.extended_lines, 0x100);
  EXPECT_EQ(p.block.decimal_separator, ',');
  EXPECT_EQ(p.block.thousands_separator, '.');
  EXPECT_EQ(p.block.verify_writes, 0);
  EXPECT_EQ(p.block.overwrite_on_restore, 0);
  EXPECT_EQ(p.block.default_versions, 3);
  EXPECT_EQ(p.viewer_path, "/usr/bin/vim");
  EXPECT_EQ(p.palette, "\x1E\x2F\x70");
  ASSERT_EQ(p.associations.size(), 2u);
  EXPECT_EQ(p.associations.at(0), Association(".TXT", "EDIT /R", false));
  EXPECT_EQ(p.associations.at(1), Association(".", "LESS", true));
  EXPECT_EQ(p.associations.limit, 10);
  EXPECT_EQ(p.associations.delta, 5);
  EXPECT_EQ(p.formats.names[0], "Floppy");
  EXPECT_EQ(p.formats.commands[0], "fmt %");
  EXPECT_EQ(p.formats.names[1], "Default name 2");  // empty: the string-list default
  EXPECT_EQ(p.formats.commands[1], "x %");
  for (int i = 2; i < 9; ++i) {
    EXPECT_EQ(p.formats.names[i], "Default name " + std::to_string(i + 1));
    EXPECT_EQ(p.formats.commands[i], "format % /" + std::to_string(i + 1));
  }
  EXPECT_EQ(p.formats.last_index, 2);
}

// Fields that a version lacks keep mark_empty 0, mode 0, device 8, window 0 and file 0, the same
// values the default Preferences writes in the version 4 layout test.
TEST(PreferencesFile, EachVersionReadsItsFieldsAndLeavesTheRestAtTheirDefaults) {
  struct Case {
    Bytes file;
    int version;
    uint8_t mark_empty, mode, device, window, log_file;
  };
  const Case cases[] = {
      {Version1File(), 1, 0, 0, 8, 0, 0},
      {Version2File(), 2, 0, 0, 8, 0, 0},
      {Version3File(), 3, 1, 0, 8, 0, 0},
      {Version4File(), 4, 1, 1, 4, 1, 1},
  };
  StringList strings = TestStrings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Preferences p;
    ReadReport report = DecodePreferences(c.file, strings, &p);
    ASSERT_EQ(report.outcome, ReadOutcome::kRead) << report.message;
    EXPECT_EQ(report.version, c.version);
    ExpectCommonFields(p);
    EXPECT_EQ(p.block.mark_empty_files, c.mark_empty);
    EXPECT_EQ(p.block.error_report_mode, c.mode);
    EXPECT_EQ(p.block.error_log_device, c.device);
    EXPECT_EQ(p.block.error_log_window, c.window);
    EXPECT_EQ(p.block.error_log_file, c.log_file);
  }
}

// The fuzz corpus files must hold exactly these bytes, so a change to any builder above also needs
// new seed files. A seed that cannot be read yields no bytes and fails the comparison.
TEST(PreferencesFile, TheFuzzSeedsHoldTheseFilesOfEachVersion) {
  const std::pair<const char*, Bytes> seeds[] = {{"v1", Version1File()},
                                                 {"v2", Version2File()},
                                                 {"v3", Version3File()},
                                                 {"v4", Version4File()}};
  for (const auto& [name, bytes] : seeds) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/fuzz/corpus/prefs_load/" + name,
                     std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), bytes) << name;
  }
}

// A default Preferences with the string-list format defaults must encode byte for byte as spelled
// out here. Entry 9 is made blank to show how a blank entry is written.
TEST(PreferencesFile, DefaultsWriteAsTheVersion4Layout) {
  Preferences p;
  p.formats.SetDefaults(TestStrings());
  // A name of blanks only is written as length 0, the same as an empty one.
  p.formats.names[8] = "   ";  // blank: a single 0 byte
  p.formats.commands[8] = "";
  Bytes expected = Cat({
      Signature("1117"),
      // block: 0,0,0,0, columns FFh, extended 0, '.', ',', verify 1, overwrite 1,
      // reserved 1, versions 1, empty 0, mode 0, device 8, window 0, file 0
      {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, '.', ',', 1, 1, 1, 1, 0, 0, 8, 0, 0},
      Bytes(12, 0),
      {0, 0, 0},
      Bytes(80, 0),
      {0},                    // no palette
      {0, 0, 0x0A, 0, 5, 0},  // no associations, limit 10, delta 5
  });
  // Entries 1-8 are each written as a length-prefixed name followed by a length-prefixed command.
  for (int i = 1; i <= 8; ++i) {
    std::string name = "Default name " + std::to_string(i);
    std::string command = "format % /" + std::to_string(i);
    expected.push_back(static_cast<uint8_t>(name.size()));
    expected.insert(expected.end(), name.begin(), name.end());
    expected.push_back(static_cast<uint8_t>(command.size()));
    expected.insert(expected.end(), command.begin(), command.end());
  }
  // The default LastFormatIndex is 4, stored as a little-endian word.
  expected.insert(expected.end(), {0, 0, 4, 0});  // entry 9 blank; LastFormatIndex 4
  EXPECT_EQ(EncodePreferences(p), expected);
}

// Pushes fields to the sizes the layout holds: a 79-character viewer path in the 80-byte field, a
// 255-byte palette under its single length byte, a 32-character name and a 42-character command.
// Decoding must give an equal Preferences, and encoding that again must give the same bytes.
TEST(PreferencesFile, AWrittenFileReadsBackUnchanged) {
  StringList strings = TestStrings();
  Preferences p;
  ASSERT_EQ(DecodePreferences(Version4File(), strings, &p).outcome, ReadOutcome::kRead);
  p.block.reserved = 7;
  p.viewer_path = std::string(79, 'v');
  p.palette = std::string(255, '\x17');
  // "Ä" takes two bytes in UTF-8, so this extension is stored as 4 bytes, not 3 characters.
  p.associations.Append(Association(".ÄB", "prog", true));  // 4 bytes in UTF-8
  p.formats.names[3] = std::string(32, 'n');
  p.formats.commands[3] = std::string(42, 'c');
  Bytes first = EncodePreferences(p);
  Preferences back;
  ASSERT_EQ(DecodePreferences(first, strings, &back).outcome, ReadOutcome::kRead);
  EXPECT_EQ(back, p);
  EXPECT_EQ(EncodePreferences(back), first);

  // A blank format name comes back as its default.
  p.formats.names[5] = "  ";
  // A blank name is written as empty and read back as its string-list default.
  ASSERT_EQ(DecodePreferences(EncodePreferences(p), strings, &back).outcome, ReadOutcome::kRead);
  EXPECT_EQ(back.formats.names[5], "Default name 6");
}

TEST(PreferencesFile, HostileFilesGiveTheDefaultsAndAReport) {
  StringList strings = TestStrings();
  Bytes good = Version4File();
  // 15 signature bytes, 23 block bytes, 12 reserved bytes, 3 byte strings, 80 viewer bytes and 4
  // palette bytes give offset 137 for the association list.
  const size_t assoc_at = 15 + 23 + 12 + 3 + 80 + kPalette.size();
  // Overwrites bytes of a copy of the good file starting at offset at.
  auto with = [&](size_t at, Bytes patch) {
    Bytes b = good;
    std::copy(patch.begin(), patch.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
    ReadOutcome outcome;
  };
  // Offset 10 holds the version digits and 14 the 1Ah. Offset 53 is the viewer length and 133 the
  // palette length. Offset assoc_at + 6 is the first item's type word, and assoc_at + 8 is its
  // extension length.
  const Case cases[] = {
      {"empty file", {}, ReadOutcome::kBadSignature},
      {"unknown version", with(10, Text("0004")), ReadOutcome::kBadSignature},
      {"no 1Ah", with(14, {0x00}), ReadOutcome::kBadSignature},
      {"cut in the block", Bytes(good.begin(), good.begin() + 30), ReadOutcome::kDamaged},
      {"cut before the last word", Bytes(good.begin(), good.end() - 1), ReadOutcome::kDamaged},
      {"viewer length 200", with(15 + 23 + 12 + 3, {200}), ReadOutcome::kDamaged},
      {"palette longer than the file", with(15 + 23 + 12 + 3 + 80, {0xFF}), ReadOutcome::kDamaged},
      {"65,535 associations", with(assoc_at, {0xFF, 0xFF}), ReadOutcome::kDamaged},
      {"extension of 9 bytes", with(assoc_at + 8, {9}), ReadOutcome::kDamaged},
      {"unknown item type", with(assoc_at + 6, {0x21, 0x6C}), ReadOutcome::kDamaged},
      {"reserved string past the end", with(15 + 23 + 12, {0xFF}), ReadOutcome::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Preferences p;
    // The markers are set before decoding, so any change to them shows that the failed read wrote
    // into the Preferences.
    p.viewer_path = "kept";
    p.block.sort_mode = 3;
    ReadReport report = DecodePreferences(c.file, strings, &p);
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_FALSE(report.message.empty());
    // Nothing of the file is taken; the format table holds its defaults.
    EXPECT_EQ(p.viewer_path, "kept");
    EXPECT_EQ(p.block.sort_mode, 3);
    EXPECT_TRUE(p.associations.empty());
    EXPECT_EQ(p.formats.names[0], "Default name 1");
    EXPECT_EQ(p.formats.commands[8], "format % /9");
  }
  // Every cut of a valid file fails cleanly.
  for (size_t n = 0; n < good.size(); ++n) {
    Preferences p;
    EXPECT_NE(DecodePreferences(Bytes(good.begin(), good.begin() + n), strings, &p).outcome,
              ReadOutcome::kRead)
        << n;
  }
}

// File offset 15 + 2 is SortMode, and 15 + 19 and 15 + 20 are the error report mode and log
// device. The second-to-last byte is the low byte of LastFormatIndex. Each value read outside its
// table becomes its default: 0, 0, 8 and 4.
TEST(PreferencesFile, ValuesOutsideTheirTablesStandForTheDefaults) {
  Bytes file = Version4File();
  file[15 + 2] = 9;           // SortMode
  file[15 + 19] = 5;          // ErrorReportMode
  file[15 + 20] = 200;        // ErrorLogDevice
  file[file.size() - 2] = 9;  // LastFormatIndex
  Preferences p;
  ASSERT_EQ(DecodePreferences(file, TestStrings(), &p).outcome, ReadOutcome::kRead);
  EXPECT_EQ(p.block.sort_mode, 0);
  EXPECT_EQ(p.block.error_report_mode, 0);
  EXPECT_EQ(p.block.error_log_device, 8);
  EXPECT_EQ(p.formats.last_index, 4);
}

// Registering a second time into the same registry returns false. The list is written with its own
// type word EAh 03h, then count, limit and delta, then each item under its type word E9h 03h.
TEST(PreferencesFile, AssociationListIsAStoredClassOfItsOwn) {
  stream::TypeRegistry registry;
  ASSERT_TRUE(RegisterSettingsTypes(registry));
  EXPECT_FALSE(RegisterSettingsTypes(registry));
  AssociationList list;
  list.Append(Association(".TXT", "EDIT /R", false));
  stream::MemoryStream out;
  stream::ObjectStream os(out, registry);
  os.Put(&list);
  ASSERT_TRUE(os.ok());
  Bytes expected = {0xEA, 0x03, 0x01, 0x00, 0x0A, 0x00, 0x05, 0x00, 0xE9, 0x03, 0x04, '.',
                    'T',  'X',  'T',  0x07, 'E',  'D',  'I',  'T',  ' ',  '/',  'R',  0x00};
  EXPECT_EQ(out.bytes(), expected);
  stream::MemoryStream in(expected);
  stream::ObjectStream is(in, registry);
  auto back = is.GetAs<AssociationList>();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, list);
  // Find matches ".txt" against ".TXT" regardless of case and returns a pointer into the list. An
  // empty extension finds nothing.
  EXPECT_EQ(back->Find(".txt"), &back->at(0));
  EXPECT_EQ(back->Find(""), nullptr);
}

// The record has fixed slots. r[0] is 14, the length of "Default name 1", and the first command
// length sits at 297, so each of the nine name slots takes 33 bytes: a length byte and 32
// characters.
TEST(PreferencesFile, FormatRecordIsNineNamesThenNineCommands) {
  FormatTable t;
  t.SetDefaults(TestStrings());
  auto r = t.Record();
  EXPECT_EQ(r[0], 14);
  EXPECT_EQ(r[1], 'D');
  EXPECT_EQ(r[297], 11);
  EXPECT_EQ(r[298], 'f');
  FormatTable u;
  u.SetFromRecord(r);
  EXPECT_EQ(u.names, t.names);
  EXPECT_EQ(u.commands, t.commands);
}

// ScopedProgramState gives Prefs() its defaults for this test. Including hidden and system files
// takes 06h out of the excluded attributes, turning 1Eh into 18h.
TEST(PreferencesFile, TheCatalogReadsTheBlock) {
  ScopedProgramState state;
  PreferenceBlock& b = Prefs().block;
  EXPECT_EQ(catalog::ExcludedAttributes(), 0x1E);
  b.include_hidden_system = 1;
  b.mark_empty_files = 1;
  b.sort_mode = 3;
  b.sort_descending = 1;
  EXPECT_EQ(catalog::ExcludedAttributes(), 0x18);
  EXPECT_TRUE(catalog::MarkEmptyFiles());
  EXPECT_EQ(catalog::SortMode(), 3);
  EXPECT_TRUE(catalog::SortDescending());
  b.sort_mode = 7;  // out of range: by name
  EXPECT_EQ(catalog::SortMode(), 0);
}

// destinations is a bit set: 1 for the window, 2 for the file and 4 for a device. With file 1 and
// device 3, the record gets bits 2 and 4. On apply, a device that is not ticked or not valid is
// stored as 8, as the last two cases show.
TEST(PreferencesFile, ErrorLogDialogRecord) {
  PreferenceBlock b;
  b.error_report_mode = 1;
  b.error_log_file = 1;
  b.error_log_device = 3;
  ErrorLogPrefRecord r = MakeErrorLogPrefRecord(b);
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(r.destinations, 2 | 4);
  EXPECT_EQ(r.device, 3);
  struct Case {
    ErrorLogPrefRecord record;
    uint8_t mode, window, file, device;
  };
  const Case cases[] = {
      {{2, 7, 5}, 2, 1, 1, 5},
      {{3, 1, 0}, 0, 1, 0, 8},  // mode above 2 stored as 0
      {{0, 2, 4}, 0, 0, 1, 8},  // device chosen but not ticked
      {{0, 4, 9}, 0, 0, 0, 8},  // ticked with no valid device
  };
  for (const Case& c : cases) {
    PreferenceBlock out;
    ApplyErrorLogPrefRecord(c.record, &out);
    EXPECT_EQ(out.error_report_mode, c.mode);
    EXPECT_EQ(out.error_log_window, c.window);
    EXPECT_EQ(out.error_log_file, c.file);
    EXPECT_EQ(out.error_log_device, c.device);
  }
}

// ToggleSwitch inverts the field of a known command and returns its new state. Verify starts on,
// overwrite-on-restore starts on and goes to 0, and an unknown command returns false.
TEST(PreferencesFile, SwitchesInvertTheirFields) {
  ScopedProgramState state;
  EXPECT_TRUE(SwitchOn(cm::kToggleVerify));
  EXPECT_FALSE(ToggleSwitch(cm::kToggleVerify));
  EXPECT_FALSE(Verify());
  EXPECT_TRUE(ToggleSwitch(cm::kToggleVerify));
  EXPECT_TRUE(Verify());
  EXPECT_FALSE(ToggleSwitch(cm::kToggleOverwrite));
  EXPECT_EQ(Prefs().block.overwrite_on_restore, 0);
  EXPECT_TRUE(ToggleSwitch(cm::kToggleEmptyFiles));
  EXPECT_TRUE(catalog::MarkEmptyFiles());
  EXPECT_FALSE(ToggleSwitch(999));
}

class ProgramPreferencesTest : public HostTest {
 protected:
  // Each test gets a fresh host from HostTest, the test strings as program strings, a fresh
  // program state, and link_ as the app link that records any message box.
  void SetUp() override {
    HostTest::SetUp();
    host_ = MakeHost();
    strings_ = TestStrings();
    state_ = std::make_unique<ScopedProgramState>();
    SetProgramStrings(&strings_);
    SetAppLink(&link_);
  }
  // The program state is reset before HostTest tears down its host.
  void TearDown() override {
    state_.reset();
    HostTest::TearDown();
  }
  std::unique_ptr<PosixHost> host_;
  StringList strings_;
  RecordingAppLink link_;
  std::unique_ptr<ScopedProgramState> state_;
};

// A missing file makes ReadPreferences return false but shows no message, and the format table
// still gets its string-list defaults.
TEST_F(ProgramPreferencesTest, MissingFileGivesDefaultsSilently) {
  ScopedHost use(host_.get());
  EXPECT_FALSE(ReadPreferences());
  EXPECT_TRUE(link_.events.empty());
  EXPECT_EQ(Prefs().formats.names[0], "Default name 1");
  // A new preferences file on this host takes hidden and empty files; nothing else changes.
  PreferenceBlock expected;
  expected.include_hidden_system = 1;
  expected.mark_empty_files = 1;
  EXPECT_EQ(Prefs().block, expected);
  EXPECT_EQ(catalog::ExcludedAttributes(), 0x18);
  EXPECT_TRUE(catalog::MarkEmptyFiles());
  // Written and read back, the new file keeps them; a file that says otherwise is obeyed.
  ASSERT_TRUE(WritePreferences());
  // With the block cleared in memory, reading the written file brings back the hidden and
  // empty-file settings.
  Prefs().block = PreferenceBlock();
  EXPECT_TRUE(ReadPreferences());
  EXPECT_EQ(Prefs().block, expected);
  // Defaults are written and then memory is set to the other values, so the read must take the
  // file's defaults over what memory holds.
  Prefs().block = PreferenceBlock();
  ASSERT_TRUE(WritePreferences());
  Prefs().block = expected;
  EXPECT_TRUE(ReadPreferences());
  EXPECT_EQ(Prefs().block, PreferenceBlock());
  EXPECT_EQ(catalog::ExcludedAttributes(), 0x1E);
}

TEST_F(ProgramPreferencesTest, LivesInTheStartDirectoryAndFeedsTheCatalog) {
  ScopedHost use(host_.get());
  std::string v4(reinterpret_cast<const char*>(Version4File().data()), Version4File().size());
  WriteHostFile("c/QVPRO.PBR", v4);
  ASSERT_EQ(host_->MakeDir("C:\\ELSE"), IoResult::kOk);
  ASSERT_EQ(host_->ChangeDir("C:\\ELSE"), IoResult::kOk);
  EXPECT_TRUE(ReadPreferences());
  EXPECT_TRUE(link_.events.empty());
  EXPECT_EQ(catalog::ExcludedAttributes(), 0x18);
  EXPECT_EQ(Prefs().block.default_versions, 3);
  EXPECT_TRUE(catalog::MarkEmptyFiles());
  EXPECT_FALSE(Verify());  // VerifyWrites 0 in the file

  Prefs().viewer_path = "/bin/more";
  EXPECT_TRUE(WritePreferences());
  EXPECT_FALSE(HostExists("c/ELSE/QVPRO.PBR"));
  Preferences back;
  ASSERT_EQ(ReadPreferencesFile("C:\\QVPRO.PBR", strings_, &back).outcome, ReadOutcome::kRead);
  EXPECT_EQ(back, Prefs());
}

// A damaged file may be the user's only copy of the settings: its bytes are kept aside,
// owner-only, before the defaults are written over it.
TEST_F(ProgramPreferencesTest, InvalidFileIsKeptAsideAndReportedInAnErrorBox) {
  // The signature carries version 9999, so the file is refused. The message fills %s with the name
  // it was kept as, and the viewer path set before the read is left as it was.
  ScopedHost use(host_.get());
  const std::string damaged = "QVPRO.PBR 9999\x1a and more";
  WriteHostFile("c/QVPRO.PBR", damaged);
  Prefs().viewer_path = "before";
  EXPECT_FALSE(ReadPreferences());
  ASSERT_EQ(link_.events.size(), 1u);
  EXPECT_EQ(link_.events[0].text,
            "Preferences not valid, kept as C:\\QVPRO.PBR.BAD; defaults used.");
  EXPECT_EQ(Prefs().viewer_path, "before");
  EXPECT_EQ(ReadHostFile("c/QVPRO.PBR.BAD"), damaged);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/c/QVPRO.PBR.BAD").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // After the file is kept aside, writing replaces QVPRO.PBR with the defaults and leaves the .BAD
  // copy as it was.
  EXPECT_TRUE(WritePreferences());
  EXPECT_EQ(ReadHostFile("c/QVPRO.PBR.BAD"), damaged);
  EXPECT_NE(ReadHostFile("c/QVPRO.PBR"), damaged);
}

// Creating the .BAD copy fails with a disk write error. The 7291 text then reports code 101, and
// WritePreferences refuses to replace the damaged file.
TEST_F(ProgramPreferencesTest, AnInvalidFileThatCannotBeKeptAsideIsNeverWrittenOver) {
  FaultHost faults(host_.get());
  faults.AddFault({HostOp::kCreate, "QVPRO.PBR.BAD", 1, 1, IoResult::kDiskWrite});
  ScopedHost use(&faults);
  const std::string damaged = "QVPRO.PBR 9999\x1a and more";
  WriteHostFile("c/QVPRO.PBR", damaged);
  EXPECT_FALSE(ReadPreferences());
  ASSERT_EQ(link_.events.size(), 1u);
  EXPECT_EQ(link_.events[0].text,
            "Preferences C:\\QVPRO.PBR not valid, not kept aside (error 101); left as they are.");
  EXPECT_FALSE(HostExists("c/QVPRO.PBR.BAD"));
  EXPECT_FALSE(WritePreferences());
  EXPECT_EQ(ReadHostFile("c/QVPRO.PBR"), damaged);
}

// Creating the file fails with access denied, which the 7021 text reports as code 5. No
// preferences file is left behind.
TEST_F(ProgramPreferencesTest, AFileThatCannotBeCreatedIsReportedWithItsCode) {
  FaultHost faults(host_.get());
  faults.AddFault({HostOp::kCreate, "QVPRO", 1, 1, IoResult::kAccessDenied});
  ScopedHost use(&faults);
  EXPECT_FALSE(WritePreferences());
  ASSERT_EQ(link_.events.size(), 1u);
  EXPECT_EQ(link_.events[0].text, "Cannot write the preferences (error 5).");
  EXPECT_FALSE(HostExists("c/QVPRO.PBR"));
}

// The write budget stops the write after 100 bytes, fewer than a full file needs. The old file
// must stay as it was, and the temporary file named with the process id must be removed.
TEST_F(ProgramPreferencesTest, AFailedWriteKeepsTheOldFile) {
  std::string v4(reinterpret_cast<const char*>(Version4File().data()), Version4File().size());
  WriteHostFile("c/QVPRO.PBR", v4);
  {
    FaultHost faults(host_.get());
    faults.SetWriteBudget("QVPRO", 100);
    ScopedHost use(&faults);
    EXPECT_FALSE(WritePreferences());
    ASSERT_EQ(link_.events.size(), 1u);
    EXPECT_EQ(link_.events[0].text, "Cannot write the preferences (error 101).");
    EXPECT_EQ(ReadHostFile("c/QVPRO.PBR"), v4);
    EXPECT_FALSE(HostExists("c/QVPRO-" + std::to_string(CurrentProcessId()) + ".$$$"));
  }
  link_.Clear();
  ScopedHost use(host_.get());
  // Without faults, the write succeeds with no message and leaves no temporary file. Since this
  // test never read the file, what is written is the default block.
  EXPECT_TRUE(WritePreferences());
  EXPECT_TRUE(link_.events.empty());
  EXPECT_FALSE(HostExists("c/QVPRO-" + std::to_string(CurrentProcessId()) + ".$$$"));
  Preferences back;
  ASSERT_EQ(ReadPreferencesFile("C:\\QVPRO.PBR", strings_, &back).outcome, ReadOutcome::kRead);
  EXPECT_EQ(back.block, PreferenceBlock());
}

}  // namespace
}  // namespace qv::settings
