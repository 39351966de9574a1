// Every view key of the built QVPRO.REZ loads back as the class its caller expects, and
// each dialog exchanges exactly the data record its caller hands it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <typeinfo>

#include "framework/stream/resource_file.h"
#include "framework/ui/controls.h"
#include "framework/ui/hint_status_line.h"
#include "framework/ui/menu.h"
#include "framework/ui/view_stream.h"
#include "framework/ui/window.h"

namespace qv {
namespace {

using namespace qv::ui;

class RezKeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterViewTypes();
    RegisterHintStatusLine();
  }
  void SetUp() override {
    const char* tmp = std::getenv("QV_TEST_TMP");
    ASSERT_NE(tmp, nullptr);
    std::string path = std::string(tmp) + "/../QVPRO.REZ";
    ASSERT_TRUE(rez_.Open(path)) << path << ": " << rez_.status().message;
  }
  ResourceFile rez_;
};

// The record a dialog exchanges, field by field in record order: a letter for the control
// (I input line, C check boxes, R radio buttons, P parameter text) and its size in bytes.
std::string Layout(Group& g) {
  std::string out;
  for (View* v : g.Children()) {
    if (v->DataSize() == 0) continue;
    char kind = '?';
    if (dynamic_cast<InputLine*>(v)) kind = 'I';
    if (dynamic_cast<CheckBoxes*>(v)) kind = 'C';
    if (dynamic_cast<RadioButtons*>(v)) kind = 'R';
    if (dynamic_cast<ParamText*>(v)) kind = 'P';
    if (!out.empty()) out += ' ';
    out += kind + std::to_string(v->DataSize());
  }
  return out;
}

std::string Repeat(const std::string& field, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + field;
  return out;
}

struct DialogCase {
  const char* key;
  size_t size;
  std::string layout;
};

// Names that identify a file take 255 bytes (256 with the length); the other sizes are
// the callers' records as they stand.
const DialogCase kDialogs[] = {
    {"SourceDialog", 256, "I256"},
    {"DestDialog", 7, "I2 R2 I3"},
    {"GlobalDialog", 256, "I256"},
    {"LocalDialog", 256, "I256"},
    {"CompressDialog", 261, "I256 R2 I3"},
    {"VersionsDialog", 11, "I11"},
    {"FormatSetup", 684, Repeat("I33", 9) + " " + Repeat("I43", 9)},
    {"DisplayPref", 10, "C2 R2 C2 C2 C2"},
    {"ErrorLogPref", 6, "R2 C2 R2"},
    {"InstallViewerDialog", 256, "I256"},
    {"ConfirmDelete", 16, "P16"},
    {"DeleteWhich", 0, ""},
    {"SearchDialog", 269, "I13 I256"},
    {"RunDialog", 256, "I256"},
    {"AboutBox", 0, ""},
};

TEST_F(RezKeysTest, DialogsExchangeExactlyTheirRecords) {
  for (const DialogCase& c : kDialogs) {
    ResourceFile::ReadFailure failure;
    std::unique_ptr<Dialog> d = rez_.Get<Dialog>(c.key, &failure);
    ASSERT_TRUE(d) << c.key << " " << int(failure.status);
    const Dialog& loaded = *d;
    EXPECT_EQ(typeid(loaded), typeid(Dialog)) << c.key;
    EXPECT_EQ(d->DataSize(), c.size) << c.key;
    EXPECT_EQ(Layout(*d), c.layout) << c.key;
    EXPECT_LE(d->size.x, 80) << c.key;
    EXPECT_LE(d->size.y, 23) << c.key;
    EXPECT_GE(d->helpCtx, 2150) << c.key;
    EXPECT_LE(d->helpCtx, 2170) << c.key;
  }
}

TEST_F(RezKeysTest, RecordsComeBackByteForByte) {
  // DestDialog: drive "D", tape, three cleared bytes.
  std::unique_ptr<Dialog> dest = rez_.Get<Dialog>("DestDialog");
  ASSERT_TRUE(dest);
  const uint8_t in[7] = {1, 'D', 1, 0, 0, 0, 0};
  uint8_t out[7] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  dest->SetData(in);
  dest->GetData(out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7), std::vector<uint8_t>(in, in + 7));

  // SearchDialog: a start directory of 255 bytes is kept whole.
  std::unique_ptr<Dialog> search = rez_.Get<Dialog>("SearchDialog");
  ASSERT_TRUE(search);
  std::vector<uint8_t> rec(269, 0);
  rec[0] = 3, rec[1] = '*', rec[2] = '.', rec[3] = '*';
  rec[13] = 255;
  for (int i = 0; i < 255; ++i) rec[size_t(14 + i)] = uint8_t('a' + i % 26);
  search->SetData(rec.data());
  std::vector<uint8_t> back(269, 0xEE);
  search->GetData(back.data());
  EXPECT_EQ(back, rec);
}

