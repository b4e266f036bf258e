// Faults on real files: a full disk (a file-size limit with SIGXFSZ ignored,
// in a child process), a process killed part way, read-only files and
// folders. Whatever happens, the user's documentation text stays whole, byte
// for byte, in the documentation file or its backup, the next start comes up
// and builds the index, and QX.BAT keeps its bytes unless it is written
// whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/menu_state.h"
#include "docs/index.h"
#include "host/console.h"
#include "host/dos_channels.h"
#include "host/dos_files.h"
#include "host/dos_paths.h"
#include "launch/launcher.h"
#include "tests/support/doc_fixture.h"
#include "tests/support/launcher_fixture.h"

namespace {

constexpr int kTrailerBytes = 2004;

// How a child process ended, and what it wrote on standard error.
struct ChildEnd {
  bool exited = false;
  int status = -1;  // the exit status, when it exited
  int signal = 0;   // the signal that ended it, when one did
  std::string error_output;
};

// Two files' bytes equal, or where they first differ.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure()
         << got.size() << " bytes where " << want.size() << " were expected, first different at "
         << at << ": \"" << got.substr(at, 24) << "\" instead of \"" << want.substr(at, 24)
         << "\"";
}

// True while the child `pid` has not ended (it is not reaped).
bool StillRunning(pid_t pid) {
  siginfo_t info = {};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// Runs `body` in a child process whose files may grow to `file_limit` bytes
// (SIGXFSZ ignored, so a write past the limit fails as on a full disk).
// `watch`, when given, runs in the parent while the child runs, with its pid.
ChildEnd RunInChild(const std::function<void()>& body, rlim_t file_limit = RLIM_INFINITY,
                    const std::function<void(pid_t)>& watch = nullptr) {
  // A pipe, not a file: the file-size limit would cut a file short.
  int error_pipe[2];
  if (::pipe(error_pipe) != 0) return {};
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(error_pipe[0]);
    ::dup2(error_pipe[1], STDERR_FILENO);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {file_limit, file_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    body();
    ::_exit(0);
  }
  ::close(error_pipe[1]);
  if (watch) watch(pid);
  ChildEnd end;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(error_pipe[0], buffer, sizeof buffer)) > 0)
    end.error_output.append(buffer, static_cast<size_t>(n));
  ::close(error_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  end.exited = WIFEXITED(status);
  end.status = end.exited ? WEXITSTATUS(status) : -1;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

// A documentation file of `lines` lines that the normaliser changes (each has
// trailing blanks and leading blanks) and a marker every 100 lines.
std::string DocumentationText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    if (i % 100 == 0) text += "@@@\\\r\n@@@P" + std::to_string(i / 100) + "\r\n";
    text += "         Line " + std::to_string(i) + " of the documentation.   \r\n";
  }
  return text;
}

class DocFaultTest : public DocTest {
 protected:
  // The start-up step that opens the documentation, as a fresh process does.
  void StartUp(bool rebuild = false) {
    Restart();
    Menu.RebuildIndex = rebuild ? kTrue : kFalse;
    OpenDocumentation();
  }
  bool ToolsFileExists(const std::string& name) const {
    return std::filesystem::exists(dir_.path() / "TOOLS" / name);
  }
  // The menu's own scratch files in C:\TOOLS, and the size of the largest.
  int ScratchFiles(uintmax_t* largest = nullptr) const {
    int count = 0;
    if (largest != nullptr) *largest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "TOOLS")) {
      if (!entry.path().filename().string().starts_with(".qx-doc-")) continue;
      ++count;
      std::error_code error;
      uintmax_t size = std::filesystem::file_size(entry.path(), error);
      if (largest != nullptr && !error) *largest = std::max(*largest, size);
    }
    return count;
  }
  // The documentation file a clean build makes from `text`.
  std::string IndexedFrom(const std::string& text) {
    WriteDoc(text);
    std::filesystem::remove(dir_.path() / "TOOLS/TOOLS.BAK");
    StartUp();
    std::string indexed = Doc();
    CloseAllChannels();
    return indexed;
  }
  // The state every fault must leave for the next start: that start comes
  // up, builds the index, and ends with the file a clean build makes.
  void ExpectNextStartRebuilds(const std::string& original, const std::string& indexed) {
    CloseAllChannels();
    ChildEnd end = RunInChild([this] {
      StartUp();
      if (Menu.DocAvailable != kTrue) ::_exit(2);
    });
    EXPECT_TRUE(end.exited && end.status == 0) << end.status << " " << end.error_output;
    EXPECT_TRUE(SameBytes(Doc(), indexed));
    // The backup is the original, or (after a build that got as far as the
    // rename) the normalised text without its trailer.
    EXPECT_TRUE(SameBytes(Backup(), original));
    EXPECT_EQ(ScratchFiles(), 0);
  }
};

