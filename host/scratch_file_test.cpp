// Scratch files: names of the program's own, created exclusively, and the
// clean-up of those a killed process left.
#include "host/scratch_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/temp_drive.h"

namespace {

// Every rejected row breaks one part of the form: ".qx-bat-123-0" is well made but its kind is not
// the "doc" asked for, and ".qx-doc-0-0" has 0 for a process id.
TEST(ScratchFileTest, NamesAreTheProgramsOwn) {
  struct Case {
    const char* name;
    bool scratch;
    int64_t pid;
  } cases[] = {
      {".qx-doc-123-0", true, 123},   {".qx-doc-9-17", true, 9},
      {".qx-bat-123-0", false, 0},    {"TOOLS.$$$", false, 0},
      {".qx-doc-123", false, 0},      {".qx-doc--0", false, 0},
      {".qx-doc-12a-0", false, 0},    {".qx-doc-123-", false, 0},
      {".qx-doc-0-0", false, 0},      {"qx-doc-123-0", false, 0},
  };
  for (const Case& c : cases) {
    // Fresh for each row, so an id left by an earlier name cannot pass for this one's.
    int64_t pid = 0;
    EXPECT_EQ(IsScratchName(c.name, "doc", &pid), c.scratch) << c.name;
    if (c.scratch) {
      EXPECT_EQ(pid, c.pid) << c.name;
    }
  }
}

TEST(ScratchFileTest, EachCreationGetsANewName) {
  TempDrive dir;
  const std::string folder = dir.path().string();
  // Takes number 0 under this process's id beforehand; the read at the end shows that no creation
  // opened or truncated it.
  dir.Write(".qx-doc-" + std::to_string(::getpid()) + "-0", "someone's");
  std::set<std::string> made;
  for (int i = 0; i < 3; ++i) {
    std::string path;
    int fd = CreateScratchFile(folder, "doc", &path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The insert reports false for a path already in the set, so a repeated name fails here.
    EXPECT_TRUE(made.insert(path).second) << path;
  }
  EXPECT_EQ(dir.Read(".qx-doc-" + std::to_string(::getpid()) + "-0"), "someone's");
}

TEST(ScratchFileTest, OnlyTheFilesOfProcessesThatAreGoneAreRemoved) {
  TempDrive dir;
  // A process that has ended, and reaped: its PID names no process.
  pid_t gone = ::fork();
  // Ends the child without running the exit handlers or flushing the stdio buffers it copied from
  // the test process.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // Only `dead` has both the kind asked for and an ended process; each other name lacks at least
  // one.
  const std::string mine = ".qx-doc-" + std::to_string(::getpid()) + "-0";
  const std::string dead = ".qx-doc-" + std::to_string(gone) + "-0";
  const std::string other_kind = ".qx-bat-" + std::to_string(gone) + "-0";
  for (const std::string& name : {mine, dead, other_kind, std::string("TOOLS.$$$")})
    dir.Write(name, "x");
  RemoveStaleScratch(dir.path().string(), "doc");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / mine));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / dead));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / other_kind));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "TOOLS.$$$"));
}

}  // namespace
