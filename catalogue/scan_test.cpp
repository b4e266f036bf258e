// ScanPrograms on fixture drives: the command tail and "/R", the directory
// it resolves to, the documentation file's name, the progress line, and the
// cells that the directory's entries give.
#include "catalogue/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/dir_search.h"
#include "core/menu_state.h"
#include "host/console.h"
#include "host/dos_paths.h"
#include "host/dos_search.h"
#include "tests/support/temp_drive.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kDriveC = 2;
constexpr int kDriveD = 3;

class ScanTest : public MenuFixture {};

// The cells of rows 0..LastRow, row by row.
std::vector<std::string> UsedCells() {
  std::vector<std::string> cells;
  for (int r = 0; r <= Menu.LastRow; ++r)
    for (int c = 0; c < kGridCols; ++c) cells.push_back(Menu.Grid[r][c]);
  return cells;
}

std::string Cell(const std::string& base) {
  std::string cell = base;
  cell.resize(10, ' ');
  return cell;
}

// Cells for the given base names, then FillerCells to the end of the row.
// With no program, cell (0, 0) stays empty and the rest of row 0 is filled.
std::vector<std::string> Cells(const std::vector<std::string>& bases) {
  std::vector<std::string> cells;
  for (const auto& base : bases) cells.push_back(Cell(base));
  if (cells.empty()) cells.push_back("");
  while (cells.size() % 8 != 0) cells.push_back(kFillerCell);
  return cells;
}

