// The batch line parser: pipe stages, redirections, command words.
#include "shell/line_parser.h"

#include <gtest/gtest.h>

#include "shell/batch_reader.h"
#include "shell/builtins.h"

namespace {

using Kind = Redirection::Kind;

TEST(ShellLineParser, StagesAndRedirections) {
  struct Case {
    std::string line;
    std::vector<CommandStage> stages;
  } cases[] = {
      {"ECHO done>C:\\LOG.TXT", {{"ECHO done", "", {Kind::kOutput, "C:\\LOG.TXT"}}}},
      {"echo a  >  log2.txt", {{"echo a", "", {Kind::kOutput, "log2.txt"}}}},
      {"SORT<IN.TXT>>OUT.TXT", {{"SORT", "IN.TXT", {Kind::kAppend, "OUT.TXT"}}}},
      {">OUT.TXT ECHO first", {{" ECHO first", "", {Kind::kOutput, "OUT.TXT"}}}},
      {"ECHO x > A > B", {{"ECHO x", "", {Kind::kOutput, "B"}}}},  // the last one counts
      {"ECHO a >F b", {{"ECHO a  b", "", {Kind::kOutput, "F"}}}},  // blanks before text stay
      {"ECHO a >F  | MORE", {{"ECHO a", "", {Kind::kOutput, "F"}}, {" MORE", "", {}}}},
      {"a | b|c", {{"a", "", {}}, {" b", "", {}}, {"c", "", {}}}},
      {"dir /b | sort > list", {{"dir /b", "", {}}, {" sort", "", {Kind::kOutput, "list"}}}},
      {"IF \"%1\"==\">\" ECHO x|y", {{"IF \"%1\"==\">\" ECHO x", "", {}}, {"y", "", {}}}},
      {"ECHO \"a|b > c\" d", {{"ECHO \"a|b > c\" d", "", {}}}},  // quoted signs are text
      {"ECHO \"open | not a pipe", {{"ECHO \"open | not a pipe", "", {}}}},
      {"  ECHO   spaced  ", {{"  ECHO   spaced  ", "", {}}}},
  };
  for (const Case& c : cases) {
    ParsedLine parsed = ParseCommandLine(c.line);
    EXPECT_EQ(parsed.error, "") << c.line;
    EXPECT_EQ(parsed.stages, c.stages) << c.line;
  }
}

TEST(ShellLineParser, SignsWithoutTheirPartsAreSyntaxErrors) {
  for (const char* line : {"ECHO >", "ECHO x >> ", "SORT <", "a |", "| b", "a || b", "a | | b",
                           "a > | b"})
    EXPECT_EQ(ParseCommandLine(line).error, "Syntax error") << line;
}

TEST(ShellLineParser, CommandWordsTheDosWay) {
  struct Case {
    std::string text, word, tail;
    bool joined;
  } cases[] = {
      {"ECHO hello world", "ECHO", "hello world", false},
      {"  ECHO   two", "ECHO", "  two", false},  // one blank ends the word
      {"ECHO.", "ECHO", ".", true},
      {"echo.text", "echo", ".text", true},
      {"CD..", "CD", "..", true},
      {"cd\\tools", "cd", "\\tools", true},
      {"DIR/W", "DIR", "/W", true},
      {"C:\\TOOLS\\SHOW.EXE a", "C:\\TOOLS\\SHOW.EXE", "a", false},  // a path stays whole
      {"SHOW.EXE", "SHOW.EXE", "", false},
      {"NOTACMD.X", "NOTACMD.X", "", false},
      {"", "", "", false},
  };
  for (const Case& c : cases) {
    CommandWord split = SplitCommandWord(c.text, IsBuiltin);
    EXPECT_EQ(split.word, c.word) << c.text;
    EXPECT_EQ(split.tail, c.tail) << c.text;
    EXPECT_EQ(split.joined, c.joined) << c.text;
  }
}

TEST(ShellLineParser, LabelsTheDosWay) {
  struct Case {
    std::string line, label;
  } cases[] = {
      {":start", "start"},
      {"  :end  here", "end"},
      {":==== sameDir ====", "sameDir"},
      {":;,= \tx,y", "x"},
      {":a=b", "a"},
      {":longlabel9", "longlabe"},  // DOS tells labels apart on 8 characters
      {":", ""},
      {": ==", ""},
      {"echo :x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BatchLabel(c.line).value_or(""), c.label) << c.line;
  EXPECT_EQ(LabelWord(" ,start x"), "start");
}

TEST(ShellLineParser, ArgumentsPartedByEverySeparator) {
  struct Case {
    std::string tail;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a=b", {"a", "b"}},
      {" ,,a  ;  b==c, ", {"a", "b", "c"}},
      {"\"x=y\" z", {"\"x", "y\"", "z"}},
      {"C:\\X\\Y.BAT /Q", {"C:\\X\\Y.BAT", "/Q"}},
      {" ;=, ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitArguments(c.tail), c.arguments) << c.tail;
}

}  // namespace
