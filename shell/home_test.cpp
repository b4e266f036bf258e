// The menu's home as qx prepares it: the QXPATH default, the quiet QX.BAT
// and the QX_PGM link of a first run, and the errors for homes that cannot
// work.
#include "shell/home.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "shell/front.h"
#include "shell/shell_test_support.h"

namespace {

std::string Record(std::string text) {
  text.resize(78, ' ');
  return text + "\r\n";
}

TEST(ShellHome, QuietBatchFileIs25RecordsOf80Bytes) {
  std::string file = QuietBatchFile("C:\\QX\\");
  ASSERT_EQ(file.size(), 2000u);
  EXPECT_EQ(file.substr(0, 80), Record("@ECHO OFF"));
  EXPECT_EQ(file.substr(80, 80), Record("C:\\QX\\QX_PGM %1 %2 %3"));
  for (size_t n = 3; n <= 25; ++n) EXPECT_EQ(file.substr((n - 1) * 80, 80), Record("")) << n;
}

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

TEST(ShellHome, QxpathDefaultsToTheDosPathOfTheDataFolder) {
  TempDrive drive;
  ScopedUnsetEnv qxpath("QXPATH");
  ScopedEnv data("XDG_DATA_HOME", drive.Host("data"));
  std::string home_dir, error;
  ASSERT_TRUE(ChooseHomeDir(&home_dir, &error)) << error;
  EXPECT_EQ(home_dir, "C:\\DATA\\QX\\");
  EXPECT_TRUE(std::filesystem::is_directory(drive.path() / "data/qx"));
  EXPECT_STREQ(std::getenv("QXPATH"), "C:\\DATA\\QX\\");
}

TEST(ShellHome, TheUsualHomeFitsQxBat) {
  // /home/<user>/.local/share/qx/ with a long user name, drive C: = "/"-like.
  TempDrive drive;
  ScopedUnsetEnv qxpath("QXPATH");
  ScopedUnsetEnv data("XDG_DATA_HOME");
  ScopedEnv home("HOME", drive.Host("home/firstname.lastname"));
  std::string home_dir, error;
  ASSERT_TRUE(ChooseHomeDir(&home_dir, &error)) << error;
  EXPECT_EQ(home_dir.rfind("C:\\HOME\\", 0), 0u) << home_dir;
  EXPECT_EQ(home_dir.substr(home_dir.size() - 10), "\\SHARE\\QX\\") << home_dir;
  EXPECT_LE(home_dir.size() + std::string("QX_PGM %1 %2 %3").size(), 78u);
}

TEST(ShellHome, HomesThatCannotWork) {
  TempDrive drive;
  // C:\DATA and six folders of 8 characters, then \QX: 62 characters after
  // the drive, a valid DOS path, but HomeDir "C:...\" is 65 long. One folder
  // more and the DOS path itself is too long.
  std::string deep = "data";
  for (char c = 'a'; c < 'a' + 6; ++c) deep += "/" + std::string(8, c);
  std::string deeper = deep + "/" + std::string(8, 'z');
  TempDir outside;
  struct Case {
    const char* name;
    std::string qxpath;  // "" leaves it unset
    std::string data;
    std::string error_holds;
  } cases[] = {
      {"NoBackslash", "C:\\QX", "", "QXPATH must be a DOS directory ending in \"\\\""},
      {"QxpathTooLong", "C:\\" + std::string(70, 'A') + "\\", "", "QXPATH"},
      {"HomeDirLongerThan63", "", drive.Host(deep), "QX.BAT holds at most 63"},
      {"DosPathTooLong", "", drive.Host(deeper), "Path too long"},
      {"NoDriveHoldsIt", "", outside.path().string(), "no drive letter holds"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ScopedEnv> qxpath;
    std::unique_ptr<ScopedUnsetEnv> no_qxpath;
    if (c.qxpath.empty())
      no_qxpath = std::make_unique<ScopedUnsetEnv>("QXPATH");
    else
      qxpath = std::make_unique<ScopedEnv>("QXPATH", c.qxpath);
    ScopedEnv data("XDG_DATA_HOME", c.data.empty() ? "/nowhere" : c.data);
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
  EXPECT_EQ(drive.Read("QX/QX.BAT"), QuietBatchFile("C:\\QX\\"));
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
