// The file copier over the fault host: whole copies, copies in parts, a disk that fills,
// read errors, Retry and Abort, and the error texts.
#include "errors/file_copier.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "base/program_state.h"
#include "base/recording_app_link.h"
#include "errors/error_log.h"
#include "host/fault_host.h"
#include "host/host_fixture.h"

namespace qv {
namespace {

// Answers the Retry/Abort questions from a script and records them.
class ScriptedCopier : public FileCopier {
 public:
  using FileCopier::FileCopier;
  // Records every question, then answers with the next scripted reply. Once the script is used up
  // it answers false (Abort), so a test that forgets an answer cannot loop on Retry.
  bool AskRetry(std::string_view name, int16_t code) override {
    questions.emplace_back(std::string(name), code);
    if (answers.empty()) return false;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowLine(std::string_view text) override { lines.emplace_back(text); }
  // Sums the byte counts of all progress reports, so a test can compare the total with the file
  // size.
  void WriteProgress(std::string_view, uint32_t bytes) override { written += bytes; }
  void Written(std::string_view source, std::string_view dest) override {
    whole.emplace_back(std::string(source) + ">" + std::string(dest));
  }

  std::deque<bool> answers;
  std::vector<std::pair<std::string, int16_t>> questions;
  std::vector<std::string> lines;
  std::vector<std::string> whole;  // the copies written whole, "SOURCE>DEST"
  uint64_t written = 0;
};

// Each byte is 'a' plus (i * 7 + i / 251) mod 26, so the text does not simply repeat every 26
// bytes: byte 1 is 'h', and byte 251 is 'q', where 7 * 251 alone would give 'p'.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

class FileCopierTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    host_ = MakeHost();
    faults_ = std::make_unique<FaultHost>(host_.get());
    data_ = Pattern(150000);
    WriteHostFile("c/SRC.DAT", data_);
    // The source gets a fixed packed time value, which the copy tests expect to find again on the
    // target.
    ASSERT_EQ(host_->SetFileTime("C:\\SRC.DAT", kTime), IoResult::kOk);
  }
  uint32_t TimeOf(const char* path) {
    uint32_t t = 0;
    EXPECT_EQ(host_->GetFileTime(path, &t), IoResult::kOk);
    return t;
  }
  // A constant built from shifted bit fields. The tests compare it only as a whole value, before
  // and after a copy.
  static constexpr uint32_t kTime =
      (44u << 25) | (3u << 21) | (9u << 16) | (10u << 11) | (30u << 5);