TEST_F(DocFaultTest, ARebuildOnAFullDiskKeepsTheTextAndTheNextStartRebuilds) {
  const std::string original = DocumentationText(3000);
  const std::string indexed = IndexedFrom(original);
  const auto normalised = static_cast<rlim_t>(indexed.size() - kTrailerBytes);
  // Limits that stop the build while the new text is written, just before
  // and after its last byte, and inside the trailer.
  const rlim_t limits[] = {0,          1,          4096,           normalised / 2,
                           normalised, normalised + 1, normalised + 7, normalised + 1000,
                           normalised + kTrailerBytes - 1};
  for (rlim_t limit : limits) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    CloseAllChannels();
    WriteDoc(original);
    std::filesystem::remove(dir_.path() / "TOOLS/TOOLS.BAK");
    // The menu comes up on the file as it is, without an index, and says
    // why as it ends.
    ChildEnd end = RunInChild(
        [this] {
          StartUp();
          bool noticed = EndNotices().size() == 1 &&
                         EndNotices()[0].find("Disk full: C:\\TOOLS\\TOOLS.QXD") != std::string::npos;
          ::_exit(Menu.DocAvailable == kTrue && Menu.IndexNames.empty() && noticed ? 0 : 3);
        },
        limit);
    EXPECT_TRUE(end.exited && end.status == 0) << end.status << " " << end.error_output;
    EXPECT_TRUE(SameBytes(Doc(), original));
    EXPECT_FALSE(ToolsFileExists("TOOLS.BAK"));
    EXPECT_EQ(ScratchFiles(), 0);
    ExpectNextStartRebuilds(original, indexed);
  }
}

TEST_F(DocFaultTest, ARebuildKilledAtAnyMomentKeepsTheTextAndTheNextStartRebuilds) {
  const std::string original = DocumentationText(30000);
  const std::string indexed = IndexedFrom(original);
  const std::filesystem::path tools = dir_.path() / "TOOLS";
  auto size_of = [](const std::filesystem::path& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
  };
  auto scratch_size = [this] {
    uintmax_t largest = 0;
    ScratchFiles(&largest);
    return largest;
  };
  // Moments of the build, each the first state the parent sees: so many
  // bytes of new text written (some thousands of lines each), the backup
  // made, the new file in place.
  struct Moment {
    const char* name;
    std::function<bool()> reached;
  } moments[] = {
      {"first lines written", [&] { return scratch_size() > 0; }},
      {"a third written", [&] { return scratch_size() >= indexed.size() / 3; }},
      {"all but the last buffer written",
       [&] { return scratch_size() + 256 * 1024 >= indexed.size(); }},
      {"new text whole", [&] { return scratch_size() == indexed.size(); }},
      {"backup made", [&] { return std::filesystem::exists(tools / "TOOLS.BAK"); }},
      {"new file in place", [&] { return size_of(tools / "TOOLS.QXD") == indexed.size(); }},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    CloseAllChannels();
    WriteDoc(original);
    std::filesystem::remove(tools / "TOOLS.BAK");
    ChildEnd end = RunInChild([this] { StartUp(); }, RLIM_INFINITY, [&](pid_t pid) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!moment.reached() && StillRunning(pid) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      ::kill(pid, SIGKILL);
    });
    EXPECT_TRUE(end.signal == SIGKILL || end.status == 0);
    // At every moment the documentation file is whole: the old or the new.
    EXPECT_TRUE(Doc() == original || Doc() == indexed);
    ExpectNextStartRebuilds(original, indexed);
  }
}

