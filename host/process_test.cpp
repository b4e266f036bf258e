// Tests of the process services: the command tail, the environment, the
// text storage budget, and the ends of the process (pending output written,
// the error's name and file printed).
#include "host/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/dos_channels.h"
#include "host/dos_error.h"
#include "host/dos_paths.h"
#include "tests/support/temp_drive.h"

namespace {

void SetArgs(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  SetCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(ProcessTest, CommandTail) {
  struct Case {
    std::vector<std::string> argv;
    const char* tail;
  } cases[] = {
      {{"qx_pgm"}, ""},
      {{"qx_pgm", "c:\\tools", "/r"}, "C:\\TOOLS /R"},
      {{"qx_pgm", "  d:\\x"}, "D:\\X"},
      {{"qx_pgm", "", "x"}, "X"},
      {{"qx_pgm", "abc  "}, "ABC  "},
      {{"qx_pgm", "mixed-Case_\xe9"}, "MIXED-CASE_\xe9"},
      {{"qx_pgm", "a\tb"}, "A\tB"},
  };
  for (const Case& c : cases) {
    SetArgs(c.argv);
    EXPECT_EQ(CommandTail(), c.tail) << c.argv.size();
  }
  EXPECT_EQ(ProgramName(), "qx_pgm");
  SetArgs({"/usr/local/bin/qx"});
  EXPECT_EQ(ProgramName(), "qx");
  SetArgs({"qx_pgm"});
}

TEST(ProcessTest, EnvironmentIsExactAndCaseSensitive) {
  ScopedEnv value("QX_TEST_VALUE", "C:\\UTILS\\=x");
  ScopedEnv prefix("QX_TEST_VALUE_LONGER", "other");
  EXPECT_EQ(GetEnvironment("QX_TEST_VALUE"), "C:\\UTILS\\=x");
  EXPECT_EQ(GetEnvironment("qx_test_value"), "");
  EXPECT_EQ(GetEnvironment("QX_TEST"), "");
  EXPECT_EQ(GetEnvironment("QX_TEST_NOT_SET"), "");
}

TEST(ProcessTest, FreeTextStorageCountsWhatIsHeld) {
  SetTextStorageBudget(5000);
  struct Case {
    int32_t in_use;
    int32_t free;
  } cases[] = {{0, 5000}, {4000, 1000}, {5000, 0}, {6000, 0}};
  for (const Case& c : cases) {
    SetTextStorageInUse(c.in_use);
    EXPECT_EQ(FreeTextStorage(), c.free) << c.in_use;
  }
  SetTextStorageInUse(0);
  SetTextStorageBudget(2 * 1024 * 1024);
}

// Runs `body` in a child with its standard error in a pipe; returns the exit
// status (minus the signal when one ended it) and what it printed.
int InChild(const std::function<void()>& body, std::string* stderr_text) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDERR_FILENO);
    body();
    ::_exit(99);
  }
  ::close(fds[1]);
  char chunk[512];
  ssize_t n;
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0)
    stderr_text->append(chunk, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Minus the signal for a child that a signal ended.
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

int g_hook_runs = 0;

TEST(ProcessTest, EveryEndWritesWhatIsPendingAndRestores) {
  TempDrive dir({{'D', ""}}, "");
  ASSERT_EQ(dir.init(), DosError::kNone);
  SetArgs({"qx_pgm"});
  struct Case {
    const char* name;
    std::function<void()> end;
    int status;
    const char* message;
  } cases[] = {
      {"end of the process", [] { EndProcess(0); }, 0, ""},
      {"a run-time error", [] { CheckOrExit(DosError::kFileNotFound, "D:\\X.QXD"); }, 1,
       "qx_pgm: File not found: D:\\X.QXD\n"},
      {"a message", [] { EndProcess(1, "QXPATH is too long"); }, 1,
       "qx_pgm: QXPATH is too long\n"},
      {"a signal, raised again", [] { EndProcessBySignal(SIGTERM); }, -SIGTERM, ""},
      {"notices, then the message",
       [] {
         AddEndNotice("first notice");
         AddEndNotice("second notice");
         EndProcess(1, "the error");
       },
       1, "qx_pgm: first notice\nqx_pgm: second notice\nqx_pgm: the error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string printed;
    int status = InChild(
        [&] {
          SetExitHook([] { std::fputs("[restored]", stderr); });
          if (OpenFile(4, "OUT.TXT", OpenMode::kOutput) != DosError::kNone) ::_exit(98);
          if (WriteLine(4, "pending") != DosError::kNone) ::_exit(97);
          c.end();
        },
        &printed);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(printed, std::string("[restored]") + c.message);
    EXPECT_EQ(dir.Read("OUT.TXT"), "pending\r\n");
  }
  // The hook runs once, however often the end is reached.
  g_hook_runs = 0;
  SetExitHook([] { ++g_hook_runs; });
  RunExitHook();
  RunExitHook();
  EXPECT_EQ(g_hook_runs, 1);
}

}  // namespace
