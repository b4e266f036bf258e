// Tests of DOS names: 8.3 names and aliases, and wildcard patterns.
#include "host/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The naming rule written the plain way, one name at a time over sorted
// host names: the fast naming of a large folder must give the same names.
std::vector<std::string> NamedOneByOne(std::vector<std::string> sorted) {
  auto usable = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos);
  };
  std::vector<std::string> names(sorted.size());
  std::set<std::string> taken;
  std::vector<size_t> need_alias;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (FitsEightThree(sorted[i]) && taken.insert(UpperDos(sorted[i])).second)
      names[i] = UpperDos(sorted[i]);
    else
      need_alias.push_back(i);
  }
  std::map<std::string, int> next;
  for (size_t i : need_alias) {
    std::string_view rest(sorted[i]);
    while (!rest.empty() && rest[0] == '.') rest.remove_prefix(1);
    size_t dot = rest.rfind('.');
    std::string base, ext;
    for (char c : rest.substr(0, dot))
      if (usable(c)) base += UpperDos(c);
    if (dot != rest.npos)
      for (char c : rest.substr(dot + 1))
        if (usable(c) && ext.size() < 3) ext += UpperDos(c);
    if (base.empty()) base = "_";
    int& n = next.try_emplace(base.substr(0, 6) + "." + ext, 1).first->second;
    for (;; ++n) {
      std::string number = "~" + std::to_string(n);
      std::string alias = base.substr(0, std::min<size_t>(6, 8 - number.size())) + number;
      if (!ext.empty()) alias += "." + ext;
      if (taken.insert(alias).second) {
        names[i] = alias;
        ++n;
        break;
      }
    }
  }
  return names;
}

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

  struct Cut {
    const char* name;
    const char* cut;
  } cuts[] = {{"hi_scores", "hi_score"},   {"director.iess", "director.ies"},
              {"LONGFILENAME.TEXT", "LONGFILE.TEX"}, {"ABC.TXT", "ABC.TXT"},
              {"a.", "a."},                {".profile", ".profile"},
              {"a.b.c", "a.b.c"},          {"", ""}};
  for (const Cut& c : cuts) EXPECT_EQ(CutToEightThree(c.name), c.cut) << c.name;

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

// A folder of a few thousand names whose aliases meet: long names sharing
// six, five and four characters (so "~10" and "~100" of one base can take
// another's), plain names shaped like aliases, spellings that differ only in
// case, hidden names and extensions cut to three characters.
TEST(DosNamesTest, ALargeFolderIsNamedAsOneByOne) {
  std::vector<std::string> hosts;
  char name[64];
  for (int i = 0; i < 1200; ++i) {
    std::snprintf(name, sizeof name, "program%04d.exe", i);
    hosts.push_back(name);
  }
  for (int i = 0; i < 150; ++i) {
    std::snprintf(name, sizeof name, "progr%d_tool.exe", i);
    hosts.push_back(name);
    std::snprintf(name, sizeof name, "PROGRX%03d.exe", i);
    hosts.push_back(name);
    std::snprintf(name, sizeof name, "prog%d.execute", i);
    hosts.push_back(name);
  }
  for (const char* plain : {"PROGRA~1.EXE", "progra~3.exe", "PROGR~10.EXE", "PROG~100.EXE", "PROGRX~2.EXE"})
    hosts.push_back(plain);
  for (int i = 0; i < 300; ++i) {
    std::snprintf(name, sizeof name, "Tool%d.com", i);
    hosts.push_back(name);
    std::snprintf(name, sizeof name, "tool%d.com", i);
    hosts.push_back(name);
    std::snprintf(name, sizeof name, ".hidden%d.bat", i);
    hosts.push_back(name);
    std::snprintf(name, sizeof name, "readme %d.txt", i);
    hosts.push_back(name);
  }
  std::sort(hosts.begin(), hosts.end());
  std::vector<std::string> want = NamedOneByOne(hosts);
  EXPECT_EQ(std::set<std::string>(want.begin(), want.end()).size(), hosts.size());

  // Given in another order, each keeps its name.
  std::vector<std::string> shuffled = hosts;
  std::reverse(shuffled.begin(), shuffled.begin() + static_cast<long>(shuffled.size() / 3));
  std::rotate(shuffled.begin(), shuffled.begin() + 777, shuffled.end());
  std::vector<std::string> got = MakeDosNames(shuffled);
  for (size_t i = 0; i < shuffled.size(); ++i) {
    size_t at = static_cast<size_t>(std::lower_bound(hosts.begin(), hosts.end(), shuffled[i]) -
                                    hosts.begin());
    ASSERT_EQ(got[i], want[at]) << shuffled[i];
  }

  // A name about to be made gets the name it will have once it is there.
  for (size_t leave_out = 0; leave_out < hosts.size(); leave_out += 7) {
    FolderNames without;
    for (size_t i = 0; i < hosts.size(); ++i)
      if (i != leave_out) without.Add(hosts[i], 0);
    without.Finish();
    ASSERT_EQ(DosNameOfNew(without, hosts[leave_out]), want[leave_out]) << hosts[leave_out];
  }
}

}  // namespace
