// The batch line reader on real files: line ends, the end of the file, and
// the offset it remembers between lines.
#include "shell/batch_reader.h"

#include <gtest/gtest.h>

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

// The file is opened for every line: what is read next is whatever the file
// holds at the remembered offset now, shorter, longer or replaced.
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

}  // namespace
