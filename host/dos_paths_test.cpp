// Tests of drive letters over host folders: path resolution both ways, the
// starting drive, the 63-character limit, changing directory and drive. The
// directory search has its own tests (host/dos_search_test.cpp).
#include "host/dos_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_drive.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDriveC = 2, kDriveD = 3, kDriveE = 4;

// D: is the temporary folder and no other letter is mapped; the files below
// are in place before a test begins.
class DrivesTest : public ::testing::Test {
 protected:
  DrivesTest() : drive_({{'D', ""}}, "") {
    for (const char* name : {"Tools/VeryLongName.exe", "Tools/lower.bat", "Tools/.hidden",
                             "Tools/Sub/deep.txt"})
      drive_.Write(name);
  }
  // The working directory the Tools folder, and the drives set up again.
  void StartOnD() { ASSERT_EQ(drive_.Restart("Tools"), DosError::kNone); }

  TempDrive drive_;
};

// A DOS path and what it resolves to (dos, host and exists only without
// an error).
struct ResolveCase {
  const char* path;
  DosError error;
  const char* dos;
  std::string host;
  bool exists;
};

void ExpectResolves(const ResolveCase& c) {
  SCOPED_TRACE(c.path);
  ResolvedPath out;
  ASSERT_EQ(ResolveDosPath(c.path, &out), c.error);
  if (c.error != DosError::kNone) return;
  EXPECT_EQ(out.dos_path, c.dos);
  EXPECT_EQ(out.host_path, c.host);
  EXPECT_EQ(out.exists, c.exists);
}

// A path split at its last separator, either kind, or after its drive
// colon: the folder as written and as it is listed, and the name.
TEST(DosPathSplit, AtTheLastSeparatorOrDriveColon) {
  struct Case {
    const char* path;
    const char* folder;
    const char* listed;
    const char* name;
  };
  for (const Case& c : std::vector<Case>{{"X.TXT", "", ".", "X.TXT"},
                                         {"C:*.BAK", "C:", "C:.", "*.BAK"},
                                         {"C:\\X", "C:\\", "C:\\", "X"},
                                         {"\\X", "\\", "\\", "X"},
                                         {"A\\B\\", "A\\B\\", "A\\B", ""},
                                         {"SUB/X.TXT", "SUB/", "SUB", "X.TXT"},
                                         {"C:/SUB\\*.*", "C:/SUB\\", "C:/SUB", "*.*"}}) {
    NameAndFolder split = SplitAtName(c.path);
    EXPECT_EQ(split.folder, c.folder) << c.path;
    EXPECT_EQ(split.name, c.name) << c.path;
    SplitDosPath last = SplitLastComponent(c.path);
    EXPECT_EQ(last.folder, c.listed) << c.path;
    EXPECT_EQ(last.name, c.name) << c.path;
  }
}

TEST_F(DrivesTest, ResolvesDosPathsToHostNames) {
  StartOnD();
  EXPECT_EQ(CurrentDrive(), kDriveD);
  EXPECT_EQ(CurrentDirectory(kDriveD), "TOOLS");
  const std::string root = fs::canonical(drive_.path()).string();
  const ResolveCase cases[] = {
      {"D:\\TOOLS\\LOWER.BAT", DosError::kNone, "D:\\TOOLS\\LOWER.BAT", root + "/Tools/lower.bat", true},
      {"d:\\tools\\verylo~1.exe", DosError::kNone, "D:\\TOOLS\\VERYLO~1.EXE",
       root + "/Tools/VeryLongName.exe", true},
      {"D:/Tools/verylongname.EXE", DosError::kNone, "D:\\TOOLS\\VERYLO~1.EXE",
       root + "/Tools/VeryLongName.exe", true},
      {"lower.bat", DosError::kNone, "D:\\TOOLS\\LOWER.BAT", root + "/Tools/lower.bat", true},
      {".hidden", DosError::kNone, "D:\\TOOLS\\HIDDEN~1", root + "/Tools/.hidden", true},
      {"..\\TOOLS\\.\\SUB\\", DosError::kNone, "D:\\TOOLS\\SUB", root + "/Tools/Sub", true},
      {"SUB\\..\\NEW.TXT", DosError::kNone, "D:\\TOOLS\\NEW.TXT", root + "/Tools/NEW.TXT", false},
      {"D:", DosError::kNone, "D:\\TOOLS", root + "/Tools", true},
      {"D:\\..", DosError::kNone, "D:\\", root, true},
      {"D:\\NODIR\\X.TXT", DosError::kPathNotFound, "", "", false},
      {"D:\\TOOLS\\LOWER.BAT\\X", DosError::kPathNotFound, "", "", false},
      {"E:\\X", DosError::kPathNotFound, "", "", false},
      {"D:\\TOOLS\\*.EXE", DosError::kBadFileName, "", "", false},
      {"D:\\TOOLS\\\\X", DosError::kBadFileName, "", "", false},
      {"", DosError::kBadFileName, "", "", false},
  };
  for (const ResolveCase& c : cases) ExpectResolves(c);
  std::string dos;
  EXPECT_EQ(HostToDosPath(root + "/Tools/VeryLongName.exe", &dos), DosError::kNone);
  EXPECT_EQ(dos, "D:\\TOOLS\\VERYLO~1.EXE");
  EXPECT_EQ(HostToDosPath(root, &dos), DosError::kNone);
  EXPECT_EQ(dos, "D:\\");
  EXPECT_EQ(HostToDosPath("/usr", &dos), DosError::kPathNotFound) << "no drive holds it";
  EXPECT_EQ(HostToDosPath(root + "/Tools/none", &dos), DosError::kPathNotFound);
}

