// The parameter prompt and QX.BAT, on real files in a temporary drive.
#include "launch/launcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <string>

#include "core/menu_state.h"
#include "host/console.h"
#include "host/dos_paths.h"
#include "host/qx_bat.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/test_support.h"

namespace {

const std::string kHome = "C:\\HOME\\";

std::string QuietForm() { return QxBatQuietForm(kHome); }
std::string LaunchForm(const std::string& line3) { return QxBatLaunchForm(kHome, line3); }

class LauncherTest : public LauncherFixture {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    Menu.Grid[0][1] = kFillerCell;
    SetConsoleBackend(&keys_);
  }

  std::string Batch() const { return dir_.Read("HOME/QX.BAT"); }
  bool BatchExists() const { return std::filesystem::exists(BatchPath()); }

  MemoryBackend keys_;
};

TEST_F(LauncherTest, QuietFormIsWrittenAndTheProcessEnds) {
  EXPECT_EXIT(LaunchProgram("SYSTEM"), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Batch(), QuietForm());
}

TEST_F(LauncherTest, QuietFormOnAFillerCellToo) {
  Menu.CursorCol = 1;
  EXPECT_EXIT(LaunchProgram("SYSTEM"), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Batch(), QuietForm());
}

TEST_F(LauncherTest, LaunchFormCallsTheProgramWithTheTypedParameters) {
  keys_.Type("-n 5% x\r");
  EXPECT_EXIT(LaunchProgram(" "), ::testing::ExitedWithCode(0), "");
  // The cell's own blanks separate the name from the parameters; "%" doubled.
  EXPECT_EQ(Batch(), LaunchForm("CALL C:\\TOOLS\\LIST      -n 5%% x"));
}

TEST_F(LauncherTest, ALongerFileKeepsEverythingFromByte2000) {
  std::string old(3000, 'x');
  dir_.Write("HOME/QX.BAT", old);
  EXPECT_EXIT(LaunchProgram("SYSTEM"), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Batch(), QuietForm() + old.substr(2000));
}

// Esc, or Ctrl-C, at the prompt.
TEST_F(LauncherTest, EscAtThePromptLeavesTheFileUntouched) {
  dir_.Write("HOME/QX.BAT", "old contents");
  auto file = (dir_.path() / "HOME/QX.BAT").string();
  for (const char* keys : {"abc\x1b", "abc\x03"}) {
    SCOPED_TRACE(keys[3] == 3 ? "Ctrl-C" : "Esc");
    struct timeval old_times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimes(file.c_str(), old_times), 0);
    keys_.keys.clear();
    keys_.Type(keys);
    LaunchProgram(" ");
    EXPECT_TRUE(keys_.keys.empty());
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000);
    EXPECT_EQ(Batch(), "old contents");
  }
}

TEST_F(LauncherTest, EnterOnAFillerOrAnEmptyCellRingsAndReturnsWithoutPrompting) {
  // Cell (0, 1) is a filler; a folder without programs leaves (0, 0) empty.
  for (bool empty_folder : {false, true}) {
    SCOPED_TRACE(empty_folder ? "empty cell" : "filler cell");
    SetUp();
    if (empty_folder) Menu.Grid[0][0] = "";
    Menu.CursorCol = empty_folder ? 0 : 1;
    LaunchProgram(" ");
    EXPECT_EQ(TheConsole().bells(), 1u);
    EXPECT_EQ(TheConsole().RowText(25), std::string(80, ' '));
    EXPECT_FALSE(BatchExists());
  }
}

// Row 25 after a sequence of keys and a final Esc. Column 80 holds a 'Z' put
// there before the prompt, which the prompt never touches.
struct PromptCase {
  const char* name;
  std::string mode;
  std::string keys;
  std::string params_shown;  // what follows the 29-character prompt text
  unsigned bells;
};

