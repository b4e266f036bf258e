// QX.BAT's forms byte for byte, and its write on real files: whatever fails,
// the old file stays as it was.
#include "host/qx_bat.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/dos_paths.h"
#include "tests/support/temp_drive.h"

namespace {

// The 25 record texts of a form, after checking that each is 78 characters
// then CR LF; trailing blanks taken off.
std::vector<std::string> RecordTexts(const std::string& form) {
  std::vector<std::string> texts;
  EXPECT_EQ(form.size(), 2000u);
  for (size_t at = 0; at + 80 <= form.size(); at += 80) {
    EXPECT_EQ(form.substr(at + 78, 2), "\r\n") << "record " << at / 80 + 1;
    std::string text = form.substr(at, 78);
    text.erase(text.find_last_not_of(' ') + 1);
    texts.push_back(text);
  }
  return texts;
}

TEST(QxBat, Forms) {
  std::vector<std::string> quiet(25, "");
  quiet[0] = "@ECHO OFF";
  quiet[1] = "C:\\HOME\\QX_PGM %1 %2 %3";
  EXPECT_EQ(RecordTexts(QxBatQuietForm("C:\\HOME\\")), quiet);

  std::vector<std::string> launch = quiet;
  launch[2] = "CALL C:\\TOOLS\\LIST      -n 5";
  launch[3] = "PAUSE";
  launch[24] = "C:\\HOME\\QX %1 %2 %3";
  EXPECT_EQ(RecordTexts(QxBatLaunchForm("C:\\HOME\\", "CALL C:\\TOOLS\\LIST      -n 5")), launch);

  // A record keeps the first 78 characters of a longer text.
  std::string long_line = "CALL C:\\" + std::string(80, 'D');
  EXPECT_EQ(RecordTexts(QxBatLaunchForm("C:\\HOME\\", long_line))[2], long_line.substr(0, 78));
}

TEST(QxBat, WhatTheMenuWrote) {
  const std::string own_home = QxBatQuietForm("Q:\\");
  struct Case {
    const char* name;
    std::string bytes;
    bool menu;
  } cases[] = {
      {"quiet form", own_home, true},
      {"launch form of another home", QxBatLaunchForm("C:\\LONGUS~1\\", "CALL X"), true},
      {"the first two records alone", own_home.substr(0, 160), true},
      {"a user's own", "@ECHO OFF\r\nQ:\\QX_PGM %1 %2 %3\r\n", false},
      {"another program in record 2", QxBatRecord("@ECHO OFF") + QxBatRecord("Q:\\MENU %1"), false},
      {"no echo off", QxBatRecord("ECHO ON") + own_home.substr(80), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMenuQxBat(c.bytes), c.menu) << c.name;
}

// Sets the file-size limit for the life of the object, as a full disk would
// stop a write part-way; SIGXFSZ is ignored meanwhile, as our programs do.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit old_ {};
  sighandler_t old_handler_ = nullptr;
};

class QxBatFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("HOME/.keep", "");
    ASSERT_EQ(dir_.Restart(""), DosError::kNone);
  }
  void TearDown() override {
    std::filesystem::permissions(dir_.path() / "HOME", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
  std::string Host(const std::string& name) const { return dir_.Host(name); }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::symlink_status(dir_.path() / name));
  }
  // The names in a folder, in order, blank-separated: nothing left beside.
  std::string Names(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / folder))
      names.insert(entry.path().filename().string());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
  }
  mode_t Mode(const std::string& name) const {
    struct stat st {};
    ::stat(Host(name).c_str(), &st);
    return st.st_mode & 07777;
  }

  TempDrive dir_;
  const std::string form_ = QxBatLaunchForm("C:\\HOME\\", "CALL C:\\TOOLS\\LIST");
};

TEST_F(QxBatFile, WriteKeepsTheTailAndTheMode) {
  // Missing: made, 2000 bytes; a file of the user's named QX.$$$ is kept.
  dir_.Write("HOME/QX.$$$", "mine");
  ASSERT_EQ(WriteQxBat("C:\\HOME\\", form_), DosError::kNone);
  EXPECT_EQ(dir_.Read("HOME/QX.BAT"), form_);
  EXPECT_EQ(dir_.Read("HOME/QX.$$$"), "mine");
  std::filesystem::remove(dir_.path() / "HOME/QX.$$$");

  // Longer, with a mode of its own, under a lower-case host name.
  std::filesystem::remove(dir_.path() / "HOME/QX.BAT");
  std::string old(3000, 'x');
  old[2000] = 'T';
  dir_.Write("HOME/qx.bat", old);
  ASSERT_EQ(::chmod(Host("HOME/qx.bat").c_str(), 0640), 0);
  ASSERT_EQ(WriteQxBat("C:\\HOME\\", form_), DosError::kNone);
  EXPECT_EQ(dir_.Read("HOME/qx.bat"), form_ + old.substr(2000));
  EXPECT_EQ(Mode("HOME/qx.bat"), 0640u);
  EXPECT_FALSE(Exists("HOME/QX.BAT"));
  EXPECT_EQ(Names("HOME"), ".keep qx.bat");

  // One of two hard links: written in place, so both names hold the new
  // records and stay one file.
  std::filesystem::remove(dir_.path() / "HOME/qx.bat");
  dir_.Write("HOME/QX.BAT", old);
  std::filesystem::create_hard_link(dir_.path() / "HOME/QX.BAT", dir_.path() / "HOME/SAVED.BAT");
  ASSERT_EQ(WriteQxBat("C:\\HOME\\", form_), DosError::kNone);
  EXPECT_EQ(dir_.Read("HOME/SAVED.BAT"), form_ + old.substr(2000));
  EXPECT_EQ(std::filesystem::hard_link_count(dir_.path() / "HOME/QX.BAT"), 2u);
  EXPECT_EQ(Names("HOME"), ".keep QX.BAT SAVED.BAT");
  std::filesystem::remove(dir_.path() / "HOME/SAVED.BAT");

  // A link is written through and stays a link.
  std::filesystem::remove(dir_.path() / "HOME/QX.BAT");
  dir_.Write("ELSEWHERE/MINE.BAT", "old");
  std::filesystem::create_symlink(dir_.path() / "ELSEWHERE/MINE.BAT", dir_.path() / "HOME/QX.BAT");
  ASSERT_EQ(WriteQxBat("C:\\HOME\\", form_), DosError::kNone);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "HOME/QX.BAT"));
  EXPECT_EQ(dir_.Read("ELSEWHERE/MINE.BAT"), form_);
}