TEST_F(DrivesTest, NamesDifferingOnlyInCase) {
  drive_.Write("Case/readme.txt", "lower");
  drive_.Write("Case/README.TXT", "upper");
  StartOnD();
  struct Case {
    const char* path;
    const char* host_name;
    const char* dos;
  } cases[] = {
      {"D:\\CASE\\README.TXT", "README.TXT", "D:\\CASE\\README.TXT"},
      {"D:\\CASE\\Readme.Txt", "README.TXT", "D:\\CASE\\README.TXT"},
      {"D:\\CASE\\readme.txt", "readme.txt", "D:\\CASE\\README~1.TXT"},
      {"D:\\CASE\\readme~1.txt", "readme.txt", "D:\\CASE\\README~1.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ResolvedPath out;
    ASSERT_EQ(ResolveDosPath(c.path, &out), DosError::kNone);
    EXPECT_EQ(fs::path(out.host_path).filename(), c.host_name);
    EXPECT_EQ(out.dos_path, c.dos);
  }
}

// Each part of a path is cut to 8.3 before it is looked up, as DOS cuts it,
// and a name made anew is the cut one; a host name written whole still
// names its file.
TEST_F(DrivesTest, NamesCutToEightThreeInEveryPart) {
  drive_.Write("Cut/HI_SCORE");
  drive_.Write("Cut/LONGFILE.TXT", "dos");
  drive_.Write("Cut/LongFilename.txt", "host");
  drive_.Write("DIRECTOR/A.TXT");
  drive_.Write("Directory/B.TXT");
  StartOnD();
  const std::string root = fs::canonical(drive_.path()).string();
  const ResolveCase cases[] = {
      {"\\cut\\hi_scores", DosError::kNone, "D:\\CUT\\HI_SCORE", root + "/Cut/HI_SCORE", true},
      {"\\cut\\longfilename.txt", DosError::kNone, "D:\\CUT\\LONGFILE.TXT",
       root + "/Cut/LONGFILE.TXT", true},
      {"\\cut\\LongFilename.txt", DosError::kNone, "D:\\CUT\\LONGFI~1.TXT",
       root + "/Cut/LongFilename.txt", true},
      {"\\directory\\a.text", DosError::kNone, "D:\\DIRECTOR\\A.TEX", root + "/DIRECTOR/a.tex",
       false},
      {"\\Directory\\B.TXT", DosError::kNone, "D:\\DIRECT~1\\B.TXT", root + "/Directory/B.TXT",
       true},
      {"\\cut\\newlongname.html", DosError::kNone, "D:\\CUT\\NEWLONGN.HTM",
       root + "/Cut/newlongn.htm", false},
      {"\\cut\\a.b.c", DosError::kNone, "D:\\CUT\\AB~1.C", root + "/Cut/a.b.c", false},
      {"\\director.xyz\\a.txt", DosError::kPathNotFound, "", "", false},
  };
  for (const ResolveCase& c : cases) ExpectResolves(c);
}

TEST_F(DrivesTest, StartingDriveComesFromTheWorkingDirectory) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, std::string>> drives;  // folders under the temp folder
    std::string cwd;                                   // under the temp folder; "/" itself
    int drive;
    const char* dir;
  };
  fs::create_directory_symlink(drive_.path() / "Tools", drive_.path() / "ToolsLink");
  const Case cases[] = {
      {"the deepest drive holding it", {{'D', ""}, {'E', "Tools"}}, "Tools/Sub", kDriveE, "SUB"},
      {"the only drive holding it", {{'D', ""}, {'E', "Tools"}}, "", kDriveD, ""},
      {"a folder named with .. is made canonical", {{'D', "Tools/Sub/../../Tools"}}, "Tools",
       kDriveD, ""},
      {"a link to a folder is its target", {{'D', "ToolsLink"}}, "Tools/Sub", kDriveD, "SUB"},
      {"outside every drive: the first, at its root", {{'E', "Tools"}, {'D', "Tools/Sub"}}, "/",
       kDriveD, ""},
      {"a missing folder is no drive", {{'D', "Missing"}, {'E', ""}}, "Tools", kDriveE, "TOOLS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drive_.UnmapAll();
    for (const auto& [letter, folder] : c.drives) drive_.Map(letter, folder);
    ASSERT_EQ(drive_.Restart(c.cwd), DosError::kNone);
    EXPECT_EQ(CurrentDrive(), c.drive);
    EXPECT_EQ(CurrentDirectory(c.drive), c.dir);
    EXPECT_EQ(DriveFolder(kDriveC), "") << "C: is not mapped when another drive is";
  }
}

