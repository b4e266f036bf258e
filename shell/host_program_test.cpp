// Host programs as the interpreter runs them: arguments exactly as given
// (never through a shell), the working directory and environment passed on,
// Ctrl-C told apart, and a program the host cannot start.
#include "shell/host_program.h"

#include <gtest/gtest.h>

#include "tests/support/temp_drive.h"

namespace {

TEST(ShellHostProgram, ArgumentsWorkingDirectoryAndEnvironment) {
  TempDir dir;
  dir.Write("work/.keep", "");
  dir.Write(
      "args.exe",
      "#!/bin/sh\n"
      "{ pwd -P; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; echo \"$QX_TEST_VALUE\"; }"
      " > \"$QX_TEST_OUT\"\n"
      "exit 3\n");
  std::string script = (dir.path() / "args.exe").string();
  ::chmod(script.c_str(), 0755);
  ScopedEnv out("QX_TEST_OUT", (dir.path() / "out.txt").string());
  ScopedEnv value("QX_TEST_VALUE", "passed on");
  auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path() / "work");

  ProgramEnd end = RunHostProgram(script, {"ARGS", "$HOME", "a;b", "*", "it's", "`id`", "x|y"});
  std::filesystem::current_path(old_cwd);

  EXPECT_TRUE(end.started);
  EXPECT_FALSE(end.interrupted);
  EXPECT_EQ(end.status, 3);
  EXPECT_EQ(dir.Read("out.txt"), std::filesystem::canonical(dir.path() / "work").string() +
                                     "\n[$HOME]\n[a;b]\n[*]\n[it's]\n[`id`]\n[x|y]\npassed on\n");
}

TEST(ShellHostProgram, EndedByCtrlC) {
  TempDir dir;
  dir.Write("int.exe", "#!/bin/sh\nkill -INT $$\nsleep 5\n");
  std::string script = (dir.path() / "int.exe").string();
  ::chmod(script.c_str(), 0755);
  ProgramEnd end = RunHostProgram(script, {"INT"});
  EXPECT_TRUE(end.started);
  EXPECT_TRUE(end.interrupted);
}

TEST(ShellHostProgram, TheHostCannotStartIt) {
  TempDir dir;
  dir.Write("bad.exe", "#!/nonexistent/interpreter\n");
  std::string script = (dir.path() / "bad.exe").string();
  ::chmod(script.c_str(), 0755);
  ProgramEnd end = RunHostProgram(script, {"BAD"});
  EXPECT_FALSE(end.started);
  EXPECT_EQ(end.error, "No such file or directory");
}

}  // namespace
