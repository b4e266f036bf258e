// Tests of the DOS file channels on a temporary drive D:: the line reader's
// rules on byte fixtures, append, records, positions and sizes, and every
// error a caller of the channels or the file services can meet.
#include "host/dos_channels.h"

#include "host/dos_files.h"
#include "host/dos_paths.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_drive.h"

namespace {

// Drive D: is a fresh temporary folder and the current directory.
class DosChannelsTest : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    ASSERT_EQ(dir_.init(), DosError::kNone);
  }
  void MakeReadOnly(const std::string& name) {
    ::chmod((dir_.path() / name).c_str(), 0444);
  }

  // Every line of a file, read while AtEnd says more follows, from byte
  // `position` (counted from 1) on; the read after the last must report the
  // end. ReadLineView must give the same lines as ReadLine.
  std::vector<std::string> ReadAll(const std::string& name, int32_t position = 0,
                                   size_t most = 100) {
    std::vector<std::string> lines = ReadAllWith(name, position, most, false);
    EXPECT_EQ(ReadAllWith(name, position, most, true), lines) << "ReadLineView";
    return lines;
  }
  std::vector<std::string> ReadAllWith(const std::string& name, int32_t position, size_t most,
                                       bool views) {
    std::vector<std::string> lines;
    EXPECT_EQ(OpenFile(2, name, OpenMode::kInput), DosError::kNone);
    if (position > 0) {
      EXPECT_EQ(SetPosition(2, position), DosError::kNone);
    }
    std::string line;
    std::string_view view;
    while (!AtEnd(2)) {
      EXPECT_EQ(views ? ReadLineView(2, &view) : ReadLine(2, &line), DosError::kNone);
      lines.emplace_back(views ? view : line);
      if (lines.size() > most) break;
    }
    EXPECT_EQ(views ? ReadLineView(2, &view) : ReadLine(2, &line), DosError::kInputPastEnd);
    EXPECT_EQ(CloseChannel(2), DosError::kNone);
    return lines;
  }

  TempDrive dir_{{{'D', ""}}, ""};
};

