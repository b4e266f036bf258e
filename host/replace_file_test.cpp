// Scratch files and ReplaceFile on real files: the names, what a signal or
// a kill leaves, and that whatever fails the old file stays as it was.
#include "host/replace_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Names in order, blank-separated.
std::string Joined(const std::set<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

// A process id that is no process's: a child that has ended and been reaped.
pid_t GonePid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class ScratchFolder : public ::testing::Test {
 protected:
  void TearDown() override {
    fs::permissions(dir_.path(), fs::perms::owner_all, fs::perm_options::add);
  }
  std::string Host(const std::string& name) const { return (dir_.path() / name).string(); }
  // The names in the folder, in order, blank-separated: nothing left beside.
  std::string Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.insert(entry.path().filename().string());
    return Joined(names);
  }
  mode_t Mode(const std::string& name) const {
    struct stat st {};
    ::stat(Host(name).c_str(), &st);
    return st.st_mode & 07777;
  }

  TempDir dir_;
};

TEST(ScratchName, Form) {
  struct Case {
    const char* name;
    bool scratch;
    pid_t pid;
  } cases[] = {
      {".qx-copy-123-0", true, 123},
      {".qx-bat-4194304-17", true, 4194304},
      {".qx-link-1-2", true, 1},
      {"qx-copy-123-0", false, 0},      // not hidden
      {".qx-Copy-123-0", false, 0},     // a kind is lower-case letters
      {".qx--123-0", false, 0},         // and there is one
      {".qx-copy-123", false, 0},       // no number after the process
      {".qx-copy-12a-0", false, 0},
      {".qx-copy-123-0.txt", false, 0},
      {".qx-copy-1234567890-0", false, 0},  // no process id is that long
      {".qx-notes", false, 0},
  };
  for (const Case& c : cases) {
    pid_t pid = 0;
    EXPECT_EQ(IsScratchName(c.name, &pid), c.scratch) << c.name;
    if (c.scratch) {
      EXPECT_EQ(pid, c.pid) << c.name;
    }
  }
}

TEST_F(ScratchFolder, OwnNameExclusiveAndGoneWithTheObject) {
  const std::string own = ".qx-copy-" + std::to_string(::getpid()) + "-";
  // A file already holding the first name is passed over, never touched.
  dir_.Write(own + "0", "already here");
  {
    ScratchFile first, second;
    ASSERT_EQ(first.Create(dir_.path().string(), "copy"), DosError::kNone);
    ASSERT_EQ(second.Create(dir_.path().string(), "copy"), DosError::kNone);
    EXPECT_EQ(first.path(), Host(own + "1"));
    EXPECT_EQ(second.path(), Host(own + "2"));
    EXPECT_EQ(first.Write("new"), DosError::kNone);
    ASSERT_EQ(first.PutInPlace(Host("TARGET")), DosError::kNone);
    EXPECT_EQ(first.path(), "");
  }
  EXPECT_EQ(dir_.Read("TARGET"), "new");
  EXPECT_EQ(dir_.Read(own + "0"), "already here");
  EXPECT_EQ(Names(), own + "0 TARGET");

  ScratchFile missing;
  EXPECT_EQ(missing.Create(Host("NOWHERE"), "copy"), DosError::kFileNotFound);
  EXPECT_EQ(missing.path(), "");
}

TEST_F(ScratchFolder, StaleOnesGoWhenTheFolderIsNextWritten) {
  const std::string gone = std::to_string(GonePid());
  const std::string alive = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  dir_.Write(".qx-copy-" + gone + "-0", "left by a kill");
  dir_.Write(".qx-bat-" + gone + "-3", "left by a kill");
  ASSERT_EQ(::symlink("/nowhere", Host(".qx-link-" + gone + "-0").c_str()), 0);
  fs::create_directory(dir_.path() / (".qx-copy-" + gone + "-1"));  // a folder: not ours
  dir_.Write(".qx-copy-" + alive + "-0", "a live process's");
  dir_.Write(".qx-copy-" + own + "-9", "this process's");
  dir_.Write(".qx-notes", "the user's");
  const std::string kept = Joined({".qx-copy-" + alive + "-0", ".qx-copy-" + gone + "-1",
                                   ".qx-copy-" + own + "-9", ".qx-notes"});

  EXPECT_EQ(RemoveStaleScratchFiles(dir_.path().string()), 3);
  EXPECT_EQ(Names(), kept);

  // Making a scratch file in a folder clears it of stale ones too.
  dir_.Write(".qx-docs-" + gone + "-0", "left by a kill");
  ScratchFile scratch;
  ASSERT_EQ(scratch.Create(dir_.path().string(), "bat"), DosError::kNone);
  scratch.Remove();
  EXPECT_EQ(Names(), kept);
}

