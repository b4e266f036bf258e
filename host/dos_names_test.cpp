// Tests of DOS names: 8.3 names and aliases, and wildcard patterns.
#include "host/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DosNamesTest, EightThreeNamesAndAliases) {
  struct Case {
    std::vector<std::string> host;
    std::vector<std::string> dos;
  } cases[] = {
      {{"lower.bat", "Mixed.Txt", "NOEXT"}, {"LOWER.BAT", "MIXED.TXT", "NOEXT"}},
      {{"verylongname.exe"}, {"VERYLO~1.EXE"}},
      {{"verylongname2.exe", "verylongname1.exe"}, {"VERYLO~2.EXE", "VERYLO~1.EXE"}},
      {{"readme.txt", "README.TXT"}, {"README~1.TXT", "README.TXT"}},
      {{"verylongname.exe", "VERYLO~1.EXE"}, {"VERYLO~2.EXE", "VERYLO~1.EXE"}},
      {{".profile", "archive.tar.gz", "a b.txt", "x.html", "caf\xc3\xa9.txt", "+++"},
       {"PROFIL~1", "ARCHIV~1.GZ", "AB~1.TXT", "X~1.HTM", "CAF~1.TXT", "_~1"}},
      {{"longfile0.txt", "longfile1.txt", "longfile2.txt", "longfile3.txt", "longfile4.txt",
        "longfile5.txt", "longfile6.txt", "longfile7.txt", "longfile8.txt", "longfile9.txt"},
       {"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT", "LONGFI~4.TXT", "LONGFI~5.TXT",
        "LONGFI~6.TXT", "LONGFI~7.TXT", "LONGFI~8.TXT", "LONGFI~9.TXT", "LONGF~10.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host[0]);
    EXPECT_EQ(MakeDosNames(c.host), c.dos);
  }
}

TEST(DosNamesTest, FitsAndMatches) {
  struct Fit {
    const char* name;
    bool fits;
  } fits[] = {{"A", true},           {"ABCDEFGH.TXT", true}, {"abc.t", true},
              {"ABCDEFGHI", false},  {"A.TEXT", false},      {"A.B.C", false},
              {"A.", false},         {".A", false},          {"A B", false},
              {"A+B.TXT", false},    {"VERYLO~1.EXE", true}, {"", false}};
  for (const Fit& f : fits) EXPECT_EQ(FitsEightThree(f.name), f.fits) << f.name;

  struct Match {
    const char* pattern;
    const char* name;
    bool matches;
  } matches[] = {
      {"*.*", "README.TXT", true}, {"*.*", "README", true},      {"*.BAK", "X.BAK", true},
      {"*.bak", "X.BAK", true},    {"*.BAK", "X.BAT", false},    {"QX?.BAT", "QX1.BAT", true},
      {"QX?.BAT", "QX.BAT", true}, {"QX?.BAT", "QX12.BAT", false}, {"*", "README", true},
      {"*", "README.TXT", false},  {"A*.TXT", "ABC.TXT", true},  {"A*.TXT", "BAC.TXT", false},
  };
  for (const Match& m : matches)
    EXPECT_EQ(MatchesDosPattern(m.pattern, m.name), m.matches) << m.pattern << " " << m.name;
}

}  // namespace
