#include "tests/support/temp_drive.h"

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
  set_.clear();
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