// A child makes a scratch file, says so on a pipe and waits; the test then
// ends it by `sig`.
struct Killed {
  int signal = 0;  // what ended the child, 0 when it exited
  bool left = false;  // its scratch file is still there
};

Killed KillWhileHeld(const std::string& folder, int sig, bool ignore_sigterm, bool link) {
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    if (ignore_sigterm) ::signal(SIGTERM, SIG_IGN);
    ScratchFile scratch;
    DosError made = link ? scratch.CreateLink(folder, "link", "/somewhere")
                         : scratch.Create(folder, "copy");
    if (made != DosError::kNone) ::_exit(2);
    (void)!::write(ready[1], "x", 1);
    for (int i = 0; i < 100; ++i) ::usleep(100 * 1000);
    ::_exit(3);
  }
  ::close(ready[1]);
  char byte = 0;
  EXPECT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, sig);
  if (ignore_sigterm) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  Killed killed;
  killed.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (IsScratchName(entry.path().filename().string())) killed.left = true;
  return killed;
}

TEST_F(ScratchFolder, ASignalThatEndsTheProcessRemovesItsScratchFileFirst) {
  struct Case {
    const char* name;
    int sig;
    bool ignore_sigterm;
    bool link;
    int ended_by;
    bool left;
  } cases[] = {
      {"SIGINT", SIGINT, false, false, SIGINT, false},
      {"SIGTERM", SIGTERM, false, false, SIGTERM, false},
      {"SIGHUP", SIGHUP, false, false, SIGHUP, false},
      {"SIGTERM, a link", SIGTERM, false, true, SIGTERM, false},
      // An ignored signal stays ignored: the file is still held when the
      // SIGKILL that follows ends the process.
      {"SIGTERM ignored", SIGTERM, true, false, SIGKILL, true},
      {"SIGKILL", SIGKILL, false, false, SIGKILL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Killed killed = KillWhileHeld(dir_.path().string(), c.sig, c.ignore_sigterm, c.link);
    EXPECT_EQ(killed.signal, c.ended_by);
    EXPECT_EQ(killed.left, c.left);
    // What a SIGKILL leaves is stale at once.
    RemoveStaleScratchFiles(dir_.path().string());
    EXPECT_EQ(Names(), "");
  }
  // Holding a scratch file leaves the signals as they were once it goes.
  struct sigaction before {}, after {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    ScratchFile scratch;
    ASSERT_EQ(scratch.Create(dir_.path().string(), "copy"), DosError::kNone);
  }
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(ScratchFolder, ReplaceKeepsNameModeAndLinks) {
  // Missing: made.
  ASSERT_EQ(ReplaceFile(Host("NEW.TXT"), "one", "docs"), DosError::kNone);
  EXPECT_EQ(dir_.Read("NEW.TXT"), "one");

  // The host name as it is spelt, and the mode.
  dir_.Write("tools.qxd", "old");
  ::chmod(Host("tools.qxd").c_str(), 0640);
  ASSERT_EQ(ReplaceFile(Host("tools.qxd"), "new text", "docs"), DosError::kNone);
  EXPECT_EQ(dir_.Read("tools.qxd"), "new text");
  EXPECT_EQ(Mode("tools.qxd"), 0640u);

  // A symbolic link is written through and stays a link.
  dir_.Write("sub/real.bat", "old");
  fs::create_symlink(dir_.path() / "sub/real.bat", dir_.path() / "LINK.BAT");
  ASSERT_EQ(ReplaceFile(Host("LINK.BAT"), "through", "bat"), DosError::kNone);
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "LINK.BAT"));
  EXPECT_EQ(dir_.Read("sub/real.bat"), "through");

  // A hard link: both names get the new bytes, shorter or longer.
  dir_.Write("QX.BAT", "old bytes, and more");
  fs::create_hard_link(dir_.path() / "QX.BAT", dir_.path() / "OTHER.BAT");
  ASSERT_EQ(ReplaceFile(Host("QX.BAT"), "short", "bat"), DosError::kNone);
  EXPECT_EQ(dir_.Read("OTHER.BAT"), "short");
  ASSERT_EQ(ReplaceFile(Host("QX.BAT"), std::string(5000, 'L'), "bat"), DosError::kNone);
  EXPECT_EQ(dir_.Read("OTHER.BAT"), std::string(5000, 'L'));
  EXPECT_EQ(fs::hard_link_count(dir_.path() / "QX.BAT"), 2u);

  EXPECT_EQ(Names(), "LINK.BAT NEW.TXT OTHER.BAT QX.BAT sub tools.qxd");
}

