// Choosing and setting up the menu's home directory.
#include "shell/home.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/dos_error.h"
#include "host/dos_files.h"
#include "host/dos_paths.h"
#include "host/process.h"
#include "host/qx_bat.h"

namespace {

std::string TooLongMessage(const std::string& home_dir) {
  return "the home directory " + home_dir + " is " + std::to_string(home_dir.size()) +
         " characters long; QX.BAT holds at most " + std::to_string(kQxBatMaxHomeDir) +
         " (set QXPATH to a shorter DOS path, or map a drive letter closer to the folder, "
         "for instance QX_DRIVE_H=/path/to/folder and QXPATH=H:\\)";
}

std::string DriveVariable(char letter) { return std::string("QX_DRIVE_") + letter; }

std::string RealFolder(const std::string& path) {
  std::error_code failed;
  std::filesystem::path real = std::filesystem::canonical(path, failed);
  return failed ? std::string() : real.string();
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

char HomeDriveLetter(const std::string& folder) {
  const std::string real = RealFolder(folder);
  for (char letter = kHomeDrive; letter <= 'Z'; ++letter) {
    std::string mapped = GetEnvironment(DriveVariable(letter));
    if (mapped.empty() || (!real.empty() && RealFolder(mapped) == real)) return letter;
  }
  return 0;
}

bool ChooseHomeDir(std::string* home_dir, std::string* error) {
  std::string from_environment = GetEnvironment("QXPATH");
  if (!from_environment.empty()) {
    if (from_environment.back() != '\\') {
      *error = "QXPATH must be a DOS directory ending in \"\\\", not " + from_environment;
      return false;
    }
    if (from_environment.size() > kQxBatMaxHomeDir) {
      *error = TooLongMessage(from_environment);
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
  // The home is a drive of its own rather than a path on C:, whose 8.3
  // aliases ("LONGUS~1" for /home/longusername_zed) follow from the names
  // beside them: a folder added next to one can move the alias to it, and
  // QX.BAT would then start another folder's QX_PGM. "Q:\" names the home
  // whatever is added anywhere.
  char letter = HomeDriveLetter(folder);
  if (letter == 0) {
    *error = std::string("QX_DRIVE_") + kHomeDrive + " to QX_DRIVE_Z all name other folders, " +
             "so none is left for the home folder " + folder + " (set QXPATH, or map one to it)";
    return false;
  }
  bool any_drive = false;
  for (char other = 'A'; other <= 'Z'; ++other)
    if (!GetEnvironment(DriveVariable(other)).empty()) any_drive = true;
  // With no drive set C: is the host root; it stays so beside the new one.
  if (!any_drive) ::setenv("QX_DRIVE_C", "/", 1);
  ::setenv(DriveVariable(letter).c_str(), folder.c_str(), 1);
  DosError drives = InitDrives();
  if (drives != DosError::kNone) {
    std::error_code ignored;
    *error = DosErrorMessage(drives, std::filesystem::current_path(ignored).string());
    return false;
  }
  std::string dos_path = std::string(1, letter) + ":\\";
  ::setenv("QXPATH", dos_path.c_str(), 1);
  *home_dir = dos_path;
  return true;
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

  bool need_menu = !FileExists(home_dir + "QX_PGM.COM") && !FileExists(home_dir + "QX_PGM.EXE") &&
                   !FileExists(home_dir + "QX_PGM.BAT");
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
  QxBatPrepared batch = QxBatPrepared::kKept;
  DosError wrote = PrepareQxBat(home_dir, &batch);
  if (wrote != DosError::kNone) {
    if (need_menu) ::unlink((host_dir + "QX_PGM.EXE").c_str());
    *error = DosErrorMessage(wrote, home_dir + "QX.BAT");
    return false;
  }
  bool made_batch = batch == QxBatPrepared::kCreated;
  if (!made_batch && !need_menu) return true;
  std::string what = made_batch && need_menu ? "QX.BAT and QX_PGM.EXE"
                     : made_batch            ? "QX.BAT"
                                             : "QX_PGM.EXE";
  *made =
      "set up " + what + " in " + host_dir.substr(0, host_dir.size() - 1) + " (" + home_dir + ")";
  return true;
}
