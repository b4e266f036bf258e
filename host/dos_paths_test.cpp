// Tests of drive letters over host folders: path resolution both ways, the
// starting drive, the 63-character limit, folder listings and the find-first
// / find-next data.
#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/dos_search.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDriveC = 2, kDriveD = 3, kDriveE = 4;

// Every QX_DRIVE_* variable emptied (empty counts as unset), then the ones a
// test names set; the working directory is put back at the end.
class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      env_.push_back(std::make_unique<ScopedEnv>(std::string("QX_DRIVE_") + letter, ""));
    for (const char* name : {"Tools/VeryLongName.exe", "Tools/lower.bat", "Tools/.hidden",
                             "Tools/Sub/deep.txt"})
      dir_.Write(name, "x");
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    ClearEnv();
    (void)InitDrives();
  }
  // Restores the variables, the last set first.
  void ClearEnv() {
    while (!env_.empty()) env_.pop_back();
  }
  void Map(char letter, const fs::path& folder) {
    env_.push_back(std::make_unique<ScopedEnv>(std::string("QX_DRIVE_") + letter, folder.string()));
  }
  // D: is the temporary folder, the working directory its Tools folder.
  void StartOnD() {
    Map('D', dir_.path());
    fs::current_path(dir_.path() / "Tools");
    ASSERT_EQ(InitDrives(), DosError::kNone);
  }

  TempDir dir_;
  fs::path old_cwd_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(DrivesTest, ResolvesDosPathsToHostNames) {
  StartOnD();
  EXPECT_EQ(CurrentDrive(), kDriveD);
  EXPECT_EQ(CurrentDirectory(kDriveD), "TOOLS");
  const std::string root = fs::canonical(dir_.path()).string();
  struct Case {
    const char* path;
    DosError error;
    const char* dos;
    std::string host;
    bool exists;
  } cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ResolvedPath out;
    ASSERT_EQ(ResolveDosPath(c.path, &out), c.error);
    if (c.error != DosError::kNone) continue;
    EXPECT_EQ(out.dos_path, c.dos);
    EXPECT_EQ(out.host_path, c.host);
    EXPECT_EQ(out.exists, c.exists);
  }
  std::string dos;
  EXPECT_EQ(HostToDosPath(root + "/Tools/VeryLongName.exe", &dos), DosError::kNone);
  EXPECT_EQ(dos, "D:\\TOOLS\\VERYLO~1.EXE");
  EXPECT_EQ(HostToDosPath(root, &dos), DosError::kNone);
  EXPECT_EQ(dos, "D:\\");
  EXPECT_EQ(HostToDosPath("/usr", &dos), DosError::kPathNotFound) << "no drive holds it";
  EXPECT_EQ(HostToDosPath(root + "/Tools/none", &dos), DosError::kPathNotFound);
}

TEST_F(DrivesTest, NamesDifferingOnlyInCase) {
  dir_.Write("Case/readme.txt", "lower");
  dir_.Write("Case/README.TXT", "upper");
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

TEST_F(DrivesTest, ListingShowsWhatDosCanHold) {
  const fs::path list = dir_.path() / "List";
  dir_.Write("List/b.txt", "12345");
  dir_.Write("List/ReadOnly.Txt", "");
  dir_.Write("List/.hidden", "");
  fs::create_directory(list / "folder");
  fs::create_symlink(list / "b.txt", list / "link.txt");
  fs::create_symlink(list / "folder", list / "dirlink");
  fs::create_symlink(list / "missing", list / "dangling");
  ASSERT_EQ(::mkfifo((list / "pipe").c_str(), 0644), 0);
  ::chmod((list / "ReadOnly.Txt").c_str(), 0444);
  StartOnD();
  std::vector<DosDirEntry> entries;
  ASSERT_EQ(ListDosDirectory("D:\\LIST", &entries), DosError::kNone);
  struct Want {
    const char* dos;
    uint8_t attr;
    uint32_t size;
  } want[] = {
      {"B.TXT", kAttrArchive, 5},
      {"DIRLINK", kAttrDirectory, 0},
      {"FOLDER", kAttrDirectory, 0},
      {"HIDDEN~1", kAttrArchive | kAttrHidden, 0},
      {"LINK.TXT", kAttrArchive, 5},
      {"READONLY.TXT", kAttrArchive | kAttrReadOnly, 0},
  };
  ASSERT_EQ(entries.size(), std::size(want));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(want[i].dos);
    EXPECT_EQ(entries[i].dos_name, want[i].dos);
    EXPECT_EQ(entries[i].attr, want[i].attr);
    EXPECT_EQ(entries[i].size, want[i].size);
  }
  EXPECT_EQ(ListDosDirectory("D:\\NOPE", &entries), DosError::kPathNotFound);
}

TEST_F(DrivesTest, StartingDriveComesFromTheWorkingDirectory) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, std::string>> drives;  // folders under the temp folder
    std::string cwd;                                   // under the temp folder; "/" itself
    int drive;
    const char* dir;
  };
  fs::create_directory_symlink(dir_.path() / "Tools", dir_.path() / "ToolsLink");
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
    ClearEnv();
    SetUp();
    for (const auto& [letter, folder] : c.drives) Map(letter, dir_.path() / folder);
    fs::current_path(c.cwd == "/" ? fs::path("/") : dir_.path() / c.cwd);
    ASSERT_EQ(InitDrives(), DosError::kNone);
    EXPECT_EQ(CurrentDrive(), c.drive);
    EXPECT_EQ(CurrentDirectory(c.drive), c.dir);
    EXPECT_EQ(DriveFolder(kDriveC), "") << "C: is not mapped when another drive is";
    fs::current_path(old_cwd_);
  }
}

