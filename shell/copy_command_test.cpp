// COPY on real temporary drives: what a failed copy leaves, and what a copy
// onto an existing file keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/messages.h"
#include "tests/support/fake_shell_host.h"
#include "tests/support/temp_drive.h"
#include "tests/support/test_support.h"

namespace {

// A copy that cannot be finished (the disk full, here the file-size limit)
// leaves the file it was to replace as it was, and no part of a new one; a
// copy onto the same file through another drive letter is refused.
TEST(ShellCopy, AFailedCopyLeavesTheOldFileWhole) {
  TempDrive drive({{'C', ""}, {'D', ""}}, "");
  ASSERT_EQ(drive.init(), DosError::kNone);
  drive.Write("BIG.DAT", std::string(100000, 'b'));
  drive.Write("OLD.DAT", "old");
  FakeHost host;
  Interpreter interpreter(&host);
  {
    ScopedFileSizeLimit full(1000);
    interpreter.RunLines(
        std::make_unique<ListReader>(std::vector<std::string>{
            "@ECHO OFF", "COPY BIG.DAT OLD.DAT", "COPY BIG.DAT NEW.DAT", "COPY OLD.DAT D:\\"}),
        {"T"});
  }
  EXPECT_EQ(host.output, std::string(kInsufficientDiskSpace) + "\n        0 file(s) copied\n" +
                             std::string(kInsufficientDiskSpace) + "\n        0 file(s) copied\n" +
                             std::string(kCopiedOntoItself) + "\n        0 file(s) copied\n");
  EXPECT_EQ(Tree(drive.path()),
            (std::map<std::string, std::string>{{"BIG.DAT", std::string(100000, 'b')},
                                                {"OLD.DAT", "old"}}));
}

// COPY onto an existing file replaces its bytes only: its mode stays, a link
// stays a link and the file it leads to gets the bytes, nothing is left beside.
TEST(ShellCopy, OntoAnExistingFileKeepsItsModeAndItsLink) {
  TempDrive drive;
  drive.Write("A.TXT", "new");
  drive.WriteMode("OLD.TXT", "old", 0640);
  drive.Write("SUB/REAL.TXT", "real");
  std::filesystem::create_symlink("SUB/REAL.TXT", drive.path() / "LINK.TXT");
  FakeHost host;
  Interpreter interpreter(&host);
  interpreter.RunLines(std::make_unique<ListReader>(std::vector<std::string>{
                           "@ECHO OFF", "COPY A.TXT OLD.TXT > NUL", "COPY A.TXT LINK.TXT > NUL"}),
                       {"T"});
  EXPECT_EQ(host.output, "");
  struct stat info {};
  ASSERT_EQ(::stat(drive.Host("OLD.TXT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_TRUE(std::filesystem::is_symlink(drive.path() / "LINK.TXT"));
  EXPECT_EQ(drive.Read("SUB/REAL.TXT"), "new");
  EXPECT_EQ(drive.Read("OLD.TXT"), "new");
  std::vector<std::string> names;
  for (const char* folder : {"", "SUB"})
    for (const auto& entry : std::filesystem::directory_iterator(drive.path() / folder))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "LINK.TXT", "OLD.TXT", "REAL.TXT", "SUB"}));
}

}  // namespace
