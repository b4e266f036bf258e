// Which DOSBox, and the time limit.
#include "shell/dosbox_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_drive.h"

namespace {

TEST(FindDosbox, NamesWhatToInstallOrWhatIsWrong) {
  TempDir dir;
  dir.Write("bin/dosbox", "#!/bin/sh\n");
  ::chmod((dir.path() / "bin/dosbox").c_str(), 0755);
  std::string bin = (dir.path() / "bin").string();
  struct Case {
    const char* qx_dosbox;
    std::string path_list;
    std::string binary;
    std::string refusal_holds;
  } cases[] = {
      {nullptr, "/nonexistent:" + bin, bin + "/dosbox", ""},
      {"", "/nonexistent", "", "apt-get install dosbox"},
      {"none", bin, "", "QX_DOSBOX=none"},
      {"/no/such/dosbox", bin, "", "QX_DOSBOX names /no/such/dosbox"},
      {"dosbox", bin, bin + "/dosbox", ""},
  };
  for (const Case& c : cases) {
    DosboxBinary found = FindDosbox(c.qx_dosbox, c.path_list);
    EXPECT_EQ(found.binary, c.binary) << (c.qx_dosbox ? c.qx_dosbox : "(unset)");
    if (c.refusal_holds.empty())
      EXPECT_EQ(found.refusal, "");
    else
      EXPECT_NE(found.refusal.find(c.refusal_holds), std::string::npos) << found.refusal;
  }
}

TEST(ParseDosboxTimeout, WholeSecondsOrAClearError) {
  int seconds = -1;
  std::string error;
  EXPECT_TRUE(ParseDosboxTimeout(nullptr, &seconds, &error));
  EXPECT_EQ(seconds, kDefaultDosboxTimeout);
  EXPECT_TRUE(ParseDosboxTimeout("0", &seconds, &error));
  EXPECT_EQ(seconds, 0);
  EXPECT_TRUE(ParseDosboxTimeout("15", &seconds, &error));
  EXPECT_EQ(seconds, 15);
  for (const char* bad : {"-1", "2.5", "ten", "99999999999"}) {
    EXPECT_FALSE(ParseDosboxTimeout(bad, &seconds, &error)) << bad;
    EXPECT_NE(error.find(std::string("\"") + bad + "\""), std::string::npos) << error;
  }
}

}  // namespace