TEST_F(ScratchFolder, AFailedReplaceLeavesTheFileAsItWas) {
  const std::string old = std::string(3000, 'o');
  struct Case {
    const char* name;
    bool exists;          // the file is there before
    bool hard_link;       // with a second name
    mode_t file_mode;
    mode_t folder_mode;
    unsigned long size_limit;  // 0: none
    size_t new_size;
    DosError error;
    const char* refused;  // "file", "folder" or ""
  } cases[] = {
      {"read-only file", true, false, 0444, 0755, 0, 10, DosError::kPermissionDenied, "file"},
      {"read-only folder, no file", false, false, 0644, 0555, 0, 10,
       DosError::kPermissionDenied, "folder"},
      {"read-only folder, writable file", true, false, 0644, 0555, 0, 10, DosError::kNone, ""},
      {"full disk beside", true, false, 0644, 0755, 2000, 4000, DosError::kDiskFull, "file"},
      {"full disk, no file", false, false, 0644, 0755, 2000, 4000, DosError::kDiskFull, "file"},
      {"full disk in place, hard link", true, true, 0644, 0755, 3500, 4000, DosError::kDiskFull,
       "file"},
      {"full disk in place, read-only folder", true, false, 0644, 0555, 3500, 4000,
       DosError::kDiskFull, "file"},
  };
  const std::string file = Host("DOCS.QXD");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod(dir_.path().c_str(), 0755);
    fs::remove(file);
    fs::remove(dir_.path() / "SECOND");
    if (c.exists) {
      dir_.Write("DOCS.QXD", old);
      ::chmod(file.c_str(), c.file_mode);
      if (c.hard_link) fs::create_hard_link(file, dir_.path() / "SECOND");
    }
    ::chmod(dir_.path().c_str(), c.folder_mode);
    const std::string bytes(c.new_size, 'n');
    ReplaceRefusal refused;
    DosError error;
    if (c.size_limit != 0) {
      ScopedFileSizeLimit full(c.size_limit);
      error = ReplaceFile(file, bytes, "docs", &refused);
    } else {
      error = ReplaceFile(file, bytes, "docs", &refused);
    }
    EXPECT_EQ(error, c.error);
    const std::string refuser = std::string(c.refused) == "file"     ? file
                                : std::string(c.refused) == "folder" ? dir_.path().string()
                                                                     : "";
    EXPECT_EQ(refused.host_path, refuser);
    EXPECT_EQ(fs::exists(file), c.exists);
    if (c.exists) {
      EXPECT_EQ(dir_.Read("DOCS.QXD"), error == DosError::kNone ? bytes : old);
    }
    EXPECT_EQ(Names(), !c.exists ? "" : c.hard_link ? "DOCS.QXD SECOND" : "DOCS.QXD");
  }
}

}  // namespace
