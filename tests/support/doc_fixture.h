// The fixture of the documentation tests: a temporary folder mapped as drive
// C:, a fresh MenuState and console, and DocFile at C:\TOOLS\TOOLS.QXD.
#ifndef QX_TESTS_SUPPORT_DOC_FIXTURE_H
#define QX_TESTS_SUPPORT_DOC_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/menu_state.h"
#include "host/console.h"
#include "host/dos_channels.h"
#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/process.h"
#include "tests/support/temp_drive.h"
#include "tests/support/test_support.h"

/// Lines joined, each ended by CR LF.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

/// `text` padded with blanks to `width`.
inline std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

class DocTest : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    ASSERT_EQ(InitDrives(), DosError::kNone);
    std::filesystem::create_directories(dir_.path() / "TOOLS");
    Menu.DocFile = "C:\\TOOLS\\TOOLS.QXD";
  }

  void WriteDoc(const std::string& bytes) const { dir_.Write("TOOLS/TOOLS.QXD", bytes); }
  std::string Doc() const { return ReadTools("TOOLS.QXD"); }
  std::string Backup() const { return ReadTools("TOOLS.BAK"); }
  /// The bytes of the file of C:\TOOLS whose name is `dos_name` in any case.
  std::string ReadTools(const std::string& dos_name) const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "TOOLS")) {
      std::string name = entry.path().filename().string();
      if (UpperDos(name) == dos_name) return dir_.Read("TOOLS/" + entry.path().filename().string());
    }
    return "(no " + dos_name + ")";
  }
  /// The names in C:\TOOLS, upper-cased and sorted.
  std::vector<std::string> ToolsFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "TOOLS")) {
      names.push_back(UpperDos(entry.path().filename().string()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  /// Starts a run afresh, as a new process would (ResetForTest), on the
  /// same documentation file.
  void Restart() {
    ResetForTest();
    Menu.DocFile = "C:\\TOOLS\\TOOLS.QXD";
  }

  TempDrive dir_;
};

#endif  // QX_TESTS_SUPPORT_DOC_FIXTURE_H
