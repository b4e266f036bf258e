// Host programs as the interpreter runs them: arguments exactly as given
// (never through a shell), the working directory and environment passed on,
// Ctrl-C told apart, and a program the host cannot start.
#include "shell/host_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_drive.h"

namespace {

// A host program by its path, as the interpreter's lookup gives it.
Command Host(std::string path) { return {Command::Kind::kHostProgram, path, path}; }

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

// A pipe of three programs runs them at once: the first writes more than a
// pipe holds before the last reads anything. The first reads a file, the
// last writes one; each status comes back in order, one that cannot start
// among them too.
TEST(ShellHostProgram, PipeStagesRunAtOnce) {
  TempDir dir;
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i % 7) + "\n";
  dir.Write("in.txt", big);
  dir.Write("bad.exe", "#!/nonexistent/interpreter\n");
  ::chmod((dir.path() / "bad.exe").c_str(), 0755);
  int input = ::open((dir.path() / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
  int output = ::open((dir.path() / "out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(input, 0);
  ASSERT_GE(output, 0);
  std::vector<ProgramEnd> ends = RunHostPrograms({
      {Host("/bin/cat"), {"cat"}, input, kPipeToNext},
      {Host("/usr/bin/sort"), {"sort", "-u"}, -1, kPipeToNext},
      {Host("/bin/sh"), {"sh", "-c", "tr a-z A-Z; exit 4"}, -1, output},
  });
  ::close(input);
  ::close(output);
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[0].status, 0);
  EXPECT_EQ(ends[2].status, 4);
  EXPECT_EQ(dir.Read("out.txt"), "LINE 0\nLINE 1\nLINE 2\nLINE 3\nLINE 4\nLINE 5\nLINE 6\n");

  ends = RunHostPrograms({{Host((dir.path() / "bad.exe").string()), {"BAD"}, -1, kPipeToNext},
                          {Host("/bin/cat"), {"cat"}, -1, -1}});
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_FALSE(ends[0].started);
  EXPECT_TRUE(ends[1].started);  // it saw the end of its input, not a hang
}

TEST(ShellHostProgram, ArgumentsFromTheTail) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* tail;
    Args args;  // after the program's own name
  };
  const Case cases[] = {
      {"", {}},
      {"  a  b\tc  ", {"a", "b", "c"}},
      {"\"a b\"", {"a b"}},
      {"x \"a  b\" y", {"x", "a  b", "y"}},
      {"pre\"fix tail\"end next", {"prefix tailend", "next"}},
      {"\"\" \"\"", {"", ""}},
      {"\"open to the end  ", {"open to the end  "}},
      {"\"C:\\MY DIR\\\" b", {"C:\\MY DIR\\", "b"}},
      {"'x y' $HOME;ls", {"'x", "y'", "$HOME;ls"}},
  };
  for (const Case& c : cases) {
    Args expected{"show"};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(HostArguments("show", c.tail), expected) << c.tail;
  }
}

}  // namespace
