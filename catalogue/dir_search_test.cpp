// The directory-search family on fixture drives: results and error codes,
// texts written in place and never lengthened, the caller's transfer area
// left alone, and the readers of the found entry.
#include "catalogue/dir_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/dos_paths.h"
#include "host/dos_search.h"
#include "tests/support/temp_drive.h"

namespace {

using namespace std::string_literals;

constexpr int kDriveC = 2;
constexpr int kDriveD = 3;

// Every name a search for `pattern` finds, in order, with the final result.
std::vector<std::string> FoundNames(const std::string& pattern, int16_t* last_result) {
  std::vector<std::string> names;
  int16_t result = 0;
  dir_search::StartFileSearch(pattern, 0, result);
  while (result == 0) {
    std::string name(12, ' ');
    int16_t length = 0;
    dir_search::ReadFoundName(name, length);
    names.push_back(name.substr(0, length));
    dir_search::ContinueFileSearch(result);
  }
  *last_result = result;
  return names;
}

TEST(DirSearchTest, SearchResults) {
  struct Case {
    const char* name;
    std::string pattern;
    std::vector<std::string> found;
    int16_t result;  // of the start when nothing is found, else of the last continuation
  };
  const Case cases[] = {
      {"ordinary files only, in DOS order",
       "C:\\TOOLS\\*.*\0"s,
       {"B.EXE", "LOWER.BAT", "Z.COM"},
       18},
      {"a pattern", "C:\\TOOLS\\*.EXE\0"s, {"B.EXE"}, 18},
      {"no match", "C:\\TOOLS\\*.TXT\0"s, {}, 2},
      {"a path that does not exist", "C:\\NOPE\\*.*\0"s, {}, 3},
      {"relative to the current directory", "*.*\0"s, {"W.COM"}, 18},
      {"only what stands before the NUL", "C:\\TOOLS\\Z.COM\0.EXE"s, {"Z.COM"}, 18},
      {"an empty pattern", "", {}, -1},
      {"a pattern of just the NUL", "\0"s, {}, -1},
  };
  TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
  drives.Write("c/TOOLS/Z.COM");
  drives.Write("c/TOOLS/B.EXE");
  drives.Write("c/TOOLS/lower.bat");
  drives.Write("c/TOOLS/.HIDDEN.COM");
  drives.Folder("c/TOOLS/SUB.EXE");
  drives.Write("c/WORK/W.COM");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t result = 99;
    EXPECT_EQ(FoundNames(c.pattern, &result), c.found);
    EXPECT_EQ(result, c.result);
  }
}

TEST(DirSearchTest, CallersTransferAreaIsLeftAlone) {
  TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
  drives.Write("c/TOOLS/A.COM");
  drives.Write("c/TOOLS/B.COM");
  uint8_t mine[kFindDataSize];
  std::memset(mine, 0xAA, sizeof mine);
  uint8_t* before = SetTransferArea(mine);

  int16_t result = 99;
  dir_search::StartFileSearch("C:\\TOOLS\\*.*\0"s, 0, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TransferArea(), mine);
  dir_search::ContinueFileSearch(result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TransferArea(), mine);
  std::string name(12, ' ');
  int16_t length = 0;
  dir_search::ReadFoundName(name, length);
  EXPECT_EQ(name.substr(0, length), "B.COM");
  SetTransferArea(before);
  for (uint8_t byte : mine) ASSERT_EQ(byte, 0xAA) << "the caller's area was written";
}

TEST(DirSearchTest, TextsAreWrittenInPlace) {
  TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
  drives.Write("c/TOOLS/SORT.EXE");
  int16_t result = 99;
  dir_search::StartFileSearch("C:\\TOOLS\\*.*\0"s, 0, result);
  ASSERT_EQ(result, 0);

  struct NameCase {
    std::string buffer, after;
    int16_t length;
  };
  const NameCase names[] = {
      {"############", "SORT.EXE####", 8},
      {"##############", "SORT.EXE######", 8},
      {"###########", "###########", -1},  // under 12 characters: left alone
      {"", "", -1},
  };
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.buffer);
    std::string buffer = c.buffer;
    int16_t length = 99;
    dir_search::ReadFoundName(buffer, length);
    EXPECT_EQ(buffer, c.after);
    EXPECT_EQ(length, c.length);
  }

  struct DriveCase {
    std::string text, after;
  };
  const DriveCase drive_cases[] = {{"c:", "C:"}, {"x", "C"}, {"", ""}};
  for (const DriveCase& c : drive_cases) {
    std::string text = c.text;
    dir_search::ReadCurrentDrive(text);
    EXPECT_EQ(text, c.after);
  }
}

