// The table of contents of the resource file: its stored text form, its refusal of damaged
// input, and, for the built QVPRO.REZ, that every entry says what loading the record really
// gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/shell/program_dialogs.h"
#include "app/jobs/status_views.h"
#include "framework/stream/resource_file.h"
#include "framework/stream/string_list.h"
#include "framework/ui/hint_status_line.h"
#include "framework/ui/view.h"
#include "framework/ui/view_stream.h"

namespace qv {
namespace {

// Copies the characters into bytes so that text tables can be handed to ParseResourceContents.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(RezContentsFormat, StoredTextAndBack) {
  // Given out of order; stored sorted, "-" for a record that is no view.
  std::vector<ResourceContentsEntry> entries = {
      {"StatusLine", "HintStatusLine", 100, std::nullopt},
      {"Strings", "StringList", 0, std::nullopt},
      {"DestDialog", "Dialog", 10, 7u},
  };
  // The header line comes first, then one line per entry sorted by key, made of four tab-separated
  // fields ending in "\n"; a missing data size is written as "-".
  const std::string stored =
      "QVREZ-CONTENTS 1\n"
      "DestDialog\tDialog\t10\t7\n"
      "StatusLine\tHintStatusLine\t100\t-\n"
      "Strings\tStringList\t0\t-\n";
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = SerializeResourceContents(entries, &error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), stored);

  std::optional<std::vector<ResourceContentsEntry>> back =
      ParseResourceContents(Bytes(stored), &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->size(), 3u);
  // Parsing gives the sorted order, so the first entry read back is the third one given.
  EXPECT_EQ((*back)[0], entries[2]);
  EXPECT_EQ((*back)[1], entries[0]);
  EXPECT_EQ((*back)[2], entries[1]);
  EXPECT_EQ((*back)[0].data_size, 7u);

  // Limits: the largest code and size; the header alone is an empty table.
  auto limits = ParseResourceContents(Bytes("QVREZ-CONTENTS 1\nK\tC\t65535\t4294967295\n"), &error);
  ASSERT_TRUE(limits) << error;
  EXPECT_EQ((*limits)[0].type_code, 65535);
  EXPECT_EQ((*limits)[0].data_size, 4294967295u);
  auto empty = ParseResourceContents(Bytes("QVREZ-CONTENTS 1\n"), &error);
  ASSERT_TRUE(empty) << error;
  EXPECT_TRUE(empty->empty());

  // What cannot be read back is refused when writing.
  EXPECT_FALSE(SerializeResourceContents({{"A\tB", "Dialog", 5, 0u}}, &error));
  EXPECT_FALSE(SerializeResourceContents({{"A", "", 5, 0u}}, &error));
  EXPECT_FALSE(SerializeResourceContents({{"A", "X", 5, 0u}, {"A", "Y", 5, 0u}}, &error));
}

TEST(RezContentsFormat, DamagedTablesAreRefusedWithTheirLine) {
  struct Case {
    std::string bytes;
    const char* why;
  };
  const std::string h = "QVREZ-CONTENTS 1\n";
  const Case cases[] = {
      {"", "line 1"},
      {"QVREZ-CONTENTS 2\n", "line 1"},
      {"QVREZ-CONTENTS 1", "line 1"},
      {h + "A\tDialog\t5\t0", "line 2: the last line has no line break"},
      {h + "A\tDialog\t5\n", "line 2: fewer than four fields"},
      {h + "A\tDialog\t5\t0\t1\n", "line 2: a data size"},
      {h + "\tDialog\t5\t0\n", "line 2: a key"},
      {h + std::string(256, 'k') + "\tDialog\t5\t0\n", "line 2: a key"},
      {h + "A\x01"
           "B\tDialog\t5\t0\n",
       "line 2: a key"},
      {h + "A\t" + std::string(65, 'c') + "\t5\t0\n", "line 2: a class"},
      {h + "A\tDialog\t65536\t0\n", "line 2: a type code"},
      {h + "A\tDialog\t-1\t0\n", "line 2: a type code"},
      {h + "A\tDialog\t05\t0\n", "line 2: a type code"},
      {h + "A\tDialog\t5\t4294967296\n", "line 2: a data size"},
      {h + "A\tDialog\t5\t99999999999\n", "line 2: a data size"},
      {h + "A\tDialog\t5\t\n", "line 2: a data size"},
      {h + "A\tDialog\t5\t-0\n", "line 2: a data size"},
      {h + "B\tDialog\t5\t0\nA\tDialog\t5\t0\n", "line 3: key \"A\" out of order"},
      {h + "A\tDialog\t5\t0\nA\tDialog\t5\t0\n", "line 3: key \"A\" out of order"},
      {h + "A\tDialog\t5\t0\r\n", "line 2: a data size"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseResourceContents(Bytes(c.bytes), &error)) << c.bytes;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.bytes << " -> " << error;
  }
}

