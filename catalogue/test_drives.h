// Fixture drives for the catalogue tests: C: and D: are folders of a fresh
// temporary folder, and the host working directory is C:\WORK, so C: is the
// current drive with \WORK its current directory and D: stands at its root.
// Included by tests only.
#ifndef QX_CATALOGUE_TEST_DRIVES_H
#define QX_CATALOGUE_TEST_DRIVES_H

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/dos_paths.h"
#include "host/process.h"
#include "tests/test_support.h"

class TestDrives {
 public:
  TestDrives()
      : c_env_("QX_DRIVE_C", (dir_.path() / "c").string()),
        d_env_("QX_DRIVE_D", (dir_.path() / "d").string()),
        saved_cwd_(std::filesystem::current_path()) {
    std::filesystem::create_directories(dir_.path() / "c" / "WORK");
    std::filesystem::create_directories(dir_.path() / "d");
    std::filesystem::current_path(dir_.path() / "c" / "WORK");
    if (InitDrives() != DosError::kNone) throw std::runtime_error("InitDrives failed");
  }
  ~TestDrives() {
    std::error_code ec;
    std::filesystem::current_path(saved_cwd_, ec);
  }
  TestDrives(const TestDrives&) = delete;
  TestDrives& operator=(const TestDrives&) = delete;

  /// A file on a drive: File("c/TOOLS/SORT.EXE").
  void File(const std::string& path, const std::string& bytes = "x") const {
    dir_.Write(path, bytes);
  }
  /// A folder on a drive: Folder("d/TOOLS").
  void Folder(const std::string& path) const {
    std::filesystem::create_directories(dir_.path() / path);
  }
  std::filesystem::path Host(const std::string& path) const { return dir_.path() / path; }

 private:
  TempDir dir_;
  ScopedEnv c_env_;
  ScopedEnv d_env_;
  std::filesystem::path saved_cwd_;
};

/// The command line of qx_pgm with these arguments.
inline void SetArguments(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"qx_pgm"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

#endif  // QX_CATALOGUE_TEST_DRIVES_H
