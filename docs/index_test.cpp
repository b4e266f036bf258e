// OpenDocumentation on real files: the index built and its trailer appended,
// the trailer read back, the roads that rebuild it, and the markers entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "docs/doc_format.h"
#include "docs/index.h"
#include "docs/loader.h"
#include "docs/normaliser.h"
#include "host/dos_names.h"
#include "tests/support/doc_fixture.h"

namespace {

const std::vector<std::string> kWorkedExample = {"@@@LIST", "Lists a text file.", "@@@\\",
                                                 "@@@SORT", "Sorts its input.",   "@@@\\EOD"};

std::string NamesLine(const std::string& entries) {
  return Padded("@@@\\PGMS  " + entries, 1000) + "\r\n";
}
std::string OffsetsLine(const std::string& entries) {
  return Padded("@@@\\START " + entries, 1000) + "\r\n";
}

class IndexTest : public DocTest {};

TEST_F(IndexTest, BuildsTheWorkedExampleThenReadsItsTrailerBack) {
  const std::string original = CrLf(kWorkedExample);
  WriteDoc(original);
  OpenDocumentation();

  EXPECT_EQ(Menu.DocAvailable, kTrue);
  EXPECT_EQ(Menu.IndexNames, "LIST      SORT      ");
  EXPECT_EQ(Menu.IndexOffsets, "9         44        ");
  const std::string built = original + NamesLine("LIST      SORT") + OffsetsLine("9         44");
  EXPECT_EQ(Doc(), built);
  EXPECT_EQ(Backup(), original);
  EXPECT_TRUE(ChannelIsOpen(kDocChannel));
  EXPECT_EQ(TheConsole().RowText(1),
            Padded("Removing Control Codes and Leading Spaces on C:\\TOOLS\\TOOLS.QXD", 80));
  EXPECT_EQ(TheConsole().RowText(3),
            Padded("     6 Lines Processed,     0 Lines trimmed,     0 Lines tabbed", 80));
  // The last marker's entries stand at columns 30 and 43 of row 4.
  EXPECT_EQ(TheConsole().RowText(4), Padded("Building Index, Please Wait  SORT         44", 80));

  Restart();
  OpenDocumentation();
  EXPECT_EQ(TheConsole().RowText(1), Padded("Reading Index", 80));
  EXPECT_EQ(TheConsole().RowText(4), std::string(80, ' '));
  EXPECT_EQ(Menu.IndexNames, "LIST      SORT" + std::string(10, ' '));
  EXPECT_EQ(Menu.IndexOffsets, "9         44" + std::string(10, ' '));
  EXPECT_EQ(Doc(), built);
  EXPECT_EQ(Backup(), original);
  EXPECT_TRUE(ChannelIsOpen(kDocChannel));
}

// The terminal's last frame of a build is the build's end, however quick it
// was: the final counts on row 3 and the last marker on row 4.
class IndexShownTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    SetConsoleBackend(&terminal_);
  }
  void TearDown() override {
    SetConsoleBackend(nullptr);
    IndexTest::TearDown();
  }
  MemoryBackend terminal_;
};

TEST_F(IndexShownTest, LastFrameOfABuildShowsItsFinalCounts) {
  WriteDoc(CrLf(kWorkedExample));
  OpenDocumentation();
  ASSERT_GT(terminal_.presents, 0);
  EXPECT_EQ(terminal_.last_frame, TheConsole().Dump());
  EXPECT_NE(terminal_.last_frame.find(
                "     6 Lines Processed,     0 Lines trimmed,     0 Lines tabbed"),
            std::string::npos);
  EXPECT_NE(terminal_.last_frame.find("Building Index, Please Wait  SORT         44"),
            std::string::npos);
}

