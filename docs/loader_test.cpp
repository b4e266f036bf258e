// The loader: the layouts of DocLines for programs of every length, cells
// without an entry, damaged offsets, the text-storage stop and the loading
// message.
#include "docs/index.h"
#include "docs/loader.h"

#include <gtest/gtest.h>

#include "docs/doc_format.h"
#include "tests/support/doc_fixture.h"

namespace {

// Lines "NAME line 0", "NAME line 1", ..., each filled with dots to `width`.
std::vector<std::string> Numbered(const std::string& name, int count, size_t width = 0) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line = name + " line " + std::to_string(i);
    if (line.size() < width) line.resize(width, '.');
    lines.push_back(line);
  }
  return lines;
}

class LoaderTest : public DocTest {
 protected:
  // Loads the documentation of `cell` (padded to a grid cell) through the
  // index of the fixture file.
  void Load(const std::string& cell) {
    Menu.Grid[0][0] = cell.empty() ? "" : Padded(cell, 10);
    ReadProgramDoc();
  }
  // DocLines holds `lines`, two empty lines and the end line, then nothing.
  void ExpectLayout(const std::vector<std::string>& lines) {
    for (int i = 0; i < kDocLineCount; ++i) {
      std::string expected;
      if (i < static_cast<int>(lines.size())) expected = lines[i];
      if (i == static_cast<int>(lines.size()) + 2) expected = kEndOfDocumentation;
      ASSERT_EQ(Menu.DocLines[i], expected) << "line " << i;
    }
  }
};

TEST_F(LoaderTest, LayoutsOfDocLines) {
  const auto three = Numbered("THREE", 3);
  const auto most = Numbered("MOST", 997);
  const auto over = Numbered("OVER", 1200);
  std::vector<std::string> file = {"Text before any marker.", "@@@EMPTY", "@@@\\"};
  auto add = [&file](const std::string& marker, const std::vector<std::string>& lines,
                     const std::string& end) {
    file.push_back(marker);
    file.insert(file.end(), lines.begin(), lines.end());
    file.push_back(end);
  };
  add("@@@THREE", three, "@@@\\");
  add("@@@MOST", most, "@@@\\ends here");
  add("@@@OVER", over, "@@@\\");
  add("@@@LIST", {"Lists."}, "@@@\\");
  add("@@@", {}, "@@@\\");  // an entry of blanks right after LIST's
  add("@@@JOINED", {"first", "@@@NEXT", "second"}, "@@@\\");
  add("@@@THREE", {"the second THREE"}, "@@@\\");
  add("@@@LAST", {"last text"}, "@@@\\EOD");
  file.push_back("after the indexed part");
  WriteDoc(CrLf(file));
  OpenDocumentation();

  struct Case {
    const char* cell;
    std::vector<std::string> lines;  // then two empty lines and the end line
  } cases[] = {
      {"EMPTY", {}},
      {"THREE", three},
      {"MOST", most},
      {"OVER", std::vector<std::string>(over.begin(), over.begin() + 998)},
      {"JOINED", {"first", "@@@NEXT", "second"}},
      {"NEXT", {"second"}},
      {"LAST", {"last text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    Load(c.cell);
    ExpectLayout(c.lines);
  }
  // Cells without an entry of their own.
  for (const char* cell : {"ABSENT", "ST", kFillerCell}) {
    SCOPED_TRACE(cell);
    Load(cell);
    EXPECT_EQ(Menu.DocLines[0], kNoDocumentation);
    for (int i = 1; i < kDocLineCount; ++i) ASSERT_EQ(Menu.DocLines[i], "") << "line " << i;
  }
}

// The empty cell of a folder without programs: why the grid is empty, with
// the folder named, whatever the documentation file holds.
TEST_F(LoaderTest, EmptyCellSaysWhyTheGridIsEmpty) {
  WriteDoc(CrLf({"@@@", "a marker of blanks", "@@@\\"}));
  OpenDocumentation();
  Menu.ProgramDir = "C:\\HOME\\ME\\NOTES\\";
  Load("");
  std::string text;
  int lines = 0;
  for (int i = 0; i < kDocLineCount; ++i) {
    if (Menu.DocLines[i].empty()) continue;
    lines = i + 1;
    EXPECT_LE(Menu.DocLines[i].size(), 80u) << "line " << i;
    text += Menu.DocLines[i] + "\n";
  }
  EXPECT_LE(lines, 22) << "one page of the area";
  for (const char* said : {"NAME.COM, NAME.EXE or NAME.BAT", "     C:\\HOME\\ME\\NOTES\\\n",
                           "run bit", "BACKUP.EXE", "#!", "BACKUP.BAT"})
    EXPECT_NE(text.find(said), std::string::npos) << said << " in:\n" << text;
  EXPECT_EQ(text.find("a marker of blanks"), std::string::npos);
}

TEST_F(LoaderTest, DamagedOffsetsReadNothing) {
  WriteDoc(CrLf({"@@@PROG", "text", "@@@\\"}));
  OpenDocumentation();
  const int32_t size = static_cast<int32_t>(Doc().size());
  for (const std::string& entry :
       {std::string("12ab      "), std::string(10, ' '), std::to_string(size),
        std::to_string(size + 1), std::string("9999999999"), std::string("")}) {
    SCOPED_TRACE(entry);
    Menu.IndexNames = "PROG      ";
    Menu.IndexOffsets = entry;
    Load("PROG");
    ExpectLayout({});
  }
}

TEST_F(LoaderTest, StopsWhenTextStorageRunsShort) {
  WriteDoc(CrLf({"@@@BIG"}) + CrLf(Numbered("BIG", 200, 100)) + CrLf({"@@@\\"}));
  OpenDocumentation();
  const auto index_bytes = static_cast<int32_t>(Menu.IndexNames.size() + Menu.IndexOffsets.size());
  // 5,000 bytes beyond the index: lines of 100 characters are read while
  // 1,000 or more stay free, so 41 of them (4,100 bytes held before the
  // last test fails).
  SetTextStorageBudget(index_bytes + 5000);
  Load("BIG");
  ExpectLayout(Numbered("BIG", 41, 100));
  EXPECT_EQ(FreeTextStorage(), 5000 - 4100 - static_cast<int32_t>(kEndOfDocumentation.size()));

  Load("ABSENT");
  EXPECT_EQ(FreeTextStorage(), 5000 - static_cast<int32_t>(kNoDocumentation.size()));
}

TEST_F(LoaderTest, ShowsTheLoadingMessageBelowTheGrid) {
  WriteDoc(CrLf({"@@@A", "text of A", "@@@\\"}));
  OpenDocumentation();
  Menu.LastRow = 2;
  Menu.Grid[0][0] = Padded("A", 10);
  ShowLoadingMessage();
  EXPECT_EQ(TheConsole().RowText(5), std::string(kLoadingMessage) + " ");
  EXPECT_EQ(TheConsole().RowColours(5), std::string(79, 'R') + "N");
  EXPECT_EQ(TheConsole().row(), 6);

  LoadProgramDoc();
  EXPECT_EQ(Menu.DocLines[0], "text of A");
  EXPECT_EQ(Menu.DocLines[3], kEndOfDocumentation);
}

}  // namespace
