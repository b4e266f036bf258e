// Choosing and setting up the menu's home directory.
#include "shell/home.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/dos_drives.h"
#include "host/dos_error.h"
#include "host/dos_files.h"
#include "host/process.h"

namespace {

constexpr size_t kRecordText = 78;
constexpr int kRecords = 25;
constexpr std::string_view kMenuLine = "QX_PGM %1 %2 %3";

std::string Record(std::string_view text) {
  std::string record(text.substr(0, kRecordText));
  record.resize(kRecordText, ' ');
  record += "\r\n";
  return record;
}

// Writes `bytes` as the new file `host_path` with one write; on any failure
// the file is removed again, so no half-written file stays.
DosError WriteNewFile(const std::string& host_path, const std::string& bytes) {
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return DosErrorFromErrno(errno);
  ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
  int write_errno = wrote < 0 ? errno : (static_cast<size_t>(wrote) != bytes.size() ? ENOSPC : 0);
  if (::close(fd) != 0 && write_errno == 0) write_errno = errno;
  if (write_errno != 0) {
    ::unlink(host_path.c_str());
    return DosErrorFromErrno(write_errno);
  }
  return DosError::kNone;
}

std::string TooLongMessage(const std::string& home_dir, const std::string& host_folder) {
  return "the home directory " + home_dir + " is " + std::to_string(home_dir.size()) +
         " characters long; QX.BAT holds at most " + std::to_string(kMaxHomeDir) +
         " (set QXPATH to a shorter DOS path, or map a drive letter closer to the folder, "
         "for instance QX_DRIVE_H=" +
         (host_folder.empty() ? std::string("/path/to/folder") : host_folder) + " and QXPATH=H:\\)";
}

}  // namespace

std::string DefaultHomeFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/qx";
  std::string home;
  const char* env_home = std::getenv("HOME");
  if (env_home != nullptr && env_home[0] == '/') {
    home = env_home;
  } else if (const struct passwd* entry = ::getpwuid(::getuid());
             entry != nullptr && entry->pw_dir) {
    home = entry->pw_dir;
  }
  if (home.empty()) return {};
  if (home.size() > 1 && home.back() == '/') home.pop_back();
  return (home == "/" ? std::string() : home) + "/.local/share/qx";
}

bool ChooseHomeDir(std::string* home_dir, std::string* error) {
  std::string from_environment = GetEnvironment("QXPATH");
  if (!from_environment.empty()) {
    if (from_environment.back() != '\\') {
      *error = "QXPATH must be a DOS directory ending in \"\\\", not " + from_environment;
      return false;
    }
    if (from_environment.size() > kMaxHomeDir) {
      *error = TooLongMessage(from_environment, "");
      return false;
    }
    *home_dir = from_environment;
    return true;
  }

  std::string folder = DefaultHomeFolder();
  if (folder.empty()) {
    *error = "QXPATH is not set and there is no home folder to keep QX.BAT in";
    return false;
  }
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    *error = DosErrorMessage(DosErrorFromErrno(made.value()), folder);
    return false;
  }
  std::string dos_path;
  DosError converted = HostToDosPath(folder, &dos_path);
  if (converted == DosError::kPathTooLong) {
    *error = DosErrorMessage(converted, folder) + "; or set QXPATH to a shorter home directory";
    return false;
  }
  if (converted != DosError::kNone) {
    *error = "no drive letter holds " + folder + " (set QXPATH, or map a drive letter to it, " +
             "for instance QX_DRIVE_H=" + folder + " and QXPATH=H:\\)";
    return false;
  }
  if (dos_path.empty() || dos_path.back() != '\\') dos_path += '\\';
  if (dos_path.size() > kMaxHomeDir) {
    *error = TooLongMessage(dos_path, folder);
    return false;
  }
  ::setenv("QXPATH", dos_path.c_str(), 1);
  *home_dir = dos_path;
  return true;
}

std::string QuietBatchFile(std::string_view home_dir) {
  std::string file = Record("@ECHO OFF") + Record(std::string(home_dir) + std::string(kMenuLine));
  for (int n = 3; n <= kRecords; ++n) file += Record("");
  return file;
}

std::string MenuProgramNextToSelf() {
  std::error_code failed;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  std::filesystem::path menu = self.parent_path() / "qx_pgm";
  return ::access(menu.c_str(), X_OK) == 0 ? menu.string() : std::string();
}

bool SetUpHome(const std::string& home_dir, const std::string& menu_program, std::string* made,
               std::string* error) {
  made->clear();
  ResolvedPath folder;
  // "C:\QXHOME\" names the folder C:\QXHOME; a root keeps its "\".
  bool root = home_dir == "\\" || (home_dir.size() == 3 && home_dir[1] == ':');
  DosError resolved =
      ResolveDosPath(root ? home_dir : home_dir.substr(0, home_dir.size() - 1), &folder);
  struct stat info {};
  if (resolved != DosError::kNone || !folder.exists ||
      ::stat(folder.host_path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = DosErrorMessage(resolved == DosError::kNone ? DosError::kPathNotFound : resolved,
                             home_dir) +
             " (the home directory QXPATH names)";
    return false;
  }

  bool need_batch = !FileExists(home_dir + "QX.BAT");
  bool need_menu = !FileExists(home_dir + "QX_PGM.COM") && !FileExists(home_dir + "QX_PGM.EXE") &&
                   !FileExists(home_dir + "QX_PGM.BAT");
  if (!need_batch && !need_menu) return true;
  if (need_menu && menu_program.empty()) {
    *error = "cannot find qx_pgm, the menu program, next to this qx; install both together";
    return false;
  }

  std::string host_dir = folder.host_path;
  if (host_dir.empty() || host_dir.back() != '/') host_dir += '/';
  if (need_menu && ::symlink(menu_program.c_str(), (host_dir + "QX_PGM.EXE").c_str()) != 0) {
    *error = DosErrorMessage(DosErrorFromErrno(errno), home_dir + "QX_PGM.EXE");
    return false;
  }
  if (need_batch) {
    DosError wrote = WriteNewFile(host_dir + "QX.BAT", QuietBatchFile(home_dir));
    if (wrote != DosError::kNone) {
      if (need_menu) ::unlink((host_dir + "QX_PGM.EXE").c_str());
      *error = DosErrorMessage(wrote, home_dir + "QX.BAT");
      return false;
    }
  }
  std::string what = need_batch && need_menu ? "QX.BAT and QX_PGM.EXE"
                     : need_batch            ? "QX.BAT"
                                             : "QX_PGM.EXE";
  *made =
      "set up " + what + " in " + host_dir.substr(0, host_dir.size() - 1) + " (" + home_dir + ")";
  return true;
}