// "/R" on an indexed file: the file is written again, and the backup, which
// holds the user's bytes from before the first build, stays: the file held
// nothing the new one lacks. With no backup there, the file becomes one.
TEST_F(IndexTest, RebuildSwitchNormalisesAgainAndKeepsTheUsersBackup) {
  const std::string original = CrLf({"@@@LIST  ", "Lists a text file.", "@@@\\"});
  for (bool backup_there : {true, false}) {
    SCOPED_TRACE(backup_there ? "backup there" : "no backup");
    Restart();
    std::filesystem::remove(dir_.path() / "TOOLS/TOOLS.BAK");
    WriteDoc(original);
    OpenDocumentation();
    const std::string built = Doc();
    ASSERT_EQ(Backup(), original);
    if (!backup_there) std::filesystem::remove(dir_.path() / "TOOLS/TOOLS.BAK");

    Restart();
    Menu.RebuildIndex = kTrue;
    OpenDocumentation();
    EXPECT_EQ(Doc(), built);
    EXPECT_EQ(Backup(), backup_there ? original : built);
    EXPECT_EQ(TheConsole().RowText(4).substr(0, 27), "Building Index, Please Wait");
    EXPECT_EQ(Menu.IndexNames, "LIST      ");
  }
}

// Bytes after the trailer have the index rebuilt. Text there (added with
// `cat >>` or at an editor's end of file) stays as documentation, and is
// indexed; the old trailer lines go.
TEST_F(IndexTest, AnythingAfterTheTrailerHasItRebuiltAndTextThereKept) {
  const std::string text = CrLf({"@@@LIST", "Lists a text file.", "@@@\\"});
  struct Case {
    const char* name;
    std::string added;
    std::string text_after;  // the new file's text
    std::string names, offsets;
  } cases[] = {
      {"a program added", "@@@SORT\r\nSorts.\r\n", text + "@@@SORT\r\nSorts.\r\n",
       "LIST      SORT      ", "9         44        "},
      {"with LF line ends", "@@@SORT\nSorts.\n", text + "@@@SORT\r\nSorts.\r\n",
       "LIST      SORT      ", "9         44        "},
      {"an end-of-file mark", "\x1A", text, "LIST      ", "9         "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    std::filesystem::remove(dir_.path() / "TOOLS" / "TOOLS.BAK");
    WriteDoc(text);
    OpenDocumentation();
    const std::string built = Doc();

    Restart();
    WriteDoc(built + c.added);
    OpenDocumentation();
    EXPECT_EQ(Doc(), c.text_after + NamesLine(c.names) + OffsetsLine(c.offsets));
    EXPECT_EQ(Backup(), built + c.added);
    EXPECT_EQ(Menu.IndexNames, c.names);
    EXPECT_EQ(Menu.IndexOffsets, c.offsets);
  }
}

TEST_F(IndexTest, NoValidTrailerBuildsTheIndex) {
  const std::string text_2000 = CrLf({std::string(1998, 'x')});
  const std::string text_4000 = CrLf({std::string(1998, 'x'), std::string(1998, 'y')});
  struct Case {
    const char* name;
    std::string bytes;
    std::string normalised;
  } cases[] = {
      {"empty", "", ""},
      {"2003 bytes", "@@@A\r\n" + std::string(1995, 'x') + "\r\n",
       "@@@A\r\n" + std::string(1995, 'x') + "\r\n"},
      {"exactly 2004 bytes, no trailer", "@@@A\r\n" + std::string(1996, 'x') + "\r\n",
       "@@@A\r\n" + std::string(1996, 'x') + "\r\n"},
      // The line at S - 2,004 has the names prefix but is the file's last.
      {"names line without offsets line",
       text_2000 + "@@@\\PGMS  " + std::string(1992, 'n') + "\r\n", text_2000},
      {"Ctrl-Z at the trailer position", text_4000 + '\x1A' + std::string(2003, 'z'), text_4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    std::filesystem::remove(dir_.path() / "TOOLS" / "TOOLS.BAK");
    WriteDoc(c.bytes);
    OpenDocumentation();
    const std::string entries = c.normalised.starts_with("@@@A") ? "A" : "";
    const std::string offsets = c.normalised.starts_with("@@@A") ? "6" : "";
    EXPECT_EQ(Doc(), c.normalised + NamesLine(entries) + OffsetsLine(offsets));
    EXPECT_EQ(Backup(), c.bytes);
    EXPECT_TRUE(ChannelIsOpen(kDocChannel));
  }
}

TEST_F(IndexTest, MarkersEnterTheirNameAndTheOffsetOfTheNextLine) {
  struct Case {
    const char* line;
    const char* name_entry;  // "" for a line that is not indexed
    const char* offset_entry;
  } cases[] = {
      {"@@@", "          ", "5         "},
      {"@@@   LIST", "LIST      ", "17        "},
      {"@@@VERYLONGNAME", "VERYLONG  ", "34        "},
      {"@@@  LONGNAME", "LONGNA    ", "49        "},  // the blanks count in the 8
      {"@@@list", "list      ", "58        "},
      {"@@@\\", "", ""},
      {"@@@LIST", "LIST      ", "73        "},  // a second LIST is entered too
      {"text @@@NOT", "", ""},
      {"@@@\\EOD", "", ""},
      {"@@@AFTER", "", ""},
  };
  std::vector<std::string> lines;
  std::string names, offsets;
  for (const Case& c : cases) {
    lines.push_back(c.line);
    names += c.name_entry;
    offsets += c.offset_entry;
  }
  WriteDoc(CrLf(lines));
  OpenDocumentation();
  EXPECT_EQ(Menu.IndexNames, names);
  EXPECT_EQ(Menu.IndexOffsets, offsets);
}

TEST_F(IndexTest, TrailerHoldsTheFirst99MarkersAndThisRunAllOfThem) {
  std::vector<std::string> lines;
  for (int k = 1; k <= 120; ++k) {
    std::string name = "P" + std::to_string(1000 + k).substr(1);
    lines.insert(lines.end(), {"@@@" + name, "Text of " + name, "@@@\\"});
  }
  WriteDoc(CrLf(lines));
  auto text_of = [](const char* cell) {
    Menu.Grid[0][0] = Padded(cell, 10);
    ReadProgramDoc();
    return Menu.DocLines[0];
  };

  OpenDocumentation();
  EXPECT_EQ(Menu.IndexNames.size(), 1200u);
  const std::string names_line = Doc().substr(Doc().size() - 2004, 1002);
  EXPECT_EQ(names_line, NamesLine(Menu.IndexNames.substr(0, 990)));
  EXPECT_EQ(text_of("P099"), "Text of P099");
  EXPECT_EQ(text_of("P110"), "Text of P110");

  Restart();
  OpenDocumentation();
  // 98 entries, then "P099" with its blanks trimmed and 10 added.
  EXPECT_EQ(Menu.IndexNames.size(), 994u);
  EXPECT_EQ(text_of("P099"), "Text of P099");
  EXPECT_EQ(text_of("P110"), kNoDocumentation);
}

// The build that leaves markers out of the trailer says so as the menu ends:
// the count and the first marker left out. A trailer read back says nothing.
TEST_F(IndexTest, ABuildBeyond99MarkersSaysSoWhenTheMenuEnds) {
  struct Case {
    int markers;
    std::string said;  // the last notice; "" for none of this kind
    std::string hundredth = "P100";  // the 100th marker's name
  };
  const std::string keep =
      " no documentation. Keep at most 99 markers before a line \"@@@\\EOD\"; see "
      "DOCUMENTATION FILES in qx(1).";
  const Case cases[] = {
      {99, ""},
      {100,
       "C:\\TOOLS\\TOOLS.QXD has 100 program markers; its index keeps the first 99, so "
       "from the next start P100 (marker 100) shows" +
           keep},
      {120,
       "C:\\TOOLS\\TOOLS.QXD has 120 program markers; its index keeps the first 99, so "
       "from the next start P100 (marker 100) and the 20 after it show" +
           keep},
      // The notice goes to the terminal as it is: a byte of the name beyond
      // ASCII, which can start a control sequence there (0x9B is CSI, and
      // so is C2 9B in UTF-8), is shown as "?".
      {100,
       "C:\\TOOLS\\TOOLS.QXD has 100 program markers; its index keeps the first 99, so "
       "from the next start ??2J?1m (marker 100) shows" +
           keep,
       "\xc2\x9b" "2J\x9b" "1m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markers);
    std::vector<std::string> lines;
    for (int k = 1; k <= c.markers; ++k) {
      std::string name = k == 100 ? c.hundredth : "P" + std::to_string(1000 + k).substr(1);
      lines.insert(lines.end(), {"@@@" + name, "Text of " + name, "@@@\\"});
    }
    // Markers after the end of the indexed part do not count.
    lines.insert(lines.end(), {"@@@\\EOD", "@@@LATER", "@@@LATEST"});
    WriteDoc(CrLf(lines));
    for (bool built : {true, false}) {
      SCOPED_TRACE(built ? "the build" : "the trailer read back");
      Restart();
      OpenDocumentation();
      const std::vector<std::string>& notices = EndNotices();
      // The build also says that it indexed the file, first.
      ASSERT_EQ(notices.size(), built ? (c.said.empty() ? 1u : 2u) : 0u);
      if (!c.said.empty() && built) {
        EXPECT_EQ(notices.back(), c.said);
      }
    }
  }
}

// What the build leaves: the file, the index in memory, the screen and the
// cursor.
struct BuildResult {
  std::string doc, names, offsets, screen;
  int row = 0, col = 0;
  bool operator==(const BuildResult&) const = default;
};

// The bytes of the file at `path` below the drive folder, its last name in
// any case.
std::string ReadAnyCase(const std::filesystem::path& folder, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (UpperDos(entry.path().filename().string()) == UpperDos(name)) {
      std::ifstream in(entry.path(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return "(no " + name + ")";
}

// The build in two passes, as a plain reading of it goes: the normaliser,
// then the file it wrote read back line by line for its markers, each shown
// on row 4, and the trailer appended.
void BuildInTwoPasses() {
  NormaliseDocumentation();
  ASSERT_EQ(OpenFile(kDocChannel, Menu.DocFile, OpenMode::kInput), DosError::kNone);
  MoveCursor(4, 1);
  WriteText("Building Index, Please Wait", true);
  int64_t offset = 0;
  std::string line;
  while (!AtEnd(kDocChannel)) {
    ASSERT_EQ(ReadLine(kDocChannel, &line), DosError::kNone);
    offset += static_cast<int64_t>(line.size()) + 2;
    if (KindOfLine(line) == LineKind::kText) continue;
    if (KindOfLine(line) == LineKind::kDirective) {
      if (line.starts_with("@@@\\EOD")) break;
      continue;
    }
    MoveCursor(4, 30);
    WriteText(NameEntry(line));
    NextZone();
    WriteText(OffsetEntry(offset), true);
    Menu.IndexNames += NameEntry(line);
    Menu.IndexOffsets += OffsetEntry(offset);
  }
  ASSERT_EQ(CloseChannel(kDocChannel), DosError::kNone);
  ASSERT_EQ(OpenFile(kDocChannel, Menu.DocFile, OpenMode::kAppend), DosError::kNone);
  ASSERT_EQ(WriteLine(kDocChannel, TrailerLine(kNamesLinePrefix, Menu.IndexNames)),
            DosError::kNone);
  ASSERT_EQ(WriteLine(kDocChannel, TrailerLine(kOffsetsLinePrefix, Menu.IndexOffsets)),
            DosError::kNone);
  ASSERT_EQ(CloseChannel(kDocChannel), DosError::kNone);
}

// The build indexes the lines as the normaliser writes them, in one pass:
// file, index, screen and cursor are those of reading the new file back.
TEST_F(IndexTest, OnePassBuildsWhatTwoPassesBuild) {
  std::string many;
  for (int k = 0; k < 400; ++k)
    many += "@@@P" + std::to_string(k % 150) + "\r\n         text " + std::to_string(k) +
            "  \r\nmore\x01text\r\n@@@\\\r\n";
  std::string deep = "TOOLS";
  for (int level = 0; level < 5; ++level) deep += "\\DOCSDEEP";
  struct Case {
    const char* name;
    std::string bytes;
    std::string folder = "TOOLS";  // the documentation file's, below C:
  } cases[] = {
      {"the worked example", CrLf(kWorkedExample) + CrLf({"@@@AFTER", "text"})},
      {"markers changed by the normaliser",
       CrLf({"        @@@TAB", "@@@A\x01" "B  ", "@@@   C\x1A", "x"}) + "@@@D"},
      {"LF only, CR after LF, NUL", std::string("@@@L\nx\n\rb\r\n@@@M\0N\r\nz\r", 21)},
      {"a line of 40,000 characters in pieces",
       "@@@LONG\r\n" + std::string(40000, 'x') + "  \r\n@@@NEXT\r\n"},
      {"an old trailer and what follows it",
       CrLf({"@@@A", "a"}) + Padded("@@@\\PGMS  A", 1000) + "\r\n@@@B\r\n"},
      {"\"@@@\\EO D\" is no end", CrLf({"@@@\\EO\x01" "D", "@@@X", "@@@\\EOD", "@@@Y"})},
      {"400 markers", many},
      {"empty", ""},
      {"a message over rows 2 and 3", CrLf(kWorkedExample), deep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder =
        dir_.path() / std::regex_replace(c.folder, std::regex("\\\\"), "/");
    std::filesystem::create_directories(folder);
    auto build = [&](bool two_passes) {
      Restart();
      Menu.DocFile = "C:\\" + c.folder + "\\DOC.QXD";
      Menu.RebuildIndex = kTrue;
      std::filesystem::remove(folder / "DOC.BAK");
      dir_.Write((folder / "DOC.QXD").lexically_relative(dir_.path()).string(), c.bytes);
      // At start-up the scan's message stands on row 1.
      MoveCursor(2, 1);
      if (two_passes)
        BuildInTwoPasses();
      else
        OpenDocumentation();
      CloseAllChannels();
      return BuildResult{ReadAnyCase(folder, "DOC.QXD"), Menu.IndexNames, Menu.IndexOffsets,
                         TheConsole().Dump(), TheConsole().row(), TheConsole().col()};
    };
    const BuildResult two = build(true);
    const BuildResult one = build(false);
    EXPECT_EQ(one.doc, two.doc);
    EXPECT_EQ(one.names, two.names);
    EXPECT_EQ(one.offsets, two.offsets);
    EXPECT_EQ(one.screen, two.screen);
    EXPECT_EQ(one.row, two.row);
    EXPECT_EQ(one.col, two.col);
  }
}

// An edit that kept the trailer (an editor saves the whole file, trailer and
// all) leaves an index that no longer fits the text: it is built again at
// the next start, by itself, instead of showing "NO DOCUMENTATION" for a
// program that has a marker.
TEST_F(IndexTest, AnIndexThatNoLongerFitsItsTextIsBuiltAgain) {
  const std::vector<std::string> text = {"@@@LIST", "Lists a text file.", "@@@\\",
                                         "@@@SORT", "Sorts its input.", "@@@\\"};
  std::vector<std::string> hundred;
  for (int k = 0; k < 101; ++k) hundred.insert(hundred.end(), {"@@@P" + std::to_string(k), "@@@\\"});
  struct Case {
    const char* name;
    std::vector<std::string> before, after;  // the text built, and as edited
    bool built_again;
    std::string names;  // the index the run has
  } cases[] = {
      {"unchanged", text, text, false, "LIST      SORT      "},
      {"a line added before a marker", text,
       {"@@@LIST", "Lists a text file.", "More on it.", "@@@\\", "@@@SORT", "Sorts its input.",
        "@@@\\"},
       true, "LIST      SORT      "},
      {"a program added after the last one", text,
       {"@@@LIST", "Lists a text file.", "@@@\\", "@@@SORT", "Sorts its input.", "@@@\\", "@@@TR",
        "Tr."},
       true, "LIST      SORT      TR        "},
      {"a marker renamed in place", text,
       {"@@@LIST", "Lists a text file.", "@@@\\", "@@@TRIM", "Sorts its input.", "@@@\\"}, true,
       "LIST      TRIM      "},
      {"a program added after \"@@@\\EOD\"", text,
       {"@@@LIST", "Lists a text file.", "@@@\\", "@@@SORT", "Sorts its input.", "@@@\\EOD",
        "@@@LATER"},
       false, "LIST      SORT      "},
      {"a full trailer and markers after it", hundred, hundred, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    WriteDoc(CrLf(c.before));
    OpenDocumentation();
    const std::string built = Doc();
    const std::string trailer = built.substr(built.size() - 2004);

    Restart();
    WriteDoc(CrLf(c.after) + trailer);
    OpenDocumentation();
    EXPECT_EQ(TheConsole().RowText(4).starts_with("Building Index, Please Wait"), c.built_again);
    EXPECT_EQ(TheConsole().RowText(1).starts_with("Reading Index"), !c.built_again);
    // Read from a trailer, the names end in ten blanks more.
    std::string names = Menu.IndexNames;
    names.erase(names.find_last_not_of(' ') + 1);
    std::string want = c.names;
    want.erase(want.find_last_not_of(' ') + 1);
    if (!c.names.empty()) {
      EXPECT_EQ(names, want);
    }
    if (c.built_again) {
      ASSERT_EQ(EndNotices().size(), 1u);
      EXPECT_NE(EndNotices()[0].find("whose index no longer fitted its text"), std::string::npos)
          << EndNotices()[0];
    }
  }
}

// A rewrite keeps the host names of the file and its backup, whatever their
// case, and a new backup takes the case of the file's extension; a file
// that is a link stays one, its target rewritten.
TEST_F(IndexTest, ARewriteKeepsTheHostNames) {
  const std::string text = CrLf({"@@@LIST  ", "Lists."});
  struct Case {
    const char* name;
    const char* doc;     // the documentation file's host name
    const char* backup;  // an existing backup's host name, or ""
    const char* names;   // the folder's host names afterwards
  } cases[] = {
      {"lower case", "tools.qxd", "", "tools.bak tools.qxd"},
      {"mixed case, a backup there", "tools.qxd", "Tools.Bak", "Tools.Bak tools.qxd"},
      {"capitalised", "Tools.Qxd", "", "Tools.Bak Tools.Qxd"},
      {"upper case", "TOOLS.QXD", "", "TOOLS.BAK TOOLS.QXD"},
  };
  const std::filesystem::path tools = dir_.path() / "TOOLS";
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(tools))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::string joined;
    for (const std::string& name : found) joined += (joined.empty() ? "" : " ") + name;
    return joined;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    std::filesystem::remove_all(tools);
    std::filesystem::create_directories(tools);
    dir_.Write(std::string("TOOLS/") + c.doc, text);
    if (*c.backup != '\0') dir_.Write(std::string("TOOLS/") + c.backup, "older\r\n");
    OpenDocumentation();
    EXPECT_EQ(names(), c.names);
    EXPECT_EQ(Menu.IndexNames, "LIST      ");
    EXPECT_EQ(Backup(), text);
  }

  // A link: the file it leads to is rewritten, and the link stays.
  Restart();
  std::filesystem::remove_all(tools);
  std::filesystem::create_directories(tools);
  dir_.Write("real.qxd", text);
  std::filesystem::create_symlink(dir_.path() / "real.qxd", tools / "TOOLS.QXD");
  OpenDocumentation();
  EXPECT_TRUE(std::filesystem::is_symlink(tools / "TOOLS.QXD"));
  EXPECT_EQ(dir_.Read("real.qxd"), CrLf({"@@@LIST", "Lists."}) + NamesLine("LIST") +
                                      OffsetsLine("9"));
  EXPECT_EQ(Backup(), text);
}

TEST_F(IndexTest, WithoutTheFileTheRunGoesOnWithoutDocumentation) {
  for (const char* path : {"C:\\TOOLS\\TOOLS.QXD", "C:\\NOWHERE\\NOWHERE.QXD", "Q:\\Q-ROOT.QXD"}) {
    SCOPED_TRACE(path);
    Restart();
    const std::string blank_screen = TheConsole().Dump();
    Menu.DocFile = path;
    OpenDocumentation();
    EXPECT_EQ(Menu.DocAvailable, kFalse);
    EXPECT_EQ(Menu.DocLines[0],
              "      * * * * * * * * * * NO DOCUMENTATION FILE EXISTS * * * * * * * * * *");
    EXPECT_EQ(Menu.DocLines[1], "");
    EXPECT_EQ(Menu.IndexNames, "");
    EXPECT_EQ(Menu.IndexOffsets, "");
    EXPECT_FALSE(ChannelIsOpen(kDocChannel));
    EXPECT_EQ(TheConsole().Dump(), blank_screen);
  }
}

}  // namespace
