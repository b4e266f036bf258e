// The DOSBox road without DOSBox: finding it, the time limit, the tail, the
// generated files, the screen and the text filter, and one run each on a
// stand-in "dosbox" script that plays the end of a run. Runs in the real
// DOSBox are the end-to-end tests' (tests/e2e/dosbox_test.sh).
#include "shell/dosbox_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "shell/dosbox_launcher.h"
#include "tests/support/temp_drive.h"
#include "tests/support/test_support.h"

namespace {

TEST(FindDosbox, NamesWhatToInstallOrWhatIsWrong) {
  TempDir dir;
  dir.Write("bin/dosbox", "#!/bin/sh\n");
  ::chmod((dir.path() / "bin/dosbox").c_str(), 0755);
  std::string bin = (dir.path() / "bin").string();
  struct Case {
    const char* qx_dosbox;
    std::string path_list;
    std::string binary;
    std::string refusal_holds;
  } cases[] = {
      {nullptr, "/nonexistent:" + bin, bin + "/dosbox", ""},
      {"", "/nonexistent", "", "apt-get install dosbox"},
      {"none", bin, "", "QX_DOSBOX=none"},
      {"/no/such/dosbox", bin, "", "QX_DOSBOX names /no/such/dosbox"},
      {"dosbox", bin, bin + "/dosbox", ""},
  };
  for (const Case& c : cases) {
    DosboxBinary found = FindDosbox(c.qx_dosbox, c.path_list);
    EXPECT_EQ(found.binary, c.binary) << (c.qx_dosbox ? c.qx_dosbox : "(unset)");
    if (c.refusal_holds.empty())
      EXPECT_EQ(found.refusal, "");
    else
      EXPECT_NE(found.refusal.find(c.refusal_holds), std::string::npos) << found.refusal;
  }
}

TEST(ParseDosboxTimeout, WholeSecondsOrAClearError) {
  int seconds = -1;
  std::string error;
  EXPECT_TRUE(ParseDosboxTimeout(nullptr, &seconds, &error));
  EXPECT_EQ(seconds, kDefaultDosboxTimeout);
  EXPECT_TRUE(ParseDosboxTimeout("0", &seconds, &error));
  EXPECT_EQ(seconds, 0);
  EXPECT_TRUE(ParseDosboxTimeout("15", &seconds, &error));
  EXPECT_EQ(seconds, 15);
  for (const char* bad : {"-1", "2.5", "ten", "99999999999"}) {
    EXPECT_FALSE(ParseDosboxTimeout(bad, &seconds, &error)) << bad;
    EXPECT_NE(error.find(std::string("\"") + bad + "\""), std::string::npos) << error;
  }
}

TEST(MakeDosTail, ABlankThenTheParametersUpTo126Bytes) {
  std::string tail, error;
  EXPECT_TRUE(MakeDosTail("", &tail, &error));
  EXPECT_EQ(tail, "");
  EXPECT_TRUE(MakeDosTail("   a  b <c> | 100% \"q\"  \t ", &tail, &error));
  EXPECT_EQ(tail, "    a  b <c> | 100% \"q\"");
  EXPECT_TRUE(MakeDosTail(std::string(125, 'x'), &tail, &error));
  EXPECT_EQ(tail.size(), 126u);
  EXPECT_FALSE(MakeDosTail(std::string(126, 'x'), &tail, &error));
  EXPECT_NE(error.find("127"), std::string::npos) << error;
}

TEST(DosboxConfig, MountsTheLinksAndHandsOverToTheBatch) {
  DosboxPlan plan;
  plan.mounts = {{'C', "drive_C"}, {'D', "drive_D"}, {'Y', "spare"}};
  plan.spare = 'Y';
  plan.current_drive = 'D';
  plan.current_dir = "\\WORK\\100%";
  std::string config = DosboxConfig(plan, "/tmp/run dir");
  std::string autoexec = config.substr(config.find("[autoexec]\n"));
  EXPECT_EQ(autoexec,
            "[autoexec]\n@ECHO OFF\n"
            "MOUNT C \"/tmp/run dir/drive_C\"\nMOUNT D \"/tmp/run dir/drive_D\"\n"
            "MOUNT Y \"/tmp/run dir/spare\"\nCONFIG -securemode\nD:\nCD \\WORK\\100%%\nCLS\nY:\\QXRUN.BAT\n");
  for (const char* setting : {"nosound=true", "mpu401=none", "mididevice=none"})
    EXPECT_NE(config.find(setting), std::string::npos) << setting;

  std::string batch = DosboxBatch(plan);
  EXPECT_EQ(batch.substr(0, 40), "@ECHO OFF\r\nY:\\QXRUN.COM >Y:\\OUT.TXT\r\nIF ");
  EXPECT_NE(batch.find("\r\nIF ERRORLEVEL 0 SET RC=0\r\n"), std::string::npos);
  EXPECT_NE(batch.find("\r\nIF ERRORLEVEL 255 SET RC=255\r\nECHO %RC%>Y:\\RC.TXT\r\nEXIT\r\n"),
            std::string::npos);
  plan.headless = false;
  EXPECT_EQ(DosboxBatch(plan).substr(0, 25), "@ECHO OFF\r\nY:\\QXRUN.COM\r\n");
}

TEST(LauncherImage, FillsTheDataArea) {
  std::string image = LauncherImage('X', true, "C:\\TOOLS\\GAME.EXE", " a %b");
  ASSERT_EQ(image.size(), sizeof kLauncherImage);
  EXPECT_EQ(image[kLauncherSpare], 'X');
  EXPECT_EQ(image[kLauncherDump], 1);
  EXPECT_EQ(std::string(image.c_str() + kLauncherPath), "C:\\TOOLS\\GAME.EXE");
  EXPECT_EQ(image.substr(kLauncherTail, 7), std::string("\x05 a %b\r"));
}

// The bytes qx carries are those of the source in the repository.
TEST(LauncherImage, IsTheAssembledSource) {
  if (std::system("command -v nasm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nasm is not installed";
  TempDir dir;
  std::string out = (dir.path() / "launcher.com").string();
  std::string command =
      "nasm -f bin -o '" + out + "' '" QX_SOURCE_DIR "/shell/dosbox_launcher.asm'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.Read("launcher.com"),
            std::string(reinterpret_cast<const char*>(kLauncherImage), sizeof kLauncherImage));
}

TEST(ScreenDumpText, TextRowsWithoutTrailingBlanks) {
  std::string dump = std::string("\x03\x50", 2);
  for (int cell = 0; cell < 2000; ++cell) dump += std::string(" \x07", 2);
  auto put = [&](int row, int column, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) dump[2 + (row * 80 + column + i) * 2] = text[i];
  };
  put(1, 0, "HELLO");
  put(3, 78, "\x1b\x00");
  EXPECT_EQ(ScreenDumpText(dump), "HELLO\n\n" + std::string(78, ' ') + "\x1b\n");
  dump[0] = 0x13;  // a graphics mode has no text to show
  EXPECT_EQ(ScreenDumpText(dump), "");
  EXPECT_EQ(ScreenDumpText(""), "");
}

TEST(DosTextForTerminal, NoControlCodeReachesTheTerminal) {
  std::string text = "a\r\nb\x1b[2J\x07\tc\n\xb3\r";
  EXPECT_EQ(DosTextForTerminal(text, true), "a\nb\u2190[2J\u2022\tc\n\u2502\u266A");
  EXPECT_EQ(DosTextForTerminal(text, false), "a\nb<[2J*\tc\n|*");
}

// A stand-in for DOSBox: a script that finds the spare drive in the
// configuration and leaves there what the run left.
class FakeDosboxRun : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = std::make_unique<TempDrive>("WORK");
    tmp_ = std::make_unique<ScopedEnv>("TMPDIR", drive_->Host("TMP"));
    std::filesystem::create_directories(drive_->Host("TMP"));
    display_ = std::make_unique<ScopedUnsetEnv>("DISPLAY");
    timeout_ = std::make_unique<ScopedUnsetEnv>("QX_DOSBOX_TIMEOUT");
    program_.kind = Command::Kind::kDosProgram;
    program_.dos_path = "C:\\WORK\\GAME.EXE";
    program_.host_path = drive_->Host("WORK/GAME.EXE");
    drive_->Write("WORK/GAME.EXE", "MZ");
  }
  // Installs the stand-in with `body` run where the spare drive's folder is $S.
  void FakeDosbox(const std::string& body) {
    drive_->WriteMode("fake-dosbox",
                      "#!/bin/sh\n"
                      "S=$(sed -n 's/^MOUNT Y \"\\(.*\\)\"\\r*$/\\1/p' \"$2\")\n" +
                          body + "\n",
                      0755);
    if (!dosbox_) dosbox_ = std::make_unique<ScopedEnv>("QX_DOSBOX", drive_->Host("fake-dosbox"));
  }
  ProgramEnd Run(std::string_view parameters) {
    output_.clear();
    return RunDosProgram(program_, parameters, [this](std::string_view text) { output_ += text; });
  }
  bool RunFolderLeft() const { return !std::filesystem::is_empty(drive_->Host("TMP")); }

  std::unique_ptr<TempDrive> drive_;
  std::unique_ptr<ScopedEnv> tmp_, dosbox_;
  std::unique_ptr<ScopedUnsetEnv> display_, timeout_;
  Command program_;
  std::string output_;
};

