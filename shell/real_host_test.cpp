// The interpreter on the real host, on a temporary drive: the menu's road in
// small. A program started by line 2 rewrites the running batch file; the
// lines it wrote after line 2 then run: a program with the parameters as
// typed, a chained batch file, and a host tool found on PATH by bare name.
#include "shell/real_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_drive.h"

namespace {

std::string Record(std::string text) {
  text.resize(78, ' ');
  return text + "\r\n";
}

TEST(ShellRealHost, BatchRewrittenByTheProgramItRunsGoesOnAtLineThree) {
  TempDrive drive;
  ASSERT_EQ(drive.init(), DosError::kNone);
  ScopedEnv out("QX_TEST_OUT", drive.Host("out"));
  ScopedEnv path("PATH", drive.Host("bin") + ":/usr/bin:/bin");
  drive.Write("RUN.BAT",
              Record("@ECHO OFF") + Record("C:\\TOOLS\\REWRITE %1") + Record("ECHO old"));
  drive.WriteMode("TOOLS/REWRITE.EXE",
                  "#!/bin/sh\n"
                  "printf '%-78s\\r\\n' '@ECHO OFF' 'C:\\TOOLS\\REWRITE %1' "
                  "'CALL C:\\TOOLS\\ARGS %1 100%% x' 'SUB %1' 'ECHO never' > RUN.BAT\n",
                  0755);
  drive.WriteMode("TOOLS/ARGS.EXE", "#!/bin/sh\nprintf '[%s]' \"$@\" > \"$QX_TEST_OUT.args\"\n",
                  0755);
  drive.Write("sub.bat", "@ECHO sub %1\nhosttool a  b\n");
  drive.WriteMode("bin/hosttool", "#!/bin/sh\necho \"$*\" > \"$QX_TEST_OUT.tool\"\n", 0755);

  RealShellHost host;
  Interpreter interpreter(&host);
  Command batch = host.FindCommand("RUN");
  ASSERT_EQ(batch.kind, Command::Kind::kBatch);
  testing::internal::CaptureStdout();
  int status = interpreter.RunBatch(batch, {"RUN", "C:\\TOOLS"});
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shown, "sub C:\\TOOLS\n");
  EXPECT_EQ(drive.Read("out.args"), "[C:\\TOOLS][100%][x]");
  EXPECT_EQ(drive.Read("out.tool"), "a b\n");
}

// The batch's PATH: its DOS directories find programs, and host programs
// get its host part as their PATH, or the PATH qx started with.
TEST(ShellRealHost, PathKeepsTheHostsProgramsWithinReach) {
  TempDrive drive;
  ASSERT_EQ(drive.init(), DosError::kNone);
  drive.WriteMode("BIN/TOOL.COM", "#!/bin/sh\nexit 0\n", 0755);
  ScopedEnv path("PATH", "/usr/bin:/bin");
  RealShellHost host;
  EXPECT_EQ(host.FindCommand("TOOL").kind, Command::Kind::kNotFound);
  const std::string dos_only = "C:\\BIN";
  host.SetVariable("PATH", &dos_only);
  EXPECT_EQ(host.FindCommand("TOOL").host_path, drive.Host("BIN/TOOL.COM"));
  EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin");
  const std::string both = "C:\\BIN;/opt/qx/bin";
  host.SetVariable("PATH", &both);
  EXPECT_STREQ(std::getenv("PATH"), "/opt/qx/bin");
  host.SetVariable("PATH", nullptr);
  EXPECT_EQ(host.FindCommand("TOOL").kind, Command::Kind::kNotFound);
  EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin");
}