TEST_F(ScanTest, CommandTail) {
  struct Case {
    std::vector<std::string> args;
    int16_t rebuild;
    const char* program_dir;
  };
  const Case cases[] = {
      {{}, kFalse, "C:\\WORK\\"},
      {{"/R"}, kTrue, "C:\\WORK\\"},
      {{"/r"}, kTrue, "C:\\WORK\\"},
      {{"C:\\TOOLS/R"}, kTrue, "C:\\TOOLS\\"},
      {{"D:\\TOOLS", "/R"}, kTrue, "D:\\TOOLS\\"},
      {{"/R", "c:\\tools"}, kTrue, "C:\\TOOLS\\"},
      {{"   C:\\TOOLS   "}, kFalse, "C:\\TOOLS\\"},
      {{"C:\\TOOLS", "", "  "}, kFalse, "C:\\TOOLS\\"},
      // Only the first "/R" goes; the second stays in the path, which then
      // cannot be entered, so the current directory is listed.
      {{"C:\\TOOLS/R/R"}, kTrue, "C:\\WORK\\"},
      // Beyond the first 80 characters the tail is not read.
      {{"C:\\TOOLS" + std::string(72, ' '), "/R"}, kFalse, "C:\\TOOLS\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    SetUp();
    TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
    drives.Folder("c/TOOLS");
    drives.Folder("d/TOOLS");
    SetArguments(c.args);
    ScanPrograms();
    EXPECT_EQ(Menu.RebuildIndex, c.rebuild);
    EXPECT_EQ(Menu.ProgramDir, c.program_dir);
  }
}

TEST_F(ScanTest, DirectoryResolution) {
  struct Case {
    const char* name;
    std::string arg;
    const char* program_dir;
    const char* d_dir_after;  // D:'s current directory when the scan is done
    std::string notice;       // StatusNotice
  };
  const std::string no_drive_q = "There is no drive Q: (QX_DRIVE_Q=/some/folder makes one)";
  // 66 characters of a path that does not exist: the notice names its last
  // 46, which fill the status line.
  const std::string long_path = "C:\\" + std::string(30, 'A') + "\\" + std::string(32, 'B');
  // Before each scan D:'s current directory is \DDIR.
  const Case cases[] = {
      {"no argument", "", "C:\\WORK\\", "DDIR", ""},
      {"a drive alone", "D:", "D:\\DDIR\\", "DDIR", ""},
      {"a relative path", "SUB", "C:\\WORK\\SUB\\", "DDIR", ""},
      {"a relative path on another drive", "D:TOOLS", "D:\\DDIR\\TOOLS\\", "DDIR\\TOOLS", ""},
      {"an absolute path on another drive", "D:\\TOOLS", "D:\\TOOLS\\", "TOOLS", ""},
      {"a missing path", "C:\\NOPE", "C:\\WORK\\", "DDIR",
       "Cannot enter C:\\NOPE; listing C:\\WORK\\"},
      {"a missing path on another drive, named as typed", "d:\\nope", "D:\\DDIR\\", "DDIR",
       "Cannot enter d:\\nope; listing D:\\DDIR\\"},
      {"a file, not a folder", "C:\\WORK\\SUB\\A.COM", "C:\\WORK\\", "DDIR",
       "Cannot enter C:\\WORK\\SUB\\A.COM; listing C:\\WORK\\"},
      {"a missing path too long to name whole", long_path, "C:\\WORK\\", "DDIR",
       "Cannot enter ..." + long_path.substr(long_path.size() - 46) + "; listing C:\\WORK\\"},
      {"the root", "C:\\", "C:\\", "DDIR", ""},
      {"another drive's root", "D:\\", "D:\\", "", ""},
      // A letter without a folder is ignored by the drive selection, so the
      // path acts on the current drive under the typed letter.
      {"a drive letter with no folder", "Q:", "Q:\\WORK\\", "DDIR", no_drive_q},
      {"a path on a drive with no folder", "Q:\\TOOLS", "Q:\\TOOLS\\", "DDIR", no_drive_q},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
    drives.Folder("c/TOOLS");
    drives.Write("c/WORK/SUB/A.COM");
    drives.Folder("d/TOOLS");
    drives.Folder("d/DDIR/TOOLS");
    ASSERT_EQ(ChangeDirectory("D:\\DDIR"), DosError::kNone);
    SetArguments({c.arg});
    ScanPrograms();
    EXPECT_EQ(Menu.ProgramDir, c.program_dir);
    EXPECT_EQ(Menu.StatusNotice, c.notice);
    EXPECT_LE(Menu.StatusNotice.size(), 80u);
    EXPECT_EQ(CurrentDrive(), kDriveC) << "the current drive is put back";
    EXPECT_EQ(CurrentDirectory(kDriveC), "WORK") << "the starting directory is put back";
    EXPECT_EQ(CurrentDirectory(kDriveD), c.d_dir_after);
  }
}

// A host folder that cannot be entered reaches the menu as qx was given it
// (qx turns only existing folders into DOS paths): the notice names it as
// typed, with the DOS path it stands for where a drive holds any of it.
TEST_F(ScanTest, MissingHostFolderNamedAsTyped) {
  struct Case {
    const char* name;
    std::string below;  // below the temporary folder; "" for a path outside it
    std::string dos;    // the DOS path beside it; "" for none
  };
  const Case cases[] = {
      {"a missing folder on C:", "c/Nope/Deeper", "C:\\NOPE\\DEEPER"},
      {"a missing folder on another drive, with a trailing slash", "d/new/", "D:\\NEW"},
      {"a file, not a folder", "c/A.COM", "C:\\A.COM"},
      {"a path that no drive holds", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
    drives.Write("c/A.COM");
    const std::string typed = c.below.empty() ? "/nonexistent-qx/Tools" : drives.Host(c.below);
    SetArguments({typed});
    ScanPrograms();
    EXPECT_EQ(Menu.ProgramDir, "C:\\WORK\\");
    EXPECT_EQ(Menu.StatusNotice, "Cannot enter " + typed + (c.dos.empty() ? "" : " (" + c.dos + ")") +
                                     "; listing C:\\WORK\\");
  }
}

TEST_F(ScanTest, DocumentationFileName) {
  struct Case {
    std::string arg;
    const char* program_dir;
    const char* doc_file;
  };
  const Case cases[] = {
      {"C:\\TOOLS", "C:\\TOOLS\\", "C:\\TOOLS\\TOOLS.QXD"},
      {"C:\\", "C:\\", "C:\\C-ROOT.QXD"},
      {"D:\\", "D:\\", "D:\\D-ROOT.QXD"},
      {"C:\\OLD\\UTIL.V2", "C:\\OLD\\UTIL.V2\\", "C:\\OLD\\UTIL.V2\\UTIL.QXD"},
      {"C:\\OLD", "C:\\OLD\\", "C:\\OLD\\OLD.QXD"},
      {"", "C:\\WORK\\", "C:\\WORK\\WORK.QXD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    SetUp();
    TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
    drives.Folder("c/TOOLS");
    drives.Folder("c/OLD/UTIL.V2");
    SetArguments({c.arg});
    ScanPrograms();
    EXPECT_EQ(Menu.ProgramDir, c.program_dir);
    EXPECT_EQ(Menu.DocFile, c.doc_file);
  }
}

TEST_F(ScanTest, ProgressLine) {
  struct Case {
    std::string folder;  // host folder on C:
    std::string arg;
    std::string row1, row2;
    int next_row;
  };
  const std::string deep = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE";
  const Case cases[] = {
      {"TOOLS", "C:\\TOOLS", "Getting Names Of Executable Programs on C:\\TOOLS\\", "", 2},
      // 48 characters, too long for the 40 columns left: it starts on row 2.
      {"AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE", deep,
       "Getting Names Of Executable Programs on ", deep + "\\", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    SetUp();
    TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
    drives.Folder("c/" + c.folder);
    SetArguments({c.arg});
    // The search shows nothing, so the line reaches the terminal only if it
    // is shown before the search.
    MemoryBackend terminal;
    SetConsoleBackend(&terminal);
    ScanPrograms();
    SetConsoleBackend(nullptr);
    EXPECT_EQ(terminal.presents, 1);
    EXPECT_EQ(terminal.last_frame, TheConsole().Dump());
    auto padded = [](std::string text) {
      text.resize(80, ' ');
      return text;
    };
    EXPECT_EQ(TheConsole().RowText(1), padded(c.row1));
    EXPECT_EQ(TheConsole().RowText(2), padded(c.row2));
    EXPECT_EQ(TheConsole().row(), c.next_row);
    EXPECT_EQ(TheConsole().col(), 1);
  }
}

TEST_F(ScanTest, EntriesToCells) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // host names in C:\TOOLS
    std::vector<std::string> folders;
    std::vector<std::string> cells;  // rows 0..LastRow
    int16_t last_row, page_lines;
  };
  const Case cases[] = {
      {"extension test and BRUN",
       {"X.C", "PROG.EX", "RUN.B", "X.CMD", "X.BA1", "README.TXT", "BRUNCH.EXE", "XBRUNX.COM"},
       {},
       Cells({"PROG", "RUN", "X"}),
       0,
       22},
      {"one base name, three extensions",
       {"A.COM", "A.EXE", "A.BAT"},
       {},
       Cells({"A", "A", "A"}),
       0,
       22},
      {"every short form of the extensions",
       {"C1.C", "C2.CO", "C3.COM", "E1.E", "E2.EX", "E3.EXE", "B1.B", "B2.BA", "B3.BAT"},
       {},
       Cells({"B1", "B2", "B3", "C1", "C2", "C3", "E1", "E2", "E3"}),
       1,
       21},
      {"host names upper-cased, in DOS order",
       {"zed.bat", "Alpha.Com", "mid.exe"},
       {},
       Cells({"ALPHA", "MID", "ZED"}),
       0,
       22},
      {"eight characters of base name", {"ABCDEFGH.EXE"}, {}, Cells({"ABCDEFGH"}), 0, 22},
      {"folders are not files", {"A.COM"}, {"DIR.EXE"}, Cells({"A"}), 0, 22},
      // A whole name that passes the test has no "." to end a base name.
      {"names without extension", {"COM", "C", "BAT", "EX"}, {}, Cells({}), 0, 0},
      {"files but no program", {"README.TXT", "X.CMD"}, {}, Cells({}), 0, 0},
      {"an empty folder", {}, {}, Cells({}), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
    drives.Folder("c/TOOLS");
    for (const auto& f : c.files) drives.Write("c/TOOLS/" + f);
    for (const auto& f : c.folders) drives.Folder("c/TOOLS/" + f);
    SetArguments({"C:\\TOOLS"});
    ScanPrograms();
    EXPECT_EQ(UsedCells(), c.cells);
    EXPECT_EQ(Menu.LastRow, c.last_row);
    EXPECT_EQ(Menu.PageLines, c.page_lines);
    for (int r = Menu.LastRow + 1; r < kGridRows; ++r)
      for (int col = 0; col < kGridCols; ++col)
        EXPECT_EQ(Menu.Grid[r][col], "") << "row " << r << " is not touched";
  }
}

TEST_F(ScanTest, GridBounds) {
  struct Case {
    int programs;
    int16_t last_row, page_lines, cursor_row, cursor_col;
    int fillers;
  };
  const Case cases[] = {
      {8, 0, 22, 0, 7, 0},
      {9, 1, 21, 1, 0, 7},
      {167, 20, 2, 20, 6, 1},
      {168, 20, 2, 20, 7, 0},
      // From the 169th program on nothing more is placed.
      {175, 20, 2, 20, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.programs) + " programs");
    SetUp();
    TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
    drives.Folder("c/TOOLS");
    for (int k = 1; k <= c.programs; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "P%03d.COM", k);
      drives.Write(std::string("c/TOOLS/") + name);
    }
    SetArguments({"C:\\TOOLS"});
    ScanPrograms();
    EXPECT_EQ(Menu.LastRow, c.last_row);
    EXPECT_EQ(Menu.PageLines, c.page_lines);
    EXPECT_EQ(Menu.CursorRow, c.cursor_row);
    EXPECT_EQ(Menu.CursorCol, c.cursor_col);
    int placed = c.programs < 168 ? c.programs : 168;
    std::vector<std::string> expected;
    for (int k = 1; k <= placed; ++k) {
      char base[16];
      std::snprintf(base, sizeof base, "P%03d", k);
      expected.push_back(Cell(base));
    }
    expected.insert(expected.end(), c.fillers, kFillerCell);
    EXPECT_EQ(UsedCells(), expected);
  }
}

// A crowded folder, in DOS order: short programs, links, a folder, hidden
// files and text files among the aliases of 1,500 long names that share
// their first characters (PROGRA~1 to PROG~999 and on), and a read-only
// program; DOS order is not the host names' byte order. The grid holds the first 168 programs of the whole folder in DOS
// order, and the search under it returns every entry as a full listing does.
TEST_F(ScanTest, ACrowdedFolder) {
  TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
  const std::string tools = "c/TOOLS/";
  char name[64];
  for (int i = 0; i < 1500; ++i) {
    std::snprintf(name, sizeof name, "PROGRAM%04d.EXE", i);
    drives.Write(tools + name, std::string(static_cast<size_t>(i % 7), 'x'));
  }
  for (int i = 0; i < 400; ++i) {
    std::snprintf(name, sizeof name, "PROGRAM%04d.TXT", i);
    drives.Write(tools + name);
    std::snprintf(name, sizeof name, ".program%04d.com", i % 200);
    drives.Write(tools + name);
  }
  // Host names in lower case come after those in upper case in byte order;
  // some of them come first in DOS order.
  for (int i = 0; i < 40; ++i) {
    std::snprintf(name, sizeof name, "prog%d.c", i);
    drives.Write(tools + name);
    std::snprintf(name, sizeof name, "aaa%d.com", i % 20);
    drives.Write(tools + name);
  }
  drives.Folder(tools + "program_dir.exe");
  drives.Write(tools + "PROGBRUN.EXE");
  drives.WriteMode(tools + "PROGRO.COM", "ro", 0444);
  std::filesystem::create_symlink("prog1.c", drives.Host(tools + "prog_link.exe"));
  std::filesystem::create_symlink("missing.exe", drives.Host(tools + "PROGDEAD.EXE"));

  std::vector<DosDirEntry> listing;
  ASSERT_EQ(ListDosDirectory("C:\\TOOLS", &listing), DosError::kNone);
  auto ordinary = [](const DosDirEntry& e) {
    return (e.attr & (kAttrHidden | kAttrSystem | kAttrDirectory)) == 0;
  };
  auto program = [](const std::string& n) {
    size_t dot = n.find('.');
    return dot != n.npos && std::string(".COM.EXE.BAT").find(n.substr(dot)) != n.npos &&
           n.find("BRUN") == n.npos;
  };
  std::vector<std::string> want;
  for (const DosDirEntry& e : listing)
    if (ordinary(e) && program(e.dos_name) && want.size() < 168)
      want.push_back(Cell(e.dos_name.substr(0, e.dos_name.find('.'))));
  ASSERT_EQ(want.size(), 168u);
  for (const char* expected : {"AAA0", "PROG0", "PROG_L~1", "PROGRA~1", "PROGRO", "PROGR~10", "PROG~100"})
    EXPECT_NE(std::find(want.begin(), want.end(), Cell(expected)), want.end()) << expected;

  SetArguments({"C:\\TOOLS"});
  ScanPrograms();
  EXPECT_EQ(UsedCells(), want);
  EXPECT_EQ(Menu.LastRow, 20);

  struct Found {
    std::string name;
    int16_t attr;
    int32_t size;
    bool operator==(const Found&) const = default;
  };
  for (int16_t mask : {int16_t{0}, int16_t{kAttrHidden | kAttrDirectory}}) {
    SCOPED_TRACE("attribute mask " + std::to_string(mask));
    std::vector<Found> listed, searched;
    for (const DosDirEntry& e : listing)
      if ((e.attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~mask) == 0)
        listed.push_back({e.dos_name, e.attr, static_cast<int32_t>(e.size)});
    int16_t result = 0;
    dir_search::StartFileSearch("C:\\TOOLS\\*.*" + std::string(1, '\0'), mask, result);
    while (result == 0) {
      Found f{std::string(12, ' '), 0, 0};
      int16_t length = 0;
      dir_search::ReadFoundName(f.name, length);
      f.name.resize(static_cast<size_t>(length));
      dir_search::ReadFoundAttribute(f.attr);
      dir_search::ReadFoundSize(f.size);
      searched.push_back(f);
      dir_search::ContinueFileSearch(result);
    }
    EXPECT_EQ(result, 18);
    EXPECT_EQ(searched.size(), listed.size());
    EXPECT_TRUE(searched == listed);
  }
}

}  // namespace
