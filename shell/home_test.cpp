// The menu's home as qx prepares it: the QXPATH default, the quiet QX.BAT
// and the QX_PGM link of a first run, and the errors for homes that cannot
// work.
#include "shell/home.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "host/dos_paths.h"
#include "host/qx_bat.h"
#include "shell/command_line.h"
#include "tests/support/temp_drive.h"

namespace {

TEST(ShellHome, DefaultFolder) {
  ScopedEnv home("HOME", "/home/me");
  {
    ScopedEnv data("XDG_DATA_HOME", "/data/me");
    EXPECT_EQ(DefaultHomeFolder(), "/data/me/qx");
  }
  {
    ScopedEnv relative("XDG_DATA_HOME", "relative");  // ignored, as XDG says
    EXPECT_EQ(DefaultHomeFolder(), "/home/me/.local/share/qx");
  }
  ScopedUnsetEnv data("XDG_DATA_HOME");
  EXPECT_EQ(DefaultHomeFolder(), "/home/me/.local/share/qx");
}

// With QXPATH unset the home folder is a drive of its own, Q:, so QXPATH
// and QX.BAT hold no 8.3 alias: this one works however deep or long-named
// the folder is, and whether or not a drive letter already holds it.
TEST(ShellHome, TheHomeFolderIsADriveOfItsOwn) {
  TempDrive drive;
  ScopedUnsetEnv qxpath("QXPATH");
  ScopedUnsetEnv q("QX_DRIVE_Q");
  TempDir outside;
  std::string deep = "home/longusername_zed/.local/share";
  for (char c = 'a'; c < 'a' + 8; ++c) deep += "/" + std::string(12, c);
  for (const std::string& data : {drive.Host("data"), drive.Host(deep), outside.path().string()}) {
    SCOPED_TRACE(data);
    ::unsetenv("QX_DRIVE_Q");
    ::unsetenv("QXPATH");
    ScopedEnv xdg("XDG_DATA_HOME", data);
    std::string home_dir, error;
    ASSERT_TRUE(ChooseHomeDir(&home_dir, &error)) << error;
    EXPECT_EQ(home_dir, "Q:\\");
    EXPECT_STREQ(std::getenv("QXPATH"), "Q:\\");
    EXPECT_EQ(DriveFolder('Q' - 'A'), std::filesystem::canonical(data + "/qx").string());
    EXPECT_EQ(DriveFolder(2), drive.path().string());  // C: as it was
  }
}

TEST(ShellHome, HomeDriveLetter) {
  TempDrive drive;
  std::filesystem::create_directories(drive.path() / "qx");
  std::filesystem::create_directories(drive.path() / "other");
  const std::string home = drive.Host("qx"), other = drive.Host("other");
  struct Case {
    const char* name;
    std::vector<std::pair<char, std::string>> mapped;
    char letter;
  } cases[] = {
      {"Q when free", {}, 'Q'},
      {"Q when it is the home already", {{'Q', home + "/."}}, 'Q'},
      {"the next free one when Q is taken", {{'Q', other}, {'R', other}}, 'S'},
      {"none left", {{'Q', other}, {'R', other}, {'S', other}, {'T', other}, {'U', other},
                     {'V', other}, {'W', other}, {'X', other}, {'Y', other}, {'Z', other}}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<ScopedEnv>> set;
    for (const auto& [letter, folder] : c.mapped)
      set.push_back(std::make_unique<ScopedEnv>(std::string("QX_DRIVE_") + letter, folder));
    EXPECT_EQ(HomeDriveLetter(home), c.letter) << c.name;
  }
}

TEST(ShellHome, WithNoDriveSetCStaysTheHostRoot) {
  TempDrive drive;  // for the working directory; its C: is taken away below
  ScopedUnsetEnv c("QX_DRIVE_C");
  ScopedUnsetEnv q("QX_DRIVE_Q");
  ScopedUnsetEnv qxpath("QXPATH");
  ScopedEnv data("XDG_DATA_HOME", drive.Host("data"));
  std::string home_dir, error;
  ASSERT_TRUE(ChooseHomeDir(&home_dir, &error)) << error;
  EXPECT_EQ(DriveFolder(2), "/");
  EXPECT_STREQ(std::getenv("QX_DRIVE_C"), "/");
}

TEST(ShellHome, QxpathThatCannotWork) {
  struct Case {
    const char* name;
    std::string qxpath;
    std::string error_holds;
  } cases[] = {
      {"NoBackslash", "C:\\QX", "QXPATH must be a DOS directory ending in \"\\\""},
      {"TooLong", "C:\\" + std::string(70, 'A') + "\\", "QX.BAT holds at most 63"},
  };
  for (const Case& c : cases) {
    ScopedEnv qxpath("QXPATH", c.qxpath);
    std::string home_dir, error;
    EXPECT_FALSE(ChooseHomeDir(&home_dir, &error)) << c.name;
    EXPECT_NE(error.find(c.error_holds), std::string::npos) << c.name << ": " << error;
  }
}

TEST(ShellHome, FirstRunSetsUpQxBatAndTheMenuLink) {
  TempDrive drive;
  std::filesystem::create_directories(drive.path() / "QX");
  drive.WriteMode("bin/qx_pgm", "#!/bin/sh\n", 0755);
  std::string made, error;
  ASSERT_TRUE(SetUpHome("C:\\QX\\", drive.Host("bin/qx_pgm"), &made, &error)) << error;
  EXPECT_EQ(drive.Read("QX/QX.BAT"), QxBatQuietForm("C:\\QX\\"));
  EXPECT_EQ(std::filesystem::read_symlink(drive.path() / "QX/QX_PGM.EXE"),
            drive.Host("bin/qx_pgm"));
  EXPECT_NE(made.find("C:\\QX\\"), std::string::npos) << made;

  // A second run finds both and changes nothing.
  ASSERT_TRUE(SetUpHome("C:\\QX\\", drive.Host("bin/qx_pgm"), &made, &error)) << error;
  EXPECT_EQ(made, "");

  // A QX.BAT of the user's own stays as it is; only the missing link is made.
  std::filesystem::remove(drive.path() / "QX/QX_PGM.EXE");
  drive.Write("QX/QX.BAT", "@ECHO OFF\r\nMINE\r\n");
  ASSERT_TRUE(SetUpHome("C:\\QX\\", drive.Host("bin/qx_pgm"), &made, &error)) << error;
  EXPECT_EQ(drive.Read("QX/QX.BAT"), "@ECHO OFF\r\nMINE\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(drive.path() / "QX/QX_PGM.EXE"));
}

TEST(ShellHome, SetUpFailuresLeaveNothingHalfDone) {
  TempDrive drive;
  std::filesystem::create_directories(drive.path() / "QX");
  drive.WriteMode("bin/qx_pgm", "#!/bin/sh\n", 0755);
  std::string made, error;

  EXPECT_FALSE(SetUpHome("C:\\MISSING\\", drive.Host("bin/qx_pgm"), &made, &error));
  EXPECT_NE(error.find("Path not found: C:\\MISSING\\"), std::string::npos) << error;

  EXPECT_FALSE(SetUpHome("C:\\QX\\", "", &made, &error));
  EXPECT_NE(error.find("qx_pgm"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(drive.path() / "QX/QX.BAT"));

  // A full disk: the file-size limit stops the write of QX.BAT part-way.
  struct rlimit old_limit {};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  bool ok = SetUpHome("C:\\QX\\", drive.Host("bin/qx_pgm"), &made, &error);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("Disk full: C:\\QX\\QX.BAT"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(drive.path() / "QX/QX.BAT"));
  EXPECT_FALSE(std::filesystem::is_symlink(drive.path() / "QX/QX_PGM.EXE"));
}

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