TEST(DirSearchTest, ReadCurrentDir) {
  struct Case {
    const char* dir;  // made current on C: first
    std::string buffer, after;
    int16_t length;
  };
  const std::string xs(70, 'x');
  const Case cases[] = {
      {"\\WORK", std::string(64, '\0'), "WORK" + std::string(60, '\0'), 4},
      {"\\WORK", xs, "WORK\0"s + xs.substr(5), 4},
      {"\\WORK\\SUB", std::string(64, '\0'), "WORK\\SUB" + std::string(56, '\0'), 8},
      {"\\", xs, "\0"s + xs.substr(1), 0},
      // Too short for every path: left alone.
      {"\\WORK", std::string(63, 'x'), std::string(63, 'x'), -1},
  };
  TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
  drives.Folder("c/WORK/SUB");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    ASSERT_EQ(::ChangeDirectory(c.dir), DosError::kNone);
    std::string buffer = c.buffer;
    int16_t length = 99;
    dir_search::ReadCurrentDir(buffer, length);
    EXPECT_EQ(buffer, c.after);
    EXPECT_EQ(length, c.length);
  }
}

TEST(DirSearchTest, ChangeDirectoryAndSelectDrive) {
  struct Case {
    const char* name;
    std::string path;
    int16_t result;
    const char* c_dir;  // C:'s and D:'s current directories afterwards
    const char* d_dir;
  };
  const Case cases[] = {
      {"absolute", "\\TOOLS\0"s, 0, "TOOLS", ""},
      {"relative", "SUB\0"s, 0, "WORK\\SUB", ""},
      {"another drive's", "D:\\DDIR\0"s, 0, "WORK", "DDIR"},
      {"missing", "\\NOPE\0"s, 1, "WORK", ""},
      {"a file", "\\TOOLS\\A.COM\0"s, 1, "WORK", ""},
      {"empty", "\0"s, 1, "WORK", ""},
      {"only what stands before the NUL", "\\TOOLS\0\\NOPE"s, 0, "TOOLS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
    drives.Write("c/TOOLS/A.COM");
    drives.Folder("c/WORK/SUB");
    drives.Folder("d/DDIR");
    int16_t result = 99;
    dir_search::ChangeDirectory(c.path, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(CurrentDrive(), kDriveC);
    EXPECT_EQ(CurrentDirectory(kDriveC), c.c_dir);
    EXPECT_EQ(CurrentDirectory(kDriveD), c.d_dir);
  }

  struct DriveCase {
    std::string drive;
    int current;
  };
  const DriveCase drive_cases[] = {
      {"D:", kDriveD}, {"c", kDriveC}, {"d", kDriveD},
      {"Q:", kDriveD},  // no folder: ignored
      {"", kDriveD},   {"@", kDriveD}, {"C:\\ANYTHING", kDriveC},
  };
  TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
  for (const DriveCase& c : drive_cases) {
    SCOPED_TRACE(c.drive);
    dir_search::SelectDrive(c.drive);
    EXPECT_EQ(CurrentDrive(), c.current);
  }
}

TEST(DirSearchTest, FoundEntryReaders) {
  TempDrive drives({{'C', "c"}, {'D', "d"}}, "c/WORK");
  drives.Write("c/TOOLS/DATA.COM", std::string(70000, 'x'));
  // 14 March 2001, 09:26:52 local time.
  std::tm when{};
  when.tm_year = 101;
  when.tm_mon = 2;
  when.tm_mday = 14;
  when.tm_hour = 9;
  when.tm_min = 26;
  when.tm_sec = 52;
  when.tm_isdst = -1;
  utimbuf times{};
  times.actime = times.modtime = std::mktime(&when);
  std::string host = drives.Host("c/TOOLS/DATA.COM");
  ASSERT_EQ(::utime(host.c_str(), &times), 0);
  ASSERT_EQ(::chmod(host.c_str(), 0444), 0);

  int16_t result = 99;
  dir_search::StartFileSearch("C:\\TOOLS\\DATA.COM\0"s, 0, result);
  ASSERT_EQ(result, 0);
  int16_t attribute = 0, time = 0, date = 0;
  int32_t size = 0;
  dir_search::ReadFoundAttribute(attribute);
  dir_search::ReadFoundSize(size);
  dir_search::ReadFoundTime(time);
  dir_search::ReadFoundDate(date);
  EXPECT_EQ(attribute & kAttrReadOnly, kAttrReadOnly);
  EXPECT_EQ(attribute & kAttrDirectory, 0);
  EXPECT_EQ(size, 70000);
  EXPECT_EQ(static_cast<uint16_t>(time), 9 << 11 | 26 << 5 | 52 / 2);
  EXPECT_EQ(static_cast<uint16_t>(date), (2001 - 1980) << 9 | 3 << 5 | 14);
}

}  // namespace
