// qx's own command line: host folders given as DOS paths, and a batch file
// run with --batch that knows itself by its DOS path.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_drive.h"

namespace {

TEST(ShellFront, AbsoluteHostFoldersBecomeDosPaths) {
  TempDrive drive;
  std::filesystem::create_directories(drive.path() / "tools/sub");
  drive.Write("file.txt", "");
  struct Case {
    std::string arg, dos_arg;
  } cases[] = {
      {drive.Host("tools"), "C:\\TOOLS"},
      {drive.Host("tools/sub/"), "C:\\TOOLS\\SUB"},
      {drive.Host("tools/../tools"), "C:\\TOOLS"},
      {"/R", "/R"},
      {"/r", "/r"},
      {drive.Host("missing"), drive.Host("missing")},    // not an existing folder
      {drive.Host("file.txt"), drive.Host("file.txt")},  // not a folder
      {"C:\\TOOLS", "C:\\TOOLS"},
      {"tools", "tools"},
  };
  for (const Case& c : cases) {
    std::string dos_arg, error;
    EXPECT_TRUE(DosArgument(c.arg, &dos_arg, &error)) << c.arg << ": " << error;
    EXPECT_EQ(dos_arg, c.dos_arg) << c.arg;
  }
  std::string dos_arg, error;
  EXPECT_FALSE(DosArgument("/proc", &dos_arg, &error));
  EXPECT_NE(error.find("no drive letter holds /proc"), std::string::npos) << error;
}

// %0 of `qx --batch FILE` names the batch file in DOS terms, so the batch
// file can CALL itself by it: the DOS path of a host file, a DOS path as
// typed.
TEST(ShellFront, BatchKnowsItselfByItsDosPath) {
  TempDrive drive;
  ScopedEnv qxpath("QXPATH", "C:\\");
  drive.Write("t/T.BAT", "@ECHO OFF\r\nECHO ran %0 [%1]\r\n%1 CALL %0 REM\r\n");
  struct Case {
    std::string file, zero;
  } cases[] = {
      {drive.Host("t/T.BAT"), "C:\\T\\T.BAT"},
      {"t/../t/T.BAT", "C:\\T\\T.BAT"},
      {"c:\\t\\t.bat", "c:\\t\\t.bat"},
  };
  for (const Case& c : cases) {
    std::string qx = "qx", batch = "--batch", file = c.file;
    char* argv[] = {qx.data(), batch.data(), file.data(), nullptr};
    testing::internal::CaptureStdout();
    int status = RunQx(3, argv);
    std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << c.file;
    EXPECT_EQ(shown, "ran " + c.zero + " []\nran " + c.zero + " [REM]\n") << c.file;
  }
}

}  // namespace