TEST_F(FakeDosboxRun, ExitCodeAndOutputComeBackThroughTheFilter) {
  FakeDosbox(
      "grep -q 'CD \\\\WORK' \"$2\" && grep -q 'C:.WORK.GAME.EXE' \"$S/QXRUN.COM\" || exit 1\n"
      "printf 'out\\033[31m\\r\\n' >\"$S/OUT.TXT\"\nprintf '42\\r\\n' >\"$S/RC.TXT\"");
  ScopedEnv lang("LC_ALL", "C.UTF-8");
  ProgramEnd end = Run("x");
  EXPECT_TRUE(end.started) << end.error;
  EXPECT_EQ(end.status, 42);
  EXPECT_EQ(output_, "out\u2190[31m\n");
  EXPECT_FALSE(RunFolderLeft());
}

TEST_F(FakeDosboxRun, DosboxThatEndsFirstOrCannotStartIsNamed) {
  FakeDosbox("echo 'Exit to error: no video' >&2");
  ProgramEnd end = Run("");
  EXPECT_TRUE(end.started);
  EXPECT_EQ(end.status, 1);
  EXPECT_NE(output_.find("DOSBox ended before C:\\WORK\\GAME.EXE did"), std::string::npos);
  EXPECT_NE(output_.find("Exit to error: no video"), std::string::npos) << output_;

  FakeDosbox("printf '\\010' >\"$S/NOEXEC.DAT\"; echo 255 >\"$S/RC.TXT\"");
  end = Run("");
  EXPECT_FALSE(end.started);
  EXPECT_NE(end.error.find("DOS error 8"), std::string::npos) << end.error;

  drive_->WriteMode("fake-dosbox", std::string("\x7f" "ELF\x01", 5), 0755);
  end = Run("");
  EXPECT_FALSE(end.started);
  EXPECT_NE(end.error.find("could not start: Exec format error"), std::string::npos) << end.error;

  end = Run(std::string(126, 'x'));
  EXPECT_FALSE(end.started);
  EXPECT_NE(end.error.find("at most 126"), std::string::npos) << end.error;
  EXPECT_FALSE(RunFolderLeft());
}

}  // namespace
