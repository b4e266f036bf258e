// Tests of the directory search: folder listings and the find-first /
// find-next data.
#include "host/dos_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dos_names.h"
#include "tests/support/temp_drive.h"

namespace fs = std::filesystem;

namespace {

// D: is a temporary folder, the working directory its Tools folder.
class DosSearchTest : public ::testing::Test {
 protected:
  DosSearchTest() : drive_({{'D', ""}}, "Tools") {}
  // The drives set up again once a test has made its files.
  void Start() { ASSERT_EQ(drive_.Restart("Tools"), DosError::kNone); }

  TempDrive drive_;
};

TEST_F(DosSearchTest, ListingShowsWhatDosCanHold) {
  const fs::path list = drive_.path() / "List";
  drive_.Write("List/b.txt", "12345");
  drive_.WriteMode("List/ReadOnly.Txt", "", 0444);
  drive_.Write("List/.hidden", "");
  drive_.Folder("List/folder");
  fs::create_symlink(list / "b.txt", list / "link.txt");
  fs::create_symlink(list / "folder", list / "dirlink");
  fs::create_symlink(list / "missing", list / "dangling");
  ASSERT_EQ(::mkfifo((list / "pipe").c_str(), 0644), 0);
  Start();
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

  // By name only: the same entries (the links looked up, the dangling one
  // and the pipe left out), with only their folder and hidden bits.
  std::vector<DosDirEntry> names;
  ASSERT_EQ(ListDosNames("D:\\LIST", &names), DosError::kNone);
  ASSERT_EQ(names.size(), std::size(want));
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(want[i].dos);
    EXPECT_EQ(names[i].dos_name, want[i].dos);
    EXPECT_EQ(names[i].host_name, entries[i].host_name);
    EXPECT_EQ(names[i].attr, want[i].attr & (kAttrDirectory | kAttrHidden));
  }
  EXPECT_EQ(ListDosNames("D:\\NOPE", &names), DosError::kPathNotFound);
}

uint32_t LittleEndian(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

TEST_F(DosSearchTest, FindFirstAndNextFillTheTransferArea) {
  drive_.Write("Find/zeta.com", "123");
  drive_.Write("Find/Alpha.exe", "");
  drive_.Write("Find/.secret.bat", "");
  drive_.Folder("Find/subdir.exe");
  drive_.SetModified("Find/zeta.com", 2001, 2, 3, 4, 5, 6);
  Start();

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
