// The tail, the generated files and the launcher's image.
#include "shell/dosbox_config.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/dosbox_launcher.h"
#include "tests/support/temp_drive.h"

using namespace std::string_literals;

namespace {

// Covers the empty tail, the blanks at both ends and the two sides of the length limit.
TEST(MakeDosTail, ABlankThenTheParametersUpTo126Bytes) {
  std::string tail, error;
  EXPECT_TRUE(MakeDosTail("", &tail, &error));
  EXPECT_EQ(tail, "");
  EXPECT_TRUE(MakeDosTail("   a  b <c> | 100% \"q\"  \t ", &tail, &error));
  // Four blanks in front: the three given and the one added. The blanks and the tab at the end are
  // gone, while the double blank inside stays.
  EXPECT_EQ(tail, "    a  b <c> | 100% \"q\"");
  EXPECT_TRUE(MakeDosTail(std::string(125, 'x'), &tail, &error));
  EXPECT_EQ(tail.size(), 126u);
  EXPECT_FALSE(MakeDosTail(std::string(126, 'x'), &tail, &error));
  // The message counts the added blank too, hence 127 for 126 characters.
  EXPECT_NE(error.find("127"), std::string::npos) << error;
}

TEST(DosboxConfig, MountsTheLinksAndHandsOverToTheBatch) {
  DosboxPlan plan;
  plan.mounts = {{'C', "drive_C"}, {'D', "drive_D"}, {'Y', "spare"}};
  plan.spare = 'Y';
  plan.current_drive = 'D';
  plan.current_dir = "\\WORK\\100%";
  std::string config = DosboxConfig(plan, "/tmp/run dir");
  // If the section were missing, find would give npos and substr would throw, which fails the
  // test.
  std::string autoexec = config.substr(config.find("[autoexec]\n"));
  // Compared as a whole because the order matters: the mounts come before the secure mode, and the
  // drive and folder changes before the batch file.
  EXPECT_EQ(autoexec,
            "[autoexec]\n@ECHO OFF\n"
            "MOUNT C \"/tmp/run dir/drive_C\"\nMOUNT D \"/tmp/run dir/drive_D\"\n"
            "MOUNT Y \"/tmp/run dir/spare\"\nCONFIG -securemode\nD:\nCD \\WORK\\100%%\nCLS\nY:\\QXRUN.BAT\n");
  for (const char* setting : {"nosound=true", "mpu401=none", "mididevice=none"})
    EXPECT_NE(config.find(setting), std::string::npos) << setting;

  std::string batch = DosboxBatch(plan);
  // The first two lines take 11 and 30 characters and the launcher's 14; with "IF " that makes 58.
  EXPECT_EQ(batch.substr(0, 58),
            "@ECHO OFF\r\nIF NOT EXIST Y:\\VIEW.OK EXIT\r\nY:\\QXRUN.COM\r\nIF ");
  EXPECT_NE(batch.find("\r\nIF ERRORLEVEL 0 SET RC=0\r\n"), std::string::npos);
  // The highest code's test must be the last before RC is written out, or a lower SET would win.
  EXPECT_NE(batch.find("\r\nIF ERRORLEVEL 255 SET RC=255\r\nECHO %RC%>Y:\\RC.TXT\r\nEXIT\r\n"),
            std::string::npos);
  plan.input_file = plan.output_file = true;
  // The launcher's line starts at 41, after the two lines before it, and is 37 characters long
  // with both redirections and its CR LF.
  EXPECT_EQ(DosboxBatch(plan).substr(41, 37), "Y:\\QXRUN.COM <Y:\\IN.TXT >Y:\\OUT.TXT\r\n");
}

TEST(DosEnvironmentBlock, TheBatchsVariablesWithPathAsDosPaths) {
  // Only /usr/bin lies on a drive here; any other folder gets the empty answer and drops out of
  // PATH.
  auto dos_path_of = [](std::string_view folder) {
    return folder == "/usr/bin" ? std::string("C:\\USR\\BIN") : std::string();
  };
  // The expected blocks use the s suffix, since a plain literal turned into a string would end at
  // its first NUL.
  struct Case {
    std::vector<std::pair<std::string, std::string>> variables;
    std::string block;
  } cases[] = {
      {{}, "COMSPEC=Z:\\COMMAND.COM\0\0"s},
      {{{"INCLUDE", "C:\\INC"}, {"PATH", "/opt/x:/usr/bin:relative"}, {"COMSPEC", "C:\\4DOS.COM"}},
       "INCLUDE=C:\\INC\0PATH=C:\\USR\\BIN\0COMSPEC=C:\\4DOS.COM\0\0"s},
      // A PATH the batch set in DOS's form stays; names DOS cannot have and
      // values with control codes are left out.
      {{{"PATH", "C:\\TOOLS;D:\\"}, {"lower", "x"}, {"A B", "x"}, {"ESC", "\x1b[2J"},
        {"CP437", "caf\x82"}},
       "COMSPEC=Z:\\COMMAND.COM\0PATH=C:\\TOOLS;D:\\\0CP437=caf\x82\0\0"s},
  };
  for (const Case& c : cases) EXPECT_EQ(DosEnvironmentBlock(c.variables, dos_path_of), c.block);

  // Whatever no longer fits is left out; the block stays within DOS's size.
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 100; ++i) many.push_back({"V" + std::to_string(i), std::string(1000, 'x')});
  std::string block = DosEnvironmentBlock(many, dos_path_of);
  EXPECT_LE(block.size(), kMaxDosEnvironment);
  // COMSPEC takes 23 bytes, V0 to V9 take 1004 each and the later ones 1005, so V31 is the last
  // that fits in 32512. The test leaves some margin on both sides.
  EXPECT_NE(block.find("V30="), std::string::npos);
  EXPECT_EQ(block.find("V40="), std::string::npos);
  EXPECT_EQ(block.substr(block.size() - 2), std::string("\0\0", 2));
}