  std::unique_ptr<PosixHost> host_;
  std::unique_ptr<FaultHost> faults_;
  std::string data_;
};

TEST_F(FileCopierTest, CopiesAWholeFileWithItsTime) {
  ScopedHost use(faults_.get());
  {
    ScriptedCopier copier(1);
    EXPECT_EQ(CopyResult(), 1);
    EXPECT_TRUE(copier.CopyFile("C:\\SRC.DAT", "D:\\DEST.DAT"));
    copier.Finish();
    EXPECT_EQ(copier.written, data_.size());
    EXPECT_TRUE(copier.questions.empty());
  }
  // Checked after the copier's scope has closed: the result is 1 while the copier lives and 2 once
  // a clean copy has finished.
  EXPECT_EQ(CopyResult(), 2);
  EXPECT_EQ(CopyError(), 0);
  EXPECT_EQ(ReadHostFile("d/DEST.DAT"), data_);
  EXPECT_EQ(TimeOf("D:\\DEST.DAT"), kTime);
}

TEST_F(FileCopierTest, AFileLargerThanTheBudgetIsCopiedInParts) {
  ScopedHost use(faults_.get());
  // 150000 bytes at 35904 a pass is four full passes (143616 bytes) plus 6384, so five passes in
  // all. Only the first creates the target, and the open count fits two opens for each of the four
  // later passes.
  ScriptedCopier copier(1, 40000);  // 35,904 bytes a pass
  EXPECT_TRUE(copier.CopyFile("C:\\SRC.DAT", "D:\\DEST.DAT"));
  copier.Finish();
  EXPECT_EQ(CopyResult(), 2);
  EXPECT_EQ(ReadHostFile("d/DEST.DAT"), data_);
  EXPECT_EQ(TimeOf("D:\\DEST.DAT"), kTime);
  EXPECT_EQ(faults_->Calls(HostOp::kCreate), 1);  // later parts open and seek
  EXPECT_GE(faults_->Calls(HostOp::kOpen), 2 * 4);
}

TEST_F(FileCopierTest, DiskFullRemovesThePartialTargetAndLeavesTheSource) {
  // Runs the same disk-full case twice, once for a whole copy and once for a copy in parts. The
  // 100000-byte budget on D: is smaller than the 150000-byte source in both runs.
  for (bool in_parts : {false, true}) {
    SCOPED_TRACE(in_parts);
    // Faults are cleared first so that the second pass starts with fresh counts and only the write
    // budget set.
    faults_->ClearFaults();
    faults_->SetWriteBudget("D:\\", 100000);
    ScopedHost use(faults_.get());
    {
      ScriptedCopier copier(1, in_parts ? 40000 : 0);
      copier.answers = {false};  // Abort
      copier.CopyFile("C:\\SRC.DAT", "D:\\DEST.DAT");
      copier.Finish();
      ASSERT_EQ(copier.questions.size(), 1u);
      EXPECT_EQ(copier.questions[0], std::make_pair(std::string("D:\\DEST.DAT"), int16_t{-3}));
      EXPECT_EQ(copier.ErrorText(-3), "Unable to write to file.  Disk full?");
    }
    // After Abort on a write failure the result drops to 0 and the failing code is kept, while the
    // partial target is deleted.
    EXPECT_EQ(CopyResult(), 0);
    EXPECT_EQ(CopyError(), -3);
    EXPECT_FALSE(HostExists("d/DEST.DAT"));
    EXPECT_EQ(ReadHostFile("c/SRC.DAT"), data_);
    EXPECT_EQ(TimeOf("C:\\SRC.DAT"), kTime);
  }
}

TEST_F(FileCopierTest, RetryAfterAWriteFailureRedoesTheBatch) {
  faults_->AddFault({HostOp::kWrite, "DEST.DAT", 2, 1, IoResult::kDeviceFault});
  ScopedHost use(faults_.get());
  int batches = 0;
  // Each pass is a new copier whose scope ends before the loop condition is read. A result still
  // at 1 means Retry asked for the batch to be done again. The limit of 5 stops a loop that never
  // settles.
  do {
    ++batches;
    ScriptedCopier copier(1);
    copier.answers = {true};  // Retry
    copier.CopyFile("C:\\SRC.DAT", "D:\\DEST.DAT");
    copier.Finish();
  } while (CopyResult() == 1 && batches < 5);
  EXPECT_EQ(batches, 2);
  EXPECT_EQ(CopyResult(), 2);
  EXPECT_EQ(ReadHostFile("d/DEST.DAT"), data_);
}

TEST_F(FileCopierTest, AReadErrorAsksAndRetriesOrDropsTheCopy) {
  {
    faults_->AddFault({HostOp::kRead, "SRC.DAT", 2, 1, IoResult::kDiskRead});
    ScopedHost use(faults_.get());
    ScriptedCopier copier(1);
    copier.answers = {true};
    EXPECT_TRUE(copier.CopyFile("C:\\SRC.DAT", "D:\\DEST.DAT"));
    copier.Finish();
    ASSERT_EQ(copier.questions.size(), 1u);
    EXPECT_EQ(copier.questions[0].second, -8);
    EXPECT_EQ(CopyResult(), 2);
    EXPECT_EQ(ReadHostFile("d/DEST.DAT"), data_);
  }
  // The target from the first block is removed so that the later existence check sees only what
  // the second block left behind.
  std::filesystem::remove(dir_ + "/d/DEST.DAT");
  {
    // In parts: the first part is written before the second cannot be read.
    faults_->ClearFaults();
    // With 70000 per part, the first part is written before the failing read is met. Abort then
    // has to delete a target that already holds data.
    faults_->AddFault({HostOp::kRead, "SRC.DAT", 3, -1, IoResult::kDeviceFault});
    ScopedHost use(faults_.get());
    ScriptedCopier copier(1, 70000);
    copier.answers = {false};
    EXPECT_FALSE(copier.CopyFile("C:\\SRC.DAT", "D:\\DEST.DAT"));
    copier.Finish();
    EXPECT_FALSE(HostExists("d/DEST.DAT"));
    EXPECT_EQ(ReadHostFile("c/SRC.DAT"), data_);
  }
}

TEST_F(FileCopierTest, ASourceThatCannotBeOpenedIsAskedAbout) {
  ScopedHost use(faults_.get());
  ScriptedCopier copier(1);
  copier.answers = {true, false};  // Retry once, then Abort
  EXPECT_FALSE(copier.CopyFile("C:\\NONE.DAT", "D:\\DEST.DAT"));
  copier.Finish();
  ASSERT_EQ(copier.questions.size(), 2u);
  // The missing source is reported against its own name with -2, and the result stays 2 because
  // nothing failed while writing.
  EXPECT_EQ(copier.questions[1], std::make_pair(std::string("C:\\NONE.DAT"), int16_t{-2}));
  EXPECT_FALSE(HostExists("d/DEST.DAT"));
  EXPECT_EQ(CopyResult(), 2);  // no write failure
}

TEST_F(FileCopierTest, AfterAWriteFailureLaterFilesAreNotWritten) {
  WriteHostFile("c/B.DAT", "second");
  WriteHostFile("d/B.DAT", "the user's own file");
  // Only the creation of A.DAT fails. Both CopyFile calls still return true, and the failure shows
  // up as a single question during Finish.
  faults_->AddFault({HostOp::kCreate, "D:\\A.DAT", 1, 1, IoResult::kAccessDenied});
  ScopedHost use(faults_.get());
  ScriptedCopier copier(20);
  copier.answers = {false};
  EXPECT_TRUE(copier.CopyFile("C:\\SRC.DAT", "D:\\A.DAT"));
  EXPECT_TRUE(copier.CopyFile("C:\\B.DAT", "D:\\B.DAT"));
  copier.Finish();
  ASSERT_EQ(copier.questions.size(), 1u);
  EXPECT_EQ(copier.questions[0].second, -1);
  EXPECT_EQ(CopyResult(), 0);
  EXPECT_EQ(CopyError(), -1);
  EXPECT_FALSE(HostExists("d/A.DAT"));
  // B.DAT's existing target keeps its old text: once the first write failed and Abort was chosen,
  // the later copy wrote nothing.
  EXPECT_EQ(ReadHostFile("d/B.DAT"), "the user's own file");
}

TEST_F(FileCopierTest, CopiesKeepWriteAndExecutePermissionsAndAreToldWhenWhole) {
  WriteHostFile("c/RUN.SH", "#!/bin/sh\n");
  WriteHostFile("c/RO.TXT", "read only");
  std::filesystem::permissions(dir_ + "/c/RUN.SH", std::filesystem::perms(0755));
  std::filesystem::permissions(dir_ + "/c/RO.TXT", std::filesystem::perms(0444));
  // A budget of 1000 bytes under D:\BIG makes only the last copy, to BIG.DAT, fail. The three
  // earlier targets are unaffected.
  faults_->SetWriteBudget("D:\\BIG", 1000);
  ScopedHost use(faults_.get());
  ScriptedCopier copier(20, 40000);
  copier.answers = {false};
  EXPECT_TRUE(copier.CopyFile("C:\\RUN.SH", "D:\\RUN.SH"));
  EXPECT_TRUE(copier.CopyFile("C:\\RO.TXT", "D:\\RO.TXT"));
  EXPECT_TRUE(copier.CopyFile("C:\\SRC.DAT", "D:\\PARTS.DAT"));  // in parts
  copier.Finish();
  // Written is reported once for each finished copy, in the order of the CopyFile calls. That
  // includes the copy done in parts.
  EXPECT_EQ(copier.whole, (std::vector<std::string>{"C:\\RUN.SH>D:\\RUN.SH", "C:\\RO.TXT>D:\\RO.TXT",
                                                    "C:\\SRC.DAT>D:\\PARTS.DAT"}));
  auto mode = [&](const char* rel) {
    return std::filesystem::status(dir_ + "/" + rel).permissions() & std::filesystem::perms::all;
  };
  using P = std::filesystem::perms;
  EXPECT_NE(mode("d/RUN.SH") & P::owner_exec, P::none);
  EXPECT_NE(mode("d/RUN.SH") & P::owner_write, P::none);
  // A 0444 source gives a target with no write bit for anyone, and a 0755 source keeps the owner's
  // execute bit.
  EXPECT_EQ(mode("d/RO.TXT") & (P::owner_write | P::group_write | P::others_write), P::none);
  EXPECT_EQ(mode("d/RO.TXT") & P::owner_exec, P::none);
  EXPECT_EQ(ReadHostFile("d/PARTS.DAT"), data_);
  // A copy that fails is never told as written.
  ScriptedCopier failing(20);
  failing.answers = {false};
  failing.CopyFile("C:\\SRC.DAT", "D:\\BIG.DAT");
  failing.Finish();
  EXPECT_TRUE(failing.whole.empty());
  EXPECT_FALSE(HostExists("d/BIG.DAT"));
}

TEST_F(FileCopierTest, ProgressGoesToTheStatusWindow) {
  WriteHostFile("c/TEN.DAT", std::string(10000, 'z'));
  StringList strings;
  strings.Set(7023, "Reading ");
  strings.Set(7024, "Writing ");
  SetProgramStrings(&strings);
  RecordingAppLink link;
  SetAppLink(&link);
  ScopedHost use(faults_.get());
  {
    FileCopier copier(1);
    EXPECT_TRUE(copier.CopyFile("C:\\TEN.DAT", "D:\\TEN.DAT"));
    EXPECT_EQ(StatusText(), "Reading C:\\TEN.DAT");
    copier.Finish();
    EXPECT_EQ(StatusText(), "Writing D:\\TEN.DAT");
  }
  // The two additions of 5000 make up the 10000-byte file. The status text changed twice, from
  // Reading to Writing.
  auto adds = link.Broadcasts(cm::kCopyProgressAdd);
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_EQ(adds[0].info.number, 5000);
  EXPECT_EQ(adds[1].info.number, 5000);
  EXPECT_EQ(link.CountBroadcasts(cm::kStatusChanged), 2u);
  // The link and the string table are global, so they are unset before these locals go out of
  // scope.
  SetAppLink(nullptr);
  SetProgramStrings(nullptr);
}

TEST_F(FileCopierTest, LowMemoryCopiesNothing) {
  PosixHostConfig config;
  config.drives = "C=" + dir_ + "/c,D=" + dir_ + "/d";
  config.working_dir = dir_ + "/c";
  // A heap limit of 1 leaves the copier invalid from the start. Every later call then does nothing
  // and shows no line through ShowLine.
  config.heap_limit = 1;  // reached at once
  std::string error;
  auto low = PosixHost::Create(config, &error);
  ASSERT_TRUE(low) << error;
  ScopedHost use(low.get());
  ScriptedCopier copier(1);
  EXPECT_FALSE(copier.valid());
  EXPECT_FALSE(copier.CopyFile("C:\\SRC.DAT", "D:\\DEST.DAT"));
  copier.Finish();
  EXPECT_TRUE(copier.lines.empty());  // said once, on standard output, when it was made
  EXPECT_FALSE(HostExists("d/DEST.DAT"));
}

TEST_F(FileCopierTest, ACopyOntoItsOwnSourceIsRefused) {
  ScopedHost use(faults_.get());
  ScriptedCopier copier(1, 40000);
  // "C:\.\SRC.DAT" names the same file through a "." component. The copy is refused with the -1
  // text, and the source stays intact.
  EXPECT_FALSE(copier.CopyFile("C:\\SRC.DAT", "C:\\.\\SRC.DAT"));
  copier.Finish();
  EXPECT_EQ(copier.lines, std::vector<std::string>{"Unable to open for write access"});
  EXPECT_EQ(ReadHostFile("c/SRC.DAT"), data_);
}

TEST_F(FileCopierTest, ErrorTexts) {
  ScriptedCopier copier(1);
  const std::pair<int16_t, const char*> cases[] = {
      {-1, "Unable to open for write access"},
      {-2, "Unable to open for read access"},
      {-3, "Unable to write to file.  Disk full?"},
      {-4, "File never flushed from buffers"},
      {-5, "File not found."},
      {-6, "Unable to rename to final name."},
      {-7, "Unknown error."},
      {-99, "Unable to allocate memory."},
      {0, "Unknown error."},
  };
  // Codes outside the table, such as 0, get the same text as -7.
  for (const auto& [code, text] : cases) EXPECT_EQ(copier.ErrorText(code), text) << code;
  copier.ReportError(-99);
  EXPECT_EQ(copier.lines, std::vector<std::string>{"Unable to allocate memory."});
}

TEST_F(FileCopierTest, TheQuestionGoesThroughTheApplication) {
  // The recording link takes the command and leaves the answer at Cancel (Abort).
  RecordingAppLink link;
  SetAppLink(&link);
  ScopedHost use(faults_.get());
  FileCopier copier(1);
  // A plain FileCopier puts the question to the application as a kRetryAbortBox command. The
  // recording link leaves the answer at Cancel, so the call returns false.
  EXPECT_FALSE(copier.AskRetry("D:\\X", -3));
  ASSERT_EQ(link.events.size(), 1u);
  EXPECT_EQ(link.events[0].command, cm::kRetryAbortBox);
  SetAppLink(nullptr);
}

}  // namespace
}  // namespace qv