TEST_F(DrivesTest, WithoutDrivesCIsTheHostRoot) {
  fs::current_path(dir_.path() / "Tools");
  ASSERT_EQ(InitDrives(), DosError::kNone);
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
  fs::create_directories(dir_.path() / host / "hhhhhhhh");
  Map('D', dir_.path());
  fs::current_path(dir_.path() / host);
  ASSERT_EQ(InitDrives(), DosError::kNone);
  EXPECT_EQ(CurrentDirectory(kDriveD).size(), 62u);
  ResolvedPath out;
  EXPECT_EQ(ResolveDosPath("X", &out), DosError::kPathTooLong);
  EXPECT_EQ(ResolveDosPath("D:\\AAAAAAAA\\X", &out), DosError::kNone);
  EXPECT_EQ(ChangeDirectory("HHHHHHHH"), DosError::kPathTooLong);

  fs::current_path(dir_.path() / host / "hhhhhhhh");
  EXPECT_EQ(InitDrives(), DosError::kPathTooLong);
  EXPECT_NE(DosErrorMessage(DosError::kPathTooLong, "D:\\AAAAAAAA").find("map a drive letter closer"),
            std::string::npos);
}

TEST_F(DrivesTest, ChangeDirectoryAndSelectDrive) {
  Map('E', dir_.path() / "Tools" / "Sub");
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

uint32_t LittleEndian(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

TEST_F(DrivesTest, FindFirstAndNextFillTheTransferArea) {
  dir_.Write("Find/zeta.com", "123");
  dir_.Write("Find/Alpha.exe", "");
  dir_.Write("Find/.secret.bat", "");
  fs::create_directory(dir_.path() / "Find" / "subdir.exe");
  // 2001-02-03 04:05:06 local time.
  tm when = {};
  when.tm_year = 101;
  when.tm_mon = 1;
  when.tm_mday = 3;
  when.tm_hour = 4;
  when.tm_min = 5;
  when.tm_sec = 6;
  when.tm_isdst = -1;
  timespec times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_.path() / "Find/zeta.com").c_str(), times, 0), 0);
  StartOnD();

  uint8_t area[kFindDataSize + 4];
  std::memset(area, 0xEE, sizeof area);
  uint8_t* before = SetTransferArea(area);
  auto found_name = [&] { return std::string(reinterpret_cast<char*>(area + 30)); };

  ASSERT_EQ(FindFirst("D:\\FIND\\*.*", 0), 0);
  EXPECT_EQ(found_name(), "ALPHA.EXE");
  EXPECT_EQ(area[21], kAttrArchive);
  ASSERT_EQ(FindNext(), 0);
  EXPECT_EQ(found_name(), "ZETA.COM");
  EXPECT_EQ(LittleEndian(area + 22, 2), 4u << 11 | 5u << 5 | 3u);
  EXPECT_EQ(LittleEndian(area + 24, 2), 21u << 9 | 2u << 5 | 3u);
  EXPECT_EQ(LittleEndian(area + 26, 4), 3u);
  EXPECT_EQ(area[kFindDataSize], 0xEE) << "nothing is written past the find data";
  EXPECT_EQ(FindNext(), 18);
  EXPECT_EQ(FindNext(), 18);

  struct Case {
    const char* pattern;
    uint8_t mask;
    std::vector<std::string> names;
    int end;
  } cases[] = {
      {"\\FIND\\*.EXE", 0, {"ALPHA.EXE"}, 18},
      {"\\FIND\\*.EXE", kAttrDirectory, {"ALPHA.EXE", "SUBDIR.EXE"}, 18},
      {"\\FIND\\*.BAT", kAttrHidden, {"SECRET~1.BAT"}, 18},
      {"\\FIND\\alpha.exe", 0, {"ALPHA.EXE"}, 18},
      {"..\\FIND\\Zeta.Com", 0, {"ZETA.COM"}, 18},
      {"\\FIND\\*.TXT", 0, {}, 2},
      {"\\FIND\\", 0, {}, 2},
      {"\\NOWHERE\\*.*", 0, {}, 3},
      {"E:\\*.*", 0, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::vector<std::string> names;
    int result = FindFirst(c.pattern, c.mask);
    while (result == 0 && names.size() < 10) {
      names.push_back(found_name());
      result = FindNext();
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(result, c.end);
  }

  // A new search ends the one before: its find data no longer continues.
  ASSERT_EQ(FindFirst("D:\\FIND\\*.*", 0), 0);
  uint8_t old_search[kFindDataSize];
  std::memcpy(old_search, area, kFindDataSize);
  ASSERT_EQ(FindFirst("D:\\FIND\\*.*", 0), 0);
  std::memcpy(area, old_search, kFindDataSize);
  EXPECT_EQ(FindNext(), 18);
  EXPECT_EQ(SetTransferArea(before), area);
}

}  // namespace
