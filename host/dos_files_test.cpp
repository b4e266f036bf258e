// The file services by DOS name on a temporary drive D:: delete and rename,
// and the read-only rule every change of a file goes through.
#include "host/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_drive.h"

namespace {

// Drive D: is a fresh temporary folder and the current directory.
class DosFilesTest : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    ASSERT_EQ(dir_.init(), DosError::kNone);
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_.path() / name); }

  TempDrive dir_{{{'D', ""}}, ""};
};

TEST_F(DosFilesTest, DeleteMatchesWildcardsWithoutRegardToCase) {
  for (const char* name : {"a.bak", "B.BAK", "c.txt", "longer name.bak", ".hidden.bak"})
    dir_.Write(name, "x");
  std::filesystem::create_directory(dir_.path() / "dir.bak");
  EXPECT_EQ(DeleteFiles("D:\\*.BAK"), DosError::kNone);
  EXPECT_FALSE(Exists("a.bak"));
  EXPECT_FALSE(Exists("B.BAK"));
  EXPECT_FALSE(Exists("longer name.bak"));  // LONGER~1.BAK
  EXPECT_TRUE(Exists("c.txt"));
  EXPECT_TRUE(Exists(".hidden.bak"));
  EXPECT_TRUE(Exists("dir.bak"));
  EXPECT_EQ(DeleteFiles("C.Txt"), DosError::kNone);
  EXPECT_FALSE(Exists("c.txt"));
  EXPECT_FALSE(FileExists("C.TXT"));
}

TEST_F(DosFilesTest, RenameMovesAndNeverReplaces) {
  dir_.Write("a.txt", "A");
  dir_.Write("b.txt", "B");
  EXPECT_EQ(RenameFile("A.TXT", "B.TXT"), DosError::kFileAlreadyExists);
  EXPECT_EQ(RenameFile("A.TXT", "a.TXT"), DosError::kFileAlreadyExists);
  EXPECT_EQ(dir_.Read("a.txt"), "A");
  EXPECT_EQ(dir_.Read("b.txt"), "B");
  EXPECT_EQ(RenameFile("A.TXT", "C.TXT"), DosError::kNone);
  EXPECT_FALSE(FileExists("A.TXT"));
  EXPECT_TRUE(FileExists("c.txt"));
  EXPECT_EQ(dir_.Read("C.TXT"), "A");
}

// The owner-write bit decides, for root too: a read-only file takes no
// change, a read-only folder no new, replaced or removed name.
TEST_F(DosFilesTest, CheckChangeFollowsTheOwnerWriteBits) {
  dir_.WriteMode("RW/FILE.TXT", "x", 0644);
  dir_.WriteMode("RW/RO.TXT", "x", 0444);
  dir_.Folder("RW/SUB");
  dir_.WriteMode("LOCKED/FILE.TXT", "x", 0644);
  ::chmod(dir_.Host("LOCKED").c_str(), 0555);
  struct Case {
    const char* path;
    DosError in_place, replace;
  } cases[] = {
      {"RW/FILE.TXT", DosError::kNone, DosError::kNone},
      {"RW/NEW.TXT", DosError::kNone, DosError::kNone},
      {"RW/RO.TXT", DosError::kPermissionDenied, DosError::kPermissionDenied},
      {"RW/SUB", DosError::kPermissionDenied, DosError::kPermissionDenied},  // no file
      {"LOCKED/FILE.TXT", DosError::kNone, DosError::kPermissionDenied},
      {"LOCKED/NEW.TXT", DosError::kPermissionDenied, DosError::kPermissionDenied},
      {"MISSING/NEW.TXT", DosError::kNone, DosError::kNone},  // for the open to find
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CheckChange(dir_.Host(c.path), FileChange::kWriteInPlace), c.in_place);
    EXPECT_EQ(CheckChange(dir_.Host(c.path), FileChange::kReplace), c.replace);
  }
}

}  // namespace
