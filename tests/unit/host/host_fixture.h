// A scratch tree with mapped drives for the host tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/critical_error.h"
#include "host/posix_host.h"

namespace qv {

// Gives each test its own scratch directory, named after its suite and test, whose c and d folders
// serve as drives C: and D:.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QV_TEST_TMP overrides the base directory; without it the tree lives under /tmp.
    const char* tmp = std::getenv("QV_TEST_TMP");
    std::string base = tmp ? tmp : "/tmp";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = base + "/host_" + info->test_suite_name() + "_" + info->name();
    // Clearing first keeps files left by an earlier run of the same test from reaching this one.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/c");
    std::filesystem::create_directories(dir_ + "/d");
    // The handler and last DOS error are reset so each test starts with no handler and error 0,
    // whatever an earlier test set.
    SetCriticalErrorHandler(nullptr);
    SetLastDosError(0);
  }
  void TearDown() override {
    SetCriticalErrorHandler(nullptr);
    SetVerify(false);
  }

  // A host over C: = dir/c and D: = dir/d plus `extra` entries, started in dir/c.
  std::unique_ptr<PosixHost> MakeHost(const std::string& extra = "",
                                      const std::string& cwd_below = "c") {
    PosixHostConfig config;
    // With extra "A=/x" the map reads "C=<dir>/c,D=<dir>/d,A=/x".
    config.drives = "C=" + dir_ + "/c,D=" + dir_ + "/d" + (extra.empty() ? "" : "," + extra);
    config.working_dir = dir_ + "/" + cwd_below;
    std::string error;
    auto host = PosixHost::Create(config, &error);
    // EXPECT rather than ASSERT: a failed create is reported with its error and a null host is
    // returned to the caller.
    EXPECT_TRUE(host) << error;
    return host;
  }

  void WriteHostFile(const std::string& rel, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel, std::ios::binary) << data;
  }
  std::string ReadHostFile(const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool HostExists(const std::string& rel) {
    struct stat st;
    // lstat, not stat, so a symlink counts as present even when its target is missing.
    return lstat((dir_ + "/" + rel).c_str(), &st) == 0;
  }

  std::string dir_;
};

}  // namespace qv
