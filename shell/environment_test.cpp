// Variables and the expansion of batch lines.
#include "shell/environment.h"

#include <gtest/gtest.h>

#include "host/dos_names.h"
#include "tests/support/test_support.h"

namespace {

TEST(ShellExpand, ArgumentsVariablesAndPercents) {
  const std::vector<std::string> args = {"T.BAT", "one", "two"};
  Environment env;
  env.Set("tools", "C:\\TOOLS");
  env.Set("EMPTYISH", " ");
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"%0 %1 %2", "T.BAT one two"},
      {"[%3][%9]", "[][]"},         // missing arguments are empty
      {"100%% done", "100% done"},  // %% is one %
      {"%%1", "%1"},                // not expanded again
      {"%%%1", "%one"},
      {"%TOOLS%\\X %Tools%", "C:\\TOOLS\\X C:\\TOOLS"},  // names are case-blind
      {"[%NOSUCH%]", "[]"},
      {"[%EMPTYISH%]", "[ ]"},
      {"50% off %x", "50x"},        // "% off %" names a variable, as on DOS
      {"lone % here", "lone  here"},  // a "%" with none after it is dropped
      {"end %", "end "},
      {"%%TOOLS%%", "%TOOLS%"},
      {"%1%", "one"},
      {"C:\\QX\\QX_PGM %1 %2 %3", "C:\\QX\\QX_PGM one two "},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandLine(c.line, args, env), c.expected) << c.line;
}

TEST(ShellEnvironment, NamesAreCaseBlindAndStoredUpperCase) {
  ScopedEnv inherited("qx_Test_Var", "host");
  Environment env = Environment::FromProcess();
  ASSERT_NE(env.Find("QX_TEST_VAR"), nullptr);
  EXPECT_EQ(*env.Find("qx_test_var"), "host");

  env.Set("Qx_Test_Var", "mine");  // replaces the inherited one, in its place
  size_t count = 0;
  for (const Environment::Entry& entry : env.entries())
    if (EqualsCaseBlind(entry.first, "QX_TEST_VAR")) {
      ++count;
      EXPECT_EQ(entry.first, "QX_TEST_VAR");
      EXPECT_EQ(entry.second, "mine");
    }
  EXPECT_EQ(count, 1u);

  env.Set("a", "1");
  env.Set("B", "2");
  env.Set("A", "3");  // keeps its place in the list
  env.Set("qx_test_var", "");
  EXPECT_EQ(env.Find("QX_TEST_VAR"), nullptr);
  std::vector<Environment::Entry> tail(env.entries().end() - 2, env.entries().end());
  EXPECT_EQ(tail, (std::vector<Environment::Entry>{{"A", "3"}, {"B", "2"}}));
}

}  // namespace
