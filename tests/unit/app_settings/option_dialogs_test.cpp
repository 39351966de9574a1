// The six option editors: the record each fills and reads back, how the answer is cleaned
// up and stored, Modified, and what they tell the caller through AbortFlag. A scripted
// runner stands for the dialog: it checks the record it is given and writes the answer.
#include "app/settings/option_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "framework/ui/event.h"

namespace qv::app {
namespace {

using catalog::BackupSet;

// A dialog's answer: the command it ends with and, for OK, the text typed (and the medium
// of the destination dialog).
struct Answer {
  uint16_t command = ui::cmOK;
  std::string text;
  uint16_t medium = 0;
};

class OptionDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog::RegisterEngineTypes();
    set_ = std::make_unique<BackupSet>("C", "*.* -*.BAK", "*.*");
    AbortFlag() = false;
  }
  void TearDown() override { AbortFlag() = false; }

  // A runner that answers `answer` and remembers the key and the record as given.
  DialogRunner Runner(const Answer& answer, size_t record_size) {
    return [this, answer, record_size](std::string_view key, void* record,
                                       const DialogPrepare&) -> uint16_t {
      key_ = std::string(key);
      auto* b = static_cast<uint8_t*>(record);
      given_.assign(b, b + record_size);
      if (answer.command != ui::cmOK) return answer.command;
      if (key == "DestDialog") {
        DestDialogRecord r;
        std::memcpy(&r, record, sizeof r);
        r.drive_length = uint8_t(std::min<size_t>(answer.text.size(), 1));
        r.drive = answer.text.empty() ? 0 : answer.text[0];
        r.medium = answer.medium;
        std::memcpy(record, &r, sizeof r);
      } else {
        b[0] = uint8_t(answer.text.size());
        std::memcpy(b + 1, answer.text.data(), answer.text.size());
      }
      return ui::cmOK;
    };
  }
  // The text a string record was given.
  std::string GivenText() const {
    return std::string(given_.begin() + 1, given_.begin() + 1 + given_[0]);
  }

  std::unique_ptr<BackupSet> set_;
  std::string key_;
  std::vector<uint8_t> given_;
};

TEST_F(OptionDialogsTest, SourceDrivesKeepOnlyTheLetters) {
  struct Case {
    Answer answer;
    std::string drives;  // afterwards
    bool modified, abort;
  };
  const Case cases[] = {
      {{ui::cmOK, "c: d, e"}, "CDE", true, false}, {{ui::cmOK, "dä"}, "D", true, false},
      {{ui::cmOK, "123"}, "C", false, false},  // nothing usable: the old value stays
      {{ui::cmOK, "   "}, "C", false, false},      {{ui::cmCancel, "DE"}, "C", false, true},
  };
  for (const Case& c : cases) {
    SetUp();
    AbortFlag() = true;  // cleared first
    EditSourceDrives(Runner(c.answer, 256), *set_);
    EXPECT_EQ(key_, "SourceDialog");
    EXPECT_EQ(GivenText(), "C");
    EXPECT_EQ(set_->source_drives, c.drives) << c.answer.text;
    EXPECT_EQ(set_->modified, c.modified) << c.answer.text;
    EXPECT_EQ(AbortFlag(), c.abort) << c.answer.text;
  }
}

TEST_F(OptionDialogsTest, DestinationTakesTheDriveAndTheMedium) {
  struct Case {
    Answer answer;
    char drive, kind;
    bool modified, abort;
  };
  const Case cases[] = {
      {{ui::cmOK, "b", 1}, 'B', 'T', true, false},
      {{ui::cmOK, " ", 1}, 'A', 'T', false, true},  // empty: the medium is taken all the same
      {{ui::cmOK, "", 0}, 'A', 'D', false, true},
      {{ui::cmCancel, "b", 1}, 'A', 'D', false, true},
      {{ui::cmOK, "z", 0}, 'Z', 'D', true, false},
  };
  for (const Case& c : cases) {
    SetUp();
    EditDestination(Runner(c.answer, 7), *set_);
    EXPECT_EQ(key_, "DestDialog");
    // The record: the drive as a one-byte string, disk (0), three zero bytes.
    EXPECT_EQ(given_, (std::vector<uint8_t>{1, 'A', 0, 0, 0, 0, 0}));
    EXPECT_EQ(set_->dest_drive, c.drive) << c.answer.text;
    EXPECT_EQ(set_->dest_kind, c.kind) << c.answer.text;
    EXPECT_EQ(set_->modified, c.modified) << c.answer.text;
    EXPECT_EQ(AbortFlag(), c.abort) << c.answer.text;
  }
}

TEST_F(OptionDialogsTest, GlobalAndCompressionSpecificationsAreTrimmedAndUpperCased) {
  struct Case {
    Answer answer;
    std::string spec;
    bool replaced;
  };
  const Case cases[] = {
      {{ui::cmOK, "  *.*   -*.tmp  "}, "*.*   -*.TMP", true},
      {{ui::cmOK, "résumé.doc"}, "RÉSUMÉ.DOC", true},
      {{ui::cmOK, "    "}, "*.* -*.BAK", false},
      {{ui::cmCancel, "*.C"}, "*.* -*.BAK", false},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(EditGlobalSpec(Runner(c.answer, 256), *set_), c.replaced) << c.answer.text;
    EXPECT_EQ(key_, "GlobalDialog");
    EXPECT_EQ(GivenText(), "*.* -*.BAK");
    EXPECT_EQ(set_->global_spec, c.spec);
    EXPECT_EQ(set_->modified, c.replaced);
    EXPECT_EQ(AbortFlag(), !c.replaced);

    SetUp();
    EditCompressSpec(Runner(c.answer, 256), *set_);
    EXPECT_EQ(key_, "CompressDialog");
    EXPECT_EQ(set_->compress_spec, c.replaced ? c.spec : "*.*");
    EXPECT_EQ(AbortFlag(), !c.replaced);
  }
}