// Runs `body` in a child process whose files may grow to `limit` bytes, with
// SIGXFSZ ignored so that a write past it fails with EFBIG; its result is the
// child's exit status.
int InChildWithFileLimit(rlim_t limit, const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Repeat(size_t n, char c) { return std::string(n, c); }

TEST_F(DosChannelsTest, ReadLineFollowsTheTextRules) {
  const std::string x32767 = Repeat(32767, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"cr lf ends a line", "a\r\nb\r\n", {"a", "b"}},
      {"cr alone ends a line", "a\rb\r", {"a", "b"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"lf alone ends a line", "a\nb\n", {"a", "b"}},
      {"lf lines and cr lf lines mixed", "a\nb\r\n\nc", {"a", "b", "", "c"}},
      {"a cr after an lf ends an empty line", "a\n\rb\r", {"a", "", "b"}},
      {"lf lines with tabs and control codes", "\ta\x01\nb\t\n", {"\ta\x01", "b\t"}},
      {"nul is dropped", std::string("a\0b\r\n\0", 7), {"ab"}},
      {"nul between lf and cr", std::string("a\n\0\rb\r", 6), {"a", "", "b"}},
      {"nul before an lf", std::string("a\0\nb", 5), {"a", "b"}},
      {"nul between cr and lf", std::string("a\r\0\nb", 5), {"a", "b"}},
      {"nul on several lines", std::string("a\0\r\nbb\r\n\0c\r\nd\x1a", 15), {"a", "bb", "c", "d"}},
      {"ctrl-z ends the file", "a\r\nb\x1a" "c\r\n", {"a", "b"}},
      {"ctrl-z at a line start", "a\r\n\x1a\r\nb", {"a"}},
      {"last line without cr", "a\r\nb", {"a", "b"}},
      {"only nul and ctrl-z", std::string("\0\0\x1a", 3), {}},
      {"empty file", "", {}},
      {"40000 characters in two pieces", Repeat(40000, 'x') + "\r\ny",
       {x32767, Repeat(7233, 'x'), "y"}},
      {"32767 characters are whole", x32767 + "\r\nz", {x32767, "z"}},
      {"32767 characters before an lf are whole", x32767 + "\nz", {x32767, "z"}},
      {"an lf after 32766 characters", Repeat(32766, 'x') + "\n\rb\r",
       {Repeat(32766, 'x'), "", "b"}},
      {"lf across a buffer boundary", Repeat(131071, 'x') + "\nz",
       {x32767, x32767, x32767, x32767, "xxx", "z"}},
      // The CR ends the first read buffer and its LF starts the next.
      {"cr lf across a buffer boundary", Repeat(131071, 'x') + "\r\nz",
       {x32767, x32767, x32767, x32767, "xxx", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("T.TXT", c.bytes);
    EXPECT_EQ(ReadAll("T.TXT"), c.lines);
  }
}

TEST_F(DosChannelsTest, AppendStartsOnAFinalCtrlZ) {
  const std::string far_ctrl_z = "a\x1a" + Repeat(200, 'b');
  struct Case {
    const char* name;
    bool exists;
    std::string before;
    std::string after;
  } cases[] = {
      {"missing file is created", false, "", "new\r\n"},
      {"after the last byte", true, "abc\r\n", "abc\r\nnew\r\n"},
      {"on a final ctrl-z", true, "abc\r\n\x1a", "abc\r\nnew\r\n"},
      {"on the first ctrl-z of the last 128 bytes", true, "abc\x1axyz\x1a", "abcnew\r\n"},
      {"a ctrl-z earlier stays", true, far_ctrl_z, far_ctrl_z + "new\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.path() / "LOG.TXT");
    if (c.exists) dir_.Write("LOG.TXT", c.before);
    ASSERT_EQ(OpenFile(3, "LOG.TXT", OpenMode::kAppend), DosError::kNone);
    EXPECT_EQ(WriteLine(3, "new"), DosError::kNone);
    EXPECT_EQ(CloseChannel(3), DosError::kNone);
    EXPECT_EQ(dir_.Read("LOG.TXT"), c.after);
  }
}

TEST_F(DosChannelsTest, RecordsOverwriteInPlaceAndNeverTruncate) {
  dir_.Write("QX.BAT", Repeat(300, 'o'));
  ASSERT_EQ(OpenFile(5, "QX.BAT", OpenMode::kRecords), DosError::kNone);
  std::string line;
  ASSERT_EQ(ReadLine(5, &line), DosError::kNone);  // fills the read-ahead
  EXPECT_EQ(WriteRecords(5, 2, Repeat(80, 'r')), DosError::kNone);
  int32_t size = 0;
  EXPECT_EQ(FileSize(5, &size), DosError::kNone);
  EXPECT_EQ(size, 300);
  ASSERT_EQ(SetPosition(5, 81), DosError::kNone);
  ASSERT_EQ(ReadLine(5, &line), DosError::kNone);
  EXPECT_EQ(line, Repeat(80, 'r') + Repeat(140, 'o'));
  EXPECT_EQ(CloseChannel(5), DosError::kNone);
  EXPECT_EQ(dir_.Read("QX.BAT"), Repeat(80, 'o') + Repeat(80, 'r') + Repeat(140, 'o'));

  // A missing record file is created; records past its end extend it.
  ASSERT_EQ(OpenFile(5, "NEW.BAT", OpenMode::kRecords), DosError::kNone);
  EXPECT_EQ(WriteRecords(5, 2, Repeat(160, 'n')), DosError::kNone);
  EXPECT_EQ(CloseChannel(5), DosError::kNone);
  EXPECT_EQ(dir_.Read("NEW.BAT"), std::string(80, '\0') + Repeat(160, 'n'));
}

TEST_F(DosChannelsTest, OutputEmptiesAndCountsUnwrittenBytes) {
  dir_.Write("OUT.TXT", "old contents\r\n");
  ASSERT_EQ(OpenFile(4, "OUT.TXT", OpenMode::kOutput), DosError::kNone);
  EXPECT_EQ(WriteLine(4, "one"), DosError::kNone);
  EXPECT_EQ(WriteLine(4, ""), DosError::kNone);
  int32_t size = 0;
  EXPECT_EQ(FileSize(4, &size), DosError::kNone);
  EXPECT_EQ(size, 7);
  EXPECT_EQ(CloseChannel(4), DosError::kNone);
  EXPECT_EQ(dir_.Read("OUT.TXT"), "one\r\n\r\n");

  // Many lines go out in large writes and all arrive, in order.
  ASSERT_EQ(OpenFile(4, "OUT.TXT", OpenMode::kOutput), DosError::kNone);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    std::string text = std::to_string(i) + Repeat(static_cast<size_t>(i % 50), '-');
    EXPECT_EQ(WriteLine(4, text), DosError::kNone);
    expected += text + "\r\n";
  }
  EXPECT_EQ(FileSize(4, &size), DosError::kNone);
  EXPECT_EQ(size, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(CloseChannel(4), DosError::kNone);
  EXPECT_EQ(dir_.Read("OUT.TXT"), expected);
}

TEST_F(DosChannelsTest, SizeAndPositionDoNotDisturbReading) {
  dir_.Write("DOC.QXD", "hello\r\nworld\r\n");
  ASSERT_EQ(OpenFile(2, "doc.qxd", OpenMode::kInput), DosError::kNone);
  EXPECT_EQ(ChannelPath(2), "D:\\DOC.QXD");
  std::string line;
  ASSERT_EQ(ReadLine(2, &line), DosError::kNone);
  int32_t size = 0;
  EXPECT_EQ(FileSize(2, &size), DosError::kNone);
  EXPECT_EQ(size, 14);
  ASSERT_EQ(ReadLine(2, &line), DosError::kNone);
  EXPECT_EQ(line, "world");
  EXPECT_TRUE(AtEnd(2));
  ASSERT_EQ(SetPosition(2, 3), DosError::kNone);
  EXPECT_FALSE(AtEnd(2));
  ASSERT_EQ(ReadLine(2, &line), DosError::kNone);
  EXPECT_EQ(line, "llo");
  ASSERT_EQ(SetPosition(2, 100), DosError::kNone);
  EXPECT_EQ(ReadLine(2, &line), DosError::kInputPastEnd);
}

// After a positioning the reads start small and grow, so their buffer ends
// fall in other places than those of a read from the start: whatever the
// place, the lines are those of a file that begins there.
TEST_F(DosChannelsTest, ReadingAfterAPositionIsReadingAFileThatStartsThere) {
  std::string bytes;
  for (int i = 0; bytes.size() < 70000; ++i) {
    bytes += std::string(static_cast<size_t>(i * 37 % 300), static_cast<char>('a' + i % 26));
    if (i % 17 == 0) bytes += std::string("\0n\nl\n\r", 6);  // a NUL, an LF, a CR after it
    bytes += i % 5 == 0 ? "\r" : "\r\n";
  }
  bytes += std::string(40000, 'L') + "\r\nlast";
  dir_.Write("BIG.TXT", bytes);
  const auto size = static_cast<int32_t>(bytes.size());
  for (int32_t position : {1, 2, 4095, 4096, 4097, 4098, 12287, 12288, 12289, 28000, 61441,
                           size - 40010, size}) {
    SCOPED_TRACE(position);
    dir_.Write("PART.TXT", bytes.substr(static_cast<size_t>(position - 1)));
    EXPECT_EQ(ReadAll("BIG.TXT", position, 5000), ReadAll("PART.TXT", 0, 5000));
  }
}

TEST_F(DosChannelsTest, EveryErrorIsReachableAndNamed) {
  dir_.Write("RO.TXT", "read only\r\n");
  MakeReadOnly("RO.TXT");
  dir_.Write("EMPTY.TXT", "");
  dir_.Write("A.TXT", "a");
  dir_.Write("B.TXT", "b");
  std::filesystem::create_directory(dir_.path() / "FOLDER");
  struct Case {
    const char* name;
    std::function<DosError()> run;
    DosError error;
    const char* text;
  } cases[] = {
      {"missing file", [] { return OpenFile(1, "NOFILE.TXT", OpenMode::kInput); },
       DosError::kFileNotFound, "File not found"},
      {"delete without a match", [] { return DeleteFiles("*.XYZ"); }, DosError::kFileNotFound,
       "File not found"},
      {"rename of a missing file", [] { return RenameFile("NONE.TXT", "X.TXT"); },
       DosError::kFileNotFound, "File not found"},
      {"missing folder", [] { return OpenFile(1, "NODIR\\X.TXT", OpenMode::kOutput); },
       DosError::kPathNotFound, "Path not found"},
      {"delete in a missing folder", [] { return DeleteFiles("NODIR\\*.*"); },
       DosError::kPathNotFound, "Path not found"},
      {"rename onto an existing name", [] { return RenameFile("A.TXT", "B.TXT"); },
       DosError::kFileAlreadyExists, "File already exists"},
      {"record 0",
       [] {
         (void)OpenFile(1, "REC.BAT", OpenMode::kRecords);
         return WriteRecords(1, 0, std::string(80, ' '));
       },
       DosError::kBadRecordNumber, "Bad record number"},
      {"position 0",
       [] {
         (void)OpenFile(1, "A.TXT", OpenMode::kInput);
         return SetPosition(1, 0);
       },
       DosError::kBadRecordNumber, "Bad record number"},
      {"read past the end",
       [] {
         (void)OpenFile(1, "EMPTY.TXT", OpenMode::kInput);
         std::string line;
         return ReadLine(1, &line);
       },
       DosError::kInputPastEnd, "Input past end of file"},
      {"channel opened twice",
       [] {
         (void)OpenFile(1, "A.TXT", OpenMode::kInput);
         return OpenFile(1, "B.TXT", OpenMode::kInput);
       },
       DosError::kFileAlreadyOpen, "File already open"},
      {"read-only opened for writing", [] { return OpenFile(1, "RO.TXT", OpenMode::kOutput); },
       DosError::kPermissionDenied, "Permission denied"},
      {"read-only opened for appending", [] { return OpenFile(1, "RO.TXT", OpenMode::kAppend); },
       DosError::kPermissionDenied, "Permission denied"},
      {"read-only opened for records", [] { return OpenFile(1, "RO.TXT", OpenMode::kRecords); },
       DosError::kPermissionDenied, "Permission denied"},
      {"read-only deleted", [] { return DeleteFiles("R?.TXT"); }, DosError::kPermissionDenied,
       "Permission denied"},
      {"read-only renamed over", [] { return RenameFile("A.TXT", "RO.TXT"); },
       DosError::kPermissionDenied, "Permission denied"},
      {"a folder opened", [] { return OpenFile(1, "FOLDER", OpenMode::kInput); },
       DosError::kPermissionDenied, "Permission denied"},
      {"channel out of range", [] { return OpenFile(16, "A.TXT", OpenMode::kInput); },
       DosError::kBadFileNumber, "Bad file number"},
      {"reading a closed channel",
       [] {
         std::string line;
         return ReadLine(7, &line);
       },
       DosError::kBadFileNumber, "Bad file number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosError error = c.run();
    EXPECT_EQ(error, c.error);
    EXPECT_STREQ(DosErrorName(error), c.text);
    CloseAllChannels();
  }
  // Nothing was changed by the refused operations.
  EXPECT_EQ(dir_.Read("RO.TXT"), "read only\r\n");
  EXPECT_EQ(dir_.Read("A.TXT"), "a");
  EXPECT_EQ(DosErrorMessage(DosError::kFileNotFound, "D:\\X.QXD"), "File not found: D:\\X.QXD");
}

TEST_F(DosChannelsTest, WritesPastTheFileLimitAreDiskFull) {
  constexpr rlim_t kLimit = 4096;
  struct Case {
    const char* name;
    std::function<DosError()> run;
  } cases[] = {
      {"pending lines flushed on close",
       [] {
         if (OpenFile(4, "FULL.TXT", OpenMode::kOutput) != DosError::kNone)
           return DosError::kNone;
         for (int i = 0; i < 100; ++i)
           if (WriteLine(4, std::string(78, 'x')) != DosError::kNone) return DosError::kNone;
         return CloseChannel(4);
       }},
      {"a large write",
       [] {
         if (OpenFile(4, "FULL.TXT", OpenMode::kOutput) != DosError::kNone)
           return DosError::kNone;
         // More than the write buffer holds (512 KiB), so a write goes out.
         for (int i = 0; i < 20000; ++i) {
           DosError error = WriteLine(4, std::string(78, 'x'));
           if (error != DosError::kNone) return error;
         }
         return DosError::kNone;
       }},
      {"a record past the limit",
       [] {
         if (OpenFile(5, "FULL.BAT", OpenMode::kRecords) != DosError::kNone)
           return DosError::kNone;
         return WriteRecords(5, 60, std::string(80, 'r'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = InChildWithFileLimit(kLimit, [&] { return static_cast<int>(c.run()); });
    EXPECT_EQ(status, static_cast<int>(DosError::kDiskFull));
  }
  EXPECT_STREQ(DosErrorName(DosError::kDiskFull), "Disk full");
}

// Written lines go out in chunks that end on a chunk boundary of the file,
// inside a line; when a later write fails, the file is cut back to its last
// whole line, never left with half of one.
TEST_F(DosChannelsTest, AFullDiskLeavesOnlyWholeLines) {
  const std::string line(100, 'x');
  const size_t line_bytes = line.size() + 2;
  for (rlim_t limit : {600'000, 1'100'000}) {
    SCOPED_TRACE(limit);
    int status = InChildWithFileLimit(limit, [&] {
      if (OpenFile(4, "FULL.TXT", OpenMode::kOutput) != DosError::kNone) return -1;
      for (int i = 0; i < 20000; ++i) {
        DosError error = WriteLine(4, line);
        if (error != DosError::kNone) return static_cast<int>(error);
      }
      return static_cast<int>(CloseChannel(4));
    });
    EXPECT_EQ(status, static_cast<int>(DosError::kDiskFull));
    const std::string written = dir_.Read("FULL.TXT");
    EXPECT_GT(written.size(), 0u);
    EXPECT_LE(written.size(), limit);
    EXPECT_EQ(written.size() % line_bytes, 0u);
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
  }
}

}  // namespace
