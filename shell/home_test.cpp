// The menu's home as qx prepares it: the QXPATH default, the quiet QX.BAT
// and the QX_PGM link of a first run, and the errors for homes that cannot
// work.
#include "shell/home.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/dos_paths.h"
#include "host/qx_bat.h"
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

// Started in a folder that no drive holds, DOS begins on the first drive at
// its root: that stays the user's drive, never the home's, whose letter
// comes before it here.
TEST(ShellHome, AWorkingDirectoryOnNoDriveStaysOffTheHomeDrive) {
  TempDrive drive({{'T', "tools"}}, "work");
  ScopedUnsetEnv qxpath("QXPATH");
  ScopedUnsetEnv q("QX_DRIVE_Q");
  ScopedEnv xdg("XDG_DATA_HOME", drive.Host("data"));
  ASSERT_EQ(CurrentDrive(), 'T' - 'A');
  std::string home_dir, error;
  ASSERT_TRUE(ChooseHomeDir(&home_dir, &error)) << error;
  EXPECT_EQ(home_dir, "Q:\\");
  EXPECT_EQ(CurrentDrive(), 'T' - 'A');
  EXPECT_EQ(CurrentDirectory('T' - 'A'), "");
}

// Two terminals, one home: the run that finds the home held by another qx
// (here a lock of the test's own) gets a session folder of its own, with the
// home's QX.BAT copied; those of runs that are gone are cleared on the way.
TEST(ShellHome, ASecondMenuRunGetsAFolderOfItsOwn) {
  TempDrive drive;
  ScopedUnsetEnv qxpath("QXPATH");
  ScopedUnsetEnv q("QX_DRIVE_Q");
  ScopedEnv xdg("XDG_DATA_HOME", drive.Host("data"));
  const std::string home = std::filesystem::canonical(drive.path()).string() + "/data/qx";
  drive.Write("data/qx/QX.BAT", "mine");
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  drive.Write("data/qx/sessions/" + std::to_string(gone) + "/QX.BAT", "killed");
  drive.Write("data/qx/sessions/" + std::to_string(::getppid()) + "/QX.BAT", "running");
  const std::string own = home + "/sessions/" + std::to_string(::getpid());

  struct Case {
    const char* name;
    bool held;  // another qx holds the home
    HomeUse use;
    std::string drive_q;
  } cases[] = {
      {"a menu run, the home held", true, HomeUse::kMenu, own},
      {"a batch run, the home held", true, HomeUse::kBatch, home},
      {"a menu run, the home free", false, HomeUse::kMenu, home},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unsetenv("QX_DRIVE_Q");
    ::unsetenv("QXPATH");
    int other = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    if (c.held) {
      ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    }
    std::string home_dir, error;
    ASSERT_TRUE(ChooseHomeDir(&home_dir, &error, c.use)) << error;
    EXPECT_EQ(home_dir, "Q:\\");
    EXPECT_EQ(DriveFolder('Q' - 'A'), c.drive_q);
    EXPECT_EQ(HomeIsSession(), c.drive_q == own);
    if (HomeIsSession()) {
      EXPECT_EQ(drive.Read("data/qx/sessions/" + std::to_string(::getpid()) + "/QX.BAT"), "mine");
    }
    // A menu run that took the home holds it against the next run.
    if (!c.held) {
      EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    }
    ::close(other);
  }
  EXPECT_FALSE(std::filesystem::exists(home + "/sessions/" + std::to_string(gone)));
  EXPECT_EQ(drive.Read("data/qx/sessions/" + std::to_string(::getppid()) + "/QX.BAT"),
            "running");
  EXPECT_EQ(drive.Read("data/qx/QX.BAT"), "mine");
  // The next choice lets the session folder go.
  std::string home_dir, error;
  ASSERT_TRUE(ChooseHomeDir(&home_dir, &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(own));
}

TEST(ShellHome, HomeDriveLetter) {
  TempDrive drive;
  drive.Folder("qx");
  drive.Folder("other");
  const std::string home = drive.Host("qx"), other = "other";
  struct Case {
    const char* name;
    std::vector<std::pair<char, std::string>> mapped;  // folders below the drive's
    char letter;
  } cases[] = {
      {"Q when free", {}, 'Q'},
      {"Q when it is the home already", {{'Q', "qx/."}}, 'Q'},
      {"the next free one when Q is taken", {{'Q', other}, {'R', other}}, 'S'},
      {"none left", {{'Q', other}, {'R', other}, {'S', other}, {'T', other}, {'U', other},
                     {'V', other}, {'W', other}, {'X', other}, {'Y', other}, {'Z', other}}, 0},
  };
  for (const Case& c : cases) {
    drive.UnmapAll();
    for (const auto& [letter, folder] : c.mapped) drive.Map(letter, folder);
    EXPECT_EQ(HomeDriveLetter(home), c.letter) << c.name;
  }
}

TEST(ShellHome, WithNoDriveSetCStaysTheHostRoot) {
  TempDrive drive;  // for the working directory; its C: is taken away below
  drive.UnmapAll();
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

// At every start the QX_PGM.EXE link is checked: one that leads nowhere (its
// build folder removed) or to another build's qx_pgm is pointed at this one;
// what the user put there stays.
TEST(ShellHome, TheMenuLinkIsPutRightAtEveryStart) {
  enum class Entry { kLink, kFile };
  struct Case {
    const char* name;
    const char* host_name;  // QX_PGM.EXE as it is in the folder
    Entry entry;
    const char* target;     // under the drive; "" for none
    const char* beside;     // another file in the home, "" for none
    bool relinked;
    const char* made_holds;
  };
  const Case cases[] = {
      {"dangling", "QX_PGM.EXE", Entry::kLink, "gone/qx_pgm", "", true, "which is gone"},
      {"another build", "QX_PGM.EXE", Entry::kLink, "old/qx_pgm", "", true, "another qx_pgm"},
      {"lower case", "qx_pgm.exe", Entry::kLink, "gone/qx_pgm", "", true, "which is gone"},
      {"this build", "QX_PGM.EXE", Entry::kLink, "bin/qx_pgm", "", false, ""},
      {"a copy", "QX_PGM.EXE", Entry::kFile, "", "", false, ""},
      {"own program", "QX_PGM.EXE", Entry::kLink, "old/mymenu", "", false, ""},
      {"dangling, batch runs", "QX_PGM.EXE", Entry::kLink, "gone/qx_pgm", "QX_PGM.BAT", false, ""},
      {"dangling, COM runs", "QX_PGM.EXE", Entry::kLink, "gone/qx_pgm", "QX_PGM.COM", false, ""},
      {"dangling, a file of the user's beside", "QX_PGM.EXE", Entry::kLink, "gone/qx_pgm",
       ".QX_PGM.EXE.new", true, "which is gone"},
  };
  for (const Case& c : cases) {
    TempDrive drive;
    std::filesystem::create_directories(drive.path() / "QX");
    drive.WriteMode("bin/qx_pgm", "#!/bin/sh\n", 0755);
    drive.WriteMode("old/qx_pgm", "#!/bin/sh\n", 0755);
    drive.WriteMode("old/mymenu", "#!/bin/sh\n", 0755);
    drive.Write("QX/QX.BAT", QxBatQuietForm("C:\\QX\\"));
    if (*c.beside) drive.WriteMode(std::string("QX/") + c.beside, "#!/bin/sh\n", 0755);
    const std::filesystem::path entry = drive.path() / "QX" / c.host_name;
    if (c.entry == Entry::kLink)
      std::filesystem::create_symlink(drive.Host(c.target), entry);
    else
      drive.WriteMode(std::string("QX/") + c.host_name, "MINE", 0755);

    std::string made, error;
    ASSERT_TRUE(SetUpHome("C:\\QX\\", drive.Host("bin/qx_pgm"), &made, &error))
        << c.name << ": " << error;
    if (c.entry == Entry::kFile) {
      EXPECT_EQ(drive.Read(std::string("QX/") + c.host_name), "MINE") << c.name;
    } else {
      EXPECT_EQ(std::filesystem::read_symlink(entry),
                c.relinked ? drive.Host("bin/qx_pgm") : drive.Host(c.target))
          << c.name;
    }
    if (*c.made_holds) {
      EXPECT_NE(made.find(c.made_holds), std::string::npos) << c.name << ": " << made;
      EXPECT_NE(made.find("now links to " + drive.Host("bin/qx_pgm")), std::string::npos) << made;
    } else {
      EXPECT_EQ(made, "") << c.name;
    }
    // Only the one entry: no second link beside a lower-case one, no
    // temporary link left over.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(drive.path() / "QX")) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, *c.beside ? 3u : 2u) << c.name;
  }

  // A dangling link and no qx_pgm beside this qx: the error names what is
  // missing, and the link stays as it was.
  TempDrive drive;
  std::filesystem::create_directories(drive.path() / "QX");
  std::filesystem::create_symlink(drive.Host("gone/qx_pgm"), drive.path() / "QX/QX_PGM.EXE");
  std::string made, error;
  EXPECT_FALSE(SetUpHome("C:\\QX\\", "", &made, &error));
  EXPECT_NE(error.find("cannot find qx_pgm"), std::string::npos) << error;
  EXPECT_EQ(std::filesystem::read_symlink(drive.path() / "QX/QX_PGM.EXE"), drive.Host("gone/qx_pgm"));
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
  bool ok = false;
  {
    ScopedFileSizeLimit full(1000);
    ok = SetUpHome("C:\\QX\\", drive.Host("bin/qx_pgm"), &made, &error);
  }
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("Disk full: C:\\QX\\QX.BAT"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(drive.path() / "QX/QX.BAT"));
  EXPECT_FALSE(std::filesystem::is_symlink(drive.path() / "QX/QX_PGM.EXE"));

  // A home folder that takes no new file (owner-write bit clear) is what
  // refuses a missing QX.BAT, and is named.
  ::chmod((drive.path() / "QX").c_str(), 0555);
  EXPECT_FALSE(SetUpHome("C:\\QX\\", drive.Host("bin/qx_pgm"), &made, &error));
  ::chmod((drive.path() / "QX").c_str(), 0755);
  EXPECT_EQ(error, "Permission denied: C:\\QX\\");
  EXPECT_FALSE(std::filesystem::exists(drive.path() / "QX/QX.BAT"));
  EXPECT_FALSE(std::filesystem::is_symlink(drive.path() / "QX/QX_PGM.EXE"));
}

}  // namespace
