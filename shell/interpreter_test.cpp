// The interpreter on a fake world: batch files as lists of lines, programs
// that only record how they were called, scripted keys. What only real files
// show (continuation at the remembered offset) runs on a temporary folder.
#include "shell/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "tests/support/fake_shell_host.h"
#include "shell/messages.h"
#include "tests/support/temp_drive.h"
#include "tests/support/test_support.h"

namespace {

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
  host.AddCommand("FAILS", Command::Kind::kHostProgram);
  host.AddCommand("SHOUT", Command::Kind::kHostProgram);
  host.statuses["C:\\TOOLS\\FAILS.EXE"] = 3;
  host.prints["C:\\TOOLS\\SHOW.EXE"] = "hi\n";
  host.shouts.insert("C:\\TOOLS\\SHOUT.EXE");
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
                   {{"MAIN", {"@ECHO OFF", "OLD", "NORUN", "OLD > NUL", "ECHO x | OLD", "ECHO next"}}},
                   {},
                   {},
                   CannotStartMessage("C:\\TOOLS\\OLD.EXE", "DOS programs cannot run here") + "\n" +
                       NotExecutableMessage("C:\\TOOLS\\NORUN.EXE") + "\n" +
                       CannotStartMessage("C:\\TOOLS\\OLD.EXE", "DOS programs cannot run here") +
                       "\n" +
                       CannotStartMessage("C:\\TOOLS\\OLD.EXE", "DOS programs cannot run here") +
                       "\nnext\n",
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
        ScriptCase{"GotoForwardBackCaseBlindToTheFirstLabel",
                   {{"MAIN",
                     {"@ECHO OFF", "GOTO start", ":again", "ECHO again", "GOTO :END", ":START",
                      "ECHO start", "goto Again", ":start", "ECHO never", "  :end  here",
                      "ECHO end"}}},
                   {},
                   {},
                   "start\nagain\nend\n"},
        ScriptCase{"MissingLabelEndsThatBatchFileOnly",
                   {{"MAIN", {"@ECHO OFF", "CALL SUB", "ECHO back"}},
                    {"SUB", {"GOTO nowhere", "ECHO not reached"}}},
                   {},
                   {},
                   "Label not found\nback\n"},
        ScriptCase{"GotoLeavesAForLoop",
                   {{"MAIN", {"@ECHO OFF", "FOR %%v IN (1 2 3) DO GOTO out", "ECHO skipped",
                              ":out", "ECHO out %%v"}}},
                   {},
                   {},
                   "out %v\n"},
        ScriptCase{"IfErrorlevelIsTheLastProgramsStatusOrMore",
                   {{"MAIN",
                     {"@ECHO OFF", "FAILS", "IF ERRORLEVEL 3 ECHO ge3", "IF ERRORLEVEL 4 ECHO ge4",
                      "IF NOT ERRORLEVEL 4 ECHO lt4", "ECHO internal", "NOSUCH",
                      "IF ERRORLEVEL 3 ECHO still 3", "SHOW", "IF NOT ERRORLEVEL 1 ECHO zero",
                      "IF ERRORLEVEL x ECHO bad"}}},
                   {},
                   {},
                   "ge3\nlt4\ninternal\n" + kBad + "\nstill 3\nzero\nSyntax error\n",
                   {{"C:\\TOOLS\\FAILS.EXE", {"FAILS"}}, {"C:\\TOOLS\\SHOW.EXE", {"SHOW"}}}},
        ScriptCase{"IfComparesExactlyAfterSubstitution",
                   {{"MAIN",
                     {"@ECHO OFF", "IF \"%1\"==\"x\" ECHO is x", "IF \"%2\"==\"\" ECHO no second",
                      "IF %1 == x ECHO blanks", "IF X==x ECHO case", "IF NOT a==b ECHO differ",
                      "IF a==a", "IF ==a ECHO bad", "if not \">\"==\"|\" echo quoted signs"}}},
                   {"x"},
                   {},
                   "is x\nno second\nblanks\ndiffer\nSyntax error\nSyntax error\nquoted signs\n"},
        ScriptCase{"ShiftBringsArgumentsPastNineIntoView",
                   {{"MAIN", {"@ECHO OFF", ":loop", "IF \"%1\"==\"\" GOTO done", "ECHO %1%9",
                              "SHIFT", "GOTO loop", ":done", "ECHO %0"}}},
                   {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
                   {},
                   "ai\nbj\nc\nd\ne\nf\ng\nh\ni\nj\nj\n"},
        ScriptCase{"SetNamesAreCaseBlindAndExpandInEveryLine",
                   {{"MAIN", {"@ECHO OFF", "SET Tool=C:\\T", "ECHO [%TOOL%] [%tool%]", "SET tool=",
                              "ECHO [%TOOL%]", "SET A=1 2", "SET", "SET B", "ECHO 100%% %NOSUCH%.",
                              "SET CMD=ECHO via", "%CMD% a variable"}}},
                   {},
                   {},
                   "[C:\\T] [C:\\T]\n[]\nA=1 2\nSyntax error\n100% .\nvia a variable\n"},
        ScriptCase{"ForRunsItsCommandForEachWord",
                   {{"MAIN", {"@ECHO OFF", "FOR %%v IN (one two,three) DO ECHO [%%v]",
                              "FOR %%v IN () DO ECHO never", "FOR %%v IN (a) ECHO x",
                              "FOR %%v IN (a) DO FOR %%w IN (b) DO ECHO x",
                              "for %%v in (x) do if %%v==x echo matched"}}},
                   {},
                   {},
                   "[one]\n[two]\n[three]\nSyntax error\nFOR cannot be nested\nmatched\n"},
        ScriptCase{"ForWordsPartedByAnySeparator",
                   {{"MAIN", {"@ECHO OFF", "FOR,%%v;IN=(a b),DO,ECHO [%%v]",
                              "for %%v in (x) do=echo y", "FOR %%v IN (a) DO,"}}},
                   {},
                   {},
                   "[a]\n[b]\ny\nSyntax error\n"},
        ScriptCase{"BatchArgumentsPartedByAnySeparator",
                   {{"MAIN", {"@ECHO OFF", "CALL SUB a=b,c;d  \"x=y\" ,;= e", "SHOW a=b,c"}},
                    {"SUB", {"ECHO [%1] [%2] [%3] [%4] [%5] [%6] [%7] [%8]"}}},
                   {},
                   {},
                   "[a] [b] [c] [d] [\"x] [y\"] [e] []\n",
                   {{"C:\\TOOLS\\SHOW.EXE", {"SHOW", "a=b,c"}}}},
        ScriptCase{"EchoAfterASeparatorWritesTheRest",
                   {{"MAIN", {"@ECHO OFF", "ECHO,", "ECHO;", "ECHO=", "ECHO,x y", "ECHO=off",
                              "ECHO , lead", "ECHO"}}},
                   {},
                   {},
                   "\n\n\nx y\noff\n, lead\nECHO is off\n"},
        ScriptCase{"LabelsAfterSeparatorsComparedOnEightCharacters",
                   {{"MAIN", {"@ECHO OFF", "GOTO ,semi", ":;, semi;x", "ECHO semi",
                              "GOTO=longlabel9", ":LONGLABELX", "ECHO eight", "GOTO a=b", ":a",
                              "ECHO a", "GOTO", "ECHO never"}}},
                   {},
                   {},
                   "semi\neight\na\nLabel not found\n"},
        ScriptCase{"PathAndTheMachinesSwitches",
                   {{"MAIN", {"@ECHO OFF", "PATH", "PATH C:\\BIN;D:\\", "PATH", "ECHO [%PATH%]",
                              "PATH=C:\\DOS", "PATH", "PATH ;", "PATH", "BREAK", "BREAK ON",
                              "BREAK", "break off", "BREAK maybe", "VERIFY ON", "VERIFY",
                              "VERIFY OFF", "VERIFY"}}},
                   {},
                   {},
                   "No Path\nPATH=C:\\BIN;D:\\\n[C:\\BIN;D:\\]\nPATH=C:\\DOS\nNo Path\n"
                   "BREAK is off\nBREAK is on\nMust specify ON or OFF\nVERIFY is on\n"
                   "VERIFY is off\n"},
        ScriptCase{"PromptIsShownBeforeEachEchoedLine",
                   {{"MAIN", {"@ECHO OFF", "PROMPT $q$G$$$B$L$X_", "ECHO [%PROMPT%]", "ECHO ON",
                              "ECHO x", "@PROMPT", "ECHO y"}}},
                   {},
                   {},
                   "[$q$G$$$B$L$X_]\n=>$|<_ECHO x\nx\nECHO y\ny\n"},
        ScriptCase{"LoadHighRunsTheProgram",
                   {{"MAIN", {"@ECHO OFF", "LH /L:1,2 /S SHOW a=b", "LOADHIGH FAILS",
                              "IF ERRORLEVEL 3 ECHO three", "LH", "LH CALLED x"}},
                    {"CALLED", {"ECHO called %1"}}},
                   {},
                   {},
                   "three\nRequired parameter missing\ncalled x\n",
                   {{"C:\\TOOLS\\SHOW.EXE", {"SHOW", "a=b"}}, {"C:\\TOOLS\\FAILS.EXE", {"FAILS"}}},
                   3},
        ScriptCase{"CttyKeepsTheConsole",
                   {{"MAIN", {"@ECHO OFF", "CTTY CON", "CTTY NUL", "CTTY AUX", "CTTY",
                              "ECHO still here"}}},
                   {},
                   {},
                   std::string(kCttyNulRefused) +
                       "\nInvalid device\nRequired parameter missing\nstill here\n"},
        ScriptCase{"ChoiceGivesThePositionOfTheKey",
                   {{"MAIN", {"@ECHO OFF", "CHOICE /C:ync Yes, no, or continue",
                              "IF ERRORLEVEL 2 IF NOT ERRORLEVEL 3 ECHO two", "CHOICE",
                              "IF NOT ERRORLEVEL 2 ECHO one", "CHOICE /N /C:abc pick:",
                              "IF ERRORLEVEL 3 ECHO three", "CHOICE /S /C:aA \"case\"",
                              "IF ERRORLEVEL 2 ECHO upper", "CHOICE /C:YN /T:n,05 wait",
                              "IF ERRORLEVEL 2 ECHO timed out", "CHOICE",
                              "IF NOT ERRORLEVEL 1 ECHO nothing chosen"}}},
                   {},
                   {'x', 'n', 'y', 'c', 'b', 'A', kKeyTimedOut},
                   "Yes, no, or continue [Y,N,C]?\aN\ntwo\n[Y,N]?Y\none\npick:C\nthree\n"
                   "case [a,A]?\aA\nupper\nwait [Y,N]?N\ntimed out\n[Y,N]?\nnothing chosen\n"},
        ScriptCase{"ChoiceRefusesWhatItCannotTake",
                   {{"MAIN", {"@ECHO OFF", "CHOICE /X", "IF ERRORLEVEL 255 ECHO 255", "CHOICE /C",
                              "CHOICE /T:Q,5", "CHOICE /T:N5", "CHOICE /T:N,100"}}},
                   {},
                   {},
                   "CHOICE: invalid switch - /X\n255\n"
                   "CHOICE: invalid choice switch syntax. Expected form: /C[:]choices\n"
                   "CHOICE: Timeout default not in specified (or default) choices.\n"
                   "CHOICE: Incorrect timeout syntax.  Expected form Tc,nn or T:c,nn\n"
                   "CHOICE: Incorrect timeout syntax.  Expected form Tc,nn or T:c,nn\n",
                   {},
                   255},
        ScriptCase{"AMenuThatLoopsOnChoice",
                   {{"MAIN", {"@ECHO OFF", ":menu", "ECHO 1 Play  2 Setup  3 Quit",
                              "CHOICE /C:123 /N Pick: ", "IF ERRORLEVEL 3 GOTO end",
                              "IF ERRORLEVEL 2 GOTO setup", "ECHO playing", "GOTO menu",
                              ":setup", "ECHO setting up", "GOTO menu", ":end", "ECHO bye"}}},
                   {},
                   {'2', '1', '9', '3'},
                   "1 Play  2 Setup  3 Quit\nPick: 2\nsetting up\n"
                   "1 Play  2 Setup  3 Quit\nPick: 1\nplaying\n"
                   "1 Play  2 Setup  3 Quit\nPick: \a3\nbye\n",
                   {},
                   3},
        ScriptCase{"ForCallsEachBatchInTurn",
                   {{"MAIN", {"@ECHO OFF", "FOR %%v IN (1 2) DO CALL SUB %%v", "ECHO end"}},
                    {"SUB", {"ECHO sub %1", "GOTO x", ":x"}}},
                   {},
                   {},
                   "sub 1\nsub 2\nend\n"},
        ScriptCase{"ExitEndsEveryBatch",
                   {{"MAIN", {"@ECHO OFF", "CALL SUB", "ECHO not reached"}},
                    {"SUB", {"EXIT", "ECHO no"}}},
                   {},
                   {},
                   ""},
        ScriptCase{"PipesBetweenAnyCommands",
                   {{"MAIN", {"@ECHO OFF", "ECHO abc | SHOUT", "SHOW|SHOUT", "SHOW | SHOUT | SHOUT",
                              "ECHO x > NUL", "SHOW > CON", "ECHO a |", "| SHOUT", "ECHO a >",
                              "SHOW | ECHO internal"}}},
                   {},
                   {},
                   "ABC\nHI\nHI\nhi\nSyntax error\nSyntax error\nSyntax error\ninternal\n",
                   {{"C:\\TOOLS\\SHOUT.EXE", {"SHOUT"}},
                    {"C:\\TOOLS\\SHOW.EXE", {"SHOW"}},
                    {"C:\\TOOLS\\SHOUT.EXE", {"SHOUT"}},
                    {"C:\\TOOLS\\SHOW.EXE", {"SHOW"}},
                    {"C:\\TOOLS\\SHOUT.EXE", {"SHOUT"}},
                    {"C:\\TOOLS\\SHOUT.EXE", {"SHOUT"}},
                    {"C:\\TOOLS\\SHOW.EXE", {"SHOW"}},
                    {"C:\\TOOLS\\SHOW.EXE", {"SHOW"}}}},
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

// DATE and TIME show the host's clock and ask; an empty answer, or the end
// of the input, keeps it, and any value is refused, the clock left alone.
TEST(ShellClock, DateAndTimeShowTheHostsClockAndNeverSetIt) {
  struct Case {
    std::string line;
    std::string keys;
    std::string pattern;
  } cases[] = {
      {"DATE", "\r", "Current date is [A-Z][a-z][a-z] [0-9]{2}-[0-9]{2}-[0-9]{4}\n"
                     "Enter new date \\(mm-dd-yy\\): \n"},
      {"DATE", "", "Current date is .*\nEnter new date \\(mm-dd-yy\\): \n"},
      {"DATE", "1-2x\b-3\r",
       "Current date is .*\nEnter new date \\(mm-dd-yy\\): 1-2x\b \b-3\nThe date is the host's .*\n"},
      {"DATE 01-02-80", "", "The date is the host's clock, which qx does not set: it stays as it is\n"},
      {"TIME", "\n", "Current time is [ 1][0-9]:[0-9]{2}:[0-9]{2}\\.00[ap]\nEnter new time: \n"},
      {"TIME 12:00", "", "The time is the host's clock, which qx does not set: it stays as it is\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FakeHost host;
    host.keys.assign(c.keys.begin(), c.keys.end());
    Interpreter interpreter(&host);
    interpreter.RunLines(
        std::make_unique<ListReader>(std::vector<std::string>{"@ECHO OFF", c.line}), {"T"});
    EXPECT_TRUE(std::regex_match(host.output, std::regex(c.pattern))) << host.output;
  }
}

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
// launch the menu wrote before it was killed. The run ends with the killed
// program's status (128 + SIGTERM), alone or in a pipe, not the 130 of an
// answer of Y.
TEST(ShellProgram, EndedByTerminationEndsTheBatch) {
  for (const char* line : {"SHOW", "SHOW | SHOW"}) {
    SCOPED_TRACE(line);
    FakeHost host;
    host.AddBatch("MAIN", {"@ECHO OFF", line, "ECHO after"});
    host.AddCommand("SHOW", Command::Kind::kHostProgram);
    host.statuses["C:\\TOOLS\\SHOW.EXE"] = 128 + 15;
    host.terminate_runs = true;
    Interpreter interpreter(&host);
    EXPECT_EQ(interpreter.RunBatch(host.commands.at("MAIN"), {"MAIN"}), 128 + 15);
    EXPECT_EQ(host.output, "");
  }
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
    void Rewind() override {}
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
  EXPECT_EQ(host.output, "");
  EXPECT_EQ(host.runs,
            (std::vector<ProgramRun>{{"C:\\TOOLS\\MENU.EXE", {"MENU", "C:\\TOOLS"}},
                                     {"C:\\TOOLS\\SHOW.EXE", {"SHOW", "C:\\TOOLS", "new"}}}));
}

// Whatever the batch does that may change a file, or let another process
// change one in answer, makes the next line come from the file as it is
// then, even where the reader would trust what it read for ever (a settled
// file, no time limit). Each line 2 here rewrites MAIN.BAT, through the
// program it runs, the key it waits for, or itself; line 3 is the new one.
TEST(ShellBatchFile, AnythingThatMayChangeAFileMakesTheNextLineLookAgain) {
  const std::string kPaused = std::string(kPressAnyKey) + "\n";
  struct Case {
    const char* name;
    std::string line;
    std::string output;
  } cases[] = {
      {"AProgram", "SHOW", "the new line\n"},
      {"AProgramThroughCall", "CALL SHOW", "the new line\n"},
      {"AProgramInAPipe", "ECHO x | SHOW", "the new line\n"},
      {"AProgramUnderIf", "IF \"1\"==\"1\" SHOW", "the new line\n"},
      {"AProgramUnderFor", "FOR %%F IN (1) DO SHOW", "the new line\n"},
      {"AKeyWaitedFor", "PAUSE", kPaused + "the new line\n"},
      {"ACopyOntoIt", "COPY NEW.TXT MAIN.BAT", "        1 file(s) copied\nthe new line\n"},
      {"ARedirectionIntoIt", "ECHO ECHO gone> MAIN.BAT", ""},
      {"ADeletion", "DEL MAIN.BAT", std::string(kBatchMissing) + "\n"},
  };
  for (const Case& c : cases) {
    TempDrive drive;
    ASSERT_EQ(drive.init(), DosError::kNone);
    std::string rewritten = "@ECHO OFF\r\n" + c.line + "\r\nECHO the new line\r\n";
    drive.Write("MAIN.BAT", "@ECHO OFF\r\n" + c.line + "\r\nECHO old\r\n");
    drive.Write("NEW.TXT", rewritten);
    FakeHost host;
    host.AddCommand("SHOW", Command::Kind::kHostProgram);
    host.commands["MAIN"] = Command{Command::Kind::kBatch, "C:\\MAIN.BAT", drive.Host("MAIN.BAT")};
    host.open_batch = [](const Command& batch) -> std::unique_ptr<LineReader> {
      auto reader = std::make_unique<BatchFileReader>(batch.host_path);
      reader->set_settle_ns(0);
      reader->set_recheck_ns(INT64_MAX);
      return reader;
    };
    host.on_run = [&](const Command&) { drive.Write("MAIN.BAT", rewritten); };
    host.on_key = [&] { drive.Write("MAIN.BAT", rewritten); };
    Interpreter interpreter(&host);
    interpreter.RunBatch(host.commands.at("MAIN"), {"MAIN"});
    EXPECT_EQ(host.output, c.output) << c.name;
  }
}

// SET reaches the programs: the host is told of every change, an inherited
// name in another case removed for the upper-case one.
TEST(ShellVariables, SetChangesTheProgramsEnvironment) {
  ScopedEnv inherited("qx_tool_dir", "/usr/bin");
  FakeHost host;
  host.AddBatch("MAIN", {"@ECHO OFF", "SET Qx_Tool_Dir=/opt/bin", "SET NEW=1", "SET new=",
                         "SET =x", "ECHO %QX_TOOL_DIR%"});
  host.variables = {{"qx_tool_dir", "/usr/bin"}};
  Interpreter interpreter(&host, Environment::FromProcess());
  interpreter.RunBatch(host.commands.at("MAIN"), {"MAIN"});
  EXPECT_EQ(host.variables, (std::map<std::string, std::string>{{"QX_TOOL_DIR", "/opt/bin"}}));
  EXPECT_EQ(host.output, "Syntax error\n/opt/bin\n");
}

// SET refuses to grow the environment past its room: the variable keeps its
// value, the batch goes on, and a smaller SET still fits.
TEST(ShellVariables, SetPastTheEnvironmentsRoomIsRefused) {
  FakeHost host;
  std::vector<std::string> lines = {"@ECHO OFF", "SET A=" + std::string(1024, 'x')};
  for (int i = 0; i < 6; ++i) lines.push_back("SET A=%A%%A%");
  lines.insert(lines.end(), {"SET B=1", "ECHO went on"});
  host.AddBatch("MAIN", lines);
  Interpreter interpreter(&host);
  interpreter.RunBatch(host.commands.at("MAIN"), {"MAIN"});
  EXPECT_EQ(host.output, "Out of environment space\nOut of environment space\nwent on\n");
  EXPECT_EQ(host.variables["A"].size(), 16384u);
  EXPECT_EQ(host.variables["B"], "1");
}

// GOTO reads the batch file again from its first byte as it is now: after a
// program rewrote it, the label is found in the new contents (or not at
// all). A line of any length is read whole.
TEST(ShellBatchFile, GotoLooksForItsLabelInTheFileAsItIsNow) {
  TempDir dir;
  const std::string long_text(100000, 'x');
  const std::string before = "@ECHO OFF\r\nREWRITE\r\nGOTO two\r\n:two\r\nECHO old two\r\n";
  const std::string after = "@ECHO OFF\r\nREWRITE\r\nGOTO two\r\nECHO skipped\r\n:TWO\r\nECHO " +
                            long_text + "\r\nGOTO gone\r\nECHO not reached\r\n";
  dir.Write("T.BAT", before);
  FakeHost host;
  host.AddCommand("REWRITE", Command::Kind::kHostProgram);
  host.commands["MAIN"] = Command{Command::Kind::kBatch, "C:\\T.BAT", (dir.path() / "T.BAT").string()};
  host.open_batch = [](const Command& batch) -> std::unique_ptr<LineReader> {
    return std::make_unique<BatchFileReader>(batch.host_path);
  };
  host.on_run = [&](const Command&) { dir.Write("T.BAT", after); };
  Interpreter interpreter(&host);
  interpreter.RunBatch(host.commands.at("MAIN"), {"T"});
  EXPECT_EQ(host.output, long_text + "\n" + std::string(kLabelNotFound) + "\n");
}

// The home's QX.BAT runs as it always has: parameters typed at the menu
// reach their program with their signs, also after it chains to itself.
// Any other batch file redirects.
TEST(ShellBatchFile, TheMenusBatchFileDoesNotRedirect) {
  FakeHost host;
  host.AddBatch("QX", {"@ECHO OFF", "CALL SHOW 7 <x> a|b", "CALL OTHER", "QX.BAT again"});
  host.AddBatch("OTHER", {"SHOW 7 <x> a|b"});
  host.AddCommand("SHOW", Command::Kind::kHostProgram);
  int runs = 0;
  host.open_batch = [&](const Command& batch) -> std::unique_ptr<LineReader> {
    if (batch.host_path == "/QX.BAT" && runs++ > 0)
      return std::make_unique<ListReader>(std::vector<std::string>{"SHOW >again"});
    return std::make_unique<ListReader>(host.batches.at(batch.host_path));
  };
  Interpreter interpreter(&host);
  interpreter.SetMenuBatch("/QX.BAT");
  interpreter.RunBatch(host.commands.at("QX"), {"QX"});
  EXPECT_EQ(host.runs, (std::vector<ProgramRun>{{"C:\\TOOLS\\SHOW.EXE", {"SHOW", "7", "<x>", "a|b"}},
                                                {"C:\\TOOLS\\SHOW.EXE", {"SHOW", ">again"}}}));
  EXPECT_EQ(host.output, "File not found\n");  // OTHER's "<x>": input from X
}

}  // namespace