TEST(LauncherImage, AppendsTheEnvironmentAtAParagraph) {
  EXPECT_EQ(LauncherImage('Y', false, "C:\\A.COM", "").size(), sizeof kLauncherImage);
  // The explicit length keeps the two NULs at the end: one ends the entry, one the block.
  std::string environment("A=1\0\0", 5);
  std::string image = LauncherImage('Y', false, "C:\\A.COM", "", environment);
  // Five bytes of environment still take a whole paragraph.
  ASSERT_EQ(image.size(), kLauncherEnvAt + 16);
  EXPECT_EQ(image.substr(kLauncherEnvAt, 5), environment);
  EXPECT_EQ(image[kLauncherEnvParas], 1);
  EXPECT_EQ(image[kLauncherEnvParas + 1], 0);
}

TEST(LauncherImage, FillsTheDataArea) {
  std::string image = LauncherImage('X', true, "C:\\TOOLS\\GAME.EXE", " a %b");
  // Without an environment nothing is appended, so the size stays that of the assembled launcher.
  ASSERT_EQ(image.size(), sizeof kLauncherImage);
  EXPECT_EQ(image[kLauncherSpare], 'X');
  EXPECT_EQ(image[kLauncherDump], 1);
  // Read up to the first NUL, so this also shows that the path is ended.
  EXPECT_EQ(std::string(image.c_str() + kLauncherPath), "C:\\TOOLS\\GAME.EXE");
  EXPECT_EQ(image.substr(kLauncherTail, 7), std::string("\x05 a %b\r"));
}

// The bytes qx carries are those of the source in the repository.
TEST(LauncherImage, IsTheAssembledSource) {
  // The shell's own lookup decides: without the assembler the test is skipped rather than failed.
  if (std::system("command -v nasm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nasm is not installed";
  TempDir dir;
  std::string out = (dir.path() / "launcher.com").string();
  std::string command =
      "nasm -f bin -o '" + out + "' '" QX_SOURCE_DIR "/shell/dosbox_launcher.asm'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Compares every byte, so a change to the assembly source needs the byte array renewed with it.
  EXPECT_EQ(dir.Read("launcher.com"),
            std::string(reinterpret_cast<const char*>(kLauncherImage), sizeof kLauncherImage));
}

}  // namespace
