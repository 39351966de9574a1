#include "host/dos_path.h"

#include <gtest/gtest.h>

#include <map>

namespace qv {
namespace {

TEST(ResolveDosPath, TakesDotsApartInsideTheDrive) {
  std::map<char, std::string> cur = {{'C', "\\WORK\\DATA"}, {'D', "\\"}};
  auto dir = [&](char d) -> const std::string& { return cur[d]; };
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"REPORT.TXT", "C:\\WORK\\DATA\\REPORT.TXT"},
      {"..\\X", "C:\\WORK\\X"},
      {"\\", "C:\\"},
      {"c:\\Docs\\.\\a.txt", "C:\\Docs\\a.txt"},
      {"C:\\A\\\\B\\", "C:\\A\\B"},
      {"D:NOTES", "D:\\NOTES"},
      {"C:", "C:\\WORK\\DATA"},
      {"..\\..", "C:\\"},
      {"C:\\A\\..\\..\\..\\..\\", nullptr},  // climbs above the root
      {"..\\..\\..", nullptr},
      {"C:\\A\\b/c", nullptr},  // "/" inside a component
      {"1:\\X", nullptr},       // not a drive letter
      {"C:\\...", "C:\\..."},   // an ordinary host name
      // A ":" separates a drive only after the letter at the start.
      {"C:\\man3\\Dpkg::Deps.3perl.gz", "C:\\man3\\Dpkg::Deps.3perl.gz"},
      {"dir:colon\\a:b", "C:\\WORK\\DATA\\dir:colon\\a:b"},
  };
  for (const Case& c : cases) {
    DosPath p;
    IoResult r = ResolveDosPath(c.in, 'C', dir, &p);
    if (c.out) {
      EXPECT_EQ(r, IoResult::kOk) << c.in;
      EXPECT_EQ(p.ToString(), c.out) << c.in;
    } else {
      EXPECT_EQ(r, IoResult::kPathNotFound) << c.in;
    }
  }
  DosPath p;
  EXPECT_EQ(ResolveDosPathIn(std::string("C:\\A\0B", 6), 'C', "\\", &p), IoResult::kPathNotFound);
}

// The name part of a path: after its last "\", or after a drive prefix; a ":" anywhere
// else belongs to the name.
TEST(DosPath, NamePart) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\DOCS\\REPORT.TXT", "REPORT.TXT"},
      {"C:REPORT.TXT", "REPORT.TXT"},
      {"C:", ""},
      {"C:\\", ""},
      {"REPORT.TXT", "REPORT.TXT"},
      {"C:\\man3\\Dpkg::Deps::AND.3perl.gz", "Dpkg::Deps::AND.3perl.gz"},
      {"C:\\dir:colon", "dir:colon"},
      {"\\DOCS\\backup-10:30.tar", "backup-10:30.tar"},
      {"Dpkg::Deps", "Dpkg::Deps"},
      {"1:X", "1:X"},  // no drive letter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(DosNameStart(c.path) + std::string_view(c.name).size(),
              std::string_view(c.path).size())
        << c.path;
  }
  EXPECT_TRUE(HasDrivePrefix("c:x"));
  EXPECT_FALSE(HasDrivePrefix("\\a:x"));
  EXPECT_FALSE(HasDrivePrefix(":x"));
}

TEST(DosPath, HostFormsOfAPath) {
  DosPath p{'E', {"DOCS", "Report.txt"}};
  EXPECT_EQ(p.RelativeHostPath(), "DOCS/Report.txt");
  EXPECT_EQ(p.DirString(), "\\DOCS\\Report.txt");
  EXPECT_EQ(DosPath{}.DirString(), "\\");
  EXPECT_EQ(DriveOfPath("e:\\x", 'C'), 'E');
  EXPECT_EQ(DriveOfPath("x", 'C'), 'C');
}

// A host name's "\" is held as U+F05C in the DOS form and turned back on the way to the host.
TEST(DosPath, HeldBackslashes) {
  const std::string held = "\xEF\x81\x9C";
  struct Case {
    std::string host, dos;
  } const cases[] = {
      {"plain.txt", "plain.txt"},
      {"a\\x2db.slice", "a" + held + "x2db.slice"},
      {"\\\\both\\", held + held + "both" + held},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosNameOfHost(c.host), c.dos) << c.host;
    EXPECT_EQ(HostNameOfDos(c.dos), c.host) << c.host;
    EXPECT_EQ(HoldsHeldBackslash(c.dos), c.host.find('\\') != std::string::npos) << c.host;
  }
  // Partial bytes of U+F05C are no held "\".
  EXPECT_EQ(HostNameOfDos("x\xEF\x81y"), "x\xEF\x81y");
  DosPath p{'C', {"etc", "sys" + held + "x.slice", "f"}};
  EXPECT_EQ(p.RelativeHostPath(), "etc/sys\\x.slice/f");
  EXPECT_EQ(p.ToString(), "C:\\etc\\sys" + held + "x.slice\\f");
}

TEST(MatchDosMask, WildcardsWithCaseIgnored) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"README", "*.*", true},
      {"archive.tar.gz", "*.*", true},
      {".profile", "*.*", true},
      {"README", "*", true},
      {"README.TXT", "*", false},
      {"x.bak", "*.BAK", true},
      {"README", "*.BAK", false},
      {"AB", "???", true},
      {"ABCD", "???", false},
      {"ABC", "A?C", true},
      {"AC", "A?C", false},
      {"grüße.txt", "GRÜSSE.TXT", false},
      {"grüße.txt", "GRÜ*.TXT", true},
      {"ä.txt", "Ä.TXT", true},
      {"data.tar.gz", "*.GZ", true},
      {"data.tar.gz", "DATA.*", false},
      {"data.tar.gz", "DATA.TAR.*", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
      {".", "*.*", true},
      {"..", "*.*", true},
      {".", "*.TXT", false},
      // A "*" in the name is an ordinary character; the mask's "*" stays a wildcard.
      {"*notes.txt", "*.*", true},
      {"**", "*", true},
      {"a*b.txt", "A*B.TXT", true},
      {"a*b.txt", "A*C.TXT", false},
  };
  for (const Case& c : cases) {
    DosMask mask(c.mask);
    EXPECT_EQ(mask.Matches(c.name), c.match) << c.name << " ~ " << c.mask << " (folded once)";
  }
  for (const Case& c : cases)
    EXPECT_EQ(MatchDosMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

}  // namespace
}  // namespace qv
