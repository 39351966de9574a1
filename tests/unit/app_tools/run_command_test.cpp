// A file's name put into a command line is one argument of the command, whatever it holds:
// no name can end the command, start another one or expand to something else.
#include "app/tools/run_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "host/host.h"
#include "host/posix_host.h"

namespace qv::app {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(QuotedNames, NamesReachTheCommandAsOneArgumentAndNeverRun) {
  const char* tmp = std::getenv("QV_TEST_TMP");
  const std::string dir = std::string(tmp ? tmp : "/tmp") + "/shell_quote";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/home");
  PosixHostConfig config;
  config.drives = "C=" + dir;
  config.working_dir = dir;
  std::string error;
  std::unique_ptr<PosixHost> host = PosixHost::Create(config, &error);
  ASSERT_TRUE(host) << error;
  ScopedHost scope(host.get());

  const std::string names[] = {
      "a; rm -rf ~",  "$(touch made)", "`touch made`", "it's here", "two  blanks",
      "*",            "-n",            "back\\slash",  "\"quoted\"",  "line\nbreak",
      "a && touch made", "'",          "",
  };
  for (const std::string& name : names) {
    // HOME points at a folder of the test: a name that ran could only empty that.
    const std::string command = "export HOME=" + QuoteForShell(dir + "/home") +
                                "; printf '[%s]' " + QuoteForShell(name) + " > out.txt";
    int exit_code = -1;
    ASSERT_EQ(host->RunCommand(command, &exit_code), IoResult::kOk) << name;
    EXPECT_EQ(exit_code, 0) << name;
    EXPECT_EQ(ReadFile(dir + "/out.txt"), "[" + name + "]") << name;
    EXPECT_FALSE(std::filesystem::exists(dir + "/made")) << name;
    EXPECT_TRUE(std::filesystem::exists(dir + "/home")) << name;
  }
}

}  // namespace
}  // namespace qv::app
