// One run each on a stand-in "dosbox" script that plays the end of a run.
// Runs in the real DOSBox are the end-to-end tests'
// (tests/e2e/dosbox_test.sh).
#include "shell/dosbox_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "tests/support/temp_drive.h"
#include "tests/support/test_support.h"

namespace {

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
  ProgramEnd Run(std::string_view parameters, int input = -1, int output = -1) {
    output_.clear();
    DosLaunch launch;
    launch.program = program_;
    launch.parameters = std::string(parameters);
    launch.input = input;
    launch.output = output;
    return RunDosProgram(launch, [this](std::string_view text) { output_ += text; });
  }
  bool RunFolderLeft() const { return !std::filesystem::is_empty(drive_->Host("TMP")); }

  std::unique_ptr<TempDrive> drive_;
  std::unique_ptr<ScopedEnv> tmp_, dosbox_;
  std::unique_ptr<ScopedUnsetEnv> display_, timeout_;
  Command program_;
  std::string output_;
};

TEST_F(FakeDosboxRun, ExitCodeScreenAndRedirectedOutputComeBack) {
  // The screen: text mode 3, 80 columns, "out" and an Esc in light grey.
  FakeDosbox(
      "grep -q 'CD \\\\WORK' \"$2\" && grep -q 'C:.WORK.GAME.EXE' \"$S/QXRUN.COM\" || exit 1\n"
      "grep -q 'QXRUN.COM <Y:.IN.TXT >Y:.OUT.TXT' \"$S/QXRUN.BAT\" || exit 1\n"
      "printf '\\003\\120o\\007u\\007t\\007\\033\\007' >\"$S/SCREEN.DAT\"\n"
      "tr a-z A-Z <\"$S/IN.TXT\" >\"$S/OUT.TXT\"\nprintf '42\\r\\n' >\"$S/RC.TXT\"");
  ScopedEnv lang("LC_ALL", "C.UTF-8");
  drive_->Write("IN.TXT", "in\r\n");
  int input = ::open(drive_->Host("IN.TXT").c_str(), O_RDONLY);
  int output = ::open(drive_->Host("OUT.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ProgramEnd end = Run("x", input, output);
  ::close(input);
  ::close(output);
  EXPECT_TRUE(end.started) << end.error;
  EXPECT_EQ(end.status, 42);
  EXPECT_EQ(output_, "out\u2190\n");
  EXPECT_EQ(drive_->Read("OUT.TXT"), "IN\r\n");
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

  // A DOSBox that never loaded the library for the names runs nothing.
  FakeDosbox("rm \"$S/VIEW.OK\"; echo 0 >\"$S/RC.TXT\"");
  end = Run("");
  EXPECT_FALSE(end.started);
  EXPECT_NE(end.error.find("did not load qx's library"), std::string::npos) << end.error;

  drive_->WriteMode("fake-dosbox", std::string("\x7f" "ELF\x01", 5), 0755);
  end = Run("");
  EXPECT_FALSE(end.started);
  EXPECT_NE(end.error.find("could not start: Exec format error"), std::string::npos) << end.error;

  end = Run(std::string(126, 'x'));
  EXPECT_FALSE(end.started);
  EXPECT_NE(end.error.find("at most 126"), std::string::npos) << end.error;
  EXPECT_FALSE(RunFolderLeft());
}

// DOSBox stops with a buffer overflow on a mounted folder of more than 238
// characters (it describes each drive as "local directory FOLDER/" in 256
// bytes): a TMPDIR deep enough for that gives way to /tmp.
TEST_F(FakeDosboxRun, ATmpdirTooDeepForDosboxIsPassedOver) {
  FakeDosbox(
      "sed -n 's/^MOUNT . \"\\(.*\\)\"\\r*$/\\1/p' \"$2\" | while read -r m; do\n"
      "  [ ${#m} -le 238 ] || { echo \"overflow: $m\" >&2; exit 1; }\n"
      "done || exit 1\necho 0 >\"$S/RC.TXT\"");
  std::string deep = drive_->Host("TMP");
  while (deep.size() < 230) deep += "/" + std::string(40, 'd');
  std::filesystem::create_directories(deep);
  ScopedEnv tmpdir("TMPDIR", deep);
  ProgramEnd end = Run("");
  EXPECT_TRUE(end.started) << end.error;
  EXPECT_EQ(end.status, 0) << output_;
  EXPECT_TRUE(std::filesystem::is_empty(deep));
}

}  // namespace
