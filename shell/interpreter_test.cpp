// The interpreter on a fake world: batch files as lists of lines, programs
// that only record how they were called, scripted keys. What only real files
// show (continuation at the remembered offset) runs on a temporary folder.
#include "shell/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

#include "shell/messages.h"
#include "tests/support/test_support.h"

namespace {

// Serves a list of lines, then the end.
class ListReader : public LineReader {
 public:
  explicit ListReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  ReadResult ReadNext(std::string* line) override {
    if (next_ == lines_.size()) return ReadResult::kEnd;
    *line = lines_[next_++];
    return ReadResult::kLine;
  }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

struct ProgramRun {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const ProgramRun&) const = default;
};

class FakeHost : public ShellHost {
 public:
  void Write(std::string_view text) override { output += text; }
  void ClearScreen() override { output += "<CLS>"; }
  int WaitKey() override {
    if (keys.empty()) return kKeyEndOfInput;
    int key = keys.front();
    keys.pop_front();
    return key;
  }
  Command FindCommand(std::string_view word) override {
    std::string name(word);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto found = commands.find(name);
    return found == commands.end() ? Command{} : found->second;
  }
  std::unique_ptr<LineReader> OpenBatch(const Command& batch) override {
    if (open_batch) return open_batch(batch);
    auto found = batches.find(batch.host_path);
    if (found == batches.end()) return nullptr;
    return std::make_unique<ListReader>(found->second);
  }
  ProgramEnd RunProgram(const Command& program, const std::vector<std::string>& args) override {
    runs.push_back({program.dos_path, args});
    if (on_run) on_run(program);
    ProgramEnd end;
    end.started = true;
    end.interrupted = interrupt_runs;
    end.terminated = terminate_runs;
    end.status = statuses.count(program.dos_path) ? statuses.at(program.dos_path) : 0;
    return end;
  }

  // Adds a batch file that FindCommand knows by `name` ("SUB" and "SUB.BAT").
  void AddBatch(const std::string& name, std::vector<std::string> lines) {
    Command batch{Command::Kind::kBatch, "C:\\" + name + ".BAT", "/" + name + ".BAT"};
    commands[name] = batch;
    commands[name + ".BAT"] = batch;
    batches[batch.host_path] = std::move(lines);
  }
  void AddCommand(const std::string& name, Command::Kind kind) {
    commands[name] = Command{kind, "C:\\TOOLS\\" + name + ".EXE", "/tools/" + name + ".exe"};
  }

  std::string output;
  std::deque<int> keys;
  std::map<std::string, Command> commands;
  std::map<std::string, std::vector<std::string>> batches;
  std::vector<ProgramRun> runs = {};
  std::map<std::string, int> statuses;  // exit status by program
  bool interrupt_runs = false;
  bool terminate_runs = false;
  std::function<void(const Command&)> on_run;
  std::function<std::unique_ptr<LineReader>(const Command&)> open_batch;
};

TEST(ShellSubstitute, ArgumentsAndPercent) {
  const std::vector<std::string> args = {"T.BAT", "one", "two"};
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"%0 %1 %2", "T.BAT one two"},
      {"[%3][%9]", "[][]"},         // missing arguments are empty
      {"100%% done", "100% done"},  // %% is one %
      {"%%1", "%1"},                // not substituted again
      {"%%%1", "%one"},
      {"50% off %x", "50% off %x"},  // any other % stays
      {"end %", "end %"},
      {"C:\\QX\\QX_PGM %1 %2 %3", "C:\\QX\\QX_PGM one two "},
  };
  for (const Case& c : cases) EXPECT_EQ(SubstituteArguments(c.line, args), c.expected) << c.line;
}

