// Choosing and setting up the menu's home directory.
#include "shell/home.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <pwd.h>
#include <strings.h>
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
#include "host/replace_file.h"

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

// The host name in `dir` (ending in "/") that the DOS name `name` stands
// for, matched without regard to case, links that lead nowhere included
// (the DOS search skips them); "" when there is none.
std::string HostEntry(const std::string& dir, const char* name) {
  DIR* folder = ::opendir(dir.c_str());
  if (folder == nullptr) return {};
  std::string found;
  while (const struct dirent* entry = ::readdir(folder)) {
    if (::strcasecmp(entry->d_name, name) == 0) {
      found = dir + entry->d_name;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

// What becomes of an existing QX_PGM.EXE link at a start.
enum class MenuLink {
  kKept,       // it leads to this qx's menu, or is not ours to change
  kDangling,   // it leads nowhere (the build it named is gone)
  kOtherMenu,  // it leads to another build's or install's qx_pgm
};

MenuLink CheckMenuLink(const std::string& link, const std::string& menu_program,
                       bool batch_beside) {
  std::error_code failed;
  const bool leads_somewhere = std::filesystem::exists(link, failed);
  if (failed) return MenuLink::kKept;
  if (!leads_somewhere) return batch_beside ? MenuLink::kKept : MenuLink::kDangling;
  if (menu_program.empty()) return MenuLink::kKept;
  std::filesystem::path target = std::filesystem::read_symlink(link, failed);
  if (failed || target.filename() != "qx_pgm") return MenuLink::kKept;
  bool same = std::filesystem::equivalent(link, menu_program, failed);
  return failed || same ? MenuLink::kKept : MenuLink::kOtherMenu;
}

// Points the link `link` at `menu_program` in one step: a new link beside
// it, a scratch file of our own (host/replace_file.h), is renamed over it, so
// QX_PGM.EXE is never missing meanwhile, two menus starting at once never
// share one, and no file of the user's is touched.
DosError RelinkMenu(const std::string& host_dir, const std::string& link,
                    const std::string& menu_program) {
  ScratchFile fresh;
  DosError error = fresh.CreateLink(host_dir, "link", menu_program);
  return error != DosError::kNone ? error : fresh.PutInPlace(link);
}

// This run's hold on the default home: the home folder itself, locked
// while qx runs, or when another qx holds it, a session folder of its own
// below it. The lock (flock on the folder, made close-on-exec so no program
// qx runs keeps it) goes with the process however it ends.
struct {
  int lock_fd = -1;
  std::string session;  // host path of this run's session folder, "" for none
  pid_t owner = 0;      // the process it belongs to
} g_home;

void RemoveSession() {
  if (g_home.session.empty() || g_home.owner != ::getpid()) return;
  std::error_code ignored;
  std::filesystem::remove_all(g_home.session, ignored);
  g_home.session.clear();
}

void ReleaseHome() {
  RemoveSession();
  if (g_home.lock_fd >= 0) ::close(g_home.lock_fd);
  g_home.lock_fd = -1;
}

// True when this process now holds `folder`; false when another does.
// A host that cannot lock (ENOLCK) counts as held: one home, as before.
bool LockHome(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
    g_home.lock_fd = fd;
    return true;
  }
  ::close(fd);
  return false;
}

// Session folders whose qx is gone (a kill) are removed.
void PruneSessions(const std::string& sessions) {
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(sessions, failed)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
        name.size() > 9)
      continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// A session folder for this run below the home `folder`: QX.BAT copied from
// the home (the quiet form is made when it has none), and each QX_PGM of the
// home linked, so the session starts what the home would. Removed when qx
// ends. "" when it cannot be made.
std::string MakeSession(const std::string& folder, std::string* error) {
  const std::string sessions = folder + "/sessions";
  PruneSessions(sessions);
  const std::string session = sessions + "/" + std::to_string(::getpid());
  std::error_code failed;
  std::filesystem::remove_all(session, failed);  // a gone process of our number
  std::filesystem::create_directories(session, failed);
  if (failed) {
    *error = DosErrorMessage(DosErrorFromErrno(failed.value()), session);
    return {};
  }
  g_home.session = session;
  g_home.owner = ::getpid();
  static bool registered = false;
  if (!registered) std::atexit(RemoveSession);
  registered = true;
  const std::string home = folder + "/";
  if (std::string batch = HostEntry(home, "QX.BAT"); !batch.empty())
    std::filesystem::copy_file(batch, session + "/QX.BAT", failed);
  for (const char* name : {"QX_PGM.COM", "QX_PGM.EXE", "QX_PGM.BAT"}) {
    std::string program = HostEntry(home, name);
    if (!program.empty())
      std::filesystem::create_symlink(program, session + "/" + name, failed);
  }
  return session;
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

namespace {

// The home QXPATH names, when it is set; false with a message when it is no
// DOS folder path or too long for QX.BAT.
bool HomeFromQxPath(const std::string& qxpath, std::string* home_dir, std::string* error) {
  if (qxpath.back() != '\\') {
    *error = "QXPATH must be a DOS directory ending in \"\\\", not " + qxpath;
    return false;
  }
  if (qxpath.size() > kQxBatMaxHomeDir) {
    *error = TooLongMessage(qxpath);
    return false;
  }
  *home_dir = qxpath;
  return true;
}

// Makes the host folder `folder` a drive of its own and `*home_dir` its
// root, such as "Q:\" (QXPATH set to it). The home is a drive of its own
// rather than a path on C:, whose 8.3 aliases ("LONGUS~1" for
// /home/longusername_zed) follow from the names beside them: a folder added
// next to one can move the alias to it, and QX.BAT would then start another
// folder's QX_PGM. "Q:\" names the home whatever is added anywhere.
bool MapHomeDrive(const std::string& folder, std::string* home_dir, std::string* error) {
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
  // A working directory that no drive holds starts DOS on the first drive,
  // at its root. That stays one of the user's drives: were it the home's,
  // the menu would list QX.BAT and QX_PGM and programs would run beside them.
  const int user_drive = CurrentDrive();
  ::setenv(DriveVariable(letter).c_str(), folder.c_str(), 1);
  DosError drives = InitDrives();
  std::error_code ignored;
  const std::string cwd = std::filesystem::current_path(ignored).string();
  if (drives != DosError::kNone) {
    *error = DosErrorMessage(drives, cwd);
    return false;
  }
  std::string held;
  if (any_drive && HostToDosPath(cwd, &held) != DosError::kNone) SelectDriveNumber(user_drive);
  std::string dos_path = std::string(1, letter) + ":\\";
  ::setenv("QXPATH", dos_path.c_str(), 1);
  *home_dir = dos_path;
  return true;
}

}  // namespace

bool ChooseHomeDir(std::string* home_dir, std::string* error, HomeUse use) {
  ReleaseHome();
  std::string from_environment = GetEnvironment("QXPATH");
  if (!from_environment.empty()) return HomeFromQxPath(from_environment, home_dir, error);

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
  // The menu in another terminal runs on the home's QX.BAT: this one gets a
  // folder of its own, so that neither rewrites the batch file the other's
  // interpreter is reading.
  if (use == HomeUse::kMenu && !LockHome(folder)) {
    folder = MakeSession(folder, error);
    if (folder.empty()) return false;
  }
  return MapHomeDrive(folder, home_dir, error);
}

bool HomeIsSession() { return !g_home.session.empty(); }

std::string MenuProgramNextToSelf() {
  std::error_code failed;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  std::filesystem::path menu = self.parent_path() / "qx_pgm";
  return ::access(menu.c_str(), X_OK) == 0 ? menu.string() : std::string();
}

namespace {

// The host folder, ending in "/", of the home `home_dir` (a DOS path ending
// in "\"); false with a message when it is no folder.
bool HomeHostFolder(const std::string& home_dir, std::string* host_dir, std::string* error) {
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
  *host_dir = folder.host_path;
  if (host_dir->empty() || host_dir->back() != '/') *host_dir += '/';
  return true;
}

// What a start does to QX_PGM.EXE in the home.
struct MenuLinkPlan {
  bool need_menu = false;            // no QX_PGM at all: QX_PGM.EXE is made, a link
  MenuLink state = MenuLink::kKept;  // what becomes of a QX_PGM.EXE link there
  std::string exe;                   // the host path of QX_PGM.EXE, "" for none
  std::string old_target;            // where a link pointed anew led before
};

// QX_PGM.EXE, when qx made it, is a link to the qx_pgm installed beside qx,
// and is checked at every start: a link into a build folder that has since
// gone, or to another build's qx_pgm, is pointed at this one. A QX_PGM.COM
// (found first), a regular QX_PGM.EXE (a copy the user put there: qx never
// copies) and a link to a program of another name are the user's own and
// stay. So does a dangling link beside a QX_PGM.BAT, which is what runs then.
MenuLinkPlan PlanMenuLink(const std::string& home_dir, const std::string& host_dir,
                          const std::string& menu_program) {
  MenuLinkPlan plan;
  const bool have_com = FileExists(home_dir + "QX_PGM.COM");
  const bool have_bat = FileExists(home_dir + "QX_PGM.BAT");
  plan.exe = have_com ? std::string() : HostEntry(host_dir, "QX_PGM.EXE");
  struct stat exe_info {};
  const bool exe_is_link = !plan.exe.empty() && ::lstat(plan.exe.c_str(), &exe_info) == 0 &&
                           S_ISLNK(exe_info.st_mode);
  if (exe_is_link) plan.state = CheckMenuLink(plan.exe, menu_program, have_bat);
  plan.need_menu = !have_com && plan.exe.empty() && !have_bat;
  return plan;
}

// Carries out `plan`: QX_PGM.EXE made, or pointed at `menu_program`.
bool SetUpMenuLink(MenuLinkPlan* plan, const std::string& home_dir, const std::string& host_dir,
                   const std::string& menu_program, std::string* error) {
  const bool relink = plan->state != MenuLink::kKept;
  if ((plan->need_menu || relink) && menu_program.empty()) {
    *error = "cannot find qx_pgm, the menu program, next to this qx; install both together";
    return false;
  }
  if (relink) {
    std::error_code ignored;
    plan->old_target = std::filesystem::read_symlink(plan->exe, ignored).string();
    if (DosError failed = RelinkMenu(host_dir, plan->exe, menu_program);
        failed != DosError::kNone) {
      *error = DosErrorMessage(failed, home_dir + "QX_PGM.EXE");
      return false;
    }
  }
  if (plan->need_menu &&
      ::symlink(menu_program.c_str(), (host_dir + "QX_PGM.EXE").c_str()) != 0) {
    *error = DosErrorMessage(DosErrorFromErrno(errno), home_dir + "QX_PGM.EXE");
    return false;
  }
  return true;
}

// The line that says what a start set up or put right in the home `where`;
// "" when nothing.
std::string SetUpNote(const MenuLinkPlan& plan, bool made_batch, const std::string& where,
                      const std::string& menu_program) {
  std::string what = made_batch && plan.need_menu ? "QX.BAT and QX_PGM.EXE"
                     : made_batch                 ? "QX.BAT"
                     : plan.need_menu             ? "QX_PGM.EXE"
                                                  : "";
  std::string note = what.empty() ? std::string() : "set up " + what + " in " + where;
  if (plan.state != MenuLink::kKept) {
    if (!note.empty()) note += "; ";
    note += "QX_PGM.EXE in " + where + " linked to " + plan.old_target +
            (plan.state == MenuLink::kDangling ? ", which is gone" : ", another qx_pgm") +
            "; it now links to " + menu_program;
  }
  return note;
}

}  // namespace

bool SetUpHome(const std::string& home_dir, const std::string& menu_program, std::string* made,
               std::string* error) {
  made->clear();
  std::string host_dir;
  if (!HomeHostFolder(home_dir, &host_dir, error)) return false;
  const std::string where = host_dir.substr(0, host_dir.size() - 1) + " (" + home_dir + ")";
  // What a menu or an interpreter killed part-way left here goes first.
  RemoveStaleScratchFiles(host_dir);

  MenuLinkPlan plan = PlanMenuLink(home_dir, host_dir, menu_program);
  if (!SetUpMenuLink(&plan, home_dir, host_dir, menu_program, error)) return false;
  QxBatPrepared batch = QxBatPrepared::kKept;
  // Named as what refused: QX.BAT, or the home folder that takes no new one.
  std::string refused = home_dir + "QX.BAT";
  DosError wrote = PrepareQxBat(home_dir, &batch, &refused);
  if (wrote != DosError::kNone) {
    if (plan.need_menu) ::unlink((host_dir + "QX_PGM.EXE").c_str());
    *error = DosErrorMessage(wrote, refused);
    return false;
  }
  *made = SetUpNote(plan, batch == QxBatPrepared::kCreated, where, menu_program);
  return true;
}