TEST_F(LauncherTest, PromptLine) {
  const std::string fourty(40, 'p');
  const PromptCase cases[] = {
      {"nothing typed", " ", "", "", 0},
      {"backspace on empty", " ", "\b", "", 0},
      {"backspace removes the last", " ", "abc\b", "ab", 0},
      {"forty characters", " ", fourty, fourty, 0},
      {"code 127 is a character", " ", "a\x7f", "a\x7f", 0},
      {"tab and control codes ignored", " ", "a\tb\x01\x80", "ab", 0},
      {"lower-case system prompts", "system", "x", "x", 0},
      // C:\TOOLS\ leaves 78 - 24 = 54 characters for the parameters.
      {"refused past 78", " ", std::string(60, 'q'), std::string(40, 'q'), 6},
      {"a percent counts twice", " ", std::string(53, 'q') + "%", std::string(40, 'q'), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TheConsole() = ConsoleModel();
    MoveCursor(25, 80);
    WriteText("Z");
    keys_.keys.clear();
    keys_.Type(c.keys);
    keys_.Extended(kScanUp);  // an arrow: ignored
    keys_.Type("\x1b");
    LaunchProgram(c.mode);
    std::string row = TheConsole().RowText(25);
    std::string expected = "Run LIST        Paramenters? " + c.params_shown;
    expected.resize(69, ' ');
    expected += "Esc AbortsZ";
    EXPECT_EQ(row, expected);
    EXPECT_EQ(TheConsole().bells(), c.bells);
    EXPECT_TRUE(TheConsole().cursor_visible());
    EXPECT_EQ(TheConsole().col(), static_cast<int>(30 + c.params_shown.size()));
  }
}

TEST_F(LauncherTest, ALongerParameterListIsKeptWhileTheLastFortyShow) {
  keys_.Type(std::string(45, 'a') + "bcdef\r");
  EXPECT_EXIT(LaunchProgram(" "), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Batch(), LaunchForm("CALL C:\\TOOLS\\LIST      " + std::string(45, 'a') + "bcdef"));
}

// The launch line counts "CALL ", the directory and the program's name; the
// blanks after the name only separate it from the parameters, so they may be
// cut. A name that fits runs; the prompt takes what still fits after the
// whole cell.
TEST_F(LauncherTest, LongProgramDirectoriesAtTheEdgeOfTheLine) {
  auto dir = [](size_t length) { return "C:\\" + std::string(length - 4, 'D') + "\\"; };
  struct Case {
    const char* name;
    size_t dir_length;
    std::string cell;
    std::string typed;   // then Enter
    std::string params;  // what record 3 holds after the cell
    unsigned bells;
    bool refused;
  } cases[] = {
      {"a 60-character directory: 3 characters of parameters", 60, "ARGS      ", "abcd", "abc", 1,
       false},
      {"64 characters: the name fits, one of its blanks does not", 64, "ARGS      ", "x", "", 1,
       false},
      {"65 characters and a name of 8: exactly 78", 65, "ABCDEFGH  ", "", "", 0, false},
      {"66 characters and a name of 8: one over", 66, "ABCDEFGH  ", "", "", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.path() / "HOME/QX.BAT");
    TheConsole() = ConsoleModel();
    Menu.ProgramDir = dir(c.dir_length);
    Menu.Grid[0][0] = c.cell;
    keys_.keys.clear();
    if (c.refused) {
      keys_.Type(" ");  // the key that dismisses the message
      LaunchProgram(" ");
      EXPECT_EQ(TheConsole().RowText(25).rfind(
                    "Cannot run: the command line is over 78 characters: CALL C:\\DDD", 0),
                0u);
      EXPECT_FALSE(BatchExists());
      EXPECT_EQ(TheConsole().bells(), c.bells);
      continue;
    }
    // Typed, then Esc: the bells are those of the refused characters.
    keys_.Type(c.typed + "\x1b");
    LaunchProgram(" ");
    EXPECT_EQ(TheConsole().bells(), c.bells);
    // Typed, then Enter: record 3 holds the name and what was taken.
    keys_.Type(c.typed + "\r");
    EXPECT_EXIT(LaunchProgram(" "), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Batch(), LaunchForm("CALL " + Menu.ProgramDir + c.cell + c.params));
  }
}

// A "%" in the folder's DOS path (or the name) is doubled in record 3, so
// the interpreter runs the program there; the doubled line must fit.
TEST_F(LauncherTest, APercentInTheFolderIsDoubled) {
  struct Case {
    const char* name;
    std::string dir;
    std::string cell;
    std::string line3;  // "" when refused
  } cases[] = {
      {"one in the alias", "C:\\ODD%NA~1\\", "LIST      ", "CALL C:\\ODD%%NA~1\\LIST      "},
      {"in the name too", "C:\\A%B\\", "50%OFF    ", "CALL C:\\A%%B\\50%%OFF    "},
      // 65 characters and a name of 8 fit exactly; a "%" makes it one over.
      {"doubled, one over", "C:\\%" + std::string(60, 'D') + "\\", "ABCDEFGH  ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.path() / "HOME/QX.BAT");
    TheConsole() = ConsoleModel();
    Menu.ProgramDir = c.dir;
    Menu.Grid[0][0] = c.cell;
    keys_.keys.clear();
    if (c.line3.empty()) {
      keys_.Type(" ");
      LaunchProgram(" ");
      EXPECT_EQ(TheConsole().RowText(25).rfind(
                    "Cannot run: the command line is over 78 characters: CALL C:\\%%DDD", 0),
                0u);
      EXPECT_FALSE(BatchExists());
      continue;
    }
    keys_.Type("\r");
    EXPECT_EXIT(LaunchProgram(" "), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Batch(), LaunchForm(c.line3));
  }
}

// A file-size limit below the file's size stops the write
// of the quiet form part-way; the menu ends with the message and status 1,
// and QX.BAT still holds the launch form it held, byte for byte.
TEST_F(LauncherTest, AWriteCutShortOnTheEscRoadLeavesTheOldFile) {
  const std::string old = LaunchForm("CALL C:\\TOOLS\\LIST      last");
  dir_.Write("HOME/QX.BAT", old);
  auto esc_with_a_small_limit = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit one_block = {1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &one_block);
    LaunchProgram("SYSTEM");
  };
  EXPECT_EXIT(esc_with_a_small_limit(), ::testing::ExitedWithCode(1),
              "Disk full: C:\\\\HOME\\\\QX.BAT");
  EXPECT_EQ(Batch(), old);
}

TEST_F(LauncherTest, AReadOnlyBatchFileIsReportedAndKept) {
  dir_.Write("HOME/QX.BAT", "keep me");
  auto file = (dir_.path() / "HOME/QX.BAT").string();
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  keys_.Type("\r ");
  LaunchProgram(" ");
  EXPECT_NE(TheConsole().RowText(25).find("Permission denied: C:\\HOME\\QX.BAT"), std::string::npos);
  EXPECT_EQ(Batch(), "keep me");
  // On the Esc road the process ends with the message and a failure status.
  EXPECT_EXIT(LaunchProgram("SYSTEM"), ::testing::ExitedWithCode(1),
              "Permission denied: C:\\\\HOME\\\\QX.BAT");
  EXPECT_EQ(Batch(), "keep me");
}

TEST_F(LauncherTest, AMissingHomeFolderIsReported) {
  Menu.HomeDir = "C:\\NOWHERE\\";
  keys_.Type("\r ");
  LaunchProgram(" ");
  EXPECT_NE(TheConsole().RowText(25).find("Path not found: C:\\NOWHERE\\QX.BAT"), std::string::npos);
}

}  // namespace