TEST(ShellSplit, AtBlanksAndTabs) {
  EXPECT_EQ(SplitAtBlanks("  a  b\tc  "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitAtBlanks("'x y' \"$HOME\";ls"),
            (std::vector<std::string>{"'x", "y'", "\"$HOME\";ls"}));
  EXPECT_TRUE(SplitAtBlanks("   ").empty());
}

// One batch run on the fake: the files, the arguments, the keys, and what the
// console shows and which programs ran.
struct ScriptCase {
  const char* name;
  std::map<std::string, std::vector<std::string>> batches;  // MAIN runs first
  std::vector<std::string> args;
  std::vector<int> keys;
  std::string output;
  std::vector<ProgramRun> runs = {};
  int status = 0;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ShellScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ShellScript, Runs) {
  const ScriptCase& c = GetParam();
  FakeHost host;
  for (const auto& [name, lines] : c.batches) host.AddBatch(name, lines);
  host.AddCommand("SHOW", Command::Kind::kHostProgram);
  host.AddCommand("OLD", Command::Kind::kDosProgram);
  host.AddCommand("NORUN", Command::Kind::kNotExecutable);
  host.keys.assign(c.keys.begin(), c.keys.end());
  Interpreter interpreter(&host);
  std::vector<std::string> args = c.args;
  args.insert(args.begin(), "MAIN");
  int status = interpreter.RunBatch(host.commands.at("MAIN"), args);
  EXPECT_EQ(host.output, c.output);
  EXPECT_EQ(host.runs, c.runs);
  EXPECT_EQ(status, c.status);
}

const std::string kBad(kBadCommand);
const std::string kPause(kPressAnyKey);
const std::string kAsk(kTerminateBatch);

INSTANTIATE_TEST_SUITE_P(
    Shell, ShellScript,
    ::testing::Values(
        ScriptCase{
            "EchoIsOnAtFirstAndEchoesEachLine",
            {{"MAIN", {"ECHO hi", "REM note", "", "   ", "@ECHO quiet", "ECHO OFF", "ECHO x"}}},
            {},
            {},
            "ECHO hi\nhi\nREM note\nquiet\nECHO OFF\nx\n"},
        ScriptCase{
            "EchoForms",
            {{"MAIN", {"@ECHO OFF", "ECHO", "ECHO.", "ECHO   two  blanks ", "echo on", "@echo"}}},
            {},
            {},
            "ECHO is off\n\n  two  blanks \nECHO is on\n"},
        ScriptCase{"AtSignAfterBlanksAndLabels",
                   {{"MAIN", {"  @  ECHO OFF", ":LOOP", "ECHO y"}}},
                   {},
                   {},
                   "y\n"},
        ScriptCase{"ArgumentsReachTheLines",
                   {{"MAIN", {"@ECHO OFF", "ECHO [%0] [%1] [%2] [%3] 5%%"}}},
                   {"C:\\TOOLS", "/R"},
                   {},
                   "[MAIN] [C:\\TOOLS] [/R] [] 5%\n"},
        ScriptCase{"CallReturnsToTheNextLine",
                   {{"MAIN", {"@ECHO OFF", "ECHO one", "CALL SUB 7 8", "ECHO three %1"}},
                    {"SUB", {"ECHO two %0 %1 %2"}}},
                   {"x"},
                   {},
                   "one\ntwo SUB 7 8\nthree x\n"},
        ScriptCase{"WithoutCallTheBatchIsReplaced",
                   {{"MAIN", {"@ECHO OFF", "ECHO one", "SUB.BAT 7", "ECHO never"}},
                    {"SUB", {"ECHO two %1"}}},
                   {},
                   {},
                   "one\ntwo 7\n"},
        ScriptCase{"ChainingInsideACallReturnsToTheCaller",
                   {{"MAIN", {"@ECHO OFF", "CALL A", "ECHO back"}},
                    {"A", {"B", "ECHO not reached"}},
                    {"B", {"ECHO b"}}},
                   {},
                   {},
                   "b\nback\n"},
        ScriptCase{"EchoStateComesBackAfterACall",
                   {{"MAIN", {"@ECHO OFF", "CALL SUB", "ECHO x"}}, {"SUB", {"ECHO ON"}}},
                   {},
                   {},
                   "x\n"},
        ScriptCase{
            "UnknownCommandAndTheBatchGoesOn",
            {{"MAIN", {"@ECHO OFF", "NOSUCH x", "CALL NOSUCH", "C:\\NO\\WHERE", "ECHO after"}}},
            {},
            {},
            kBad + "\n" + kBad + "\n" + kBad + "\nafter\n"},
        ScriptCase{"ProgramsGetTheirArgumentsSplitAtBlanks",
                   {{"MAIN", {"@ECHO OFF", "CALL show      a  b\tc", "SHOW %1"}}},
                   {"it's;$HOME"},
                   {},
                   "",
                   {{"C:\\TOOLS\\SHOW.EXE", {"show", "a", "b", "c"}},
                    {"C:\\TOOLS\\SHOW.EXE", {"SHOW", "it's;$HOME"}}}},
        ScriptCase{"ProgramsThatCannotRunHereAreNamed",
                   {{"MAIN", {"@ECHO OFF", "OLD", "NORUN", "ECHO next"}}},
                   {},
                   {},
                   CannotStartMessage("C:\\TOOLS\\OLD.EXE", "DOS programs cannot run here") + "\n" +
                       NotExecutableMessage("C:\\TOOLS\\NORUN.EXE") + "\nnext\n",
                   {},
                   1},
        ScriptCase{"PauseWaitsForOneKey",
                   {{"MAIN", {"@ECHO OFF", "PAUSE", "CLS", "ECHO done"}}},
                   {},
                   {'x'},
                   kPause + "\n<CLS>done\n"},
        ScriptCase{"CtrlCAtPauseAnsweredNoGoesOn",
                   {{"MAIN", {"@ECHO OFF", "PAUSE", "ECHO done"}}},
                   {},
                   {kKeyCtrlC, 'q', 'n'},
                   kPause + "^C\n" + kAsk + "N\ndone\n"},
        ScriptCase{"CtrlCAtPauseAnsweredYesEndsEveryBatch",
                   {{"MAIN", {"@ECHO OFF", "CALL SUB", "ECHO not reached"}},
                    {"SUB", {"PAUSE", "ECHO not reached"}}},
                   {},
                   {kKeyCtrlC, 'Y'},
                   kPause + "^C\n" + kAsk + "Y\n",
                   {},
                   kTerminatedStatus}),
    [](const ::testing::TestParamInfo<ScriptCase>& param) {
      return std::string(param.param.name);
    });

TEST(ShellProgram, EndedByCtrlCAsksWhetherToEndTheBatch) {
  struct Case {
    int answer;
    std::string tail;
    int status;
  } cases[] = {{'y', "", kTerminatedStatus}, {'n', "after\n", 0}};
  for (const Case& c : cases) {
    FakeHost host;
    host.AddBatch("MAIN", {"@ECHO OFF", "SHOW", "ECHO after"});
    host.AddCommand("SHOW", Command::Kind::kHostProgram);
    host.interrupt_runs = true;
    host.keys = {c.answer};
    Interpreter interpreter(&host);
    EXPECT_EQ(interpreter.RunBatch(host.commands.at("MAIN"), {"MAIN"}), c.status);
    EXPECT_EQ(host.output, "\n" + kAsk + (c.answer == 'y' ? "Y\n" : "N\n") + c.tail);
  }
}

// A program killed from outside (SIGTERM, a hang-up) ends the batch without a
// question: reading on would run the stale lines after it, such as the last
// launch the menu wrote before it was killed.
TEST(ShellProgram, EndedByTerminationEndsTheBatch) {
  FakeHost host;
  host.AddBatch("MAIN", {"@ECHO OFF", "SHOW", "ECHO after"});
  host.AddCommand("SHOW", Command::Kind::kHostProgram);
  host.terminate_runs = true;
  Interpreter interpreter(&host);
  EXPECT_EQ(interpreter.RunBatch(host.commands.at("MAIN"), {"MAIN"}), kTerminatedStatus);
  EXPECT_EQ(host.output, "");
}

// The run's status is that of the last program, as a POSIX shell gives it,
// so a menu that failed is not reported as success.
TEST(ShellProgram, StatusOfTheLastProgram) {
  struct Case {
    std::vector<std::string> lines;
    int status;
  } cases[] = {
      {{"@ECHO OFF", "ECHO no program"}, 0},
      {{"FAILS", "ECHO still the status of FAILS"}, 3},
      {{"FAILS", "SHOW"}, 0},
      {{"SHOW", "CALL SUB"}, 3},  // a called batch file's programs count too
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.AddBatch("MAIN", c.lines);
    host.AddBatch("SUB", {"FAILS"});
    host.AddCommand("SHOW", Command::Kind::kHostProgram);
    host.AddCommand("FAILS", Command::Kind::kHostProgram);
    host.statuses["C:\\TOOLS\\FAILS.EXE"] = 3;
    Interpreter interpreter(&host);
    EXPECT_EQ(interpreter.RunBatch(host.commands.at("MAIN"), {"MAIN"}), c.status) << c.lines[1];
  }
}

// The menu rewrites QX.BAT only as it ends with status 0. When the home's own
// menu program ends any other way, what follows it is the last run's launch
// form: the batch ends with the menu's status, without a question, rather
// than run that program again. Other programs' failures do not end it.
TEST(ShellProgram, AMenuThatFailedEndsTheBatch) {
  struct Case {
    const char* name;
    int menu_status;
    bool interrupted;
    size_t runs;
    int status;
  } cases[] = {
      {"the menu wrote QX.BAT", 0, false, 4, 0},
      {"the menu could not write it", 1, false, 1, 1},
      {"the menu ended by Ctrl-C", 130, true, 1, 130},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.AddBatch("MAIN", {"@ECHO OFF", "MENU %1", "CALL SHOW last", "FAILS", "SHOW"});
    host.AddCommand("MENU", Command::Kind::kHostProgram);
    host.AddCommand("SHOW", Command::Kind::kHostProgram);
    host.AddCommand("FAILS", Command::Kind::kHostProgram);
    host.statuses["C:\\TOOLS\\MENU.EXE"] = c.menu_status;
    host.statuses["C:\\TOOLS\\FAILS.EXE"] = 1;
    host.interrupt_runs = c.interrupted;
    Interpreter interpreter(&host);
    interpreter.SetMenuProgram("/tools/MENU.exe");
    EXPECT_EQ(interpreter.RunBatch(host.commands.at("MAIN"), {"MAIN", "C:\\TOOLS"}), c.status)
        << c.name;
    EXPECT_EQ(host.runs.size(), c.runs) << c.name;
    EXPECT_EQ(host.output, "") << c.name;
  }
}

TEST(ShellBatchFile, MissingEndsAllBatchProcessing) {
  // A reader whose file vanishes after one line.
  class Vanishing : public LineReader {
   public:
    ReadResult ReadNext(std::string* line) override {
      if (read_++ > 0) return ReadResult::kMissing;
      *line = "ECHO one";
      return ReadResult::kLine;
    }
    int read_ = 0;
  };
  FakeHost host;
  host.AddBatch("MAIN", {"@ECHO OFF", "CALL SUB", "ECHO not reached"});
  host.AddBatch("SUB", {});
  auto lists = [&host](const Command& batch) -> std::unique_ptr<LineReader> {
    if (batch.host_path == "/SUB.BAT") return std::make_unique<Vanishing>();
    return std::make_unique<ListReader>(host.batches.at(batch.host_path));
  };
  host.open_batch = lists;
  Interpreter interpreter(&host);
  interpreter.RunBatch(host.commands.at("MAIN"), {"MAIN"});
  EXPECT_EQ(host.output, "one\n" + std::string(kBatchMissing) + "\n");
}

// CALLs nest as deep as the limit; one more ends all batch processing with
// the message, without opening the batch file again or running any line
// after the CALLs, so a batch file that calls itself stops in bounded memory.
TEST(ShellBatchFile, CallsNestUpToTheLimit) {
  struct Case {
    size_t depth;  // batch files running at once at the deepest point
    std::string output;
    int status;
  };
  std::string afters;
  for (size_t i = 1; i < kMaxBatchNesting; ++i) afters += "after\n";
  const Case cases[] = {
      {kMaxBatchNesting, "bottom\n" + afters, 0},
      {kMaxBatchNesting + 1,
       NestingTooDeepMessage("C:\\SELF.BAT", kMaxBatchNesting) + "\n",
       kNestingTooDeepStatus},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.AddBatch("SELF", {});
    size_t opened = 0;
    host.open_batch = [&](const Command&) -> std::unique_ptr<LineReader> {
      ++opened;
      if (opened < c.depth)
        return std::make_unique<ListReader>(std::vector<std::string>{"@CALL SELF", "@ECHO after"});
      return std::make_unique<ListReader>(std::vector<std::string>{"@ECHO bottom"});
    };
    Interpreter interpreter(&host);
    int status = interpreter.RunBatch(host.commands.at("SELF"), {"SELF"});
    EXPECT_EQ(status, c.status) << c.depth;
    EXPECT_EQ(host.output, c.output) << c.depth;
    EXPECT_EQ(opened, std::min(c.depth, kMaxBatchNesting)) << c.depth;
  }
}

// The menu's road, on a real file: line 2 starts a program that rewrites the
// whole batch file in place; the interpreter reads on at byte 160, so the
// rewritten lines 3 and 4 run and nothing of the old file after line 2 does.
TEST(ShellBatchFile, RewrittenWhileAProgramRunsReadsOnAtTheRememberedOffset) {
  auto record = [](std::string text) {
    text.resize(78, ' ');
    return text + "\r\n";
  };
  TempDir dir;
  std::string quiet = record("@ECHO OFF") + record("MENU %1") + record("ECHO old line 3");
  std::string launch = record("@ECHO OFF") + record("MENU %1") + record("CALL SHOW %1 new") +
                       record("") + record("EXIT %1");
  dir.Write("QX.BAT", quiet);
  std::string host_path = (dir.path() / "QX.BAT").string();

  FakeHost host;
  host.AddCommand("MENU", Command::Kind::kHostProgram);
  host.AddCommand("SHOW", Command::Kind::kHostProgram);
  host.commands["MAIN"] = Command{Command::Kind::kBatch, "C:\\QX.BAT", host_path};
  host.open_batch = [](const Command& batch) -> std::unique_ptr<LineReader> {
    return std::make_unique<BatchFileReader>(batch.host_path);
  };
  int menu_runs = 0;
  host.on_run = [&](const Command& program) {
    if (program.dos_path == "C:\\TOOLS\\MENU.EXE" && menu_runs++ == 0) dir.Write("QX.BAT", launch);
  };
  Interpreter interpreter(&host);
  interpreter.RunBatch(host.commands.at("MAIN"), {"QX", "C:\\TOOLS"});
  EXPECT_EQ(host.output, kBad + "\n");  // EXIT is no command here
  EXPECT_EQ(host.runs,
            (std::vector<ProgramRun>{{"C:\\TOOLS\\MENU.EXE", {"MENU", "C:\\TOOLS"}},
                                     {"C:\\TOOLS\\SHOW.EXE", {"SHOW", "C:\\TOOLS", "new"}}}));
}

}  // namespace