TEST_F(OptionDialogsTest, CompressionTakesTheMethodAndTheLevel) {
  // What the dialog shows, and what it gives back: method 0 LZW, 1 zstd; a level of digits.
  struct Case {
    uint16_t method;
    std::string level;
    CompressionChoice expected;
  };
  const Case cases[] = {
      {1, "9", {kMethodZstd, 9}},  {1, "", {kMethodZstd, 0}},  {1, "19", {kMethodZstd, 19}},
      {1, "40", {kMethodZstd, 0}}, {1, "x", {kMethodZstd, 0}}, {0, "9", {kMethodLzw, 0}},
  };
  for (const Case& c : cases) {
    SetUp();
    set_->compression = {kMethodZstd, 5};
    CompressDialogRecord shown;
    const DialogRunner run = [&](std::string_view key, void* record,
                                 const DialogPrepare&) -> uint16_t {
      EXPECT_EQ(key, "CompressDialog");
      auto* r = static_cast<CompressDialogRecord*>(record);
      shown = *r;
      r->method = c.method;
      r->level[0] = static_cast<uint8_t>(c.level.size());
      std::memcpy(r->level + 1, c.level.data(), c.level.size());
      return ui::cmOK;
    };
    EditCompressSpec(run, *set_);
    EXPECT_EQ(shown.method, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.level + 1), shown.level[0]), "5");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.masks + 1), shown.masks[0]), "*.*");
    EXPECT_EQ(set_->compression, c.expected) << c.method << " " << c.level;
    EXPECT_TRUE(set_->modified);
    EXPECT_EQ(set_->compress_spec, "*.*");
  }
  // Cancel changes nothing.
  SetUp();
  EditCompressSpec(Runner({ui::cmCancel, ""}, 261), *set_);
  EXPECT_EQ(set_->compression, CompressionChoice{});
  EXPECT_FALSE(set_->modified);
  EXPECT_TRUE(AbortFlag());
}

TEST_F(OptionDialogsTest, LocalSpecificationNeverTouchesAbortFlag) {
  catalog::DirectoryEntry dir("C:\\DOCS", {}, {}, {}, 0);
  // No specification of its own: the dialog shows one blank.
  AbortFlag() = true;
  EXPECT_TRUE(EditLocalSpec(Runner({ui::cmOK, " -*.doc "}, 256), dir, *set_));
  EXPECT_EQ(key_, "LocalDialog");
  EXPECT_EQ(GivenText(), " ");
  EXPECT_EQ(dir.local_spec, "-*.DOC");
  EXPECT_TRUE(set_->modified);
  EXPECT_TRUE(AbortFlag());

  // Cleared to blanks: the directory follows the specifications above it again.
  AbortFlag() = false;
  set_->modified = false;
  EXPECT_TRUE(EditLocalSpec(Runner({ui::cmOK, "   "}, 256), dir, *set_));
  EXPECT_EQ(GivenText(), "-*.DOC");
  EXPECT_EQ(dir.local_spec, "");
  EXPECT_TRUE(set_->modified);

  set_->modified = false;
  EXPECT_FALSE(EditLocalSpec(Runner({ui::cmCancel, "*.X"}, 256), dir, *set_));
  EXPECT_EQ(dir.local_spec, "");
  EXPECT_FALSE(set_->modified);
  EXPECT_FALSE(AbortFlag());
}

TEST_F(OptionDialogsTest, VersionsFromOneToSixtyFour) {
  struct Case {
    Answer answer;
    int versions;
    bool modified;
  };
  const Case cases[] = {
      {{ui::cmOK, "64"}, 64, true},        {{ui::cmOK, " 1 2"}, 12, true},
      {{ui::cmOK, "0"}, 3, true},          {{ui::cmOK, "65"}, 3, true},
      {{ui::cmOK, "x"}, 3, true},          {{ui::cmOK, "-5"}, 3, true},
      {{ui::cmOK, "  "}, 3, false},        {{ui::cmCancel, "9"}, 3, false},
      {{ui::cmOK, "9999999999"}, 3, true},
  };
  for (const Case& c : cases) {
    SetUp();
    set_->statistics.SetByte(catalog::SetStatistics::kVersions, 3);
    AbortFlag() = true;
    EditVersions(Runner(c.answer, 11), *set_);
    EXPECT_EQ(key_, "VersionsDialog");
    EXPECT_EQ(GivenText(), "3");
    EXPECT_EQ(set_->statistics.versions(), c.versions) << c.answer.text;
    EXPECT_EQ(set_->modified, c.modified) << c.answer.text;
    EXPECT_TRUE(AbortFlag());
  }
}

}  // namespace
}  // namespace qv::app
