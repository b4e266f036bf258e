// The fixture of the launcher's tests: a temporary folder mapped as drive
// C:, the home C:\HOME\ that QX.BAT goes in, and the menu on C:\TOOLS\ with
// the program LIST in its first cell, on the one reset (MenuFixture).
#ifndef QX_TESTS_SUPPORT_LAUNCHER_FIXTURE_H
#define QX_TESTS_SUPPORT_LAUNCHER_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>

#include "core/menu_state.h"
#include "tests/support/temp_drive.h"
#include "tests/support/test_support.h"

class LauncherFixture : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    dir_.Write("HOME/.keep", "");
    ASSERT_EQ(dir_.Restart(""), DosError::kNone);
    Menu.HomeDir = "C:\\HOME\\";
    Menu.ProgramDir = "C:\\TOOLS\\";
    Menu.Grid[0][0] = "LIST      ";
  }
  /// The host path of the home's QX.BAT.
  std::filesystem::path BatchPath() const { return dir_.path() / "HOME/QX.BAT"; }

  TempDrive dir_;
};

#endif  // QX_TESTS_SUPPORT_LAUNCHER_FIXTURE_H
