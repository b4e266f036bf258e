#include "tests/support/temp_drive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <stdexcept>

#include "host/dos_paths.h"

TempDrive::TempDrive(std::initializer_list<std::pair<char, const char*>> drives,
                     const std::string& work) {
  old_cwd_ = std::filesystem::current_path();
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    unset_.push_back(std::make_unique<ScopedUnsetEnv>(std::string("QX_DRIVE_") + letter));
  for (const auto& [letter, folder] : drives) {
    std::filesystem::create_directories(dir_.path() / folder);
    set_.push_back(std::make_unique<ScopedEnv>(std::string("QX_DRIVE_") + letter,
                                               (dir_.path() / folder).string()));
  }
  std::filesystem::create_directories(dir_.path() / work);
  std::filesystem::current_path(dir_.path() / work);
  init_ = InitDrives();
}

TempDrive::~TempDrive() {
  std::error_code ignored;
  std::filesystem::current_path(old_cwd_, ignored);
  UnmapAll();
  unset_.clear();
  (void)InitDrives();
}

void TempDrive::WriteMode(const std::string& name, const std::string& bytes, mode_t mode) const {
  dir_.Write(name, bytes);
  ::chmod(Host(name).c_str(), mode);
}

void TempDrive::Folder(const std::string& name) const {
  std::filesystem::create_directories(dir_.path() / name);
}

void TempDrive::WriteTree(const std::map<std::string, std::string>& tree) const {
  for (const auto& [name, bytes] : tree) {
    if (name.back() == '/')
      Folder(name);
    else
      Write(name, bytes);
  }
}

void TempDrive::Map(char letter, const std::string& folder) {
  set_.push_back(std::make_unique<ScopedEnv>(std::string("QX_DRIVE_") + letter,
                                             (dir_.path() / folder).string()));
}

void TempDrive::UnmapAll() {
  // The last set first, so each puts back what the one before it found.
  while (!set_.empty()) set_.pop_back();
}

DosError TempDrive::Restart(const std::string& work) {
  std::filesystem::current_path(work == "/" ? std::filesystem::path("/") : dir_.path() / work);
  init_ = InitDrives();
  return init_;
}

void TempDrive::SetModified(const std::string& name, int year, int month, int day, int hour,
                            int minute, int second) const {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  when.tm_isdst = -1;
  const std::time_t at = std::mktime(&when);
  const timespec times[2] = {{at, 0}, {at, 0}};
  if (::utimensat(AT_FDCWD, Host(name).c_str(), times, 0) != 0)
    throw std::runtime_error("cannot set the time of " + Host(name));
}