TEST_F(QxBatFile, AFailedWriteLeavesTheFileAsItWas) {
  const std::string old = QxBatQuietForm("C:\\HOME\\") + "tail";
  struct Case {
    const char* name;
    bool exists;            // QX.BAT is there before the write
    mode_t file_mode;       // its mode
    mode_t folder_mode;     // the home folder's
    rlim_t size_limit;      // 0: none
    DosError error;
    const char* refused;    // what the message names
  } cases[] = {
      {"read-only file", true, 0444, 0755, 0, DosError::kPermissionDenied, "C:\\HOME\\QX.BAT"},
      // The folder takes no file beside: the records are written in place.
      {"read-only folder", true, 0644, 0555, 0, DosError::kNone, ""},
      {"read-only folder, no file", false, 0644, 0555, 0, DosError::kPermissionDenied,
       "C:\\HOME\\"},
      {"full disk part-way", true, 0644, 0755, 1024, DosError::kDiskFull, "C:\\HOME\\QX.BAT"},
      {"full disk, no file", false, 0644, 0755, 1024, DosError::kDiskFull, "C:\\HOME\\QX.BAT"},
      {"full disk in place", true, 0644, 0555, 1024, DosError::kDiskFull, "C:\\HOME\\QX.BAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod(Host("HOME").c_str(), 0755);
    std::filesystem::remove(dir_.path() / "HOME/QX.BAT");
    if (c.exists) {
      dir_.Write("HOME/QX.BAT", old);
      ::chmod(Host("HOME/QX.BAT").c_str(), c.file_mode);
    }
    ::chmod(Host("HOME").c_str(), c.folder_mode);
    DosError error;
    std::string refused;
    if (c.size_limit != 0) {
      FileSizeLimit limit(c.size_limit);
      error = WriteQxBat("C:\\HOME\\", form_, &refused);
    } else {
      error = WriteQxBat("C:\\HOME\\", form_, &refused);
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(Exists("HOME/QX.BAT"), c.exists);
    if (c.exists) {
      EXPECT_EQ(dir_.Read("HOME/QX.BAT"), error == DosError::kNone ? form_ + "tail" : old);
    }
    EXPECT_EQ(Names("HOME"), c.exists ? ".keep QX.BAT" : ".keep");
  }
  EXPECT_EQ(WriteQxBat("C:\\NOWHERE\\", form_), DosError::kPathNotFound);
}

TEST_F(QxBatFile, PrepareLeavesOnlyTheMenuOfThisHome) {
  const std::string quiet = QxBatQuietForm("C:\\HOME\\");
  const std::string user_own = "@ECHO OFF\r\nC:\\HOME\\QX_PGM %1\r\nECHO mine\r\n";
  struct Case {
    const char* name;
    std::string before;  // "" for no file
    QxBatPrepared what;
    std::string after;
  } cases[] = {
      {"missing", "", QxBatPrepared::kCreated, quiet},
      {"already quiet", quiet + "tail", QxBatPrepared::kKept, quiet + "tail"},
      {"a launch form left over", QxBatLaunchForm("C:\\HOME\\", "CALL C:\\X\\OLD"),
       QxBatPrepared::kRewritten, quiet},
      {"another home's path", QxBatQuietForm("C:\\LONGUS~1\\LOCAL~1\\SHARE\\QX\\") + "tail",
       QxBatPrepared::kRewritten, quiet + "tail"},
      {"the user's own", user_own, QxBatPrepared::kKept, user_own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.path() / "HOME/QX.BAT");
    if (!c.before.empty()) dir_.Write("HOME/QX.BAT", c.before);
    QxBatPrepared what = QxBatPrepared::kKept;
    ASSERT_EQ(PrepareQxBat("C:\\HOME\\", &what), DosError::kNone);
    EXPECT_EQ(what, c.what);
    EXPECT_EQ(dir_.Read("HOME/QX.BAT"), c.after);
  }
}

}  // namespace