// The menu's launch line for a .BAT written for the shell: it runs as the
// host script it is, with the parameters as its arguments, and the batch
// that called it goes on.
TEST(ShellRealHost, ABatchNamedScriptForTheShellRunsAsAHostProgram) {
  TempDrive drive;
  ASSERT_EQ(drive.init(), DosError::kNone);
  ScopedEnv out("QX_TEST_OUT", drive.Host("out"));
  drive.Write("RUN.BAT", "@ECHO OFF\r\nCALL C:\\TOOLS\\BACKUP    -v x\r\nECHO after\r\n");
  drive.WriteMode("TOOLS/BACKUP.BAT",
                  "#!/bin/sh\nset -e\nif [ -n \"$1\" ]; then\n"
                  "  printf '[%s]' \"$@\" > \"$QX_TEST_OUT.args\"\nfi\n",
                  0755);

  RealShellHost host;
  Interpreter interpreter(&host);
  testing::internal::CaptureStdout();
  int status = interpreter.RunBatch(host.FindCommand("RUN"), {"RUN"});
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shown, "after\n");
  EXPECT_EQ(drive.Read("out.args"), "[-v][x]");
}

// A CD or a drive change in a batch file moves host programs too, run alone
// or as the stages of a pipe: each starts in the DOS current directory.
TEST(ShellRealHost, HostProgramsStartInTheCurrentDirectory) {
  TempDrive drive({{'C', ""}, {'D', "d"}}, "");
  ASSERT_EQ(drive.init(), DosError::kNone);
  ScopedEnv out("QX_TEST_OUT", drive.Host("out"));
  drive.Folder("SUB");
  drive.WriteMode("TOOLS/HERE.EXE", "#!/bin/sh\npwd -P >> \"$QX_TEST_OUT\"\n", 0755);
  drive.Write("RUN.BAT",
              "@ECHO OFF\r\nCD SUB\r\nC:\\TOOLS\\HERE\r\nC:\\TOOLS\\HERE | C:\\TOOLS\\HERE\r\n"
              "D:\r\nC:\\TOOLS\\HERE\r\n");

  RealShellHost host;
  Interpreter interpreter(&host);
  EXPECT_EQ(interpreter.RunBatch(host.FindCommand("RUN"), {"RUN"}), 0);
  std::string sub = std::filesystem::canonical(drive.Host("SUB")).string() + "\n";
  std::string d = std::filesystem::canonical(drive.Host("d")).string() + "\n";
  EXPECT_EQ(drive.Read("out"), sub + sub + sub + d);
}

// A program that never stops writing, piped into an internal command, ends
// once the command has what it reads (nothing for ECHO, a key for DEL); its
// output is not kept without end. Run in a child of its own, with its own
// process group, that an alarm ends if the line never does.
TEST(ShellRealHost, AProgramWritingForeverIntoAnInternalCommandEnds) {
  struct Case {
    const char* line;
    const char* output;
    bool kept;  // SUB\K.DAT is still there
  } cases[] = {{"C:\\TOOLS\\FOREVER | ECHO x", "x\n", true},
               {"C:\\TOOLS\\FOREVER | C:\\TOOLS\\FOREVER | ECHO x", "x\n", true},
               {"C:\\TOOLS\\FOREVER | DEL *.*",
                "All files in directory will be deleted!\nAre you sure (Y/N)?Y\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDrive drive({{'C', ""}}, "");
    ASSERT_EQ(drive.init(), DosError::kNone);
    drive.WriteMode("TOOLS/FOREVER.EXE", "#!/bin/sh\nwhile echo y; do :; done\n", 0755);
    drive.Write("SUB/K.DAT");
    drive.Write("RUN.BAT", std::string("@ECHO OFF\r\nCD SUB\r\n") + c.line + "\r\nECHO end\r\n");
    std::string out = drive.Host("out");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setpgid(0, 0);
      ::alarm(30);
      int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(2);
      RealShellHost host;
      Interpreter interpreter(&host);
      int status = interpreter.RunBatch(host.FindCommand("RUN"), {"RUN"});
      std::fflush(nullptr);
      ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::kill(-pid, SIGKILL);  // a writer left behind by a line that never ended
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(drive.Read("out"), std::string(c.output) + "end\n");
    EXPECT_EQ(std::filesystem::exists(drive.Host("SUB/K.DAT")), c.kept);
  }
}

}  // namespace