TEST_F(RezKeysTest, EveryControlHasItsOwnHotKey) {
  for (const DialogCase& c : kDialogs) {
    std::unique_ptr<Dialog> d = rez_.Get<Dialog>(c.key);
    ASSERT_TRUE(d) << c.key;
    std::set<char32_t> keys;
    std::set<View*> reached;
    for (View* v : d->Children()) {
      char32_t key = 0;
      if (auto* label = dynamic_cast<Label*>(v)) {
        key = HotKeyOf(label->text);
        if (label->link) reached.insert(label->link);
      } else if (auto* button = dynamic_cast<Button*>(v)) {
        key = HotKeyOf(button->title);
        // Cancel answers Esc.
        if (key || button->command == cmCancel) reached.insert(v);
      }
      if (key) {
        EXPECT_TRUE(keys.insert(key).second) << c.key << " twice: " << char(key);
      }
    }
    for (View* v : d->Children()) {
      if ((v->options & ofSelectable) && (v->state & sfVisible)) {
        EXPECT_TRUE(reached.count(v)) << c.key << ": a control without a hot key";
      }
    }
  }
}

TEST_F(RezKeysTest, MenuBarAndStatusLine) {
  std::unique_ptr<MenuBar> bar = rez_.Get<MenuBar>("MainMenu");
  ASSERT_TRUE(bar);
  // Every command the desktop dispatches has a menu item.
  for (uint16_t command :
       {4,   25,  26,  101, 102, 107,   125,   127,   128,   129,   130,   131, 132,
        133, 141, 142, 143, 144, 145,   146,   147,   148,   149,   150,   151, 152,
        153, 154, 155, 156, 157, 160,   161,   162,   163,   165,   168,   171, 172,
        207, 214, 215, 220, 229, 23080, 23082, 23093, 23097, 23098, 23099, 1})
    EXPECT_NE(bar->menu->FindItem(command), nullptr) << command;
  EXPECT_EQ(bar->menu->FindItem(1)->param, "Alt+X");
  EXPECT_EQ(bar->menu->FindItem(144)->keyCode, 0x3C00);  // F2
  // Top-level hot letters are distinct, so Alt+letter opens one menu each.
  std::set<char32_t> letters;
  for (const MenuItem& item : bar->menu->items)
    EXPECT_TRUE(letters.insert(HotKeyOf(item.name)).second);

  std::unique_ptr<View> line = rez_.Get<View>("StatusLine");
  auto* status = dynamic_cast<HintStatusLine*>(line.get());
  ASSERT_NE(status, nullptr);
  for (uint16_t ctx : {9100, 9101, 9102, 2150, 0}) {
    bool covered = false;
    for (const StatusDef& def : status->defs) covered |= ctx >= def.min && ctx <= def.max;
    EXPECT_TRUE(covered) << ctx;
  }
  StringList strings;
  strings.Set(9101, "Ctrl held");
  HintStatusLine::SetStrings(&strings);
  EXPECT_EQ(status->Hint(9101), "Ctrl held");
  HintStatusLine::SetStrings(nullptr);
}

TEST_F(RezKeysTest, KeysOfTheFile) {
  std::set<std::string> keys;
  for (const std::string& k : rez_.Keys()) keys.insert(k);
  // "Contents" describes the others for tools (rez_contents_test.cpp checks it).
  std::set<std::string> expected = {"Strings", "Contents", "MainMenu", "StatusLine"};
  for (const DialogCase& c : kDialogs) expected.insert(c.key);
  expected.insert({"BackupStatus", "RestoreStatus", "RebuildStatus", "IntegrityStatus"});
  // The standard dialogs (standard_dialogs_test.cpp checks them).
  for (const char* k :
       {"FileOpenDialog", "SaveAsDialog", "ColorSelectDialog", "MouseDialog", "PromptForDisk"})
    expected.insert(k);
  EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace qv