TEST_F(DrivesTest, WithoutDrivesCIsTheHostRoot) {
  drive_.UnmapAll();
  ScopedEnv empty("QX_DRIVE_D", "");  // an empty variable maps no drive
  StartOnD();
  EXPECT_EQ(CurrentDrive(), kDriveC);
  EXPECT_EQ(DriveFolder(kDriveC), "/");
  std::string dos;
  ASSERT_EQ(HostToDosPath(fs::current_path().string(), &dos), DosError::kNone);
  EXPECT_EQ(dos, "C:\\" + CurrentDirectory(kDriveC));
  EXPECT_EQ(dos.substr(dos.size() - 6), "\\TOOLS");
  ResolvedPath out;
  ASSERT_EQ(ResolveDosPath("C:\\", &out), DosError::kNone);
  EXPECT_EQ(out.host_path, "/");
}

TEST_F(DrivesTest, DosPathsHoldAtMost63Characters) {
  // Seven folders of eight characters: "\" and 62 more is exactly 63.
  std::string host = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggggg";
  drive_.Folder(host + "/hhhhhhhh");
  ASSERT_EQ(drive_.Restart(host), DosError::kNone);
  EXPECT_EQ(CurrentDirectory(kDriveD).size(), 62u);
  ResolvedPath out;
  EXPECT_EQ(ResolveDosPath("X", &out), DosError::kPathTooLong);
  EXPECT_EQ(ResolveDosPath("D:\\AAAAAAAA\\X", &out), DosError::kNone);
  EXPECT_EQ(ChangeDirectory("HHHHHHHH"), DosError::kPathTooLong);

  EXPECT_EQ(drive_.Restart(host + "/hhhhhhhh"), DosError::kPathTooLong);
  EXPECT_NE(DosErrorMessage(DosError::kPathTooLong, "D:\\AAAAAAAA").find("map a drive letter closer"),
            std::string::npos);
}

TEST_F(DrivesTest, ChangeDirectoryAndSelectDrive) {
  drive_.Map('E', "Tools/Sub");
  StartOnD();
  struct Case {
    const char* path;
    DosError error;
    const char* d_dir;
    const char* e_dir;
  } cases[] = {
      {"SUB", DosError::kNone, "TOOLS\\SUB", ""},
      {"..", DosError::kNone, "TOOLS", ""},
      {"D:\\NOPE", DosError::kPathNotFound, "TOOLS", ""},
      {"LOWER.BAT", DosError::kPathNotFound, "TOOLS", ""},
      {"E:\\", DosError::kNone, "TOOLS", ""},
      {"F:\\", DosError::kPathNotFound, "TOOLS", ""},
      {"\\", DosError::kNone, "", ""},
      {"tools\\sub", DosError::kNone, "TOOLS\\SUB", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ChangeDirectory(c.path), c.error);
    EXPECT_EQ(CurrentDirectory(kDriveD), c.d_dir);
    EXPECT_EQ(CurrentDirectory(kDriveE), c.e_dir);
    EXPECT_EQ(CurrentDrive(), kDriveD);
  }
  SelectDriveNumber(5);  // F: is not mapped: ignored
  EXPECT_EQ(CurrentDrive(), kDriveD);
  SelectDriveNumber(kDriveE);
  EXPECT_EQ(CurrentDrive(), kDriveE);
  ResolvedPath out;
  ASSERT_EQ(ResolveDosPath("DEEP.TXT", &out), DosError::kNone);
  EXPECT_EQ(out.dos_path, "E:\\DEEP.TXT");
}

}  // namespace
