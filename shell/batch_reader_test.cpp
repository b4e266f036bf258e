// The batch line reader on real files: line ends, the end of the file, and
// the offset it remembers between lines, and a file that changes between two
// lines read as it is then, whether what was read of it before is kept or not.
#include "shell/batch_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "tests/support/test_support.h"

namespace {

std::vector<std::string> ReadAll(BatchFileReader* reader, std::vector<int64_t>* offsets) {
  std::vector<std::string> lines;
  std::string line;
  while (reader->ReadNext(&line) == ReadResult::kLine) {
    lines.push_back(line);
    offsets->push_back(reader->offset());
  }
  return lines;
}

TEST(ShellBatchReader, LineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<int64_t> offsets;
  } cases[] = {
      {"CrLf", "AB\r\nC\r\n", {"AB", "C"}, {4, 7}},
      {"LoneLf", "AB\nC\n", {"AB", "C"}, {3, 5}},
      {"LoneCr", "AB\rC\r\n", {"AB", "C"}, {3, 6}},
      {"LastLineWithoutEnd", "AB\r\nC", {"AB", "C"}, {4, 5}},
      {"EmptyLines", "\r\n\n", {"", ""}, {2, 3}},
      {"CtrlZEndsTheFile",
       "AB\r\nC\x1a"
       "D\r\n",
       {"AB", "C"},
       {4, 5}},
      {"CtrlZAtALineStart", "AB\r\n\x1aX\r\n", {"AB"}, {4}},
      {"NulDropped", std::string("A\0B\r\n", 5), {"AB"}, {5}},
      {"Empty", "", {}, {}},
      // A CR LF split across the reader's 512-byte chunks is still one end.
      {"CrLfAcrossChunks",
       std::string(511, 'x') + "\r\nY",
       {std::string(511, 'x'), "Y"},
       {513, 514}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("T.BAT", c.bytes);
    BatchFileReader reader((dir.path() / "T.BAT").string());
    std::vector<int64_t> offsets;
    EXPECT_EQ(ReadAll(&reader, &offsets), c.lines) << c.name;
    EXPECT_EQ(offsets, c.offsets) << c.name;
    std::string line;
    EXPECT_EQ(reader.ReadNext(&line), ReadResult::kEnd) << c.name;
  }
}

// What is read next is whatever the file holds at the remembered offset now,
// shorter, longer or replaced.
TEST(ShellBatchReader, ReadsTheFileAsItIsNowAtTheRememberedOffset) {
  TempDir dir;
  dir.Write("QX.BAT", "@ECHO OFF\r\nMENU\r\nOLD 3\r\n");
  BatchFileReader reader((dir.path() / "QX.BAT").string());
  std::string line;
  ASSERT_EQ(reader.ReadNext(&line), ReadResult::kLine);
  ASSERT_EQ(reader.ReadNext(&line), ReadResult::kLine);
  EXPECT_EQ(reader.offset(), 17);

  // Replaced by a new file of the same name (as an editor saves).
  std::filesystem::remove(dir.path() / "QX.BAT");
  dir.Write("QX.BAT", "@ECHO OFF\r\nMENU\r\nNEW 3\r\nNEW 4\r\n");
  ASSERT_EQ(reader.ReadNext(&line), ReadResult::kLine);
  EXPECT_EQ(line, "NEW 3");

  // Cut short before the offset: the end.
  dir.Write("QX.BAT", "@ECHO OFF\r\n");
  EXPECT_EQ(reader.ReadNext(&line), ReadResult::kEnd);

  std::filesystem::remove(dir.path() / "QX.BAT");
  EXPECT_EQ(reader.ReadNext(&line), ReadResult::kMissing);
}

// The two roads a line is read on: a file changed a moment ago is read
// afresh for every line; a settled one from what was read of it while it is
// unchanged. The settled road is reached at once by trusting any file whose
// times the clock has passed.
enum class Road { kFresh, kSettled };

struct RoadCase {
  const char* name;
  Road road;
};
const RoadCase kRoads[] = {{"Fresh", Road::kFresh}, {"Settled", Road::kSettled}};

int64_t ChangedNs(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

// Waits until a file written now gets a later change time than `path` has,
// so that a change made next is told from the state already read (the file
// system's clock moves in steps of a few milliseconds).
void WaitForTheClockToPass(const TempDir& dir, const std::filesystem::path& path) {
  int64_t before = ChangedNs(path);
  for (int i = 0; i < 100000 && ChangedNs(dir.path() / "PROBE") <= before; ++i)
    dir.Write("PROBE", "x");
}

std::string BatchPath(const TempDir& dir) { return (dir.path() / "QX.BAT").string(); }

void PutOn(Road road, BatchFileReader* reader) {
  if (road == Road::kSettled) reader->set_settle_ns(0);
}

// A change between two lines, as the menu, an editor, a program or the batch
// file itself makes it: the next line is read from the remembered offset of
// the file as it is then.
TEST(ShellBatchReader, AChangeBetweenTwoLinesIsReadFromTheRememberedOffset) {
  const std::string kBefore = "@ECHO OFF\r\nMENU\r\nOLD 3\r\nOLD 4\r\n";
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> change;
    ReadResult result;
    std::string line;
  } cases[] = {
      {"RewrittenInPlaceSameLength",
       [](const TempDir& d) { d.Write("QX.BAT", "@ECHO OFF\r\nMENU\r\nNEW 3\r\nNEW 4\r\n"); },
       ReadResult::kLine, "NEW 3"},
      {"RewrittenInPlaceLonger",
       [](const TempDir& d) { d.Write("QX.BAT", "@ECHO OFF\r\nMENU\r\nCALL NEW 3\r\n"); },
       ReadResult::kLine, "CALL NEW 3"},
      {"ReplacedByRename",
       [](const TempDir& d) {
         d.Write("QX.NEW", "@ECHO OFF\r\nMENU\r\nNEW 3\r\nNEW 4\r\n");
         std::filesystem::rename(d.path() / "QX.NEW", d.path() / "QX.BAT");
       },
       ReadResult::kLine, "NEW 3"},
      {"DeletedAndWrittenAgain",
       [](const TempDir& d) {
         std::filesystem::remove(d.path() / "QX.BAT");
         d.Write("QX.BAT", "@ECHO OFF\r\nMENU\r\nNEW 3\r\nNEW 4\r\n");
       },
       ReadResult::kLine, "NEW 3"},
      {"TruncatedWithinTheNextLine",
       [](const TempDir& d) { std::filesystem::resize_file(d.path() / "QX.BAT", 19); },
       ReadResult::kLine, "OL"},
      {"TruncatedBeforeTheOffset",
       [](const TempDir& d) { std::filesystem::resize_file(d.path() / "QX.BAT", 11); },
       ReadResult::kEnd, ""},
      {"Deleted", [](const TempDir& d) { std::filesystem::remove(d.path() / "QX.BAT"); },
       ReadResult::kMissing, ""},
  };
  for (const RoadCase& road : kRoads) {
    for (const Case& c : cases) {
      TempDir dir;
      dir.Write("QX.BAT", kBefore);
      BatchFileReader reader(BatchPath(dir));
      PutOn(road.road, &reader);
      std::string line;
      ASSERT_EQ(reader.ReadNext(&line), ReadResult::kLine);
      ASSERT_EQ(reader.ReadNext(&line), ReadResult::kLine);
      ASSERT_EQ(reader.offset(), 17);
      WaitForTheClockToPass(dir, dir.path() / "QX.BAT");
      c.change(dir);
      EXPECT_EQ(reader.ReadNext(&line), c.result) << road.name << " " << c.name;
      EXPECT_EQ(line, c.line) << road.name << " " << c.name;
    }
  }
}

// The reader keeps the file open, yet the file that counts is the one the
// name gives now: after a replacement, the lines after are the new file's.
TEST(ShellBatchReader, ReadsOnInTheFileThatReplacedTheOldOne) {
  for (const RoadCase& road : kRoads) {
    TempDir dir;
    dir.Write("QX.BAT", "A\r\nB\r\nC\r\n");
    BatchFileReader reader(BatchPath(dir));
    PutOn(road.road, &reader);
    std::string line;
    ASSERT_EQ(reader.ReadNext(&line), ReadResult::kLine);
    dir.Write("QX.NEW", "1\r\n2\r\n3\r\n4\r\n");
    std::filesystem::rename(dir.path() / "QX.NEW", dir.path() / "QX.BAT");
    std::vector<int64_t> offsets;
    EXPECT_EQ(ReadAll(&reader, &offsets), (std::vector<std::string>{"2", "3", "4"})) << road.name;
  }
}

// Told that the batch touched no file, the reader may leave out its look at
// the path, but only on a settled file and only for a moment: a change by
// another process is read at once without that word or on a file changed
// lately, and within the recheck time (1 ms) otherwise.
TEST(ShellBatchReader, AChangeByAnotherProcessIsSeenWithinTheRecheckTime) {
  struct Case {
    const char* name;
    Road road;
    bool untouched;  // the interpreter's word before every call
    bool at_once;
  } cases[] = {
      {"WithoutTheWord", Road::kSettled, false, true},
      {"OnAFileChangedLately", Road::kFresh, true, true},
      {"OnASettledFile", Road::kSettled, true, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("QX.BAT", ":L\r\nOLD\r\n");
    BatchFileReader reader(BatchPath(dir));
    PutOn(c.road, &reader);
    if (c.at_once) reader.set_recheck_ns(INT64_MAX);
    // One turn of a loop: GOTO L, then the line after it.
    auto turn = [&] {
      std::string line;
      if (c.untouched) reader.AssumeUntouched();
      if (reader.GotoLabel("L") != ReadResult::kLine) return std::string("no label");
      if (c.untouched) reader.AssumeUntouched();
      reader.ReadNext(&line);
      return line;
    };
    ASSERT_EQ(turn(), "OLD") << c.name;
    WaitForTheClockToPass(dir, dir.path() / "QX.BAT");
    dir.Write("QX.BAT", ":L\r\nNEW\r\n");
    std::string line = turn();
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !c.at_once && line != "NEW" && std::chrono::steady_clock::now() < until;)
      line = turn();
    EXPECT_EQ(line, "NEW") << c.name;
  }
}

TEST(ShellBatchReader, GotoLabel) {
  const std::string kFile =
      "@ECHO OFF\r\n:start\r\nECHO 1\r\n  :Loop  the first\r\nECHO 2\r\n:LOOP\r\nECHO 3\r\n"
      ":\r\nECHO 4\r\n\x1a:HIDDEN\r\n";
  struct Case {
    const char* label;
    ReadResult result;
    std::string next;  // the line after the label's
  } cases[] = {
      {"START", ReadResult::kLine, "ECHO 1"},
      {"loop", ReadResult::kLine, "ECHO 2"},  // the first of two, case-blind
      {"", ReadResult::kLine, "ECHO 4"},      // a lone colon
      {"HIDDEN", ReadResult::kEnd, ""},       // past a Ctrl-Z
      {"NONE", ReadResult::kEnd, ""},
  };
  for (const RoadCase& road : kRoads) {
    TempDir dir;
    dir.Write("QX.BAT", kFile);
    BatchFileReader reader(BatchPath(dir));
    PutOn(road.road, &reader);
    WaitForTheClockToPass(dir, dir.path() / "QX.BAT");
    for (const Case& c : cases) {
      EXPECT_EQ(reader.GotoLabel(c.label), c.result) << road.name << " " << c.label;
      if (c.result != ReadResult::kLine) continue;
      std::string line;
      EXPECT_EQ(reader.ReadNext(&line), ReadResult::kLine);
      EXPECT_EQ(line, c.next) << road.name << " " << c.label;
    }
  }
}

// Labels are looked for in the file as it is at the GOTO: moved, added or
// gone since the GOTO before.
TEST(ShellBatchReader, GotoLabelSeesTheFileAsItIsNow) {
  // The line after the label's, or what the GOTO gave instead.
  auto after_goto = [](BatchFileReader* reader, std::string_view label) {
    std::string line;
    ReadResult result = reader->GotoLabel(label);
    if (result == ReadResult::kLine) result = reader->ReadNext(&line);
    return result == ReadResult::kLine ? line : "result " + std::to_string(int(result));
  };
  for (const RoadCase& road : kRoads) {
    TempDir dir;
    dir.Write("QX.BAT", ":A\r\nONE\r\n:B\r\nTWO\r\n");
    BatchFileReader reader(BatchPath(dir));
    PutOn(road.road, &reader);
    WaitForTheClockToPass(dir, dir.path() / "QX.BAT");
    EXPECT_EQ(after_goto(&reader, "B"), "TWO") << road.name;

    dir.Write("QX.BAT", "REM moved\r\n:B\r\nNEW TWO\r\n:C\r\nTHREE\r\n");
    EXPECT_EQ(reader.GotoLabel("A"), ReadResult::kEnd) << road.name;
    EXPECT_EQ(after_goto(&reader, "B"), "NEW TWO") << road.name;
    WaitForTheClockToPass(dir, dir.path() / "QX.BAT");

    dir.Write("QX.NEW", ":C\r\nRENAMED THREE\r\n");
    std::filesystem::rename(dir.path() / "QX.NEW", dir.path() / "QX.BAT");
    EXPECT_EQ(after_goto(&reader, "C"), "RENAMED THREE") << road.name;

    std::filesystem::remove(dir.path() / "QX.BAT");
    EXPECT_EQ(reader.GotoLabel("C"), ReadResult::kMissing) << road.name;
  }
}

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// CALL nests up to a thousand batch files: only the first few readers keep
// their files open, and the others read theirs just as well.
TEST(ShellBatchReader, ManyReadersAtOnceKeepFewFilesOpen) {
  TempDir dir;
  std::vector<std::unique_ptr<BatchFileReader>> readers;
  size_t before = OpenDescriptors();
  for (int i = 0; i < 40; ++i) {
    std::string name = "B" + std::to_string(i) + ".BAT";
    dir.Write(name, "ONE\r\n:L\r\nTWO\r\n");
    readers.push_back(std::make_unique<BatchFileReader>((dir.path() / name).string()));
    readers.back()->set_settle_ns(0);
    std::string line;
    ASSERT_EQ(readers.back()->ReadNext(&line), ReadResult::kLine);
  }
  EXPECT_LE(OpenDescriptors(), before + 16);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    std::string name = "B" + std::to_string(i) + ".BAT";
    dir.Write("NEW.BAT", "ONE\r\n:L\r\nNEW " + std::to_string(i) + "\r\n");
    std::filesystem::rename(dir.path() / "NEW.BAT", dir.path() / name);
    std::string line;
    ASSERT_EQ(readers[i]->GotoLabel("L"), ReadResult::kLine);
    ASSERT_EQ(readers[i]->ReadNext(&line), ReadResult::kLine);
    EXPECT_EQ(line, "NEW " + std::to_string(i));
  }
  readers.clear();
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
