// Helpers for the interpreter's tests on real folders: a temporary DOS drive
// C: with the working directory in it, executable fixture files, and an
// environment variable taken away for a test.
#ifndef QX_SHELL_SHELL_TEST_SUPPORT_H
#define QX_SHELL_SHELL_TEST_SUPPORT_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/dos_paths.h"
#include "tests/test_support.h"

/// Removes an environment variable for the life of the object; at the end it
/// is as it was before, whatever was set meanwhile.
class ScopedUnsetEnv {
 public:
  explicit ScopedUnsetEnv(std::string name) : name_(std::move(name)) {
    const char* old = std::getenv(name_.c_str());
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::unsetenv(name_.c_str());
  }
  ~ScopedUnsetEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());  // whatever the test set meanwhile
  }
  ScopedUnsetEnv(const ScopedUnsetEnv&) = delete;
  ScopedUnsetEnv& operator=(const ScopedUnsetEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

/// A temporary folder as drive C:, with the working directory (and so the
/// current DOS directory) in `work` below it. Everything is put back at the
/// end.
class TempDrive {
 public:
  explicit TempDrive(const std::string& work = "") {
    std::filesystem::create_directories(dir_.path() / work);
    old_cwd_ = std::filesystem::current_path();
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      unset_.push_back(std::make_unique<ScopedUnsetEnv>(std::string("QX_DRIVE_") + letter));
    drive_ = std::make_unique<ScopedEnv>("QX_DRIVE_C", dir_.path().string());
    std::filesystem::current_path(dir_.path() / work);
    init_ = InitDrives();
  }
  ~TempDrive() {
    std::filesystem::current_path(old_cwd_);
    drive_.reset();
    unset_.clear();
    (void)InitDrives();
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  std::string Host(const std::string& name) const { return (dir_.path() / name).string(); }
  DosError init() const { return init_; }
  void Write(const std::string& name, const std::string& bytes) const { dir_.Write(name, bytes); }
  std::string Read(const std::string& name) const { return dir_.Read(name); }
  /// Writes a file and sets its mode.
  void WriteMode(const std::string& name, const std::string& bytes, mode_t mode) const {
    dir_.Write(name, bytes);
    ::chmod(Host(name).c_str(), mode);
  }

 private:
  TempDir dir_;
  std::filesystem::path old_cwd_;
  std::vector<std::unique_ptr<ScopedUnsetEnv>> unset_;
  std::unique_ptr<ScopedEnv> drive_;
  DosError init_ = DosError::kNone;
};

#endif  // QX_SHELL_SHELL_TEST_SUPPORT_H
