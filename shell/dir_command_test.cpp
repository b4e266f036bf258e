// DIR's listing on a real temporary drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/messages.h"
#include "tests/support/fake_shell_host.h"
#include "tests/support/temp_drive.h"
#include "tests/support/test_support.h"

namespace {

// DIR's listing: the DOS columns, "." and ".." below the root, the counts,
// a size past 4 GB as the host has it.
TEST(ShellDir, ListingLayout) {
  TempDrive drive;
  drive.Write("SUB/BIG.DAT", std::string(12345, 'x'));
  drive.Write("SUB/NOEXT", "n");
  std::filesystem::create_directories(drive.path() / "SUB" / "INNER");
  // Past what a DOS entry holds (a sparse file, no room taken).
  drive.Write("SUB/HUGE.IMG", "");
  std::filesystem::resize_file(drive.path() / "SUB" / "HUGE.IMG", 5000000000);
  FakeHost host;
  Interpreter interpreter(&host);
  interpreter.RunLines(std::make_unique<ListReader>(
                           std::vector<std::string>{"@ECHO OFF", "DIR SUB", "DIR /W SUB"}),
                       {"T"});
  std::vector<std::string> rows;
  std::stringstream text(host.output);
  for (std::string row; std::getline(text, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 20u) << host.output;
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], " Volume in drive C has no label");
  EXPECT_EQ(rows[2], " Directory of C:\\SUB");
  EXPECT_EQ(rows[3], "");
  // Name, size and date columns stand where DOS puts them.
  EXPECT_TRUE(rows[4].starts_with(".            <DIR>         ")) << rows[4];
  EXPECT_TRUE(rows[5].starts_with("..           <DIR>         ")) << rows[5];
  EXPECT_TRUE(rows[6].starts_with("BIG      DAT        12,345 ")) << rows[6];
  EXPECT_TRUE(rows[7].starts_with("HUGE     IMG 5,000,000,000 ")) << rows[7];
  EXPECT_TRUE(rows[8].starts_with("INNER        <DIR>         ")) << rows[8];
  EXPECT_TRUE(rows[9].starts_with("NOEXT                    1 ")) << rows[9];
  for (int i = 4; i <= 9; ++i) {
    EXPECT_EQ(rows[i].size(), 43u) << rows[i];
    EXPECT_EQ(rows[i][29], '-') << rows[i];
    EXPECT_TRUE(rows[i].back() == 'a' || rows[i].back() == 'p') << rows[i];
  }
  EXPECT_EQ(rows[10], "        6 file(s)  5,000,012,346 bytes");
  EXPECT_TRUE(rows[11].ends_with(" bytes free")) << rows[11];
  EXPECT_EQ(rows[11].find(" bytes free"), rows[10].find(" bytes"));  // the numbers line up
  EXPECT_EQ(rows[16], "[.]             [..]            BIG.DAT         HUGE.IMG        [INNER]");
  EXPECT_EQ(rows[17], "NOEXT");
  EXPECT_EQ(rows[18], "        6 file(s)  5,000,012,346 bytes");
}

}  // namespace