// Opens the built QVPRO.REZ one directory above QV_TEST_TMP and parses its contents record; the
// class registrations run once per suite so that GetObject can build every listed class.
class RezContentsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::RegisterViewTypes();
    ui::RegisterHintStatusLine();
    app::RegisterProgramDialogs();
    app::RegisterStatusWindowClasses();
  }
  void SetUp() override {
    const char* tmp = std::getenv("QV_TEST_TMP");
    ASSERT_NE(tmp, nullptr);
    std::string path = std::string(tmp) + "/../QVPRO.REZ";
    ASSERT_TRUE(rez_.Open(path)) << path << ": " << rez_.status().message;
    std::optional<std::span<const uint8_t>> record = rez_.Get(kResourceContentsKey);
    ASSERT_TRUE(record);
    std::string error;
    auto entries = ParseResourceContents(*record, &error);
    ASSERT_TRUE(entries) << error;
    entries_ = std::move(*entries);
  }
  // A linear search that returns nullptr when the key is not listed.
  const ResourceContentsEntry* Find(std::string_view key) const {
    for (const ResourceContentsEntry& e : entries_)
      if (e.key == key) return &e;
    return nullptr;
  }
  ResourceFile rez_;
  std::vector<ResourceContentsEntry> entries_;
};

TEST_F(RezContentsTest, EveryEntryIsWhatLoadingGives) {
  std::set<std::string> listed, held;
  for (const ResourceContentsEntry& e : entries_) listed.insert(e.key);
  for (const std::string& k : rez_.Keys())
    if (k != kResourceContentsKey) held.insert(k);
  // The table must list exactly the file's keys, leaving out only the contents record itself.
  EXPECT_EQ(listed, held);

  const stream::TypeRegistry& registry = stream::TypeRegistry::Global();
  for (const ResourceContentsEntry& e : entries_) {
    ResourceFile::ReadFailure failure;
    std::unique_ptr<stream::Streamable> object = rez_.GetObject(e.key, &failure, registry);
    // String lists are not streamed objects, so GetObject gives nothing, and the entry must carry
    // code 0 and no size; the record must instead parse with StringList::Deserialize.
    if (e.class_name == "StringList") {
      EXPECT_EQ(object, nullptr) << e.key;
      EXPECT_EQ(e.type_code, 0) << e.key;
      EXPECT_FALSE(e.data_size) << e.key;
      std::string error;
      EXPECT_TRUE(StringList::Deserialize(*rez_.Get(e.key), &error)) << e.key << ": " << error;
      continue;
    }
    ASSERT_TRUE(object) << e.key << " " << int(failure.status);
    const auto& loaded = *object;
    // The name and code are looked up from the loaded object's dynamic type, so the table is
    // checked against what loading really yields.
    const stream::TypeEntry* type = registry.FindType(typeid(loaded));
    ASSERT_NE(type, nullptr) << e.key;
    EXPECT_EQ(e.class_name, type->name) << e.key;
    EXPECT_EQ(e.type_code, type->code) << e.key;
    auto* view = dynamic_cast<ui::View*>(object.get());
    ASSERT_NE(view, nullptr) << e.key;
    // Every entry other than a string list must load as a View whose DataSize equals the listed
    // size.
    EXPECT_EQ(e.data_size, view->DataSize()) << e.key;
  }
}

TEST_F(RezContentsTest, KnownKeys) {
  // Written down from the callers' records and the type codes of the classes.
  struct Known {
    const char* key;
    const char* class_name;
    uint16_t code;
    std::optional<uint32_t> size;
  };
  // Sizes here come from the callers' data records; the status views exchange none.
  const Known known[] = {
      {"Strings", "StringList", 0, std::nullopt},
      {"StatusLine", "HintStatusLine", 100, 0u},
      {"PromptForDisk", "DiskPromptDialog", 0x6521, 0u},
      {"BackupStatus", "CancellableStatusDialog", 0x3021, 0u},
      {"SearchDialog", "Dialog", 10, 269u},
      {"DestDialog", "Dialog", 10, 7u},
  };
  for (const Known& k : known) {
    const ResourceContentsEntry* e = Find(k.key);
    ASSERT_NE(e, nullptr) << k.key;
    EXPECT_EQ(e->class_name, k.class_name) << k.key;
    EXPECT_EQ(e->type_code, k.code) << k.key;
    EXPECT_EQ(e->data_size, k.size) << k.key;
  }
}

}  // namespace
}  // namespace qv
