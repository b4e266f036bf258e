// The drive fixture of the unit tests: a fresh temporary folder mapped as
// DOS drives, with every other QX_DRIVE_* variable removed and the working
// directory (and so the current DOS drive and directory) inside it. All is
// put back when it goes: the variables, the working directory, the drives.
#ifndef QX_TESTS_SUPPORT_TEMP_DRIVE_H
#define QX_TESTS_SUPPORT_TEMP_DRIVE_H

#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/dos_error.h"
#include "tests/support/test_support.h"

class TempDrive {
 public:
  /// Drive C: is the temporary folder; the working directory is `work`
  /// below it (its root when empty).
  explicit TempDrive(const std::string& work = "") : TempDrive({{'C', ""}}, work) {}
  /// Each drive letter is the folder below the temporary folder given with it
  /// ("" for the temporary folder itself), made when missing; the working
  /// directory is `work` below the temporary folder.
  TempDrive(std::initializer_list<std::pair<char, const char*>> drives, const std::string& work);
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  /// What InitDrives gave when the drives were last set up.
  DosError init() const { return init_; }

  /// Maps `letter` to `folder` below the temporary folder, taken as it is
  /// (not made: a missing folder, a link, "a/../b" are for the drive map to
  /// judge); Restart puts it in force.
  void Map(char letter, const std::string& folder);
  /// Takes away every letter mapped so far, the constructor's too.
  void UnmapAll();
  /// The working directory to `work` below the temporary folder ("/" for
  /// the host root), then the drives set up again from the letters mapped
  /// now; returns what InitDrives gave.
  DosError Restart(const std::string& work);
  const std::filesystem::path& path() const { return dir_.path(); }
  /// The host path of `name` below the temporary folder.
  std::string Host(const std::string& name) const { return (dir_.path() / name).string(); }
  /// Writes a file below the temporary folder (folders made as needed).
  void Write(const std::string& name, const std::string& bytes = "x") const {
    dir_.Write(name, bytes);
  }
  /// Writes a file and sets its mode.
  void WriteMode(const std::string& name, const std::string& bytes, mode_t mode) const;
  std::string Read(const std::string& name) const { return dir_.Read(name); }
  /// Makes a folder below the temporary folder.
  void Folder(const std::string& name) const;
  /// Makes each entry of `tree` below the temporary folder: a file with its
  /// bytes, or a folder where the name ends in "/" (as Tree gives them).
  void WriteTree(const std::map<std::string, std::string>& tree) const;
  /// Sets the modification (and access) time of `name` below the temporary
  /// folder to a local time (month 1 to 12).
  void SetModified(const std::string& name, int year, int month, int day, int hour, int minute,
                   int second) const;

 private:
  TempDir dir_;
  std::filesystem::path old_cwd_;
  std::vector<std::unique_ptr<ScopedUnsetEnv>> unset_;
  std::vector<std::unique_ptr<ScopedEnv>> set_;
  DosError init_ = DosError::kNone;
};

#endif  // QX_TESTS_SUPPORT_TEMP_DRIVE_H