// Two menus started at once on one folder both build the index: whichever
// ends last, the file is the indexed text, the user's original bytes stay in
// the backup, and no scratch file is left.
TEST_F(DocFaultTest, TwoMenusBuildingAtOnceNeverLoseTheText) {
  const std::string original = DocumentationText(3000);
  const std::string indexed = IndexedFrom(original);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CloseAllChannels();
    WriteDoc(original);
    std::filesystem::remove(dir_.path() / "TOOLS/TOOLS.BAK");
    // Both children wait on one pipe, so they start building together.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    auto menu = [&] {
      ::close(go[1]);
      char byte;
      (void)!::read(go[0], &byte, 1);
      StartUp();
      ::_exit(Menu.DocAvailable == kTrue && !Menu.IndexNames.empty() ? 0 : 3);
    };
    std::fflush(nullptr);
    pid_t first = ::fork();
    if (first == 0) menu();
    pid_t second = ::fork();
    if (second == 0) menu();
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t pid : {first, second}) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(SameBytes(Doc(), indexed));
    EXPECT_TRUE(SameBytes(Backup(), original));
    EXPECT_EQ(ScratchFiles(), 0);
  }
}

// Files that look like a build's leftovers but are the user's own (a
// "TOOLS.$$$" of theirs, a backup without its documentation file) are never
// taken for one: nothing is renamed, deleted or written.
TEST_F(DocFaultTest, TheUsersFilesAreNeverTakenForABuildsLeftovers) {
  const std::string original = DocumentationText(50);
  const std::string users = "the user's own file\r\n";
  struct Case {
    const char* name;
    bool doc_there;
  } cases[] = {{"a backup and a .$$$ without the file", false},
               {"a .$$$ beside a file that is indexed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAllChannels();
    std::filesystem::remove(dir_.path() / "TOOLS/TOOLS.QXD");
    std::filesystem::remove(dir_.path() / "TOOLS/TOOLS.BAK");
    if (c.doc_there) WriteDoc(original);
    dir_.Write("TOOLS/TOOLS.BAK", original);
    dir_.Write("TOOLS/TOOLS.$$$", users);
    StartUp();
    EXPECT_EQ(Menu.DocAvailable, c.doc_there ? kTrue : kFalse);
    EXPECT_EQ(ToolsFiles(), c.doc_there ? (std::vector<std::string>{"TOOLS.$$$", "TOOLS.BAK",
                                                                    "TOOLS.QXD"})
                                        : (std::vector<std::string>{"TOOLS.$$$", "TOOLS.BAK"}));
    EXPECT_EQ(dir_.Read("TOOLS/TOOLS.$$$"), users);
    EXPECT_EQ(Backup(), original);
  }
}

// A read-only documentation file, or one in a read-only folder, is never
// rewritten: with a trailer it is shown; when it needs an index the run ends
// with an error that names the file, and nothing changes.
TEST_F(DocFaultTest, ReadOnlyDocumentationIsShownOrRefusedNeverRewritten) {
  const std::string original = DocumentationText(50);
  const std::string indexed = IndexedFrom(original);
  const std::filesystem::path tools = dir_.path() / "TOOLS";
  struct Case {
    const char* name;
    bool file_read_only;
    bool folder_read_only;
    bool indexed;  // the file already has its trailer
    const char* message;  // "" when the run goes on
  } cases[] = {
      {"read-only file with a trailer", true, false, true, ""},
      {"read-only file without a trailer", true, false, false,
       "Permission denied: C:\\TOOLS\\TOOLS.QXD"},
      {"read-only folder, file with a trailer", false, true, true, ""},
      {"read-only folder, file without a trailer", false, true, false,
       "Permission denied: C:\\TOOLS\\TOOLS."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAllChannels();
    ::chmod(tools.c_str(), 0755);
    std::filesystem::remove(tools / "TOOLS.BAK");
    const std::string before = c.indexed ? indexed : original;
    WriteDoc(before);
    ::chmod((tools / "TOOLS.QXD").c_str(), c.file_read_only ? 0444 : 0644);
    ::chmod(tools.c_str(), c.folder_read_only ? 0555 : 0755);
    ChildEnd end = RunInChild([this] {
      StartUp();
      // The documentation is there to show.
      if (Menu.DocAvailable != kTrue || Menu.IndexNames.empty()) ::_exit(2);
    });
    ::chmod(tools.c_str(), 0755);
    if (*c.message == '\0') {
      EXPECT_TRUE(end.exited && end.status == 0) << end.status << " " << end.error_output;
    } else {
      EXPECT_TRUE(end.exited && end.status == 1) << end.status;
      EXPECT_NE(end.error_output.find(c.message), std::string::npos) << end.error_output;
    }
    EXPECT_TRUE(SameBytes(Doc(), before));
    EXPECT_EQ(ToolsFiles(), (std::vector<std::string>{"TOOLS.QXD"}));
    struct stat st {};
    ASSERT_EQ(::stat((tools / "TOOLS.QXD").c_str(), &st), 0);
    EXPECT_EQ((st.st_mode & S_IWUSR) == 0, c.file_read_only);
    ::chmod((tools / "TOOLS.QXD").c_str(), 0644);
  }
}

// QX.BAT on faults: the launcher's one write either writes all 2000 bytes or
// none, and a failure is a message that names the file.
class BatchFaultTest : public LauncherFixture {
 protected:
  std::filesystem::path Batch() const { return BatchPath(); }
};

TEST_F(BatchFaultTest, AFullDiskLeavesQxBatAsItWas) {
  const std::string old_short = "@ECHO OFF\r\nC:\\HOME\\QX_PGM %1 %2 %3\r\n";
  struct Case {
    const char* name;
    bool exists;
    std::string bytes;  // of the existing file
    rlim_t limit;
  } cases[] = {
      {"missing, nothing may be written", false, "", 0},
      {"missing, half may be written", false, "", 1000},
      {"shorter than 2000 bytes", true, old_short, 1000},
      {"shorter, one byte short of room", true, old_short, 1999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Batch());
    if (c.exists) dir_.Write("HOME/QX.BAT", c.bytes);
    ChildEnd end = RunInChild([] { LaunchProgram("SYSTEM"); }, c.limit);
    EXPECT_TRUE(end.exited && end.status == 1) << end.status;
    EXPECT_NE(end.error_output.find("Disk full: C:\\HOME\\QX.BAT"), std::string::npos)
        << end.error_output;
    EXPECT_EQ(std::filesystem::exists(Batch()), c.exists);
    if (c.exists) {
      EXPECT_EQ(dir_.Read("HOME/QX.BAT"), c.bytes);
    }
  }
  // With room for it, a missing QX.BAT is made whole.
  std::filesystem::remove(Batch());
  ChildEnd end = RunInChild([] { LaunchProgram("SYSTEM"); }, 2000);
  EXPECT_TRUE(end.exited && end.status == 0) << end.error_output;
  EXPECT_EQ(std::filesystem::file_size(Batch()), 2000u);
}

// The DOS rules of a folder whose owner-write bit is clear: nothing is made,
// removed or renamed in it, though its files may still be written.
TEST(ReadOnlyFolderTest, RefusesNewNamesButLetsFilesBeWritten) {
  TempDrive dir;
  dir.Write("RO/OLD.TXT", "old\r\n");
  dir.Write("RW/KEEP.TXT", "keep\r\n");
  ASSERT_EQ(dir.Restart(""), DosError::kNone);
  ::chmod((dir.path() / "RO").c_str(), 0555);
  EXPECT_EQ(OpenFile(4, "C:\\RO\\NEW.TXT", OpenMode::kOutput), DosError::kPermissionDenied);
  EXPECT_EQ(OpenFile(4, "C:\\RO\\NEW.TXT", OpenMode::kRecords), DosError::kPermissionDenied);
  EXPECT_EQ(DeleteFiles("C:\\RO\\OLD.TXT"), DosError::kPermissionDenied);
  EXPECT_EQ(DeleteFiles("C:\\RO\\*.*"), DosError::kPermissionDenied);
  EXPECT_EQ(RenameFile("C:\\RO\\OLD.TXT", "C:\\RO\\NEW.TXT"), DosError::kPermissionDenied);
  EXPECT_EQ(RenameFile("C:\\RW\\KEEP.TXT", "C:\\RO\\KEEP.TXT"), DosError::kPermissionDenied);
  EXPECT_EQ(RenameFile("C:\\RO\\OLD.TXT", "C:\\RW\\OLD.TXT"), DosError::kPermissionDenied);
  // An existing file in it can be read and written.
  ASSERT_EQ(OpenFile(4, "C:\\RO\\OLD.TXT", OpenMode::kAppend), DosError::kNone);
  EXPECT_EQ(WriteLine(4, "more"), DosError::kNone);
  EXPECT_EQ(CloseChannel(4), DosError::kNone);
  ::chmod((dir.path() / "RO").c_str(), 0755);
  EXPECT_EQ(dir.Read("RO/OLD.TXT"), "old\r\nmore\r\n");
  EXPECT_EQ(dir.Read("RW/KEEP.TXT"), "keep\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "RO/NEW.TXT"));
}

}  // namespace
